#pragma once
// Executors that the media layer shares between the libraries of the process.
#include "Core/Executor.h"
#include "Core/Export.h"

#include <memory>

namespace ML
{
/// The deferred media processing executor: one thread, so deferred importer work (indexing) and the audio source
/// queue's runner run one after another. Made on first use and kept for the process. Shutting the library down
/// shuts it down (noxcore::threads::ShutdownExecutor); a start-up after that calls its Startup, so that it takes
/// work again.
NOX_PLATFORM_API std::shared_ptr<noxcore::threads::Executor> CreateDeferredMediaProcessingQueue();

/// The deferred media processing executor when it has been made, else empty.
NOX_PLATFORM_API std::shared_ptr<noxcore::threads::Executor> GetDeferredMediaProcessingQueue();

/// The low-priority render executor: background rendering that may wait for interactive work. Made on first use and
/// kept for the process; the worker pause (ML::PauseWorkerThreads) holds it back.
NOX_PLATFORM_API std::shared_ptr<noxcore::threads::Executor> CreateLowPriorityRenderQueue();

/// The low-priority render executor when it has been made, else empty.
NOX_PLATFORM_API std::shared_ptr<noxcore::threads::Executor> GetLowPriorityRenderQueue();
} // namespace ML
