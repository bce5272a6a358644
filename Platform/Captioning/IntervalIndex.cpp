/*
 * Builds a binary tree in one array, leaves first and then each parent from its two children, and
 * counts by binary search how many intervals have begun.
 */
#include "Captioning/IntervalIndex.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace noxcaptioning
{
IntervalIndex::IntervalIndex(std::vector<std::int64_t> inBegins, const std::vector<std::int64_t>& inEnds)
    : mBegins(std::move(inBegins))
{
    mLeafCount = std::bit_ceil(std::max<std::size_t>(mBegins.size(), 1));
    // Three intervals give 4 leaves, at 4 to 7; unused leaf 7 keeps the lowest value, so a look-up
    // turns back there.
    mMaxEnd.assign(2 * mLeafCount, std::numeric_limits<std::int64_t>::min());
    for (std::size_t i = 0; i < mBegins.size(); ++i)
        mMaxEnd[mLeafCount + i] = inEnds[i];
    for (std::size_t node = mLeafCount - 1; node >= 1; --node)
        mMaxEnd[node] = std::max(mMaxEnd[2 * node], mMaxEnd[2 * node + 1]);
}

std::size_t IntervalIndex::CountBegunBy(std::int64_t inPoint) const
{
    return static_cast<std::size_t>(std::upper_bound(mBegins.begin(), mBegins.end(), inPoint) - mBegins.begin());
}
} // namespace noxcaptioning
