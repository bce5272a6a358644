#pragma once
// Calls that must run on the application's main thread: completion routines and the like.
#include "Core/Export.h"

#include <functional>

namespace ZEP
{
/// Queues inCall on the user-interface queue (Messaging/StationUtils.h), in order with posted messages; it runs
/// when the application next pumps the queue, never on the calling thread. Any thread may call it.
NOX_PLATFORM_API void AsyncCallFromMainThread(std::function<void()> inCall);
} // namespace ZEP
