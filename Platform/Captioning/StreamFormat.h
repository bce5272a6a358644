#pragma once
// What kind of caption data a stream or a track carries.
//
// The data formats are the numbers of the plug-in records (608, 708 and the four characters "TTML"). A decoded
// track is one 608 channel (CC1 to CC4) or one 708 service (1 to 63): its format is the data format with the
// channel or service number in bits 16 to 23, so that tracks sort by data format, then by channel. A TTML document
// gives one track, whose format is the data format itself.
//
// Plain values; any thread.
#include "Core/Export.h"
#include "Core/Text.h"

#include <cstdint>

namespace noxcaptioning
{
enum StreamFormat : std::uint32_t
{
    kStreamFormat_None = 0,
    kStreamFormat_CEA608 = 608,
    kStreamFormat_CEA708 = 708,
    kStreamFormat_TTML = 0x54544D4C,
};

/// 608 channels and 708 services are numbered from 1; 0 is "the whole data format".
constexpr std::uint32_t kCEA608ChannelCount = 4;
constexpr std::uint32_t kCEA708ServiceCount = 63;

constexpr StreamFormat MakeTrackFormat(StreamFormat inDataFormat, std::uint32_t inChannel)
{
    return static_cast<StreamFormat>((inDataFormat & 0xFFFFu) | ((inChannel & 0xFFu) << 16));
}

/// The data format of a track format (kStreamFormat_TTML stays as it is).
constexpr StreamFormat GetDataFormat(StreamFormat inFormat)
{
    return inFormat == kStreamFormat_TTML ? inFormat : static_cast<StreamFormat>(inFormat & 0xFFFFu);
}

/// The 608 channel or 708 service of a track format; 0 for a TTML track or a bare data format.
constexpr std::uint32_t GetChannel(StreamFormat inFormat)
{
    return inFormat == kStreamFormat_TTML ? 0 : (inFormat >> 16) & 0xFFu;
}

/// The label that names a track to the user: "CEA-608 CC1", "CEA-708 Service 2", "TTML"; a bare 608 or 708
/// format gives "CEA-608" or "CEA-708", anything else "Unknown Captions".
NOX_PLATFORM_API UTF16String GetFullStreamFormatLabel(StreamFormat inFormat);
} // namespace noxcaptioning
