#pragma once
// The time information of an opened file, as its container tells it: the start timecode (a QuickTime or MPEG-4
// timecode track, an MXF timecode component, a timecode tag), the tape name of that timecode, and a broadcast
// wave file's time reference.
#include "MediaFile.h"

#include "Plugin/ImporterPlugin.h"

#include <cstdint>

namespace FFmpegImporter
{
/// Fills the texts and time bases of kImpSelGetTimeInfo. A file without a timecode answers kImpErrNone with empty
/// texts; an open but quiet file answers kImpErrFileNotOpen.
std::int32_t FillTimeInfo(const MediaFile& inFile, ImporterTimeInfoRecord& ioRecord);
} // namespace FFmpegImporter
