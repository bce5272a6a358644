#pragma once
// The audio source of synthetic media: the audio that a plug-in makes instead of reading it from a file. The
// synthetic importer hands one out for each audio stream (SyntheticImporter::CreateSourceForStream). It reads the
// importer's stream in blocks of kAudioBlockFrames and keeps them in a block cache that the media manager may empty
// when memory runs short; it conforms nothing and writes no file.
//
//     const ZEP::InterfaceRef<AR::IAudioSource> source = ML::SyntheticAudioSource::Create(stream, settings, rate);
//     source->GetAudio({}, buffer, start, false);
//
// A read that the stream fails is answered with that failure and silence, and nothing of it is kept, so that the
// next read asks the stream again. A stream of a channel type that names a layout is served in that layout; any
// other stream (channel type "other") in its own, so that it keeps its channels. A stream at another rate than the
// one asked for is resampled to it, block by block, so that its blocks join as one pass over the stream would;
// where no resampler converts between the two rates, the source serves the stream's own rate, and says so
// (GetFrameRate), rather than play the stream's samples at the wrong speed.
//
// Ownership: the source holds its stream and owns its block cache; blocks are shared buffers that stay valid while
// a reader holds one, even after the cache let it go.
// Threads: the shape is set by Create and never changes. Any thread may read; the cache has its own lock, and
// mReadMutex keeps the resampler to one block at a time. Only one thread at a time may use
// GetPrefetchedAudioRealTime, which works in members of the source and allocates nothing.
#include "AudioRenderer/AsyncAudioSource.h"
#include "AudioRenderer/AudioBuffer.h"
#include "AudioRenderer/AudioResampler.h"
#include "AudioRenderer/AudioSource.h"
#include "Foundation/Object.h"
#include "IntakeHub/Export.h"
#include "MediaFramework/BinaryData.h"
#include "MediaFramework/ISource.h"
#include "MediaFramework/MediaMap.h"
#include "MediaTypes/AudioChannelDescription.h"
#include "MediaTypes/FrameRate.h"
#include "MediaTypes/TickTime.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

