#pragma once
// Transport streams that a recorder is still writing. Such a file is opened at whatever length it has reached; it
// counts as growing while it was written to within the last few seconds, so that the host opens it again later
// and finds it longer.
#include <sys/stat.h>

#include <chrono>
#include <ctime>

namespace FFmpegImporter
{
/// How recently a transport stream must have been written to count as growing.
inline constexpr std::chrono::seconds kGrowingWindow{5};

/// Whether a file last modified at inModified counts as growing at inNow (both of the system's real-time clock):
/// modified within the window before inNow. A modification time as far ahead of inNow as the window, or further,
/// is not one that a writer is making now; one less far ahead is taken for a writer whose clock runs ahead.
bool IsRecentlyWritten(const timespec& inModified, const timespec& inNow);

/// Whether the file at inPath, opened as a transport stream, counts as growing now. A file that cannot be looked
/// at does not.
bool IsGrowingNow(const char* inPath);
} // namespace FFmpegImporter
