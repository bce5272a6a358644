#include "ML/Inc/Importer/PauseWorkerThreads.h"

#include "Core/RecursiveMutex.h"
#include "Foundation/ClassFactory.h"
#include "Foundation/Exceptions.h"
#include "Foundation/ThreadedWorkQueue.h"
#include "ML/Inc/Importer/AudioSourceQueue.h"
#include "ML/Inc/Importer/DeferredProcessing.h"
#include "MediaLayer/SharedExecutors.h"

#include <algorithm>
#include <list>
#include <memory>

namespace ML
{
namespace
{
struct PauseCallbackEntry
{
    PauseCallback mCallback;
    noxcore::utility::Guid mID;
};

struct PauseControl
{
    noxcore::threads::RecursiveMutex mMutex;
    bool mPaused = false;                     // guarded by mMutex
    std::list<PauseCallbackEntry> mCallbacks; // guarded by mMutex; in registration order
};

/// Lives until the library is unloaded, with the callbacks still in it.
PauseControl& GetPauseControl()
{
    static PauseControl sControl;
    return sControl;
}

void PauseOrResume(noxcore::threads::Executor& inExecutor, bool inPause)
{
    if (inPause)
        inExecutor.Pause();
    else
        inExecutor.Resume();
}

/// The shared work queues that exist: the threaded ones by priority, then the single-threaded ones.
void PauseSharedWorkQueues(bool inPause)
{
    ZEP::SharedThreadedWorkQueue& queues = ZEP::SharedThreadedWorkQueue::Instance();
    for (const ZEP::ThreadPriorities::Type priority : ZEP::ThreadPriorities::kAll)
        if (const auto queue = queues.Retrieve(priority))
            PauseOrResume(*queue, inPause);
    for (const ZEP::ThreadPriorities::Type priority : ZEP::ThreadPriorities::kAll)
        if (const auto queue = queues.RetrieveSingleThreaded(priority))
            PauseOrResume(*queue, inPause);
}
} // namespace

void PauseWorkerThreads(bool inPause)
{
    PauseControl& control = GetPauseControl();
    const noxcore::threads::RecursiveMutexLock lock(control.mMutex);
    control.mPaused = inPause;

    const ZEP::InterfaceRef<IAudioSourceQueue> audioQueue =
        ZEP::CreateClassInstanceRef<IAudioSourceQueue>(kAudioSourceQueueClassID);
    if (!audioQueue)
        throw ZEP::NullInterfaceException();
    audioQueue->Pause(inPause);

    ImporterDeferredProcessing::Pause(inPause);
    PauseSharedWorkQueues(inPause);
    if (const auto renderQueue = GetLowPriorityRenderQueue())
        PauseOrResume(*renderQueue, inPause);
    if (const auto deferredQueue = GetDeferredMediaProcessingQueue())
        PauseOrResume(*deferredQueue, inPause);
    for (const PauseCallbackEntry& entry : control.mCallbacks)
        entry.mCallback(inPause);
}

noxcore::utility::Guid RegisterPauseCallback(const PauseCallback& inCallback)
{
    if (inCallback.empty())
        throw ZEP::NullInterfaceException();
    PauseControl& control = GetPauseControl();
    const noxcore::threads::RecursiveMutexLock lock(control.mMutex);
    const noxcore::utility::Guid id = noxcore::utility::Guid::CreateUnique();
    const PauseCallbackEntry& entry = control.mCallbacks.emplace_back(PauseCallbackEntry{inCallback, id});
    entry.mCallback(control.mPaused);
    return id;
}

bool UnregisterPauseCallback(const noxcore::utility::Guid& inID)
{
    PauseControl& control = GetPauseControl();
    const noxcore::threads::RecursiveMutexLock lock(control.mMutex);
    const auto found = std::find_if(control.mCallbacks.begin(), control.mCallbacks.end(),
                                    [&](const PauseCallbackEntry& inEntry) { return inEntry.mID == inID; });
    if (found == control.mCallbacks.end())
        return false;
    control.mCallbacks.erase(found);
    return true;
}
} // namespace ML
