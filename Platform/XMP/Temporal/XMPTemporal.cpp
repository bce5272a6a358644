// Tracks, markers and ingredients, written straight into the tree: a marker or an ingredient costs the same
// however many there are already.
#include "XMP/Temporal/XMPDocOpsTemporal.h"
#include "XMP/Temporal/XMPTrack.h"

#include "XMP/XMPError.h"
#include "XMP/XMPNamespaces.h"
#include "XMP/XMPTree.h"

#include <charconv>
#include <limits>
#include <utility>

namespace
{
using XMPInternal::XMPNode;

// xmpDM: the tracks, their fields, and the fields of a marker.
constexpr char kTracks[] = "Tracks";
constexpr char kTrackName[] = "trackName";
constexpr char kTrackType[] = "trackType";
constexpr char kFrameRate[] = "frameRate";
constexpr char kMarkers[] = "markers";
constexpr char kStartTime[] = "startTime";
constexpr char kDuration[] = "duration";
constexpr char kName[] = "name";
constexpr char kComment[] = "comment";
constexpr char kType[] = "type";
constexpr char kLocation[] = "location";
constexpr char kTarget[] = "target";
constexpr char kCuePointType[] = "cuePointType";
constexpr char kCuePointParams[] = "cuePointParams";
constexpr char kKey[] = "key";
constexpr char kValue[] = "value";
constexpr char kSpeaker[] = "speaker";
constexpr char kProbability[] = "probability";
constexpr char kGuid[] = "guid";

// xmpMM and stRef: ingredients and the pantry.
constexpr char kIngredients[] = "Ingredients";
constexpr char kPantry[] = "Pantry";
constexpr char kInstanceID[] = "InstanceID";
constexpr char kDocumentID[] = "DocumentID";
constexpr char kRefInstanceID[] = "instanceID";
constexpr char kRefDocumentID[] = "documentID";
constexpr char kRefFilePath[] = "filePath";
constexpr char kRefFromPart[] = "fromPart";
constexpr char kRefToPart[] = "toPart";

constexpr std::string_view kTimePartPrefix = "time:";
constexpr std::string_view kTracksPart = "/metadata/xmpDM/Tracks";
constexpr std::string_view kIngredientsPart = "/metadata/xmpMM/Ingredients";

// Tracks, ingredients and the pantry are made as unordered arrays. Markers and cue point
// parameters are made ordered, because GetMarkers hands them back in the order in which they
// stand.
constexpr XMP_OptionBits kBag = kXMP_PropValueIsArray;
constexpr XMP_OptionBits kSeq = kXMP_PropValueIsArray | kXMP_PropArrayIsOrdered;

// Builds a detached node. It enters a tree only when a caller moves or emplaces it into a children
// or property list, so a half-built node can be dropped without touching the document.
XMPNode Named(const char* inNamespace, const char* inName, XMP_OptionBits inOptions = kXMP_NoOptions)
{
    XMPNode node;
    node.mNamespace = inNamespace;
    node.mName = inName;
    node.mOptions = inOptions;
    return node;
}

// Array items carry no namespace or name of their own; they are reached by their position in the
// array.
XMPNode StructItem()
{
    XMPNode item;
    item.mOptions = kXMP_PropValueIsStruct;
    return item;
}

/// Adds a simple field; an empty text is left out.
void AddField(XMPNode& ioStruct, const char* inNamespace, const char* inName, std::string_view inValue)
{
    // Leaving the field out loses nothing on reading, since FieldText gives an empty string both
    // for a missing field and for an empty one.
    if (inValue.empty())
        return;
    XMPNode& field = ioStruct.mChildren.emplace_back(Named(inNamespace, inName));
    field.mValue = inValue;
}

/// A simple field's text; empty when it is missing or not simple.
std::string FieldText(const XMPNode& inStruct, const char* inNamespace, std::string_view inName)
{
    // The first field of that name decides. If it is a structure or an array the result is empty,
    // and a later field of the same name is not looked at.
    for (const XMPNode& field : inStruct.mChildren)
        if (field.IsNamed(inNamespace, inName))
            return field.IsSimple() ? field.mValue : std::string();
    return {};
}

// Returns the field whatever its form, so callers check IsArray before walking its children. The
// pointer leads into inStruct and is good only while that node's children stay unchanged.
const XMPNode* FindField(const XMPNode& inStruct, const char* inNamespace, std::string_view inName)
{
    for (const XMPNode& field : inStruct.mChildren)
        if (field.IsNamed(inNamespace, inName))
            return &field;
    return nullptr;
}

/// The top-level array of the name, made when missing. Raises when a node of another form stands there.
XMPNode& TopLevelArray(__XMPMeta__& ioTree, const char* inNamespace, const char* inName, XMP_OptionBits inForm)
{
    // inForm counts only when the array is made. An array already there keeps its own form, so an
    // ordered one is accepted where a bag would have been created.
    if (XMPNode* found = ioTree.FindProperty(inNamespace, inName))
    {
        if (!found->IsArray())
            throw XMP_Error(kXMPErr_BadXMP, std::string(inName) + " is not an array");
        return *found;
    }
    return ioTree.mProperties.emplace_back(Named(inNamespace, inName, inForm));
}

// Reads the whole text as one decimal integer. "-5" reads, while "", "+5", " 5", "5x" and a number
// beyond 64 bits do not. For "5x" outValue has already become 5 when false is returned, so callers
// must drop the value on failure.
bool ReadInteger(std::string_view inText, std::int64_t& outValue)
{
    const char* end = inText.data() + inText.size();
    const auto [stop, error] = std::from_chars(inText.data(), end, outValue);
    return error == std::errc() && stop == end && !inText.empty();
}

// A sample size of 1 is left out, as ParseFrameRate assumes it when no "s" follows. 25 and 1 give
// "f25"; 30000 and 1001 give "f30000s1001".
std::string FrameRateText(std::int64_t inTimeScale, std::int64_t inSampleSize)
{
    std::string text = "f" + std::to_string(inTimeScale);
    if (inSampleSize != 1)
        text += "s" + std::to_string(inSampleSize);
    return text;
}

// The rate is written with each count, so the text reads back without the track's rate: value 100
// at 30000/1001 becomes "100f30000s1001".
std::string FrameCountText(const XMPTime& inTime)
{
    return std::to_string(inTime.value) + FrameRateText(inTime.timeScale, inTime.sampleSize);
}

/// "f<scale>" or "f<scale>s<size>", both positive.
std::optional<XMPFrameRate> ParseFrameRate(std::string_view inText)
{
    if (!inText.starts_with('f'))
        return std::nullopt;
    inText.remove_prefix(1);
    XMPFrameRate rate;
    // Without an "s" the position is npos, and substr(0, npos) takes all the rest as the scale
    // while sampleSize keeps its default of 1. "f25" gives 25 and 1, but "f25s" fails because the
    // text after the "s" is empty.
    const std::size_t s = inText.find('s');
    if (!ReadInteger(inText.substr(0, s), rate.timeScale))
        return std::nullopt;
    if (s != std::string_view::npos && !ReadInteger(inText.substr(s + 1), rate.sampleSize))
        return std::nullopt;
    // XMPTime::ToScale divides by the time scale, so a zero or negative rate is turned away here
    // rather than handed on.
    if (rate.timeScale <= 0 || rate.sampleSize <= 0)
        return std::nullopt;
    return rate;
}

/// A frame count, with its own rate or at the track's.
std::optional<XMPTime> ParseFrameCount(std::string_view inText, const std::optional<XMPFrameRate>& inTrackRate)
{
    // Everything before the "f" is the count and everything from it on is the rate. "48f24" splits
    // into "48" and "f24"; a bare "48" has no "f", and the whole text is the count. The count may
    // be negative.
    const std::size_t f = inText.find('f');
    XMPTime time;
    if (!ReadInteger(inText.substr(0, f), time.value))
        return std::nullopt;
    // The track's rate stands in only when the text has no "f" at all. A rate that is written but
    // does not read, as in "48f0", makes the whole time unreadable instead of falling back to the
    // track's.
    const std::optional<XMPFrameRate> rate =
        f == std::string_view::npos ? inTrackRate : ParseFrameRate(inText.substr(f));
    if (!rate)
        return std::nullopt;
    time.timeScale = rate->timeScale;
    time.sampleSize = rate->sampleSize;
    return time;
}

// Counterpart of ReadMarker: a field added to one has to be added to the other, or it is lost on a
// round trip. Both times are written even when they are zero, because their texts are not empty;
// empty texts and an empty parameter list leave no field.
XMPNode MarkerNode(const XMPTemporalMetadataInfo& inMarker)
{
    XMPNode marker = StructItem();
    AddField(marker, kXMP_NS_DM, kStartTime, FrameCountText(inMarker.startTime));
    AddField(marker, kXMP_NS_DM, kDuration, FrameCountText(inMarker.duration));
    AddField(marker, kXMP_NS_DM, kName, inMarker.name);
    AddField(marker, kXMP_NS_DM, kComment, inMarker.comment);
    AddField(marker, kXMP_NS_DM, kType, inMarker.type);
    AddField(marker, kXMP_NS_DM, kLocation, inMarker.location);
    AddField(marker, kXMP_NS_DM, kTarget, inMarker.target);
    AddField(marker, kXMP_NS_DM, kCuePointType, inMarker.cuePointType);
    if (!inMarker.cuePointParams.empty())
    {
        XMPNode& params = marker.mChildren.emplace_back(Named(kXMP_NS_DM, kCuePointParams, kSeq));
        for (const XMPCuePointParam& param : inMarker.cuePointParams)
        {
            // A parameter whose name and value are both empty still gets its structure, so the
            // number and order of the parameters survive a round trip.
            XMPNode& item = params.mChildren.emplace_back(StructItem());
            AddField(item, kXMP_NS_DM, kKey, param.name);
            AddField(item, kXMP_NS_DM, kValue, param.value);
        }
    }
    AddField(marker, kXMP_NS_DM, kSpeaker, inMarker.speaker);
    AddField(marker, kXMP_NS_DM, kProbability, inMarker.probability);
    AddField(marker, kXMP_NS_DM, kGuid, inMarker.markerID);
    return marker;
}

// Only the two times decide whether a marker reads. A missing or oddly formed text field just
// comes back empty.
std::optional<XMPTemporalMetadataInfo> ReadMarker(const XMPNode& inMarker, const std::optional<XMPFrameRate>& inRate)
{
    if (!inMarker.IsStruct())
        return std::nullopt;
    const std::optional<XMPTime> start = ParseFrameCount(FieldText(inMarker, kXMP_NS_DM, kStartTime), inRate);
    // A marker without a duration is a point in time.
    const std::string durationText = FieldText(inMarker, kXMP_NS_DM, kDuration);
    // The zero duration borrows the start's scale and sample size, so a start of "48f24" with no
    // duration gives 0 at 24. The test of start comes before it is dereferenced; when start is
    // empty too, ParseFrameCount gets the empty text, fails, and the marker is dropped below.
    const std::optional<XMPTime> duration = durationText.empty() && start
                                                ? XMPTime{0, start->timeScale, start->sampleSize}
                                                : ParseFrameCount(durationText, inRate);
    if (!start || !duration)
        return std::nullopt;

    XMPTemporalMetadataInfo marker;
    marker.startTime = *start;
    marker.duration = *duration;
    marker.name = FieldText(inMarker, kXMP_NS_DM, kName);
    marker.comment = FieldText(inMarker, kXMP_NS_DM, kComment);
    marker.type = FieldText(inMarker, kXMP_NS_DM, kType);
    marker.location = FieldText(inMarker, kXMP_NS_DM, kLocation);
    marker.target = FieldText(inMarker, kXMP_NS_DM, kTarget);
    marker.cuePointType = FieldText(inMarker, kXMP_NS_DM, kCuePointType);
    // Items that are not structures are skipped one by one, and the remaining pairs keep their
    // order.
    if (const XMPNode* params = FindField(inMarker, kXMP_NS_DM, kCuePointParams); params && params->IsArray())
        for (const XMPNode& item : params->mChildren)
            if (item.IsStruct())
                marker.cuePointParams.push_back(
                    {FieldText(item, kXMP_NS_DM, kKey), FieldText(item, kXMP_NS_DM, kValue)});
    marker.speaker = FieldText(inMarker, kXMP_NS_DM, kSpeaker);
    marker.probability = FieldText(inMarker, kXMP_NS_DM, kProbability);
    marker.markerID = FieldText(inMarker, kXMP_NS_DM, kGuid);
    return marker;
}

/// The track's node, or null when the tree no longer holds a structure there.
XMPNode* TrackNode(const SXMPMeta& inXMP, std::size_t inIndex)
{
    // The node is looked up again on every call, so an XMPTrack holds no node pointer that an edit
    // of the tree could leave dangling. The track is known by position alone: if an earlier item
    // is removed from the array, the same index names the next track.
    XMPNode* tracks = inXMP.GetInternalRef()->FindProperty(kXMP_NS_DM, kTracks);
    if (!tracks || !tracks->IsArray() || inIndex >= tracks->mChildren.size())
        return nullptr;
    XMPNode& track = tracks->mChildren[inIndex];
    return track.IsStruct() ? &track : nullptr;
}

// Copies the text out, so the result stays good when the tree is changed afterwards.
// AddIngredientXMPTemporal relies on this, as it reads the IDs before it adds to a tree that may
// be the same one.
std::string TopLevelText(__XMPMeta__& inTree, const char* inNamespace, const char* inName)
{
    const XMPNode* node = inTree.FindProperty(inNamespace, inName);
    return node && node->IsSimple() ? node->mValue : std::string();
}
} // namespace

