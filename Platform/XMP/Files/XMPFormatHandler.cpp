/*
 * Works out a file's format, finds the sidecar that belongs to a media path, and supplies helpers
 * for reading and rewriting file structures. Content comes before names: the first bytes are
 * matched against signatures, and the extension is asked only when none fits. One constant table
 * ties format codes to handlers, and placement and flags are derived from it rather than stored.
 * New content is put together from pieces in a temporary file and appears under the target's name
 * only through a rename, so write, sync and rename must keep their order. The byte-order
 * converters work by shifts and do not depend on the machine's own order.
 */
#include "XMP/Files/XMPFormatHandler.h"

#include "XMP/Files/XMPFilesError.h"
#include "XMP/Files/XMPFilesOptions.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <random>

namespace XMPFileHandlers
{
namespace
{
// The format table holds spans onto these arrays, not copies, so they need static storage.
constexpr std::string_view kMP4Extensions[] = {"mp4", "m4v"};
constexpr std::string_view kMOVExtensions[] = {"mov", "qt"};
constexpr std::string_view kM4AExtensions[] = {"m4a"};
constexpr std::string_view kWAVExtensions[] = {"wav"};
constexpr std::string_view kJPEGExtensions[] = {"jpg", "jpeg"};
constexpr std::string_view kPNGExtensions[] = {"png"};
constexpr std::string_view kMXFExtensions[] = {"mxf"};
constexpr std::string_view kMKVExtensions[] = {"mkv", "webm"};
constexpr std::string_view kAVIExtensions[] = {"avi"};
constexpr std::string_view kMPEGExtensions[] = {"mpg", "mpeg", "m2p", "vob"};
constexpr std::string_view kMPEGTSExtensions[] = {"ts", "m2ts", "mts"};
constexpr std::string_view kAIFFExtensions[] = {"aif", "aiff", "aifc"};
constexpr std::string_view kMP3Extensions[] = {"mp3"};
constexpr std::string_view kFLACExtensions[] = {"flac"};
constexpr std::string_view kOggExtensions[] = {"ogg", "oga", "opus"};
constexpr std::string_view kTIFFExtensions[] = {"tif", "tiff"};

// FindFormat hands out pointers into this table, which stay valid for the life of the process.
// Both searches return the first match, so a code or a sidecar extension listed twice would hide
// the later row.
constexpr FormatInfo kFormats[] = {
    {kXMP_MPEG4File, HandlerKind::ISOBaseMedia, kMP4Extensions},
    {kXMP_MOVFile, HandlerKind::ISOBaseMedia, kMOVExtensions},
    {kXMP_M4AFile, HandlerKind::ISOBaseMedia, kM4AExtensions},
    {kXMP_WAVFile, HandlerKind::RIFFWave, kWAVExtensions},
    {kXMP_JPEGFile, HandlerKind::JPEG, kJPEGExtensions},
    {kXMP_PNGFile, HandlerKind::PNG, kPNGExtensions},
    {kXMP_MXFFile, HandlerKind::Sidecar, kMXFExtensions},
    {kXMP_MKVFile, HandlerKind::Sidecar, kMKVExtensions},
    {kXMP_AVIFile, HandlerKind::Sidecar, kAVIExtensions},
    {kXMP_MPEGFile, HandlerKind::Sidecar, kMPEGExtensions},
    {kXMP_MPEGTSFile, HandlerKind::Sidecar, kMPEGTSExtensions},
    {kXMP_AIFFFile, HandlerKind::Sidecar, kAIFFExtensions},
    {kXMP_MP3File, HandlerKind::Sidecar, kMP3Extensions},
    {kXMP_FLACFile, HandlerKind::Sidecar, kFLACExtensions},
    {kXMP_OggFile, HandlerKind::Sidecar, kOggExtensions},
    {kXMP_TIFFFile, HandlerKind::Sidecar, kTIFFExtensions},
};

/// Enough of the start of a file for every signature below (a transport stream shows its third packet at 376).
constexpr std::size_t kSignatureBytes = 400;
constexpr std::size_t kTransportPacket = 188;
// With a 4-byte prefix the sync bytes fall at 4, 196 and 388, still inside the 400 bytes of the
// head.
constexpr std::size_t kTimestampedTransportPacket = 192;
constexpr std::uint8_t kTransportSync = 0x47;

// The length is checked before the compare, so a file too short for the signature simply does not
// match.
bool StartsWith(std::span<const std::byte> inBytes, std::size_t inOffset, std::string_view inSignature)
{
    return inBytes.size() >= inOffset + inSignature.size() &&
           std::memcmp(inBytes.data() + inOffset, inSignature.data(), inSignature.size()) == 0;
}

// Past the end this gives 0. No caller compares with 0, so a missing byte can never complete a
// signature.
std::uint8_t ByteAt(std::span<const std::byte> inBytes, std::size_t inOffset)
{
    return inOffset < inBytes.size() ? static_cast<std::uint8_t>(inBytes[inOffset]) : 0;
}

/// Box types that a file of the ISO base media family may begin with.
bool IsLeadingBoxType(std::uint32_t inType)
{
    constexpr std::uint32_t kLeading[] = {XMPFourCC("ftyp"), XMPFourCC("moov"), XMPFourCC("mdat"), XMPFourCC("free"),
                                          XMPFourCC("skip"), XMPFourCC("wide"), XMPFourCC("pnot"), XMPFourCC("uuid")};
    return std::find(std::begin(kLeading), std::end(kLeading), inType) != std::end(kLeading);
}

/// The start of a movie: its first box's header and, in a file-type box, the major brand.
struct MovieStartRecord
{
    // Keeps mType at offset 4 and mMajorBrand at offset 8.
    FieldBytes<4> mSize;
    FieldBytes<4> mType;
    FieldBytes<4> mMajorBrand;
};

/// The start of the file as a record; the bytes that the file lacks are zero.
template <typename Record>
Record HeadAs(std::span<const std::byte> inHead)
{
    Record record{};
    const std::span<std::byte> bytes = RecordBytes(record);
    // A 10-byte head fills mSize, mType and half of mMajorBrand; the other two bytes keep the
    // zeros from the initialization above.
    std::copy_n(inHead.begin(), std::min(inHead.size(), bytes.size()), bytes.begin());
    return record;
}

// Any brand not named here counts as MPEG-4, including the zero-padded brand of a file that ends
// right after its first box header.
XMP_FileFormat ISOBaseMediaFormat(const MovieStartRecord& inStart)
{
    if (BE32(inStart.mType) != XMPFourCC("ftyp"))
        return kXMP_MOVFile; // a movie from before file-type boxes
    const std::uint32_t brand = BE32(inStart.mMajorBrand);
    if (brand == XMPFourCC("qt  "))
        return kXMP_MOVFile;
    if (brand == XMPFourCC("M4A ") || brand == XMPFourCC("M4B ") || brand == XMPFourCC("M4P "))
        return kXMP_M4AFile;
    return kXMP_MPEG4File;
}

// The first match wins, so order matters. RIFF and FORM files carry a size at bytes 4 to 7, where
// a movie has its box type, so they are tested before the movie check. The transport stream tests
// come last because they rest on single bytes.
XMP_FileFormat FormatFromSignature(std::span<const std::byte> inHead)
{
    if (ByteAt(inHead, 0) == 0xFF && ByteAt(inHead, 1) == 0xD8 && ByteAt(inHead, 2) == 0xFF)
        return kXMP_JPEGFile;
    if (StartsWith(inHead, 0, "\x89PNG\r\n\x1a\n"))
        return kXMP_PNGFile;
    if (StartsWith(inHead, 0, "RIFF") && StartsWith(inHead, 8, "WAVE"))
        return kXMP_WAVFile;
    if (StartsWith(inHead, 0, "RIFF") && StartsWith(inHead, 8, "AVI "))
        return kXMP_AVIFile;
    if (StartsWith(inHead, 0, "FORM") && (StartsWith(inHead, 8, "AIFF") || StartsWith(inHead, 8, "AIFC")))
        return kXMP_AIFFFile;
    // Eight bytes, a whole box header, are enough here; the brand may be missing.
    if (const auto movie = HeadAs<MovieStartRecord>(inHead);
        inHead.size() >= offsetof(MovieStartRecord, mMajorBrand) && IsLeadingBoxType(BE32(movie.mType)))
        return ISOBaseMediaFormat(movie);
    if (StartsWith(inHead, 0, "\x06\x0e\x2b\x34"))
        return kXMP_MXFFile;
    if (StartsWith(inHead, 0, "\x1a\x45\xdf\xa3"))
        return kXMP_MKVFile;
    if (StartsWith(inHead, 0, "fLaC"))
        return kXMP_FLACFile;
    if (StartsWith(inHead, 0, "OggS"))
        return kXMP_OggFile;
    if (StartsWith(inHead, 0, "ID3"))
        return kXMP_MP3File;
    // The explicit length keeps the zero byte in the signature. Without it the view would stop at
    // the zero, and the second pattern would shrink to "MM".
    if (StartsWith(inHead, 0, std::string_view("II*\0", 4)) || StartsWith(inHead, 0, std::string_view("MM\0*", 4)))
        return kXMP_TIFFFile;
    // Without the length this view would be empty, and an empty signature matches every file.
    if (StartsWith(inHead, 0, std::string_view("\0\0\1\xba", 4)))
        return kXMP_MPEGFile;
    // One sync byte proves little, so three are required at packet distance: offsets 0, 188 and
    // 376.
    if (ByteAt(inHead, 0) == kTransportSync && ByteAt(inHead, kTransportPacket) == kTransportSync &&
        ByteAt(inHead, 2 * kTransportPacket) == kTransportSync)
        return kXMP_MPEGTSFile;
    if (ByteAt(inHead, 4) == kTransportSync && ByteAt(inHead, 4 + kTimestampedTransportPacket) == kTransportSync &&
        ByteAt(inHead, 4 + 2 * kTimestampedTransportPacket) == kTransportSync)
        return kXMP_MPEGTSFile;
    return kXMP_UnknownFile;
}

// Looks for the dot in the last path component only. "/a.b/clip" and "/a/.mxf" give an empty
// string, "/a/Clip.MXF" gives "mxf".
std::string LowerExtension(std::string_view inPath)
{
    const std::size_t slash = inPath.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? inPath : inPath.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    std::string extension(name.substr(dot + 1));
    // Changes ASCII letters only, independent of the locale; the bytes of multi-byte characters
    // stay as they are.
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

/// Only formats kept in sidecars are taken from an extension: an embedded format needs its structure.
XMP_FileFormat FormatFromExtension(std::string_view inPath)
{
    const std::string extension = LowerExtension(inPath);
    if (extension.empty())
        return kXMP_UnknownFile;
    // A "clip.wav" without a RIFF/WAVE start therefore stays unknown, while "clip.mxf" is accepted
    // by name alone.
    for (const FormatInfo& format : kFormats)
        if (PlacementOf(format) == Placement::Sidecar &&
            std::find(format.mExtensions.begin(), format.mExtensions.end(), extension) != format.mExtensions.end())
            return format.mFormat;
    return kXMP_UnknownFile;
}

// The name is in the target's own folder because a rename cannot cross file systems. "/a/clip.jpg"
// becomes "/a/.clip.jpg." plus 12 hexadecimal digits and ".tmp"; the additions take 18 bytes, so
// 200 bytes of name make at most 218.
std::string TemporaryNameBeside(const std::string& inTargetPath)
{
    static std::atomic<std::uint32_t> sCounter{0};
    // Each thread has its own generator, as the engine may not be shared without a lock. The
    // shared counter keeps names apart even if two threads draw the same number.
    thread_local std::mt19937_64 sRandom{std::random_device{}()};
    const std::size_t slash = inTargetPath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : inTargetPath.substr(0, slash + 1);
    // A name stays within the 255 bytes that a folder entry may have.
    const std::string name = inTargetPath.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, 200);
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, ".%08x%04x.tmp", static_cast<unsigned>(sRandom() & 0xFFFFFFFFu),
                  static_cast<unsigned>(sCounter.fetch_add(1) & 0xFFFFu));
    return folder + "." + name + suffix;
}

// Lays the pieces end to end from offset 0. inSource is dereferenced for each piece with a source
// range, so it may be null only when there is none.
void WritePieces(XMPFileIO::File& inTarget, XMPFileIO::File* inSource, const std::vector<Piece>& inPieces)
{
    constexpr std::size_t kCopyBlock = std::size_t{1024} * 1024;
    std::vector<std::byte> buffer;
    std::uint64_t offset = 0;
    for (const Piece& piece : inPieces)
    {
        // The source size alone decides the kind of piece: when it is not zero, mBytes is ignored.
        if (piece.mSourceSize == 0)
        {
            inTarget.WriteAt(offset, AsBytes(piece.mBytes));
            offset += piece.mBytes.size();
            continue;
        }
        // Memory stays at 1 MiB or less however long the range is; a range of 2.5 MiB is copied as
        // 1, 1 and 0.5 MiB.
        buffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kCopyBlock, piece.mSourceSize)));
        for (std::uint64_t done = 0; done < piece.mSourceSize;)
        {
            const std::size_t count =
                static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), piece.mSourceSize - done));
            inSource->ReadExactly(piece.mSourceOffset + done, std::span(buffer.data(), count));
            inTarget.WriteAt(offset, std::span<const std::byte>(buffer.data(), count));
            done += count;
            offset += count;
        }
    }
}
} // namespace

