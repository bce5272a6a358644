/*
 * Exercises one audio source directly, without a queue runner: repeated initialisation, error
 * state, synchronous processing, reads of finished blocks and destruction. Each test builds its
 * own source and drives it from the test's thread, so block counts, step counts and samples are
 * exact. Blocks have to be made by ProcessNow before a read can find them. The queue's abort flag,
 * the posted message count and the media manager's entries reach beyond one source, so the tests
 * put the flag back and compare counts with a value taken beforehand.
 */
#include "Core/Contract.h"
#include "ML/Inc/Importer/AudioImporterStream.h"
#include "ML/Inc/Importer/AudioSourceQueue.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "MediaFramework/MediaManager.h"
#include "MediaTypes/AudioChannelLayouts.h"
#include "Messaging/StationRegistry.h"
#include "Messaging/StationUtils.h"
#include "Support/CountingAllocator.h"
#include "TestAudioSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
using namespace sourcetest;
using noxmediatypes::AudioChannelLayout;

TEST(AudioSourceImplInitTest, RefusesNoRateAndANegativeDurationAndChangesNothing)
{
    const auto source = TestAudioSource::Make({.blocks = 3});
    // Zero or negative ticks per frame would divide the duration by nothing when counting blocks.
    for (const FrameRate rate : {noxmediatypes::kFrameRate_Zero, FrameRate(0), FrameRate(-5292000)})
        EXPECT_EQ(source->InitAgain(noxmediatypes::CreateMonoChannelLayout(), rate, BlocksAt48k(1)),
                  ML::kResultBadFrameRate)
            << rate.GetTicksPerFrame();
    EXPECT_EQ(source->InitAgain(noxmediatypes::CreateMonoChannelLayout(), kRate48k, TickTime(-1)),
              ML::kResultStreamNotFound);
    // The refused calls asked for mono and one block, so finding 2 channels and 3 blocks still in
    // place shows that neither value was written before the arguments were checked.
    EXPECT_EQ(source->GetNumChannels(), 2U);
    EXPECT_EQ(source->GetBlockCount(), 3U);
}

TEST(AudioSourceImplInitTest, CountsTheBlocksThatCoverTheDuration)
{
    // The count is the duration divided by the block length, rounded up, and at least one. Zero
    // ticks still gives 1 block, exactly one block gives 1, and a single tick more gives 2.
    const struct
    {
        TickTime duration;
        std::uint32_t blocks = 0;
    } kCases[] = {
        {noxmediatypes::kTime_Zero, 1},
        {BlocksAt48k(1), 1},
        {BlocksAt48k(1) + TickTime(1), 2},
        {BlocksAt48k(40), 40},
    };
    // One source takes all the cases in turn, so a count that added to the previous one instead of
    // replacing it would show up from the second row on.
    const auto source = TestAudioSource::Make({});
    for (const auto& testCase : kCases)
    {
        ASSERT_GE(source->InitAgain(noxmediatypes::CreateStereoChannelLayout(), kRate48k, testCase.duration), 0);
        EXPECT_EQ(source->GetBlockCount(), testCase.blocks) << testCase.duration.GetTicks();
    }
}

TEST(AudioSourceImplInitTest, StoresMonoStereoAnd51AndEveryOtherLayoutAsOther)
{
    // The channel type does not follow from being a known multichannel layout: 4 and 32 channels
    // both become Other. An empty layout is accepted too, with type Other and zero channels.
    const struct
    {
        AudioChannelLayout layout;
        std::int32_t type;
    } kCases[] = {
        {noxmediatypes::CreateMonoChannelLayout(), ML::kAudioChannelType_Mono},
        {{{noxmediatypes::kAudioChannelLabel_Left}, {noxmediatypes::kAudioChannelLabel_Right}},
         ML::kAudioChannelType_Stereo},
        {noxmediatypes::CreateLegacy51ChannelLayout(), ML::kAudioChannelType_51},
        {noxmediatypes::CreateMultichannelLayout(32), ML::kAudioChannelType_Other},
        {noxmediatypes::CreateMultichannelLayout(4), ML::kAudioChannelType_Other},
        {{}, ML::kAudioChannelType_Other},
    };
    const auto source = TestAudioSource::Make({});
    for (const auto& testCase : kCases)
    {
        ASSERT_GE(source->InitAgain(testCase.layout, kRate48k, BlocksAt48k(1)), 0);
        EXPECT_EQ(source->GetChannelType(), static_cast<std::uint32_t>(testCase.type)) << testCase.layout.size();
        EXPECT_EQ(source->GetNumChannels(), testCase.layout.size());
    }
}

// Keeps a copy of each source error delivered to it. Messages of other types fail the cast and are
// dropped, so the vector's size counts errors alone.
class ErrorListener final : public ZEP::Listener
{
public:
    void HandleMessage(const ZEP::Message& inMessage) override
    {
        if (const auto* error = ZEP::MessageCast<ML::AudioSourceError>(inMessage))
            mErrors.push_back(*error);
    }
    std::vector<ML::AudioSourceError> mErrors;
};

