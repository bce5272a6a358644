#include "Core/Gate.h"

namespace noxcore::threads
{
Gate::Gate(bool inOpen) : mOpen(inOpen) {}

void Gate::Open()
{
    std::lock_guard lock(mMutex);
    mOpen = true;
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
    if (inTimeoutMs < 0)
    {
        mOpened.Wait(lock, [this] { return mOpen; });
        return true;
    }
    const Clock::Duration deadline = GetClock().Now() + std::chrono::milliseconds(inTimeoutMs);
    return mOpened.WaitUntil(lock, deadline, [this] { return mOpen; });
}
} // namespace noxcore::threads
