#include "MediaLayer/SharedExecutors.h"

#include <cstdint>
#include <mutex>

namespace ML
{
namespace
{
std::mutex sSharedExecutorsMutex;
std::shared_ptr<noxcore::threads::Executor> sDeferredMediaProcessingQueue; // guarded by sSharedExecutorsMutex
std::shared_ptr<noxcore::threads::Executor> sLowPriorityRenderQueue;       // guarded by sSharedExecutorsMutex

/// Threads of the low-priority render executor: enough to keep rendering going, few enough to leave the
/// processors to interactive work.
constexpr std::uint32_t kLowPriorityRenderThreads = 2;
} // namespace

std::shared_ptr<noxcore::threads::Executor> CreateDeferredMediaProcessingQueue()
{
    std::lock_guard lock(sSharedExecutorsMutex);
    if (!sDeferredMediaProcessingQueue)
        sDeferredMediaProcessingQueue =
            std::make_shared<noxcore::threads::AsyncThreadedExecutor>(1, "deferred media processing");
    return sDeferredMediaProcessingQueue;
}

std::shared_ptr<noxcore::threads::Executor> GetDeferredMediaProcessingQueue()
{
    std::lock_guard lock(sSharedExecutorsMutex);
    return sDeferredMediaProcessingQueue;
}

std::shared_ptr<noxcore::threads::Executor> CreateLowPriorityRenderQueue()
{
    std::lock_guard lock(sSharedExecutorsMutex);
    if (!sLowPriorityRenderQueue)
        sLowPriorityRenderQueue =
            std::make_shared<noxcore::threads::AsyncThreadedExecutor>(kLowPriorityRenderThreads, "low-priority render");
    return sLowPriorityRenderQueue;
}

std::shared_ptr<noxcore::threads::Executor> GetLowPriorityRenderQueue()
{
    std::lock_guard lock(sSharedExecutorsMutex);
    return sLowPriorityRenderQueue;
}
} // namespace ML
