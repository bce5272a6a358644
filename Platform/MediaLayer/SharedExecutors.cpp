#include "MediaLayer/SharedExecutors.h"

#include <mutex>

namespace ML
{
namespace
{
std::mutex sSharedExecutorsMutex;
std::shared_ptr<noxcore::threads::Executor> sDeferredMediaProcessingQueue; // guarded by sSharedExecutorsMutex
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
} // namespace ML