std::optional<std::int64_t> XMPTime::ToScale(std::int64_t inScale) const
{
    // Rules out division by zero, both by timeScale below and by inScale in the limit, and keeps
    // the sign of the result that of value.
    if (timeScale <= 0 || sampleSize <= 0 || inScale <= 0)
        return std::nullopt;
    // value x sampleSize x inScale needs up to 190 bits in the worst case: divide in two steps when it would not fit.
    const __int128 scaled = static_cast<__int128>(value) * sampleSize;
    // Multiplying before dividing keeps the fraction until the last step. For 100f30000s1001 in
    // milliseconds, 100 x 1001 x 1000 / 30000 gives 3336, the exact 3336.67 cut towards zero.
    // Scaled values beyond this limit, on either side of zero, would overflow 128 bits if
    // multiplied first.
    const __int128 limit = std::numeric_limits<__int128>::max() / inScale;
    const __int128 result =
        (scaled > limit || scaled < -limit) ? scaled / timeScale * inScale : scaled * inScale / timeScale;
    // The range is tested while the value still has 128 bits, since the cast would silently wrap.
    // The largest 64-bit value at scale 1 asked for in thousandths gives an empty result here.
    if (result > std::numeric_limits<std::int64_t>::max() || result < std::numeric_limits<std::int64_t>::min())
        return std::nullopt;
    return static_cast<std::int64_t>(result);
}

