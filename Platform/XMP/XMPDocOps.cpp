/*
 * Keeps the identity and edit history of a document in its XMP tree. NewXMP, OpenXMP or BranchXMP
 * binds a tree first; EnsureIDsExist, PrepareForSave and GetPartChangeID raise when none is bound.
 * Between saves, NoteChange gathers the names of changed parts in memory, and a pending action
 * remembers whether the document is new or derived. PrepareForSave turns both into one
 * xmpMM:History event with a fresh instance ID and then clears them. GetPartChangeID reads those
 * events back, newest first, to tell which save last touched a part.
 */
#include "XMP/XMPDocOps.h"

#include "Core/Guid.h"
#include "XMP/XMPError.h"
#include "XMP/XMPNamespaces.h"
#include "XMP/XMPTree.h"
#include "XMP/XMPUtils.h"

#include <algorithm>

namespace
{
constexpr std::string_view kWholeDocument = "/";
constexpr std::string_view kContentPart = "/content";
constexpr char kPartSeparator = ';';

constexpr char kDocumentID[] = "DocumentID";
constexpr char kInstanceID[] = "InstanceID";
constexpr char kOriginalDocumentID[] = "OriginalDocumentID";
constexpr char kHistory[] = "History";
constexpr char kDerivedFrom[] = "DerivedFrom";
constexpr char kMetadataDate[] = "MetadataDate";
constexpr char kFormat[] = "format";

constexpr char kEventAction[] = "stEvt:action";
constexpr char kEventInstanceID[] = "stEvt:instanceID";
constexpr char kEventWhen[] = "stEvt:when";
constexpr char kEventChanged[] = "stEvt:changed";

constexpr std::string_view kActionSaved = "saved";
constexpr std::string_view kActionCreated = "created";
constexpr std::string_view kActionDerived = "derived";

std::string NewID()
{
    return "uuid:" + noxcore::utility::Guid::CreateUnique().AsString(false);
}

/// "/a" is an ancestor-or-self of "/a" and "/a/b", not of "/ab"; "/" is one of every part.
bool IsAncestorOrSelf(std::string_view inAncestor, std::string_view inPart)
{
    // The character after the shared prefix has to be '/', or "/a" would count as an ancestor of
    // "/ab". The size test before it keeps the index within the text.
    if (inAncestor == kWholeDocument || inAncestor == inPart)
        return true;
    return inPart.size() > inAncestor.size() && inPart.starts_with(inAncestor) && inPart[inAncestor.size()] == '/';
}

/// A part name without a trailing '/' (except "/" itself). Raises for one that does not begin with '/'.
std::string_view NormalizedPart(std::string_view inPart)
{
    // The empty test guards front(), and the error also stops a relative name from being noted,
    // where it would match no ancestor but "/".
    if (inPart.empty() || inPart.front() != '/')
        throw XMP_Error(kXMPErr_BadParam, "a part name begins with '/': \"" + std::string(inPart) + "\"");
    // Stopping at one character keeps "/" whole, so "/content//" becomes "/content" and "//"
    // becomes "/". The result is a view into the caller's text and must not outlive it.
    while (inPart.size() > 1 && inPart.back() == '/')
        inPart.remove_suffix(1);
    return inPart;
}

std::string_view Trimmed(std::string_view inText)
{
    const std::size_t first = inText.find_first_not_of(" \t\r\n");
    // Once a character that is not white space is known to exist, the search from the end must
    // find one too, so the length below cannot wrap.
    if (first == std::string_view::npos)
        return {};
    return inText.substr(first, inText.find_last_not_of(" \t\r\n") - first + 1);
}

// History items count from 1, so index 3 and stEvt:when give "History[3]/stEvt:when".
std::string EventPath(std::int32_t inIndex, const char* inField)
{
    return std::string(kHistory) + "[" + std::to_string(inIndex) + "]/" + inField;
}

// A missing property, an empty one and one that is a structure or an array all read as empty, so
// callers need a single test for "no usable text".
std::string Read(const SXMPMeta& inXMP, const char* inNamespace, std::string_view inPath)
{
    std::string value;
    XMP_OptionBits options = 0;
    if (!inXMP.GetProperty(inNamespace, inPath, &value, &options) || (options & kXMP_PropValueIsStruct) ||
        (options & kXMP_PropValueIsArray))
        return {};
    return value;
}
} // namespace

SXMPDocOps::SXMPDocOps() = default;
SXMPDocOps::~SXMPDocOps() = default;
SXMPDocOps::SXMPDocOps(const SXMPDocOps&) = default;
SXMPDocOps& SXMPDocOps::operator=(const SXMPDocOps&) = default;

