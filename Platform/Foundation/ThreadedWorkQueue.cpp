#include "Foundation/ThreadedWorkQueue.h"

#include <algorithm>
#include <string>
#include <thread>

namespace ZEP
{
namespace
{
bool IsKnown(ThreadPriorities::Type inPriority)
{
    return inPriority >= 0 && inPriority < ThreadPriorities::kCount;
}

std::string QueueName(ThreadPriorities::Type inPriority, bool inSingleThreaded)
{
    return std::string(inSingleThreaded ? "shared single-threaded work queue " : "shared work queue ") +
           std::to_string(static_cast<int>(inPriority));
}
} // namespace

SharedThreadedWorkQueue& SharedThreadedWorkQueue::Instance()
{
    static auto* sQueues = new SharedThreadedWorkQueue();
    return *sQueues;
}

std::shared_ptr<ThreadedWorkQueue> SharedThreadedWorkQueue::Obtain(ThreadPriorities::Type inPriority)
{
    return ObtainIn(mThreaded, inPriority, false);
}

std::shared_ptr<ThreadedWorkQueue> SharedThreadedWorkQueue::ObtainSingleThreaded(ThreadPriorities::Type inPriority)
{
    return ObtainIn(mSingleThreaded, inPriority, true);
}

std::shared_ptr<ThreadedWorkQueue> SharedThreadedWorkQueue::Retrieve(ThreadPriorities::Type inPriority) const
{
    return RetrieveFrom(mThreaded, inPriority);
}

std::shared_ptr<ThreadedWorkQueue> SharedThreadedWorkQueue::RetrieveSingleThreaded(
    ThreadPriorities::Type inPriority) const
{
    return RetrieveFrom(mSingleThreaded, inPriority);
}

std::shared_ptr<ThreadedWorkQueue> SharedThreadedWorkQueue::ObtainIn(Slots& ioSlots, ThreadPriorities::Type inPriority,
                                                                     bool inSingleThreaded)
{
    if (!IsKnown(inPriority))
        return {};
    std::lock_guard lock(mMutex);
    std::shared_ptr<ThreadedWorkQueue>& slot = ioSlots[static_cast<std::size_t>(inPriority)];
    if (!slot)
    {
        const std::uint32_t threads = inSingleThreaded ? 1 : std::max(1u, std::thread::hardware_concurrency());
        slot =
            std::make_shared<noxcore::threads::AsyncThreadedExecutor>(threads, QueueName(inPriority, inSingleThreaded));
    }
    return slot;
}

std::shared_ptr<ThreadedWorkQueue> SharedThreadedWorkQueue::RetrieveFrom(const Slots& inSlots,
                                                                         ThreadPriorities::Type inPriority) const
{
    if (!IsKnown(inPriority))
        return {};
    std::lock_guard lock(mMutex);
    return inSlots[static_cast<std::size_t>(inPriority)];
}
} // namespace ZEP
