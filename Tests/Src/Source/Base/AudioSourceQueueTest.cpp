/*
 * Tests the queue that runs audio sources on a deferred executor: admission order, groups,
 * releases, pausing, cancelling, throwing steps and races with readers. The clock is manual, so
 * queued sources wait until a test advances it past the runner's delay. A test either lets
 * everything run to the end, or holds a source inside a step and acts while the runner is stuck
 * there. Sources write their steps to one shared log, from which the order across sources is read.
 */
#include "ML/Inc/Importer/AudioSourceQueue.h"
#include "Core/Executor.h"
#include "MediaFramework/MediaManager.h"
#include "MediaLayer/SharedExecutors.h"
#include "Platform/Core/Threads/ThreadTestSupport.h"
#include "TestAudioSource.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

namespace
{
using namespace sourcetest;
using namespace std::chrono_literals;
using Source = ZEP::InterfaceRef<TestAudioSource>;

constexpr noxcore::utility::Guid kGroupA = noxcore::utility::Guid::FromString("{a0000000-0000-4000-8000-00000000000a}");
constexpr noxcore::utility::Guid kGroupB = noxcore::utility::Guid::FromString("{b0000000-0000-4000-8000-00000000000b}");

class AudioSourceQueueTest : public threadtest::ManualClockTest
{
protected:
    void TearDown() override
    {
        // Undoes what a test may have left on the queue. A CancelAll stays in force until Startup
        // and a pause until it is lifted, and either would stop the sources of the next test.
        mQueue->Startup();
        mQueue->Pause(false);
    }

    Source Make(TestAudioSource::Options inOptions)
    {
        // All sources of a test share one log, so its entries show how their steps interleave.
        inOptions.log = mLog;
        return TestAudioSource::Make(std::move(inOptions));
    }

    // Lets the runners that are due run, and waits until the executor has nothing left before now.
    void RunQueue()
    {
        // A runner is due only after this delay on the manual clock; without the advance the
        // executor would have nothing to run and the queued sources would stay waiting.
        Advance(std::chrono::milliseconds(ML::kAudioSourceQueueRunnerDelayMs));
        ASSERT_TRUE(threadtest::RunsThrough(*mExecutor));
    }

    std::vector<std::string> StepOrder() const { return mLog->Entries(); }