namespace ML
{
class INTAKEHUB_INSIDE_API SyntheticAudioSource final
    : public ZEP::Object<SyntheticAudioSource, MF::ISource, AR::IAudioSource, AR::IAsyncAudioSource,
                         AR::IPeakAudioSource, ZEP::IWeakReferenceCapable>
{
public:
    ZEP_CLASS_ID("{317604DE-5273-44CF-9F1E-583225E1ECB4}")

    /// A source over inSource, whose blocks it reads with inSettings and serves at inRate (ticks per sample frame),
    /// or at the stream's own rate when no resampler converts to inRate. An empty source throws
    /// ZEP::NullInterfaceException.
    static ZEP::InterfaceRef<AR::IAudioSource> Create(ZEP::InterfaceRef<AR::IAudioSource> inSource,
                                                      const MF::BinaryData& inSettings,
                                                      const noxmediatypes::FrameRate& inRate);
    /// Forgets every block towards the media manager.
    ~SyntheticAudioSource() override;

    // MF::ISource
    /// The stream's duration; a stream that is not an MF::ISource throws ZEP::NullInterfaceException.
    void GetDuration(noxmediatypes::TickTime& outDuration) override;
    /// Always MF::kDurationType_Fixed.
    void GetDurationType(std::uint32_t& outDurationType) override;

    // AR::IAudioSource
    void GetFrameRate(noxmediatypes::FrameRate& outRate) override;
    std::uint32_t GetChannelType() override;
    std::uint64_t GetNumChannels() override;
    void GetChannelLayout(noxmediatypes::AudioChannelLayout& outLayout) override;
    /// Always AR::kAudioSampleType_Float32.
    std::uint32_t GetSampleType() override;
    /// A new waveform over this source (AudioWaveform::CreateSynthetic), drawn from its audio and its peaks.
    void GetAudioWaveform(ZEP::InterfaceRef<AR::IAudioWaveform>& outWaveform) override;
    /// The caller's settings are not used: every block is read with the settings given to Create. Blocks missing
    /// from the cache are read from the stream and kept. Answers the first failure of the stream, whose stretch is
    /// silent; kResultImporterSuccess otherwise.
    noxcore::Result GetAudio(const MF::BinaryData& inSettings, AR::AudioBuffer& ioBuffer,
                             const noxmediatypes::TickTime& inStart, bool inDoNotCache) override;

    // AR::IAsyncAudioSource
    void PrefetchAudio(const noxmediatypes::TickTime& inStart, std::uint32_t inFrames) override;
    /// Cached blocks only: a missing one is silent, reported as a dropout and answered kResultAudioDropout.
    noxcore::Result GetPrefetchedAudioRealTime(const noxmediatypes::TickTime& inStart,
                                               AR::AudioBuffer& ioBuffer) override;
    noxcore::Result GetPrefetchedAudio(const noxmediatypes::TickTime& inStart, AR::AudioBuffer& ioBuffer) override;

    // AR::IPeakAudioSource
    /// The stream's own peaks, asked with the settings given to Create; a stream without peaks throws
    /// ZEP::NullInterfaceException.
    ZEP::InterfaceRef<AR::IAudioWaveformBuffer> GetPeakAudio(const MF::BinaryData& inSettings,
                                                             const noxmediatypes::TickTime& inStart,
                                                             const noxmediatypes::FrameRate& inPeakRate,
                                                             std::uint32_t inCount) override;

private:
    /// A block of the cache: its number, and the serial under which the media manager knows the entry.
    struct BlockKey
    {
        std::uint32_t mBlock = 0;
        std::uint64_t mSerial = 0;
    };
    struct BlockKeyOrder
    {
        bool operator()(const BlockKey& inLeft, const BlockKey& inRight) const
        {
            return inLeft.mBlock < inRight.mBlock;
        }
    };
    using Block = std::shared_ptr<AR::AudioBuffer>;
    using BlockCache = MF::MediaMap<BlockKey, Block, BlockKeyOrder>;

    SyntheticAudioSource(ZEP::InterfaceRef<AR::IAudioSource> inSource, const MF::BinaryData& inSettings,
                         const noxmediatypes::FrameRate& inRate);

    /// The cached block, or the block read from the stream and kept; empty when the stream failed (outResult).
    Block FetchBlock(std::uint32_t inBlock, noxcore::Result& outResult);
    /// Block inBlock from the stream, resampled when the rates differ.
    noxcore::Result ReadBlock(std::uint32_t inBlock, AR::AudioBuffer& outBlock);
    template <class FindBlock>
    noxcore::Result ReadCached(const noxmediatypes::TickTime& inStart, AR::AudioBuffer& ioBuffer,
                               AR::AudioSubBuffer& ioOutput, AR::AudioSubBuffer& ioFrom, FindBlock&& inFind);

    const ZEP::InterfaceRef<AR::IAudioSource> mSource; // the importer's audio stream
    const MF::BinaryData mSettings;
    const noxmediatypes::FrameRate mStreamRate;
    noxmediatypes::FrameRate mFrameRate; // the rate served; set by the constructor
    std::uint32_t mChannelType = 0;
    noxmediatypes::AudioChannelLayout mChannelLayout;
    std::uint32_t mNumChannels = 0;
    std::uint32_t mBlockCount = 1;
    const ZEP::InterfaceRef<BlockCache> mBlockCache;

    // Made by the constructor when the stream's rate is not the rate served, and used under mReadMutex.
    std::mutex mReadMutex;
    ZEP::InterfaceRef<AR::IAudioResamplerSpecialized> mReadResampler;
    std::unique_ptr<AR::AudioBuffer> mReadScratch;

    // The real-time read's views and the block it holds; used by one real-time reader at a time.
    std::array<AR::AudioSubBuffer, 2> mRealTimeSubBuffers;
    Block mRealTimeBlock;
};
} // namespace ML