// A track that is gone, one without a name and one whose name is not simple text all give an empty
// string; a caller cannot tell them apart by this call.
std::string XMPTrack::GetName() const
{
    const XMPNode* track = TrackNode(mXMP, mIndex);
    return track ? FieldText(*track, kXMP_NS_DM, kTrackName) : std::string();
}

std::string XMPTrack::GetType() const
{
    const XMPNode* track = TrackNode(mXMP, mIndex);
    return track ? FieldText(*track, kXMP_NS_DM, kTrackType) : std::string();
}

std::optional<XMPFrameRate> XMPTrack::GetFrameRate() const
{
    const XMPNode* track = TrackNode(mXMP, mIndex);
    return track ? ParseFrameRate(FieldText(*track, kXMP_NS_DM, kFrameRate)) : std::nullopt;
}

void XMPTrack::AddMarker(const XMPTemporalMetadataInfo& inMarker)
{
    XMPNode* track = TrackNode(mXMP, mIndex);
    if (!track)
        throw XMP_Error(kXMPErr_BadIndex, "the track is no longer in the tree");
    // Both checks come before the marker is appended, so a call that raises leaves the track as it
    // was. The markers array is made with the first marker; a new track has none.
    XMPNode* markers = track->FindChild(kXMP_NS_DM, kMarkers);
    if (!markers)
        markers = &track->mChildren.emplace_back(Named(kXMP_NS_DM, kMarkers, kSeq));
    else if (!markers->IsArray())
        throw XMP_Error(kXMPErr_BadXMP, "the markers of a track are not an array");
    markers->mChildren.push_back(MarkerNode(inMarker));
}

