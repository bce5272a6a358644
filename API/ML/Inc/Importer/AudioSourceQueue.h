#pragma once
// The process-wide work queue that runs the background processing of audio sources: conforming, peak generation,
// rendering. A source asks through its own hooks (AR::IAudioSourceFile::QueueProcessing and its siblings,
// AudioSourceImpl.h); the queue keeps a waiting list and a running set, and each successful Enqueue posts a runner to
// the deferred media processing executor (MediaLayer/SharedExecutors.h) 250 ms later. One runner works at a time: it
// admits the front waiting source together with every waiting source of the same queue group, gives each running
// source one processing step in turn, drops those that are done, and ends when nothing is left.
//
//     const auto queue = ML::AudioSourceQueue::Instance();
//     queue->Pause(true);       // steps inside run to their end; the next one waits
//     queue->CancelAll(true);   // at shutdown: every source is finished, and this returns once no runner works
//     queue->Startup();         // a new start-up: the queue takes work again
//
// Ownership: the queue holds the sources that wait or run; each source holds the queue. The one instance lives while
// anyone holds it and is built afresh on the next use after its last release.
// Threads: any thread. mMutex guards the lists and is never held during a step, a finish, a gate wait or a post.
// A source whose step throws leaves the queue and the others go on; whatever else ends a runner, it opens the busy
// gate and lets the next runner in.
#include "Core/Gate.h"
#include "Core/Guid.h"
#include "Core/RecursiveMutex.h"
#include "Foundation/Object.h"
#include "IntakeHub/Export.h"
#include "ML/Inc/Importer/AudioSourceImpl.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

namespace ML
{
/// The class ID under which the host creates the queue (the create function hands out the one instance).
constexpr noxcore::utility::Guid kAudioSourceQueueClassID =
    noxcore::utility::Guid::FromString("{906e2354-35b8-4988-82dc-5867839c6200}");

/// The delay with which each Enqueue posts its runner.
constexpr std::uint32_t kAudioSourceQueueRunnerDelayMs = 250;

class AudioSourceQueue;

class IAudioSourceQueue : public ZEP::ZEPUnknown
{
public:
    ZEP_INTERFACE(IAudioSourceQueue, ZEP::ZEPUnknown, "{FE66652C-5788-450A-8E3D-87D5B21C2B86}")

    /// Closes (true) or opens the pause gate; either way a cancellation is cleared.
    virtual void Pause(bool inPause) = 0;
    /// Tell the conformed-audio station that conforming is being set up, and that it has been.
    virtual void PostConformationInitStarted() = 0;
    virtual void PostConformationInitEnded() = 0;
    /// Sets the process-wide abort-all flag, which only ProcessNow reads.
    virtual void SetAbortAll(bool inAbort) = 0;
    /// Finishes every waiting source, makes the runner finish the running ones, and waits until no runner works.
    /// inShutdown: the application is going down. Sources queued afterwards are finished without a step until
    /// Pause or Startup.
    virtual void CancelAll(bool inShutdown) = 0;
    virtual ZEP::InterfaceRef<AudioSourceQueue> GetRef() = 0;
};

class INTAKEHUB_API AudioSourceQueue final : public ZEP::Object<AudioSourceQueue, IAudioSourceQueue>
{
public:
    ZEP_CLASS_ID("{98D6AF31-5723-4DAC-BD9F-6F5AE621C369}")

    /// The one queue, built on first use.
    static ZEP::InterfaceRef<AudioSourceQueue> Instance();
    /// Registers the queue with the class factory under kAudioSourceQueueClassID ("ML::AudioSourceQueue").
    static void RegisterClass();

    AudioSourceQueue();
    ~AudioSourceQueue() override;

    /// Adds a source that is neither waiting nor running, at the front or the back of the waiting list, and posts
    /// a runner; false (and no runner) when it is queued already.
    bool Enqueue(AudioSourceRef inSource, bool inFront);
    /// Moves a waiting source to the front; running and unqueued sources are left alone.
    void MoveToFront(const AudioSourceRef& inSource);
    /// Waiting or running.
    bool IsQueued(const AudioSourceRef& inSource);
    /// Takes a waiting source out; false when it was not waiting (also when it runs).
    bool RemoveWaiting(const AudioSourceRef& inSource);
    static bool IsAbortAll();
    /// Clears a cancellation left by an earlier shutdown and opens the pause gate: called by a new start-up.
    void Startup();

    /// Number of waiting sources, and of running ones.
    std::size_t GetWaitingCount();
    std::size_t GetRunningCount();

    // IAudioSourceQueue
    void Pause(bool inPause) override;
    void PostConformationInitStarted() override;
    void PostConformationInitEnded() override;
    void SetAbortAll(bool inAbort) override;
    void CancelAll(bool inShutdown) override;
    ZEP::InterfaceRef<AudioSourceQueue> GetRef() override;

private:
    using SourceKey = const AudioSourceImpl*; // a source's identity
    struct Waiting;
    using WaitingList = std::list<Waiting>;
    using GroupList = std::list<WaitingList::iterator>;
    struct Waiting
    {
        AudioSourceRef source;
        noxcore::utility::Guid group; // taken once, at Enqueue; null: no group
        GroupList::iterator inGroup;  // its place in mWaitingByGroup[group], for a non-null group
    };
    struct Running
    {
        AudioSourceRef source;
        noxcore::utility::Guid group;
    };
    using RunningList = std::list<Running>;
    class RunnerGuard;

    void ProcessNext();
    void AdmitWaiting();
    void AdmitLocked(WaitingList::iterator inWaiting);
    void EraseWaitingLocked(WaitingList::iterator inWaiting);
    void StepRunning(std::vector<AudioSourceRef>& ioSources);
    bool StepSource(const AudioSourceRef& inSource);
    void DropRunning(const AudioSourceRef& inSource);
    void PostRunner();
    bool IsCancelled() const;

    noxcore::threads::RecursiveMutex mMutex;
    // The waiting list in serving order and the running set in admission order, each with an index by source, and
    // the waiting sources by queue group, so that queueing, removal, admission and membership cost the same however
    // many sources there are.
    WaitingList mWaiting;                                                  // guarded by mMutex
    std::unordered_map<SourceKey, WaitingList::iterator> mWaitingBySource; // guarded by mMutex
    std::unordered_map<noxcore::utility::Guid, GroupList> mWaitingByGroup; // guarded by mMutex
    RunningList mRunning;                                                  // guarded by mMutex
    std::unordered_map<SourceKey, RunningList::iterator> mRunningBySource; // guarded by mMutex
    bool mRunnerActive = false;                                            // guarded by mMutex

    noxcore::threads::Gate mPauseGate{true}; // closed while paused
    noxcore::threads::Gate mBusyGate{true};  // closed while a runner works
    std::atomic<std::uint32_t> mCancelled{0};
};
} // namespace ML
