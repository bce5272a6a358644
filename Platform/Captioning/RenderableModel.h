#pragma once
// What one video frame shows of a caption track: the captions showing at the frame's time, ready to be drawn
// (CaptionDrawing.h). Immutable; any thread.
#include "Captioning/CaptionList.h"
#include "Core/Export.h"
#include "Core/Guid.h"
#include "MediaTypes/FrameRate.h"

#include <memory>
#include <vector>

namespace noxcaptioning
{
/// A rectangle of the picture in pixels.
struct CaptionRect
{
    float left = 0;
    float top = 0;
    float width = 0;
    float height = 0;
};

struct CaptionScale
{
    float x = 1.0f;
    float y = 1.0f;
};

class NOX_PLATFORM_API CaptioningRenderableModel
{
public:
    CaptioningRenderableModel(StreamFormat inFormat, std::vector<Caption> inCaptions)
        : mFormat(inFormat), mCaptions(std::move(inCaptions))
    {
    }

    /// In list order; later ones are drawn over earlier ones.
    const std::vector<Caption>& GetCaptions() const { return mCaptions; }

    /// Names the picture that the captions make in that rectangle at that scale: models that show the same text in
    /// the same layout share it, whatever their times. The same on every run and machine.
    noxcore::utility::Guid CalculateHash(const CaptionRect& inRect, const CaptionScale& inScale) const;

private:
    StreamFormat mFormat;
    std::vector<Caption> mCaptions;
};

using CaptioningRenderableModelRef = std::shared_ptr<const CaptioningRenderableModel>;

/// The captions of the track inFormat that show in the frame at inTime: those that cover the frame's middle (the
/// time itself without a frame rate). Empty when none shows or the track list has no such track.
NOX_PLATFORM_API CaptioningRenderableModelRef GetModelFromData(const CaptionTrackList& inTracks,
                                                               noxmediatypes::FrameRate inFrameRate,
                                                               noxmediatypes::TickTime inTime, StreamFormat inFormat);
} // namespace noxcaptioning