std::vector<XMPTemporalMetadataInfo> XMPTrack::GetMarkers() const
{
    std::vector<XMPTemporalMetadataInfo> result;
    const XMPNode* track = TrackNode(mXMP, mIndex);
    const XMPNode* markers = track ? FindField(*track, kXMP_NS_DM, kMarkers) : nullptr;
    if (!markers || !markers->IsArray())
        return result;
    // The rate is parsed once for all markers and is needed only by bare frame counts. When the
    // track has none that reads, markers with a rate of their own are still returned.
    const std::optional<XMPFrameRate> rate = ParseFrameRate(FieldText(*track, kXMP_NS_DM, kFrameRate));
    result.reserve(markers->mChildren.size());
    // Markers that do not read are passed over, so an index into the result need not be the
    // marker's index in the tree.
    for (const XMPNode& marker : markers->mChildren)
        if (std::optional<XMPTemporalMetadataInfo> read = ReadMarker(marker, rate))
            result.push_back(std::move(*read));
    return result;
}

void XMPDocOpsTemporal::NewXMP(SXMPMeta* inXMP, std::string_view inMIMEType, XMP_OptionBits inOptions)
{
    // The base call goes first because it raises for a null inXMP, which the next line
    // dereferences. mTree then refers to the same tree as the caller's object, and the cached
    // pantry IDs are dropped as they belong to the tree bound before.
    SXMPDocOps::NewXMP(inXMP, inMIMEType, inOptions);
    mTree = *inXMP;
    mPantryIDs.reset();
}

