#pragma once
// The file types that the FFmpeg importer declares: movies, audio and still images, each with the demuxer that
// reads it. Only types whose demuxer the linked FFmpeg build has are offered.
#include "Plugin/ImporterPlugin.h"

#include <cstddef>
#include <cstdint>
#include <span>

struct AVInputFormat;

namespace FFmpegImporter
{
/// A four-character code as the interface writes it: 'MP4 ' is 0x4D503420.
constexpr std::uint32_t FourCC(const char (&inCode)[5])
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(inCode[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(inCode[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(inCode[2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(inCode[3]));
}

/// The file type of MPEG transport streams, the files that recorders write as they go.
constexpr std::uint32_t kTransportStreamFileType = FourCC("MPTS");

/// What a container's header can be trusted with.
enum class HeaderTrust : std::uint8_t
{
    Whole,
    /// The header gives the stored frame size, which the coding may pad (MPEG-2 in MXF stores 160 x 120 as
    /// 160 x 128): the size shown comes from the coding's own header, which only probing reads.
    StoredFrameSize,
};

struct FileType
{
    std::uint32_t mFileType;
    std::uint32_t mFlags;                     // kImpFileTypeFlag*
    const char* mShortName;                   // the description in file dialogs
    const char* mDemuxer;                     // FFmpeg's name of the demuxer that reads the type
    std::span<const char* const> mExtensions; // lower case, without a dot
    HeaderTrust mHeaderTrust = HeaderTrust::Whole;
};

/// Every file type the importer knows, in the order in which it lists them.
std::span<const FileType> AllFileTypes();

/// The known file types whose demuxer the linked FFmpeg has, in the same order. Worked out once; any thread.
std::span<const FileType* const> AvailableFileTypes();

/// The first known file type that inDemuxer reads (one demuxer reads MP4, QuickTime and MPEG-4 audio), or null.
/// Any thread.
const FileType* FileTypeOfDemuxer(const AVInputFormat* inDemuxer);

/// Fills a zeroed file-type record. False, and the record untouched, when the type's extensions do not fit.
bool FillFileTypeRecord(const FileType& inType, ImporterFileTypeRecord& outRecord);
} // namespace FFmpegImporter