    const std::shared_ptr<noxcore::threads::Executor> mExecutor = ML::CreateDeferredMediaProcessingQueue();
    const ZEP::InterfaceRef<ML::AudioSourceQueue> mQueue = ML::AudioSourceQueue::Instance();
    const std::shared_ptr<StepLog> mLog = std::make_shared<StepLog>();
};

using Log = std::vector<std::string>;

TEST_F(AudioSourceQueueTest, TheLastReleaseOfAWaitingSourceTakesItOutAndFinishesItSilently)
{
    const Source source = Make({});
    // Each call adds a user, even the one that returns false because the source is queued already.
    // Two calls therefore need two releases, and the first release below changes nothing visible.
    EXPECT_TRUE(source->QueueProcessing());
    EXPECT_FALSE(source->QueueProcessing()) << "queued already; one more user all the same";
    source->ReleaseProcessing();
    EXPECT_TRUE(source->IsQueued());
    EXPECT_FALSE(source->IsProcessingReleased());

    source->ReleaseProcessing();
    EXPECT_FALSE(source->IsQueued());
    EXPECT_TRUE(source->IsProcessingReleased());
    // The finish happens inside the last release, on this thread, and is counted under false, the
    // silent kind.
    EXPECT_EQ(source->Finishes(false), 1);
    EXPECT_EQ(source->Finishes(true), 0);
    // The runner that was scheduled for the source still comes due and has to cope with finding it
    // gone.
    RunQueue();
    EXPECT_EQ(source->Steps(), 0);
}

TEST_F(AudioSourceQueueTest, AReleaseWhileTheSourceRunsLeavesTheFinishToTheRunner)
{
    const Source source = Make({.blocks = 3});
    // The hold is set before queueing, so the runner cannot slip past the first step. RunQueue
    // cannot be used until LetGo, because it waits for the executor to empty and the held step
    // prevents that.
    source->HoldNextStep();
    source->QueueProcessing();
    Advance(250ms);
    ASSERT_TRUE(source->WaitUntilHeld());
    source->ReleaseProcessing();
    EXPECT_TRUE(source->IsProcessingReleased());
    // The last user is gone, but a step is still executing. Finishing now would pull the source's
    // state from under it, so the finish has to wait for the runner.
    EXPECT_EQ(source->Finishes(false), 0);
    source->LetGo();
    RunQueue();
    // The source has 3 blocks but makes one step: the release is noticed after the held step, and
    // the runner then finishes it, once and not silently.
    EXPECT_EQ(source->Steps(), 1);
    EXPECT_EQ(source->Finishes(true), 1);
    EXPECT_FALSE(source->IsQueued());
}

TEST_F(AudioSourceQueueTest, SourcesOfOneGroupAdvanceSideBySideAndOthersAfterThem)
{
    const Source a1 = Make({.name = "A1", .blocks = 2, .group = kGroupA});
    const Source b1 = Make({.name = "B1", .blocks = 2, .group = kGroupB});
    const Source a2 = Make({.name = "A2", .blocks = 2, .group = kGroupA});
    const Source c1 = Make({.name = "C1", .blocks = 2});
    const Source c2 = Make({.name = "C2", .blocks = 2});
    for (const Source& source : {a1, b1, a2, c1, c2})
        source->QueueProcessing();
    RunQueue();
    // A1 brings in A2 although B1 was queued between them, and the two take turns step by step. B1
    // follows when group A is done. C1 and C2 have no group, so having none in common does not
    // pair them: C1 runs to its end before C2 starts.
    EXPECT_EQ(StepOrder(), (Log{"A1:0", "A2:0", "A1:1", "A2:1", "B1:0", "B1:1", "C1:0", "C1:1", "C2:0", "C2:1"}));
}

TEST_F(AudioSourceQueueTest, FrontAndPrioritizedSourcesGoFirstAndAQueuedSourceIsRefused)
{
    const Source started = Make({.name = "started", .blocks = 1});
    // This synchronous run also writes to the log and accounts for its first entry.
    ASSERT_EQ(started->ProcessNow({}, {}), ZEP::kResultSuccess); // has progress: not moved to the front
    const Source x = Make({.name = "X", .blocks = 1});
    const Source y = Make({.name = "Y", .blocks = 1});
    const Source z = Make({.name = "Z", .blocks = 1});
    started->QueueProcessing();
    x->QueueProcessing();
    y->QueueProcessing();
    // The waiting order goes from started, X, Y to Z, started, X, Y. X is refused because it is
    // queued already, and it keeps its place.
    EXPECT_TRUE(z->QueueProcessingFirst());
    EXPECT_FALSE(x->QueueProcessingFirst());
    // Y moves ahead of Z. The call for the source with progress leaves the order at Y, Z, started,
    // X, as the log shows.
    y->PrioritizeProcessing();
    started->PrioritizeProcessing();
    RunQueue();
    EXPECT_EQ(StepOrder(), (Log{"started:0", "Y:0", "Z:0", "started:0", "X:0"}));
}

TEST_F(AudioSourceQueueTest, AFinishedSourceMayBeQueuedAgainWhileItsGroupStillRuns)
{
    const Source shortOne = Make({.name = "short", .blocks = 1, .group = kGroupA});
    const Source longOne = Make({.name = "long", .blocks = 3, .group = kGroupA});
    shortOne->QueueProcessing();
    longOne->QueueProcessing();
    longOne->HoldNextStep();
    Advance(250ms);
    // Both were admitted together; the short one is done once the long one is inside its first step.
    ASSERT_TRUE(longOne->WaitUntilHeld());
    EXPECT_FALSE(shortOne->IsQueued());
    // The group's run is still in progress on the runner, held in the long source. The short one
    // counts as having left as soon as it is done, so it can wait for a new run.
    EXPECT_TRUE(shortOne->QueueProcessing()) << "a source that left must not count as running";
    longOne->LetGo();
    RunQueue();
    // One step for each of its two queueings.
    EXPECT_EQ(shortOne->Steps(), 2);
    EXPECT_EQ(longOne->Steps(), 3);
}

TEST_F(AudioSourceQueueTest, PauseHoldsTheNextStepAndCancelFinishesEverySourceOnce)
{
    const Source first = Make({.name = "first", .blocks = 2});
    const Source second = Make({.name = "second", .blocks = 2});
    first->QueueProcessing();
    second->QueueProcessing();
    first->HoldNextStep();
    Advance(250ms);
    ASSERT_TRUE(first->WaitUntilHeld());
    // Returns although a step is still held inside the source: a pause does not wait for the step
    // in progress, it keeps the next one from starting.
    mQueue->Pause(true);
    first->LetGo(); // its step ends; the next one waits at the gate

    // Called from another thread so that the test can put a time limit on it. The runner is
    // waiting at the pause gate, and the cancel has to wake it there to end the running source.
    auto cancel = std::async(std::launch::async, [this] { mQueue->CancelAll(false); });
    ASSERT_TRUE(threadtest::Arrives(cancel)) << "a cancel must get past a paused queue";
    // One source was running and the other waiting. The first keeps its single step, the second
    // gets none, and both are finished exactly once.
    EXPECT_EQ(first->Steps(), 1);
    EXPECT_EQ(first->Finishes(true), 1);
    EXPECT_EQ(second->Steps(), 0);
    EXPECT_EQ(second->Finishes(true), 1);
    EXPECT_EQ(mQueue->GetWaitingCount() + mQueue->GetRunningCount(), 0U);

    // The cancellation holds for sources queued after it, until a start-up.
    const Source late = Make({.name = "late", .blocks = 1});
    // Queueing is still accepted after a cancel. The runner then finishes the source without a
    // step, so its users are not left waiting.
    EXPECT_TRUE(late->QueueProcessing());
    RunQueue();
    EXPECT_EQ(late->Steps(), 0);
    EXPECT_EQ(late->Finishes(true), 1);
    mQueue->Startup();
    EXPECT_TRUE(late->QueueProcessing());
    RunQueue();
    EXPECT_EQ(late->Steps(), 1);
}

TEST_F(AudioSourceQueueTest, AStepThatThrowsLeavesTheOthersRunningAndTheQueueFree)
{
    const Source thrower = Make({.name = "thrower", .blocks = 2, .throwAtStep = 0});
    const Source other = Make({.name = "other", .blocks = 2});
    thrower->QueueProcessing();
    other->QueueProcessing();
    RunQueue();
    EXPECT_TRUE(other->IsComplete());
    EXPECT_FALSE(thrower->IsQueued());
    // Asks for the finish after the throw. A guard that the throwing step had raised and not
    // lowered would hold this off and leave the count at zero.
    thrower->FinishProcessingOnce();
    EXPECT_EQ(thrower->Finishes(true), 1) << "the busy guard was left raised";
    // A cancel waits for steps in progress, so a gate that the throw left closed would keep it
    // from returning.
    auto cancel = std::async(std::launch::async, [this] { mQueue->CancelAll(false); });
    EXPECT_TRUE(threadtest::Arrives(cancel)) << "the busy gate was left closed";
}

TEST_F(AudioSourceQueueTest, QueueingManySourcesAsksEachForItsGroupOnce)
{
    // A queue that looked for group members by walking the waiting list would ask each waiting source again at
    // every admission: quadratic in the number of sources.
    constexpr int kSources = 10000;
    std::vector<Source> sources;
    sources.reserve(kSources);
    for (int index = 0; index < kSources; ++index)
    {
        // No blocks are made, which keeps ten thousand sources cheap and leaves the queue's own
        // bookkeeping as the work under test.
        sources.push_back(Make({.name = "s", .blocks = 1, .makeBlocks = false}));
        ASSERT_TRUE(sources.back()->QueueProcessing());
    }
    // The manual clock has not moved, so no runner has started and the count is exact.
    EXPECT_EQ(mQueue->GetWaitingCount(), static_cast<std::size_t>(kSources));
    RunQueue();
    for (const Source& source : sources)
    {
        ASSERT_EQ(source->Steps(), 1);
        // One query per source makes 10,000 in all. Asking the remaining waiting sources at each
        // admission would come to about 50 million.
        ASSERT_EQ(source->GroupQueries(), 1);
    }
}

TEST_F(AudioSourceQueueTest, ReadingWhileConformingPausingCancellingAndShuttingDown)
{
    const auto manager = MF::GetMediaManager();
    const std::size_t budget = manager->GetBudget();
    // Room for 6 stereo blocks, while the three sources can make up to 72, so readers keep meeting
    // blocks that are being flushed.
    manager->SetBudget(6 * std::size_t{ML::kAudioBlockFrames} * 2 * sizeof(float)); // flushes as blocks arrive
    constexpr int kBlocks = 24;
    const std::vector<Source> sources = {Make({.name = "A1", .blocks = kBlocks, .group = kGroupA}),
                                         Make({.name = "A2", .blocks = kBlocks, .group = kGroupA}),
                                         Make({.name = "B1", .blocks = kBlocks, .group = kGroupB})};
    for (const Source& source : sources)
        source->QueueProcessing();

    std::atomic<bool> stop{false};
    std::atomic<bool> wrong{false};
    // Block n holds n + 1 in all samples, and a failed read must leave silence. A block that is
    // not made yet or was flushed is therefore no error here; stale or mixed samples are.
    const auto read = [&](bool inRealTime) {
        AR::AudioBuffer buffer;
        buffer.Init(2, 256);
        while (!stop)
            for (const Source& source : sources)
                for (int block = 0; block < kBlocks; ++block)
                {
                    const TickTime at = BlocksAt48k(block);
                    const Result result = inRealTime ? source->GetPrefetchedAudioRealTime(at, buffer)
                                                     : source->GetPrefetchedAudio(at, buffer);
                    const float expected = result >= 0 ? static_cast<float>(block + 1) : 0.0F;
                    // The first sample of one channel and the last of the other are compared,
                    // which exposes a buffer that was filled only in part.
                    if (buffer[0][0] != expected || buffer[1][255] != expected)
                        wrong = true;
                }
    };
    std::thread readers[] = {std::thread(read, true), std::thread(read, false)};

    Advance(250ms);
    // Waits for real progress, so the pause, release and cancel below strike a queue that is
    // working and not one yet to start.
    while (sources[0]->Steps() < 4)
        std::this_thread::yield();
    mQueue->Pause(true);
    const int paused = sources[0]->Steps() + sources[1]->Steps() + sources[2]->Steps();
    mQueue->Pause(false);
    // Four further steps of group A after the pause was lifted show that the runner went on.
    while (sources[0]->Steps() + sources[1]->Steps() < paused + 4)
        std::this_thread::yield();
    sources[1]->ReleaseProcessing(); // released while it runs

    mQueue->CancelAll(true);
    // Taken once CancelAll has returned. From then on no step may begin, so this sum has to be
    // unchanged at the end.
    const int afterCancel = sources[0]->Steps() + sources[1]->Steps() + sources[2]->Steps();
    // The readers are still running here: reading has to keep working while the executor goes
    // down.
    noxcore::threads::ShutdownExecutor(*mExecutor);
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    // The executor is started again so that leftover runners get their chance to break the step
    // count, and so that it is usable after this test.
    mExecutor->Startup();
    RunQueue();

    EXPECT_FALSE(wrong);
    EXPECT_EQ(sources[0]->Steps() + sources[1]->Steps() + sources[2]->Steps(), afterCancel);
    // Timing decides how each source ends, and a released one may finish silently, so just the
    // upper limit can be checked.
    for (const Source& source : sources)
        EXPECT_LE(source->Finishes(true), 1);
    EXPECT_EQ(mQueue->GetWaitingCount() + mQueue->GetRunningCount(), 0U);
    // The manager is shared, so the tight budget must not stay behind for other tests.
    manager->SetBudget(budget);
}
} // namespace