void XMPDocOpsTemporal::OpenXMP(SXMPMeta* inXMP, std::string_view inMIMEType, std::string_view inFilePath,
                                const XMP_DateTime* inFileModTime, XMP_OptionBits inOptions)
{
    // As in NewXMP, the base call has to come first: it checks the pointer and the options before
    // the tree and the pantry cache are replaced.
    SXMPDocOps::OpenXMP(inXMP, inMIMEType, inFilePath, inFileModTime, inOptions);
    mTree = *inXMP;
    mPantryIDs.reset();
}

void XMPDocOpsTemporal::BranchXMP(XMPDocOpsTemporal* outDerivedDoc, SXMPMeta* outDerivedXMP,
                                  std::string_view inMIMEType, XMP_OptionBits inOptions)
{
    // The base call checks both output pointers and fills the derived tree. Only the derived
    // document's tree and cache are renewed after it; this document keeps its own unless it is
    // itself passed as outDerivedDoc.
    SXMPDocOps::BranchXMP(outDerivedDoc, outDerivedXMP, inMIMEType, inOptions);
    outDerivedDoc->mTree = *outDerivedXMP;
    outDerivedDoc->mPantryIDs.reset();
}

// Names and types are not checked for duplicates: a second track of the same name is added after
// the first, and FindTrackByName goes on returning the first.
XMPTrack XMPDocOpsTemporal::CreateTrack(std::string_view inName, std::string_view inType,
                                        const XMPFrameRate& inFrameRate)
{
    XMPNode& tracks = TopLevelArray(*mTree.GetInternalRef(), kXMP_NS_DM, kTracks, kBag);
    XMPNode& track = tracks.mChildren.emplace_back(StructItem());
    AddField(track, kXMP_NS_DM, kTrackName, inName);
    AddField(track, kXMP_NS_DM, kTrackType, inType);
    // A rate that is not positive on both counts is left out, since ParseFrameRate would refuse
    // it. GetFrameRate then gives nothing, and a bare frame count in this track does not read.
    if (inFrameRate.timeScale > 0 && inFrameRate.sampleSize > 0)
        AddField(track, kXMP_NS_DM, kFrameRate, FrameRateText(inFrameRate.timeScale, inFrameRate.sampleSize));
    // The new track is the last item, so its index is the size less one: the third track gets
    // index 2.
    return XMPTrack(mTree, tracks.mChildren.size() - 1);
}

std::optional<XMPTrack> XMPDocOpsTemporal::FindTrack(const char* inField, std::string_view inValue) const
{
    const XMPNode* tracks = mTree.GetInternalRef()->FindProperty(kXMP_NS_DM, kTracks);
    if (!tracks || !tracks->IsArray())
        return std::nullopt;
    // The first match in array order wins. An empty inValue matches the first track that lacks the
    // field, because FieldText gives an empty string for it. The index counts items that are not
    // structures too, as TrackNode expects.
    for (std::size_t i = 0; i < tracks->mChildren.size(); ++i)
        if (tracks->mChildren[i].IsStruct() && FieldText(tracks->mChildren[i], kXMP_NS_DM, inField) == inValue)
            return XMPTrack(mTree, i);
    return std::nullopt;
}

std::optional<XMPTrack> XMPDocOpsTemporal::FindTrackByName(std::string_view inName) const
{
    return FindTrack(kTrackName, inName);
}

std::optional<XMPTrack> XMPDocOpsTemporal::FindTrackByType(std::string_view inType) const
{
    return FindTrack(kTrackType, inType);
}

// CreateTrack and XMPTrack::AddMarker write to the tree without noting a change, so this call is
// what records their edits for the next save.
void XMPDocOpsTemporal::TrackListChanged()
{
    NoteChange(kTracksPart);
}

