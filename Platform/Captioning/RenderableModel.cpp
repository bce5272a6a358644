/*
 * Picks the captions that one frame shows and names the resulting picture by a hash.
 * GetModelFromData copies them out of the track, so a model does not depend on the list it came
 * from. CalculateHash then mixes format, rectangle, scale and each caption's records in a fixed
 * order.
 */
#include "Captioning/RenderableModel.h"

#include "Captioning/CaptionRecords.h"
#include "Foundation/MixHash.h"

namespace noxcaptioning
{
noxcore::utility::Guid CaptioningRenderableModel::CalculateHash(const CaptionRect& inRect,
                                                                const CaptionScale& inScale) const
{
    ZEP::MixHash hash;
    hash.MixInText("noxcaptioning::CaptioningRenderableModel");
    hash.MixInValue(static_cast<std::uint32_t>(mFormat));
    for (const float value : {inRect.left, inRect.top, inRect.width, inRect.height, inScale.x, inScale.y})
        hash.MixInValue(value);
    std::string records;
    for (const Caption& caption : mCaptions)
    {
        // The picture does not depend on when the caption shows.
        Caption untimed{.blocks = caption.blocks};
        records.clear();
        // The default times still write a "caption" line, but the same one for each caption, so
        // only the blocks tell captions apart.
        detail::AppendCaptionRecords(untimed, false, records);
        hash.MixInText(records);
    }
    return ZEP::MixHashToGuid(hash);
}

CaptioningRenderableModelRef GetModelFromData(const CaptionTrackList& inTracks, noxmediatypes::FrameRate inFrameRate,
                                              noxmediatypes::TickTime inTime, StreamFormat inFormat)
{
    const CaptionListRef list = inTracks.GetCaptionList(inFormat);
    if (!list)
        return nullptr;
    // A frame of 10 ticks at 100 looks up 105: a caption over [104, 200) shows, one over [90, 105)
    // does not.
    const noxmediatypes::TickTime middle =
        inFrameRate.IsZero() ? inTime : inTime + noxmediatypes::TickTime(inFrameRate.GetTicksPerFrame() / 2);
    std::vector<Caption> showing;
    for (const Caption* caption : list->GetCaptionsAt(middle))
        showing.push_back(*caption);
    if (showing.empty())
        return nullptr;
    return std::make_shared<const CaptioningRenderableModel>(inFormat, std::move(showing));
}
} // namespace noxcaptioning
