#include "ML/Inc/Importer/AudioSourceQueue.h"

#include "Core/Trace.h"
#include "Foundation/ClassFactory.h"
#include "Foundation/Singleton.h"
#include "ML/Inc/Importer/AudioWaveform.h"
#include "ML/Inc/Importer/ConformedAudioSourceFile.h"
#include "MediaLayer/SharedExecutors.h"

#include <exception>
#include <utility>

namespace ML
{
namespace
{
ZEP::LazySingleton<AudioSourceQueue> sQueue;
std::atomic<std::uint32_t> sAbortAll{0};
const noxcore::trace::Channel& Trace()
{
    static const noxcore::trace::Channel sTrace("AudioSourceQueue");
    return sTrace;
}

/// Rounds in a row in which admitting changed nothing, after which the runner stops admitting and only steps what it
/// has; later sources are served once those are done.
constexpr int kStableRoundsBeforeStepping = 2;
} // namespace

/// Lets one runner work at a time and keeps the busy gate closed while it does. However the runner ends, it opens
/// the gate and lets the next runner in; a runner that ends by an exception posts a new one for what is left.
class AudioSourceQueue::RunnerGuard
{
public:
    explicit RunnerGuard(AudioSourceQueue& inQueue) : mQueue(inQueue)
    {
        const noxcore::threads::RecursiveMutexLock lock(mQueue.mMutex, "AudioSourceQueue::ProcessNext");
        if (mQueue.mRunnerActive)
            return;
        mQueue.mRunnerActive = true;
        mQueue.mBusyGate.Close();
        mWorking = true;
    }
    ~RunnerGuard()
    {
        if (!mWorking)
            return;
        bool left = false;
        {
            const noxcore::threads::RecursiveMutexLock lock(mQueue.mMutex, "AudioSourceQueue::ProcessNext");
            if (!mEnded)
            {
                mQueue.mRunnerActive = false;
                left = !mQueue.mWaiting.empty() || !mQueue.mRunning.empty();
            }
        }
        mQueue.mBusyGate.Open();
        if (left)
            mQueue.PostRunner();
    }
    RunnerGuard(const RunnerGuard&) = delete;
    RunnerGuard& operator=(const RunnerGuard&) = delete;

    /// False when another runner works: this one has nothing to do, the other serves every source.
    bool IsWorking() const { return mWorking; }

