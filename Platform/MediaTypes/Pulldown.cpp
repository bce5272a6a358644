#include "MediaTypes/Pulldown.h"

#include <array>

namespace noxmediatypes
{
namespace
{
constexpr std::int64_t kFilmFramesPerCycle = 4;
/// The cycle position of the video frame that holds each film frame's first field (A, B, C, D); C's second field
/// is in the frame before.
constexpr std::array<std::int64_t, kFilmFramesPerCycle> kFilmFramePosition{0, 1, 3, 4};
constexpr std::int64_t kSplitFilmFrame = 2;

/// The first film frame (counted from the cycle's start) that lies wholly at or after cycle position inCadence.
std::int64_t FirstFilmFrame(PulldownCadence inCadence)
{
    for (std::int64_t film = 0; film < kFilmFramesPerCycle; ++film)
    {
        const std::int64_t firstPosition = kFilmFramePosition[film] - (film == kSplitFilmFrame ? 1 : 0);
        if (firstPosition >= inCadence)
            return film;
    }
    return kFilmFramesPerCycle; // the next cycle's A
}
} // namespace

TickTime MapPulldownFrameTo2997Frame(TickTime inTime, FrameRate inVideoRate, PulldownCadence inCadence,
                                     bool& outNeedsEarlierFrame)
{
    outNeedsEarlierFrame = false;
    if (inVideoRate.IsZero() || inTime < kTime_Zero)
        return inTime;
    const PulldownCadence cadence =
        inCadence >= kPulldownCadence_AA && inCadence <= kPulldownCadence_DD ? inCadence : kPulldownCadence_AA;
    // Four film frames last as long as five video frames.
    const std::int64_t filmFrame = MultiplyDivide(inTime.GetTicks(), kFilmFramesPerCycle,
                                                  inVideoRate.GetTicksPerFrame() * kPulldownCycleVideoFrames);
    const std::int64_t absoluteFilm = filmFrame + FirstFilmFrame(cadence);
    const std::int64_t cycle = absoluteFilm / kFilmFramesPerCycle;
    const std::int64_t phase = absoluteFilm % kFilmFramesPerCycle;
    outNeedsEarlierFrame = phase == kSplitFilmFrame;
    const std::int64_t videoFrame = cycle * kPulldownCycleVideoFrames + kFilmFramePosition[phase] - cadence;
    return TickTime::FromFrames(videoFrame, inVideoRate);
}
} // namespace noxmediatypes
