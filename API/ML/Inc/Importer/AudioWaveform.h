#pragma once
// The waveform of one of the library's audio sources (AR::IAudioWaveform, AudioRenderer/AudioWaveform.h): for a
// time range and a number of display points it delivers, per channel, one peak pair {maximum, minimum} per point.
// Point g of a request covers the source time from g to g + 1 peak durations, and its peak holds every sample frame
// that this span touches (a frame that the boundary cuts belongs to both points; at less than a frame per point,
// neighbours repeat the frame's value).
//
//     ZEP::InterfaceRef<AR::IAudioWaveform> waveform;
//     source->GetAudioWaveform(waveform);            // ML::AudioWaveform::Create over the source
//
// Peaks are built and cached in chunks of kChunkPeaks points for each peak duration and channel selection; a chunk
// is reduced from the source's peak file (or from the peaks that the source tells) once a point spans at least the
// 256 frames of a peak-file entry, and from the source's prefetched audio otherwise. A chunk is never rebuilt while
// it is cached: a source whose data changes tells waveform users so (AR::AudioWaveformChangedMessage), and they ask
// a new waveform.
//
// Ownership: the waveform holds its source until Detach, and its chunk cache, which the media manager may empty.
// Threads: any thread. Requests read the cache on the caller's thread; chunks are built on the waveform queue's
// thread. mSourceMutex guards the source references; mGenerationMutex is held around a generation's look at them;
// Detach takes the first, then the second, and nothing takes them in the other order. The chunk cache has a lock of
// its own, and the process-wide scratch buffer of the reads is held under its own lock for one build at a time.
#include "AudioRenderer/AudioSource.h"
#include "AudioRenderer/AudioWaveform.h"
#include "AudioRenderer/AudioWaveformBuffer.h"
#include "Core/RecursiveMutex.h"
#include "Core/Result.h"
#include "Foundation/Object.h"
#include "IntakeHub/Export.h"
#include "ML/Inc/Importer/AudioSourceImpl.h"
#include "MediaFramework/MediaMap.h"
#include "MediaTypes/FrameRate.h"
#include "MediaTypes/TickTime.h"

#include <atomic>
#include <cstdint>
#include <tuple>

