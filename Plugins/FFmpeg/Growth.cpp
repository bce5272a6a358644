/*
 * Compares a file's modification time with the real-time clock, and counts the file as not growing
 * when either time cannot be read.
 */
#include "Growth.h"

#include <cstdint>

namespace FFmpegImporter
{
namespace
{
std::chrono::nanoseconds SinceEpoch(const timespec& inTime)
{
    return std::chrono::seconds(inTime.tv_sec) + std::chrono::nanoseconds(inTime.tv_nsec);
}
} // namespace

bool IsRecentlyWritten(const timespec& inModified, const timespec& inNow)
{
    const std::chrono::nanoseconds age = SinceEpoch(inNow) - SinceEpoch(inModified);
    // Both bounds are exclusive: with the window of 5 s, ages of 4.9 s and -4.9 s count, exactly 5
    // s does not.
    return age < kGrowingWindow && age > -kGrowingWindow;
}

bool IsGrowingNow(const char* inPath)
{
    struct stat status = {};
    if (stat(inPath, &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    timespec now = {};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0)
        return false;
    return IsRecentlyWritten(status.st_mtim, now);
}
} // namespace FFmpegImporter
