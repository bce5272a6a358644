#pragma once
// A stream group: the audio stream and the video stream that one importer instance (one opened plug-in file)
// serves, as indexes into the importer's audio and video streams. A group without one of the two names it
// kStreamIndexNone. Plain value; any thread.
#include <cstdint>
#include <limits>

namespace ML
{
constexpr std::uint64_t kStreamIndexNone = std::numeric_limits<std::uint64_t>::max();

struct StreamGroup
{
    std::uint64_t mAudioIndex = kStreamIndexNone;
    std::uint64_t mVideoIndex = kStreamIndexNone;

    constexpr bool HasAudio() const { return mAudioIndex != kStreamIndexNone; }
    constexpr bool HasVideo() const { return mVideoIndex != kStreamIndexNone; }
    constexpr bool operator==(const StreamGroup&) const = default;
};
} // namespace ML
