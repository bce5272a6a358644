#include "Core/Clock.h"

#include <algorithm>
#include <vector>

namespace noxcore
{
namespace
{
class SteadyClock final : public Clock
{
public:
    Duration Now() const override
    {
        return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now().time_since_epoch());
    }
    bool IsRealTime() const override { return true; }
};

// Immortal: the threads of the process-wide executors read the clock while static objects are destroyed.
Clock* const sSteadyClock = new SteadyClock; // NOLINT(cert-err58-cpp): no memory at load ends the process anyway
std::atomic<Clock*> sClock{sSteadyClock};
} // namespace

// Every ClockCondition, so that a clock change can wake its waits. Lock order: the registry mutex, then a
// condition's own mutex; a condition registers and unregisters without holding its mutex.
class ClockConditionRegistry
{
public:
    // Immortal: conditions of process-wide objects unregister while the process ends.
    static ClockConditionRegistry& Instance()
    {
        static auto* sRegistry = new ClockConditionRegistry;
        return *sRegistry;
    }

    void Add(ClockCondition* inCondition)
    {
        std::lock_guard lock(mMutex);
        mConditions.push_back(inCondition);
    }
    void Remove(ClockCondition* inCondition)
    {
        std::lock_guard lock(mMutex);
        mConditions.erase(std::find(mConditions.begin(), mConditions.end(), inCondition));
    }

    // Taking each condition's mutex before notifying closes the gap between a waiter's deadline test and its wait.
    void WakeAll()
    {
        std::lock_guard lock(mMutex);
        for (ClockCondition* condition : mConditions)
        {
            std::lock_guard conditionLock(condition->mMutex);
            condition->mCondition.notify_all();
        }
    }

    // Counted while the waiter holds its condition's mutex, which it gives up only by waiting: a thread that sees
    // the count is sure that the waiter's wake-up will not be missed. Lock order: a condition's mutex, then
    // mWaitersMutex, which is never held while taking another.
    void BeginTimedWait()
    {
        std::lock_guard lock(mWaitersMutex);
        ++mTimedWaiters;
        mWaitersChanged.notify_all();
    }
    void EndTimedWait()
    {
        std::lock_guard lock(mWaitersMutex);
        --mTimedWaiters;
    }
    bool WaitForTimedWaiters(std::size_t inCount, std::chrono::milliseconds inPatience)
    {
        std::unique_lock lock(mWaitersMutex);
        return mWaitersChanged.wait_for(lock, inPatience, [&] { return mTimedWaiters >= inCount; });
    }

private:
    std::mutex mMutex;
    std::vector<ClockCondition*> mConditions; // guarded by mMutex

    std::mutex mWaitersMutex;
    std::condition_variable mWaitersChanged;
    std::size_t mTimedWaiters = 0; // guarded by mWaitersMutex
};

Clock& GetClock()
{
    return *sClock.load(std::memory_order_acquire);
}

void SetClock(Clock* inClock)
{
    sClock.store(inClock ? inClock : sSteadyClock, std::memory_order_release);
    ClockConditionRegistry::Instance().WakeAll();
}

void ManualClock::Advance(Duration inStep)
{
    mNow.fetch_add(inStep.count(), std::memory_order_acq_rel);
    if (&GetClock() == this)
        ClockConditionRegistry::Instance().WakeAll();
}

bool ManualClock::WaitForTimedWaiters(std::size_t inCount, std::chrono::milliseconds inPatience) const
{
    return ClockConditionRegistry::Instance().WaitForTimedWaiters(inCount, inPatience);
}

ScopedClock::ScopedClock(Clock& inClock) : mPrevious(&GetClock())
{
    SetClock(&inClock);
}

ScopedClock::~ScopedClock()
{
    SetClock(mPrevious);
}

ClockCondition::ClockCondition(std::mutex& inMutex) : mMutex(inMutex)
{
    ClockConditionRegistry::Instance().Add(this);
}

ClockCondition::~ClockCondition()
{
    ClockConditionRegistry::Instance().Remove(this);
}

void ClockCondition::WaitUntil(std::unique_lock<std::mutex>& inLock, Clock::Duration inDeadline)
{
    const Clock& clock = GetClock();
    const Clock::Duration now = clock.Now();
    if (now >= inDeadline)
        return;
    if (clock.IsRealTime())
        mCondition.wait_for(inLock, inDeadline - now);
    else
    {
        ClockConditionRegistry& registry = ClockConditionRegistry::Instance();
        registry.BeginTimedWait();
        mCondition.wait(inLock); // the clock's Advance wakes it
        registry.EndTimedWait();
    }
}

std::uint64_t utility::HighPrecisionTime::GetTickCount()
{
    return static_cast<std::uint64_t>(GetClock().Now().count());
}
} // namespace noxcore
