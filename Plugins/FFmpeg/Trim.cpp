#include "Trim.h"

#include "PathText.h"
#include "TimeInfo.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mathematics.h>
#include <libavutil/timecode.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace FFmpegImporter
{
namespace
{
/// Packets copied between two progress reports.
constexpr int kPacketsPerReport = 32;
/// How far before the key frame the copy starts reading, so that audio stored ahead of it is not missed.
constexpr std::int64_t kReadAheadMicroseconds = 1000000;
/// What is appended to the destination's name while it is written.
constexpr const char* kPartialSuffix = ".partial";

/// The demuxer that a trim reads through, closed with the trim.
class Demuxer
{
public:
    explicit Demuxer(const MediaFile& inFile) : mResult(inFile.OpenDemuxer(mFormat, mInput)) {}
    ~Demuxer() { MediaFile::CloseDemuxer(mFormat, mInput); }
    Demuxer(const Demuxer&) = delete;
    Demuxer& operator=(const Demuxer&) = delete;

    std::int32_t Result() const { return mResult; }
    AVFormatContext* Format() const { return mFormat; }

private:
    AVFormatContext* mFormat = nullptr;
    AVIOContext* mInput = nullptr;
    std::int32_t mResult;
};

struct PacketDeleter
{
    void operator()(AVPacket* inPacket) const { av_packet_free(&inPacket); }
};
using PacketRef = std::unique_ptr<AVPacket, PacketDeleter>;

/// The frames of a video stream, counted from the stream's start at its frame rate.
struct FrameClock
{
    AVRational mTimeBase{};
    AVRational mFrameRate{}; // frames per second
    std::int64_t mStart = 0; // the stream's first time, in mTimeBase

    std::int64_t FrameOf(std::int64_t inTime) const
    {
        return av_rescale_q_rnd(inTime - mStart, mTimeBase, av_inv_q(mFrameRate),
                                static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
    }
    std::int64_t TimeOf(std::int64_t inFrame) const
    {
        return mStart + av_rescale_q(inFrame, av_inv_q(mFrameRate), mTimeBase);
    }
};

/// Where a range of video frames is cut: the key frame it starts at, and the last packet in decoding order that it
/// copies. Frames of the range may depend on a later frame that is stored before them; the cut then shows that
/// frame too, and every frame between, so that what it shows has no gap.
struct VideoCut
{
    std::int64_t mKeyFrame = 0;
    std::int64_t mKeyTime = 0;
    std::int64_t mEndFrame = 0; // after the last frame that the cut shows: the range's end, or later
    std::int64_t mLastDecodeTime = std::numeric_limits<std::int64_t>::min();
};

std::int64_t PresentationTime(const AVPacket& inPacket)
{
    return inPacket.pts != AV_NOPTS_VALUE ? inPacket.pts : inPacket.dts;
}

std::int64_t DecodeTime(const AVPacket& inPacket)
{
    return inPacket.dts != AV_NOPTS_VALUE ? inPacket.dts : inPacket.pts;
}

std::optional<FrameClock> ClockOf(const AVStream& inStream, const VideoFacts& inVideo)
{
    if (inVideo.mIsStill || inVideo.mFrameRate.mNumerator <= 0 || inVideo.mFrameRate.mDenominator <= 0 ||
        inStream.time_base.num <= 0 || inStream.time_base.den <= 0)
        return std::nullopt;
    return FrameClock{inStream.time_base,
                      {inVideo.mFrameRate.mNumerator, inVideo.mFrameRate.mDenominator},
                      inStream.start_time != AV_NOPTS_VALUE ? inStream.start_time : 0};
}

/// A video packet as the cut weighs it.
struct StoredPacket
{
    std::int64_t mFrame;
    std::int64_t mDecodeTime;
};

/// Reads the video stream's packets from where the demuxer stands, without decoding, until the first key frame at
/// or after inEndFrame; outPackets gets those from the cut's key frame on, in decoding order.
std::optional<VideoCut> ReadCut(AVFormatContext& inFormat, const FrameClock& inClock, std::int64_t inStartFrame,
                                std::int64_t inEndFrame, std::vector<StoredPacket>& outPackets)
{
    const PacketRef packet(av_packet_alloc());
    if (!packet)
        return std::nullopt;
    std::vector<StoredPacket>& packets = outPackets;
    packets.clear();
    std::optional<VideoCut> cut;
    while (av_read_frame(&inFormat, packet.get()) >= 0)
    {
        const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        const std::int64_t time = PresentationTime(*packet);
        const std::int64_t decodeTime = DecodeTime(*packet);
        av_packet_unref(packet.get());
        if (time == AV_NOPTS_VALUE)
            continue;
        const std::int64_t frame = inClock.FrameOf(time);
        if (key && cut && frame >= inEndFrame)
            break;
        // The last key frame at or before the start; the first key frame when none is before it.
        if (key && (!cut || frame <= inStartFrame))
        {
            if (!cut)
                cut.emplace();
            cut->mKeyFrame = frame;
            cut->mKeyTime = time;
            packets.clear();
        }
        if (cut && time >= cut->mKeyTime)
            packets.push_back({frame, decodeTime});
    }
    return cut;
}

/// The cut of the video stream for frames [inStartFrame, inEndFrame). The read starts at the key frame that a seek
/// to the start finds, and at the file's start when the seek fails or lands past the start.
std::optional<VideoCut> FindCut(AVFormatContext& inFormat, int inStream, const FrameClock& inClock,
                                std::int64_t inStartFrame, std::int64_t inEndFrame)
{
    for (unsigned index = 0; index < inFormat.nb_streams; ++index)
        inFormat.streams[index]->discard = static_cast<int>(index) == inStream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    std::vector<StoredPacket> packets;
    std::optional<VideoCut> cut;
    if (inStartFrame > 0 && av_seek_frame(&inFormat, inStream, inClock.TimeOf(inStartFrame), AVSEEK_FLAG_BACKWARD) >= 0)
        cut = ReadCut(inFormat, inClock, inStartFrame, inEndFrame, packets);
    if (!cut || cut->mKeyFrame > inStartFrame)
    {
        if (inStartFrame > 0 && av_seek_frame(&inFormat, inStream, inClock.mStart, AVSEEK_FLAG_BACKWARD) < 0)
            return std::nullopt;
        cut = ReadCut(inFormat, inClock, inStartFrame, inEndFrame, packets);
    }
    if (!cut)
        return std::nullopt;

    // Widen the end until every frame before it is copied together with what it depends on.
    cut->mEndFrame = std::max(inEndFrame, cut->mKeyFrame + 1);
    for (;;)
    {
        for (const StoredPacket& stored : packets)
            if (stored.mFrame < cut->mEndFrame)
                cut->mLastDecodeTime = std::max(cut->mLastDecodeTime, stored.mDecodeTime);
        std::int64_t shown = cut->mEndFrame;
        for (const StoredPacket& stored : packets)
            if (stored.mDecodeTime <= cut->mLastDecodeTime)
                shown = std::max(shown, stored.mFrame + 1);
        if (shown == cut->mEndFrame)
            return cut;
        cut->mEndFrame = shown;
    }
}

/// The first time of the audio packet that holds inFrom (in the stream's time base): an audio cut begins with it,
/// so that the range's first samples are copied too.
std::int64_t FindAudioCut(AVFormatContext& inFormat, int inStream, std::int64_t inFrom)
{
    for (unsigned index = 0; index < inFormat.nb_streams; ++index)
        inFormat.streams[index]->discard = static_cast<int>(index) == inStream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    const PacketRef packet(av_packet_alloc());
    if (!packet)
        return inFrom;
    const auto read = [&]() -> std::optional<std::int64_t> {
        std::optional<std::int64_t> holding;
        while (av_read_frame(&inFormat, packet.get()) >= 0)
        {
            const std::int64_t time = PresentationTime(*packet);
            av_packet_unref(packet.get());
            if (time == AV_NOPTS_VALUE)
                continue;
            if (time > inFrom)
                break;
            holding = time;
        }
        return holding;
    };
    std::optional<std::int64_t> cut;
    if (av_seek_frame(&inFormat, inStream, inFrom, AVSEEK_FLAG_BACKWARD) >= 0)
        cut = read();
    if (!cut && av_seek_frame(&inFormat, inStream, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) >= 0)
        cut = read();
    return cut.value_or(inFrom);
}

/// Where an audio-only range [inTrimIn, inTrimIn + inDuration) of samples is cut, in samples from the stream's
/// start: the start of the packet that holds inTrimIn.
std::int64_t AudioCutSamples(AVFormatContext& inFormat, const AudioFacts& inAudio, std::int64_t inTrimIn)
{
    const AVStream& stream = *inFormat.streams[inAudio.mStreamIndex];
    const AVRational samples{1, inAudio.mSampleRate};
    const std::int64_t start =
        stream.start_time != AV_NOPTS_VALUE ? av_rescale_q(stream.start_time, stream.time_base, samples) : 0;
    const std::int64_t cut =
        FindAudioCut(inFormat, inAudio.mStreamIndex, av_rescale_q(start + inTrimIn, samples, stream.time_base));
    return std::clamp<std::int64_t>(av_rescale_q(cut, stream.time_base, samples) - start, 0, inTrimIn);
}

/// The source's start timecode moved on by inFrames; nothing when the source has none that reads.
std::optional<std::string> MovedTimecode(const AVFormatContext& inFormat, int inVideoStream, AVRational inRate,
                                         std::int64_t inFrames)
{
    const std::optional<std::string> text = FindTag(inFormat, inVideoStream, kTimecodeTag);
    AVTimecode timecode{};
    if (!text || inFrames > std::numeric_limits<int>::max() ||
        av_timecode_init_from_string(&timecode, inRate, text->c_str(), nullptr) < 0)
        return std::nullopt;
    char moved[AV_TIMECODE_STR_SIZE] = {};
    av_timecode_make_string(&timecode, moved, static_cast<int>(inFrames));
    return std::string(moved);
}

/// A wave file's time reference moved on by inSamples; nothing when it has none.
std::optional<std::string> MovedTimeReference(const AVFormatContext& inFormat, std::int64_t inSamples)
{
    const AVDictionaryEntry* entry = av_dict_get(inFormat.metadata, kTimeReferenceTag, nullptr, 0);
    if (!entry || !entry->value)
        return std::nullopt;
    char* end = nullptr;
    const unsigned long long samples = std::strtoull(entry->value, &end, 10);
    if (end == entry->value || *end != 0)
        return std::nullopt;
    return std::to_string(samples + static_cast<unsigned long long>(inSamples));
}

bool SyncToDisk(const std::string& inPath)
{
    const int descriptor = open(inPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool synced = fsync(descriptor) == 0;
    close(descriptor);
    return synced;
}

constexpr mode_t kNewFileMode = 0666;

/// The process's file-creation mask, read without changing it (setting it to learn it would race other threads).
mode_t ProcessUmask()
{
    constexpr mode_t kUsualUmask = 022;
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return kUsualUmask;
    char line[256];
    unsigned int mask = kUsualUmask;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "Umask: %o", &mask) == 1)
            break;
    std::fclose(status);
    return static_cast<mode_t>(mask);
}

/// The file being written: the muxer and the partial file beside the destination, removed unless committed.
class TrimOutput
{
public:
    /// The partial file gets a name of its own, made exclusively, so that no file of the user's is written over.
    explicit TrimOutput(std::string inDestination) : mDestination(std::move(inDestination))
    {
        std::string pattern = mDestination + kPartialSuffix + "-XXXXXX";
        const int descriptor = ::mkstemp(pattern.data());
        if (descriptor < 0)
            return;
        // mkstemp makes the file private; the new clip gets the permissions of any file that the user makes.
        ::fchmod(descriptor, kNewFileMode & ~ProcessUmask());
        ::close(descriptor);
        mPartial = std::move(pattern);
    }
    ~TrimOutput()
    {
        Close();
        if (!mCommitted && !mPartial.empty())
            std::remove(mPartial.c_str());
    }
    TrimOutput(const TrimOutput&) = delete;
    TrimOutput& operator=(const TrimOutput&) = delete;

    /// A muxer chosen by the destination's name, writing to the partial file.
    bool Open()
    {
        if (mPartial.empty())
            return false;
        if (avformat_alloc_output_context2(&mFormat, nullptr, nullptr, mDestination.c_str()) < 0 || !mFormat)
            return false;
        return avio_open(&mFormat->pb, ("file:" + mPartial).c_str(), AVIO_FLAG_WRITE) >= 0;
    }
    AVFormatContext* Format() const { return mFormat; }

    /// Ends the file and puts it in the destination's place.
    bool Commit()
    {
        if (av_write_trailer(mFormat) < 0 || avio_closep(&mFormat->pb) < 0 || !SyncToDisk(mPartial))
            return false;
        if (std::rename(mPartial.c_str(), mDestination.c_str()) != 0)
            return false;
        mCommitted = true;
        return true;
    }

private:
    void Close()
    {
        if (!mFormat)
            return;
        if (mFormat->pb)
            avio_closep(&mFormat->pb);
        avformat_free_context(mFormat);
        mFormat = nullptr;
    }

    std::string mDestination;
    std::string mPartial;
    AVFormatContext* mFormat = nullptr;
    bool mCommitted = false;
};

/// One stream copied into the new file: packets of [mFrom, mUntil) in the source's time base, moved to start at 0.
struct CopiedStream
{
    int mSource = -1;
    AVStream* mOutput = nullptr;
    std::int64_t mFrom = 0;
    std::int64_t mUntil = 0;
    std::int64_t mLastDecodeTime = std::numeric_limits<std::int64_t>::max(); // video: the cut's last packet
    bool mDone = false;
};

AVStream* AddStream(AVFormatContext& inOutput, const AVStream& inSource)
{
    AVStream* stream = avformat_new_stream(&inOutput, nullptr);
    if (!stream || avcodec_parameters_copy(stream->codecpar, inSource.codecpar) < 0)
        return nullptr;
    // The source container's tag may mean nothing in the destination's: the muxer picks its own.
    stream->codecpar->codec_tag = 0;
    stream->time_base = inSource.time_base;
    // The muxer counts a timecode track's frames at the video's rate.
    stream->avg_frame_rate = inSource.avg_frame_rate;
    stream->r_frame_rate = inSource.r_frame_rate;
    av_dict_copy(&stream->metadata, inSource.metadata, 0);
    return stream;
}

bool SameFile(const std::string& inLeft, const std::string& inRight)
{
    struct stat left = {};
    struct stat right = {};
    return stat(inLeft.c_str(), &left) == 0 && stat(inRight.c_str(), &right) == 0 && left.st_dev == right.st_dev &&
           left.st_ino == right.st_ino;
}
} // namespace

std::int32_t CheckTrim(MediaFile& inFile, ImporterCheckTrimRecord& ioRecord)
{
    if (ioRecord.trimIn < 0 || ioRecord.duration < 0 || ioRecord.sampleSize <= 0)
        return kImpErrUnsupported;
    const VideoFacts* video = inFile.Video();
    const AudioFacts* audio = inFile.Audio();
    if (!video && (!audio || audio->mSampleRate <= 0))
        return kImpErrUnsupported;

    Demuxer demuxer(inFile);
    if (demuxer.Result() != kImpErrNone)
        return demuxer.Result();
    AVFormatContext& format = *demuxer.Format();
    if (!video)
    {
        if (audio->mStreamIndex < 0 || static_cast<unsigned>(audio->mStreamIndex) >= format.nb_streams)
            return kImpErrOther;
        // Audio is cut at the start of the packet that holds the range's first sample.
        const std::int64_t trimIn = AudioCutSamples(format, *audio, ioRecord.trimIn);
        ioRecord.newTrimIn = static_cast<std::int32_t>(trimIn);
        ioRecord.newDuration = static_cast<std::int32_t>(std::min<std::int64_t>(
            std::int64_t{ioRecord.trimIn} + ioRecord.duration - trimIn, std::numeric_limits<std::int32_t>::max()));
        return kImpErrNone;
    }
    if (video->mStreamIndex < 0 || static_cast<unsigned>(video->mStreamIndex) >= format.nb_streams)
        return kImpErrOther;
    const std::optional<FrameClock> clock = ClockOf(*format.streams[video->mStreamIndex], *video);
    if (!clock)
        return kImpErrUnsupported;

    const std::int64_t startFrame = ioRecord.trimIn / ioRecord.sampleSize;
    const std::int64_t endFrame = startFrame + (ioRecord.duration + ioRecord.sampleSize - 1) / ioRecord.sampleSize;
    const std::optional<VideoCut> cut = FindCut(format, video->mStreamIndex, *clock, startFrame, endFrame);
    if (!cut)
        return kImpErrUnsupported;
    const std::int64_t trimIn = cut->mKeyFrame * ioRecord.sampleSize;
    const std::int64_t duration = (cut->mEndFrame - cut->mKeyFrame) * ioRecord.sampleSize;
    if (trimIn > std::numeric_limits<std::int32_t>::max() || duration < 0 ||
        duration > std::numeric_limits<std::int32_t>::max())
        return kImpErrUnsupported;
    ioRecord.newTrimIn = static_cast<std::int32_t>(trimIn);
    ioRecord.newDuration = static_cast<std::int32_t>(duration);
    return kImpErrNone;
}

std::int32_t TrimFile(MediaFile& inFile, const ImpUTF16Char* inSourcePath, const ImporterTrimRecord& inRecord)
{
    if (inRecord.trimIn < 0 || inRecord.duration < 0 || inRecord.sampleSize <= 0)
        return kImpErrUnsupported;
    const std::optional<std::string> destination = LocalFilePath(inRecord.destinationPath);
    const std::optional<std::string> source = LocalFilePath(inSourcePath);
    if (!destination || !source)
        return kImpErrUnsupported;
    // The source is never written over, whatever name the destination gives it.
    if (SameFile(*source, *destination))
        return kImpErrFileWriteFailed;
    const VideoFacts* video = inFile.Video();
    const AudioFacts* audio = inFile.Audio();
    if (!video && !audio)
        return kImpErrUnsupported;

    Demuxer demuxer(inFile);
    if (demuxer.Result() != kImpErrNone)
        return demuxer.Result();
    AVFormatContext& format = *demuxer.Format();
    const auto validStream = [&](int inIndex) {
        return inIndex >= 0 && static_cast<unsigned>(inIndex) < format.nb_streams;
    };
    if ((video && !validStream(video->mStreamIndex)) || (audio && !validStream(audio->mStreamIndex)))
        return kImpErrOther;

    // The range in the source's time, from the key frame (video) or the first sample (audio) on.
    std::optional<CopiedStream> videoCopy;
    std::optional<CopiedStream> audioCopy;
    AVRational rangeBase{};
    std::int64_t rangeFrom = 0;
    std::int64_t rangeUntil = 0;
    std::optional<std::string> timecode;
    std::optional<std::string> timeReference;
    if (video)
    {
        const AVStream& stream = *format.streams[video->mStreamIndex];
        const std::optional<FrameClock> clock = ClockOf(stream, *video);
        if (!clock)
            return kImpErrUnsupported;
        const std::int64_t startFrame = inRecord.trimIn / inRecord.sampleSize;
        const std::int64_t endFrame = startFrame + (inRecord.duration + inRecord.sampleSize - 1) / inRecord.sampleSize;
        const std::optional<VideoCut> cut = FindCut(format, video->mStreamIndex, *clock, startFrame, endFrame);
        if (!cut)
            return kImpErrUnsupported;
        rangeBase = stream.time_base;
        rangeFrom = cut->mKeyTime;
        rangeUntil = clock->TimeOf(cut->mEndFrame);
        videoCopy = CopiedStream{.mSource = video->mStreamIndex,
                                 .mFrom = rangeFrom,
                                 .mUntil = rangeUntil,
                                 .mLastDecodeTime = cut->mLastDecodeTime};
        timecode = MovedTimecode(format, video->mStreamIndex, clock->mFrameRate, cut->mKeyFrame);
    }
    else
    {
        const AVStream& stream = *format.streams[audio->mStreamIndex];
        if (audio->mSampleRate <= 0)
            return kImpErrUnsupported;
        rangeBase = AVRational{1, audio->mSampleRate};
        const std::int64_t start =
            stream.start_time != AV_NOPTS_VALUE ? av_rescale_q(stream.start_time, stream.time_base, rangeBase) : 0;
        const std::int64_t head = AudioCutSamples(format, *audio, inRecord.trimIn);
        rangeFrom = start + head;
        rangeUntil = start + inRecord.trimIn + inRecord.duration;
        timeReference = MovedTimeReference(format, head);
    }
    if (audio)
    {
        const AVStream& stream = *format.streams[audio->mStreamIndex];
        audioCopy = CopiedStream{.mSource = audio->mStreamIndex,
                                 .mFrom = av_rescale_q(rangeFrom, rangeBase, stream.time_base),
                                 .mUntil = av_rescale_q(rangeUntil, rangeBase, stream.time_base)};
    }

    TrimOutput output(*destination);
    if (!output.Open())
        return kImpErrFileWriteFailed;
    AVFormatContext& out = *output.Format();
    av_dict_copy(&out.metadata, format.metadata, 0);
    for (std::optional<CopiedStream>* copy : {&videoCopy, &audioCopy})
        if (*copy && !((*copy)->mOutput = AddStream(out, *format.streams[(*copy)->mSource])))
            return kImpErrOutOfMemory;
    if (timecode)
    {
        av_dict_set(&out.metadata, kTimecodeTag, timecode->c_str(), 0);
        av_dict_set(&videoCopy->mOutput->metadata, kTimecodeTag, timecode->c_str(), 0);
    }
    if (timeReference)
        av_dict_set(&out.metadata, kTimeReferenceTag, timeReference->c_str(), 0);
    // A wave file keeps its time reference in a bext chunk, which its muxer writes only when asked.
    AVDictionary* muxerOptions = nullptr;
    if (timeReference)
        av_dict_set(&muxerOptions, "write_bext", "1", 0);
    const int headerWritten = avformat_write_header(&out, &muxerOptions);
    av_dict_free(&muxerOptions);
    if (headerWritten < 0)
        return kImpErrFileWriteFailed;

    // Read from a little before the range, so that audio stored ahead of the key frame is found.
    for (unsigned index = 0; index < format.nb_streams; ++index)
    {
        const bool copied = (videoCopy && videoCopy->mSource == static_cast<int>(index)) ||
                            (audioCopy && audioCopy->mSource == static_cast<int>(index));
        format.streams[index]->discard = copied ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    // Audio alone is read from its cut, where the cut was found, so that its packets begin where they began then.
    const bool seeked =
        videoCopy ? av_seek_frame(&format, -1,
                                  std::max<std::int64_t>(
                                      av_rescale_q(rangeFrom, rangeBase, AV_TIME_BASE_Q) - kReadAheadMicroseconds, 0),
                                  AVSEEK_FLAG_BACKWARD) >= 0
                  : av_seek_frame(&format, audioCopy->mSource, audioCopy->mFrom, AVSEEK_FLAG_BACKWARD) >= 0;
    if (!seeked && av_seek_frame(&format, -1, 0, AVSEEK_FLAG_BACKWARD) < 0)
        return kImpErrFileReadFailed;

    const PacketRef packet(av_packet_alloc());
    if (!packet)
        return kImpErrOutOfMemory;
    const std::int64_t total = std::max<std::int64_t>(1, rangeUntil - rangeFrom);
    int sinceReport = 0;
    while ((videoCopy && !videoCopy->mDone) || (audioCopy && !audioCopy->mDone))
    {
        if (av_read_frame(&format, packet.get()) < 0)
            break;
        CopiedStream* copy = videoCopy && packet->stream_index == videoCopy->mSource   ? &*videoCopy
                             : audioCopy && packet->stream_index == audioCopy->mSource ? &*audioCopy
                                                                                       : nullptr;
        const std::int64_t time = PresentationTime(*packet);
        if (!copy || copy->mDone || time == AV_NOPTS_VALUE)
        {
            av_packet_unref(packet.get());
            continue;
        }
        const bool isVideo = copy == (videoCopy ? &*videoCopy : nullptr);
        const bool past = isVideo ? DecodeTime(*packet) > copy->mLastDecodeTime : time >= copy->mUntil;
        if (past)
        {
            copy->mDone = true;
            av_packet_unref(packet.get());
            continue;
        }
        if (time < copy->mFrom)
        {
            av_packet_unref(packet.get());
            continue;
        }
        const AVRational sourceBase = format.streams[copy->mSource]->time_base;
        if (packet->pts != AV_NOPTS_VALUE)
            packet->pts -= copy->mFrom;
        if (packet->dts != AV_NOPTS_VALUE)
            packet->dts -= copy->mFrom;
        av_packet_rescale_ts(packet.get(), sourceBase, copy->mOutput->time_base);
        packet->stream_index = copy->mOutput->index;
        packet->pos = -1;
        const int written = av_interleaved_write_frame(&out, packet.get());
        av_packet_unref(packet.get());
        if (written < 0)
            return kImpErrFileWriteFailed;

        if (++sinceReport == kPacketsPerReport && inRecord.progress)
        {
            sinceReport = 0;
            const std::int64_t done = av_rescale_q(time, sourceBase, rangeBase) - rangeFrom;
            const auto scaled = [&](std::int64_t inValue) {
                return static_cast<std::int32_t>(av_rescale(std::clamp<std::int64_t>(inValue, 0, total), 1000, total));
            };
            if (inRecord.progress(scaled(done), scaled(total), inRecord.progressContext) == kImpProgressStop)
                return kImpErrCancelled;
        }
    }
    return output.Commit() ? kImpErrNone : kImpErrFileWriteFailed;
}
} // namespace FFmpegImporter
