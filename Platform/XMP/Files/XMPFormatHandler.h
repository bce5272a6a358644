#pragma once
// Inside the file handlers: what one format's handler does, the table of formats, and helpers that several
// handlers share. Not part of the interface of SXMPFiles.
#include "XMP/Files/XMPFileFormat.h"
#include "XMP/Files/XMPFileIO.h"
#include "XMP/XMPMeta.h"
#include "XMP/XMPOptions.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace XMPFileHandlers
{
/// The largest packet that a handler reads; a file that claims more is damaged.
inline constexpr std::uint64_t kMaxPacketSize = 64ull * 1024 * 1024;

/// Where a format keeps its XMP.
enum class Placement
{
    Embedded,
    Sidecar,
};

/// Which handler reads and writes a format.
enum class HandlerKind
{
    ISOBaseMedia,
    RIFFWave,
    JPEG,
    PNG,
    Sidecar,
};

struct FormatInfo
{
    XMP_FileFormat mFormat;
    HandlerKind mHandler;
    /// Lower-case extensions without the dot; used for formats whose content has no sure signature.
    std::span<const std::string_view> mExtensions;
};

/// The formats that the handlers know; null for any other code.
const FormatInfo* FindFormat(XMP_FileFormat inFormat);
Placement PlacementOf(const FormatInfo& inFormat);
XMP_OptionBits HandlerFlagsOf(const FormatInfo& inFormat);
/// The file's format from its first bytes, else from its extension; kXMP_UnknownFile when neither tells.
XMP_FileFormat DetectFormat(XMPFileIO::File& inFile, std::string_view inPath);

/// A simple top-level property that a format keeps in a structure of its own.
struct NativeProperty
{
    const char* mNamespace;
    std::string mName;
    std::string mValue;
};

/// One opened file of one format. Created by OpenFile, used by one thread at a time.
///
/// Every write leaves the file holding either its old packet or the new one, with its media untouched, whichever
/// file-system call fails or wherever the process stops.
class FormatHandler
{
public:
    virtual ~FormatHandler() = default;
    /// The packet that the file holds now; empty when it holds none. A damaged file raises kXMPErr_BadFileFormat.
    virtual std::optional<std::string> ReadPacket() = 0;
    /// Makes inPacket the file's packet.
    virtual void WritePacket(std::string_view inPacket) = 0;
    /// Values that the format keeps outside its packet and that the XMP shows.
    virtual std::vector<NativeProperty> NativeProperties() { return {}; }
};

/// inFile stays owned by the caller and open while the handler lives.
std::unique_ptr<FormatHandler> MakeISOBaseMediaHandler(XMPFileIO::File& inFile);
std::unique_ptr<FormatHandler> MakeRIFFWaveHandler(XMPFileIO::File& inFile);
std::unique_ptr<FormatHandler> MakeJPEGHandler(XMPFileIO::File& inFile, const std::string& inPath);
std::unique_ptr<FormatHandler> MakePNGHandler(XMPFileIO::File& inFile, const std::string& inPath);
std::unique_ptr<FormatHandler> MakeSidecarHandler(const std::string& inMediaPath);

// Sidecars of a media path.
/// Where a new sidecar goes: the whole path plus ".xmp", so that two media with one stem never share one.
std::string SidecarPathFor(std::string_view inMediaPath);
/// The sidecar that holds the media's XMP now: path plus ".xmp", else an older one named by stem ("clip.xmp"),
/// else none.
std::optional<std::string> ExistingSidecarFor(std::string_view inMediaPath);

// Replacing a small file as a whole: a copy is written beside it and renamed over it.
/// One piece of the new content: bytes of its own, or a range of the file being replaced.
struct Piece
{
    std::string mBytes;
    std::uint64_t mSourceOffset = 0;
    std::uint64_t mSourceSize = 0;

    static Piece Bytes(std::string inBytes) { return Piece{.mBytes = std::move(inBytes)}; }
    static Piece FromSource(std::uint64_t inOffset, std::uint64_t inSize)
    {
        return Piece{.mSourceOffset = inOffset, .mSourceSize = inSize};
    }
};

/// Writes the pieces into a new file beside inTargetPath and renames it over the target. The target's mode and,
/// where the process may, its owner are kept. inSource (may be null when no piece refers to it) is read for the
/// source ranges. Nothing of the target changes unless the rename happens.
void ReplaceFile(const std::string& inTargetPath, XMPFileIO::File* inSource, const std::vector<Piece>& inPieces);

// Bytes in files.
std::uint16_t ReadBE16(const std::byte* inBytes);
std::uint32_t ReadBE32(const std::byte* inBytes);
std::uint64_t ReadBE64(const std::byte* inBytes);
std::uint32_t ReadLE32(const std::byte* inBytes);
std::uint64_t ReadLE64(const std::byte* inBytes);
void AppendBE16(std::string& ioBytes, std::uint16_t inValue);
void AppendBE32(std::string& ioBytes, std::uint32_t inValue);
void AppendLE32(std::string& ioBytes, std::uint32_t inValue);
std::span<const std::byte> AsBytes(std::string_view inText);
/// Reads inSize bytes at inOffset into a string.
std::string ReadString(XMPFileIO::File& inFile, std::uint64_t inOffset, std::uint64_t inSize);
/// A four-character code from four bytes.
std::uint32_t FourCCAt(const std::byte* inBytes);

[[noreturn]] void RaiseDamaged(const std::string& inWhat);
} // namespace XMPFileHandlers
