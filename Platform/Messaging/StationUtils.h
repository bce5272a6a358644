#pragma once
// Posting messages to stations, and the user-interface queue that delivers them.
//
// The library has no user-interface thread of its own: the application pumps one queue, on the thread it treats as
// its user-interface thread, by calling FlushPostedMessagesOnUIThread (from its event loop, or whenever it waits).
// Messages and main-thread calls (Messaging/MainThread.h) share the queue and run in the order in which they were
// posted. One thread pumps.
#include "Core/Export.h"
#include "Messaging/Listener.h"
#include "Messaging/Message.h"
#include "Messaging/StationRegistry.h"

#include <cstddef>
#include <functional>

namespace ZEP
{
/// Process-wide. Any thread may post and add or remove listeners.
struct NOX_PLATFORM_API StationUtils
{
    /// Queues a clone of inMessage for the listeners of inStation. Delivery goes to the listeners that are on the
    /// station when the queue is pumped. inWakeUIThread asks the application to pump soon: the wake-up function is
    /// called on the posting thread. False, and nothing is queued, when the station is not registered.
    static bool PostMessageToUIThread(const StationID& inStation, const Message& inMessage, bool inWakeUIThread);

    /// A listener may join several stations, and joins a station once however often it is added.
    static void AddListener(const StationID& inStation, Listener* inListener);
    static void RemoveListener(const StationID& inStation, Listener* inListener);

    /// On the user-interface thread: delivers every message and runs every main-thread call that was queued when
    /// the call began; what they post in turn waits for the next pump. Answers how many were taken from the queue.
    /// A handler or call that throws is traced and the pump goes on.
    static std::size_t FlushPostedMessagesOnUIThread();

    /// Number of queued messages and calls.
    static std::size_t GetPostedCount();

    /// The application's wake-up: called after a post that asks for it and after each main-thread call is queued,
    /// on the posting thread, with no lock held. Empty by default. Returns once no call of the wake-up it replaces
    /// runs any longer, so that the owner of that one may go; a wake-up must not set one itself.
    static void SetUIThreadWakeUp(std::function<void()> inWakeUp);
};
} // namespace ZEP
