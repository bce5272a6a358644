#pragma once
// One channel of an audio channel layout: the channel's label (what the speaker position or role is). A layout is a
// vector of them in channel order. Plain value; any thread.
#include <cstdint>
#include <vector>

namespace noxmediatypes
{
struct AudioChannelDescription
{
    std::int32_t mChannelLabel = 0;

    constexpr bool operator==(const AudioChannelDescription&) const = default;
};

using AudioChannelLayout = std::vector<AudioChannelDescription>;
} // namespace noxmediatypes
