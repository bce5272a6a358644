/*
 * Computes with exact integers how unequal horizontal and vertical scaling changes a pixel's
 * shape, falling back to the given ratio wherever no correction applies.
 */
#include "MediaFramework/FrameGeometry.h"

#include <limits>
#include <numeric>

namespace MF
{
noxmediatypes::PixelAspectRatio AdjustPixelAspectRatioForNonUniformDownsample(
    const noxmediatypes::PixelAspectRatio& inRatio, const VideoFrameRect& inSourceRect, const VideoFrameRect& inBounds)
{
    if (!inRatio.IsValid() || inSourceRect.IsEmpty() || inBounds.IsEmpty())
        return inRatio;
    // Cross-multiplying the two scale factors avoids division and rounding: 1920x1080 into
    // 960x1080 gives across 2073600 and down 1036800, so 1:1 becomes 2:1.
    const std::int64_t across = static_cast<std::int64_t>(inSourceRect.Width()) * inBounds.Height();
    const std::int64_t down = static_cast<std::int64_t>(inBounds.Width()) * inSourceRect.Height();
    if (across == down)
        return inRatio;
    const std::int64_t numerator = inRatio.GetNumerator() * across;
    const std::int64_t denominator = inRatio.GetDenominator() * down;
    // Reduced before the range check, so only a ratio too large in lowest terms is given up.
    const std::int64_t divisor = std::gcd(numerator, denominator);
    if (numerator / divisor > std::numeric_limits<std::int32_t>::max() ||
        denominator / divisor > std::numeric_limits<std::int32_t>::max())
        return inRatio;
    noxmediatypes::PixelAspectRatio adjusted;
    adjusted.SetValue(static_cast<std::int32_t>(numerator / divisor), static_cast<std::int32_t>(denominator / divisor));
    return adjusted;
}
} // namespace MF
