/*
 * Answers two host requests about an opened clip: a short text on its container and streams, and a
 * table with one entry per video packet. The text comes from header fields that the file's own
 * demuxer already holds, so nothing is read for it. The table needs a walk through the packets,
 * which moves a demuxer's read position, so it runs on a second demuxer that lives only for that
 * walk. Both entry points can be called first for a size and then with a buffer, and each call
 * builds its result anew.
 */
#include "Analysis.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace FFmpegImporter
{
namespace
{
constexpr std::int64_t kBitsPerKilobit = 1000;

/// A demuxer of the file's own for the length of a scope.
class ScopedDemuxer
{
public:
    explicit ScopedDemuxer(const MediaFile& inFile) : mResult(inFile.OpenDemuxer(mFormat, mInput)) {}
    ~ScopedDemuxer() { MediaFile::CloseDemuxer(mFormat, mInput); }
    ScopedDemuxer(const ScopedDemuxer&) = delete;
    ScopedDemuxer& operator=(const ScopedDemuxer&) = delete;

    // To be checked before Format() is used: the constructor cannot return a failed open, it only
    // keeps the code here.
    std::int32_t Result() const { return mResult; }
    AVFormatContext* Format() const { return mFormat; }

private:
    AVFormatContext* mFormat = nullptr;
    AVIOContext* mInput = nullptr;
    // Declared after the two pointers on purpose. Members are initialised in this order, so the
    // pointers are null before OpenDemuxer fills them; placed first, its results would be
    // overwritten with null and the demuxer lost.
    std::int32_t mResult;
};

/// "h264 (High)", from the stream's parameters.
std::string CodingName(const AVCodecParameters& inParameters)
{
    std::string name = avcodec_get_name(inParameters.codec_id);
    // FFmpeg gives null for a profile it has no name for, and the coding's name then stands alone.
    if (const char* profile = avcodec_profile_name(inParameters.codec_id, inParameters.profile))
        name += std::string(" (") + profile + ")";
    return name;
}

void AppendBitRate(std::int64_t inBitsPerSecond, std::ostringstream& ioText)
{
    // A rate of zero or less counts as not known and adds nothing. The division drops the
    // remainder: 128500 becomes "128 kb/s".
    if (inBitsPerSecond > 0)
        ioText << ", " << inBitsPerSecond / kBitsPerKilobit << " kb/s";
}

std::string AnalysisText(const MediaFile& inFile)
{
    const AVFormatContext& format = *inFile.Demuxer();
    std::ostringstream text;
    text << "Container: " << (format.iformat->long_name ? format.iformat->long_name : format.iformat->name);
    AppendBitRate(format.bit_rate, text);
    text << '\n';
    if (const VideoFacts* video = inFile.Video();
        video && video->mStreamIndex >= 0 && static_cast<unsigned>(video->mStreamIndex) < format.nb_streams)
    {
        const AVCodecParameters& parameters = *format.streams[video->mStreamIndex]->codecpar;
        text << "Video: " << CodingName(parameters) << ", " << video->mWidth << " x " << video->mHeight;
        AppendBitRate(parameters.bit_rate, text);
        text << '\n';
    }
    if (const AudioFacts* audio = inFile.Audio();
        audio && audio->mStreamIndex >= 0 && static_cast<unsigned>(audio->mStreamIndex) < format.nb_streams)
    {
        const AVCodecParameters& parameters = *format.streams[audio->mStreamIndex]->codecpar;
        text << "Audio: " << CodingName(parameters) << ", " << audio->mSampleRate << " Hz, " << audio->mChannels
             << (audio->mChannels == 1 ? " channel" : " channels");
        AppendBitRate(parameters.bit_rate, text);
        text << '\n';
    }
    // Lines are separated, not ended: a last line feed would stand for one more, empty, line.
    std::string lines = text.str();
    // The container line is written in every case, so there is a line feed to remove.
    lines.pop_back();
    return lines;
}

/// The video packets of the group, in the order of the file.
std::vector<ImporterDataRateEntry> ReadDataRateTable(const MediaFile& inFile, const VideoFacts& inVideo,
                                                     std::int32_t& outResult)
{
    std::vector<ImporterDataRateEntry> entries;
    ScopedDemuxer demuxer(inFile);
    outResult = demuxer.Result();
    if (outResult != kImpErrNone)
        return entries;
    AVFormatContext* format = demuxer.Format();
    // A stream that this demuxer does not list gives an empty table and no error.
    if (inVideo.mStreamIndex < 0 || static_cast<unsigned>(inVideo.mStreamIndex) >= format->nb_streams)
        return entries;
    const AVRational timeBase = format->streams[inVideo.mStreamIndex]->time_base;
    // One unit is a numerator-th of a second. At 30000/1001 frames per second, a packet of 3003
    // ticks in a 1/90000 time base becomes 3003 * 30000 / 90000 = 1001 units, exactly one frame.
    const AVRational scale{1, inVideo.mFrameRate.mNumerator};
    const auto frameUnits = static_cast<std::uint32_t>(inVideo.mFrameRate.mDenominator);
    // The host counts the table in 32-bit bytes.
    constexpr std::size_t kMostEntries = std::numeric_limits<std::int32_t>::max() / sizeof(ImporterDataRateEntry);

    AVPacket* packet = av_packet_alloc();
    if (packet == nullptr)
    {
        outResult = kImpErrOutOfMemory;
        return entries;
    }
    // The count is tested before reading, so a full table leaves no packet unreleased. The end of
    // the file and a read error both end the loop, and the entries gathered so far are kept as a
    // success.
    while (entries.size() < kMostEntries && av_read_frame(format, packet) >= 0)
    {
        if (packet->stream_index == inVideo.mStreamIndex)
        {
            const std::int64_t units =
                packet->duration > 0 ? av_rescale_q(packet->duration, timeBase, scale) : frameUnits;
            const auto duration = static_cast<std::uint32_t>(std::clamp<std::int64_t>(units, 0, ~kImpDataRateFlag));
            const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
            entries.push_back(ImporterDataRateEntry{.duration = duration | (key ? kImpDataRateFlag : 0u),
                                                    .size = static_cast<std::uint32_t>(std::max(packet->size, 0))});
        }
        // Packets of other streams are released here too, since each successful read hands over a
        // reference.
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return entries;
}
} // namespace

std::int32_t WriteAnalysis(const MediaFile& inFile, ImporterAnalysisRecord& ioRecord)
{
    // AnalysisText dereferences the file's demuxer without a test of its own.
    if (!inFile.IsOpen())
        return kImpErrFileNotOpen;
    const std::string text = AnalysisText(inFile);
    const std::size_t needed = text.size() + 1;
    if (needed > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return kImpErrOther;
    // The result is the same as for a written text; the host can tell from bufferSize. With 120
    // characters and room for 120 bytes, it becomes 121, for the closing zero.
    if (ioRecord.buffer == nullptr || ioRecord.bufferSize < 0 || needed > static_cast<std::size_t>(ioRecord.bufferSize))
    {
        ioRecord.bufferSize = static_cast<std::int32_t>(needed);
        return kImpErrNone;
    }
    std::memcpy(ioRecord.buffer, text.c_str(), needed);
    return kImpErrNone;
}

std::int32_t FillDataRateTable(const MediaFile& inFile, ImporterDataRateRecord& ioRecord)
{
    const VideoFacts* video = inFile.Video();
    // Both parts of the rate must be positive, because ReadDataRateTable uses them as a time base
    // and as an unsigned frame length.
    if (video == nullptr || video->mIsStill || video->mFrameRate.mNumerator <= 0 || video->mFrameRate.mDenominator <= 0)
    {
        ioRecord.bufferSize = 0;
        return kImpErrNone;
    }
    std::int32_t result = kImpErrNone;
    const std::vector<ImporterDataRateEntry> entries = ReadDataRateTable(inFile, *video, result);
    if (result != kImpErrNone)
        return result;
    ioRecord.baseRate = static_cast<std::uint32_t>(video->mFrameRate.mNumerator);
    const std::size_t bytes = entries.size() * sizeof(ImporterDataRateEntry);
    if (ioRecord.buffer == nullptr)
    {
        // The cast cannot overflow: kMostEntries keeps the table within a signed 32-bit size.
        ioRecord.bufferSize = static_cast<std::int32_t>(bytes);
        return kImpErrNone;
    }
    const std::size_t room = ioRecord.bufferSize > 0 ? static_cast<std::size_t>(ioRecord.bufferSize) : 0;
    // Dividing and multiplying back rounds the room down to whole entries. If an entry took 8
    // bytes, room for 20 would receive 16.
    std::memcpy(ioRecord.buffer, entries.data(),
                std::min(room / sizeof(ImporterDataRateEntry) * sizeof(ImporterDataRateEntry), bytes));
    return kImpErrNone;
}
} // namespace FFmpegImporter
