#include "MediaTypes/TickTime.h"

#include <cmath>

namespace noxmediatypes
{
namespace
{
using Int128 = __int128;

constexpr Int128 kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr Int128 kInt64Max = std::numeric_limits<std::int64_t>::max();

std::int64_t Clamp64(Int128 inValue)
{
    if (inValue < kInt64Min)
        return std::numeric_limits<std::int64_t>::min();
    if (inValue > kInt64Max)
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(inValue);
}

/// Division that rounds toward negative infinity.
Int128 FloorDivide(Int128 inValue, Int128 inDivisor)
{
    Int128 quotient = inValue / inDivisor;
    if ((inValue % inDivisor != 0) && ((inValue < 0) != (inDivisor < 0)))
        --quotient;
    return quotient;
}
} // namespace

std::int64_t MultiplyDivide(std::int64_t inValue, std::int64_t inMultiplier, std::int64_t inDivisor)
{
    if (inDivisor == 0)
        return 0;
    // The product of two 64-bit numbers fits in 127 bits.
    return Clamp64(FloorDivide(static_cast<Int128>(inValue) * inMultiplier, inDivisor));
}

TickTime TickTime::FromSeconds(double inSeconds)
{
    const double ticks = std::round(inSeconds * static_cast<double>(kTicksPerSecond));
    if (std::isnan(ticks))
        return kTime_Invalid;
    if (ticks >= 9.2233720368547758e18)
        return kTime_Max;
    if (ticks <= -9.2233720368547758e18)
        return kTime_Min;
    return TickTime(static_cast<std::int64_t>(ticks));
}

TickTime TickTime::FromRatio(std::int64_t inNumerator, std::int64_t inDenominator)
{
    if (inDenominator == 0)
        return kTime_Invalid;
    const Int128 product = static_cast<Int128>(inNumerator) * kTicksPerSecond;
    return TickTime(Clamp64(product / inDenominator));
}

std::int64_t TickTime::ToFrame64(TickTime inTime, FrameRate inRate)
{
    if (inRate.IsZero())
        return 0;
    return static_cast<std::int64_t>(FloorDivide(inTime.mTicks, inRate.GetTicksPerFrame()));
}

std::int32_t TickTime::ToFrame32(TickTime inTime, FrameRate inRate)
{
    const std::int64_t frames = ToFrame64(inTime, inRate);
    if (frames > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (frames < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(frames);
}

TickTime TickTime::FromFrames(std::int64_t inFrames, FrameRate inRate)
{
    if (inRate.IsZero())
        return kTime_Zero;
    return TickTime(Clamp64(static_cast<Int128>(inFrames) * inRate.GetTicksPerFrame()));
}

TickTime TickTime::AddFrames(std::int64_t inFrames, FrameRate inRate) const
{
    if (inRate.IsZero())
        return *this;
    return TickTime(Clamp64(static_cast<Int128>(mTicks) + static_cast<Int128>(inFrames) * inRate.GetTicksPerFrame()));
}

TickTime TickTime::operator*(std::int64_t inCount) const
{
    return TickTime(Clamp64(static_cast<Int128>(mTicks) * inCount));
}

TickTime RatioTimeToTime(const boost::rational<std::int64_t>& inSeconds)
{
    return TickTime::FromRatio(inSeconds.numerator(), inSeconds.denominator());
}
} // namespace noxmediatypes
