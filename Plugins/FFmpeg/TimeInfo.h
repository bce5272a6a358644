#pragma once
// The time information of an opened file, as its container tells it: the start timecode (a QuickTime or MPEG-4
// timecode track, an MXF timecode component, a timecode tag), the tape name of that timecode, and a broadcast
// wave file's time reference.
#include "MediaFile.h"

#include "Plugin/ImporterPlugin.h"

#include <cstdint>
#include <optional>
#include <string>

struct AVFormatContext;

namespace FFmpegImporter
{
/// FFmpeg's names of the tags of a start timecode ("01:00:00;00" for drop frame, where only the last separator
/// tells) and of a wave file's start, the samples since midnight of its bext chunk.
constexpr const char* kTimecodeTag = "timecode";
constexpr const char* kTimeReferenceTag = "time_reference";

/// A tag of the group's own video stream first, then of the other streams (a timecode track is one of its own),
/// then of the container; nothing when none has it or its text is empty.
std::optional<std::string> FindTag(const AVFormatContext& inFormat, int inVideoStream, const char* inName);

/// Fills the texts and time bases of kImpSelGetTimeInfo. A file without a timecode answers kImpErrNone with empty
/// texts; an open but quiet file answers kImpErrFileNotOpen.
std::int32_t FillTimeInfo(const MediaFile& inFile, ImporterTimeInfoRecord& ioRecord);
} // namespace FFmpegImporter
