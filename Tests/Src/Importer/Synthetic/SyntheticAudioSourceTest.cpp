// The synthetic audio source over a stream of known samples: reads across blocks, what it keeps of a failed read,
// the prefetched reads, a flush by the media manager, and the channels of each channel type.
#include "Source/SyntheticAudioSource.h"

#include "Core/GeneralResults.h"
#include "ML/Inc/Importer/AudioImporterStream.h"
#include "ML/Inc/Importer/AudioSourceImpl.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "MediaFramework/MediaManager.h"
#include "MediaTypes/AudioChannelLayouts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace
{
using noxcore::Result;
using noxmediatypes::FrameRate;
using noxmediatypes::TickTime;

constexpr FrameRate kRate48k = FrameRate::FromFramesPerSecond(48000);
// The frame numbers in the tests are picked around the block edges: block 0 ends after frame
// 65535, so a read from 65000 crosses into block 1. Another value of kAudioBlockFrames would
// change both the splits and the read counts that the tests expect.
constexpr std::int64_t kBlock = ML::kAudioBlockFrames;
// Whole blocks, so the stream ends at frame 196608, right on a block edge. The last block is full,
// and the block after it would hold nothing but silence.
constexpr std::int64_t kStreamFrames = 3 * kBlock;

/// Sample inFrame of channel inChannel: distinct everywhere, and exact in a float.
float SampleAt(std::int64_t inFrame, std::uint32_t inChannel)
{
    // The added 1 keeps frame 0 of channel 0 from being 0, so a real sample can't be taken for
    // silence. Frame 5 of channel 1 gives 1000006, which shows a mixed-up channel as well as a
    // shifted frame.
    return static_cast<float>(static_cast<std::int64_t>(inChannel) * 1000000 + inFrame + 1);
}

/// An importer's audio stream of three blocks of SampleAt, silence after its end. Like the importer's own stream it
/// refuses a buffer with fewer channels than it has; it can be made to fail its reads.
class NumberedStream final : public ZEP::Object<NumberedStream, MF::ISource, AR::IAudioSource, AR::IPeakAudioSource>
{
public:
    NumberedStream(std::uint32_t inChannelType, noxmediatypes::AudioChannelLayout inLayout)
        : mChannelType(inChannelType), mLayout(std::move(inLayout))
    {
    }

    void GetDuration(TickTime& outDuration) override { outDuration = TickTime::FromFrames(kStreamFrames, kRate48k); }
    void GetDurationType(std::uint32_t& outType) override { outType = MF::kDurationType_Fixed; }
    void GetFrameRate(FrameRate& outRate) override { outRate = kRate48k; }
    std::uint32_t GetChannelType() override { return mChannelType; }
    std::uint64_t GetNumChannels() override { return mLayout.size(); }
    void GetChannelLayout(noxmediatypes::AudioChannelLayout& outLayout) override { outLayout = mLayout; }
    std::uint32_t GetSampleType() override { return AR::kAudioSampleType_Float32; }
    Result GetAudio(const MF::BinaryData&, AR::AudioBuffer& ioBuffer, const TickTime& inStart, bool) override
    {
        // Counted before the checks below, so refused and failed reads count too. The tests
        // compare this number to tell whether the source went to the stream or served what it had
        // kept.
        ++mReads;
        // Cleared before any return, so a failed read leaves silence in the buffer, and so do the
        // frames past the end, which the loop below doesn't write.
        ioBuffer.Zero();
        // A buffer with more channels than the stream is accepted, and its extra channels stay
        // silent.
        if (ioBuffer.GetNumChannels() < mLayout.size())
            return ML::kResultBadAudioChannels;
        if (mFailing)
            return noxcore::kResultFileNotFound;
        const std::int64_t first = TickTime::ToFrame64(inStart, kRate48k);
        // The second bound stops at the end of the stream. A read of 1000 frames from 196598
        // writes 10 samples in each channel and still succeeds.
        for (std::uint32_t channel = 0; channel < mLayout.size(); ++channel)
            for (std::uint32_t frame = 0; frame < ioBuffer.GetBufferSize() && first + frame < kStreamFrames; ++frame)
                ioBuffer[channel][frame] = SampleAt(first + frame, channel);
        return ML::kResultImporterSuccess;
    }
    ZEP::InterfaceRef<AR::IAudioWaveformBuffer> GetPeakAudio(const MF::BinaryData&, const TickTime&, const FrameRate&,
                                                             std::uint32_t) override
    {
        // An empty reference: this stream offers no peak audio.
        return {};
    }

    // Public and atomic, as is mFailing, so a test can read the count and switch the failure while
    // the source holds the stream, whichever thread the reads come from.
    std::atomic<int> mReads{0};
    std::atomic<bool> mFailing{false};

private:
    const std::uint32_t mChannelType;
    const noxmediatypes::AudioChannelLayout mLayout;
};

// Holds one stream and the source over it, the source through two interfaces: mSource for reads
// that may go to the stream, mAsync for the prefetch and the reads from the cache. Each test
// starts with a new stereo pair, so read counts start at 0.
class SyntheticAudioSourceTest : public ::testing::Test
{
protected:
    // Replaces all three references together. A test may call it again for another channel type,
    // and the counter and the failure switch then start afresh with the new stream.
    void Make(std::uint32_t inChannelType, noxmediatypes::AudioChannelLayout inLayout)
    {
        mStream = ZEP::MakeObject<NumberedStream>(inChannelType, std::move(inLayout));
        mSource = ML::SyntheticAudioSource::Create(ZEP::InterfaceRef<AR::IAudioSource>(mStream), {}, kRate48k);
        // The same object as mSource seen through its other interface, so what one of them keeps
        // the other can serve.
        mAsync = ZEP::InterfaceRef<AR::IAsyncAudioSource>(mSource);
    }
    void SetUp() override { Make(ML::kAudioChannelType_Stereo, noxmediatypes::CreateStereoChannelLayout()); }

    std::vector<float> Channel(const AR::AudioBuffer& inBuffer, std::uint32_t inChannel)
    {
        return std::vector<float>(inBuffer[inChannel], inBuffer[inChannel] + inBuffer.GetBufferSize());
    }
    // What a read from inFirst must give in one channel: SampleAt up to the end of the stream,
    // then zeros. From 196598 over 1000 frames that is 10 samples and 990 zeros.
    std::vector<float> Expected(std::int64_t inFirst, std::uint32_t inFrames, std::uint32_t inChannel)
    {
        std::vector<float> samples;
        for (std::int64_t frame = inFirst; frame < inFirst + inFrames; ++frame)
            samples.push_back(frame < kStreamFrames ? SampleAt(frame, inChannel) : 0.0f);
        return samples;
    }
    static TickTime At(std::int64_t inFrame) { return TickTime::FromFrames(inFrame, kRate48k); }
    static std::unique_ptr<AR::AudioBuffer> Buffer(std::uint32_t inChannels, std::uint32_t inFrames)
    {
        auto buffer = std::make_unique<AR::AudioBuffer>();
        buffer->Init(inChannels, inFrames);
        return buffer;
    }

    ZEP::InterfaceRef<NumberedStream> mStream;
    ZEP::InterfaceRef<AR::IAudioSource> mSource;
    ZEP::InterfaceRef<AR::IAsyncAudioSource> mAsync;
};

TEST_F(SyntheticAudioSourceTest, ReadsAcrossBlocksAndKeepsWhatItRead)
{
    // 536 frames from block 0, 464 from block 1.
    const auto buffer = Buffer(2, 1000);
    EXPECT_EQ(mSource->GetAudio({}, *buffer, At(65000), false), ML::kResultImporterSuccess);
    EXPECT_EQ(Channel(*buffer, 1), Expected(65000, 1000, 1));
    // One read for each block touched, not one for each request.
    EXPECT_EQ(mStream->mReads, 2);

    // Frames 64000 to 64999 all lie in block 0, which the first read brought in, so the count must
    // stay at 2.
    EXPECT_EQ(mSource->GetAudio({}, *buffer, At(64000), false), ML::kResultImporterSuccess);
    EXPECT_EQ(Channel(*buffer, 0), Expected(64000, 1000, 0));
    EXPECT_EQ(mStream->mReads, 2) << "both blocks were kept";

    // Before the start reads from frame 0; past the end is silence, without asking the stream.
    EXPECT_EQ(mSource->GetAudio({}, *buffer, TickTime(-1000000), false), ML::kResultImporterSuccess);
    EXPECT_EQ(Channel(*buffer, 0), Expected(0, 1000, 0));
    // Frame 196598 lies in block 2, which nothing has read so far. The request runs 990 frames
    // past the end, and those must not cost a read of their own.
    EXPECT_EQ(mSource->GetAudio({}, *buffer, At(kStreamFrames - 10), false), ML::kResultImporterSuccess);
    EXPECT_EQ(Channel(*buffer, 1), Expected(kStreamFrames - 10, 1000, 1));
    // Blocks 0, 1 and 2, once each. The read from before the start was served from block 0,
    // already kept.
    EXPECT_EQ(mStream->mReads, 3);
}

TEST_F(SyntheticAudioSourceTest, AFailedReadIsAnsweredAndNotKeptAsSilence)
{
    const auto buffer = Buffer(2, 1000);
    mStream->mFailing = true;
    // The stream's own error code must come through unchanged, and the buffer must be silent
    // rather than hold old samples.
    EXPECT_EQ(mSource->GetAudio({}, *buffer, At(100), false), noxcore::kResultFileNotFound);
    EXPECT_EQ(Channel(*buffer, 0), std::vector<float>(1000, 0.0f));
    // The prefetch fails as well and reports nothing itself. Had the zeroed block been kept, the
    // next call would return success with silence instead of a dropout.
    mAsync->PrefetchAudio(At(100), 1000);
    EXPECT_EQ(mAsync->GetPrefetchedAudio(At(100), *buffer), ML::kResultAudioDropout) << "nothing was kept";

    mStream->mFailing = false;
    // The same frames again: the earlier failure must not stick to the block once the stream can
    // be read.
    EXPECT_EQ(mSource->GetAudio({}, *buffer, At(100), false), ML::kResultImporterSuccess);
    EXPECT_EQ(Channel(*buffer, 1), Expected(100, 1000, 1));
}

TEST_F(SyntheticAudioSourceTest, PrefetchedReadsServeOnlyWhatIsCached)
{
    const auto buffer = Buffer(2, 2000);
    // Nothing has been read yet, so both cache-only calls must report a dropout. They have to come
    // before the prefetch below, which fills the blocks they ask for.
    EXPECT_EQ(mAsync->GetPrefetchedAudio(At(65000), *buffer), ML::kResultAudioDropout);
    EXPECT_EQ(Channel(*buffer, 0), std::vector<float>(2000, 0.0f));
    EXPECT_EQ(mAsync->GetPrefetchedAudioRealTime(At(65000), *buffer), ML::kResultAudioDropout);
    EXPECT_EQ(mStream->mReads, 0) << "cache-only reads never read the stream";

    mAsync->PrefetchAudio(At(65000), 2000);
    // Checked without waiting, so the test relies on PrefetchAudio having done its reads when it
    // returns. Frames 65000 to 66999 take 536 from block 0 and 1464 from block 1, hence two reads.
    EXPECT_EQ(mStream->mReads, 2);
    EXPECT_EQ(mAsync->GetPrefetchedAudio(At(65000), *buffer), ML::kResultImporterSuccess);
    EXPECT_EQ(Channel(*buffer, 1), Expected(65000, 2000, 1));
    // Clears what the previous call left, or the real-time read could pass without writing a
    // sample.
    buffer->Zero();
    EXPECT_EQ(mAsync->GetPrefetchedAudioRealTime(At(65000), *buffer), ML::kResultImporterSuccess);
    EXPECT_EQ(Channel(*buffer, 0), Expected(65000, 2000, 0));
}

TEST_F(SyntheticAudioSourceTest, ABlockThatTheMediaManagerFlushedIsReadAgain)
{
    const auto buffer = Buffer(2, 100);
    // Brings block 0 into the cache. It is an assertion because the rest of the test would prove
    // nothing without a kept block.
    ASSERT_EQ(mSource->GetAudio({}, *buffer, At(0), false), ML::kResultImporterSuccess);
    const ZEP::InterfaceRef<MF::MediaManager> manager = MF::GetMediaManager();
    const std::size_t budget = manager->GetBudget();
    // With a budget of 0 the manager has to let go of the cached block. The old budget goes back
    // at once, before any check, because the manager is not this test's own and later reads need
    // room to keep their blocks.
    manager->SetBudget(0);
    manager->SetBudget(budget);

    // The cache-only read shows that the block is really gone; it must come before the next
    // GetAudio, which reads it again.
    EXPECT_EQ(mAsync->GetPrefetchedAudio(At(0), *buffer), ML::kResultAudioDropout);
    EXPECT_EQ(mSource->GetAudio({}, *buffer, At(0), false), ML::kResultImporterSuccess);
    EXPECT_EQ(Channel(*buffer, 1), Expected(0, 100, 1));
    // One read before the flush and one after it. The dropout in between added none.
    EXPECT_EQ(mStream->mReads, 2);
}

TEST_F(SyntheticAudioSourceTest, HasTheChannelsOfEveryChannelType)
{
    struct Case
    {
        std::int32_t channelType;
        std::size_t streamChannels;
        std::size_t channels;
    };
    // A layout that no type names keeps the stream's channels: with none, the stream would refuse every block.
    for (const Case& test :
         {Case{ML::kAudioChannelType_Mono, 1, 1}, Case{ML::kAudioChannelType_51, 6, 6},
          Case{ML::kAudioChannelType_Multichannel32, 32, 32}, Case{ML::kAudioChannelType_Other, 3, 3}})
    {
        SCOPED_TRACE(test.channelType);
        // The layout given to the stream has the right number of channels but only default
        // descriptions, so the labels expected below have to come from the channel type.
        Make(static_cast<std::uint32_t>(test.channelType),
             noxmediatypes::AudioChannelLayout(test.streamChannels, noxmediatypes::AudioChannelDescription{}));
        EXPECT_EQ(mSource->GetNumChannels(), test.channels);
        // The other type stands for no fixed layout, so there is no default to compare with; its
        // channel count and samples are still checked.
        if (test.channelType != ML::kAudioChannelType_Other)
        {
            noxmediatypes::AudioChannelLayout layout;
            mSource->GetChannelLayout(layout);
            EXPECT_EQ(layout, ML::GetDefaultChannelLayout(test.channelType));
        }
        const auto buffer = Buffer(static_cast<std::uint32_t>(test.channels), 10);
        EXPECT_EQ(mSource->GetAudio({}, *buffer, At(5), false), ML::kResultImporterSuccess);
        // The last channel is the one that goes missing if the source works with too few channels,
        // and the stream would then refuse the block altogether.
        EXPECT_EQ(Channel(*buffer, static_cast<std::uint32_t>(test.channels - 1)),
                  Expected(5, 10, static_cast<std::uint32_t>(test.channels - 1)));
    }
}
} // namespace
