#pragma once
// Peaks of audio for display: for each channel, one pair of the largest and the smallest sample of each span of
// the media, as 16-bit values (full scale is 32767). A source that can tell its peaks without being read in full
// hands them out in such a buffer.
//
//     const ZEP::InterfaceRef<AR::IAudioWaveformBuffer> peaks = AR::CreateAudioWaveformBuffer();
//     peaks->GetChannelPeaks().assign(2, AR::AudioChannelPeaks(1200));
//
// Ownership: the buffer owns its peaks; whoever holds a reference may read them.
// Threads: no lock. The source fills the buffer before it hands it out; readers may then share it.
#include "Core/Export.h"
#include "Foundation/Object.h"

#include <cstdint>
#include <vector>

namespace AR
{
/// The extremes of one span of one channel.
struct AudioPeak
{
    std::int16_t mMaximum = 0;
    std::int16_t mMinimum = 0;
};
static_assert(sizeof(AudioPeak) == 4, "a peak is a pair of 16-bit values");

using AudioChannelPeaks = std::vector<AudioPeak>;

class IAudioWaveformBuffer : public ZEP::ZEPUnknown
{
public:
    ZEP_INTERFACE(IAudioWaveformBuffer, ZEP::ZEPUnknown, "{3f0c7b2e-95d4-4a61-8e3b-d27a6c10f548}")

    /// One vector of peaks for each channel, in channel order; empty when new.
    virtual std::vector<AudioChannelPeaks>& GetChannelPeaks() = 0;
};

/// A new, empty buffer.
NOX_PLATFORM_API ZEP::InterfaceRef<IAudioWaveformBuffer> CreateAudioWaveformBuffer();
} // namespace AR
