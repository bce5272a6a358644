#pragma once
// The date-time record of the XMP object model. Conversions to and from ISO 8601 text, comparison and the current
// time are in SXMPUtils (XMP/XMPUtils.h).
#include <cstdint>

/// A calendar date and time as XMP stores it; 40 bytes, plain data. A record whose bytes are all zero means "no
/// date". The presence flags say which parts a text held: a date alone ("2024-05-01") has hasTime clear.
struct XMP_DateTime // NOLINT(readability-identifier-naming): the object model's own name
{
    std::int32_t year = 0;
    std::int32_t month = 0;  // 1 to 12; 0 when the text had none
    std::int32_t day = 0;    // 1 to 31; 0 when the text had none
    std::int32_t hour = 0;   // 0 to 23
    std::int32_t minute = 0; // 0 to 59
    std::int32_t second = 0; // 0 to 59
    std::uint8_t hasDate = 0;
    std::uint8_t hasTime = 0;
    std::uint8_t hasTimeZone = 0;
    std::int8_t tzSign = 0; // +1 east of UTC, -1 west, 0 for UTC itself
    std::int32_t tzHour = 0;
    std::int32_t tzMinute = 0;
    std::int32_t nanoSecond = 0;

    /// Field by field; two texts of one instant in different zones are not equal here (see
    /// SXMPUtils::CompareDateTime).
    bool operator==(const XMP_DateTime&) const = default;
};
static_assert(sizeof(XMP_DateTime) == 40, "XMP_DateTime is the 40-byte record that other records embed");

using XMPDate = XMP_DateTime;

/// Signs of XMP_DateTime::tzSign.
inline constexpr std::int8_t kXMP_TimeEastOfUTC = 1;
inline constexpr std::int8_t kXMP_TimeIsUTC = 0;
inline constexpr std::int8_t kXMP_TimeWestOfUTC = -1;
