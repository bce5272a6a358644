#pragma once
// Pausing all background work on media in one call: the audio source queue, deferred importer processing, the
// object model's shared work queues, the low-priority render executor and the deferred media processing executor.
// Each holds back what has not started; what runs goes on to its next step and waits there. Other components join
// through pause callbacks, which hear of the current state when they register and of every change after.
//
//     const auto id = ML::RegisterPauseCallback([](bool inPaused) { ... });  // called at once with the state
//     ML::PauseWorkerThreads(true);   // ... and again here
//     ML::PauseWorkerThreads(false);
//     ML::UnregisterPauseCallback(id);
//
// Threads: any thread. Calls are serialized by one process-wide recursive mutex, held while callbacks run; a
// callback may read the state but must not register or unregister callbacks. Resuming restarts the parts in the
// same order as pausing stops them: the audio source queue first, the callbacks last.
#include "Core/Guid.h"
#include "IntakeHub/Export.h"

#include <boost/function.hpp>

namespace ML
{
using PauseCallback = boost::function<void(bool)>;

/// Stores the state first; an exception (the audio source queue cannot be had, or a callback throws) leaves the
/// parts before it changed and those after it not.
INTAKEHUB_API void PauseWorkerThreads(bool inPause);

/// Appends a copy of the callback and calls it at once with the current state; the entry stays when that call
/// throws. An empty callback is refused with ZEP::NullInterfaceException and not registered.
INTAKEHUB_API noxcore::utility::Guid RegisterPauseCallback(const PauseCallback& inCallback);

/// True when a callback of that Guid was registered and is removed now.
INTAKEHUB_API bool UnregisterPauseCallback(const noxcore::utility::Guid& inID);
} // namespace ML
