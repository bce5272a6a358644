#pragma once
// Inside the file handlers: what one format's handler does, the table of formats, and helpers that several
// handlers share. Not part of the interface of SXMPFiles.
#include "XMP/Files/XMPFileFormat.h"
#include "XMP/Files/XMPFileIO.h"
#include "XMP/XMPMeta.h"
#include "XMP/XMPOptions.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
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
        return Piece{.mBytes = {}, .mSourceOffset = inOffset, .mSourceSize = inSize};
    }
};

/// Writes the pieces into a new file beside the target and renames it over the target; through symbolic links the
/// file that they name is the target. The target's mode and, where the process may, its owner are kept. inSource
/// (may be null when no piece refers to it) is read for the source ranges. Nothing of the target changes unless the
/// rename happens.
void ReplaceFile(const std::string& inPath, XMPFileIO::File* inSource, const std::vector<Piece>& inPieces);

// Records of file structures: structs of byte fields, in the order and sizes that the format fixes.
template <std::size_t N>
using FieldBytes = std::array<std::byte, N>;

std::uint16_t BE16(const FieldBytes<2>& inField);
std::uint32_t BE32(const FieldBytes<4>& inField);
std::uint64_t BE64(const FieldBytes<8>& inField);
std::uint32_t LE32(const FieldBytes<4>& inField);
FieldBytes<2> BE16Field(std::uint16_t inValue);
FieldBytes<4> BE32Field(std::uint32_t inValue);
FieldBytes<4> LE32Field(std::uint32_t inValue);

template <typename Record>
std::span<std::byte> RecordBytes(Record& ioRecord)
{
    static_assert(std::is_trivially_copyable_v<Record> && alignof(Record) == 1, "a record is a struct of bytes");
    return std::as_writable_bytes(std::span(&ioRecord, 1));
}

template <typename Record>
std::span<const std::byte> RecordBytes(const Record& inRecord)
{
    static_assert(std::is_trivially_copyable_v<Record> && alignof(Record) == 1, "a record is a struct of bytes");
    return std::as_bytes(std::span(&inRecord, 1));
}

/// Reads a record; a file that ends inside it is damaged.
template <typename Record>
Record ReadRecord(XMPFileIO::File& inFile, std::uint64_t inOffset)
{
    Record record{};
    inFile.ReadExactly(inOffset, RecordBytes(record));
    return record;
}

std::span<const std::byte> AsBytes(std::string_view inText);
/// Reads inSize bytes at inOffset into a string; more than any packet is damage.
std::string ReadString(XMPFileIO::File& inFile, std::uint64_t inOffset, std::uint64_t inSize);
/// Appends a record's bytes to a byte string.
template <typename Record>
void AppendRecord(std::string& ioBytes, const Record& inRecord)
{
    const std::span<const std::byte> bytes = RecordBytes(inRecord);
    ioBytes.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

[[noreturn]] void RaiseDamaged(const std::string& inWhat);
} // namespace XMPFileHandlers
