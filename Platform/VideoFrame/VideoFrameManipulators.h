#pragma once
// Operations on the pixels of frames: copies with pixel-format conversion and scaling, the alpha operations,
// deinterlacing and the merge of two film frames into one pulldown frame.
//
// Conversions between YUV and RGB follow the matrix of the YUV format (BT.601 or BT.709, video range). Scaling
// filters at medium quality and above (box filter when shrinking) and interpolates bilinearly below.
//
// Every operation that changes a frame needs a writeable one (VF::MakeWriteableVideoFrame) and answers
// kResultFrameReadOnly otherwise. The functions keep no state; any thread may call them on frames it may use.
#include "Core/Export.h"
#include "VideoFrame/VideoFrame.h"

namespace VF::VideoFrameManipulators
{
using FrameRef = ZEP::InterfaceRef<MF::IVideoFrame>;

/// Which channels CopyRect writes into the destination.
using CopyChannels = std::uint32_t;
constexpr CopyChannels kCopyColor = 1;
constexpr CopyChannels kCopyAlpha = 2;
constexpr CopyChannels kCopyColorAndAlpha = kCopyColor | kCopyAlpha;

/// How DeinterlaceVideoFrame makes a progressive picture.
using DeinterlaceMode = std::uint32_t;
/// Keeps the field that comes first in time and interpolates the other one's rows from it.
constexpr DeinterlaceMode kDeinterlace_KeepFirstField = 0;

/// Copies inSourceRect of the source into inDestinationRect of the destination, converting the pixel format and
/// scaling as needed. A destination that carries alpha gets opaque alpha from a source that carries none. Copying
/// the alpha of a whole picture carries its alpha type and its inversion mark along. YUV rectangles start on even
/// pixels. kResultBadRect for a rectangle outside its frame; kResultUnsupportedPixelFormat for a conversion
/// involving a custom format (those copy only to their own format at the same size).
NOX_PLATFORM_API Result CopyRect(const FrameRef& inSource, const MF::VideoFrameRect& inSourceRect,
                                 const FrameRef& inDestination, const MF::VideoFrameRect& inDestinationRect,
                                 noxmediatypes::RenderQuality inQuality, CopyChannels inChannels);

/// The whole source into the whole destination (CopyRect with both bounds and every channel).
NOX_PLATFORM_API Result CopyFrame(const FrameRef& inSource, const FrameRef& inDestination,
                                  noxmediatypes::RenderQuality inQuality);

/// Makes every pixel opaque. Frames whose pixels carry no alpha channel are left as they are.
NOX_PLATFORM_API Result OpaqueAlpha(const FrameRef& inFrame);

/// Turns alpha a into full - a. Frames whose pixels carry no alpha channel are left as they are.
NOX_PLATFORM_API Result InvertAlpha(const FrameRef& inFrame);

/// The smallest rectangle outside which every pixel is fully transparent; (0, 0, 0, 0) for a frame that is
/// transparent everywhere, and the frame's bounds for one that carries no alpha.
NOX_PLATFORM_API MF::VideoFrameRect CalculateAlphaBounds(const FrameRef& inFrame);

/// Makes an interlaced frame progressive and marks it so. Progressive frames and frames of unknown field order
/// are left as they are.
NOX_PLATFORM_API Result DeinterlaceVideoFrame(const FrameRef& inFrame, DeinterlaceMode inMode);

/// Rebuilds a film frame that 3:2 pulldown split over two video frames: its first field (by the current frame's
/// field order; upper unless the lower field leads) from inCurrent, its second from inPrevious, the video frame
/// before. The result is the current frame itself when it is writeable, else a writeable copy of it.
/// kResultFrameMismatch when the two differ in format or size.
NOX_PLATFORM_API Result MergePulldownFrames(const FrameRef& inCurrent, const FrameRef& inPrevious, FrameRef& outMerged);
} // namespace VF::VideoFrameManipulators
