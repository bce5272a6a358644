#pragma once
// The host's side of deferred processing: the plug-in suite through which plug-ins ask for it, and the request that
// carries one asked-for run to the deferred media processing executor. The process-wide controls are in
// ML/Inc/Importer/DeferredProcessing.h; the importer's side (its twin, the run itself, the notices) is
// Importer_Deferred.cpp.
#include "Core/Executor.h"
#include "Core/Result.h"
#include "Foundation/Object.h"
#include "IntakeHub/Export.h"
#include "Plugin/ImporterPlugin.h"

#include <cstdint>
#include <memory>

namespace ML
{
class Importer;

inline constexpr const char* kDeferredProcessingSuiteName = kImpDeferredProcessingSuiteName;
constexpr std::int32_t kDeferredProcessingSuiteVersion = kImpDeferredProcessingSuiteVersion;

/// The suite's table, registered under kDeferredProcessingSuiteName and kDeferredProcessingSuiteVersion.
INTAKEHUB_INSIDE_API const ImporterDeferredProcessingSuite* GetDeferredProcessingSuite();
/// Registers that table with the suite support library and answers the registration's result.
INTAKEHUB_INSIDE_API noxcore::Result RegisterDeferredProcessingSuite();

/// The executor that deferred runs are posted to: the deferred media processing executor, made on first use.
INTAKEHUB_INSIDE_API std::shared_ptr<noxcore::threads::Executor> GetDeferredProcessingQueue();

/// One asked-for run, held by the work item posted for it until the item has run or been dropped. It holds its
/// importer weakly: an importer that goes away meanwhile makes the run end without work.
struct INTAKEHUB_INSIDE_API ImporterDeferredProcessingRequest
{
    ZEP::WeakRef<Importer> mImporter;
    /// The index of the instance to work on.
    std::uint32_t mTask = 0;

    /// On the executor: counts as busy while it runs; once deferred processing is shut down it does nothing.
    void Run() const;
};
} // namespace ML