namespace ML
{
class INTAKEHUB_API AudioWaveform final
    : public ZEP::Object<AudioWaveform, AR::IAudioWaveform, AR::IAudioWaveformGenerator, ZEP::IWeakReferenceCapable>
{
public:
    /// Points of one cached chunk.
    static constexpr std::uint32_t kChunkPeaks = 128;
    /// Sample frames of one read of the audio route, and the frames the shared scratch buffer holds.
    static constexpr std::uint32_t kReadFrames = 16384;

    /// A chunk's place in the cache. mSerial is the cache's entry number and takes no part in the order.
    struct AudioWaveformDataKey
    {
        std::uint64_t mChunkIndex = 0;
        std::uint64_t mSerial = 0;
        std::int64_t mPeakTicks = 0;        // peak duration, in ticks of source time
        std::int32_t mSelectedChannel = -1; // the chunk's shape: one channel, or all (-1)
    };
    /// Keys in order of peak duration, then channel selection, then chunk.
    struct AudioWaveformDataSearcher
    {
        bool operator()(const AudioWaveformDataKey& inLeft, const AudioWaveformDataKey& inRight) const
        {
            return std::tie(inLeft.mPeakTicks, inLeft.mSelectedChannel, inLeft.mChunkIndex) <
                   std::tie(inRight.mPeakTicks, inRight.mSelectedChannel, inRight.mChunkIndex);
        }
    };
    /// A built chunk: kChunkPeaks peaks of each delivered channel.
    using AudioWaveformData = ZEP::InterfaceRef<AR::IAudioWaveformBuffer>;
    using ChunkCache = MF::MediaMap<AudioWaveformDataKey, AudioWaveformData, AudioWaveformDataSearcher>;

    /// A waveform over one of the library's sources (conformed, imported, rendered, null). An empty source throws
    /// ZEP::NullInterfaceException.
    static ZEP::InterfaceRef<AR::IAudioWaveform> Create(AudioSourceRef inSource);
    /// A waveform over a source of generated audio (the synthetic audio source), read through its
    /// AR::IAsyncAudioSource and, when it offers it, its AR::IPeakAudioSource. An empty source, or one that is not an
    /// AR::IAsyncAudioSource and MF::ISource, throws ZEP::NullInterfaceException.
    static ZEP::InterfaceRef<AR::IAudioWaveform> CreateSynthetic(ZEP::InterfaceRef<AR::IAudioSource> inSource);

    /// Drops the requests that wait on the waveform queue and stops the running one; the audio source queue's
    /// CancelAll calls it.
    static void ClearWaveformQueue();
    /// The same, and the queue's thread is let go until the next request.
    static void ShutdownWaveformQueue();

    // AR::IAudioWaveform
    void SetSpeed(double inSpeed) override;
    void SetChannel(std::int32_t inChannel) override;

    // AR::IAudioWaveformGenerator
    ZEP::InterfaceRef<AR::IAudioWaveformBuffer> CreateBuffer(
        std::uint64_t inPeakCount, const noxcore::utility::ImmutableString& inStation) override;
    void RequestWaveform(const noxmediatypes::TickTime& inStart, const noxmediatypes::TickTime& inEnd,
                         ZEP::InterfaceRef<AR::IAudioWaveformBuffer> inBuffer, bool inReserved) override;
    void RequestWaveformWithGate(const noxmediatypes::TickTime& inStart, const noxmediatypes::TickTime& inEnd,
                                 ZEP::InterfaceRef<AR::IAudioWaveformBuffer> inBuffer,
                                 ZEP::InterfaceRef<AR::IAudioWaveformWaitableGateHolder> inGate,
                                 bool inReserved) override;
    noxcore::Result GenerateWaveform(const noxmediatypes::TickTime& inStart, const noxmediatypes::TickTime& inEnd,
                                     std::uint64_t inPeakCount, ZEP::InterfaceRef<AR::IAudioWaveformBuffer> inBuffer,
                                     bool inCacheOnly, ZEP::InterfaceRef<AR::IAudioWaveformWaitableGateHolder> inGate,
                                     AR::AudioWaveformNeed* outNeed, bool inReserved) override;
    void Detach() override;
    void PrefetchAudio(const AR::AudioWaveformNeed& inNeed) override;

    /// An added reference to the waveform.
    ZEP::InterfaceRef<AudioWaveform> GetRef() { return ZEP::InterfaceRef<AudioWaveform>(this); }
    /// Empties inBuffer's channel vectors and gives it inPeakCount silent peaks of each delivered channel.
    void PrepareBuffer(AR::IAudioWaveformBuffer& inBuffer, std::uint64_t inPeakCount) const;
    /// Chunks in the cache.
    std::size_t GetCachedChunkCount() const { return mChunks->GetCount(); }

    AudioWaveform();

private:
    /// What one build reads: the sources as they were when the generation looked, and the resolution.
    struct BuildContext;
    class Builder;

    void Init(AudioSourceRef inSource);
    void InitSynthetic(ZEP::InterfaceRef<AR::IAudioSource> inSource);

    /// Builds chunk inChunk of inContext's resolution into outChunk; a failure says in ioNeed what it needs.
    noxcore::Result BuildChunk(const BuildContext& inContext, std::uint64_t inChunk,
                               ZEP::InterfaceRef<AR::IAudioWaveformBuffer>& outChunk, AR::AudioWaveformNeed& ioNeed);
    /// The channel vectors of a buffer for inSelectedChannel.
    std::uint32_t DeliveredChannels(std::int32_t inSelectedChannel) const;

    mutable noxcore::threads::RecursiveMutex mSourceMutex;
    mutable noxcore::threads::RecursiveMutex mGenerationMutex;
    AudioSourceRef mFileSource;                           // guarded by mSourceMutex and mGenerationMutex
    ZEP::InterfaceRef<AR::IAudioSource> mSyntheticSource; // guarded by mSourceMutex and mGenerationMutex
    noxmediatypes::FrameRate mTicksPerSample{5760000};    // guarded by mGenerationMutex: refreshed by each generation
    std::uint32_t mChannelCount = 0;                      // set by Init
    std::atomic<double> mSpeed{1.0};
    std::atomic<std::int32_t> mSelectedChannel{-1};
    const ZEP::InterfaceRef<ChunkCache> mChunks;
};
} // namespace ML