const FormatInfo* FindFormat(XMP_FileFormat inFormat)
{
    for (const FormatInfo& format : kFormats)
        if (format.mFormat == inFormat)
            return &format;
    return nullptr;
}

Placement PlacementOf(const FormatInfo& inFormat)
{
    return inFormat.mHandler == HandlerKind::Sidecar ? Placement::Sidecar : Placement::Embedded;
}

// The result is 0x003 for an embedded format and 0x803 for a sidecar one. The low bits have the
// same values as the open flags for read and update, so the two sets must not be mixed.
XMP_OptionBits HandlerFlagsOf(const FormatInfo& inFormat)
{
    const XMP_OptionBits flags = kXMPFiles_CanInjectXMP | kXMPFiles_CanExpand;
    return PlacementOf(inFormat) == Placement::Sidecar ? flags | kXMPFiles_UsesSidecarXMP : flags;
}

XMP_FileFormat DetectFormat(XMPFileIO::File& inFile, std::string_view inPath)
{
    std::array<std::byte, kSignatureBytes> head{};
    const std::size_t count = inFile.ReadAt(0, head);
    // Only the bytes really read are passed on, so the zeros that pad the array never take part in
    // a match.
    const XMP_FileFormat format = FormatFromSignature(std::span<const std::byte>(head.data(), count));
    return format != kXMP_UnknownFile ? format : FormatFromExtension(inPath);
}

