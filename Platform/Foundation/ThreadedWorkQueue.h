#pragma once
// The object model's shared work queues: process-wide queues of background work, one threaded queue and one
// single-threaded queue for each of three priorities. A queue is made by the first Obtain of its kind and priority
// and kept for the process; Retrieve only looks, so that code which merely pauses or resumes background work (the
// media layer's worker pause) makes no queue that nobody uses.
//
//     const auto queue = ZEP::SharedThreadedWorkQueue::Instance().Obtain(ZEP::ThreadPriorities::kNormal);
//     queue->Post([] { ... });
//     queue->Pause();   // items that run go on to their end; the others wait until Resume
//
// A queue is an executor (Core/Executor.h), with its ordering, pause and shutdown. Priorities name the queue that
// work goes to; the threads themselves run at the process's ordinary priority. Any thread may call.
#include "Core/Executor.h"
#include "Core/Export.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

namespace ZEP
{
/// One of the shared queues.
using ThreadedWorkQueue = noxcore::threads::Executor;

namespace ThreadPriorities
{
enum Type : std::int32_t
{
    kLow = 0,
    kNormal = 1,
    kHigh = 2,
};
inline constexpr std::int32_t kCount = 3;
/// Every priority, lowest first: the order in which the queues are paused and resumed.
inline constexpr std::array<Type, kCount> kAll{kLow, kNormal, kHigh};
} // namespace ThreadPriorities

class NOX_PLATFORM_API SharedThreadedWorkQueue
{
public:
    /// The process's queues; never destroyed, so that work that runs late still finds them.
    static SharedThreadedWorkQueue& Instance();

    /// The threaded queue of the priority (one thread per processor), made on first use.
    std::shared_ptr<ThreadedWorkQueue> Obtain(ThreadPriorities::Type inPriority);
    /// The single-threaded queue of the priority, which runs its items one after another in order.
    std::shared_ptr<ThreadedWorkQueue> ObtainSingleThreaded(ThreadPriorities::Type inPriority);

    /// The queue when it has been made, else empty. An unknown priority has none.
    std::shared_ptr<ThreadedWorkQueue> Retrieve(ThreadPriorities::Type inPriority) const;
    std::shared_ptr<ThreadedWorkQueue> RetrieveSingleThreaded(ThreadPriorities::Type inPriority) const;

private:
    SharedThreadedWorkQueue() = default;

    using Slots = std::array<std::shared_ptr<ThreadedWorkQueue>, ThreadPriorities::kCount>;
    std::shared_ptr<ThreadedWorkQueue> ObtainIn(Slots& ioSlots, ThreadPriorities::Type inPriority,
                                                bool inSingleThreaded);
    std::shared_ptr<ThreadedWorkQueue> RetrieveFrom(const Slots& inSlots, ThreadPriorities::Type inPriority) const;

    mutable std::mutex mMutex;
    Slots mThreaded;       // guarded by mMutex
    Slots mSingleThreaded; // guarded by mMutex
};
} // namespace ZEP
