#pragma once
// What the waveform's generation hands its chunk builds, and the arithmetic of a point's span, shared by the two
// halves of ML::AudioWaveform (requests and generation; chunk building).
#include "AudioRenderer/AsyncAudioSource.h"
#include "AudioRenderer/AudioSource.h"
#include "ML/Inc/Importer/AudioPeakFile.h"
#include "ML/Inc/Importer/AudioWaveform.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace ML
{
/// The sources as a generation found them, and the resolution it asks for.
struct AudioWaveform::BuildContext
{
    AudioSourceRef fileSource;
    ZEP::InterfaceRef<AR::IAudioSource> syntheticSource;
    ZEP::InterfaceRef<AudioPeakFile> peakFile;           // of the file source; may be empty
    ZEP::InterfaceRef<AR::IPeakAudioSource> peakSource;  // the source's own peaks; may be empty
    ZEP::InterfaceRef<AR::IAsyncAudioSource> prefetched; // the reads of the audio route
    std::int64_t ticksPerSample = 0;                     // positive
    std::int64_t peakTicks = 0;                          // the peak duration T, positive
    std::int64_t durationFrames = 0;                     // sample frames that hold audio
    std::int64_t durationTicks = 0;
    std::int32_t selectedChannel = -1;
    std::uint32_t channelCount = 0; // of the source, at most AR::kMaxChannels
};

namespace WaveformSpan
{
/// The units (sample frames, or peak-file entries of inUnitTicks each) that point inPoint touches when each point
/// lasts inPeakTicks: from floor(g x T / u) to ceil((g + 1) x T / u) - 1, and at least the first.
struct Span
{
    std::int64_t first = 0;
    std::int64_t last = 0;
};

/// A unit count limited to the 64-bit range: points that far out lie beyond every source's end.
inline std::int64_t Limited(__int128 inUnits)
{
    return static_cast<std::int64_t>(std::min<__int128>(inUnits, std::numeric_limits<std::int64_t>::max()));
}

inline Span Of(std::uint64_t inPoint, std::int64_t inPeakTicks, std::int64_t inUnitTicks)
{
    const auto start = static_cast<__int128>(inPoint) * inPeakTicks;
    const __int128 end = start + inPeakTicks;
    const std::int64_t first = Limited(start / inUnitTicks);
    const std::int64_t last = Limited((end + inUnitTicks - 1) / inUnitTicks - 1);
    return {first, std::max(first, last)};
}
} // namespace WaveformSpan
} // namespace ML
