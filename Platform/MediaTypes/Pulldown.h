#pragma once
// 3:2 pulldown: four film frames (23.976 a second) carried in five video frames (29.97 a second) as the fields
// AA BB BC CD DD. Removing it shows film frames again; the third film frame of each cycle lies in no video frame
// whole, and is rebuilt from the fields of two neighbouring video frames.
//
// Plain functions; any thread.
#include "Core/Export.h"
#include "MediaTypes/FrameRate.h"
#include "MediaTypes/TickTime.h"

#include <cstdint>

namespace noxmediatypes
{
/// Where a clip's first video frame lies in the cycle AA BB BC CD DD: 0 for AA, up to 4 for DD.
using PulldownCadence = std::int32_t;
constexpr PulldownCadence kPulldownCadence_AA = 0;
constexpr PulldownCadence kPulldownCadence_DD = 4;
/// Video frames in one cycle.
constexpr std::int32_t kPulldownCycleVideoFrames = 5;

/// The video frame that shows the film frame of inTime (a time on the film timeline, kFrameRate_23976 for the
/// video rate kFrameRate_VideoNTSC) as a time on the video timeline at inVideoRate. outNeedsEarlierFrame says that
/// the film frame is split: its first field lies in the returned video frame and its second in the one before,
/// which never lies before the clip's start. A cadence outside 0 to 4 counts as 0; a video rate of zero, or a time
/// below 0, is returned unchanged.
NOX_PLATFORM_API TickTime MapPulldownFrameTo2997Frame(TickTime inTime, FrameRate inVideoRate, PulldownCadence inCadence,
                                                      bool& outNeedsEarlierFrame);
} // namespace noxmediatypes
