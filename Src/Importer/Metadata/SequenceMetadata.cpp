// The export of a sequence range as temporal XMP. One SequenceExport lives for one call: it walks the sequence
// (and the sequences nested in it) once, reads each master clip's XMP once, and gathers the speech of the clips
// heard in the range into one transcript in the outer sequence's time.
#include "IntakeHub/SequenceMetadata.h"

#include "BackEnd/MediaMetaData.h"
#include "BackEnd/Project/ProjectUtils.h"
#include "BackEnd/Project/Properties.h"
#include "Foundation/MixHash.h"
#include "Foundation/PathUtils.h"
#include "Importer/Metadata/CreatorAtomNamespace.h"
#include "ML/Inc/Importer/CreatorAtom.h"
#include "ML/Inc/Importer/ProjectPath.h"
#include "MediaFramework/MediaType.h"
#include "XMP/Temporal/XMPDocOpsTemporal.h"
#include "XMP/XMP.h"
#include "XMP/XMPNamespaces.h"

#include <algorithm>
#include <limits>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <vector>

namespace
{
using noxcore::utility::ImmutableString;
using noxcore::utility::UTF16to8;
using noxcore::utility::UTF8to16;
using noxmediatypes::TickTime;

// Keys of the back end's properties, made on first use: making one allocates, which must not happen before main.
const ImmutableString& SequenceMetadataKey()
{
    static const ImmutableString sKey = ImmutableString::FromASCII("Seq.Metadata");
    return sKey;
}
const ImmutableString& IgnoreMarkersAndIngredientsKey()
{
    static const ImmutableString sKey = ImmutableString::FromASCII("Seq.IgnoreMarkersAndIngredients");
    return sKey;
}
const ImmutableString& OriginalProjectPathKey()
{
    static const ImmutableString sKey = ImmutableString::FromASCII("Project.OriginalProjectPath");
    return sKey;
}

constexpr std::string_view kMarkersTrackName = "Markers";
constexpr std::string_view kSpeechTrackType = "Speech";
constexpr std::string_view kSpeechTrackName = "Text transcription aggregated by Cinefold Q4";
constexpr std::string_view kCuePointNavigation = "Navigation";
constexpr std::string_view kCuePointEvent = "Event";
constexpr std::string_view kNoMIMEType = "";
/// The part of a still image that an item uses: all of it, whatever the item's length.
constexpr std::int64_t kWholeStill = std::numeric_limits<std::int64_t>::max();

// Adds and clamps to the 64-bit limits. A sum overflows only when both operands have the same
// sign, so the sign of the right one picks the limit: the maximum plus 1 stays the maximum and
// does not wrap to a negative time.
TickTime SaturatedAdd(TickTime inLeft, TickTime inRight)
{
    std::int64_t sum = 0;
    if (__builtin_add_overflow(inLeft.GetTicks(), inRight.GetTicks(), &sum))
        sum = inRight.GetTicks() > 0 ? std::numeric_limits<std::int64_t>::max()
                                     : std::numeric_limits<std::int64_t>::min();
    return TickTime(sum);
}

// Subtracts and clamps. Overflow needs operands of opposite sign, so the test is the reverse of
// the one in SaturatedAdd: taking a negative value away can only overflow upwards.
TickTime SaturatedSub(TickTime inLeft, TickTime inRight)
{
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(inLeft.GetTicks(), inRight.GetTicks(), &difference))
        difference = inRight.GetTicks() < 0 ? std::numeric_limits<std::int64_t>::max()
                                            : std::numeric_limits<std::int64_t>::min();
    return TickTime(difference);
}

/// The temporal library's form of a time in ticks.
XMPTime InTicks(TickTime inTime)
{
    return {inTime.GetTicks(), noxmediatypes::kTicksPerSecond, 1};
}

/// A frame rate as frames per second in lowest terms; none for a zero rate.
XMPFrameRate AsRatio(noxmediatypes::FrameRate inRate)
{
    // With zero ticks per frame the division below would give the ratio 1/0, since the gcd of a
    // number and zero is the number itself.
    if (inRate.IsZero())
        return {};
    // A frame that lasts 1/25 second gives 25/1, and one that lasts 1001/30000 second gives
    // 30000/1001, because the gcd removes all that the two tick counts share.
    const std::int64_t ticks = inRate.GetTicksPerFrame();
    const std::int64_t divisor = std::gcd(noxmediatypes::kTicksPerSecond, ticks);
    return {noxmediatypes::kTicksPerSecond / divisor, ticks / divisor};
}

