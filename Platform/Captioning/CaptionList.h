#pragma once
// The captions of one track, and the tracks of one media file.
//
// A CaptionList is immutable once made: it keeps its captions in order of begin time (captions that begin together
// keep the order they were given in) with an interval index beside them, so that the captions showing at a time are
// found without walking the list. Because it never changes, one list may be shared by any number of holders and
// read from any thread; whoever wants other captions makes a new list.
//
// A CaptionTrackList maps track formats (StreamFormat.h) to lists. It is a plain container: one thread at a time.
#include "Captioning/Caption.h"
#include "Captioning/IntervalIndex.h"
#include "Captioning/StreamFormat.h"
#include "Core/Export.h"
#include "Core/Guid.h"

#include <map>
#include <memory>
#include <vector>

namespace noxcaptioning
{
class NOX_PLATFORM_API CaptionList
{
public:
    CaptionList() = default;
    /// Captions whose end is not after their begin show at no time and are dropped.
    explicit CaptionList(std::vector<Caption> inCaptions);

    const std::vector<Caption>& GetCaptions() const { return mCaptions; }
    bool IsEmpty() const { return mCaptions.empty(); }

    /// The earliest begin and the latest end; kTime_Invalid for an empty list.
    noxmediatypes::TickTime GetBeginTime() const;
    noxmediatypes::TickTime GetEndTime() const;

    /// The captions with begin <= inTime < end, in list order.
    std::vector<const Caption*> GetCaptionsAt(noxmediatypes::TickTime inTime) const;
    /// The same, answering how much of the index the look-up touched (see IntervalIndex::Find).
    std::size_t VisitCaptionsAt(noxmediatypes::TickTime inTime, std::vector<const Caption*>& outCaptions) const;

    /// A hash of the track: its format and every caption's times and text, and with inTextOnly false also their
    /// layout and styles. The same on every run and machine, so that it can name a stored file.
    noxcore::utility::Guid CalculateHash(StreamFormat inFormat, bool inTextOnly) const;

private:
    std::vector<Caption> mCaptions;
    IntervalIndex mIndex;
    noxmediatypes::TickTime mEndTime = noxmediatypes::kTime_Invalid;
};

using CaptionListRef = std::shared_ptr<const CaptionList>;

class CaptionTrackList
{
public:
    using Tracks = std::map<StreamFormat, CaptionListRef>;

    /// In ascending order of format.
    const Tracks& GetCaptionTracks() const { return mTracks; }
    /// Empty when the track list has no such track.
    CaptionListRef GetCaptionList(StreamFormat inFormat) const
    {
        const auto found = mTracks.find(inFormat);
        return found == mTracks.end() ? nullptr : found->second;
    }
    /// Replaces the track of that format; an empty reference removes it.
    void SetCaptionList(StreamFormat inFormat, CaptionListRef inList)
    {
        if (inList)
            mTracks[inFormat] = std::move(inList);
        else
            mTracks.erase(inFormat);
    }
    bool IsEmpty() const { return mTracks.empty(); }
    void Clear() { mTracks.clear(); }

private:
    Tracks mTracks;
};

using CaptionTrackListRef = std::shared_ptr<CaptionTrackList>;
} // namespace noxcaptioning
