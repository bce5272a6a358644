#include "IntakeHub/IntakeHub.h"

#include "BackEnd/Backend.h"
#include "BackEnd/MediaRelinking.h"
#include "Core/RecursiveMutex.h"
#include "Foundation/ClassFactory.h"
#include "Importer/Core/GrowingFileManager.h"
#include "Importer/Host/AsyncOperationManager.h"
#include "Importer/Host/ImporterPool.h"
#include "IntakeHub/Registrations.h"
#include "ML/Inc/Importer/AudioSourcePool.h"
#include "ML/Inc/Importer/AudioSourceQueue.h"
#include "ML/Inc/Importer/DeferredProcessing.h"
#include "ML/Inc/Importer/FileImporter.h"
#include "ML/Inc/Importer/ImporterInstance.h"
#include "ML/Inc/Importer/KnownPeakFiles.h"
#include "ML/Inc/Importer/MetadataManager.h"
#include "MainModule/QuickTimeBridge.h"
#include "MediaLayer/DocumentIDFunction.h"
#include "PluginSupport/AudioSupport.h"
#include "PluginSupport/PollenetSupport.h"

#include <atomic>
#include <cstdint>

namespace IntakeHub
{
namespace
{
noxcore::threads::RecursiveMutex sHostMutex;
std::uint32_t sStartupCount = 0; // guarded by sHostMutex
std::atomic<int> sMetadataRequestCounter{1};

/// The process-wide services that start-up builds. Holding them here keeps them alive from the first start-up to
/// the last shutdown; releasing them lets the last holder destroy them.
struct Services
{
    ZEP::InterfaceRef<AsyncOperationManager> mAsyncOperationManager;
    ZEP::InterfaceRef<ML::ImporterPool> mImporterPool;
    ZEP::InterfaceRef<ML::AudioSourcePool> mAudioSourcePool;
    ZEP::InterfaceRef<ML::IAudioSourceQueue> mAudioSourceQueue; // through its class ID; empty if it is not offered
};
Services sServices; // guarded by sHostMutex

/// The libraries that count their own start-ups: every Initialize and every Shutdown reaches them.
void StartSupportLibraries()
{
    ML::PollenetSupport::Initialize();
    ML::AudioSupport::Initialize();
}

void StopSupportLibraries()
{
    ML::PollenetSupport::Shutdown();
    ML::AudioSupport::Shutdown();
}

void TakeServices()
{
    sServices.mAsyncOperationManager = AsyncOperationManager::Instance();
    sServices.mImporterPool = ML::ImporterPool::Instance();
    sServices.mAudioSourcePool = ML::AudioSourcePool::Create();
    sServices.mAudioSourceQueue = ZEP::CreateClassInstanceRef<ML::IAudioSourceQueue>(ML::kAudioSourceQueueClassID);
    // A queue that sources kept alive across a shutdown still holds that shutdown's cancellation.
    if (sServices.mAudioSourceQueue)
        sServices.mAudioSourceQueue->GetRef()->Startup();
}

/// Every source is finished, and no runner works, before the queue is let go. An empty queue throws
/// ZEP::NullInterfaceException.
void StopAudioSourceQueue()
{
    ZEP::InterfaceRef<ML::IAudioSourceQueue> queue = std::move(sServices.mAudioSourceQueue);
    queue->CancelAll(true);
}

void ReleaseServices()
{
    sServices.mAudioSourcePool.Reset();
    sServices.mImporterPool.Reset();
    StopAudioSourceQueue();
    sServices.mAsyncOperationManager.Reset();
}

/// What the back end is told before the media layer goes: relinking ends, and the file cache drops its pending
/// work without waiting for it. An empty back end or file cache throws ZEP::NullInterfaceException.
void SettleBackEnd(const ZEP::InterfaceRef<BE::IBackend>& inBackend)
{
    BE::ShutdownMediaRelinking();
    const ZEP::InterfaceRef<BE::IFileCache> fileCache = inBackend->GetFileCache();
    fileCache->Settle(true, 0);
}

void StartUp()
{
    RegisterClasses();
    TakeServices();
    ML::FileImporter::InitializeStatics();
    QTBridge::BringUpServerManager();
    RegisterSuites();
    RegisterModuleFactory();
    ML::MLFoundation::RegisterGetDocumentIDAndContentStateFromPathFunction(
        &ML::FileImporter::GetDocumentIDAndContentStateFromPath);
    RegisterPauseConformationCommand();
    RegisterStations();
    ML::StartInstanceSweeper();
    ML::ImporterDeferredProcessing::Startup();
    StartMetadataLibrary();
    InstallFileFilterCallback();
    ML::MetadataManager::Initialize();
    ML::KnownPeakFiles::Initialize();
    ML::GrowingFileManager::Instance().Startup();
    RegisterConsoleCommands();
}

void ShutDown()
{
    const ZEP::InterfaceRef<BE::IBackend> backend = BE::GetBackend();
    SettleBackEnd(backend);
    ML::GrowingFileManager::Instance().Shutdown();
    ML::KnownPeakFiles::Shutdown();
    ML::MetadataManager::Terminate();
    ML::ImporterDeferredProcessing::Shutdown();
    ML::StopInstanceSweeper();
    ReleaseServices();
    ML::FileImporter::ShutdownStatics();
    StopMetadataLibrary();
    DisposeStations();
}
} // namespace

int Initialize()
{
    StartSupportLibraries();

    const noxcore::threads::RecursiveMutexLock lock(sHostMutex);
    if (sStartupCount != 0)
    {
        ++sStartupCount;
        return 0;
    }
    // Counted before the steps run: a step that starts the library again on this thread (the mutex is recursive)
    // only raises the count, and its start-up is kept for its own shutdown.
    sStartupCount = 1;
    try
    {
        StartUp();
    }
    catch (...)
    {
        // The next call starts again; the steps already done stay done.
        sStartupCount = 0;
        throw;
    }
    return 0;
}

int Shutdown()
{
    const noxcore::threads::RecursiveMutexLock lock(sHostMutex);
    // A shutdown without a start-up leaves the count at 0, so that the next start-up does its work.
    if (sStartupCount == 0)
        return 0;
    if (--sStartupCount == 0)
        ShutDown();
    StopSupportLibraries();
    return 0;
}

int GetNextMetadataRequestID()
{
    return sMetadataRequestCounter.fetch_add(1, std::memory_order_relaxed) + 1;
}
} // namespace IntakeHub