/// Where a nested sequence's time lands in the outer sequence's: through the clip of each item that nests it,
/// innermost first, so that the speed of every nesting clip is kept. None at the outer sequence.
struct Nesting
{
    // Both pointers are borrowed. The clip and the outer link live in the stack frames of the
    // NestedSequenceXMP calls in progress, so a Nesting must not be kept after the call that
    // receives it.
    const BE::IClip* mClip = nullptr;
    TickTime mItemStart;
    const Nesting* mOuter = nullptr;
};

// Climbs one nesting level per step: source time to time within the item, then plus the item's
// start. If a time maps to 20 within an item at 100, it becomes 120 in the sequence around it,
// which is the input of the next step. Without a nesting the time comes back unchanged.
TickTime ToOuterTime(const Nesting* inNesting, TickTime inTime)
{
    for (; inNesting; inNesting = inNesting->mOuter)
        inTime = SaturatedAdd(inNesting->mClip->ToRelativeTime(inTime), inNesting->mItemStart);
    return inTime;
}

/// [start, start + duration] of the sequence's time.
struct Range
{
    TickTime start;
    TickTime end;

    // Both ends are inclusive. For the range 10 to 20, an item from 20 to 30 overlaps, and so does
    // a marker of zero duration at 10.
    bool Overlaps(TickTime inStart, TickTime inEnd) const { return inEnd >= start && inStart <= end; }
};

/// Parses a packet into outXMP; a damaged one is treated as none.
bool ParsePacket(std::string_view inPacket, SXMPMeta& outXMP)
{
    if (inPacket.empty())
        return false;
    try
    {
        outXMP.ParseFromBuffer(inPacket.data(), inPacket.size());
        return true;
    }
    catch (const XMP_Error&)
    {
        return false;
    }
}

/// Reads the object's "Seq.Metadata" into outXMP. The object must keep values.
bool ReadStoredPacket(const ZEP::InterfaceRef<ZEP::ZEPUnknown>& inObject, SXMPMeta& outXMP)
{
    const ZEP::InterfaceRef<BE::IProperties> properties(inObject);
    BE::SerializeableValue<std::string> packet;
    return BE::ReadProperty(*properties, SequenceMetadataKey(), packet) && ParsePacket(packet.Get(), outXMP);
}

// An absent property passes because the export can create it as an array. A simple value or a
// structure under the same name does not.
bool IsArrayOrAbsent(const SXMPMeta& inXMP, const char* inNamespace, const std::string& inPath)
{
    XMP_OptionBits options = kXMP_NoOptions;
    return !inXMP.GetProperty(inNamespace, inPath, nullptr, &options) || (options & kXMP_PropValueIsArray) != 0;
}

/// The tracks, their markers, the ingredients and the pantry are arrays where they stand, so that the export can
/// add to them.
bool HoldsTemporalParts(const SXMPMeta& inXMP)
{
    // These tests come before the count below, since CountArrayItems throws on a property that is
    // not an array.
    if (!IsArrayOrAbsent(inXMP, kXMP_NS_DM, "Tracks") || !IsArrayOrAbsent(inXMP, kXMP_NS_XMP_MM, "Ingredients") ||
        !IsArrayOrAbsent(inXMP, kXMP_NS_XMP_MM, "Pantry"))
        return false;
    const std::int32_t tracks = inXMP.CountArrayItems(kXMP_NS_DM, "Tracks");
    // XMP array indexes start at 1, so the first path tested is Tracks[1]/xmpDM:markers.
    for (std::int32_t i = 1; i <= tracks; ++i)
        if (!IsArrayOrAbsent(inXMP, kXMP_NS_DM, "Tracks[" + std::to_string(i) + "]/xmpDM:markers"))
            return false;
    return true;
}

/// Reads the sequence's "Seq.Metadata" into ioXMP as the document to continue. A packet that does not read, or
/// whose temporal parts the export could not add to, is none: ioXMP is then left empty.
bool ReadStoredDocument(const ZEP::InterfaceRef<BE::ISequence>& inSequence, SXMPMeta& ioXMP)
{
    if (!ReadStoredPacket(inSequence, ioXMP))
        return false;
    if (HoldsTemporalParts(ioXMP))
        return true;
    // The packet itself parsed, so its properties are in ioXMP by now and have to be dropped
    // before the caller starts a new document there.
    ioXMP.ParseFromBuffer("", 0);
    return false;
}