SXMPMeta& SXMPDocOps::BoundXMP(const char* inOperation) const
{
    // Lets a const method such as GetPartChangeID reach the tree through the same check as the
    // methods that write. A const caller should hold the result as const, as that one does.
    if (!mBound)
        throw XMP_Error(kXMPErr_BadObject, std::string(inOperation) + ": no XMP is bound to the document");
    return const_cast<SXMPMeta&>(mXMP);
}

void SXMPDocOps::Bind(SXMPMeta* inXMP, std::string_view inMIMEType, std::string_view inFilePath)
{
    if (!inXMP)
        throw XMP_Error(kXMPErr_BadParam, "a null XMP object");
    // mXMP refers to the caller's tree, so what is written here shows in the caller's object. The
    // rest of the state starts afresh: changes noted for the tree bound before are forgotten, and
    // the document is not dirty.
    mXMP = *inXMP;
    mBound = true;
    mMIMEType = inMIMEType;
    mFilePath = inFilePath;
    mChangedParts.clear();
    mPendingAction = PendingAction::Saved;
}

void SXMPDocOps::NewXMP(SXMPMeta* inXMP, std::string_view inMIMEType, XMP_OptionBits inOptions)
{
    if (inOptions != kXMP_NoOptions)
        throw XMP_Error(kXMPErr_BadOptions, "NewXMP takes no options");
    Bind(inXMP, inMIMEType, {});
    // A new document: identities and history of whatever the tree held before are not its own.
    for (const char* property : {kDocumentID, kInstanceID, kOriginalDocumentID, kHistory, kDerivedFrom})
        mXMP.DeleteProperty(kXMP_NS_XMP_MM, property);
    // Has to follow Bind, which sets the action back to Saved. With Created pending the document
    // is dirty before any change is noted, so its first save writes an event.
    mPendingAction = PendingAction::Created;
}

void SXMPDocOps::OpenXMP(SXMPMeta* inXMP, std::string_view inMIMEType, std::string_view inFilePath,
                         const XMP_DateTime* inFileModTime, XMP_OptionBits inOptions)
{
    if (inOptions != kXMP_NoOptions)
        throw XMP_Error(kXMPErr_BadOptions, "OpenXMP takes no options");
    Bind(inXMP, inMIMEType, inFilePath);
    // A null pointer and an all-zero record both mean that the file's time is unknown; nothing is
    // compared then, and the document opens unchanged.
    if (!inFileModTime || *inFileModTime == XMP_DateTime{})
        return;

    XMP_DateTime metadataDate;
    bool hasMetadataDate = false;
    try
    {
        hasMetadataDate = mXMP.GetProperty_Date(kXMP_NS_XMP, kMetadataDate, &metadataDate, nullptr);
    }
    catch (const XMP_Error&)
    {
        hasMetadataDate = false; // a date that does not read says nothing about the file
    }
    // A file modified after its metadata was last written was changed by something that did not
    // update the XMP. A file time of 12:05 against a metadata date of 12:00 notes "/content";
    // equal times, or no metadata date, note nothing.
    if (hasMetadataDate && SXMPUtils::CompareDateTime(*inFileModTime, metadataDate) > 0)
        NoteChange(kContentPart);
}

