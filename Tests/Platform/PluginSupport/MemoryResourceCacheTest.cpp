#include "PluginSupport/MemoryResourceCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using ML::PollenetSupport::MemoryItemID;
using ML::PollenetSupport::MemoryResourceCache;

// An executor that runs its work only when the test says so.
class HeldExecutor final : public noxcore::threads::Executor
{
public:
    bool Post(noxcore::threads::Work inWork, std::uint32_t) override
    {
        mWork.push_back(std::move(inWork));
        return true;
    }
    void Pause() override {}
    void Resume() override {}
    bool IsPaused() const override { return false; }
    void Shutdown() override {}
    void ReleaseThreads() override {}
    bool IsShutdown() const override { return false; }
    void Startup() override {}

    void RunAll()
    {
        while (!mWork.empty())
        {
            auto work = std::move(mWork.front());
            mWork.pop_front();
            work();
        }
    }
    std::size_t Pending() const { return mWork.size(); }

private:
    std::deque<noxcore::threads::Work> mWork;
};

struct Reclaimed
{
    std::vector<MemoryItemID> mIDs;
    ML::PollenetSupport::MemoryReclaimCallback Callback()
    {
        return [this](MemoryItemID inID) { mIDs.push_back(inID); };
    }
};

TEST(MemoryResourceCacheTest, TakesBackTheLeastRecentlyTouchedItemsFirst)
{
    Reclaimed reclaimed;
    const auto cache = ZEP::MakeObject<MemoryResourceCache>(100);
    const MemoryItemID a = cache->AddItem(40, reclaimed.Callback());
    const MemoryItemID b = cache->AddItem(40, reclaimed.Callback());
    cache->TouchItem(a);
    const MemoryItemID c = cache->AddItem(40, reclaimed.Callback());
    EXPECT_EQ(reclaimed.mIDs, std::vector<MemoryItemID>{b});
    EXPECT_EQ(cache->GetHeldBytes(), 80u);

    // A taken item is gone: touching it does not bring it back, removing it does nothing.
    cache->TouchItem(b);
    cache->RemoveItem(b);
    const MemoryItemID d = cache->AddItem(70, reclaimed.Callback());
    EXPECT_EQ(reclaimed.mIDs, (std::vector<MemoryItemID>{b, a, c}));
    EXPECT_EQ(cache->GetHeldBytes(), 70u);

    // Removing an item frees its bytes without asking for them.
    cache->RemoveItem(d);
    EXPECT_EQ(cache->GetHeldBytes(), 0u);
    EXPECT_EQ(reclaimed.mIDs.size(), 3u);
}

TEST(MemoryResourceCacheTest, TheItemInUseIsSparedEvenAboveTheBudget)
{
    Reclaimed reclaimed;
    const auto cache = ZEP::MakeObject<MemoryResourceCache>(10);
    const MemoryItemID big = cache->AddItem(50, reclaimed.Callback());
    EXPECT_TRUE(reclaimed.mIDs.empty());
    EXPECT_EQ(cache->GetHeldBytes(), 50u);
    cache->AddItem(5, reclaimed.Callback());
    EXPECT_EQ(reclaimed.mIDs, std::vector<MemoryItemID>{big});

    // A smaller budget spares nothing.
    cache->SetBudget(0);
    EXPECT_EQ(reclaimed.mIDs.size(), 2u);
    EXPECT_EQ(cache->GetHeldBytes(), 0u);
}

TEST(MemoryResourceCacheTest, CallbacksRunOutsideTheLockAndMayCallBackIn)
{
    // A holder that cannot give its memory back adds a new item from inside its callback; the cache must not be
    // locked then, or this would deadlock.
    const auto cache = ZEP::MakeObject<MemoryResourceCache>(100);
    std::vector<MemoryItemID> readded;
    cache->AddItem(60, [&](MemoryItemID) { readded.push_back(cache->AddItem(60, {})); });
    cache->AddItem(60, {});
    ASSERT_EQ(readded.size(), 1u);
    EXPECT_EQ(cache->GetHeldBytes(), 60u); // the item added back took the place of the other
}

TEST(MemoryResourceCacheTest, CallbacksRunOnTheExecutorAfterTheCallReturns)
{
    const auto executor = std::make_shared<HeldExecutor>();
    const auto cache = ZEP::MakeObject<MemoryResourceCache>(100, executor);
    Reclaimed reclaimed;
    const MemoryItemID first = cache->AddItem(60, reclaimed.Callback());
    cache->AddItem(60, reclaimed.Callback());
    EXPECT_TRUE(reclaimed.mIDs.empty());
    EXPECT_EQ(cache->GetHeldBytes(), 60u); // taken at once, given back later
    ASSERT_EQ(executor->Pending(), 1u);
    executor->RunAll();
    EXPECT_EQ(reclaimed.mIDs, std::vector<MemoryItemID>{first});
}

TEST(MemoryResourceCacheTest, ConcurrentHoldersKeepTheCountRight)
{
    const auto cache = ZEP::MakeObject<MemoryResourceCache>(1000);
    std::atomic<int> reclaims{0};
    std::vector<std::thread> threads;
    threads.reserve(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i)
            {
                const MemoryItemID id = cache->AddItem(100, [&](MemoryItemID) { ++reclaims; });
                cache->TouchItem(id);
                if (i % 3 == 0)
                    cache->RemoveItem(id);
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_LE(cache->GetHeldBytes(), 1000u);
    EXPECT_GT(reclaims.load(), 0);
    cache->SetBudget(0);
    EXPECT_EQ(cache->GetHeldBytes(), 0u);
}
} // namespace
