#include "Importer/Host/DeferredProcessing.h"

#include "Core/Gate.h"
#include "ML/Inc/Importer/DeferredProcessing.h"
#include "ML/Inc/Importer/Importer.h"
#include "MediaLayer/SharedExecutors.h"
#include "PluginSupport/CallbackInstanceID.h"
#include "PluginSupport/PollenetSupport.h"

#include <atomic>
#include <mutex>

namespace ML
{
namespace
{
/// The gates of every run. Both are open until the first start-up, so that a shutdown without one never waits.
struct DeferredProcessingState
{
    std::atomic<bool> mShutdown{false};
    noxcore::threads::Gate mPauseGate{true}; // closed while deferred work is paused
    noxcore::threads::Gate mBusyGate{true};  // closed while any run works
    std::mutex mBusyMutex;
    // Runs that work now. Usually one, as the executor has one thread; a run that a shutdown let go may still end
    // beside the first run of a later start-up.
    std::uint32_t mBusyRuns = 0; // guarded by mBusyMutex
};

DeferredProcessingState& GetState()
{
    static DeferredProcessingState sState;
    return sState;
}

/// Keeps the busy gate closed while a run works, however the run ends.
class BusyPeriod
{
public:
    BusyPeriod()
    {
        DeferredProcessingState& state = GetState();
        std::lock_guard lock(state.mBusyMutex);
        if (state.mBusyRuns++ == 0)
            state.mBusyGate.Close();
    }
    ~BusyPeriod()
    {
        DeferredProcessingState& state = GetState();
        std::lock_guard lock(state.mBusyMutex);
        if (--state.mBusyRuns == 0)
            state.mBusyGate.Open();
    }
    BusyPeriod(const BusyPeriod&) = delete;
    BusyPeriod& operator=(const BusyPeriod&) = delete;
};

/// The one catch-all of the suite's entries: ID 0 is refused, an ID that finds nothing is answered 0, anything
/// thrown becomes kSuiteErrExceptionCaught.
template <class Serve>
std::int32_t ServeImporterCall(std::uint32_t inImporterID, Serve&& inServe) noexcept
{
    if (inImporterID == 0)
        return kSuiteErrBadParameter;
    try
    {
        if (const ZEP::InterfaceRef<ZEP::ZEPUnknown> object = GetRefFromCallbackInstanceID(inImporterID))
            inServe(object);
        return 0;
    }
    catch (...)
    {
        return kSuiteErrExceptionCaught;
    }
}

std::int32_t SuiteQueueDeferredProcessing(std::uint32_t inImporterID, std::uint32_t inTask, std::uint32_t inUnused)
{
    return ServeImporterCall(inImporterID, [&](const ZEP::InterfaceRef<ZEP::ZEPUnknown>& inObject) {
        if (const ZEP::InterfaceRef<IDeferredProcessing> deferred{inObject})
            deferred->QueueDeferredProcessing(inTask, inUnused);
    });
}

std::int32_t SuiteSetImporterPending(std::uint32_t inImporterID, std::uint8_t inPending)
{
    return ServeImporterCall(inImporterID, [&](const ZEP::InterfaceRef<ZEP::ZEPUnknown>& inObject) {
        if (const ZEP::InterfaceRef<Importer> importer{inObject})
            importer->SetIsPending(inPending != 0);
    });
}

constexpr ImporterDeferredProcessingSuite kDeferredProcessingSuite{&SuiteQueueDeferredProcessing,
                                                                   &SuiteSetImporterPending};
} // namespace

const ImporterDeferredProcessingSuite* GetDeferredProcessingSuite()
{
    return &kDeferredProcessingSuite;
}

noxcore::Result RegisterDeferredProcessingSuite()
{
    return PollenetSupport::RegisterSuite(kDeferredProcessingSuiteName, kDeferredProcessingSuiteVersion,
                                          GetDeferredProcessingSuite());
}

std::shared_ptr<noxcore::threads::Executor> GetDeferredProcessingQueue()
{
    return CreateDeferredMediaProcessingQueue();
}

void ImporterDeferredProcessingRequest::Run() const
{
    const BusyPeriod busy;
    if (ImporterDeferredProcessing::IsShutdown())
        return;
    if (const ZEP::InterfaceRef<Importer> importer = mImporter.Lock())
        importer->OnDeferredProcessing(static_cast<std::int32_t>(mTask));
}

void ImporterDeferredProcessing::Startup()
{
    DeferredProcessingState& state = GetState();
    // Cleared here, so that a library started again after a shutdown runs deferred work again.
    state.mShutdown.store(false, std::memory_order_release);
    state.mPauseGate.Open();
    if (const auto queue = GetDeferredMediaProcessingQueue())
        queue->Startup();
}

void ImporterDeferredProcessing::Shutdown()
{
    DeferredProcessingState& state = GetState();
    state.mShutdown.store(true, std::memory_order_release);
    // A run that waits between plug-in calls goes on, sees the flag and ends.
    state.mPauseGate.Open();
    if (const auto queue = GetDeferredMediaProcessingQueue())
        noxcore::threads::ShutdownExecutor(*queue);
    state.mBusyGate.PassThrough(noxcore::threads::Gate::kWaitForever);
}

void ImporterDeferredProcessing::Pause(bool inPause)
{
    DeferredProcessingState& state = GetState();
    if (inPause)
        state.mPauseGate.Close();
    else
        state.mPauseGate.Open();
}

void ImporterDeferredProcessing::BlockWhilePaused()
{
    GetState().mPauseGate.PassThrough(noxcore::threads::Gate::kWaitForever);
}

bool ImporterDeferredProcessing::IsShutdown()
{
    return GetState().mShutdown.load(std::memory_order_acquire);
}
} // namespace ML
