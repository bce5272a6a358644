/*
 * Compares the counts and indices of a restored record without looking into the streams
 * themselves.
 */
#include "Importer/File/ImporterStateConsistency.h"

#include <algorithm>

namespace ML
{
bool StoredStreamsAreConsistent(const std::vector<StreamGroup>& inGroups, std::size_t inInstanceCount,
                                std::size_t inAudioStreamCount, std::size_t inVideoStreamCount)
{
    if (inInstanceCount == 0 || inInstanceCount != inGroups.size())
        return false;
    if (inAudioStreamCount > inInstanceCount || inVideoStreamCount > inInstanceCount)
        return false;
    // With one audio stream, index 0 and kStreamIndexNone pass and index 1 fails. The none value
    // needs its own test because it is not a position in the array.
    const auto inRange = [](std::uint64_t inIndex, std::size_t inCount) {
        return inIndex == kStreamIndexNone || inIndex < inCount;
    };
    return std::all_of(inGroups.begin(), inGroups.end(), [&](const StreamGroup& inGroup) {
        return inRange(inGroup.mAudioIndex, inAudioStreamCount) && inRange(inGroup.mVideoIndex, inVideoStreamCount);
    });
}
} // namespace ML
