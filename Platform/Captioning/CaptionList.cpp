/*
 * Turns a loose vector of captions into an ordered one with an index whose positions match it,
 * then answers time look-ups and hashes from the two. The constructor does the ordering; nothing
 * changes afterwards, so interval i of the index stays the caption at position i. Hashing writes
 * each caption as record text and mixes that in list order.
 */
#include "Captioning/CaptionList.h"

#include "Captioning/CaptionRecords.h"
#include "Foundation/MixHash.h"

#include <algorithm>

namespace noxcaptioning
{
using noxmediatypes::TickTime;

UTF16String GetCaptionText(const Caption& inCaption)
{
    UTF16String text;
    for (const CaptionBlock& block : inCaption.blocks)
        for (const CaptionLine& line : block.lines)
        {
            // The newline goes in only once some text exists, so leading empty lines vanish while
            // later ones stay: the lines "", "A", "" and "B" give A, two newlines and B.
            if (!text.empty())
                text += u'\n';
            for (const CaptionSpan& span : line.spans)
                text += span.text;
        }
    return text;
}

CaptionList::CaptionList(std::vector<Caption> inCaptions)
{
    std::erase_if(inCaptions, [](const Caption& inCaption) { return !(inCaption.begin < inCaption.end); });
    std::stable_sort(inCaptions.begin(), inCaptions.end(),
                     [](const Caption& inLeft, const Caption& inRight) { return inLeft.begin < inRight.begin; });
    mCaptions = std::move(inCaptions);

    std::vector<std::int64_t> begins, ends;
    begins.reserve(mCaptions.size());
    ends.reserve(mCaptions.size());
    for (const Caption& caption : mCaptions)
    {
        begins.push_back(caption.begin.GetTicks());
        ends.push_back(caption.end.GetTicks());
        // The caption that begins last need not end last: [0, 10) and [2, 5) end at 10. Starting
        // from kTime_Invalid relies on its comparing below real times.
        mEndTime = std::max(mEndTime, caption.end);
    }
    mIndex = IntervalIndex(std::move(begins), ends);
}

TickTime CaptionList::GetBeginTime() const
{
    return mCaptions.empty() ? noxmediatypes::kTime_Invalid : mCaptions.front().begin;
}

TickTime CaptionList::GetEndTime() const
{
    return mEndTime;
}

std::vector<const Caption*> CaptionList::GetCaptionsAt(TickTime inTime) const
{
    std::vector<const Caption*> captions;
    VisitCaptionsAt(inTime, captions);
    return captions;
}

std::size_t CaptionList::VisitCaptionsAt(TickTime inTime, std::vector<const Caption*>& outCaptions) const
{
    outCaptions.clear();
    // The pointers lead into mCaptions, so they are good only while this list lives.
    return mIndex.Find(inTime.GetTicks(), [&](std::size_t inIndex) { outCaptions.push_back(&mCaptions[inIndex]); });
}

noxcore::utility::Guid CaptionList::CalculateHash(StreamFormat inFormat, bool inTextOnly) const
{
    ZEP::MixHash hash;
    hash.MixInText("noxcaptioning::CaptionList");
    hash.MixInValue(static_cast<std::uint32_t>(inFormat));
    std::string records;
    for (const Caption& caption : mCaptions)
    {
        records.clear();
        detail::AppendCaptionRecords(caption, inTextOnly, records);
        hash.MixInText(records);
    }
    return ZEP::MixHashToGuid(hash);
}
} // namespace noxcaptioning