    /// With the queue's mutex held and nothing left: the runner ends, and the next Enqueue's runner may start.
    void EndLocked()
    {
        mQueue.mRunnerActive = false;
        mEnded = true;
    }

private:
    AudioSourceQueue& mQueue;
    bool mWorking = false;
    bool mEnded = false;
};

ZEP::InterfaceRef<AudioSourceQueue> AudioSourceQueue::Instance()
{
    return sQueue.Instance();
}

void AudioSourceQueue::RegisterClass()
{
    ZEP::ClassFactory::RegisterZEPClass(kAudioSourceQueueClassID, "kAudioSourceQueueClassID", "ML::AudioSourceQueue",
                                        ZEP::ZEPGetClassCategories,
                                        [](ZEP::InterfaceRef<ZEP::ZEPUnknown>& outInstance) {
                                            outInstance = ZEP::InterfaceRef<ZEP::ZEPUnknown>(Instance());
                                        });
}

AudioSourceQueue::AudioSourceQueue() = default;
AudioSourceQueue::~AudioSourceQueue() = default;

bool AudioSourceQueue::Enqueue(AudioSourceRef inSource, bool inFront)
{
    if (!inSource)
        throw ZEP::NullInterfaceException();
    const noxcore::utility::Guid group = inSource->GetQueueGroup();
    {
        const noxcore::threads::RecursiveMutexLock lock(mMutex, "AudioSourceQueue::Enqueue");
        const SourceKey key = inSource.Get();
        if (mRunningBySource.contains(key) || mWaitingBySource.contains(key))
            return false;
        const auto place = inFront ? mWaiting.begin() : mWaiting.end();
        const auto waiting = mWaiting.insert(place, Waiting{std::move(inSource), group, {}});
        mWaitingBySource.emplace(key, waiting);
        if (!group.IsNull())
        {
            GroupList& members = mWaitingByGroup[group];
            waiting->inGroup = members.insert(inFront ? members.begin() : members.end(), waiting);
        }
    }
    PostRunner();
    return true;
}

void AudioSourceQueue::PostRunner()
{
    const ZEP::InterfaceRef<AudioSourceQueue> self(this);
    // A shut-down executor drops the runner; the sources wait for the runner of a later Enqueue.
    CreateDeferredMediaProcessingQueue()->Post([self] { self->ProcessNext(); }, kAudioSourceQueueRunnerDelayMs);
}

void AudioSourceQueue::MoveToFront(const AudioSourceRef& inSource)
{
    const noxcore::threads::RecursiveMutexLock lock(mMutex, "AudioSourceQueue::MoveToFront");
    const auto found = mWaitingBySource.find(inSource.Get());
    if (found == mWaitingBySource.end())
        return;
    const WaitingList::iterator waiting = found->second;
    mWaiting.splice(mWaiting.begin(), mWaiting, waiting);
    if (!waiting->group.IsNull())
    {
        GroupList& members = mWaitingByGroup[waiting->group];
        members.splice(members.begin(), members, waiting->inGroup);
    }
}

bool AudioSourceQueue::IsQueued(const AudioSourceRef& inSource)
{
    const noxcore::threads::RecursiveMutexLock lock(mMutex, "AudioSourceQueue::IsQueued");
    const SourceKey key = inSource.Get();
    return mRunningBySource.contains(key) || mWaitingBySource.contains(key);
}

bool AudioSourceQueue::RemoveWaiting(const AudioSourceRef& inSource)
{
    AudioSourceRef leaving; // released after the mutex, as the queue's last reference to the source
    const noxcore::threads::RecursiveMutexLock lock(mMutex, "AudioSourceQueue::RemoveWaiting");
    const auto found = mWaitingBySource.find(inSource.Get());
    if (found == mWaitingBySource.end())
        return false;
    leaving = found->second->source;
    EraseWaitingLocked(found->second);
    return true;
}

void AudioSourceQueue::EraseWaitingLocked(WaitingList::iterator inWaiting)
{
    if (!inWaiting->group.IsNull())
    {
        const auto members = mWaitingByGroup.find(inWaiting->group);
        members->second.erase(inWaiting->inGroup);
        if (members->second.empty())
            mWaitingByGroup.erase(members);
    }
    mWaitingBySource.erase(inWaiting->source.Get());
    mWaiting.erase(inWaiting);
}

void AudioSourceQueue::AdmitLocked(WaitingList::iterator inWaiting)
{
    const SourceKey key = inWaiting->source.Get();
    const auto running = mRunning.insert(mRunning.end(), Running{inWaiting->source, inWaiting->group});
    mRunningBySource.emplace(key, running);
    EraseWaitingLocked(inWaiting);
}

bool AudioSourceQueue::IsAbortAll()
{
    return sAbortAll.load() != 0;
}

void AudioSourceQueue::Startup()
{
    mCancelled.store(0);
    mPauseGate.Open();
}

std::size_t AudioSourceQueue::GetWaitingCount()
{
    const noxcore::threads::RecursiveMutexLock lock(mMutex, "AudioSourceQueue::GetWaitingCount");
    return mWaiting.size();
}

std::size_t AudioSourceQueue::GetRunningCount()
{
    const noxcore::threads::RecursiveMutexLock lock(mMutex, "AudioSourceQueue::GetRunningCount");
    return mRunning.size();
}

bool AudioSourceQueue::IsCancelled() const
{
    return mCancelled.load() != 0;
}

// The runner

void AudioSourceQueue::ProcessNext()
{
    RunnerGuard runner(*this);
    if (!runner.IsWorking())
        return;
    std::vector<AudioSourceRef> stepping;
    int stableRounds = 0;
    for (;;)
    {
        if (stableRounds < kStableRoundsBeforeStepping)
        {
            const std::vector<AudioSourceRef> previous = std::move(stepping); // released after the mutex
            const noxcore::threads::RecursiveMutexLock lock(mMutex, "AudioSourceQueue::ProcessNext");
            const std::size_t before = previous.size();
            AdmitWaiting();
            stepping.clear();
            for (const Running& running : mRunning)
                stepping.push_back(running.source);
            stableRounds = stepping.size() == before ? stableRounds + 1 : 0;
        }
        StepRunning(stepping);
        if (stepping.empty())
        {
            const noxcore::threads::RecursiveMutexLock lock(mMutex, "AudioSourceQueue::ProcessNext");
            if (mWaiting.empty() && mRunning.empty())
            {
                runner.EndLocked();
                return;
            }
            stableRounds = 0;
        }
    }
}

void AudioSourceQueue::AdmitWaiting()
{
    if (mRunning.empty() && !mWaiting.empty())
        AdmitLocked(mWaiting.begin());
    if (mRunning.empty() || mWaiting.empty())
        return;
    const noxcore::utility::Guid group = mRunning.front().group;
    if (group.IsNull())
        return;
    // In waiting order; each admission takes the source out of its group's list, and the last one the list.
    for (auto members = mWaitingByGroup.find(group); members != mWaitingByGroup.end();
         members = mWaitingByGroup.find(group))
        AdmitLocked(members->second.front());
}

void AudioSourceQueue::StepRunning(std::vector<AudioSourceRef>& ioSources)
{
    std::erase_if(ioSources, [this](const AudioSourceRef& inSource) {
        if (!StepSource(inSource))
            return false;
        DropRunning(inSource);
        return true;
    });
}

bool AudioSourceQueue::StepSource(const AudioSourceRef& inSource)
{
    if (!inSource)
        throw ZEP::NullInterfaceException();
    const auto ended = [&] { return inSource->IsProcessingReleased() || IsCancelled(); };
    try
    {
        if (!ended())
        {
            mPauseGate.PassThrough(noxcore::threads::Gate::kWaitForever);
            if (!ended())
                return inSource->ProcessStep(false, {}) != kProcessStep_More;
        }
        inSource->FinishProcessingOnce();
    }
    catch (const std::exception& inError)
    {
        // A source that throws leaves the queue; the others go on.
        Trace().Write("a source's processing threw: ", inError.what());
    }
    catch (...)
    {
        Trace().Write("a source's processing threw");
    }
    return true;
}

void AudioSourceQueue::DropRunning(const AudioSourceRef& inSource)
{
    Running leaving; // released after the mutex
    const noxcore::threads::RecursiveMutexLock lock(mMutex, "AudioSourceQueue::DropRunning");
    const auto found = mRunningBySource.find(inSource.Get());
    if (found == mRunningBySource.end())
        return;
    leaving = std::move(*found->second);
    mRunning.erase(found->second);
    mRunningBySource.erase(found);
}

// IAudioSourceQueue

void AudioSourceQueue::Pause(bool inPause)
{
    mCancelled.store(0);
    if (inPause)
        mPauseGate.Close();
    else
        mPauseGate.Open();
}

void AudioSourceQueue::PostConformationInitStarted()
{
    ConformedAudioSourceFile::PostInitStarted();
}

void AudioSourceQueue::PostConformationInitEnded()
{
    ConformedAudioSourceFile::PostInitEnded();
}

void AudioSourceQueue::SetAbortAll(bool inAbort)
{
    sAbortAll.store(inAbort ? 1 : 0);
}

void AudioSourceQueue::CancelAll(bool inShutdown)
{
    mCancelled.store(1);
    mPauseGate.Open();
    // Waveforms read the sources' audio and peaks: their queue stops with the sources' work.
    if (inShutdown)
        AudioWaveform::ShutdownWaveformQueue();
    else
        AudioWaveform::ClearWaveformQueue();
    WaitingList taken;
    {
        const noxcore::threads::RecursiveMutexLock lock(mMutex, "AudioSourceQueue::CancelAll");
        taken.swap(mWaiting);
        mWaitingBySource.clear();
        mWaitingByGroup.clear();
    }
    // Waiting and running are apart, so every taken source is one that no runner holds.
    for (const Waiting& waiting : taken)
        waiting.source->FinishProcessingOnce();
    // The running sources are finished by the runner, which sees the cancellation at its next step.
    mBusyGate.PassThrough(noxcore::threads::Gate::kWaitForever);
}

ZEP::InterfaceRef<AudioSourceQueue> AudioSourceQueue::GetRef()
{
    return ZEP::InterfaceRef<AudioSourceQueue>(this);
}
} // namespace ML
