/*
 * Checks how long a gate holds its callers: a timed pass gives false once the manual clock reaches
 * its timeout, an unlimited one ends when the gate opens, and a zero timeout answers at once.
 * Waiting threads report through promises, so the test thread can bound its own waits, and it
 * joins them after opening the gate. The last test ties the tick counter to the installed clock.
 */
#include "Core/Gate.h"
#include "ThreadTestSupport.h"

#include <thread>

namespace
{
using namespace threadtest;
using noxcore::threads::Gate;

class GateTest : public ManualClockTest
{
};

TEST_F(GateTest, TimedPassEndsWhenTheClockReachesTheTimeoutAndNotBefore)
{
    Gate gate(false);
    std::promise<bool> result;
    std::future<bool> passed = result.get_future();
    std::thread waiter([&] { result.set_value(gate.PassThrough(100)); });
    // The clock may move only after the waiter has registered with it. An earlier advance would
    // not count towards the 100 ms, and the steps of 99 and 1 below would fall short of the
    // timeout.
    ASSERT_TRUE(mClock.WaitForTimedWaiters(1, kPatience));

    Advance(99ms);
    EXPECT_NE(passed.wait_for(50ms), std::future_status::ready) << "a timed pass ended before its timeout";
    Advance(1ms);
    EXPECT_EQ(passed.wait_for(kPatience), std::future_status::ready) << "advancing the clock did not end the wait";
    gate.Open(); // lets the waiter go, whatever happened above
    waiter.join();
    EXPECT_FALSE(passed.get()) << "the pass reported an open gate";
}

TEST_F(GateTest, OpeningReleasesEveryWaiterWithoutATimeout)
{
    Gate gate(false);
    std::promise<void> firstPassed, secondPassed;
    std::future<void> first = firstPassed.get_future(), second = secondPassed.get_future();
    std::thread a([&] {
        gate.PassThrough();
        firstPassed.set_value();
    });
    std::thread b([&] {
        gate.PassThrough(Gate::kWaitForever);
        secondPassed.set_value();
    });

    Advance(std::chrono::hours(24));
    EXPECT_FALSE(IsReady(first)) << "an unlimited wait ended with the gate closed";
    gate.Open();
    EXPECT_TRUE(Arrives(first));
    EXPECT_TRUE(Arrives(second));
    a.join();
    b.join();
}

TEST_F(GateTest, PassesAtOnceWhileOpenAndRefusesAZeroTimeoutWhileClosed)
{
    Gate gate(true);
    EXPECT_TRUE(gate.PassThrough(0));
    gate.Close();
    EXPECT_FALSE(gate.IsOpen());
    EXPECT_FALSE(gate.PassThrough(0));
    gate.Open();
    EXPECT_TRUE(gate.PassThrough());
}

TEST(HighPrecisionTimeTest, TicksFollowTheInstalledClock)
{
    noxcore::ManualClock clock(std::chrono::seconds(5));
    noxcore::ScopedClock installed(clock);
    using noxcore::utility::HighPrecisionTime;
    const std::uint64_t start = HighPrecisionTime::GetTickCount();
    clock.Advance(250ms);
    EXPECT_EQ(HighPrecisionTime::ConvertToNanos(HighPrecisionTime::GetTickCount() - start), 250'000'000u);
}
} // namespace