std::string SidecarPathFor(std::string_view inMediaPath)
{
    return std::string(inMediaPath) + ".xmp";
}

// The full-path name is tried first, so a newer "clip.mov.xmp" wins over a "clip.xmp" beside it.
// Anything that is not a regular file, such as a folder of that name, is passed over.
std::optional<std::string> ExistingSidecarFor(std::string_view inMediaPath)
{
    std::string sidecar = SidecarPathFor(inMediaPath);
    if (const auto status = XMPFileIO::StatPath(sidecar); status && status->mIsRegular)
        return sidecar;
    const std::size_t slash = inMediaPath.rfind('/');
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    const std::size_t dot = inMediaPath.rfind('.');
    // Refuses a dot that belongs to a folder or that starts the name. In "/v.1/clip" the dot is at
    // 2 and the name starts at 5, so there is no stem to try.
    if (dot == std::string_view::npos || dot <= nameStart)
        return std::nullopt;
    std::string byStem = std::string(inMediaPath.substr(0, dot)) + ".xmp";
    if (const auto status = XMPFileIO::StatPath(byStem); status && status->mIsRegular)
        return byStem;
    return std::nullopt;
}

void ReplaceFile(const std::string& inPath, XMPFileIO::File* inSource, const std::vector<Piece>& inPieces)
{
    // Through a symbolic link the file it names is replaced, and the link stays.
    const std::string targetPath = XMPFileIO::ResolveLinks(inPath);
    // Taken before anything is written. No status means that the target is new, and the temporary
    // file then keeps the mode it was created with.
    const std::optional<XMPFileIO::PathStatus> targetStatus = XMPFileIO::StatPath(targetPath);
    if (targetStatus && !targetStatus->mIsRegular)
        throw XMP_Error(kXMPErr_NoFile, "not a file: " + targetPath);

    constexpr int kNameAttempts = 16;
    constexpr mode_t kNewFileMode = 0666;
    std::string temporaryPath;
    XMPFileIO::File temporary;
    // A File that is not open after CreateNew leads to a fresh name; an exception ends the loop at
    // once.
    for (int attempt = 0; attempt < kNameAttempts && !temporary.IsOpen(); ++attempt)
    {
        temporaryPath = TemporaryNameBeside(targetPath);
        temporary = XMPFileIO::File::CreateNew(temporaryPath, kNewFileMode);
    }
    if (!temporary.IsOpen())
        throw XMP_Error(kXMPErr_FileIOFailure, "no free name for a temporary file beside " + targetPath);

    try
    {
        WritePieces(temporary, inSource, inPieces);
        if (targetStatus)
            temporary.CopyPermissions(*targetStatus);
        // The content must reach the disk before the rename, or a crash could leave the target's
        // name on incomplete data.
        temporary.Sync();
        temporary = XMPFileIO::File();
        XMPFileIO::Rename(temporaryPath, targetPath);
    }
    catch (...)
    {
        temporary = XMPFileIO::File();
        try
        {
            // A failure to remove is swallowed so that the caller gets the exception that stopped
            // the replacement.
            XMPFileIO::Remove(temporaryPath);
        }
        catch (...)
        {
            // The temporary file stays behind; the target is as it was.
        }
        throw;
    }
    // The rename is a change to the folder, so the folder is synced too. This is outside the try
    // block because the temporary name no longer exists; an exception from here reaches the caller
    // with the new content already in place.
    XMPFileIO::SyncFolder(XMPFileIO::FolderOf(targetPath));
}

