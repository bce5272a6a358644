/*
 * Checks order, delays, pausing, shutdown, exceptions and thread counts of executors. One
 * parameterised suite runs the same cases on a one-thread pool and on a one-thread sub-executor;
 * further tests cover bigger pools, sub-executors against their parent, and the process-wide IO
 * and CPU executors. Items report through a locked log, promises or atomics, and the tests wait
 * with a bounded wait before they read the results. Delays follow a manual clock, which moves only
 * where a test advances it.
 */
#include "Core/Executor.h"
#include "Core/Gate.h"
#include "ThreadTestSupport.h"

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace
{
using namespace threadtest;
using noxcore::threads::AsyncThreadedExecutor;
using noxcore::threads::CreateSubExecutor;
using noxcore::threads::Executor;
using noxcore::threads::Gate;

// Records the names of the items that ran, in order.
class RunLog
{
public:
    noxcore::threads::Work Item(std::string inName)
    {
        // The closure owns its copy of the name but points to the log, so the log has to outlive
        // the run of the item.
        return [this, name = std::move(inName)] {
            std::lock_guard lock(mMutex);
            mRan.push_back(name);
        };
    }
    std::vector<std::string> Ran() const
    {
        // Copies under the lock, because an executor thread may be appending while the test thread
        // reads.
        std::lock_guard lock(mMutex);
        return mRan;
    }

private:
    mutable std::mutex mMutex;
    std::vector<std::string> mRan;
};

// Parks an item of an executor at a gate and tells when it has arrived there.
struct ParkedItem
{
    Gate release{false};
    std::promise<void> arrivedPromise, finishedPromise;
    // The futures come from the promises above, and members are initialised in order of
    // declaration, so the promises have to stay first.
    std::future<void> arrived = arrivedPromise.get_future(), finished = finishedPromise.get_future();

    noxcore::threads::Work Item()
    {
        // The item may run only once: a second set_value on the same promise throws
        // std::future_error. It reaches this object by pointer, so the object has to outlive the
        // run.
        return [this] {
            arrivedPromise.set_value();
            release.PassThrough();
            finishedPromise.set_value();
        };
    }
};

using ExecutorFactory = std::shared_ptr<Executor> (*)();

std::shared_ptr<Executor> OneThreadPool()
{
    return std::make_shared<AsyncThreadedExecutor>(1, "test");
}

std::shared_ptr<Executor> OneThreadSubExecutor()
{
    // The parent has three threads, so running one item at a time has to come from the
    // sub-executor's own limit of 1.
    return CreateSubExecutor(std::make_shared<AsyncThreadedExecutor>(3, "parent"), 1);
}

// The behaviour that every executor shares, for a one-thread pool and for a one-thread sub-executor.
class EveryExecutorTest : public ManualClockTest, public ::testing::WithParamInterface<ExecutorFactory>
{
protected:
    // GetParam() gives the factory and the second pair of parentheses calls it, so each test has a
    // new executor. The base class has installed the manual clock by then.
    std::shared_ptr<Executor> mExecutor = GetParam()();
    RunLog mLog;
};

TEST_P(EveryExecutorTest, DelayedWorkRunsWhenTheClockReachesItsDelay)
{
    // The delays that the library uses: ordinary work, the audio queue's runner, a metadata retry.
    mExecutor->Post(mLog.Item("1000"), 1000);
    // The longest delay is posted first, so plain posting order would log 1000 before 250 and 0.
    mExecutor->Post(mLog.Item("250"), 250);
    mExecutor->Post(mLog.Item("0"), 0);

    struct Step
    {
        std::chrono::milliseconds advance;
        std::vector<std::string> ran;
    };
    // The steps add up to 0, 249, 250, 999 and 1000 ms: one look just before each delay and one
    // exactly at it. Each list is the whole log so far.
    const Step steps[] = {
        {0ms, {"0"}}, {249ms, {"0"}}, {1ms, {"0", "250"}}, {749ms, {"0", "250"}}, {1ms, {"0", "250", "1000"}},
    };
    for (const Step& step : steps)
    {
        Advance(step.advance);
        ASSERT_TRUE(RunsThrough(*mExecutor));
        EXPECT_EQ(mLog.Ran(), step.ran) << "at " << mClock.Now().count() / 1'000'000 << " ms";
    }
}

TEST_P(EveryExecutorTest, ItemsRunInTheOrderOfPostingAndOneAtATime)
{
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    for (int i = 0; i < 20; ++i)
        mExecutor->Post([&, i] {
            // fetch_add returns the count before this item, so anything but 0 means that another
            // item is between its add and its sub.
            if (running.fetch_add(1) != 0)
                overlapped = true;
            // Item() only makes the closure; the second call runs it here, inside the counted
            // stretch.
            mLog.Item(std::to_string(i))();
            running.fetch_sub(1);
        });
    ASSERT_TRUE(RunsThrough(*mExecutor));
    std::vector<std::string> expected;
    expected.reserve(20);
    for (int i = 0; i < 20; ++i)
        expected.push_back(std::to_string(i));
    EXPECT_EQ(mLog.Ran(), expected);
    EXPECT_FALSE(overlapped) << "a one-thread executor ran two items at once";
}

TEST_P(EveryExecutorTest, PauseHoldsBackQueuedWorkUntilResume)
{
    mExecutor->Pause();
    EXPECT_TRUE(mExecutor->IsPaused());
    std::promise<void> ranPromise;
    std::future<void> ran = ranPromise.get_future();
    mExecutor->Post([&] { ranPromise.set_value(); });
    Advance(10s);
    // wait_for measures real time, not the manual clock, and gives an executor thread 50 ms in
    // which to run the item wrongly.
    EXPECT_NE(ran.wait_for(50ms), std::future_status::ready) << "a paused executor ran queued work";

    mExecutor->Resume();
    EXPECT_TRUE(Arrives(ran));
}

TEST_P(EveryExecutorTest, ShutdownWhilePausedDropsQueuedWorkAndStartupTakesWorkAgain)
{
    auto capture = std::make_shared<int>(0);
    mExecutor->Pause();
    mExecutor->Post([capture] { ++*capture; });
    mExecutor->Post([capture] { ++*capture; }, 250);

    noxcore::threads::ShutdownExecutor(*mExecutor);
    EXPECT_TRUE(mExecutor->IsShutdown());
    EXPECT_FALSE(mExecutor->IsPaused()) << "shutdown left the pause on";
    // The test holds one reference and the queued closures held the others, so a count of 1 shows
    // that both closures were destroyed and not merely skipped.
    EXPECT_EQ(capture.use_count(), 1) << "dropped work still holds what it captured";
    EXPECT_FALSE(mExecutor->Post(mLog.Item("refused")));

    mExecutor->Startup();
    EXPECT_TRUE(mExecutor->Post(mLog.Item("after startup")));
    ASSERT_TRUE(RunsThrough(*mExecutor));
    EXPECT_EQ(mLog.Ran(), std::vector<std::string>{"after startup"});
    EXPECT_EQ(*capture, 0);
}

TEST_P(EveryExecutorTest, ShutdownDoesNotWaitForAnItemParkedAtAGate)
{
    ParkedItem parked;
    mExecutor->Post(parked.Item());
    // The item has to be running before the shutdown; one still in the queue could be dropped and
    // would never reach the gate.
    ASSERT_TRUE(Arrives(parked.arrived));

    // Returns although the item is still parked; this call would hang if shutdown waited for running work.
    noxcore::threads::ShutdownExecutor(*mExecutor);

    // The one thread is still parked, yet the restarted executor takes work and runs it.
    mExecutor->Startup();
    ASSERT_TRUE(RunsThrough(*mExecutor)) << "a restarted executor waited for the parked item";
    EXPECT_FALSE(IsReady(parked.finished));

    parked.release.Open();
    // Waiting here also keeps the parked object alive while its item still uses it.
    EXPECT_TRUE(Arrives(parked.finished));
}

TEST_P(EveryExecutorTest, WorkThatThrowsDoesNotStopTheExecutor)
{
    mExecutor->Post([] { throw std::runtime_error("broken work"); });
    // An int is not a std::exception, so a handler for that type alone would miss it, and an
    // exception that leaves a thread's function ends the process.
    mExecutor->Post([] { throw 42; });
    mExecutor->Post(mLog.Item("after"));
    ASSERT_TRUE(RunsThrough(*mExecutor));
    EXPECT_EQ(mLog.Ran(), std::vector<std::string>{"after"});
}

// The names go by index, so they depend on the order of the factories. A third factory would be
// named SubExecutor too, and googletest does not accept duplicate names.
INSTANTIATE_TEST_SUITE_P(Executors, EveryExecutorTest, ::testing::Values(&OneThreadPool, &OneThreadSubExecutor),
                         [](const auto& inInfo) { return inInfo.index == 0 ? "Pool" : "SubExecutor"; });

class ThreadPoolTest : public ManualClockTest
{
};

TEST_F(ThreadPoolTest, RunsAsManyItemsAtOnceAsItHasThreads)
{
    auto pool = std::make_shared<AsyncThreadedExecutor>(3, "test");
    ParkedItem items[3];
    for (ParkedItem& item : items)
        pool->Post(item.Item());
    // No gate is open yet, so all three can arrive only if they run at the same time.
    for (ParkedItem& item : items)
        EXPECT_TRUE(Arrives(item.arrived)) << "an item waited although a thread was free";
    for (ParkedItem& item : items)
        item.release.Open();
    for (ParkedItem& item : items)
        EXPECT_TRUE(Arrives(item.finished));
}

TEST_F(ThreadPoolTest, ReleasingTheLastReferenceInsideAnItemDoesNotDeadlock)
{
    auto pool = std::make_shared<AsyncThreadedExecutor>(1, "test");
    std::promise<void> donePromise;
    std::future<void> done = donePromise.get_future();
    Executor* raw = pool.get();
    // The call goes through the raw pointer because the capture empties pool. From here on the
    // posted item owns the executor that runs it.
    raw->Post([owner = std::move(pool), &donePromise]() mutable {
        owner.reset(); // the executor is destroyed on its own thread
        // Reached only once reset() has returned, so a destructor that waited for its own thread
        // would leave the future unready.
        donePromise.set_value();
    });
    EXPECT_TRUE(Arrives(done));
}

TEST_F(ThreadPoolTest, ASubExecutorAtItsParentsShutdownResumesOnceTheParentStartsAgain)
{
    auto parent = std::make_shared<AsyncThreadedExecutor>(1, "parent");
    auto sub = CreateSubExecutor(parent, 1);
    RunLog log;

    // With the parent paused the item cannot start, so it is still waiting when the parent shuts
    // down.
    parent->Pause();
    sub->Post(log.Item("queued before the parent's shutdown"));
    noxcore::threads::ShutdownExecutor(*parent); // drops the sub-executor's pending turn
    parent->Startup();

    sub->Post(log.Item("posted after"));
    ASSERT_TRUE(RunsThrough(*sub));
    EXPECT_EQ(log.Ran(), (std::vector<std::string>{"queued before the parent's shutdown", "posted after"}));
}

TEST_F(ThreadPoolTest, SubExecutorKeepsToItsThreadCountOnABiggerParent)
{
    auto parent = std::make_shared<AsyncThreadedExecutor>(4, "parent");
    auto sub = CreateSubExecutor(parent, 2);
    ParkedItem items[3];
    for (ParkedItem& item : items)
        sub->Post(item.Item());
    ASSERT_TRUE(Arrives(items[0].arrived));
    ASSERT_TRUE(Arrives(items[1].arrived));
    // The parent has threads to spare, and is free for other work, but the third item waits for a turn.
    EXPECT_TRUE(RunsThrough(*parent));
    EXPECT_FALSE(IsReady(items[2].arrived));

    // This frees one of the two turns, and the third item takes it while the second is still
    // parked.
    items[0].release.Open();
    EXPECT_TRUE(Arrives(items[2].arrived));
    items[1].release.Open();
    items[2].release.Open();
    for (ParkedItem& item : items)
        EXPECT_TRUE(Arrives(item.finished));
}

TEST(ProcessExecutorsTest, AreMadeOnceAndRunWork)
{
    const auto io = noxcore::threads::CreateIOBoundExecutor();
    const auto cpu = noxcore::threads::CreateCPUBoundExecutor();
    EXPECT_EQ(io, noxcore::threads::GetIOBoundExecutor());
    // A second create call gives back the existing executor.
    EXPECT_EQ(io, noxcore::threads::CreateIOBoundExecutor());
    EXPECT_EQ(cpu, noxcore::threads::GetCPUBoundExecutor());
    EXPECT_NE(noxcore::threads::GetCPUBoundExecutor(), noxcore::threads::GetIOBoundExecutor());
    EXPECT_TRUE(RunsThrough(*noxcore::threads::GetIOBoundExecutor()));
    EXPECT_TRUE(RunsThrough(*noxcore::threads::GetCPUBoundExecutor()));
}
} // namespace
