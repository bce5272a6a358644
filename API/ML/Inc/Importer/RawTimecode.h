#pragma once
// The start timecode of a file as its metadata gave it, field by field, before any frame rate is applied.
// Plain value; any thread.
#include <cstdint>

namespace ML
{
struct RawTimecodeRec
{
    std::int32_t mHours = 0;
    std::int32_t mMinutes = 0;
    std::int32_t mSeconds = 0;
    std::int32_t mFrames = 0;

    constexpr bool operator==(const RawTimecodeRec&) const = default;
};
} // namespace ML
