// The shared frame cache: budget, least-recently-used order, priorities, dependencies and expiry.
#include "VideoFrame/SharedVideoFrameCache.h"
#include "Core/Clock.h"
#include "FrameTestSupport.h"

#include <gmock/gmock.h>

#include <atomic>
#include <thread>

using namespace VFTest;
using noxcore::utility::Guid;

namespace
{
// Drives a SharedVideoFrameCache through small 16 by 16 frames of equal byte size, so that a
// budget can be counted in whole frames. The fixture holds a manual clock, and tests move it by
// hand instead of waiting. A test calls MakeCache before Insert or Present, because mCache refers
// to nothing until then; only the test of the static calls does without it. Present asks by
// Retrieve, which itself counts as a use, so a check can change the order and the ages that a
// later step depends on.
Guid IdOf(std::uint32_t inNumber)
{
    Guid id;
    id.data1 = inNumber;
    id.data2 = 0x5EED;
    return id;
}

class FrameCacheTest : public testing::Test
{
protected:
    // Members are initialised in the order of their declaration, so mClock has to stay declared
    // above mScopedClock, which takes it here. It also outlives mScopedClock and the cache.
    FrameCacheTest() : mScopedClock(mClock) {}

    /// A fresh cache with room for exactly inFrames test frames.
    void MakeCache(std::size_t inFrames)
    {
        // Each call starts from an empty cache; the budget is inFrames times the bytes of one
        // sample frame, so one frame more goes over it.
        mCache = ZEP::MakeObject<VF::SharedVideoFrameCache>();
        mCache->SetBudget(inFrames * NewFrame()->GetByteSize());
    }

    static FrameRef NewFrame() { return MakeFrame(MF::kPixelFormat_BGRA_4444_8u, 16, 16); }

    void Insert(std::uint32_t inNumber, std::uint32_t inPriority = VF::kFrameCachePriority_Default)
    {
        mCache->Insert(NewFrame(), IdOf(inNumber), inPriority);
    }

    // Gives back the numbers found, in the order asked. Every hit renews that frame's use, so a
    // frame whose age still matters must be left out of the list.
    std::vector<std::uint32_t> Present(std::initializer_list<std::uint32_t> inNumbers)
    {
        std::vector<std::uint32_t> present;
        for (std::uint32_t number : inNumbers)
            if (mCache->Retrieve(IdOf(number)))
                present.push_back(number);
        return present;
    }

