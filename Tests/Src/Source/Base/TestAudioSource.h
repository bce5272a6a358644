#pragma once
// A small audio source for the tests of the source base and the queue: each processing step "conforms" one block
// (every sample of block b is b + 1), caches it and advances the processed time, the way the file-backed sources do.
// Reads come from the block cache only, silence elsewhere. It counts what the base and the queue call, and can be
// told to fail, to throw, or to stop in a step until the test lets it go (HoldNextStep, LetGo).
#include "Core/GeneralResults.h"
#include "ML/Inc/Importer/AudioSourceImpl.h"
#include "MediaTypes/AudioChannelLayouts.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace sourcetest
{
using noxcore::Result;
using noxcore::utility::ImmutableString;
using noxmediatypes::FrameRate;
using noxmediatypes::TickTime;

constexpr FrameRate kRate48k = FrameRate::FromFramesPerSecond(48000);

/// Ticks of whole blocks at 48 kHz.
inline TickTime BlocksAt48k(std::int64_t inBlocks)
{
    return TickTime(kRate48k.GetTicksPerFrame() * ML::kAudioBlockFrames * inBlocks);
}

/// The order in which steps ran, across sources: "name:block".
class StepLog
{
public:
    void Add(std::string inEntry)
    {
        const std::lock_guard lock(mMutex);
        mEntries.push_back(std::move(inEntry));
    }
    std::vector<std::string> Entries() const
    {
        const std::lock_guard lock(mMutex);
        return mEntries;
    }

private:
    mutable std::mutex mMutex;
    std::vector<std::string> mEntries; // guarded by mMutex
};

class TestAudioSource final : public ML::AudioSourceImpl
{
public:
    ZEP_CLASS_ID("{5d1f7a3e-2b9c-4e60-8a14-c7f03e92b5d8}")

    struct Options
    {
        std::string name = "source";
        std::int64_t blocks = 3;
        noxcore::utility::Guid group;
        std::shared_ptr<StepLog> log;
        int failAtStep = -1;    // this step (counted from 0) fails with kResultAudioBlockNotWritten
        int throwAtStep = -1;   // this step throws
        bool makeBlocks = true; // false: steps only count, for tests of many sources
    };

    static ZEP::InterfaceRef<TestAudioSource> Make(Options inOptions)
    {
        ZEP::InterfaceRef<TestAudioSource> source(new TestAudioSource(std::move(inOptions)));
        const Result result =
            source->Init(noxmediatypes::CreateStereoChannelLayout(), kRate48k, BlocksAt48k(source->mOptions.blocks));
        if (result < 0)
            throw std::runtime_error("TestAudioSource: Init failed");
        source->mBlockCache->SetSize(source->mBlockCount);
        return source;
    }

    // Stopping a step from the test: the next step waits inside until LetGo.
    void HoldNextStep()
    {
        const std::lock_guard lock(mHoldMutex);
        mHold = true;
        mHeld = false;
    }
    bool WaitUntilHeld()
    {
        std::unique_lock lock(mHoldMutex);
        return mHoldChanged.wait_for(lock, std::chrono::seconds(20), [this] { return mHeld; });
    }
    void LetGo()
    {
        {
            const std::lock_guard lock(mHoldMutex);
            mHold = false;
        }
        mHoldChanged.notify_all();
    }

    int Steps() const { return mSteps.load(); }
    int Finishes(bool inNotify) const { return inNotify ? mNotifiedFinishes.load() : mSilentFinishes.load(); }
    int GroupQueries() const { return mGroupQueries.load(); }
    bool IsComplete() const { return mComplete.load(); }

    using ML::AudioSourceImpl::SetErrorState;
    /// Init again, as a file-backed source does when it recreates its file; the cache is sized anew.
    Result InitAgain(const noxmediatypes::AudioChannelLayout& inLayout, FrameRate inRate, TickTime inDuration)
    {
        const Result result = Init(inLayout, inRate, inDuration);
        if (result >= 0)
            mBlockCache->SetSize(mBlockCount);
        return result;
    }

    Result QueryInterfaceRaw(const noxcore::utility::Guid& inID, void** outInterface) noexcept override
    {
        if (inID == kClassID)
        {
            *outInterface = this;
            return ZEP::kResultSuccess;
        }
        return ML::AudioSourceImpl::QueryInterfaceRaw(inID, outInterface);
    }

    // AudioSourceImpl
    std::int32_t ProcessStep(bool inAbort, const ImmutableString& inStation) override
    {
        if (inAbort)
            return ML::kProcessStep_Aborted;
        const ProcessingGuard guard(*this);
        if (!guard.IsAlone())
            return ML::kProcessStep_More;
        WaitWhileHeld();
        const int step = mSteps.fetch_add(1);
        if (step == mOptions.throwAtStep)
            throw std::runtime_error("a step that throws");
        if (step == mOptions.failAtStep)
        {
            SetErrorState(ML::kResultAudioBlockNotWritten, inStation);
            return ML::kProcessStep_Failed;
        }
        const auto block = static_cast<std::uint32_t>(mBlocksDone);
        if (mOptions.log)
            mOptions.log->Add(mOptions.name + ":" + std::to_string(block));
        if (mOptions.makeBlocks)
            ConformBlock(block);
        if (++mBlocksDone < mBlockCount)
            return ML::kProcessStep_More;
        SetProcessingComplete();
        return ML::kProcessStep_Finished;
    }
    void SetProcessingComplete() override { mComplete.store(true); }
    void FinishProcessing(bool inNotify) override { (inNotify ? mNotifiedFinishes : mSilentFinishes).fetch_add(1); }
    noxcore::utility::Guid GetQueueGroup() override
    {
        mGroupQueries.fetch_add(1);
        return mOptions.group;
    }

    /// Starts over when queued, as the file-backed sources do.
    bool QueueProcessing() override
    {
        const noxcore::threads::RecursiveMutexLock lock(mSourceMutex, "TestAudioSource::QueueProcessing");
        const bool added = ML::AudioSourceImpl::QueueProcessing();
        if (added)
            mBlocksDone = 0;
        return added;
    }

    // AR::IAudioSource
    Result GetAudio(const MF::BinaryData&, AR::AudioBuffer& ioBuffer, const TickTime& inStart, bool) override
    {
        return GetPrefetchedAudio(inStart, ioBuffer);
    }

    // AR::IAsyncAudioSource
    void PrefetchAudio(const TickTime&, std::uint32_t) override {}
    /// The block under inStart, from its first frame; silence and the dropout result when it is not cached.
    Result GetPrefetchedAudioRealTime(const TickTime& inStart, AR::AudioBuffer& ioBuffer) override
    {
        const bool found = ReadBlockRealTime(BlockAt(inStart), [&](const AudioSourceImplData& inBlock) noexcept {
            mRealTimeSubBuffers[0].Assign(*inBlock.mBlockBuffer, 0);
            ioBuffer.CopyFrom(mRealTimeSubBuffers[0], ioBuffer.GetBufferSize());
        });
        if (!found)
            ioBuffer.Zero();
        return found ? ZEP::kResultSuccess : ML::kResultAudioDropout;
    }
    Result GetPrefetchedAudio(const TickTime& inStart, AR::AudioBuffer& ioBuffer) override
    {
        AudioSourceImplData block;
        if (!FindBlock(BlockAt(inStart), block))
        {
            ioBuffer.Zero();
            return ML::kResultAudioDropout;
        }
        ioBuffer.CopyFrom(*block.mBlockBuffer, ioBuffer.GetBufferSize());
        return ZEP::kResultSuccess;
    }

    // AR::IAudioSourceFile
    bool IsProcessingComplete(bool) override { return mComplete.load(); }
    void AddFilesToBackend(std::uint64_t) override {}
    void AddFilesToBackendForKey(const ImmutableString&, std::uint32_t) override {}
    void GetFilePath(UTF16String& outPath) override { outPath = u"/media/" + UTF16String(mName.begin(), mName.end()); }
    void GetPeakFilePath(UTF16String& outPath) override { outPath.clear(); }
    Result GetFileSize(std::uint64_t&) override { return ZEP::kResultSuccess; }
    Result CopyFiles(const UTF16String&, const UTF16String&) override { return noxcore::kResultNotOffered; }
    Result UpdatePeakFileGuid() override { return noxcore::kResultNotOffered; }

private:
    explicit TestAudioSource(Options inOptions) : mOptions(std::move(inOptions)), mName(mOptions.name) {}

    std::uint32_t BlockAt(const TickTime& inStart) const
    {
        return static_cast<std::uint32_t>(inStart.GetTicks() /
                                          (mFrameRate.GetTicksPerFrame() * std::int64_t{ML::kAudioBlockFrames}));
    }

    void ConformBlock(std::uint32_t inBlock)
    {
        auto buffer = std::make_shared<AR::AudioBuffer>();
        buffer->Init(mNumChannels, ML::kAudioBlockFrames);
        for (std::uint32_t channel = 0; channel < mNumChannels; ++channel)
            std::fill_n((*buffer)[channel], ML::kAudioBlockFrames, static_cast<float>(inBlock + 1));
        InsertBlock(inBlock, AudioSourceImplData{buffer, ML::kAudioBlockCacheClass_File});
        const noxcore::threads::RecursiveMutexLock lock(mSourceMutex, "TestAudioSource::ConformBlock");
        const TickTime done = BlocksAt48k(inBlock + 1);
        SetProcessedTime(done);
        SetProgressTime(done);
    }

    void WaitWhileHeld()
    {
        std::unique_lock lock(mHoldMutex);
        if (!mHold)
            return;
        mHeld = true;
        mHoldChanged.notify_all();
        mHoldChanged.wait(lock, [this] { return !mHold; });
    }

    const Options mOptions;
    const std::string mName;
    std::uint32_t mBlocksDone = 0; // touched by steps, one at a time, and by QueueProcessing before they run
    std::atomic<int> mSteps{0};
    std::atomic<int> mNotifiedFinishes{0};
    std::atomic<int> mSilentFinishes{0};
    std::atomic<int> mGroupQueries{0};
    std::atomic<bool> mComplete{false};

    std::mutex mHoldMutex;
    std::condition_variable mHoldChanged;
    bool mHold = false; // guarded by mHoldMutex
    bool mHeld = false; // guarded by mHoldMutex
};
} // namespace sourcetest
