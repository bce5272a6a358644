// The back end's file cache: a refresh of a path reaches every live medium opened from it, once, with the settings
// it was opened with; delayed work runs once after its delay on the cache's executor and settling drops it.
#include "BackEnd/FileCache.h"

#include "Core/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <vector>

namespace
{
using namespace std::chrono_literals;

/// A medium that records the refreshes it is asked for.
class RecordingMedium final : public ZEP::Object<RecordingMedium, BE::IMediaFile, ZEP::IWeakReferenceCapable>
{
public:
    ZEP_CLASS_ID("{6f0b8a52-93c4-4d7e-a1f5-2b6c0d9e7a13}")

    struct Refresh
    {
        UTF16String mPath;
        std::string mSettings;
        bool mFirstInPass = false;
    };

    UTF16String GetFilePath() override { return {}; }
    noxcore::utility::Guid GetDocumentID() override { return {}; }
    noxcore::utility::Guid GetContentState() override { return {}; }
    // Puts its own identity into the pass's set and logs the call. The settings are kept as text,
    // so a test can tell which registration a refresh came from.
    noxcore::Result RefreshFile(const UTF16String& inPath, MF::BinaryData& ioSettings, BE::DependencyMap&,
                                BE::RefreshedObjectSet& ioRefreshed) override
    {
        // insert() reports true when this object was not yet in the set. The key is the object's
        // ZEPUnknown reference, so two media opened from one path count as two entries, while a
        // second call for one medium in the same pass would log false.
        const bool first = ioRefreshed.insert(ZEP::InterfaceRef<ZEP::ZEPUnknown>(AsUnknown())).second;
        // The refresh can come from the executor's thread while the test thread reads the list, so
        // both sides take this lock.
        const std::lock_guard lock(mMutex);
        mRefreshes.push_back({inPath, ioSettings.AsText(), first});
        return 0;
    }
    void QuietFile(const UTF16String&, const MF::BinaryData&, bool) override {}
    void QuietFile(const UTF16String&, const MF::BinaryData&) override {}
    noxcore::Result DeleteFile(const UTF16String&, const MF::BinaryData&) override { return 0; }
    noxcore::Result GetHashInfo(MF::BinaryData&) const override { return 0; }
    noxcore::Result GetHashInfo(const BE::ReplacedMediaInfoData&, MF::BinaryData&) const override { return 0; }

