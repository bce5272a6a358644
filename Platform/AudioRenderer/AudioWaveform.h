#pragma once
// The waveform of an audio source: for a time range and a number of display points, one peak pair {maximum,
// minimum} per point and delivered channel. An audio source hands out a new waveform over itself
// (IAudioSource::GetAudioWaveform); the waveform makes the result buffers and is asked for ranges.
//
//     ZEP::InterfaceRef<AR::IAudioWaveform> waveform;
//     source->GetAudioWaveform(waveform);
//     const ZEP::InterfaceRef<AR::IAudioWaveformGenerator> generator(waveform);
//     const auto buffer = generator->CreateBuffer(1200, station);
//     generator->RequestWaveform(start, end, buffer, false);   // AudioWaveformUpdate to the station when delivered
//
// A request delivers at once, on the caller's thread, what the waveform has cached, and queues the rest on the
// waveform queue (AudioWaveformQueue.h), whose thread builds it and calls GenerateWaveform again.
//
// A buffer serves one request: peaks below its valid count are never written again, so that a reader may read them
// while the rest is delivered. Another range, resolution or channel selection takes a new buffer (CreateBuffer).
//
// Ownership: the waveform holds its source until Detach; buffers and gate holders are shared by reference.
// Threads: any thread may call every operation; one request at a time delivers into a buffer.
#include "AudioRenderer/AudioWaveformBuffer.h"
#include "Core/Gate.h"
#include "Core/ImmutableString.h"
#include "Core/Result.h"
#include "Foundation/Object.h"
#include "MediaTypes/TickTime.h"

#include <cstdint>

namespace AR
{
/// Results of waveform generation.
constexpr noxcore::Result kResultWaveformAborted = noxcore::MakeResult(0xA0070001);  // queue aborting, or given up
constexpr noxcore::Result kResultWaveformNoSource = noxcore::MakeResult(0xA0070002); // or not processed that far
constexpr noxcore::Result kResultWaveformBeyondProgress = noxcore::MakeResult(0xA0070003); // peaks not made yet
constexpr noxcore::Result kResultWaveformAudioNotReady = noxcore::MakeResult(0xA0070004);  // not prefetched
constexpr noxcore::Result kResultWaveformNotCached = noxcore::MakeResult(0xA0070005);      // a cache-only pass
/// An empty or negative range, or a resolution that is zero, negative or not a number (the value is shared with the
/// general "busy" result).
constexpr noxcore::Result kResultWaveformBadRequest = noxcore::MakeResult(0xA00F0001);

/// What a generation that could not deliver everything still needs, so that the waveform queue can make it ready
/// and try again.
struct AudioWaveformNeed
{
    /// With kResultWaveformAudioNotReady: the source time from which audio must be prefetched, and the time up to
    /// which the request needs it (two chunks beyond the last requested one, plus one read).
    noxmediatypes::TickTime mAudioFrom;
    noxmediatypes::TickTime mAudioUntil;
    /// The build stopped where the source's processing (a conform, a render) has got to: more comes later.
    bool mAwaitsProcessing = false;
};

/// A gate that a queued request opens once it has ended, whether it delivered or not, so that a caller may wait.
class IAudioWaveformWaitableGateHolder : public ZEP::ZEPUnknown
{
public:
    ZEP_INTERFACE(IAudioWaveformWaitableGateHolder, ZEP::ZEPUnknown, "{0e5b7c31-4a2d-4f86-9c1e-7b3d5a8f2e64}")

    virtual noxcore::threads::Gate& GetGate() = 0;
};

/// A holder of a closed gate.
NOX_PLATFORM_API ZEP::InterfaceRef<IAudioWaveformWaitableGateHolder> CreateAudioWaveformGateHolder();

class IAudioWaveform : public ZEP::ZEPUnknown
{
public:
    ZEP_INTERFACE(IAudioWaveform, ZEP::ZEPUnknown, "{6a1f4e92-3b7c-4d05-8e61-c2a9d4b7f318}")

    /// Source time per display time; exactly 0.0 changes nothing.
    virtual void SetSpeed(double inSpeed) = 0;
    /// Delivers only this channel (-1: all channels); a channel that the source does not have changes nothing.
    virtual void SetChannel(std::int32_t inChannel) = 0;
};

class IAudioWaveformGenerator : public ZEP::ZEPUnknown
{
public:
    ZEP_INTERFACE(IAudioWaveformGenerator, ZEP::ZEPUnknown, "{c47d2b18-9e3f-4a60-b5d2-8f1e6c0a9b73}")

    /// A buffer for inPeakCount peaks of the delivered channels (one when a channel is selected), all silent, whose
    /// updates go to inStation.
    virtual ZEP::InterfaceRef<IAudioWaveformBuffer> CreateBuffer(
        std::uint64_t inPeakCount, const noxcore::utility::ImmutableString& inStation) = 0;
    /// RequestWaveformWithGate without a gate. inReserved is handed through and not read.
    virtual void RequestWaveform(const noxmediatypes::TickTime& inStart, const noxmediatypes::TickTime& inEnd,
                                 ZEP::InterfaceRef<IAudioWaveformBuffer> inBuffer, bool inReserved) = 0;
    /// Delivers the buffer's peak count over inStart to inEnd (display time): what is cached at once, the rest
    /// through the waveform queue, which opens inGate (may be empty) when it has ended. Nothing when inStart is not
    /// before inEnd, or the buffer is complete or pending.
    virtual void RequestWaveformWithGate(const noxmediatypes::TickTime& inStart, const noxmediatypes::TickTime& inEnd,
                                         ZEP::InterfaceRef<IAudioWaveformBuffer> inBuffer,
                                         ZEP::InterfaceRef<IAudioWaveformWaitableGateHolder> inGate,
                                         bool inReserved) = 0;
    /// Delivers inPeakCount peaks over inStart to inEnd into inBuffer, chunk by chunk, raising its valid count as
    /// it goes; with inCacheOnly only from chunks built before. 0, and AudioWaveformUpdate posted, when every peak
    /// is delivered; a failure keeps what was delivered, posts nothing and says in outNeed (may be null) what it
    /// needs.
    virtual noxcore::Result GenerateWaveform(const noxmediatypes::TickTime& inStart,
                                             const noxmediatypes::TickTime& inEnd, std::uint64_t inPeakCount,
                                             ZEP::InterfaceRef<IAudioWaveformBuffer> inBuffer, bool inCacheOnly,
                                             ZEP::InterfaceRef<IAudioWaveformWaitableGateHolder> inGate,
                                             AudioWaveformNeed* outNeed, bool inReserved) = 0;
    /// Lets the source go; later generations deliver silence and answer kResultWaveformNoSource.
    virtual void Detach() = 0;
    /// Reads into the source's cache the audio that a generation answered kResultWaveformAudioNotReady for, from
    /// inNeed.mAudioFrom on, at most as far as one prefetch window takes. Called on the waveform queue's thread.
    virtual void PrefetchAudio(const AudioWaveformNeed& inNeed) = 0;
};
} // namespace AR
