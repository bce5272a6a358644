#include "IntakeHub/IntakeHub.h"

#include "Core/RecursiveMutex.h"

#include <atomic>
#include <cstdint>

namespace IntakeHub
{
namespace
{
noxcore::threads::RecursiveMutex sHostMutex;
std::uint32_t sStartupCount = 0; // guarded by sHostMutex
std::atomic<int> sMetadataRequestCounter{1};
} // namespace

int Initialize()
{
    noxcore::threads::RecursiveMutexLock lock(sHostMutex);
    if (sStartupCount != 0)
    {
        ++sStartupCount;
        return 0;
    }
    sStartupCount = 1;
    return 0;
}

int Shutdown()
{
    noxcore::threads::RecursiveMutexLock lock(sHostMutex);
    // A shutdown without a start-up leaves the count at 0, so that the next start-up does its work.
    if (sStartupCount == 0)
        return 0;
    --sStartupCount;
    return 0;
}

int GetNextMetadataRequestID()
{
    return sMetadataRequestCounter.fetch_add(1, std::memory_order_relaxed) + 1;
}
} // namespace IntakeHub
