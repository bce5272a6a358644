#pragma once
// Finds the intervals that contain a point without walking them all: a binary search over the begins, then a
// descent through a tree of the greatest end under each node, which skips every subtree that ends too early.
// A look-up costs O(log n) plus O(log n) for each interval found; building costs O(n).
//
// Immutable once built; any thread may look up.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace noxcaptioning
{
class IntervalIndex
{
public:
    IntervalIndex() = default;
    /// Half-open intervals [begin, end), given in ascending order of begin.
    IntervalIndex(std::vector<std::int64_t> inBegins, const std::vector<std::int64_t>& inEnds);

    /// Calls inVisit(i) for every interval i that contains inPoint, in ascending order of i. Answers how many tree
    /// nodes it looked at, which tells a test that the look-up did not walk the list.
    template <class Visit>
    std::size_t Find(std::int64_t inPoint, Visit&& inVisit) const
    {
        const std::size_t candidates = CountBegunBy(inPoint);
        std::size_t visited = 0;
        if (candidates > 0)
            Descend(1, 0, mLeafCount, candidates, inPoint, inVisit, visited);
        return visited;
    }

    std::size_t GetSize() const { return mBegins.size(); }

private:
    std::size_t CountBegunBy(std::int64_t inPoint) const;

    template <class Visit>
    void Descend(std::size_t inNode, std::size_t inLow, std::size_t inHigh, std::size_t inLimit, std::int64_t inPoint,
                 Visit& inVisit, std::size_t& ioVisited) const
    {
        ++ioVisited;
        if (inLow >= inLimit || mMaxEnd[inNode] <= inPoint)
            return;
        if (inHigh - inLow == 1)
        {
            inVisit(inLow);
            return;
        }
        const std::size_t middle = inLow + (inHigh - inLow) / 2;
        Descend(2 * inNode, inLow, middle, inLimit, inPoint, inVisit, ioVisited);
        Descend(2 * inNode + 1, middle, inHigh, inLimit, inPoint, inVisit, ioVisited);
    }

    std::vector<std::int64_t> mBegins;
    std::vector<std::int64_t> mMaxEnd; // node 1 is the root; node k has children 2k and 2k + 1
    std::size_t mLeafCount = 0;        // a power of two, at least the number of intervals
};
} // namespace noxcaptioning
