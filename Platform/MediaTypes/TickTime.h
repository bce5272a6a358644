#pragma once
// Time as a signed 64-bit count of ticks, 254016000000 ticks per second: every common video and audio rate is a
// whole number of ticks per frame. Products of times and counts go through 128 bits, so they neither overflow
// nor lose precision before the final result; a result outside the 64-bit range is clamped to kTime_Min or
// kTime_Max.
//
// Plain values; any thread.
#include "Core/Export.h"
#include "MediaTypes/FrameRate.h"

#include <boost/rational.hpp>

#include <compare>
#include <cstdint>
#include <limits>

namespace noxmediatypes
{
class TickTime
{
public:
    constexpr TickTime() = default;
    constexpr explicit TickTime(std::int64_t inTicks) : mTicks(inTicks) {}

    constexpr std::int64_t GetTicks() const { return mTicks; }
    constexpr double GetSeconds() const { return static_cast<double>(mTicks) / static_cast<double>(kTicksPerSecond); }
    /// Rounded to the nearest tick.
    NOX_PLATFORM_API static TickTime FromSeconds(double inSeconds);
    /// inNumerator / inDenominator seconds.
    NOX_PLATFORM_API static TickTime FromRatio(std::int64_t inNumerator, std::int64_t inDenominator);

    /// The frame that contains the time (rounded down, so -1 tick is frame -1). 0 at kFrameRate_Zero. The 32-bit
    /// form clamps to its range.
    NOX_PLATFORM_API static std::int32_t ToFrame32(TickTime inTime, FrameRate inRate);
    NOX_PLATFORM_API static std::int64_t ToFrame64(TickTime inTime, FrameRate inRate);
    /// The start of a frame. kTime_Zero at kFrameRate_Zero.
    NOX_PLATFORM_API static TickTime FromFrames(std::int64_t inFrames, FrameRate inRate);
    /// This time moved by whole frames.
    NOX_PLATFORM_API TickTime AddFrames(std::int64_t inFrames, FrameRate inRate) const;

    constexpr TickTime operator+(TickTime inOther) const { return TickTime(mTicks + inOther.mTicks); }
    constexpr TickTime operator-(TickTime inOther) const { return TickTime(mTicks - inOther.mTicks); }
    constexpr TickTime& operator+=(TickTime inOther) { return mTicks += inOther.mTicks, *this; }
    constexpr TickTime& operator-=(TickTime inOther) { return mTicks -= inOther.mTicks, *this; }
    constexpr TickTime operator-() const { return TickTime(-mTicks); }
    /// Time times a count, clamped.
    NOX_PLATFORM_API TickTime operator*(std::int64_t inCount) const;

    // NOLINTNEXTLINE(modernize-use-nullptr): the check takes the compiler-made comparison with 0 for a pointer
    constexpr auto operator<=>(const TickTime&) const = default;
    constexpr bool operator==(const TickTime&) const = default;

private:
    std::int64_t mTicks = 0;
};

constexpr TickTime kTime_Zero{0};
/// "No time": below every real time.
constexpr TickTime kTime_Invalid{std::numeric_limits<std::int64_t>::min()};
constexpr TickTime kTime_Min{std::numeric_limits<std::int64_t>::min() + 1};
constexpr TickTime kTime_Max{std::numeric_limits<std::int64_t>::max()};
constexpr TickTime kTime_OneSecond{kTicksPerSecond};

/// A rational number of seconds as a time (rounded toward zero; a zero denominator gives kTime_Invalid).
NOX_PLATFORM_API TickTime RatioTimeToTime(const boost::rational<std::int64_t>& inSeconds);

/// inValue × inMultiplier / inDivisor in 128 bits, rounded toward negative infinity and clamped to the 64-bit
/// range. A divisor of 0 gives 0.
NOX_PLATFORM_API std::int64_t MultiplyDivide(std::int64_t inValue, std::int64_t inMultiplier, std::int64_t inDivisor);
} // namespace noxmediatypes
