/*
 * Builds a project in memory and answers questions about it. AddBin, AddClip and AddTrack each
 * create a child, keep one reference in the parent's list and return another, so the caller can go
 * on filling the child. Both directions of a clip's time mapping go through one scaling helper
 * that rounds down. A sequence's duration and audio renderable are worked out from its current
 * state on each request instead of being stored.
 */
#include "BackEnd/Project/MemoryProject.h"

#include "BackEnd/Project/SequenceAudio.h"
#include "MediaFramework/MediaType.h"
#include "MediaTypes/AudioChannelLayouts.h"

#include <algorithm>
#include <limits>

namespace BE
{
namespace
{
/// inValue x inNumerator / inDenominator, rounded down, kept within 64 bits.
noxmediatypes::TickTime Scaled(std::int64_t inValue, std::int64_t inNumerator, std::int64_t inDenominator)
{
    // The product of two 64-bit values always fits in 128 bits, so nothing is lost before the
    // division.
    const __int128 product = static_cast<__int128>(inValue) * inNumerator;
    __int128 quotient = product / inDenominator;
    // Integer division truncates toward zero, so an inexact negative result must go one lower: -3
    // x 1 / 2 gives -1 with remainder -1, and becomes -2. Testing the sign of the product alone is
    // enough because callers pass a positive denominator.
    if (product % inDenominator != 0 && product < 0)
        --quotient;
    constexpr __int128 kMax = std::numeric_limits<std::int64_t>::max();
    constexpr __int128 kMin = std::numeric_limits<std::int64_t>::min();
    // A quotient outside the 64-bit range is pinned to the nearest limit, since a plain cast would
    // wrap it to an unrelated time.
    return noxmediatypes::TickTime(static_cast<std::int64_t>(quotient > kMax   ? kMax
                                                             : quotient < kMin ? kMin
                                                                               : quotient));
}
} // namespace

std::optional<PreferenceValue> MemoryPropertyStore::Find(const noxcore::utility::ImmutableString& inKey) const
{
    const auto found = mValues.find(inKey);
    return found == mValues.end() ? std::nullopt : std::optional<PreferenceValue>(found->second);
}

void MemoryPropertyStore::Set(const noxcore::utility::ImmutableString& inKey, PreferenceValue inValue)
{
    mValues.insert_or_assign(inKey, std::move(inValue));
}

ZEP::InterfaceRef<MemoryBin> MemoryBin::AddBin()
{
    auto bin = ZEP::MakeObject<MemoryBin>();
    mItems.emplace_back(bin);
    return bin;
}

ZEP::InterfaceRef<MemoryClipItem> MemoryBin::AddClip(ZEP::InterfaceRef<IMasterClip> inMasterClip)
{
    auto item = ZEP::MakeObject<MemoryClipItem>(std::move(inMasterClip));
    mItems.emplace_back(item);
    return item;
}

void MemoryMedia::RequestMedia()
{
    // The count goes up first, so a handler that reads it sees its own request included. The
    // handler runs on the caller's thread, and the state stays as it was unless something calls
    // SetState.
    ++mRequests;
    if (mRequestHandler)
        mRequestHandler();
}

ZEP::InterfaceRef<MemoryMasterClip> MemoryMasterClip::ForMedia(UTF16String inName, ZEP::InterfaceRef<IMedia> inMedia)
{
    auto clip = ZEP::MakeObject<MemoryMasterClip>();
    clip->mName = std::move(inName);
    clip->mType = MasterClipContentType::Media;
    clip->mMedia = std::move(inMedia);
    return clip;
}

ZEP::InterfaceRef<MemoryMasterClip> MemoryMasterClip::ForSequence(ZEP::InterfaceRef<ISequence> inSequence)
{
    auto clip = ZEP::MakeObject<MemoryMasterClip>();
    // The name must be read before inSequence is moved from below. An empty reference gives an
    // empty name, yet the clip still reports the type Sequence.
    clip->mName = inSequence ? inSequence->GetName() : UTF16String();
    clip->mType = MasterClipContentType::Sequence;
    clip->mSequence = std::move(inSequence);
    return clip;
}

ZEP::InterfaceRef<MemoryMasterClip> MemoryMasterClip::WithoutContent(UTF16String inName)
{
    auto clip = ZEP::MakeObject<MemoryMasterClip>();
    clip->mName = std::move(inName);
    return clip;
}

void MemoryMasterClip::ClearContent()
{
    // Name and type stay, so GetContentType can still say Media or Sequence while the matching
    // getter returns an empty reference.
    mMedia.Reset();
    mSequence.Reset();
}

MemoryClip::MemoryClip(noxmediatypes::TickTime inInPoint, std::int64_t inSpeedNumerator,
                       std::int64_t inSpeedDenominator)
    : mInPoint(inInPoint), mSpeedNumerator(inSpeedNumerator), mSpeedDenominator(inSpeedDenominator)
{
    // Both terms are reset together, so -1/-2 also becomes 1/1. Each must be positive because each
    // serves as the divisor in one direction of the mapping.
    if (mSpeedNumerator <= 0 || mSpeedDenominator <= 0)
        mSpeedNumerator = mSpeedDenominator = 1;
}

noxmediatypes::TickTime MemoryClip::ToSourceTime(noxmediatypes::TickTime inRelative) const
{
    return mInPoint + Scaled(inRelative.GetTicks(), mSpeedNumerator, mSpeedDenominator);
}

noxmediatypes::TickTime MemoryClip::ToRelativeTime(noxmediatypes::TickTime inSource) const
{
    // The ratio is swapped to invert the mapping. Both directions round down, so a round trip can
    // lose a tick: at speed 3/2, relative 5 maps to 7 past the in point, and 7 maps back to 4.
    return Scaled((inSource - mInPoint).GetTicks(), mSpeedDenominator, mSpeedNumerator);
}

MemoryTrackItem::MemoryTrackItem(noxmediatypes::TickTime inStart, noxmediatypes::TickTime inEnd)
    : mType(TrackItemType::Transition), mStart(inStart), mEnd(inEnd)
{
}

MemoryTrackItem::MemoryTrackItem(noxmediatypes::TickTime inStart, noxmediatypes::TickTime inEnd,
                                 ZEP::InterfaceRef<IMasterClip> inMasterClip, ZEP::InterfaceRef<IClip> inClip)
    : mType(TrackItemType::Clip), mStart(inStart), mEnd(inEnd), mMasterClip(std::move(inMasterClip)),
      mClip(std::move(inClip))
{
}

ZEP::InterfaceRef<IChildClip> MemoryTrackItem::GetChildClip() const
{
    if (mType != TrackItemType::Clip)
        return {};
    // The item is its own child clip, so the reference returned keeps the whole item alive. The
    // cast is needed because the method is const while the reference is to a non-const interface.
    return ZEP::InterfaceRef<IChildClip>(const_cast<MemoryTrackItem*>(this));
}

void MemoryTrackItem::SetTransitions(ZEP::InterfaceRef<ITrackItem> inHead, ZEP::InterfaceRef<ITrackItem> inTail)
{
    mHead = std::move(inHead);
    mTail = std::move(inTail);
}

ZEP::InterfaceRef<MemoryTrackItem> MemoryTrack::AddClip(ZEP::InterfaceRef<IMasterClip> inMasterClip,
                                                        noxmediatypes::TickTime inStart, noxmediatypes::TickTime inEnd,
                                                        noxmediatypes::TickTime inInPoint,
                                                        std::int64_t inSpeedNumerator, std::int64_t inSpeedDenominator)
{
    auto item =
        ZEP::MakeObject<MemoryTrackItem>(inStart, inEnd, std::move(inMasterClip),
                                         ZEP::MakeObject<MemoryClip>(inInPoint, inSpeedNumerator, inSpeedDenominator));
    // Items stay in the order of the calls; nothing here sorts them or checks for overlaps.
    mItems.emplace_back(item);
    return item;
}

// The groups and the marker list are created here and never replaced, so the other methods use
// them without checking for empty.
MemorySequence::MemorySequence(UTF16String inName, noxmediatypes::FrameRate inFrameRate)
    : mName(std::move(inName)), mFrameRate(inFrameRate), mVideo(ZEP::MakeObject<MemoryTrackGroup>()),
      mAudio(ZEP::MakeObject<MemoryTrackGroup>()), mMarkers(ZEP::MakeObject<MemoryMarkers>()),
      mAudioRate(noxmediatypes::kFrameRate_Audio48000), mAudioLayout(noxmediatypes::CreateStereoChannelLayout())
{
}

ZEP::InterfaceRef<ZEP::ZEPUnknown> MemorySequence::GetRenderable(const noxcore::utility::Guid& inMediaType)
{
    if (inMediaType != MF::kMediaType_Audio)
        return {};
    // Each call makes a new renderable that is given a reference to this sequence. The sequence
    // does not keep it, which avoids a cycle of references.
    return ZEP::InterfaceRef<ZEP::ZEPUnknown>(
        ZEP::MakeObject<SequenceAudioRenderable>(ZEP::InterfaceRef<ISequence>(this), mAudioRate, mAudioLayout));
}

noxmediatypes::TickTime MemorySequence::GetDuration() const
{
    // Starting from zero makes an empty sequence last zero. All items are compared because they
    // may be out of order: ends of 40 and then 20 give 40. Muted and disabled tracks count too, as
    // does a gap before the first item.
    noxmediatypes::TickTime end = noxmediatypes::kTime_Zero;
    for (const auto& group : {mVideo, mAudio})
        for (const ZEP::InterfaceRef<ITrack>& track : group->GetTracks())
            for (const ZEP::InterfaceRef<ITrackItem>& item : track->GetTrackItems())
                end = std::max(end, item->GetEnd());
    return end;
}

ZEP::InterfaceRef<ITrackGroup> MemorySequence::GetTrackGroup(const noxcore::utility::Guid& inMediaType) const
{
    if (inMediaType == MF::kMediaType_Video)
        return mVideo;
    if (inMediaType == MF::kMediaType_Audio)
        return mAudio;
    return {};
}

ZEP::InterfaceRef<MemoryTrack> MemorySequence::AddTrack(const noxcore::utility::Guid& inMediaType)
{
    // This picks the same group object that GetTrackGroup returns, so a new track shows up at once
    // through a group fetched earlier.
    const ZEP::InterfaceRef<MemoryTrackGroup> group = inMediaType == MF::kMediaType_Video   ? mVideo
                                                      : inMediaType == MF::kMediaType_Audio ? mAudio
                                                                                            : nullptr;
    if (!group)
        return {};
    auto track = ZEP::MakeObject<MemoryTrack>();
    group->Add(track);
    return track;
}

void MemorySequence::AddMarker(MemoryMarker::Fields inFields)
{
    mMarkers->Add(ZEP::MakeObject<MemoryMarker>(std::move(inFields)));
}
} // namespace BE
