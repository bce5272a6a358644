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

SteadyClock sSteadyClock;
std::atomic<Clock*> sClock{&sSteadyClock};
} // namespace

// Every ClockCondition, so that a clock change can wake its waits. Lock order: the registry mutex, then a
// condition's own mutex; a condition registers and unregisters without holding its mutex.
class ClockConditionRegistry
{
public:
    static ClockConditionRegistry& Instance()
    {
        static ClockConditionRegistry sRegistry;
        return sRegistry;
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

private:
    std::mutex mMutex;
    std::vector<ClockCondition*> mConditions; // guarded by mMutex
};

Clock& GetClock()
{
    return *sClock.load(std::memory_order_acquire);
}

void SetClock(Clock* inClock)
{
    sClock.store(inClock ? inClock : &sSteadyClock, std::memory_order_release);
    ClockConditionRegistry::Instance().WakeAll();
}

void ManualClock::Advance(Duration inStep)
{
    mNow.fetch_add(inStep.count(), std::memory_order_acq_rel);
    if (&GetClock() == this)
        ClockConditionRegistry::Instance().WakeAll();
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
        mCondition.wait(inLock); // the clock's Advance wakes it
}

std::uint64_t utility::HighPrecisionTime::GetTickCount()
{
    return static_cast<std::uint64_t>(GetClock().Now().count());
}
} // namespace noxcore