std::uint16_t BE16(const FieldBytes<2>& inField)
{
    return static_cast<std::uint16_t>((std::to_integer<unsigned>(inField[0]) << 8) |
                                      std::to_integer<unsigned>(inField[1]));
}

std::uint32_t BE32(const FieldBytes<4>& inField)
{
    std::uint32_t value = 0;
    // Each step moves the earlier bytes up by eight bits: 00 00 01 02 gives 1, then 0x102, which
    // is 258.
    for (const std::byte byte : inField)
        value = (value << 8) | std::to_integer<std::uint32_t>(byte);
    return value;
}

std::uint64_t BE64(const FieldBytes<8>& inField)
{
    std::uint64_t value = 0;
    for (const std::byte byte : inField)
        value = (value << 8) | std::to_integer<std::uint64_t>(byte);
    return value;
}

std::uint32_t LE32(const FieldBytes<4>& inField)
{
    std::uint32_t value = 0;
    // Walks from the last byte to the first, so 02 01 00 00 also gives 258.
    for (auto byte = inField.rbegin(); byte != inField.rend(); ++byte)
        value = (value << 8) | std::to_integer<std::uint32_t>(*byte);
    return value;
}

FieldBytes<2> BE16Field(std::uint16_t inValue)
{
    return {std::byte(inValue >> 8), std::byte(inValue & 0xFF)};
}

