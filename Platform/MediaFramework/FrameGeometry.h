#pragma once
// The geometry of frames scaled from a source picture. Plain functions; any thread.
#include "Core/Export.h"
#include "MediaFramework/VideoFrame.h"
#include "MediaTypes/PixelAspectRatio.h"

namespace MF
{
/// The pixel aspect ratio of a picture of inSourceRect at inRatio once scaled to inBounds: unchanged when both
/// directions scale alike, else corrected by the ratio of the two factors (a half-width frame of square pixels has
/// pixels twice as wide). A ratio that is no real ratio, an empty rectangle, or a result that does not fit 32 bits
/// keeps inRatio.
NOX_PLATFORM_API noxmediatypes::PixelAspectRatio AdjustPixelAspectRatioForNonUniformDownsample(
    const noxmediatypes::PixelAspectRatio& inRatio, const VideoFrameRect& inSourceRect, const VideoFrameRect& inBounds);
} // namespace MF
