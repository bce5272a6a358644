#include "Core/Contract.h"
#include "ML/Inc/Importer/AudioImporterStream.h"
#include "ML/Inc/Importer/AudioSourceQueue.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "MediaFramework/MediaManager.h"
#include "MediaTypes/AudioChannelLayouts.h"
#include "Messaging/StationRegistry.h"
#include "Messaging/StationUtils.h"
#include "TestAudioSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

// Allocations made on the calling thread, so that a test can show that a read makes none. Plain and aligned forms
// are counted; the array forms come through them.
namespace
{
thread_local std::size_t tAllocations = 0;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t inSize)
{
    ++tAllocations;
    if (void* memory = std::malloc(inSize == 0 ? 1 : inSize))
        return memory;
    throw std::bad_alloc();
}
void* operator new(std::size_t inSize, std::align_val_t inAlignment)
{
    ++tAllocations;
    const auto alignment = static_cast<std::size_t>(inAlignment);
    if (void* memory = std::aligned_alloc(alignment, (inSize + alignment - 1) / alignment * alignment))
        return memory;
    throw std::bad_alloc();
}
void operator delete(void* inMemory) noexcept
{
    std::free(inMemory);
}
void operator delete(void* inMemory, std::size_t) noexcept
{
    std::free(inMemory);
}
void operator delete(void* inMemory, std::align_val_t) noexcept
{
    std::free(inMemory);
}
void operator delete(void* inMemory, std::size_t, std::align_val_t) noexcept
{
    std::free(inMemory);
}
// Every other form goes through the two above, so that the sanitizers never see memory of theirs freed here.
void* operator new(std::size_t inSize, const std::nothrow_t&) noexcept
{
    try
    {
        return ::operator new(inSize);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new(std::size_t inSize, std::align_val_t inAlignment, const std::nothrow_t&) noexcept
{
    try
    {
        return ::operator new(inSize, inAlignment);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t inSize)
{
    return ::operator new(inSize);
}
void* operator new[](std::size_t inSize, std::align_val_t inAlignment)
{
    return ::operator new(inSize, inAlignment);
}
void* operator new[](std::size_t inSize, const std::nothrow_t& inTag) noexcept
{
    return ::operator new(inSize, inTag);
}
void* operator new[](std::size_t inSize, std::align_val_t inAlignment, const std::nothrow_t& inTag) noexcept
{
    return ::operator new(inSize, inAlignment, inTag);
}
void operator delete(void* inMemory, const std::nothrow_t&) noexcept
{
    std::free(inMemory);
}
void operator delete(void* inMemory, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(inMemory);
}
void operator delete[](void* inMemory) noexcept
{
    std::free(inMemory);
}
void operator delete[](void* inMemory, std::size_t) noexcept
{
    std::free(inMemory);
}
void operator delete[](void* inMemory, std::align_val_t) noexcept
{
    std::free(inMemory);
}
void operator delete[](void* inMemory, std::size_t, std::align_val_t) noexcept
{
    std::free(inMemory);
}
void operator delete[](void* inMemory, const std::nothrow_t&) noexcept
{
    std::free(inMemory);
}
void operator delete[](void* inMemory, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(inMemory);
}
#pragma GCC diagnostic pop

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
    EXPECT_EQ(source->GetNumChannels(), 2U);
    EXPECT_EQ(source->GetBlockCount(), 3U);
}

TEST(AudioSourceImplInitTest, CountsTheBlocksThatCoverTheDuration)
{
    const struct
    {
        TickTime duration;
        std::uint32_t blocks;
    } kCases[] = {
        {noxmediatypes::kTime_Zero, 1},
        {BlocksAt48k(1), 1},
        {BlocksAt48k(1) + TickTime(1), 2},
        {BlocksAt48k(40), 40},
    };
    const auto source = TestAudioSource::Make({});
    for (const auto& testCase : kCases)
    {
        ASSERT_GE(source->InitAgain(noxmediatypes::CreateStereoChannelLayout(), kRate48k, testCase.duration), 0);
        EXPECT_EQ(source->GetBlockCount(), testCase.blocks) << testCase.duration.GetTicks();
    }
}

TEST(AudioSourceImplInitTest, StoresMonoStereoAnd51AndEveryOtherLayoutAsOther)
{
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
    EXPECT_THROW(source->SetErrorState(ML::kResultImporterSuccess, {}), noxcore::contract::ContractError);
    EXPECT_EQ(source->GetErrorState(), ML::kResultImporterSuccess);

    const std::size_t posted = ZEP::StationUtils::GetPostedCount();
    source->SetErrorState(ML::kResultAudioBlockNotWritten, {});
    EXPECT_EQ(source->GetErrorState(), ML::kResultAudioBlockNotWritten);
    EXPECT_TRUE(source->IsComplete());
    EXPECT_EQ(ZEP::StationUtils::GetPostedCount(), posted);

    const ZEP::StationID station = ZEP::StationRegistry::RegisterUniqueStation();
    ErrorListener listener;
    ZEP::StationUtils::AddListener(station, &listener);
    source->SetErrorState(ML::kResultConformFileNotCreated, station);
    ZEP::StationUtils::FlushPostedMessagesOnUIThread();
    listener.StopListening();
    ZEP::StationRegistry::DisposeStation(station);
    ASSERT_EQ(listener.mErrors.size(), 1U);
    EXPECT_EQ(listener.mErrors[0].mError, ML::kResultConformFileNotCreated);
    EXPECT_EQ(listener.mErrors[0].mFilePath, u"/media/clip.wav");
    EXPECT_EQ(source->GetErrorState(), ML::kResultConformFileNotCreated) << "a later failure overwrites";
}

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

    const auto failing = TestAudioSource::Make({.blocks = 3, .failAtStep = 1});
    EXPECT_EQ(failing->ProcessNow({}, {}), ML::kResultAudioBlockNotWritten);
    EXPECT_EQ(failing->Steps(), 2);

    const auto abort = ZEP::MakeObject<Abort>();
    abort->mAborted = true;
    const auto aborted = TestAudioSource::Make({.blocks = 3});
    EXPECT_EQ(aborted->ProcessNow(abort, {}), noxcore::kResultCancelled);
    EXPECT_EQ(aborted->Steps(), 0);

    const auto queue = ML::AudioSourceQueue::Instance();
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

    const std::size_t before = tAllocations;
    const Result second = reader->GetPrefetchedAudioRealTime(BlocksAt48k(1), buffer);
    const float sample = buffer[1][511];
    const Result beyond = reader->GetPrefetchedAudioRealTime(BlocksAt48k(5), buffer);
    EXPECT_EQ(tAllocations, before);

    EXPECT_EQ(second, ZEP::kResultSuccess);
    EXPECT_EQ(sample, 2.0F);
    EXPECT_EQ(beyond, ML::kResultAudioDropout);
    EXPECT_EQ(buffer[0][0], 0.0F);
}

TEST(AudioSourceImplReadTest, DestructionForgetsEveryBlockTowardsTheMediaManager)
{
    const auto manager = MF::GetMediaManager();
    const std::size_t before = manager->GetEntryCount();
    {
        const auto source = TestAudioSource::Make({.blocks = 3});
        ASSERT_EQ(source->ProcessNow({}, {}), ZEP::kResultSuccess);
        EXPECT_EQ(manager->GetEntryCount(), before + 3);
    }
    EXPECT_EQ(manager->GetEntryCount(), before);
}
} // namespace
