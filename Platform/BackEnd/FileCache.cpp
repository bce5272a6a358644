#include "BackEnd/FileCache.h"

#include "Core/Clock.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

namespace BE
{
namespace
{
using noxcore::threads::Executor;
using noxcore::threads::Work;

/// The cache's executor: a one-thread sub-executor of the IO-bound executor that counts the items running on it,
/// so that settling can wait for a running one. Items are posted through it by the cache and by whoever else the
/// cache hands it to.
class SettlingExecutor final : public Executor
{
public:
    SettlingExecutor() : mInner(noxcore::threads::CreateSubExecutor(noxcore::threads::CreateIOBoundExecutor(), 1)) {}

    bool Post(Work inWork, std::uint32_t inDelayMs) override
    {
        return mInner->Post(
            [state = mState, work = std::move(inWork)] {
                const RunningItem running(*state);
                work();
            },
            inDelayMs);
    }
    void Pause() override { mInner->Pause(); }
    void Resume() override { mInner->Resume(); }
    bool IsPaused() const override { return mInner->IsPaused(); }
    void Shutdown() override { mInner->Shutdown(); }
    void ReleaseThreads() override { mInner->ReleaseThreads(); }
    bool IsShutdown() const override { return mInner->IsShutdown(); }
    void Startup() override { mInner->Startup(); }

    /// Drops what has not started (with inDropPending), waits at most inWaitMs for a running item, and takes work
    /// again afterwards.
    void Settle(bool inDropPending, std::int32_t inWaitMs)
    {
        if (inDropPending)
        {
            mInner->Shutdown();
            mInner->Startup();
        }
        std::unique_lock lock(mState->mMutex);
        const auto deadline = noxcore::GetClock().Now() + std::chrono::milliseconds(std::max(inWaitMs, 0));
        mState->mIdle.WaitUntil(lock, deadline, [&] { return mState->mRunning == 0; });
    }

private:
    /// Shared with the posted items, which may outlive the executor.
    struct RunState
    {
        std::mutex mMutex;
        noxcore::ClockCondition mIdle{mMutex};
        std::uint32_t mRunning = 0; // guarded by mMutex
    };

    class RunningItem
    {
    public:
        explicit RunningItem(RunState& inState) : mState(inState)
        {
            const std::lock_guard lock(mState.mMutex);
            ++mState.mRunning;
        }
        ~RunningItem()
        {
            const std::lock_guard lock(mState.mMutex);
            if (--mState.mRunning == 0)
                mState.mIdle.NotifyAll();
        }
        RunningItem(const RunningItem&) = delete;
        RunningItem& operator=(const RunningItem&) = delete;

    private:
        RunState& mState;
    };

    const std::shared_ptr<Executor> mInner;
    const std::shared_ptr<RunState> mState = std::make_shared<RunState>();
};

/// The application's back end keeps owned files and files for a key so that it can close and clean them with their
/// projects; this one manages no projects, so nothing rests on those records and it keeps none.
class FileCache final : public ZEP::Object<FileCache, IFileCache>
{
public:
    void Settle(bool inDropPending, std::int32_t inWaitMilliseconds) override
    {
        mExecutor->Settle(inDropPending, inWaitMilliseconds);
    }
    void AddOwnedFile(std::uint64_t, const UTF16String&, IFileOwner*) override {}
    void AddFileForKey(const noxcore::utility::ImmutableString&, const UTF16String&, std::uint32_t) override {}
    void UpdateFile(const UTF16String&, bool) override {}

    std::shared_ptr<Executor> GetExecutor() override { return mExecutor; }

    void AddMediaFile(const UTF16String& inPath, const ZEP::InterfaceRef<IMediaFile>& inMedia,
                      const MF::BinaryData& inSettings) override
    {
        const ZEP::WeakRef<IMediaFile> media(inMedia);
        if (media.IsEmpty())
            return;
        const std::lock_guard lock(mMutex);
        std::vector<KnownMedium>& known = mMedia[inPath];
        const auto found = std::find_if(known.begin(), known.end(),
                                        [&](const KnownMedium& inKnown) { return inKnown.mMedia == media; });
        if (found != known.end())
            found->mSettings = inSettings;
        else
            known.push_back({media, inSettings});
    }

    void RefreshFile(const UTF16String& inPath) override
    {
        // The media are called without the lock: a refresh reopens files and may make media known again.
        std::vector<std::pair<ZEP::InterfaceRef<IMediaFile>, MF::BinaryData>> live;
        {
            const std::lock_guard lock(mMutex);
            const auto entry = mMedia.find(inPath);
            if (entry == mMedia.end())
                return;
            std::erase_if(entry->second, [&](const KnownMedium& inKnown) {
                ZEP::InterfaceRef<IMediaFile> media = inKnown.mMedia.Lock();
                if (!media)
                    return true;
                live.emplace_back(std::move(media), inKnown.mSettings);
                return false;
            });
            if (entry->second.empty())
                mMedia.erase(entry);
        }
        RefreshedObjectSet refreshed;
        for (auto& [media, settings] : live)
        {
            // One medium that fails must not keep the others from their refresh.
            try
            {
                DependencyMap information;
                media->RefreshFile(inPath, settings, information, refreshed);
            }
            catch (...)
            {
            }
        }
    }

    void BeginFileWork(const UTF16String& inPath) override
    {
        const std::lock_guard lock(mMutex);
        ++mBusy[inPath];
    }
    void EndFileWork(const UTF16String& inPath) override
    {
        const std::lock_guard lock(mMutex);
        const auto entry = mBusy.find(inPath);
        if (entry != mBusy.end() && --entry->second == 0)
            mBusy.erase(entry);
    }
    bool IsFileBusy(const UTF16String& inPath) override
    {
        const std::lock_guard lock(mMutex);
        return mBusy.contains(inPath);
    }

private:
    struct KnownMedium
    {
        ZEP::WeakRef<IMediaFile> mMedia;
        MF::BinaryData mSettings;
    };

    const std::shared_ptr<SettlingExecutor> mExecutor = std::make_shared<SettlingExecutor>();
    std::mutex mMutex;
    std::map<UTF16String, std::vector<KnownMedium>> mMedia; // guarded by mMutex
    std::map<UTF16String, std::uint32_t> mBusy;             // guarded by mMutex
};
} // namespace

ZEP::InterfaceRef<IFileCache> MakeFileCache()
{
    return ZEP::MakeObject<FileCache>();
}
} // namespace BE