// Copies a marker into the temporal library's record. The text name wins over the plain name when
// it is not empty. Web link and cue point fields are filled only when the marker has them enabled.
XMPTemporalMetadataInfo MarkerRecord(const ZEP::InterfaceRef<BE::IMarker>& inMarker)
{
    XMPTemporalMetadataInfo record;
    const UTF16String textName = inMarker->GetTextName();
    record.name = UTF16to8(textName.empty() ? inMarker->GetName() : textName);
    record.comment = UTF16to8(inMarker->GetComment());
    record.startTime = InTicks(inMarker->GetStart());
    record.duration = InTicks(inMarker->GetDuration());
    record.type = UTF16to8(inMarker->GetMarkerType());
    if (inMarker->IsWebLinkEnabled())
    {
        record.location = UTF16to8(inMarker->GetWebLinkURL());
        record.target = UTF16to8(inMarker->GetWebLinkFrameTarget());
    }
    if (inMarker->IsCuePointEnabled())
    {
        const ZEP::InterfaceRef<BE::ICuePointMarker> cuePoint(inMarker);
        // An enabled cue point whose marker does not offer the cue point interface counts as an
        // event and has no parameters.
        record.cuePointType = cuePoint && cuePoint->IsNavigation() ? kCuePointNavigation : kCuePointEvent;
        if (cuePoint)
            for (const auto& [name, value] : cuePoint->GetParameters())
                record.cuePointParams.push_back(XMPCuePointParam{UTF16to8(name), UTF16to8(value)});
    }
    record.markerID = inMarker->GetGuid().AsString();
    return record;
}

// Holds the state of one export. Gather recurses into nested sequences by way of GatherItem,
// ReadClipXMP and NestedSequenceXMP. Each level writes markers and ingredients into its own
// document, but all levels share the clip cache and the transcript. A Describing must be alive for
// a sequence while it is gathered, and WriteSpeech comes after the outermost Gather has returned.
class SequenceExport
{
public:
    /// Gathers the sequence's markers and ingredients into the document, and its speech into the transcript.
    /// inNesting takes the speech of a nested sequence into the outer sequence's time.
    void Gather(const ZEP::InterfaceRef<BE::ISequence>& inSequence, XMPDocOpsTemporal& ioDoc, const Range& inRange,
                const Nesting* inNesting, bool inOpenedFromStoredPacket);

    /// Adds the transcript to the document, in a speech track of its own.
    void WriteSpeech(const ZEP::InterfaceRef<BE::ISequence>& inSequence, XMPDocOpsTemporal& ioDoc) const;

    /// Marks a sequence as being described while it lives, so that it is not nested in itself.
    class Describing
    {
    public:
        Describing(SequenceExport& inExport, const BE::ISequence* inSequence)
            : mNesting(inExport.mNesting), mSequence(inSequence)
        {
            mNesting.insert(mSequence);
        }
        // Removing the mark lets the same sequence be nested again later, beside its first use.
        // Only nesting within itself is stopped. Copying is disabled because the destructor of a
        // copy would remove the mark too early.
        ~Describing() { mNesting.erase(mSequence); }
        Describing(const Describing&) = delete;
        Describing& operator=(const Describing&) = delete;

    private:
        std::set<const BE::ISequence*>& mNesting;
        const BE::ISequence* mSequence;
    };

private:
    void AddSequenceMarkers(const ZEP::InterfaceRef<BE::ISequence>& inSequence, XMPDocOpsTemporal& ioDoc,
                            const Range& inRange);
    void GatherItem(const ZEP::InterfaceRef<BE::ITrackItem>& inItem, XMPDocOpsTemporal& ioDoc, const Range& inRange,
                    const Nesting* inNesting, bool inGatherSpeech);
    std::optional<SXMPMeta> ReadClipXMP(const ZEP::InterfaceRef<BE::ITrackItem>& inItem,
                                        const ZEP::InterfaceRef<BE::IMasterClip>& inMasterClip, const Range& inRange,
                                        const Nesting* inNesting);
    std::optional<SXMPMeta> NestedSequenceXMP(const ZEP::InterfaceRef<BE::ITrackItem>& inItem,
                                              const ZEP::InterfaceRef<BE::ISequence>& inSequence, const Range& inRange,
                                              const Nesting* inNesting);
    void GatherSpeech(const ZEP::InterfaceRef<BE::ITrackItem>& inItem, const BE::IMasterClip* inMasterClip,
                      const SXMPMeta& inClipXMP, const Range& inRange, const Nesting* inNesting);