    // Returns a copy made under the lock, so the caller can index the result without holding it.
    // Two calls are two snapshots, and work may have run between them.
    std::vector<Refresh> Refreshes() const
    {
        const std::lock_guard lock(mMutex);
        return mRefreshes;
    }

private:
    mutable std::mutex mMutex;
    std::vector<Refresh> mRefreshes; // guarded by mMutex
};

ZEP::InterfaceRef<BE::IMediaFile> AsMedia(const ZEP::InterfaceRef<RecordingMedium>& inMedium)
{
    return ZEP::InterfaceRef<BE::IMediaFile>(inMedium);
}

/// Runs on the cache's executor after everything posted before it with the same delay.
void DrainExecutor(BE::IFileCache& inCache)
{
    // The promise turns a posted task into something the test thread can wait for. A failed ASSERT
    // here leaves just this helper, and the calling test goes on.
    std::promise<void> ran;
    ASSERT_TRUE(inCache.GetExecutor()->Post([&] { ran.set_value(); }));
    // The ten seconds are real time, because std::future does not look at ManualClock. They are a
    // limit for a stuck executor and not a delay in the normal case.
    ASSERT_EQ(ran.get_future().wait_for(10s), std::future_status::ready);
}

TEST(FileCacheTest, ARefreshReachesEachLiveMediumOfThePathOnceWithItsOwnSettings)
{
    const auto cache = BE::MakeFileCache();
    const auto first = ZEP::MakeObject<RecordingMedium>();
    const auto second = ZEP::MakeObject<RecordingMedium>();
    const auto elsewhere = ZEP::MakeObject<RecordingMedium>();
    cache->AddMediaFile(u"/media/a.mov", AsMedia(first), MF::BinaryData::FromText("old"));
    // The same medium under the same path a second time must replace the settings of the line
    // before and not add an entry. A second entry would show below as two refreshes, one with
    // "old".
    cache->AddMediaFile(u"/media/a.mov", AsMedia(first), MF::BinaryData::FromText("new"));
    cache->AddMediaFile(u"/media/a.mov", AsMedia(second), {});
    cache->AddMediaFile(u"/media/b.mov", AsMedia(elsewhere), {});

    // Nothing is drained before the checks that follow, so RefreshFile must have called the media
    // by the time it returns.
    cache->RefreshFile(u"/media/a.mov");

    // ASSERT and not EXPECT, since the next lines index element 0.
    ASSERT_EQ(first->Refreshes().size(), 1u) << "a medium made known twice is refreshed once";
    EXPECT_EQ(first->Refreshes()[0].mPath, u"/media/a.mov");
    EXPECT_EQ(first->Refreshes()[0].mSettings, "new") << "the settings it was last made known with";
    ASSERT_EQ(second->Refreshes().size(), 1u);
    EXPECT_TRUE(second->Refreshes()[0].mFirstInPass) << "each medium is new to the pass";
    EXPECT_TRUE(elsewhere->Refreshes().empty());
}

TEST(FileCacheTest, AMediumIsNotKeptAliveAndADeadOneIsForgotten)
{
    const auto cache = BE::MakeFileCache();
    auto gone = ZEP::MakeObject<RecordingMedium>();
    const ZEP::WeakRef<RecordingMedium> watch(gone);
    cache->AddMediaFile(u"/media/a.mov", AsMedia(gone), {});
    // The temporary that AsMedia made ended with the statement above, so this is the last strong
    // reference on the test's side. If the weak one can still be locked, someone else owns the
    // medium.
    gone.Reset();
    EXPECT_FALSE(watch.Lock()) << "the cache held the medium";

    // This refresh meets an entry whose medium is gone and has to get past it. The path must then
    // still take a new medium and refresh it once.
    cache->RefreshFile(u"/media/a.mov");
    const auto later = ZEP::MakeObject<RecordingMedium>();
    cache->AddMediaFile(u"/media/a.mov", AsMedia(later), {});
    cache->RefreshFile(u"/media/a.mov");
    EXPECT_EQ(later->Refreshes().size(), 1u);
}

TEST(FileCacheTest, DelayedWorkRunsOnceAfterItsDelayAndSettlingDropsWhatHasNotStarted)
{
    noxcore::ManualClock clock;
    // The manual clock is installed before the cache is made, so the cache never starts out on
    // another clock. Locals end in reverse order, so the clock also outlasts this reference to the
    // cache.
    const noxcore::ScopedClock installed(clock);
    const auto cache = BE::MakeFileCache();
    const auto medium = ZEP::MakeObject<RecordingMedium>();
    cache->AddMediaFile(u"/media/a.mov", AsMedia(medium), {});
    // The posted work copies the cache reference, so it holds the cache itself and does not depend
    // on the test's local variable.
    const auto refreshLater = [&](std::uint32_t inDelayMs) {
        cache->GetExecutor()->Post([cache] { cache->RefreshFile(u"/media/a.mov"); }, inDelayMs);
    };

    refreshLater(250);
    // The drain has no delay and the clock has not moved, so it gets through while the 250 ms work
    // must stay queued.
    DrainExecutor(*cache);
    EXPECT_TRUE(medium->Refreshes().empty()) << "ran before its delay";
    // Moves the clock by exactly the delay: work is due when its delay is reached, not a tick
    // later.
    clock.Advance(250ms);
    DrainExecutor(*cache);
    EXPECT_EQ(medium->Refreshes().size(), 1u);
    // Four more delays go by, so work that put itself back in the queue would raise the count
    // above 1.
    clock.Advance(1000ms);
    DrainExecutor(*cache);
    EXPECT_EQ(medium->Refreshes().size(), 1u) << "ran more than once";

    refreshLater(250);
    // The second refresh is still waiting here. Had it been kept, the 1000 ms step below would
    // make it due and the count would be 2.
    cache->Settle(true, 0);
    clock.Advance(1000ms);
    DrainExecutor(*cache);
    EXPECT_EQ(medium->Refreshes().size(), 1u) << "settling kept a delayed refresh";
    refreshLater(0);
    DrainExecutor(*cache);
    EXPECT_EQ(medium->Refreshes().size(), 2u) << "the cache takes work again after settling";
}

TEST(FileCacheTest, APathIsBusyUntilItsLastWorkEnds)
{
    const auto cache = BE::MakeFileCache();
    {
        // Two periods overlap on one path, so its count goes 1, 2, 1, 0. A plain flag would be
        // cleared when the inner period ends, and the path would look idle while the outer work
        // still runs.
        const BE::FileWorkPeriod copying(cache, u"/media/a.mov");
        {
            const BE::FileWorkPeriod rendering(cache, u"/media/a.mov");
            EXPECT_TRUE(cache->IsFileBusy(u"/media/a.mov"));
        }
        EXPECT_TRUE(cache->IsFileBusy(u"/media/a.mov"));
        EXPECT_FALSE(cache->IsFileBusy(u"/media/b.mov"));
    }
    EXPECT_FALSE(cache->IsFileBusy(u"/media/a.mov"));

    // No work is open at this point. If the count went to -1, the Begin below would bring it to 0
    // and the path would look idle during real work.
    cache->EndFileWork(u"/media/a.mov");
    cache->BeginFileWork(u"/media/a.mov");
    EXPECT_TRUE(cache->IsFileBusy(u"/media/a.mov")) << "an unmatched end counted below zero";
    cache->EndFileWork(u"/media/a.mov");
}
} // namespace
