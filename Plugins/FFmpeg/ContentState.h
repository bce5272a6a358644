#pragma once
// The content state of a file: a Guid that changes whenever the file may have been rewritten. It is worked out from
// what the file system keeps about the file (device, inode, size, and the modification time to the nanosecond), so
// that asking costs one stat and reads no byte of the file. A file rewritten within the same second at the same
// size still gets a new state, and so does a file replaced by another one under the same name.
#include "Plugin/ImporterPlugin.h"

#include <cstdint>
#include <string>

namespace FFmpegImporter
{
/// Writes the content state of the file at inPath as Guid text. kImpErrNone, or the error of a file that cannot be
/// looked at (the text is then left alone). Any thread.
std::int32_t QueryContentState(const std::string& inPath, CfPluginID& outContentState);
} // namespace FFmpegImporter
