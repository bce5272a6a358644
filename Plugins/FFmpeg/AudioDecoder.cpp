#include "AudioDecoder.h"

#include "MediaFile.h"

#include "Plugin/ImporterPlugin.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace FFmpegImporter
{
namespace
{
/// Packets decoded, but not delivered, before the one that holds a position reached by a seek. The state of a
/// coding reaches back a few packets at most: an MP3 frame's bit reservoir lies in the frames before it (seven at
/// the lowest rates), every transform coding overlaps each packet with the one before.
constexpr std::size_t kPreRollPackets = 16;
/// A position this many packets beyond the next one (after the pre-roll) is reached by seeking, a nearer one by
/// decoding on.
constexpr std::int64_t kForwardReach = 64;
/// Packets just before a sought one that must have decoded as in the whole decode before it is delivered.
constexpr std::uint32_t kSettledPackets = 4;
/// How far before its target a seek may land and still be told apart.
constexpr std::size_t kLandingWindow = 4096;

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

std::int64_t TimestampOf(const AVPacket& inPacket)
{
    if (inPacket.dts != AV_NOPTS_VALUE)
        return inPacket.dts;
    return inPacket.pts != AV_NOPTS_VALUE ? inPacket.pts : AudioIndex::kNoTimestamp;
}

void Silence(float* const* inPlanes, std::uint32_t inChannels, std::uint32_t inOffset, std::uint32_t inFrames)
{
    for (std::uint32_t channel = 0; channel < inChannels; ++channel)
        if (inPlanes[channel])
            std::fill_n(inPlanes[channel] + inOffset, inFrames, 0.0f);
}
} // namespace

std::size_t AudioIndex::PacketOf(std::int64_t inSample) const
{
    // Of packets that begin at the same sample, those before the last gave no output.
    const auto after =
        std::upper_bound(mPackets.begin(), mPackets.end(), inSample,
                         [](std::int64_t inValue, const Packet& inPacket) { return inValue < inPacket.mFirstSample; });
    return static_cast<std::size_t>(std::max<std::ptrdiff_t>(after - mPackets.begin() - 1, 0));
}

std::int64_t AudioIndex::EndOf(std::size_t inPacket) const
{
    if (inPacket + 1 < mPackets.size())
        return mPackets[inPacket + 1].mFirstSample;
    return mIsComplete ? mDrainStart : mLearntSamples;
}

AudioDecoder::AudioDecoder(MediaFile& inFile, std::shared_ptr<AudioIndex> inIndex)
    : mFile(inFile), mIndex(std::move(inIndex))
{
    if (const AudioFacts* audio = mFile.Audio())
    {
        mStreamIndex = audio->mStreamIndex;
        mLength = audio->mSampleFrames;
        mChannels = static_cast<std::uint32_t>(std::max(audio->mChannels, 0));
        mSampleRate = audio->mSampleRate;
    }
}

AudioDecoder::~AudioDecoder()
{
    CloseDemuxer();
    avcodec_free_context(&mCodec);
    av_packet_free(&mPacket);
    av_frame_free(&mFrame);
    swr_free(&mConverter);
}

std::int32_t AudioDecoder::Read(std::int64_t inPosition, std::uint32_t inFrames, float* const* inPlanes,
                                std::uint32_t inChannels)
{
    const std::int64_t start = inPosition == kContinue ? mIndex->mReadEnd : inPosition;
    std::int32_t result = start < 0 ? kImpErrOther : kImpErrNone;
    if (result == kImpErrNone && !mIsOpen)
        result = Open();
    if (result == kImpErrNone)
        result = Fill(start, inFrames, inPlanes, inChannels);
    if (result != kImpErrNone)
    {
        Silence(inPlanes, inChannels, 0, inFrames);
        return result;
    }
    mIndex->mReadEnd = start + inFrames;
    return kImpErrNone;
}

std::int32_t AudioDecoder::Open()
{
    if (mStreamIndex < 0)
        return kImpErrNoMedia;
    // The host's planes and channel labels hold no more.
    if (mChannels == 0 || mChannels > kImpMaxChannelLabels)
        return kImpErrBadAudioChannels;
    if (!mFrame)
        mFrame = av_frame_alloc();
    if (!mPacket)
        mPacket = av_packet_alloc();
    if (!mFrame || !mPacket)
        return kImpErrOutOfMemory;
    return Rewind();
}

std::int32_t AudioDecoder::OpenDemuxer()
{
    mReadsFileDemuxer = mFile.Video() == nullptr;
    if (mReadsFileDemuxer)
    {
        if (const std::int32_t result = mFile.RewindDemuxer(); result != kImpErrNone)
            return result;
        mFormat = mFile.Demuxer();
    }
    else if (const std::int32_t result = mFile.OpenDemuxer(mFormat, mInput); result != kImpErrNone)
        return result;
    // A container whose streams are found only by reading is read as the file's own demuxer read it, so that the
    // stream has the same number here.
    if (mFile.WasProbed())
        avformat_find_stream_info(mFormat, nullptr);
    if (mStreamIndex < 0 || static_cast<unsigned>(mStreamIndex) >= mFormat->nb_streams)
        return kImpErrFileReadFailed;
    // The other streams are not read at all.
    for (unsigned int index = 0; index < mFormat->nb_streams; ++index)
        if (static_cast<int>(index) != mStreamIndex)
            mFormat->streams[index]->discard = AVDISCARD_ALL;
    return kImpErrNone;
}

void AudioDecoder::CloseDemuxer()
{
    if (mReadsFileDemuxer)
        mFormat = nullptr;
    else
        MediaFile::CloseDemuxer(mFormat, mInput);
}

std::int32_t AudioDecoder::OpenCodec()
{
    // A fresh decoder for every new place in the stream: nothing of where it was carries over.
    avcodec_free_context(&mCodec);
    const AVStream* stream = mFormat->streams[mStreamIndex];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return kImpErrBadCompression;
    mCodec = avcodec_alloc_context3(codec);
    if (!mCodec)
        return kImpErrOutOfMemory;
    if (avcodec_parameters_to_context(mCodec, stream->codecpar) < 0)
        return kImpErrBadCompression;
    mCodec->pkt_timebase = stream->time_base;
    const int opened = avcodec_open2(mCodec, codec, nullptr);
    if (opened == AVERROR(ENOMEM))
        return kImpErrOutOfMemory;
    return opened < 0 ? kImpErrBadCompression : kImpErrNone;
}

std::int32_t AudioDecoder::Fill(std::int64_t inPosition, std::uint32_t inFrames, float* const* inPlanes,
                                std::uint32_t inChannels)
{
    std::int64_t sample = inPosition;
    std::int64_t soughtSample = -1;
    std::uint32_t filled = 0;
    while (filled < inFrames)
    {
        const std::int64_t end = mIndex->mIsComplete ? std::min(mLength, mIndex->mLearntSamples) : mLength;
        if (sample >= end)
            break;
        const std::int64_t heldEnd = mHeldStart + mHeldLength;
        if (sample >= mHeldStart && sample < heldEnd)
        {
            const auto count =
                static_cast<std::uint32_t>(std::min<std::int64_t>({inFrames - filled, heldEnd - sample, end - sample}));
            const std::int64_t offset = sample - mHeldStart;
            for (std::uint32_t channel = 0; channel < inChannels; ++channel)
            {
                if (!inPlanes[channel])
                    continue;
                if (channel < mChannels)
                    std::memcpy(inPlanes[channel] + filled,
                                mHeld.data() + static_cast<std::size_t>(channel * mHeldCapacity + offset),
                                count * sizeof(float));
                else
                    std::fill_n(inPlanes[channel] + filled, count, 0.0f);
            }
            sample += count;
            filled += count;
            continue;
        }
        bool sought = false;
        if (const std::int32_t result = MoveTowards(sample, sought); result != kImpErrNone)
            return result;
        // A second seek for the same sample: decoding from before it did not give it back, so the stream cannot
        // be read there as it was learnt.
        if (sought && soughtSample == sample)
            return kImpErrUnreadableFile;
        if (sought)
            soughtSample = sample;
        bool more = true;
        if (const std::int32_t result = DecodeNext(more); result != kImpErrNone)
            return result;
        if (!more && !mIndex->mIsComplete)
            break; // the stream ended sooner than when it was learnt: what is missing is silence
    }
    Silence(inPlanes, inChannels, filled, inFrames - filled);
    return kImpErrNone;
}

std::int32_t AudioDecoder::MoveTowards(std::int64_t inSample, bool& outSought)
{
    outSought = false;
    const AudioIndex& index = *mIndex;
    const bool isPlaced = mNextPacket >= 0 && !mIsAtEnd;
    const bool isBehind = !isPlaced || inSample < mHeldStart;
    if (index.mSeeksDiverge)
    {
        // Only the whole decode gives the stream's samples: back to the start, or on from here.
        outSought = isBehind;
        return isBehind ? Rewind() : kImpErrNone;
    }
    // A position that was learnt is reached from a little before its packet; one beyond is reached from the last
    // packet learnt, learning on the way.
    const std::size_t packet = inSample < index.mLearntSamples ? index.PacketOf(inSample) : index.mPackets.size();
    const std::size_t from = packet > kPreRollPackets ? packet - kPreRollPackets : 0;
    const bool isFarAhead = isPlaced && static_cast<std::int64_t>(from) > mNextPacket + kForwardReach;
    if (!isBehind && !isFarAhead)
        return kImpErrNone;
    outSought = true;
    mSeekGoal = packet;
    return SeekToPacket(from);
}

std::int32_t AudioDecoder::SeekToPacket(std::size_t inPacket)
{
    if (inPacket == 0)
        return Rewind();
    if (const std::int32_t result = OpenCodec(); result != kImpErrNone)
    {
        mIsOpen = false;
        return result;
    }
    // Nothing is held, and what comes next is not behind the sought sample, while the landing is read.
    mHeldStart = mIndex->mPackets[inPacket].mFirstSample;
    mHeldLength = 0;
    mIsAtEnd = false;
    mSeekTarget = inPacket;
    mNextPacket = -1; // told apart from the first packet read
    mTriedByteSeek = false;
    mIsFromStart = false;
    mMatchedRun = 0;
    const std::int64_t time = SeekTimeOf(inPacket);
    if (time != AudioIndex::kNoTimestamp && av_seek_frame(mFormat, mStreamIndex, time, AVSEEK_FLAG_BACKWARD) >= 0)
        return kImpErrNone;
    return SeekByByte();
}

std::int64_t AudioDecoder::SeekTimeOf(std::size_t inPacket) const
{
    const AudioIndex& index = *mIndex;
    if (index.mFirstTimestamp == AudioIndex::kNoTimestamp || mSampleRate <= 0)
        return AudioIndex::kNoTimestamp;
    const AVRational timeBase = mFormat->streams[mStreamIndex]->time_base;
    return index.mFirstTimestamp +
           av_rescale_q_rnd(index.mPackets[inPacket].mFirstSample, AVRational{1, mSampleRate}, timeBase, AV_ROUND_DOWN);
}

std::int32_t AudioDecoder::SeekByByte()
{
    // A container that has no exact index of its own (MP3) lands where it estimates; its packets start where the
    // walk found them.
    mTriedByteSeek = true;
    const AudioIndex::Packet& target = mIndex->mPackets[mSeekTarget];
    const bool canSeekByByte = (mFormat->iformat->flags & AVFMT_NO_BYTE_SEEK) == 0 && target.mPosition >= 0;
    if (canSeekByByte && av_seek_frame(mFormat, -1, target.mPosition, AVSEEK_FLAG_BYTE) >= 0)
        return kImpErrNone;
    return Rewind();
}

std::int32_t AudioDecoder::Rewind()
{
    // Opened anew, the demuxer tells the decoder again which samples of the start to drop.
    mIsOpen = false;
    CloseDemuxer();
    if (const std::int32_t result = OpenDemuxer(); result != kImpErrNone)
        return result;
    if (const std::int32_t result = OpenCodec(); result != kImpErrNone)
        return result;
    mIsOpen = true;
    mHeldStart = 0;
    mHeldLength = 0;
    mIsAtEnd = false;
    mSeekTarget = 0;
    mNextPacket = 0;
    mIsFromStart = true;
    return kImpErrNone;
}

std::int32_t AudioDecoder::ReadStreamPacket(bool& outRead)
{
    outRead = false;
    if (!mFormat)
        return kImpErrFileReadFailed;
    for (;;)
    {
        const int read = av_read_frame(mFormat, mPacket);
        if (read == AVERROR_EOF || read == AVERROR_INVALIDDATA)
            return kImpErrNone; // the end of the stream, as FFmpeg's tools take it
        if (read == AVERROR(ENOMEM))
            return kImpErrOutOfMemory;
        if (read < 0)
            return kImpErrFileReadFailed;
        if (mPacket->stream_index == mStreamIndex)
        {
            outRead = true;
            return kImpErrNone;
        }
        av_packet_unref(mPacket);
    }
}

std::int64_t AudioDecoder::IdentifyLanding(const AVPacket& inPacket) const
{
    const std::deque<AudioIndex::Packet>& packets = mIndex->mPackets;
    if (inPacket.pos < 0)
        return -1;
    const std::size_t lowest = mSeekTarget > kLandingWindow ? mSeekTarget - kLandingWindow : 0;
    for (std::size_t packet = mSeekTarget + 1; packet-- > lowest;)
    {
        if (packets[packet].mPosition != inPacket.pos)
            continue;
        // Frames laced into one block share its position; a seek lands on the first.
        while (packet > 0 && packets[packet - 1].mPosition == inPacket.pos)
            --packet;
        return static_cast<std::int64_t>(packet);
    }
    return -1;
}

std::int32_t AudioDecoder::DecodeNext(bool& outMore)
{
    outMore = true;
    bool read = false;
    if (const std::int32_t result = ReadStreamPacket(read); result != kImpErrNone)
        return result;
    AudioIndex& index = *mIndex;
    if (!read)
        return DecodeEnd(outMore);

    const PacketScope scope(mPacket);
    if (mNextPacket < 0)
    {
        mNextPacket = IdentifyLanding(*mPacket);
        if (mNextPacket < 0)
            return mTriedByteSeek ? Rewind() : SeekByByte();
    }
    const auto number = static_cast<std::size_t>(mNextPacket++);
    if (number < mSeekTarget)
        return kImpErrNone; // before the pre-roll: read, not decoded
    const bool isLearning = number == index.mPackets.size();
    const std::int64_t first = isLearning ? index.mLearntSamples : index.mPackets[number].mFirstSample;

    // A packet that does not decode gives no samples, and decoding goes on, as with FFmpeg's tools.
    if (avcodec_send_packet(mCodec, mPacket) == AVERROR(ENOMEM))
        return kImpErrOutOfMemory;
    if (const std::int32_t result = Drain(first); result != kImpErrNone)
        return result;
    const std::uint32_t digest = HeldDigest();

    if (!mIsFromStart)
    {
        // Decoded from a seek: delivered only once the packets before have given the very samples of the whole
        // decode, and each delivered packet gives them too. A coding whose state never settles (AAC's noise
        // substitution draws from a generator that runs through the whole stream) is read from its start.
        const bool matches = !isLearning && digest == index.mPackets[number].mDigest;
        if (number >= mSeekGoal && (mMatchedRun < kSettledPackets || (!isLearning && !matches)))
        {
            index.mSeeksDiverge = true;
            return Rewind();
        }
        mMatchedRun = matches ? mMatchedRun + 1 : 0;
        if (number < mSeekGoal)
        {
            mHeldLength = 0; // the pre-roll is never delivered
            return kImpErrNone;
        }
    }
    if (isLearning)
    {
        index.mPackets.push_back({.mPosition = mPacket->pos, .mFirstSample = first, .mDigest = digest});
        if (number == 0)
            index.mFirstTimestamp = TimestampOf(*mPacket);
        index.mLearntSamples += mHeldLength;
    }
    else
        mHeldLength = std::min(mHeldLength, index.EndOf(number) - first);
    return kImpErrNone;
}

std::uint32_t AudioDecoder::HeldDigest() const
{
    // Each sample's bits times an odd weight of its place: any one sample that differs changes the sum, and the
    // loop has no chain from one sample to the next, so that it costs little beside the decoding.
    std::uint32_t digest = 0;
    std::uint32_t weight = 1;
    for (std::uint32_t channel = 0; channel < mChannels; ++channel)
    {
        const float* plane = mHeld.data() + static_cast<std::size_t>(channel * mHeldCapacity);
        for (std::int64_t sample = 0; sample < mHeldLength; ++sample, weight += 2)
        {
            std::uint32_t bits = 0;
            std::memcpy(&bits, plane + sample, sizeof bits);
            digest += bits * weight;
        }
    }
    return digest;
}

std::int32_t AudioDecoder::DecodeEnd(bool& outMore)
{
    AudioIndex& index = *mIndex;
    outMore = false;
    if (mIsAtEnd || mNextPacket < 0)
        return kImpErrNone;
    mIsAtEnd = true;
    const bool isLearning = !index.mIsComplete && static_cast<std::size_t>(mNextPacket) == index.mPackets.size();
    if (!isLearning && !index.mIsComplete)
        return kImpErrNone; // the stream ended before where it was learnt to go on
    // What the decoder still holds follows the output of the last packet.
    avcodec_send_packet(mCodec, nullptr);
    const std::int64_t first = isLearning ? index.mLearntSamples : index.mDrainStart;
    if (const std::int32_t result = Drain(first); result != kImpErrNone)
        return result;
    if (isLearning)
    {
        index.mDrainStart = first;
        index.mLearntSamples += mHeldLength;
        index.mIsComplete = true;
    }
    else
        mHeldLength = std::min(mHeldLength, index.mLearntSamples - first);
    outMore = true;
    return kImpErrNone;
}

std::int32_t AudioDecoder::Drain(std::int64_t inFirstSample)
{
    mHeldStart = inFirstSample;
    mHeldLength = 0;
    for (;;)
    {
        const int received = avcodec_receive_frame(mCodec, mFrame);
        if (received == AVERROR(ENOMEM))
            return kImpErrOutOfMemory;
        if (received < 0)
            return kImpErrNone; // nothing more for now, or a frame that does not decode
        const std::int32_t result = Append(*mFrame);
        av_frame_unref(mFrame);
        if (result != kImpErrNone)
            return result;
    }
}

std::int32_t AudioDecoder::Append(const AVFrame& inFrame)
{
    const std::int64_t count = inFrame.nb_samples;
    if (count <= 0)
        return kImpErrNone;
    // Room for the frame in every plane; the planes move apart as they grow.
    if (mHeldLength + count > mHeldCapacity)
    {
        const std::int64_t capacity = std::max(mHeldLength + count, 2 * mHeldCapacity);
        std::vector<float> grown(static_cast<std::size_t>(capacity * mChannels));
        for (std::uint32_t channel = 0; channel < mChannels; ++channel)
            std::copy_n(mHeld.begin() + static_cast<std::ptrdiff_t>(channel * mHeldCapacity), mHeldLength,
                        grown.begin() + static_cast<std::ptrdiff_t>(channel * capacity));
        mHeld = std::move(grown);
        mHeldCapacity = capacity;
    }
    float* planes[kImpMaxChannelLabels] = {};
    for (std::uint32_t channel = 0; channel < mChannels; ++channel)
        planes[channel] = mHeld.data() + static_cast<std::size_t>(channel * mHeldCapacity + mHeldLength);

    // A frame of another channel count than the stream's keeps its time, as silence.
    if (static_cast<std::uint32_t>(inFrame.ch_layout.nb_channels) != mChannels)
        Silence(planes, mChannels, 0, static_cast<std::uint32_t>(count));
    else if (inFrame.format == AV_SAMPLE_FMT_FLTP)
        for (std::uint32_t channel = 0; channel < mChannels; ++channel)
            std::memcpy(planes[channel], inFrame.extended_data[channel],
                        static_cast<std::size_t>(count) * sizeof(float));
    else if (const std::int32_t result = Convert(inFrame, planes); result != kImpErrNone)
        return result;
    mHeldLength += count;
    return kImpErrNone;
}

std::int32_t AudioDecoder::Convert(const AVFrame& inFrame, float* const* inPlanes)
{
    // The converter of FFmpeg's tools, at the frame's own rate and layout: the samples change format only.
    if (!mConverter || mConverterFormat != inFrame.format)
    {
        swr_free(&mConverter);
        mConverterFormat = -1;
        AVChannelLayout layout = {}; // a copy of its own: this FFmpeg takes the layout as writable
        bool isReady =
            av_channel_layout_copy(&layout, &inFrame.ch_layout) >= 0 &&
            swr_alloc_set_opts2(&mConverter, &layout, AV_SAMPLE_FMT_FLTP, inFrame.sample_rate, &layout,
                                static_cast<AVSampleFormat>(inFrame.format), inFrame.sample_rate, 0, nullptr) >= 0;
        av_channel_layout_uninit(&layout);
        if (!isReady || swr_init(mConverter) < 0)
        {
            swr_free(&mConverter);
            return kImpErrBadAudioFormat;
        }
        mConverterFormat = inFrame.format;
    }
    auto* const* output = reinterpret_cast<std::uint8_t* const*>(inPlanes);
    const int converted = swr_convert(mConverter, const_cast<std::uint8_t**>(output), inFrame.nb_samples,
                                      const_cast<const std::uint8_t**>(inFrame.extended_data), inFrame.nb_samples);
    return converted == inFrame.nb_samples ? kImpErrNone : kImpErrBadAudioFormat;
}
} // namespace FFmpegImporter
