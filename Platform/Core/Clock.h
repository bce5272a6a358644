#pragma once
// The one clock under executors, gates, sweeps and throttles.
//
// Everything in the library that waits for time, or measures it, reads the process clock. It is the steady system
// clock unless a test installs a ManualClock, whose time moves only when the test advances it. Advancing wakes every
// wait that follows the clock (ClockCondition), so delayed work and timed gate passes fire at once, without a real
// sleep anywhere in a test.
#include "Core/Export.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace noxcore
{
/// A source of steady time. Implementations are called from any thread.
class NOX_PLATFORM_API Clock
{
public:
    using Duration = std::chrono::nanoseconds;

    virtual ~Clock() = default;

    /// Time since a fixed start; never goes back.
    virtual Duration Now() const = 0;

    /// True when time passes by itself. Waits on a clock that is not real time end only when it is advanced.
    virtual bool IsRealTime() const = 0;
};

/// The process clock. Any thread may call it.
NOX_PLATFORM_API Clock& GetClock();

/// Replaces the process clock; nullptr restores the steady system clock. The caller keeps inClock alive while it is
/// installed. Every wait on the clock wakes and measures again against the new clock. Meant for tests, which install
/// a clock before they post delayed work and restore the old one when they end.
NOX_PLATFORM_API void SetClock(Clock* inClock);

/// A clock for tests: time starts at inStart and moves only through Advance.
class NOX_PLATFORM_API ManualClock final : public Clock
{
public:
    explicit ManualClock(Duration inStart = Duration::zero()) : mNow(inStart.count()) {}

    Duration Now() const override { return Duration(mNow.load(std::memory_order_acquire)); }
    bool IsRealTime() const override { return false; }

    /// Moves time forward and wakes every wait on the clock, so that work that became due runs. Call it without
    /// holding a lock that a waiting thread needs.
    void Advance(Duration inStep);

    /// Waits, in real time and at most inPatience, until at least inCount threads are in a timed wait on the process
    /// clock (a ClockCondition deadline, a Gate timeout, an executor's wait for delayed work). Lets a test advance
    /// only once the thread it means is known to wait.
    bool WaitForTimedWaiters(std::size_t inCount, std::chrono::milliseconds inPatience) const;

private:
    std::atomic<Duration::rep> mNow;
};

/// Installs a clock as the process clock for a scope and puts the earlier one back at its end.
class NOX_PLATFORM_API ScopedClock
{
public:
    explicit ScopedClock(Clock& inClock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* mPrevious;
};

/// A condition variable whose deadlines are times of the process clock: on a manual clock a timed wait ends when the
/// clock is advanced past its deadline. It is bound to the mutex that guards its predicate; the clock takes that
/// mutex briefly to wake it, so neither construct nor destroy one while holding the mutex of another ClockCondition.
/// Waits may end early, as with any condition variable: use the forms with a predicate.
class NOX_PLATFORM_API ClockCondition
{
public:
    explicit ClockCondition(std::mutex& inMutex);
    ~ClockCondition();
    ClockCondition(const ClockCondition&) = delete;
    ClockCondition& operator=(const ClockCondition&) = delete;

    void NotifyAll() { mCondition.notify_all(); }

    /// Waits until notified. inLock holds the bound mutex.
    void Wait(std::unique_lock<std::mutex>& inLock) { mCondition.wait(inLock); }

    /// Waits until notified or until the process clock reaches inDeadline.
    void WaitUntil(std::unique_lock<std::mutex>& inLock, Clock::Duration inDeadline);

    template <class Predicate>
    void Wait(std::unique_lock<std::mutex>& inLock, Predicate inPredicate)
    {
        while (!inPredicate())
            Wait(inLock);
    }

    /// Waits until inPredicate holds or the clock reaches inDeadline; answers inPredicate().
    template <class Predicate>
    bool WaitUntil(std::unique_lock<std::mutex>& inLock, Clock::Duration inDeadline, Predicate inPredicate)
    {
        while (!inPredicate())
        {
            if (GetClock().Now() >= inDeadline)
                return inPredicate();
            WaitUntil(inLock, inDeadline);
        }
        return true;
    }

private:
    friend class ClockConditionRegistry;
    std::mutex& mMutex;
    std::condition_variable mCondition;
};

namespace utility
{
/// Tick counts of the process clock, for measuring intervals. A tick is one nanosecond.
struct NOX_PLATFORM_API HighPrecisionTime
{
    static std::uint64_t GetTickCount();
    static std::uint64_t ConvertToNanos(std::uint64_t inTicks) { return inTicks; }
};
} // namespace utility
} // namespace noxcore