void SXMPDocOps::BranchXMP(SXMPDocOps* outDerivedDoc, SXMPMeta* outDerivedXMP, std::string_view inMIMEType,
                           XMP_OptionBits inOptions)
{
    if (inOptions != kXMP_NoOptions)
        throw XMP_Error(kXMPErr_BadOptions, "BranchXMP takes no options");
    if (!outDerivedDoc || !outDerivedXMP)
        throw XMP_Error(kXMPErr_BadParam, "BranchXMP needs a document and an XMP object to branch into");
    SXMPMeta& original = BoundXMP("BranchXMP");

    // Read all of the original first: the derived document may be this one and share its tree.
    const std::string documentID = Read(original, kXMP_NS_XMP_MM, kDocumentID);
    const std::string instanceID = Read(original, kXMP_NS_XMP_MM, kInstanceID);
    std::string originalID = Read(original, kXMP_NS_XMP_MM, kOriginalDocumentID);
    // A document with no original ID is itself the first of its line, so its own document ID is
    // passed on. Further branches then all carry the ID of that first document.
    if (originalID.empty())
        originalID = documentID;
    // A copy, because Bind assigns the derived document's mFilePath, which is this very member
    // when a document is branched into itself.
    const std::string filePath = mFilePath;
    // When both objects share one tree the content is already in place, and assigning a tree to
    // itself is avoided. The original's properties are then rewritten below along with the derived
    // ones.
    if (outDerivedXMP->GetInternalRef() != original.GetInternalRef())
        outDerivedXMP->GetInternalRef()->AssignContent(*original.GetInternalRef());

    outDerivedDoc->Bind(outDerivedXMP, inMIMEType, filePath);
    SXMPMeta& derived = outDerivedDoc->mXMP;
    // The old IDs and the original's own DerivedFrom go, so that the new reference is not mixed
    // with fields of an older one. History is kept, unlike in NewXMP: the derived document carries
    // on its original's events.
    for (const char* property : {kDocumentID, kInstanceID, kDerivedFrom})
        derived.DeleteProperty(kXMP_NS_XMP_MM, property);
    const std::pair<const char*, const std::string*> reference[] = {
        {"stRef:instanceID", &instanceID},
        {"stRef:documentID", &documentID},
        {"stRef:originalDocumentID", &originalID},
    };
    for (const auto& [field, value] : reference)
        if (!value->empty())
            derived.SetProperty(kXMP_NS_XMP_MM, std::string(kDerivedFrom) + "/" + field, *value);
    if (!originalID.empty())
        derived.SetProperty(kXMP_NS_XMP_MM, kOriginalDocumentID, originalID);
    // Set last, since Bind has put the action back to Saved. The derived document gets its new IDs
    // at its next save or from EnsureIDsExist.
    outDerivedDoc->mPendingAction = PendingAction::Derived;
}

void SXMPDocOps::NoteChange(std::string_view inPartName)
{
    const std::string_view part = NormalizedPart(inPartName);
    // No noted part is ever an ancestor of another. With "/metadata" noted, "/metadata/xmpDM" adds
    // nothing; in the opposite order the erase below removes the narrower part and "/metadata"
    // takes its place. Noting "/" leaves it as the only entry.
    for (const std::string& noted : mChangedParts)
        if (IsAncestorOrSelf(noted, part))
            return;
    std::erase_if(mChangedParts, [&](const std::string& inNoted) { return IsAncestorOrSelf(part, inNoted); });
    mChangedParts.emplace_back(part);
}

bool SXMPDocOps::IsDirty() const
{
    return !mChangedParts.empty() || mPendingAction != PendingAction::Saved;
}

void SXMPDocOps::EnsureIDsExist(XMP_OptionBits inOptions)
{
    if (inOptions != kXMP_NoOptions)
        throw XMP_Error(kXMPErr_BadOptions, "EnsureIDsExist takes no options");
    SXMPMeta& xmp = BoundXMP("EnsureIDsExist");
    // An ID that is already there is kept, so repeated calls change nothing. One that is empty or
    // not simple text reads as empty and is replaced, form and all.
    for (const char* property : {kDocumentID, kInstanceID})
        if (Read(xmp, kXMP_NS_XMP_MM, property).empty())
            xmp.SetProperty(kXMP_NS_XMP_MM, property, NewID(), kXMP_DeleteExisting);
}

