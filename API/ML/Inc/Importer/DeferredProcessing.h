#pragma once
// Deferred processing: slow work that a plug-in does on a file after it has opened, such as building an index.
//
// A plug-in asks for it through the deferred-processing suite; the importer runs the work on a second importer of
// the same file (its deferred twin) on the deferred media processing executor (MediaLayer/SharedExecutors.h), and
// reports it with the indexing notices (ImporterMessages.h). Every run passes two process-wide gates kept here:
// the pause gate, at which a run waits between plug-in calls while background work is paused, and the busy gate,
// which is closed while a run works so that shutdown can wait for it.
//
// Lifecycle: stopped -> Startup (the host's start-up) -> running <-> paused -> Shutdown (the host's shutdown).
// A shutdown refuses every run that starts afterwards and stops a running one at its next plug-in call; a later
// Startup makes deferred processing work again. Every function may be called from any thread.
#include "Core/GeneralResults.h"
#include "Core/Result.h"
#include "Foundation/Object.h"
#include "IntakeHub/Export.h"

#include <cstdint>

namespace ML
{
/// What the deferred-processing suite asks of an importer.
struct IDeferredProcessing : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IDeferredProcessing, ZEP::ZEPUnknown, "{e65e9a03-2447-435f-ae77-9a0e24e57cc2}")

    /// Queues the work of a task (the index of the stream group to work on); inUnused is not read.
    virtual void QueueDeferredProcessing(std::uint32_t inTask, std::uint32_t inUnused) = 0;
};

/// The answer of a run once deferred processing has been shut down.
constexpr noxcore::Result kResultDeferredProcessingShutDown = noxcore::kResultCancelled;

class INTAKEHUB_API ImporterDeferredProcessing
{
public:
    /// Clears an earlier shutdown, opens the pause gate and lets the executor take work again. The busy gate needs
    /// no opening: it is closed only while a run works, and a run let go by a shutdown opens it when it ends.
    static void Startup();
    /// Refuses new runs, releases paused ones, shuts the executor down and waits until no run works. Returns while
    /// background work is paused as well.
    static void Shutdown();
    /// Closes (true) or opens the pause gate.
    static void Pause(bool inPause);
    /// Waits, without a time limit, while the pause gate is closed.
    static void BlockWhilePaused();
    static bool IsShutdown();
};
} // namespace ML
