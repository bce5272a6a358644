#pragma once
// Trimming an opened file without re-encoding: the range is cut at the key frame at or before its start, and the
// packets from there to its end are copied into a new file of the destination's container. The new file's start
// timecode (or a wave file's time reference) is the source's moved by the head that was cut off.
//
// Threads: the host serializes the calls of one opened file; the trim reads through a demuxer of its own.
#include "MediaFile.h"

#include "Plugin/ImporterPlugin.h"

#include <cstdint>

namespace FFmpegImporter
{
/// kImpSelCheckTrim: moves the record's new trim in back to the key frame at or before the trim in, the new
/// duration so that the range still ends where it did. A still, or a group without video or audio, answers
/// kImpErrUnsupported.
std::int32_t CheckTrim(MediaFile& inFile, ImporterCheckTrimRecord& ioRecord);

/// kImpSelTrimFile: writes the range to the record's destination, beside it first and renamed when complete, so
/// that a failure or a stop leaves no partial file. inSourcePath is the opened file's own path: a destination that
/// is that file, also through a link, is refused with kImpErrFileWriteFailed. A stop through the record's progress
/// function answers kImpErrCancelled.
std::int32_t TrimFile(MediaFile& inFile, const ImpUTF16Char* inSourcePath, const ImporterTrimRecord& inRecord);
} // namespace FFmpegImporter
