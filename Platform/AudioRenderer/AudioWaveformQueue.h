#pragma once
// The waveform queue: the one thread of the process on which waveforms (AudioWaveform.h) build what a request did
// not find cached. A request runs GenerateWaveform of its waveform; when that needs audio that is not prefetched,
// the queue has the waveform prefetch it and tries again at once (as long as each try delivers more or reads
// further), and when the source has not been processed that far yet (a conform still runs), it tries again a little
// later and tells the buffer's station of every part that is delivered meanwhile. A request that stops getting
// anywhere, whose buffer is given up, or that the queue drops, ends; its gate (when it has one) is then opened.
//
//     const auto request = AR::AudioWaveformRequest::CreateAudioWaveformRequest(generator, start, end, 1200,
//                                                                             buffer, gate);
//     AR::AudioWaveformQueue::GetQueue().QueueRequest(ZEP::InterfaceRef<AR::IAudioWaveformQueueRequest>(request));
//
// Clear drops every waiting request and stops the running one at its next chunk; Shutdown does the same and lets
// the thread go, which a later request starts again.
//
// Ownership: the queue holds its requests until they end; a request holds its generator, buffer and gate.
// Threads: any thread may call; requests run on the queue's thread, one at a time.
#include "AudioRenderer/AudioWaveform.h"
#include "AudioRenderer/AudioWaveformBuffer.h"
#include "Core/Export.h"
#include "Foundation/Object.h"
#include "MediaTypes/TickTime.h"

#include <cstdint>

namespace AR
{
/// What a request asks of the queue after one run.
enum class WaveformRequestStep
{
    Ended,    // delivered, failed for good, or given up
    RunAgain, // the audio it needs was prefetched: run it again at once
    RunLater, // its source is still being processed: run it again after a while
};

/// A request as the queue runs it.
class IAudioWaveformQueueRequest : public ZEP::ZEPUnknown
{
public:
    ZEP_INTERFACE(IAudioWaveformQueueRequest, ZEP::ZEPUnknown, "{793307D6-FE55-4055-B134-3AAFB14D0A74}")

    /// One run, on the queue's thread.
    virtual WaveformRequestStep Run() = 0;
    /// The request has ended or was dropped: opens its gate. Called once.
    virtual void End() = 0;
};

/// A request of a waveform for one buffer.
class NOX_PLATFORM_API AudioWaveformRequest final : public ZEP::Object<AudioWaveformRequest, IAudioWaveformQueueRequest>
{
public:
    /// inGate may be empty.
    static ZEP::InterfaceRef<AudioWaveformRequest> CreateAudioWaveformRequest(
        ZEP::InterfaceRef<IAudioWaveformGenerator> inGenerator, const noxmediatypes::TickTime& inStart,
        const noxmediatypes::TickTime& inEnd, std::uint64_t inPeakCount,
        ZEP::InterfaceRef<IAudioWaveformBuffer> inBuffer, ZEP::InterfaceRef<IAudioWaveformWaitableGateHolder> inGate);

    WaveformRequestStep Run() override;
    void End() override;

    AudioWaveformRequest(ZEP::InterfaceRef<IAudioWaveformGenerator> inGenerator, const noxmediatypes::TickTime& inStart,
                         const noxmediatypes::TickTime& inEnd, std::uint64_t inPeakCount,
                         ZEP::InterfaceRef<IAudioWaveformBuffer> inBuffer,
                         ZEP::InterfaceRef<IAudioWaveformWaitableGateHolder> inGate);

private:
    /// Counts the runs that delivered nothing new; true when the request should give up.
    bool Stalled(std::uint32_t inLimit);

    const ZEP::InterfaceRef<IAudioWaveformGenerator> mGenerator;
    const noxmediatypes::TickTime mStart;
    const noxmediatypes::TickTime mEnd;
    const std::uint64_t mPeakCount;
    const ZEP::InterfaceRef<IAudioWaveformBuffer> mBuffer;
    const ZEP::InterfaceRef<IAudioWaveformWaitableGateHolder> mGate;
    // Used on the queue's thread only.
    std::uint32_t mMostDelivered = 0;
    std::uint32_t mRunsWithoutGain = 0;
    noxmediatypes::TickTime mFurthestNeed{-1}; // the furthest audio a run has needed prefetched
};

/// The process's waveform queue.
class NOX_PLATFORM_API AudioWaveformQueue
{
public:
    /// Runs inRequest on the queue's thread, after the requests before it.
    void QueueRequest(ZEP::InterfaceRef<IAudioWaveformQueueRequest> inRequest);

    /// The queue, made on first use and kept for the process.
    static AudioWaveformQueue& GetQueue();
    /// A new buffer that wants inPeakCount peaks.
    static ZEP::InterfaceRef<IAudioWaveformBuffer> CreateAudioWaveformBuffer(std::uint64_t inPeakCount);
    /// True while Clear or Shutdown stops the running request; generations poll it.
    static bool IsAborted();
    /// Drops the waiting requests and waits until the running one has stopped (unless called from it).
    static void Clear();
    /// Clear, and the thread is let go; the next request starts it again.
    static void Shutdown();

    struct State;

private:
    AudioWaveformQueue() = default;
};
} // namespace AR