void XMPDocOpsTemporal::AddIngredientXMPTemporal(const SXMPMeta& inIngredientXMP, const XMPTime& inToStart,
                                                 const XMPTime& inToDuration, const XMPTime& inFromStart,
                                                 const XMPTime& inFromDuration, std::string_view inFilePath)
{
    __XMPMeta__& ingredient = *inIngredientXMP.GetInternalRef();
    // An ingredient without IDs is still referred to: AddField leaves the empty ones out, and the
    // file path and the two parts remain.
    const std::string instanceID = TopLevelText(ingredient, kXMP_NS_XMP_MM, kInstanceID);
    const std::string documentID = TopLevelText(ingredient, kXMP_NS_XMP_MM, kDocumentID);

    XMPNode reference = StructItem();
    AddField(reference, kXMP_NS_XMP_ResourceRef, kRefInstanceID, instanceID);
    AddField(reference, kXMP_NS_XMP_ResourceRef, kRefDocumentID, documentID);
    AddField(reference, kXMP_NS_XMP_ResourceRef, kRefFilePath, inFilePath);
    // Start and duration are joined with "d". A start of 0 and a duration of 50 at 25 frames per
    // second give "time:0f25d50f25". fromPart is the range within the ingredient, toPart the range
    // it takes up in this document.
    AddField(reference, kXMP_NS_XMP_ResourceRef, kRefFromPart,
             std::string(kTimePartPrefix) + FrameCountText(inFromStart) + "d" + FrameCountText(inFromDuration));
    AddField(reference, kXMP_NS_XMP_ResourceRef, kRefToPart,
             std::string(kTimePartPrefix) + FrameCountText(inToStart) + "d" + FrameCountText(inToDuration));
    TopLevelArray(*mTree.GetInternalRef(), kXMP_NS_XMP_MM, kIngredients, kBag)
        .mChildren.push_back(std::move(reference));

    // The pantry is keyed by instance ID, so without one there is nothing to file the ingredient
    // under. The reference is added each time, while the pantry holds an ingredient once however
    // often it is used.
    if (!instanceID.empty())
        KeepInPantry(inIngredientXMP, instanceID);
    NoteChange(kIngredientsPart);
}

// Files a copy of the ingredient's properties as one flat pantry entry. inInstanceID must not be
// empty; the caller checks that.
void XMPDocOpsTemporal::KeepInPantry(const SXMPMeta& inIngredientXMP, const std::string& inInstanceID)
{
    __XMPMeta__& tree = *mTree.GetInternalRef();
    // The set is built from the tree on first use and kept up to date below, so later ingredients
    // need no walk over the pantry. Binding another tree resets it, and the next call builds it
    // again.
    if (!mPantryIDs)
    {
        mPantryIDs.emplace();
        if (const XMPNode* pantry = tree.FindProperty(kXMP_NS_XMP_MM, kPantry); pantry && pantry->IsArray())
            for (const XMPNode& entry : pantry->mChildren)
                if (entry.IsStruct())
                    mPantryIDs->insert(FieldText(entry, kXMP_NS_XMP_MM, kInstanceID));
    }
    if (mPantryIDs->contains(inInstanceID))
        return;

    XMPNode entry = StructItem();
    // The ingredient's own pantry is taken out of its entry and its items are gathered here, to be
    // filed beside the ingredient. Pantries therefore do not nest deeper with each generation of
    // documents.
    std::vector<XMPNode> nestedEntries;
    for (const XMPNode& property : inIngredientXMP.GetInternalRef()->mProperties)
    {
        if (!property.IsNamed(kXMP_NS_XMP_MM, kPantry))
            entry.mChildren.push_back(property);
        else if (property.IsArray())
            for (const XMPNode& nested : property.mChildren)
                if (nested.IsStruct())
                    nestedEntries.push_back(nested);
    }
    // The ingredient's tree may be this one: take what it holds before the pantry grows.
    XMPNode& pantry = TopLevelArray(tree, kXMP_NS_XMP_MM, kPantry, kBag);
    // The ID is recorded only after TopLevelArray has returned. If that raises because the pantry
    // is not an array, the set does not claim an entry that was not added.
    mPantryIDs->insert(inInstanceID);
    pantry.mChildren.push_back(std::move(entry));
    for (XMPNode& nested : nestedEntries)
    {
        // An entry without an instance ID cannot be referred to.
        const std::string id = FieldText(nested, kXMP_NS_XMP_MM, kInstanceID);
        // insert reports whether the ID was new, so this one step both tests and records it. An
        // entry already in the pantry stays as it is, and of two nested entries with one ID the
        // first is kept.
        if (!id.empty() && mPantryIDs->insert(id).second)
            pantry.mChildren.push_back(std::move(nested));
    }
}
