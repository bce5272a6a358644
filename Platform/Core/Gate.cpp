#include "Core/Gate.h"

namespace noxcore::threads
{
Gate::Gate(bool inOpen) : mOpen(inOpen) {}

void Gate::Open()
{
    std::lock_guard lock(mMutex);
    mOpen = true;
    ++mOpenings;
    mOpened.NotifyAll();
}

void Gate::Close()
{
    std::lock_guard lock(mMutex);
    mOpen = false;
}

bool Gate::IsOpen() const
{
    std::lock_guard lock(mMutex);
    return mOpen;
}

bool Gate::PassThrough(std::int32_t inTimeoutMs)
{
    std::unique_lock lock(mMutex);
    const std::uint64_t openings = mOpenings;
    const auto passable = [this, openings] { return mOpen || mOpenings != openings; };
    if (inTimeoutMs < 0)
    {
        mOpened.Wait(lock, passable);
        return true;
    }
    const Clock::Duration deadline = GetClock().Now() + std::chrono::milliseconds(inTimeoutMs);
    return mOpened.WaitUntil(lock, deadline, passable);
}
} // namespace noxcore::threads