FieldBytes<4> BE32Field(std::uint32_t inValue)
{
    return {std::byte(inValue >> 24), std::byte((inValue >> 16) & 0xFF), std::byte((inValue >> 8) & 0xFF),
            std::byte(inValue & 0xFF)};
}

FieldBytes<4> LE32Field(std::uint32_t inValue)
{
    return {std::byte(inValue & 0xFF), std::byte((inValue >> 8) & 0xFF), std::byte((inValue >> 16) & 0xFF),
            std::byte(inValue >> 24)};
}

// The result is a view of the caller's text and is valid only as long as that text.
std::span<const std::byte> AsBytes(std::string_view inText)
{
    return std::as_bytes(std::span<const char>(inText.data(), inText.size()));
}

std::string ReadString(XMPFileIO::File& inFile, std::uint64_t inOffset, std::uint64_t inSize)
{
    // Checked before the string is allocated, so a damaged size field cannot demand gigabytes.
    // Exactly 64 MiB still passes.
    if (inSize > kMaxPacketSize)
        RaiseDamaged("a block of " + std::to_string(inSize) + " bytes is larger than any packet");
    std::string text(static_cast<std::size_t>(inSize), '\0');
    inFile.ReadExactly(inOffset, std::as_writable_bytes(std::span<char>(text.data(), text.size())));
    return text;
}

void RaiseDamaged(const std::string& inWhat)
{
    throw XMP_Error(kXMPErr_BadFileFormat, inWhat);
}
} // namespace XMPFileHandlers
