#pragma once
// Audio dropout reporting: a source whose real-time read finds a block missing reports it here, so that the
// application can tell the user that playback stuttered. The report is made on the audio device's thread: it
// neither allocates nor locks, and only counts and remembers the last one.
#include "Core/Export.h"
#include "MediaTypes/FrameRate.h"
#include "MediaTypes/TickTime.h"

#include <cstdint>

namespace ML::AudioSupport
{
/// Called on every start-up and shutdown of the host. Dropout reporting needs no set-up and nothing to end: both
/// return at once.
NOX_PLATFORM_API void Initialize() noexcept;
NOX_PLATFORM_API void Shutdown() noexcept;

/// One dropout of a source at inRate, at the time that was asked for. Any thread.
NOX_PLATFORM_API void ReportAudioDropout(noxmediatypes::FrameRate inRate, noxmediatypes::TickTime inTime) noexcept;
/// Dropouts reported in this process.
NOX_PLATFORM_API std::uint64_t GetAudioDropoutCount() noexcept;
/// The time of the last dropout reported; kTime_Invalid before the first.
NOX_PLATFORM_API noxmediatypes::TickTime GetLastAudioDropoutTime() noexcept;
} // namespace ML::AudioSupport
