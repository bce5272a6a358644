#pragma once
// The audio-source interfaces of the renderer: what a stream of audio says about its shape and how it is read.
// IAudioSource reads at any position; ISequentialAudioSource tells how the source prefers to be read and reads on
// from where the last read ended; IPeakAudioSource tells the peaks of a stretch without the samples.
// Implementations say which threads may read them; the shape (rate, channels, sample type) does not change once a
// source has been shared.
#include "AudioRenderer/AudioBuffer.h"
#include "AudioRenderer/AudioWaveform.h"
#include "AudioRenderer/AudioWaveformBuffer.h"
#include "Core/Result.h"
#include "Foundation/Object.h"
#include "MediaFramework/BinaryData.h"
#include "MediaTypes/AudioChannelDescription.h"
#include "MediaTypes/FrameRate.h"
#include "MediaTypes/TickTime.h"

#include <cstdint>

namespace AR
{
class IAudioSource : public ZEP::ZEPUnknown
{
public:
    ZEP_INTERFACE(IAudioSource, ZEP::ZEPUnknown, "{9d6e2a47-1c3b-4f58-b0e2-7a4c5d6e8f19}")

    /// Ticks per sample frame; no rate when the source has none.
    virtual void GetFrameRate(noxmediatypes::FrameRate& outRate) = 0;
    /// The channel type: 0 mono, 1 stereo, 2 5.1, 3, 4 and 5 the multichannel layouts of 32, 4 and 8 channels, -2
    /// (as an unsigned value) any other layout.
    virtual std::uint32_t GetChannelType() = 0;
    virtual std::uint64_t GetNumChannels() = 0;
    virtual void GetChannelLayout(noxmediatypes::AudioChannelLayout& outLayout) = 0;
    /// The sample coding of the source's media, in the plug-in's numbering.
    virtual std::uint32_t GetSampleType() = 0;
    /// Fills ioBuffer (its channels, its frames in use) from inStart on. A failure leaves the buffer silent.
    /// inDoNotCache asks a caching source not to keep what it read.
    virtual noxcore::Result GetAudio(const MF::BinaryData& inSettings, AudioBuffer& ioBuffer,
                                     const noxmediatypes::TickTime& inStart, bool inDoNotCache) = 0;
    /// A new waveform over the source (AudioWaveform.h). A source that has no waveform of its own, such as an
    /// importer's stream, leaves outWaveform empty, as this default does.
    virtual void GetAudioWaveform(ZEP::InterfaceRef<IAudioWaveform>& outWaveform) { outWaveform.Reset(); }
};

class ISequentialAudioSource : public ZEP::ZEPUnknown
{
public:
    ZEP_INTERFACE(ISequentialAudioSource, ZEP::ZEPUnknown, "{52c8e1f3-6a0d-4b97-8e25-c3f7a9b1d046}")

    virtual bool SupportsRandomAccess() = 0;
    /// True when the source can only be read in order.
    virtual bool RequiresSequentialAccess() = 0;
    /// Fills ioBuffer with the audio after the last read, or from the start when inRestart is set. A failure leaves
    /// the buffer silent.
    virtual noxcore::Result GetNextAudio(const MF::BinaryData& inSettings, AudioBuffer& ioBuffer, bool inRestart) = 0;
};

class IPeakAudioSource : public ZEP::ZEPUnknown
{
public:
    ZEP_INTERFACE(IPeakAudioSource, ZEP::ZEPUnknown, "{b84e1d36-0f7a-4c92-a5e8-61d9c3b7f20a}")

    /// inCount peaks of every channel from inStart on, one for each inPeakRate ticks. Never empty: peaks that
    /// cannot be told are silent.
    virtual ZEP::InterfaceRef<IAudioWaveformBuffer> GetPeakAudio(const MF::BinaryData& inSettings,
                                                                 const noxmediatypes::TickTime& inStart,
                                                                 const noxmediatypes::FrameRate& inPeakRate,
                                                                 std::uint32_t inCount) = 0;
};
} // namespace AR
