#include "AudioRenderer/AudioWaveformQueue.h"

#include "AudioRenderer/AudioWaveformMessages.h"
#include "Core/Executor.h"
#include "Messaging/StationUtils.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace AR
{
namespace
{
/// How long a request whose source is still being processed waits before it runs again.
constexpr std::uint32_t kProcessingRetryDelayMs = 250;
/// Runs in a row that deliver nothing new before a request gives up: for a source being processed, ten seconds
/// without progress (its processing is paused or has stopped; the source's change notice asks again later); for
/// audio that a prefetch does not bring, a few runs (the source cannot read it).
constexpr std::uint32_t kProcessingRunsWithoutGain = 40;
constexpr std::uint32_t kPrefetchRunsWithoutGain = 3;

class GateHolder final : public ZEP::Object<GateHolder, IAudioWaveformWaitableGateHolder>
{
public:
    noxcore::threads::Gate& GetGate() override { return mGate; }

private:
    noxcore::threads::Gate mGate{false};
};

void PostUpdate(IAudioWaveformBuffer& inBuffer)
{
    const noxcore::utility::ImmutableString station = inBuffer.GetStation();
    if (!station.IsEmpty())
        ZEP::StationUtils::PostMessageToUIThread(station, AudioWaveformUpdate(inBuffer.GetID()), false);
}
} // namespace

ZEP::InterfaceRef<IAudioWaveformWaitableGateHolder> CreateAudioWaveformGateHolder()
{
    return ZEP::MakeObject<GateHolder>();
}

// Requests

AudioWaveformRequest::AudioWaveformRequest(ZEP::InterfaceRef<IAudioWaveformGenerator> inGenerator,
                                           const noxmediatypes::TickTime& inStart, const noxmediatypes::TickTime& inEnd,
                                           std::uint64_t inPeakCount, ZEP::InterfaceRef<IAudioWaveformBuffer> inBuffer,
                                           ZEP::InterfaceRef<IAudioWaveformWaitableGateHolder> inGate)
    : mGenerator(std::move(inGenerator)), mStart(inStart), mEnd(inEnd), mPeakCount(inPeakCount),
      mBuffer(std::move(inBuffer)), mGate(std::move(inGate))
{
}

ZEP::InterfaceRef<AudioWaveformRequest> AudioWaveformRequest::CreateAudioWaveformRequest(
    ZEP::InterfaceRef<IAudioWaveformGenerator> inGenerator, const noxmediatypes::TickTime& inStart,
    const noxmediatypes::TickTime& inEnd, std::uint64_t inPeakCount, ZEP::InterfaceRef<IAudioWaveformBuffer> inBuffer,
    ZEP::InterfaceRef<IAudioWaveformWaitableGateHolder> inGate)
{
    if (!inGenerator || !inBuffer)
        throw ZEP::NullInterfaceException();
    return ZEP::MakeObject<AudioWaveformRequest>(std::move(inGenerator), inStart, inEnd, inPeakCount,
                                                 std::move(inBuffer), std::move(inGate));
}

bool AudioWaveformRequest::Stalled(std::uint32_t inLimit)
{
    const std::uint32_t delivered = mBuffer->GetValidPeakCount();
    if (delivered > mMostDelivered)
    {
        mMostDelivered = delivered;
        mRunsWithoutGain = 0;
        PostUpdate(*mBuffer); // the display fills in while the rest is made
        return false;
    }
    return ++mRunsWithoutGain > inLimit;
}

WaveformRequestStep AudioWaveformRequest::Run()
{
    if (!mBuffer->IsStillRequested())
        return WaveformRequestStep::Ended;
    AudioWaveformNeed need;
    const noxcore::Result result =
        mGenerator->GenerateWaveform(mStart, mEnd, mPeakCount, mBuffer, false, mGate, &need, false);
    if (result >= 0 || !mBuffer->IsStillRequested())
        return WaveformRequestStep::Ended;
    if (result == kResultWaveformAudioNotReady)
    {
        // A point over more audio than one prefetch brings is built over several runs before it is delivered: each
        // run that reads further than the one before gets somewhere.
        if (need.mAudioFrom > mFurthestNeed)
        {
            mFurthestNeed = need.mAudioFrom;
            mRunsWithoutGain = 0;
        }
        if (Stalled(kPrefetchRunsWithoutGain))
            return WaveformRequestStep::Ended;
        mGenerator->PrefetchAudio(need);
        return WaveformRequestStep::RunAgain;
    }
    if (need.mAwaitsProcessing && !Stalled(kProcessingRunsWithoutGain))
        return WaveformRequestStep::RunLater;
    return WaveformRequestStep::Ended;
}

void AudioWaveformRequest::End()
{
    if (mGate)
        mGate->GetGate().Open();
}

// The queue

struct AudioWaveformQueue::State
{
    struct Entry
    {
        ZEP::InterfaceRef<IAudioWaveformQueueRequest> request;
        std::uint64_t epoch = 0; // of the queue when it was queued: a Clear since then drops it
    };

    std::mutex mutex;
    std::condition_variable changed; // the running count or the aborted flag changed
    std::deque<Entry> waiting;       // guarded by mutex
    std::deque<Entry> later;         // guarded by mutex: waiting out the retry delay, oldest first
    std::uint64_t epoch = 0;         // guarded by mutex; raised by every Clear
    std::uint32_t running = 0;       // guarded by mutex
    std::thread::id runner;          // guarded by mutex: the thread of the running request
    bool threadReleased = false;     // guarded by mutex: Shutdown let the thread go
    std::atomic<bool> aborted{false};
    const std::shared_ptr<noxcore::threads::Executor> executor =
        std::make_shared<noxcore::threads::AsyncThreadedExecutor>(1, "AudioWaveformQueue");

    /// Posts a runner, which runs the first waiting request.
    void PostRunner(std::uint32_t inDelayMs = noxcore::threads::kNoDelay)
    {
        executor->Post([this] { RunNext(); }, inDelayMs);
    }

    void RunNext()
    {
        Entry entry;
        {
            std::unique_lock lock(mutex);
            // A Clear that stops the running request lets no other start before it is done.
            changed.wait(lock, [this] { return !aborted.load(); });
            if (waiting.empty())
                return;
            entry = std::move(waiting.front());
            waiting.pop_front();
            ++running;
            runner = std::this_thread::get_id();
        }
        WaveformRequestStep step = WaveformRequestStep::Ended;
        try
        {
            step = entry.request->Run();
        }
        catch (...)
        {
            // A generation that throws (a missing object) ends its request; the queue goes on.
        }
        {
            const std::lock_guard lock(mutex);
            --running;
            runner = {};
            changed.notify_all();
        }
        switch (step)
        {
        case WaveformRequestStep::Ended:
            entry.request->End();
            break;
        case WaveformRequestStep::RunAgain:
            RunAgain(std::move(entry));
            break;
        case WaveformRequestStep::RunLater:
            RunLater(std::move(entry));
            break;
        }
    }

    /// Parks a request for the retry delay. Every parked request has a delayed promotion of its own; as the delay is
    /// the same for all, each promotion takes the oldest one.
    void RunLater(Entry inEntry)
    {
        {
            const std::lock_guard lock(mutex);
            if (inEntry.epoch == epoch)
            {
                later.push_back(std::move(inEntry));
                executor->Post([this] { PromoteOldest(); }, kProcessingRetryDelayMs);
                return;
            }
        }
        inEntry.request->End();
    }

    void PromoteOldest()
    {
        const std::lock_guard lock(mutex);
        if (later.empty())
            return; // taken by a Clear
        waiting.push_back(std::move(later.front()));
        later.pop_front();
        PostRunner();
    }

    /// Puts a request back in front, unless a Clear came since it was queued; then it ends.
    void RunAgain(Entry inEntry)
    {
        {
            const std::lock_guard lock(mutex);
            if (inEntry.epoch == epoch)
            {
                waiting.push_front(std::move(inEntry));
                PostRunner();
                return;
            }
        }
        inEntry.request->End();
    }

    void Clear()
    {
        std::deque<Entry> taken;
        {
            std::unique_lock lock(mutex);
            ++epoch;
            taken.swap(waiting);
            for (Entry& entry : later)
                taken.push_back(std::move(entry));
            later.clear();
            if (runner != std::this_thread::get_id())
            {
                aborted.store(true);
                changed.wait(lock, [this] { return running == 0; });
                aborted.store(false);
                changed.notify_all();
            }
        }
        for (Entry& entry : taken)
            entry.request->End();
    }
};

namespace
{
AudioWaveformQueue::State& QueueState()
{
    // Never destroyed, so that a request that ends late still finds the queue.
    static auto* const sState = new AudioWaveformQueue::State();
    return *sState;
}
} // namespace

void AudioWaveformQueue::QueueRequest(ZEP::InterfaceRef<IAudioWaveformQueueRequest> inRequest)
{
    if (!inRequest)
        throw ZEP::NullInterfaceException();
    State& state = QueueState();
    const std::lock_guard lock(state.mutex);
    if (state.threadReleased)
    {
        state.executor->Startup();
        state.threadReleased = false;
    }
    state.waiting.push_back({std::move(inRequest), state.epoch});
    state.PostRunner();
}

AudioWaveformQueue& AudioWaveformQueue::GetQueue()
{
    static AudioWaveformQueue sQueue;
    return sQueue;
}

ZEP::InterfaceRef<IAudioWaveformBuffer> AudioWaveformQueue::CreateAudioWaveformBuffer(std::uint64_t inPeakCount)
{
    return AR::CreateAudioWaveformBuffer(inPeakCount);
}

bool AudioWaveformQueue::IsAborted()
{
    return QueueState().aborted.load();
}

void AudioWaveformQueue::Clear()
{
    QueueState().Clear();
}

void AudioWaveformQueue::Shutdown()
{
    State& state = QueueState();
    state.Clear();
    const std::lock_guard lock(state.mutex);
    noxcore::threads::ShutdownExecutor(*state.executor);
    state.threadReleased = true;
}
} // namespace AR
