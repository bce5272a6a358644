#pragma once
// The channel labels and the standard channel layouts of the system. A layout is built by value; callers that need
// one often keep their own copy. Plain functions; any thread.
#include "Core/Export.h"
#include "MediaTypes/AudioChannelDescription.h"

#include <cstdint>

namespace noxmediatypes
{
enum AudioChannelLabel : std::int32_t
{
    kAudioChannelLabel_Mono = 0,
    kAudioChannelLabel_Left = 100,
    kAudioChannelLabel_Right = 101,
    kAudioChannelLabel_Center = 102,
    kAudioChannelLabel_LowFrequency = 103,
    kAudioChannelLabel_LeftSurround = 104,
    kAudioChannelLabel_RightSurround = 105,
    /// Channel n of a multichannel layout, counted from 0, is labelled kAudioChannelLabel_Discrete0 + n.
    kAudioChannelLabel_Discrete0 = 1000
};

/// The most channels of a multichannel layout.
constexpr std::uint32_t kMaxMultichannelChannels = 32;

NOX_PLATFORM_API AudioChannelLayout CreateMonoChannelLayout();
/// Left, right.
NOX_PLATFORM_API AudioChannelLayout CreateStereoChannelLayout();
/// Left, right, centre, low frequency, left surround, right surround.
NOX_PLATFORM_API AudioChannelLayout CreateLegacy51ChannelLayout();
/// inChannels discrete channels, at most kMaxMultichannelChannels.
NOX_PLATFORM_API AudioChannelLayout CreateMultichannelLayout(std::uint32_t inChannels);
} // namespace noxmediatypes