    // What is known of one master clip. An empty mXMP means that the media was asked and gave no
    // usable packet. An unset mSpeech means that the track was not read yet, while an empty vector
    // means that it was read and holds nothing.
    struct ClipEntry
    {
        ZEP::InterfaceRef<BE::IMasterClip> mMasterClip; // keeps the key alive
        std::optional<SXMPMeta> mXMP;
        std::optional<std::vector<XMPTemporalMetadataInfo>> mSpeech; // the clip's speech track, read on first need
    };
    std::map<const BE::IMasterClip*, ClipEntry> mClips;
    // The key keeps the transcript sorted by time, whatever order the tracks and nested sequences
    // are walked in, and allows one marker per start.
    std::map<std::int64_t, XMPTemporalMetadataInfo> mSpeech; // by start in the outer sequence's ticks
    std::set<const BE::ISequence*> mNesting;                 // the sequences being described, outermost first
};

// Walks one sequence. inRange is in this sequence's own time, while inNesting is used only to
// carry speech outwards; it is null for the outermost sequence.
void SequenceExport::Gather(const ZEP::InterfaceRef<BE::ISequence>& inSequence, XMPDocOpsTemporal& ioDoc,
                            const Range& inRange, const Nesting* inNesting, bool inOpenedFromStoredPacket)
{
    const ZEP::InterfaceRef<BE::IProperties> properties(inSequence);
    BE::SerializeableValue<bool> ignore;
    BE::ReadProperty(*properties, IgnoreMarkersAndIngredientsKey(), ignore);
    if (ignore.Get())
    {
        // The document keeps the markers that it already describes, and no new document takes any.
        if (inOpenedFromStoredPacket)
            AddSequenceMarkers(inSequence, ioDoc, inRange);
        return;
    }

    AddSequenceMarkers(inSequence, ioDoc, inRange);
    for (const noxcore::utility::Guid& mediaType : {MF::kMediaType_Video, MF::kMediaType_Audio})
    {
        const ZEP::InterfaceRef<BE::ITrackGroup> group = inSequence->GetTrackGroup(mediaType);
        if (!group)
            continue;
        for (const ZEP::InterfaceRef<BE::ITrack>& track : group->GetTracks())
        {
            // Speech comes only from audio that is heard.
            const ZEP::InterfaceRef<BE::ITrackState> state(track);
            // This flag limits speech only. Items on muted or disabled tracks still go to
            // GatherItem and can become ingredients. A track that does not offer its state counts
            // as not heard.
            const bool speech = mediaType == MF::kMediaType_Audio && state && !state->IsMuted() && !state->IsDisabled();
            for (const ZEP::InterfaceRef<BE::ITrackItem>& item : track->GetTrackItems())
                GatherItem(item, ioDoc, inRange, inNesting, speech);
        }
    }
}

// Adds the markers that touch the range. A sequence without markers returns before the track is
// looked up, so it does not gain an empty one.
void SequenceExport::AddSequenceMarkers(const ZEP::InterfaceRef<BE::ISequence>& inSequence, XMPDocOpsTemporal& ioDoc,
                                        const Range& inRange)
{
    const ZEP::InterfaceRef<BE::IMarkers> markers = inSequence->GetMarkers();
    const std::vector<ZEP::InterfaceRef<BE::IMarker>> list =
        markers ? markers->GetMarkers() : std::vector<ZEP::InterfaceRef<BE::IMarker>>();
    if (list.empty())
        return;

    // A continued document may already have this track. Reusing it by name keeps the markers in
    // one track.
    std::optional<XMPTrack> track = ioDoc.FindTrackByName(kMarkersTrackName);
    if (!track)
        track = ioDoc.CreateTrack(kMarkersTrackName, {}, AsRatio(inSequence->GetFrameRate()));
    for (const ZEP::InterfaceRef<BE::IMarker>& marker : list)
        if (marker && inRange.Overlaps(marker->GetStart(), SaturatedAdd(marker->GetStart(), marker->GetDuration())))
            track->AddMarker(MarkerRecord(marker));
    ioDoc.TrackListChanged();
}

