#pragma once
// Document operations over an XMP tree: the identity of a document and of each saved state of it, kept in
// xmpMM:History so that a reader can tell which parts of a file changed since it last looked.
#include "Core/Export.h"
#include "XMP/XMPDateTime.h"
#include "XMP/XMPMeta.h"
#include "XMP/XMPOptions.h"

#include <string>
#include <string_view>
#include <vector>

/// Keeps a document's IDs and history in the XMP tree that it is given.
///
/// A document is bound to a tree by NewXMP, OpenXMP or BranchXMP. Changes are noted by part name ("/" the whole
/// document, "/metadata", "/content", "/metadata/xmpDM/Tracks", ...). PrepareForSave, after a noted change, gives
/// the document a new xmpMM:InstanceID and appends an xmpMM:History event that records the action, the new
/// instance ID, the time and the changed parts; it also sets xmp:MetadataDate. A part's change ID is the instance ID
/// of the newest event that changed the part, an ancestor of it or a descendant of it, so that a save of
/// "/metadata" leaves the change ID of "/content" as it was. An event that names no parts changed "/".
///
/// The document shares the tree with the handle it was given: changes appear in the caller's SXMPMeta. It never
/// touches a file. Threads: as the tree it is bound to.
class NOX_PLATFORM_API SXMPDocOps
{
public:
    SXMPDocOps();
    ~SXMPDocOps();
    SXMPDocOps(const SXMPDocOps&);
    SXMPDocOps& operator=(const SXMPDocOps&);

    /// Binds a new document: the next save gives it a new document ID and records its creation.
    void NewXMP(SXMPMeta* inXMP, std::string_view inMIMEType, XMP_OptionBits inOptions = kXMP_NoOptions);
    /// Binds the document that a file holds. inFilePath names the file in error messages. With inFileModTime, a
    /// file modified after the XMP's own xmp:MetadataDate counts as changed in "/content" by a program that did
    /// not keep the XMP: the document is dirty.
    void OpenXMP(SXMPMeta* inXMP, std::string_view inMIMEType, std::string_view inFilePath = {},
                 const XMP_DateTime* inFileModTime = nullptr, XMP_OptionBits inOptions = kXMP_NoOptions);
    /// Makes outDerivedXMP a new document derived from this one: a copy of this tree (the same tree when both are
    /// this document's), whose xmpMM:DerivedFrom names this document's IDs and whose next save gives a new document
    /// ID. outDerivedDoc is bound to it; it may be this object.
    void BranchXMP(SXMPDocOps* outDerivedDoc, SXMPMeta* outDerivedXMP, std::string_view inMIMEType,
                   XMP_OptionBits inOptions = kXMP_NoOptions);

    void NoteChange(std::string_view inPartName);
    /// There are changes that no save has recorded yet.
    bool IsDirty() const;
    /// Gives xmpMM:DocumentID and xmpMM:InstanceID new values where they are missing. Records nothing.
    void EnsureIDsExist(XMP_OptionBits inOptions = kXMP_NoOptions);
    /// Records the noted changes (see the class) and clears them; does nothing when the document is not dirty. A
    /// non-empty inMIMEType becomes dc:format.
    void PrepareForSave(std::string_view inMIMEType, XMP_OptionBits inOptions = kXMP_NoOptions);
    /// The instance ID of the newest event on the part (see the class); false when no event touched it.
    bool GetPartChangeID(std::string_view inPartName, std::string* outChangeID) const;

private:
    enum class PendingAction
    {
        Saved,
        Created,
        Derived,
    };

    SXMPMeta& BoundXMP(const char* inOperation) const;
    void Bind(SXMPMeta* inXMP, std::string_view inMIMEType, std::string_view inFilePath);

    SXMPMeta mXMP; // the bound tree; meaningful only while mBound
    bool mBound = false;
    std::string mMIMEType;
    std::string mFilePath;
    std::vector<std::string> mChangedParts; // noted since the last save, in order, no duplicates
    PendingAction mPendingAction = PendingAction::Saved;
};

using TXMPDocOps = SXMPDocOps;
