/*
 * Checks that a scheduler folds a burst of requests into one run, that requests during a run lead
 * to one more, and that a cancelled, refused or dropped run neither fires nor blocks later ones.
 * Tests advance the manual clock, send a probe through the one-thread executor and then read the
 * run count.
 */
#include "Core/QueueOnlyOnce.h"
#include "Core/Gate.h"
#include "ThreadTestSupport.h"

#include <atomic>

namespace
{
using namespace threadtest;
using noxcore::threads::AsyncThreadedExecutor;
using noxcore::threads::QueueOnlyOnce;

class QueueOnlyOnceTest : public ManualClockTest
{
protected:
    std::shared_ptr<AsyncThreadedExecutor> mExecutor = std::make_shared<AsyncThreadedExecutor>(1, "test");
    std::atomic<int> mRuns{0};
    // The work counts in mRuns and is posted to mExecutor, so both are declared first: they are
    // ready before the scheduler and are destroyed after it.
    std::shared_ptr<QueueOnlyOnce> mScheduler = QueueOnlyOnce::Create([this] { ++mRuns; }, mExecutor, 1000);
};

TEST_F(QueueOnlyOnceTest, ABurstOfRequestsGivesOneRunAfterTheDelay)
{
    for (int i = 0; i < 50; ++i)
        mScheduler->Schedule();
    Advance(999ms);
    ASSERT_TRUE(RunsThrough(*mExecutor));
    EXPECT_EQ(mRuns, 0) << "ran before its delay";

    Advance(1ms);
    ASSERT_TRUE(RunsThrough(*mExecutor));
    EXPECT_EQ(mRuns, 1);

    Advance(10s);
    ASSERT_TRUE(RunsThrough(*mExecutor));
    EXPECT_EQ(mRuns, 1) << "one burst gave more than one run";
}

TEST_F(QueueOnlyOnceTest, ARequestMadeWhileTheWorkRunsPostsTheNextRun)
{
    noxcore::threads::Gate release(false);
    std::promise<void> startedPromise;
    std::future<void> started = startedPromise.get_future();
    auto scheduler = QueueOnlyOnce::Create(
        [&] {
            // Only the first run sees 0 and parks at the gate. The second sees 1 and skips the
            // block, which would otherwise set the promise twice.
            if (mRuns++ == 0)
            {
                startedPromise.set_value();
                release.PassThrough();
            }
        },
        mExecutor, 0);

    scheduler->Schedule();
    ASSERT_TRUE(Arrives(started));
    scheduler->Schedule();
    // Two requests during one run still fold into a single further run, hence 2 below and not 3.
    scheduler->Schedule();
    release.Open();
    ASSERT_TRUE(RunsThrough(*mExecutor));
    EXPECT_EQ(mRuns, 2);
}

TEST_F(QueueOnlyOnceTest, ReleasingTheSchedulerCancelsItsPostedRun)
{
    mScheduler->Schedule();
    mScheduler.reset();
    Advance(1s);
    ASSERT_TRUE(RunsThrough(*mExecutor));
    EXPECT_EQ(mRuns, 0);
}

// A run that never starts, whether the shut-down executor refuses it or drops it before it is due, must not leave
// the scheduler believing a run is on its way: after a start-up no request would ever post again.
TEST_F(QueueOnlyOnceTest, ARunThatNeverStartsDoesNotBlockLaterRequests)
{
    struct Case
    {
        const char* what;
        bool postBeforeShutdown;
    };
    for (const Case c : {Case{"refused", false}, Case{"dropped at shutdown", true}})
    {
        SCOPED_TRACE(c.what);
        mRuns = 0;
        if (c.postBeforeShutdown)
            mScheduler->Schedule();
        noxcore::threads::ShutdownExecutor(*mExecutor);
        if (!c.postBeforeShutdown)
            mScheduler->Schedule();
        mExecutor->Startup();

        mScheduler->Schedule();
        Advance(1s);
        ASSERT_TRUE(RunsThrough(*mExecutor));
        EXPECT_EQ(mRuns, 1);
    }
}
} // namespace