TEST(AudioSourceImplErrorTest, StoresTheFailureMarksCompleteAndPostsOnlyToAStation)
{
    const auto source = TestAudioSource::Make({.name = "clip.wav"});
    // Success is not a failure to store: the contract throws before the state changes, which the
    // next check confirms.
    EXPECT_THROW(source->SetErrorState(ML::kResultImporterSuccess, {}), noxcore::contract::ContractError);
    EXPECT_EQ(source->GetErrorState(), ML::kResultImporterSuccess);

    // With an empty station ID the failure is stored and the source completes, but nothing is
    // posted. The count is compared with its earlier value because other code may have posted
    // before.
    const std::size_t posted = ZEP::StationUtils::GetPostedCount();
    source->SetErrorState(ML::kResultAudioBlockNotWritten, {});
    EXPECT_EQ(source->GetErrorState(), ML::kResultAudioBlockNotWritten);
    EXPECT_TRUE(source->IsComplete());
    EXPECT_EQ(ZEP::StationUtils::GetPostedCount(), posted);

    const ZEP::StationID station = ZEP::StationRegistry::RegisterUniqueStation();
    ErrorListener listener;
    ZEP::StationUtils::AddListener(station, &listener);
    source->SetErrorState(ML::kResultConformFileNotCreated, station);
    // Posting only queues the message. It has to be flushed while the listener is still attached,
    // or the vector would stay empty.
    ZEP::StationUtils::FlushPostedMessagesOnUIThread();
    // The listener is a local object, so it is detached, and the station disposed of, before the
    // first ASSERT that could leave the test early.
    listener.StopListening();
    ZEP::StationRegistry::DisposeStation(station);
    ASSERT_EQ(listener.mErrors.size(), 1U);
    EXPECT_EQ(listener.mErrors[0].mError, ML::kResultConformFileNotCreated);
    EXPECT_EQ(listener.mErrors[0].mFilePath, u"/media/clip.wav");
    EXPECT_EQ(source->GetErrorState(), ML::kResultConformFileNotCreated) << "a later failure overwrites";
}

// An abort request that a test raises by hand. The flag is atomic, so it may be raised on one
// thread while processing polls it on another.
class Abort final : public ZEP::Object<Abort, MF::IAbort>
{
public:
    bool IsAborted() override { return mAborted.load(); }
    std::atomic<bool> mAborted{false};
};

TEST(AudioSourceImplProcessNowTest, AnswersTheWayTheStepsEnded)
{
    const auto done = TestAudioSource::Make({.blocks = 3});
    EXPECT_EQ(done->ProcessNow({}, {}), ZEP::kResultSuccess);
    EXPECT_EQ(done->Steps(), 3);
    TickTime processed;
    done->GetProcessedTime(processed);
    EXPECT_EQ(processed, BlocksAt48k(3));

    // Steps are numbered from zero, so failAtStep 1 fails the second one. The count of 2 includes
    // the failing step, and the third block is not attempted.
    const auto failing = TestAudioSource::Make({.blocks = 3, .failAtStep = 1});
    EXPECT_EQ(failing->ProcessNow({}, {}), ML::kResultAudioBlockNotWritten);
    EXPECT_EQ(failing->Steps(), 2);

    const auto abort = ZEP::MakeObject<Abort>();
    // Raised before processing starts, so a count of zero steps shows that the abort is polled
    // ahead of the first step and not just between steps.
    abort->mAborted = true;
    const auto aborted = TestAudioSource::Make({.blocks = 3});
    EXPECT_EQ(aborted->ProcessNow(abort, {}), noxcore::kResultCancelled);
    EXPECT_EQ(aborted->Steps(), 0);

    const auto queue = ML::AudioSourceQueue::Instance();
    // The flag is on the shared queue, yet it also stops a synchronous ProcessNow that was given
    // no abort object. It is lowered straight after the call, before the check, so that later
    // processing is not cancelled as well.
    queue->SetAbortAll(true);
    const Result all = aborted->ProcessNow({}, {});
    queue->SetAbortAll(false);
    EXPECT_EQ(all, noxcore::kResultCancelled);
}

TEST(AudioSourceImplReadTest, TheRealTimeReadAllocatesNothing)
{
    const auto source = TestAudioSource::Make({.blocks = 2});
    ASSERT_EQ(source->ProcessNow({}, {}), ZEP::kResultSuccess);
    AR::AudioBuffer buffer;
    buffer.Init(2, 512);
    ZEP::InterfaceRef<AR::IAsyncAudioSource> reader(source);

    // The counter is read right before and right after the two reads. Results are kept in locals
    // and checked later, because the test framework's own checks could allocate and spoil the
    // comparison.
    const std::size_t before = CountingAllocator::ThreadAllocations();
    const Result second = reader->GetPrefetchedAudioRealTime(BlocksAt48k(1), buffer);
    // Copied out now, since the next read writes to the same buffer.
    const float sample = buffer[1][511];
    const Result beyond = reader->GetPrefetchedAudioRealTime(BlocksAt48k(5), buffer);
    EXPECT_EQ(CountingAllocator::ThreadAllocations(), before);

    EXPECT_EQ(second, ZEP::kResultSuccess);
    // Block n carries the value n + 1, so the block at index 1 reads as 2.0 up to the last of its
    // 512 requested frames.
    EXPECT_EQ(sample, 2.0F);
    // The source has 2 blocks, and block 5 lies past them. The read reports a dropout and silences
    // the buffer, which held the second block's samples until then.
    EXPECT_EQ(beyond, ML::kResultAudioDropout);
    EXPECT_EQ(buffer[0][0], 0.0F);
}

TEST(AudioSourceImplReadTest, DestructionForgetsEveryBlockTowardsTheMediaManager)
{
    const auto manager = MF::GetMediaManager();
    // Other sources may have entries in the same manager, so the test checks the difference of
    // three and not an absolute number.
    const std::size_t before = manager->GetEntryCount();
    {
        // The inner scope ends the source's life before the last check; its three entries have to
        // leave the manager with it.
        const auto source = TestAudioSource::Make({.blocks = 3});
        ASSERT_EQ(source->ProcessNow({}, {}), ZEP::kResultSuccess);
        EXPECT_EQ(manager->GetEntryCount(), before + 3);
    }
    EXPECT_EQ(manager->GetEntryCount(), before);
}
} // namespace