    noxcore::ManualClock mClock;
    noxcore::ScopedClock mScopedClock;
    ZEP::InterfaceRef<VF::SharedVideoFrameCache> mCache;
};

TEST_F(FrameCacheTest, InsertingUnderAPresentKeyKeepsTheOldFrame)
{
    MakeCache(4);
    const FrameRef first = NewFrame();
    const FrameRef second = NewFrame();
    mCache->Insert(first, IdOf(1), VF::kFrameCachePriority_Default);
    mCache->Insert(second, IdOf(1), VF::kFrameCachePriority_Default);
    EXPECT_EQ(mCache->Retrieve(IdOf(1)), first);
    EXPECT_EQ(mCache->GetFrameCount(), 1u);
    EXPECT_EQ(mCache->GetByteCount(), first->GetByteSize());
    EXPECT_TRUE(first->IsReadOnly()) << "a shared frame may not change";
    // The refused frame was not taken into the cache, so its owner may still write to it.
    EXPECT_FALSE(second->IsReadOnly());
}

TEST_F(FrameCacheTest, KeepsToItsBudgetByEvictingTheLeastRecentlyUsed)
{
    MakeCache(3);
    Insert(1);
    Insert(2);
    Insert(3);
    ASSERT_TRUE(mCache->Retrieve(IdOf(1))); // 2 is now the least recently used
    // The fourth frame exceeds a budget of three. The order of use is 2, 3, 1, so 2 goes, although
    // 1 was inserted before it.
    Insert(4);
    EXPECT_THAT(Present({1, 2, 3, 4}), testing::ElementsAre(1, 3, 4));
    EXPECT_LE(mCache->GetByteCount(), mCache->GetBudget());

    // A third of the three-frame budget is exactly one frame. The surplus has to go on the change
    // of budget itself, with no insert to set it off.
    mCache->SetBudget(mCache->GetBudget() / 3);
    EXPECT_EQ(mCache->GetFrameCount(), 1u);
}

TEST_F(FrameCacheTest, EvictsLowerPrioritiesFirst)
{
    MakeCache(2);
    Insert(1, 20);
    // Frame 2 is newer than frame 1, so order of use alone would evict 1; its priority of 5
    // against 20 makes it go first.
    Insert(2, 5);
    Insert(3, 20);
    EXPECT_THAT(Present({1, 2, 3}), testing::ElementsAre(1, 3));
}

TEST_F(FrameCacheTest, ADependencyPinsAFrameAgainstEvictionAndExpiry)
{
    // With room for one frame, the pin on 1 leaves the cache no other candidate than the frame
    // that has just come.
    MakeCache(1);
    mCache->RegisterDependency(IdOf(1)); // before the frame comes: it holds once it does
    mCache->RegisterDependency(IdOf(1));
    Insert(1);
    Insert(2);
    EXPECT_THAT(Present({1, 2}), testing::ElementsAre(1)) << "the newcomer goes, the pinned frame stays";

    // Expiring a pinned frame is only remembered. The two registrations above need two calls of
    // UnregisterDependency before it takes effect.
    mCache->Expire(IdOf(1));
    EXPECT_TRUE(mCache->Retrieve(IdOf(1))) << "still depended on";
    mCache->UnregisterDependency(IdOf(1));
    EXPECT_TRUE(mCache->Retrieve(IdOf(1))) << "pins are counted";
    mCache->UnregisterDependency(IdOf(1));
    EXPECT_FALSE(mCache->Retrieve(IdOf(1))) << "expired when the last dependency went";
    mCache->UnregisterDependency(IdOf(1)); // one too many does nothing
    // Neither the earlier expiry nor the surplus call may cling to the key: a frame inserted under
    // it again is found as usual.
    Insert(1);
    EXPECT_TRUE(mCache->Retrieve(IdOf(1)));
}

TEST_F(FrameCacheTest, UnusedFramesExpireAfterTheirLifetime)
{
    MakeCache(10);
    mCache->SetFrameLifetime(std::chrono::seconds(30));
    Insert(1);
    Insert(2);
    Insert(3);
    mCache->RegisterDependency(IdOf(3));
    mClock.Advance(std::chrono::seconds(20));
    ASSERT_TRUE(mCache->Retrieve(IdOf(2))); // a use starts its lifetime again
    mClock.Advance(std::chrono::seconds(20));
    // At 40 seconds, frame 1 is 40 seconds old and goes, frame 2 was used 20 seconds ago and
    // stays, and frame 3 is also 40 seconds old but pinned.
    mCache->ExpireStale();
    EXPECT_THAT(Present({1, 2}), testing::ElementsAre(2));
    EXPECT_EQ(mCache->GetFrameCount(), 2u) << "3 is depended on (looking it up would count as a use)";
    // Frame 3 is past its 30 seconds, so it leaves with its last pin, without another ExpireStale.
    mCache->UnregisterDependency(IdOf(3));
    EXPECT_THAT(Present({1, 2, 3}), testing::ElementsAre(2));
}

TEST_F(FrameCacheTest, APinnedFrameUsedAfterItsLifetimeRanOutStaysWhenUnpinned)
{
    MakeCache(10);
    mCache->SetFrameLifetime(std::chrono::seconds(30));
    Insert(1);
    mCache->RegisterDependency(IdOf(1));
    mClock.Advance(std::chrono::seconds(40));
    mCache->ExpireStale();
    // The use at 40 seconds comes after ExpireStale has passed over the frame, so a verdict kept
    // from that pass would wrongly drop it below.
    ASSERT_TRUE(mCache->Retrieve(IdOf(1))) << "pinned: kept past its lifetime, and now used again";
    mCache->UnregisterDependency(IdOf(1));
    EXPECT_TRUE(mCache->Retrieve(IdOf(1))) << "judged by its last use, not by the lifetime that ran out while pinned";
}

TEST_F(FrameCacheTest, ExpireAllLeavesOnlyWhatIsDependedOn)
{
    MakeCache(10);
    Insert(1);
    Insert(2);
    mCache->RegisterDependency(IdOf(2));
    mCache->ExpireAll();
    EXPECT_THAT(Present({1, 2}), testing::ElementsAre(2));
    // ExpireAll reaches the pinned frame too, but late: it goes when the pin does, and its bytes
    // are given back.
    mCache->UnregisterDependency(IdOf(2));
    EXPECT_EQ(mCache->GetFrameCount(), 0u);
    EXPECT_EQ(mCache->GetByteCount(), 0u);
}

TEST_F(FrameCacheTest, TheProcessWideCacheServesTheStaticCalls)
{
    const FrameRef frame = NewFrame();
    VF::SharedVideoFrameCache::InsertIntoCache(frame, IdOf(77), VF::kFrameCachePriority_Default);
    EXPECT_EQ(VF::SharedVideoFrameCache::RetrieveFromCache(IdOf(77)), frame);
    // The process-wide cache outlives this test, so the frame is taken out again and key 77 is
    // left free.
    VF::SharedVideoFrameCache::ExpireFromCache(IdOf(77));
    EXPECT_FALSE(VF::SharedVideoFrameCache::RetrieveFromCache(IdOf(77)));
}

TEST_F(FrameCacheTest, ConcurrentInsertsAndRetrievesStayConsistent)
{
    // Half as many places as keys, so the workers keep evicting while others look up.
    MakeCache(32);
    constexpr std::uint32_t kKeys = 64;
    std::atomic<int> wrongFrames{0};
    constexpr int kWorkers = 4;
    std::vector<std::thread> threads;
    threads.reserve(kWorkers);
    for (int worker = 0; worker < kWorkers; ++worker)
        threads.emplace_back([&, worker] {
            for (std::uint32_t round = 0; round < 400; ++round)
            {
                // Seven shares no factor with 64, so a worker comes by all 64 keys in 64 rounds;
                // the 13 sets the workers at different starting keys.
                const std::uint32_t key = (round * 7 + static_cast<std::uint32_t>(worker) * 13) % kKeys;
                FrameRef frame = MakeFrame(MF::kPixelFormat_BGRA_4444_8u, 16, 16);
                // Blue carries the key, which is below 64 and fits a byte, so a reader can tell
                // whose frame it got. It is set before the insert, which makes the frame
                // read-only.
                SetPixel(frame, 0, 0, {static_cast<int>(key), 0, 0, 255});
                mCache->Insert(frame, IdOf(key), VF::kFrameCachePriority_Default);
                // A miss is no error, since the frame may be evicted, expired or not yet inserted;
                // only a frame of another key counts as wrong.
                if (const FrameRef found = mCache->Retrieve(IdOf((key + 5) % kKeys)))
                    if (PixelAt(found, 0, 0)[0] != static_cast<int>((key + 5) % kKeys))
                        ++wrongFrames;
                if (round % 50 == 0)
                    mCache->Expire(IdOf(key));
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrongFrames.load(), 0);
    EXPECT_LE(mCache->GetByteCount(), mCache->GetBudget());
    // All frames have the same size, so a byte count that lost or doubled an update in a race
    // would differ from this product.
    EXPECT_EQ(mCache->GetByteCount(), mCache->GetFrameCount() * NewFrame()->GetByteSize());
}
} // namespace