// Turns one track item into an ingredient of the document and collects its speech. An item without
// a master clip, outside the range or without XMP contributes nothing.
void SequenceExport::GatherItem(const ZEP::InterfaceRef<BE::ITrackItem>& inItem, XMPDocOpsTemporal& ioDoc,
                                const Range& inRange, const Nesting* inNesting, bool inGatherSpeech)
{
    const ZEP::InterfaceRef<BE::IMasterClip> masterClip = BE::TrackItemUtils::GetMasterClip(inItem);
    if (!masterClip)
        return;
    const TickTime itemStart = inItem->GetStart();
    const TickTime itemEnd = inItem->GetEnd();
    if (!inRange.Overlaps(itemStart, itemEnd))
        return;

    // For an item that holds a sequence, this call walks that whole sequence and adds its speech
    // to the shared transcript.
    const std::optional<SXMPMeta> clipXMP = ReadClipXMP(inItem, masterClip, inRange, inNesting);
    if (!clipXMP)
        return;
    const bool nested = BE::MasterClipUtils::GetContentType(masterClip) == BE::MasterClipContentType::Sequence;
    // The speech of a nested sequence was gathered during the walk above, item by item, so only
    // ordinary clips are read here.
    if (inGatherSpeech && !nested)
        GatherSpeech(inItem, masterClip.Get(), *clipXMP, inRange, inNesting);

    const ZEP::InterfaceRef<BE::IMedia> media = BE::MasterClipUtils::GetMedia(masterClip);
    // These defaults stand for a still image: the item's full extent, not cut to the range, and a
    // source part without limit. Everything else is replaced in the block below.
    TickTime toStart = itemStart;
    TickTime toEnd = itemEnd;
    TickTime fromStart;
    TickTime fromDuration(kWholeStill);
    if (nested || !media || !media->IsStillVideo())
    {
        const ZEP::InterfaceRef<BE::IClip> clip = BE::TrackItemUtils::GetClip(inItem);
        // Cuts the item to the range. An item from 100 to 200 in a range from 150 to 300 gives 150
        // to 200, and the offsets 50 and 100 within the item are then mapped to source time.
        toStart = std::max(itemStart, inRange.start);
        toEnd = std::min(itemEnd, inRange.end);
        const TickTime sourceStart = clip->ToSourceTime(SaturatedSub(toStart, itemStart));
        const TickTime sourceEnd = clip->ToSourceTime(SaturatedSub(toEnd, itemStart));
        // The clip's source time is counted from the start of the media, so the media's own start
        // time is added. A nested sequence has no such offset.
        fromStart = nested || !media ? sourceStart : SaturatedAdd(media->GetStartTime(), sourceStart);
        // The length comes from the two mapped ends and not from the item's length, so the clip's
        // speed is included. At double speed, 50 ticks of the item use 100 ticks of source.
        fromDuration = SaturatedSub(sourceEnd, sourceStart);
    }

    UTF16String filePath;
    if (nested)
        filePath = BE::MasterClipUtils::GetSequence(masterClip)->GetName();
    else if (media)
    {
        // A display path that is a valid path is reduced to its file name. Other text is passed on
        // as it is.
        filePath = media->GetDisplayPath();
        if (ZEP::PathUtils::IsValidPath(filePath))
            filePath = ZEP::PathUtils::GetFullFilePart(filePath);
    }
    ioDoc.AddIngredientXMPTemporal(*clipXMP, InTicks(toStart), InTicks(SaturatedSub(toEnd, toStart)),
                                   InTicks(fromStart), InTicks(fromDuration), UTF16to8(filePath));
}

// Tries three sources in order: the XMP of the clip's media, the description of the sequence that
// it holds, and the packet stored on the master clip. Once the clip offers media metadata the
// later sources are not tried, even if the read gives nothing. Only the first source is cached.
std::optional<SXMPMeta> SequenceExport::ReadClipXMP(const ZEP::InterfaceRef<BE::ITrackItem>& inItem,
                                                    const ZEP::InterfaceRef<BE::IMasterClip>& inMasterClip,
                                                    const Range& inRange, const Nesting* inNesting)
{
    if (const ZEP::InterfaceRef<BE::IMediaMetaData> metadata = BE::MasterClipUtils::GetMediaMetaData(inMasterClip))
    {
        const auto cached = mClips.find(inMasterClip.Get());
        if (cached != mClips.end() && cached->second.mXMP)
            return cached->second.mXMP;

        std::optional<SXMPMeta> xmp;
        MF::BinaryData packet;
        if (noxcore::Succeeded(metadata->ReadMetaDatum({}, BE::kMetaDataType_XMP, nullptr, packet)))
        {
            const auto* bytes = reinterpret_cast<const char*>(MF::BinaryData::GetData(packet));
            if (SXMPMeta parsed; ParsePacket(std::string_view(bytes, MF::BinaryData::GetSize(packet)), parsed))
                xmp = parsed;
        }
        // An absent answer is remembered too, but does not keep a later item from asking again.
        if (cached == mClips.end())
            mClips.emplace(inMasterClip.Get(), ClipEntry{inMasterClip, xmp, std::nullopt});
        return xmp;
    }

    // This result is not cached because it depends on the item, the range and the nesting, which
    // differ from one use of the sequence to the next.
    if (const ZEP::InterfaceRef<BE::ISequence> sequence = BE::MasterClipUtils::GetSequence(inMasterClip))
        return NestedSequenceXMP(inItem, sequence, inRange, inNesting);

    SXMPMeta xmp;
    if (ReadStoredPacket(inMasterClip, xmp))
        return xmp;
    return std::nullopt;
}

