#pragma once
// Peaks of audio for display: for each channel, one pair of the largest and the smallest sample of each span of
// the media, as 16-bit values (full scale is 32767). A source that can tell its peaks without being read in full
// hands them out in such a buffer, and a waveform (AudioRenderer/AudioWaveform.h) delivers into one.
//
//     const ZEP::InterfaceRef<AR::IAudioWaveformBuffer> peaks = AR::CreateAudioWaveformBuffer(1200);
//     peaks->GetChannelPeaks().assign(2, AR::AudioChannelPeaks(1200));
//
// Ownership: the buffer owns its peaks; whoever holds a reference may read them.
// Threads: the peaks have no lock. Whoever fills a buffer writes its peaks first and then raises the valid count
// (SetValidPeakCount); a reader on another thread reads the count first and then only that many peaks of each
// channel. The channel vectors are shaped before the buffer is shared, and one delivery at a time fills them. The
// flags and counts are atomic; the station is set before the buffer is shared.
#include "Core/Export.h"
#include "Core/ImmutableString.h"
#include "Foundation/Object.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace AR
{
/// The extremes of one span of one channel.
struct AudioPeak
{
    std::int16_t mMaximum = 0;
    std::int16_t mMinimum = 0;

    constexpr bool operator==(const AudioPeak&) const = default;
};
static_assert(sizeof(AudioPeak) == 4, "a peak is a pair of 16-bit values");

using AudioChannelPeaks = std::vector<AudioPeak>;

/// A sample of full scale (1.0) as a peak value.
constexpr float kPeakFullScale = 32767.0f;

/// A sample within full scale as a peak value: the product is formed in 32-bit float and rounded half away from
/// zero, so 0.5 is 16384 and -0.5 is -16384.
inline std::int16_t ToPeakValue(float inSample)
{
    const double product = static_cast<double>(inSample * kPeakFullScale);
    return static_cast<std::int16_t>(product < 0.0 ? product - 0.5 : product + 0.5);
}

/// Extremes of a run of samples, gathered one sample or one stretch at a time. Starts as the empty range (maximum
/// below minimum); NaN samples are passed over.
struct AudioPeakRange
{
    float maximum = -1.0f;
    float minimum = 1.0f;

    void Add(float inSample)
    {
        // Comparisons with NaN are false, so a NaN sample changes neither.
        maximum = inSample > maximum ? inSample : maximum;
        minimum = inSample < minimum ? inSample : minimum;
    }
    void Gather(const float* inSamples, std::uint32_t inCount)
    {
        float maximumSoFar = maximum;
        float minimumSoFar = minimum;
        for (std::uint32_t i = 0; i < inCount; ++i)
        {
            maximumSoFar = inSamples[i] > maximumSoFar ? inSamples[i] : maximumSoFar;
            minimumSoFar = inSamples[i] < minimumSoFar ? inSamples[i] : minimumSoFar;
        }
        maximum = maximumSoFar;
        minimum = minimumSoFar;
    }
};

/// The peak of a run. Both extremes are limited to full scale either way, so a run that lies wholly above 1.0 or
/// below -1.0 is a full-scale peak; a run without a single number (empty, or all NaN) is silence.
inline AudioPeak MakeAudioPeak(const AudioPeakRange& inRange)
{
    if (!(inRange.maximum >= inRange.minimum))
        return {};
    return {.mMaximum = ToPeakValue(std::clamp(inRange.maximum, -1.0f, 1.0f)),
            .mMinimum = ToPeakValue(std::clamp(inRange.minimum, -1.0f, 1.0f))};
}

class IAudioWaveformBuffer : public ZEP::ZEPUnknown
{
public:
    ZEP_INTERFACE(IAudioWaveformBuffer, ZEP::ZEPUnknown, "{3f0c7b2e-95d4-4a61-8e3b-d27a6c10f548}")

    /// The station that hears, as AudioWaveformUpdate, that peaks were delivered into the buffer; may be empty.
    virtual noxcore::utility::ImmutableString GetStation() = 0;
    /// The buffer's identifier, unique in the process; AudioWaveformUpdate carries it.
    virtual std::uint32_t GetID() = 0;
    /// The number of channel vectors.
    virtual std::uint32_t GetNumChannels() = 0;
    /// The number of peaks the buffer wants, given when it was made.
    virtual std::uint64_t GetPeakCount() = 0;
    /// The number of peaks of each channel delivered so far, from the first on.
    virtual std::uint32_t GetValidPeakCount() = 0;
    /// One vector of peaks for each channel, in channel order; empty when new.
    virtual std::vector<AudioChannelPeaks>& GetChannelPeaks() = 0;
    /// True once every delivered peak covers at least one sample frame.
    virtual bool IsSummarized() = 0;
    /// True while the source cannot be drawn yet (it is still being rendered): no request is queued for it.
    virtual bool IsPending() = 0;
    virtual void SetPending(bool inPending) = 0;
    virtual void SetSummarized() = 0;
    /// False once the reader has given the buffer up (StopRequesting): deliveries into it stop.
    virtual bool IsStillRequested() = 0;
    virtual void SetValidPeakCount(std::uint32_t inCount) = 0;
    /// Sets the station of GetStation; only before the buffer is shared.
    virtual void SetStation(const noxcore::utility::ImmutableString& inStation) = 0;
    /// The reader no longer wants the peaks; a delivery that runs stops at its next chunk.
    virtual void StopRequesting() = 0;
};

/// A new, empty buffer that wants inPeakCount peaks, with the next identifier of the process.
NOX_PLATFORM_API ZEP::InterfaceRef<IAudioWaveformBuffer> CreateAudioWaveformBuffer(std::uint64_t inPeakCount = 0);
} // namespace AR
