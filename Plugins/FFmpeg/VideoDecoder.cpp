#include "VideoDecoder.h"

#include "MediaFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <cerrno>
#include <numeric>

namespace FFmpegImporter
{
namespace
{
/// A time may fall this far (a part of a frame's duration) short of its frame's start and still show that frame:
/// the host's times are whole ticks, the container's are of its own time base.
constexpr std::int64_t kToleranceDivisor = 100;

/// A picture that the decoder put together with errors hidden (concealed) is not the frame the file holds.
bool IsDamaged(const AVFrame& inPicture)
{
    return (inPicture.flags & AV_FRAME_FLAG_CORRUPT) != 0 || inPicture.decode_error_flags != 0;
}

std::int64_t PresentationOf(const AVFrame& inPicture)
{
    return inPicture.pts != AV_NOPTS_VALUE ? inPicture.pts : inPicture.best_effort_timestamp;
}

/// Frees a packet's data when the scope ends.
class PacketScope
{
public:
    explicit PacketScope(AVPacket* inPacket) : mPacket(inPacket) {}
    ~PacketScope() { av_packet_unref(mPacket); }
    PacketScope(const PacketScope&) = delete;
    PacketScope& operator=(const PacketScope&) = delete;

private:
    AVPacket* mPacket;
};
} // namespace

std::int32_t FrameIndex::FrameAt(std::int64_t inTicks) const
{
    const auto after = std::upper_bound(mTicks.begin(), mTicks.end(), inTicks + mTolerance);
    const auto frame = static_cast<std::int32_t>(after - mTicks.begin()) - 1;
    return std::clamp<std::int32_t>(frame, 0, static_cast<std::int32_t>(mTicks.size()) - 1);
}

std::int32_t FrameIndex::StartPacketOf(std::int32_t inFrame) const
{
    if (!mTimesAreComplete)
        return 0;
    const std::int64_t time = mTimes[static_cast<std::size_t>(inFrame)];
    for (std::int32_t packet = mPacketOfFrame[static_cast<std::size_t>(inFrame)]; packet > 0; --packet)
    {
        const Packet& candidate = mPackets[static_cast<std::size_t>(packet)];
        if (candidate.mIsKeyframe && candidate.mPresentation <= time)
            return packet;
    }
    return 0;
}

std::int32_t FrameIndex::FrameOfTime(std::int64_t inPresentation) const
{
    const auto found = std::lower_bound(mTimes.begin(), mTimes.end(), inPresentation);
    if (found == mTimes.end() || *found != inPresentation)
        return -1;
    return static_cast<std::int32_t>(found - mTimes.begin());
}

VideoDecoder::VideoDecoder(MediaFile& inFile, std::shared_ptr<FrameIndex> inIndex)
    : mFile(inFile), mIndex(std::move(inIndex))
{
    if (const VideoFacts* video = mFile.Video())
        mStreamIndex = video->mStreamIndex;
}

VideoDecoder::~VideoDecoder()
{
    avcodec_free_context(&mCodec);
    av_packet_free(&mPacket);
    av_frame_free(&mPicture);
}

std::int32_t VideoDecoder::ReadFrameAt(std::int64_t inTicks, const AVFrame*& outFrame)
{
    if (!mCodec)
        if (const std::int32_t result = Open(); result != kImpErrNone)
            return result;
    if (mIndex->mPackets.empty())
        if (const std::int32_t result = Learn(); result != kImpErrNone)
            return result;
    const std::int32_t result = ReadFrame(mIndex->FrameAt(inTicks));
    if (result == kImpErrNone)
        outFrame = mPicture;
    return result;
}

std::int32_t VideoDecoder::Open()
{
    AVFormatContext* format = mFile.Demuxer();
    if (!format || mStreamIndex < 0 || static_cast<unsigned>(mStreamIndex) >= format->nb_streams)
        return kImpErrFileNotOpen;
    const AVStream* stream = format->streams[mStreamIndex];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return kImpErrBadCompression;
    if (!mPacket)
        mPacket = av_packet_alloc();
    if (!mPicture)
        mPicture = av_frame_alloc();
    // Kept only once it is open: a decoder that did not open is made anew by the next read.
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> context(
        avcodec_alloc_context3(codec), [](AVCodecContext* inContext) { avcodec_free_context(&inContext); });
    if (!mPacket || !mPicture || !context)
        return kImpErrOutOfMemory;
    if (avcodec_parameters_to_context(context.get(), stream->codecpar) < 0)
        return kImpErrBadCompression;
    context->pkt_timebase = stream->time_base;
    // As many threads as the machine has cores: frames in flight, and slices of one frame.
    context->thread_count = 0;
    context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        return kImpErrBadCompression;
    mCodec = context.release();
    // Wherever the demuxer stands, the first read finds its place again.
    mNextPacket = -1;
    return kImpErrNone;
}

std::int32_t VideoDecoder::Learn()
{
    if (const std::int32_t result = mFile.RewindDemuxer(); result != kImpErrNone)
        return result;
    // Built apart and taken whole, so that a walk that fails leaves no index half made.
    FrameIndex index;
    std::vector<FrameIndex::Packet>& packets = index.mPackets;
    while (ReadPacket())
    {
        const PacketScope scope(mPacket);
        index.mTimesAreComplete = index.mTimesAreComplete && mPacket->pts != AV_NOPTS_VALUE;
        packets.push_back({.mKey = mPacket->dts != AV_NOPTS_VALUE ? mPacket->dts : mPacket->pts,
                           .mPresentation = mPacket->pts,
                           .mIsKeyframe = (mPacket->flags & AV_PKT_FLAG_KEY) != 0});
    }
    if (packets.empty())
        return kImpErrUnreadableFile;

    const std::size_t count = packets.size();
    index.mPacketOfFrame.resize(count);
    std::iota(index.mPacketOfFrame.begin(), index.mPacketOfFrame.end(), 0);
    const AVRational timeBase = mFile.Demuxer()->streams[mStreamIndex]->time_base;
    const VideoFacts& video = *mFile.Video();
    if (index.mTimesAreComplete)
    {
        std::stable_sort(index.mPacketOfFrame.begin(), index.mPacketOfFrame.end(),
                         [&](std::int32_t inA, std::int32_t inB) {
                             return packets[static_cast<std::size_t>(inA)].mPresentation <
                                    packets[static_cast<std::size_t>(inB)].mPresentation;
                         });
        index.mTimes.resize(count);
        index.mTicks.resize(count);
        const std::int64_t first = packets[static_cast<std::size_t>(index.mPacketOfFrame[0])].mPresentation;
        for (std::size_t frame = 0; frame < count; ++frame)
        {
            const FrameIndex::Packet& packet = packets[static_cast<std::size_t>(index.mPacketOfFrame[frame])];
            index.mTimes[frame] = packet.mPresentation;
            index.mTicks[frame] = av_rescale_rnd((packet.mPresentation - first) * timeBase.num, kTicksPerSecond,
                                                 timeBase.den, AV_ROUND_NEAR_INF);
        }
        for (std::size_t packet = 0; packet < count; ++packet)
            index.mPacketOfKey.emplace(packets[packet].mKey, static_cast<std::int32_t>(packet));
    }
    else
    {
        // Frames follow one another at the stream's rate.
        const std::int64_t ticksPerFrame =
            video.mFrameRate.mNumerator > 0
                ? av_rescale(kTicksPerSecond, video.mFrameRate.mDenominator, video.mFrameRate.mNumerator)
                : kTicksPerSecond;
        index.mTicks.resize(count);
        for (std::size_t frame = 0; frame < count; ++frame)
            index.mTicks[frame] = static_cast<std::int64_t>(frame) * ticksPerFrame;
    }
    const std::int64_t span = index.mTicks.back() / static_cast<std::int64_t>(std::max<std::size_t>(count - 1, 1));
    index.mTolerance = std::max<std::int64_t>(span / kToleranceDivisor, 1);
    *mIndex = std::move(index);
    // The walk read the file to its end: the next read starts it again.
    mNextPacket = -1;
    return kImpErrNone;
}

bool VideoDecoder::ReadPacket()
{
    AVFormatContext* format = mFile.Demuxer();
    if (!format)
        return false;
    // The other streams' packets are passed over without their data being read, where the container allows it.
    // Set again on every read: opening the demuxer anew forgets it.
    for (unsigned int index = 0; index < format->nb_streams; ++index)
        if (static_cast<int>(index) != mStreamIndex)
            format->streams[index]->discard = AVDISCARD_ALL;
    while (av_read_frame(format, mPacket) >= 0)
    {
        if (mPacket->stream_index == mStreamIndex)
            return true;
        av_packet_unref(mPacket);
    }
    return false;
}

std::int32_t VideoDecoder::SeekToPacket(std::int32_t inPacket)
{
    avcodec_flush_buffers(mCodec);
    mHasPicture = false;
    mLastFrame = -1;
    mDrained = false;
    mSkipBelow = inPacket;

    AVFormatContext* format = mFile.Demuxer();
    const FrameIndex::Packet& packet = mIndex->mPackets[static_cast<std::size_t>(inPacket)];
    const bool canSeek = format && mIndex->mTimesAreComplete && inPacket > 0;
    const std::int64_t target = std::min(packet.mKey, packet.mPresentation);
    if (canSeek && av_seek_frame(format, mStreamIndex, target, AVSEEK_FLAG_BACKWARD) >= 0)
    {
        mNextPacket = -1; // found again from the first packet read
        return kImpErrNone;
    }
    // From the start: opening anew needs no seek that the container might not offer.
    mNextPacket = 0;
    return mFile.RewindDemuxer();
}

std::int32_t VideoDecoder::FrameOfPicture(const AVFrame& inPicture) const
{
    if (!mIndex->mTimesAreComplete)
        return mLastFrame + 1;
    return mIndex->FrameOfTime(PresentationOf(inPicture));
}

std::int32_t VideoDecoder::ReadFrame(std::int32_t inFrame)
{
    if (mHasPicture && mLastFrame == inFrame)
        return kImpErrNone;
    const std::int32_t start = mIndex->StartPacketOf(inFrame);
    // Going back, not knowing where the demuxer stands, or a keyframe between here and the frame: seek. Otherwise
    // decoding goes on, also after the end of the stream was sent: the decoder still holds the last pictures.
    if (mLastFrame >= inFrame || mNextPacket < 0 || start > mNextPacket)
        if (const std::int32_t result = SeekToPacket(start); result != kImpErrNone)
            return result;

    for (bool sawRestart = false;;)
    {
        const int received = avcodec_receive_frame(mCodec, mPicture);
        if (received == 0)
        {
            const std::int32_t frame = FrameOfPicture(*mPicture);
            if (frame < 0)
                continue; // a picture of no frame: leading pictures of an open group after a seek
            mLastFrame = frame;
            mHasPicture = true;
            if (frame < inFrame)
                continue;
            if (frame > inFrame || IsDamaged(*mPicture))
                return kImpErrUnreadableFile;
            return kImpErrNone;
        }
        if (received == AVERROR(ENOMEM))
            return kImpErrOutOfMemory;
        if (received != AVERROR(EAGAIN))
            return kImpErrUnreadableFile; // the stream ended before the frame came

        if (!ReadPacket())
        {
            mDrained = true;
            avcodec_send_packet(mCodec, nullptr);
            continue;
        }
        const PacketScope scope(mPacket);
        if (mNextPacket < 0)
        {
            // The first packet after a seek: where did it land?
            const auto found = mIndex->mPacketOfKey.find(mPacket->dts != AV_NOPTS_VALUE ? mPacket->dts : mPacket->pts);
            if (found == mIndex->mPacketOfKey.end() || found->second > mSkipBelow)
            {
                if (sawRestart)
                    return kImpErrUnreadableFile;
                sawRestart = true;
                mNextPacket = 0;
                if (const std::int32_t result = mFile.RewindDemuxer(); result != kImpErrNone)
                    return result;
                continue;
            }
            mNextPacket = found->second;
        }
        if (mNextPacket++ < mSkipBelow)
            continue;
        const int sent = avcodec_send_packet(mCodec, mPacket);
        if (sent == AVERROR(ENOMEM))
            return kImpErrOutOfMemory;
        // A packet that does not decode gives no picture: its frame is missing, which the times show.
    }
}
} // namespace FFmpegImporter