// Describes the part of a sequence that one item shows, as a document of its own that becomes the
// ingredient's XMP. Its speech does not go into that document but into the shared transcript, in
// the outer sequence's time.
std::optional<SXMPMeta> SequenceExport::NestedSequenceXMP(const ZEP::InterfaceRef<BE::ITrackItem>& inItem,
                                                          const ZEP::InterfaceRef<BE::ISequence>& inSequence,
                                                          const Range& inRange, const Nesting* inNesting)
{
    // A sequence that contains itself would be described without end.
    if (mNesting.contains(inSequence.Get()))
        return std::nullopt;

    const ZEP::InterfaceRef<BE::IClip> clip = BE::TrackItemUtils::GetClip(inItem);
    const TickTime itemStart = inItem->GetStart();
    // Carries the outer range into the nested sequence's time. With an item at 100 and a range
    // that starts at 150, the nested range starts at the source time of offset 50.
    const TickTime start = clip->ToSourceTime(SaturatedSub(std::max(itemStart, inRange.start), itemStart));
    const TickTime end = clip->ToSourceTime(SaturatedSub(std::min(inItem->GetEnd(), inRange.end), itemStart));
    // Links this level to the one around it. The clip reference above stays alive until the
    // return, which keeps the raw pointer valid during Gather.
    const Nesting nesting{clip.Get(), itemStart, inNesting};

    // The document works on this object through a pointer, so it is declared first and destroyed
    // last.
    SXMPMeta xmp;
    XMPDocOpsTemporal doc;
    doc.NewXMP(&xmp, kNoMIMEType);
    ReadStoredDocument(inSequence, xmp);
    {
        // The mark covers just the walk. The check at the top of this method finds it when the
        // sequence turns up again further down.
        const Describing describing(*this, inSequence.Get());
        Gather(inSequence, doc, Range{start, end}, &nesting, false);
    }
    doc.PrepareForSave(kNoMIMEType);
    return xmp;
}

