#pragma once
// Whether the stream groups, instances and streams read from an importer state record fit together, checked before
// any of them is handed to the importer: a record that fails is not used and the file is opened through its plug-in.
#include "IntakeHub/Export.h"
#include "ML/Inc/Importer/StreamGroup.h"

#include <cstddef>
#include <vector>

namespace ML
{
/// True when there is at least one instance and exactly one per stream group, there are no more audio streams and
/// no more video streams than instances, and every index that a group names (other than kStreamIndexNone) lies
/// inside its stream array.
INTAKEHUB_INSIDE_API bool StoredStreamsAreConsistent(const std::vector<StreamGroup>& inGroups,
                                                     std::size_t inInstanceCount, std::size_t inAudioStreamCount,
                                                     std::size_t inVideoStreamCount);
} // namespace ML
