#pragma once
// The importer's part of a clip report: a few lines on the container and the coding of the group's streams, and
// the table of the group's video packets from which the host draws a data-rate graph. Both read the container's
// header and packets through a demuxer of their own; nothing is decoded.
#include "MediaFile.h"

#include "Plugin/ImporterPlugin.h"

#include <cstdint>

namespace FFmpegImporter
{
/// Writes the lines into the record's buffer, zero-terminated. When they do not fit, writes the size they need
/// into bufferSize instead and leaves the buffer alone, so that the host asks again. kImpErrNone, or
/// kImpErrFileNotOpen for a quiet file.
std::int32_t WriteAnalysis(const MediaFile& inFile, ImporterAnalysisRecord& ioRecord);

/// Without a buffer: the table's size in bytes (0 for a group without video, or with a still). With one: as many
/// entries as the buffer holds, each a packet's duration in units of the video's time scale (its frames per second
/// as a fraction: numerator units a second, denominator units a frame), flagged for a key frame, and its size; the
/// base rate is the time scale. Packets whose duration the container does not tell last one frame.
std::int32_t FillDataRateTable(const MediaFile& inFile, ImporterDataRateRecord& ioRecord);
} // namespace FFmpegImporter