// Takes the speech markers that can be heard through one item, cuts them to the heard part, and
// stores them in the outer sequence's time.
void SequenceExport::GatherSpeech(const ZEP::InterfaceRef<BE::ITrackItem>& inItem, const BE::IMasterClip* inMasterClip,
                                  const SXMPMeta& inClipXMP, const Range& inRange, const Nesting* inNesting)
{
    // The clip's speech track is read once however many items use the clip.
    std::vector<XMPTemporalMetadataInfo> uncached;
    // Points either at the local vector or at the one in the cache. Entries of a std::map do not
    // move, so the pointer into the cache stays valid.
    const std::vector<XMPTemporalMetadataInfo>* speech = &uncached;
    const auto readTrack = [&inClipXMP] {
        // OpenXMP needs an object that is not const. This copy is a second handle on the same XMP
        // data, not a duplicate of it.
        SXMPMeta xmp = inClipXMP;
        XMPDocOpsTemporal doc;
        doc.OpenXMP(&xmp, kNoMIMEType);
        const std::optional<XMPTrack> track = doc.FindTrackByType(kSpeechTrackType);
        return track ? track->GetMarkers() : std::vector<XMPTemporalMetadataInfo>();
    };
    // There is no entry when the XMP came from the packet stored on the master clip, since
    // ReadClipXMP caches only what it reads from media. Such a track is read again for each item.
    if (const auto entry = mClips.find(inMasterClip); entry != mClips.end())
    {
        if (!entry->second.mSpeech)
            entry->second.mSpeech = readTrack();
        speech = &*entry->second.mSpeech;
    }
    else
        uncached = readTrack();
    if (speech->empty())
        return;

    const ZEP::InterfaceRef<BE::IClip> clip = BE::TrackItemUtils::GetClip(inItem);
    const TickTime itemStart = inItem->GetStart();
    // An item from 100 to 200 whose head transition starts at 90 is heard from 90. Its first
    // offset is then -10, which maps to source before the item's own first frame. The range is
    // applied after the transitions, so they cannot reach past it.
    TickTime start = itemStart;
    TickTime end = inItem->GetEnd();
    // What is heard of the clip reaches into the transitions at its ends.
    if (const ZEP::InterfaceRef<BE::ITrackItem> head = inItem->GetHeadTransition())
        start = head->GetStart();
    if (const ZEP::InterfaceRef<BE::ITrackItem> tail = inItem->GetTailTransition())
        end = tail->GetEnd();
    start = std::max(start, inRange.start);
    end = std::min(end, inRange.end);
    const TickTime sourceStart = clip->ToSourceTime(SaturatedSub(start, itemStart));
    const TickTime sourceEnd = clip->ToSourceTime(SaturatedSub(end, itemStart));

    const auto toSequence = [&](TickTime inSource) {
        return ToOuterTime(inNesting, SaturatedAdd(clip->ToRelativeTime(inSource), itemStart));
    };
    for (const XMPTemporalMetadataInfo& marker : *speech)
    {
        // A time that cannot be expressed in ticks gives no value, and the marker is skipped.
        const std::optional<std::int64_t> markerStart = marker.startTime.ToScale(noxmediatypes::kTicksPerSecond);
        const std::optional<std::int64_t> markerDuration = marker.duration.ToScale(noxmediatypes::kTicksPerSecond);
        if (!markerStart || !markerDuration)
            continue;
        const TickTime markerEnd = SaturatedAdd(TickTime(*markerStart), TickTime(*markerDuration));
        // Markers that only touch the heard part are kept, in line with the inclusive ends of
        // Range.
        if (markerEnd < sourceStart || TickTime(*markerStart) > sourceEnd)
            continue;
        // Both ends are cut in source time first and mapped afterwards. If 30 to 80 of the source
        // is heard, a marker from 20 to 50 is cut to 30 to 50. When the item starts at 100 at
        // normal speed, with source 30 at its start, it lands at 100 with a duration of 20.
        const TickTime heardStart = toSequence(std::max(TickTime(*markerStart), sourceStart));
        const TickTime heardEnd = toSequence(std::min(markerEnd, sourceEnd));
        XMPTemporalMetadataInfo heard = marker;
        heard.startTime = InTicks(heardStart);
        heard.duration = InTicks(SaturatedSub(heardEnd, heardStart));
        // A sequence nested by both a video and an audio item is walked twice. When the items line
        // up, the second walk yields the same starts and adds nothing.
        mSpeech.emplace(heardStart.GetTicks(), std::move(heard)); // the first marker at a start is kept
    }
}

void SequenceExport::WriteSpeech(const ZEP::InterfaceRef<BE::ISequence>& inSequence, XMPDocOpsTemporal& ioDoc) const
{
    if (mSpeech.empty())
        return;
    // The lookup is by type and not by name, so a continued document keeps its existing speech
    // track whatever that is called.
    std::optional<XMPTrack> track = ioDoc.FindTrackByType(kSpeechTrackType);
    if (!track)
        track = ioDoc.CreateTrack(kSpeechTrackName, kSpeechTrackType, AsRatio(inSequence->GetFrameRate()));
    // The map is iterated by key, so the markers are added in order of their start.
    for (const auto& [start, marker] : mSpeech)
        track->AddMarker(marker);
}

/// The project path to embed: the original one when the project keeps it, else where the project is.
UTF16String ProjectPathOf(const ZEP::InterfaceRef<BE::IProject>& inProject)
{
    // The original path is stored as UTF-8, and an empty value counts as absent.
    const ZEP::InterfaceRef<BE::IProperties> properties(inProject);
    BE::SerializeableValue<std::string> original;
    BE::ReadProperty(*properties, OriginalProjectPathKey(), original);
    return original.Get().empty() ? inProject->GetPath() : UTF8to16(original.Get());
}

// Mixes a flag in as one byte of 0 or 1, so the hash does not depend on how the compiler stores a
// bool.
void MixInBool(ZEP::MixHash& ioHash, bool inValue)
{
    ioHash.MixInValue(static_cast<std::uint8_t>(inValue ? 1 : 0));
}
} // namespace