void SXMPDocOps::PrepareForSave(std::string_view inMIMEType, XMP_OptionBits inOptions)
{
    if (inOptions != kXMP_NoOptions)
        throw XMP_Error(kXMPErr_BadOptions, "PrepareForSave takes no options");
    SXMPMeta& xmp = BoundXMP("PrepareForSave");
    // With nothing to record, the tree keeps its instance ID, history and dates, and inMIMEType is
    // not taken over either.
    if (!IsDirty())
        return;

    // Checked before the first write, so that a history of the wrong form raises while the tree
    // and the noted changes are still untouched.
    XMP_OptionBits historyForm = 0;
    if (xmp.GetProperty(kXMP_NS_XMP_MM, kHistory, nullptr, &historyForm) && !(historyForm & kXMP_PropValueIsArray))
        throw XMP_Error(kXMPErr_BadXMP,
                        "xmpMM:History of " + (mFilePath.empty() ? "the document" : mFilePath) + " is not an array");

    std::string_view action = kActionSaved;
    std::string changed;
    if (mPendingAction == PendingAction::Saved)
    {
        // The names are joined with ';' and none at the end, as in
        // "/content;/metadata/xmpDM/Tracks". GetPartChangeID splits the text at the same
        // character.
        for (const std::string& part : mChangedParts)
            changed += (changed.empty() ? "" : std::string(1, kPartSeparator)) + part;
    }
    else
    {
        action = mPendingAction == PendingAction::Created ? kActionCreated : kActionDerived;
        changed = kWholeDocument;
        xmp.DeleteProperty(kXMP_NS_XMP_MM, kDocumentID); // the next step gives the new document its own
    }
    EnsureIDsExist();

    // One reading of the clock serves both the event and MetadataDate, so the two agree.
    XMP_DateTime now;
    SXMPUtils::CurrentDateTime(&now);
    std::string when;
    SXMPUtils::ConvertFromDate(now, &when);
    const std::string instanceID = NewID();

    // Each recorded save gets a new instance ID, replacing even one that EnsureIDsExist has just
    // made. The event below carries the same ID, which ties it to this state of the document.
    xmp.SetProperty(kXMP_NS_XMP_MM, kInstanceID, instanceID, kXMP_DeleteExisting);
    xmp.AppendArrayItem(kXMP_NS_XMP_MM, kHistory, kXMP_PropArrayIsOrdered, {}, kXMP_PropValueIsStruct);
    // The item just appended is the last one and items count from 1, so the count is its index.
    const std::int32_t event = xmp.CountArrayItems(kXMP_NS_XMP_MM, kHistory);
    xmp.SetProperty(kXMP_NS_XMP_MM, EventPath(event, kEventAction), action);
    xmp.SetProperty(kXMP_NS_XMP_MM, EventPath(event, kEventInstanceID), instanceID);
    xmp.SetProperty(kXMP_NS_XMP_MM, EventPath(event, kEventWhen), when);
    xmp.SetProperty(kXMP_NS_XMP_MM, EventPath(event, kEventChanged), changed);
    xmp.SetProperty_Date(kXMP_NS_XMP, kMetadataDate, now, kXMP_DeleteExisting);
    if (!inMIMEType.empty())
        mMIMEType = inMIMEType;
    if (!mMIMEType.empty())
        xmp.SetProperty(kXMP_NS_DC, kFormat, mMIMEType, kXMP_DeleteExisting);

    // Cleared only after every write has gone through; if one of them raises, the document stays
    // dirty and the changes are still noted.
    mChangedParts.clear();
    mPendingAction = PendingAction::Saved;
}

// Looks only at recorded events, so a change noted since the last save has no effect on the
// answer. outChangeID may be null when only the yes or no matters, and it is left untouched when
// the result is false.
bool SXMPDocOps::GetPartChangeID(std::string_view inPartName, std::string* outChangeID) const
{
    const std::string_view part = NormalizedPart(inPartName);
    const SXMPMeta& xmp = BoundXMP("GetPartChangeID");
    XMP_OptionBits historyForm = 0;
    if (!xmp.GetProperty(kXMP_NS_XMP_MM, kHistory, nullptr, &historyForm) || !(historyForm & kXMP_PropValueIsArray))
        return false;

    // Goes from the newest event to the oldest, so the first match is the latest save that touched
    // the part. An event that is not a structure or has no instance ID is skipped, as it could not
    // supply an answer.
    for (std::int32_t event = xmp.CountArrayItems(kXMP_NS_XMP_MM, kHistory); event >= 1; --event)
    {
        XMP_OptionBits eventForm = 0;
        xmp.GetProperty(kXMP_NS_XMP_MM, std::string(kHistory) + "[" + std::to_string(event) + "]", nullptr, &eventForm);
        if (!(eventForm & kXMP_PropValueIsStruct))
            continue;
        const std::string instanceID = Read(xmp, kXMP_NS_XMP_MM, EventPath(event, kEventInstanceID));
        if (instanceID.empty())
            continue;
        std::string changed;
        if (!xmp.GetProperty(kXMP_NS_XMP_MM, EventPath(event, kEventChanged), &changed, nullptr))
            changed = kWholeDocument; // an event that names no parts changed the whole document
        std::string_view rest = changed;
        while (true)
        {
            // For the last name end is npos, and substr then takes all that is left; the loop
            // stops after it. Blank pieces and names without a leading '/' are passed over, which
            // also keeps NormalizedPart from raising on them.
            const std::size_t end = rest.find(kPartSeparator);
            const std::string_view named = Trimmed(rest.substr(0, end));
            if (!named.empty() && named.front() == '/')
            {
                const std::string_view eventPart = NormalizedPart(named);
                // Both directions count. An event for "/metadata" changed "/metadata/xmpDM" within
                // it, and one for "/metadata/xmpDM/Tracks" changed the "/metadata" that contains
                // it. "/content" matches neither.
                if (IsAncestorOrSelf(eventPart, part) || IsAncestorOrSelf(part, eventPart))
                {
                    if (outChangeID)
                        *outChangeID = instanceID;
                    return true;
                }
            }
            if (end == std::string_view::npos)
                break;
            rest.remove_prefix(end + 1);
        }
    }
    return false;
}
