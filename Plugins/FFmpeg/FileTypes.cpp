/*
 * Ties the importer's file types to their extensions and FFmpeg demuxers in one constant table,
 * and answers lookups over it. The available types are filtered from the table by asking FFmpeg
 * for each demuxer, and the lookup by demuxer is built from that filtered list, so both keep the
 * table's order. The FileType pointers handed out lead into the static table: they stay valid for
 * the whole run and callers must not free them. FillFileTypeRecord packs one entry into the host's
 * fixed-size record.
 */
#include "FileTypes.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstring>
#include <utility>
#include <vector>

namespace FFmpegImporter
{
namespace
{
// The extension arrays need static storage, because a table row keeps just a span over its array.
constexpr const char* kMP4[] = {"mp4", "m4v"};
constexpr const char* kMOV[] = {"mov", "qt"};
constexpr const char* kMXF[] = {"mxf"};
constexpr const char* kMKV[] = {"mkv", "webm"};
constexpr const char* kAVI[] = {"avi"};
constexpr const char* kMPEG[] = {"mpg", "mpeg", "m2p", "vob"};
constexpr const char* kTS[] = {"ts", "m2ts", "mts"};
constexpr const char* kWAV[] = {"wav"};
constexpr const char* kAIFF[] = {"aif", "aiff", "aifc"};
constexpr const char* kMP3[] = {"mp3"};
constexpr const char* kM4A[] = {"m4a"};
constexpr const char* kFLAC[] = {"flac"};
constexpr const char* kOgg[] = {"ogg", "oga", "opus"};
constexpr const char* kPNG[] = {"png"};
constexpr const char* kJPEG[] = {"jpg", "jpeg"};
constexpr const char* kTIFF[] = {"tif", "tiff"};

constexpr std::uint32_t kMovie = kImpFileTypeFlagAudioVideo;
constexpr std::uint32_t kAudio = kImpFileTypeFlagAudioOnly;
constexpr std::uint32_t kStill = kImpFileTypeFlagStill;

// Row order matters where rows share a demuxer: FFmpeg reads MP4, MOV and M4A with the same one,
// so FileTypeOfDemuxer answers with the MP4 row for all three. Rows without a last value get
// HeaderTrust::Whole.
constexpr FileType kFileTypes[] = {
    {FourCC("MP4 "), kMovie, "MPEG-4 Movie", "mp4", kMP4},
    {FourCC("MOV "), kMovie, "QuickTime Movie", "mov", kMOV},
    {FourCC("MXF "), kMovie, "MXF Media", "mxf", kMXF, HeaderTrust::StoredFrameSize},
    {FourCC("MKV "), kMovie, "Matroska Video", "matroska", kMKV},
    {FourCC("AVI "), kMovie, "AVI Movie", "avi", kAVI},
    {FourCC("MPEG"), kMovie, "MPEG Program Stream", "mpeg", kMPEG},
    {kTransportStreamFileType, kMovie, "MPEG Transport Stream", "mpegts", kTS},
    {FourCC("WAV "), kAudio, "WAV Audio", "wav", kWAV},
    {FourCC("AIFF"), kAudio, "AIFF Audio", "aiff", kAIFF},
    {FourCC("MP3 "), kAudio, "MP3 Audio", "mp3", kMP3},
    {FourCC("M4A "), kAudio, "MPEG-4 Audio", "m4a", kM4A},
    {FourCC("FLAC"), kAudio, "FLAC Audio", "flac", kFLAC},
    {FourCC("OGG "), kAudio, "Ogg Audio", "ogg", kOgg},
    {FourCC("PNG "), kStill, "PNG Image", "png_pipe", kPNG},
    {FourCC("JPEG"), kStill, "JPEG Image", "jpeg_pipe", kJPEG},
    {FourCC("TIFF"), kStill, "TIFF Image", "tiff_pipe", kTIFF},
};

std::vector<const FileType*> FindAvailableFileTypes()
{
    std::vector<const FileType*> available;
    // Iterates by reference because the address is stored; a copy would leave dangling pointers.
    for (const FileType& type : kFileTypes)
        if (av_find_input_format(type.mDemuxer))
            available.push_back(&type);
    return available;
}
} // namespace

std::span<const FileType> AllFileTypes()
{
    return kFileTypes;
}

std::span<const FileType* const> AvailableFileTypes()
{
    // A function-local static: the first call fills it, and other threads arriving meanwhile wait
    // until it is complete.
    static const std::vector<const FileType*> sAvailable = FindAvailableFileTypes();
    return sAvailable;
}

const FileType* FileTypeOfDemuxer(const AVInputFormat* inDemuxer)
{
    // Looked up once: finding a demuxer by name walks FFmpeg's whole list.
    using DemuxerType = std::pair<const AVInputFormat*, const FileType*>;
    static const std::vector<DemuxerType> sDemuxers = [] {
        std::vector<DemuxerType> demuxers;
        // Starting from the available types means every stored demuxer was found, so a null
        // inDemuxer matches nothing and yields null.
        for (const FileType* type : AvailableFileTypes())
            demuxers.emplace_back(av_find_input_format(type->mDemuxer), type);
        return demuxers;
    }();
    for (const auto& [demuxer, type] : sDemuxers)
        if (demuxer == inDemuxer)
            return type;
    return nullptr;
}

bool FillFileTypeRecord(const FileType& inType, ImporterFileTypeRecord& outRecord)
{
    // The extension list is zero-terminated extensions ended by an empty one.
    std::size_t listSize = 1;
    for (const char* extension : inType.mExtensions)
        listSize += std::strlen(extension) + 1;
    // Both sizes are checked before the first write, which keeps the record untouched on failure.
    // listSize already counts its terminators ("mp4", "m4v": 1 + 4 + 4 = 9), while strlen does
    // not, hence > for one and >= for the other.
    if (listSize > sizeof outRecord.extensions || std::strlen(inType.mShortName) >= sizeof outRecord.shortName)
        return false;

    outRecord.fileType = inType.mFileType;
    outRecord.flags = inType.mFlags;
    std::memcpy(outRecord.shortName, inType.mShortName, std::strlen(inType.mShortName) + 1);
    char* next = outRecord.extensions;
    for (const char* extension : inType.mExtensions)
    {
        // The size includes the terminator, which separates this extension from the next.
        const std::size_t size = std::strlen(extension) + 1;
        std::memcpy(next, extension, size);
        next += size;
    }
    *next = '\0';
    return true;
}
} // namespace FFmpegImporter
