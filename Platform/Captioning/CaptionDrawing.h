#pragma once
// Draws the captions of a renderable model into 8-bit BGRA pixels (straight alpha), legibly: white or coloured
// text in a monospaced face found through Fontconfig, each line on a dark, mostly opaque box, laid out on the caption
// grid (32 by 15 cells) of the title-safe area of the layout rectangle. Pixels outside the boxes are left as they
// are, so captions drawn into a cleared frame are transparent elsewhere.
//
// Any thread; drawing calls are serialized inside (the font engine's faces are shared).
#include "Captioning/RenderableModel.h"
#include "Core/Export.h"
#include "Core/Result.h"

#include <cstddef>
#include <cstdint>

namespace noxcaptioningui
{
/// Pixels to draw into, top row first; rowBytes may be negative to draw into a bottom-up buffer from its last row.
struct BGRAPixels
{
    std::uint8_t* base = nullptr; // the first byte of the top row
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::ptrdiff_t rowBytes = 0;
};

/// Draws into the part of inPixels that inLayout covers. kResultInvalidArgument for pixels without memory or with
/// rows shorter than their width; kResultFileNotFound when no font can be found or opened.
NOX_PLATFORM_API noxcore::Result DrawCaption(const noxcaptioning::CaptioningRenderableModel& inModel,
                                             const BGRAPixels& inPixels, const noxcaptioning::CaptionRect& inLayout);
} // namespace noxcaptioningui