namespace IntakeHub
{
// Builds the packet in a fixed order: open or create the document, gather, write the speech, embed
// the creator atom and project path, then prepare and serialize. The return value is 0 on each
// path. Without a sequence, outPacket still receives a serialized empty XMP object.
int MetadataForSequence(const ZEP::InterfaceRef<BE::IProject>& inProject,
                        const ZEP::InterfaceRef<BE::ISequence>& inSequence, TickTime inStart, TickTime inDuration,
                        bool inFresh, std::string& outPacket)
{
    ML::RegisterCreatorAtomNamespace();
    SXMPMeta xmp;
    XMPDocOpsTemporal doc;
    if (!inSequence)
    {
        xmp.SerializeToBuffer(&outPacket, kXMP_NoOptions, 0);
        return 0;
    }

    // A fresh export does not look at the stored packet. If the packet is missing or unusable, the
    // export goes on as a new document.
    const bool opened = !inFresh && ReadStoredDocument(inSequence, xmp);
    if (opened)
        doc.OpenXMP(&xmp, kNoMIMEType);
    else
        doc.NewXMP(&xmp, kNoMIMEType);

    SequenceExport gathering;
    {
        // Marks the outermost sequence too, so that a nested sequence containing it does not start
        // the walk again.
        const SequenceExport::Describing describing(gathering, inSequence.Get());
        // The saturated end lets a caller pass the largest duration to mean the rest of the
        // sequence. From a start of 10 the end stays at the maximum and does not turn negative.
        // The null nesting leaves speech times as they are.
        gathering.Gather(inSequence, doc, Range{inStart, SaturatedAdd(inStart, inDuration)}, nullptr, opened);
    }
    gathering.WriteSpeech(inSequence, doc);

    ML::EmbedCreatorAtom(xmp.GetInternalRef());
    if (inProject)
        if (const UTF16String projectPath = ProjectPathOf(inProject); !projectPath.empty())
            ML::EmbedProjectPath(xmp.GetInternalRef(), projectPath);

    // Only a document continued from the stored packet is branched, and this happens after all
    // additions to it.
    if (opened)
        doc.BranchXMP(&doc, &xmp, kNoMIMEType);
    doc.PrepareForSave(kNoMIMEType);
    xmp.SerializeToBuffer(&outPacket, kXMP_NoOptions, 0);
    return 0;
}

// Condenses the markers into a GUID that serves to detect changes. The fields go in one after
// another, so adding, dropping or reordering a field here changes the GUID of markers that are
// themselves unchanged.
noxcore::utility::Guid GetMarkerHashGuid(const ZEP::InterfaceRef<BE::IMarkers>& inMarkers)
{
    ZEP::MixHash hash;
    // This text goes in first, so a null marker collection and an empty one give the same GUID.
    hash.MixInText("Marker Hash/Guid");
    if (!inMarkers)
        return ZEP::MixHashToGuid(hash);
    for (const ZEP::InterfaceRef<BE::IMarker>& marker : inMarkers->GetMarkers())
    {
        // A null entry leaves no trace, so the result equals that of a list without it.
        if (!marker)
            continue;
        hash.MixInUTF16(marker->GetTextName());
        hash.MixInUTF16(marker->GetName());
        hash.MixInUTF16(marker->GetComment());
        hash.MixInValue(marker->GetStart().GetTicks());
        hash.MixInValue(marker->GetDuration().GetTicks());
        const std::string type = UTF16to8(marker->GetMarkerType());
        hash.MixInText(std::string_view(type.c_str())); // up to the first zero byte
        hash.MixInGuid(marker->GetGuid());
        const bool webLink = marker->IsWebLinkEnabled();
        // The flag goes in for both states, but the link's fields only when it is enabled. Editing
        // the URL of a disabled link therefore leaves the GUID as it was.
        MixInBool(hash, webLink);
        if (webLink)
        {
            hash.MixInUTF16(marker->GetWebLinkURL());
            hash.MixInUTF16(marker->GetWebLinkFrameTarget());
        }
        const bool cue = marker->IsCuePointEnabled();
        MixInBool(hash, cue);
        // An enabled cue point without the cue point interface contributes only its flag.
        if (const ZEP::InterfaceRef<BE::ICuePointMarker> cuePoint(marker); cue && cuePoint)
        {
            MixInBool(hash, cuePoint->IsNavigation());
            for (const auto& [name, value] : cuePoint->GetParameters())
            {
                hash.MixInUTF16(name);
                hash.MixInUTF16(value);
            }
        }
    }
    return ZEP::MixHashToGuid(hash);
}
} // namespace IntakeHub
