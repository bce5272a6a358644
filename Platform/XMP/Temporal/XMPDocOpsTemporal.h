#pragma once
// A document's temporal parts: its tracks of markers (xmpDM:Tracks) and the ingredients it is made of, each with
// the part of the ingredient that is used and where that part sits (xmpMM:Ingredients), the ingredients' own XMP
// kept once each in xmpMM:Pantry.
#include "Core/Export.h"
#include "XMP/Temporal/XMPTrack.h"
#include "XMP/XMPDocOps.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

/// Document operations with tracks and ingredients. Bound to a tree by NewXMP, OpenXMP or BranchXMP as SXMPDocOps
/// is, and changes the same tree.
///
/// An ingredient is written as a resource reference (stRef) with its instance and document IDs, its file path, the
/// part used ("time:<start>d<duration>", each a frame count) and the place it takes in this document. Its XMP goes
/// into the pantry under its instance ID, once, with the pantry of that XMP moved up beside it, so that a document
/// made of documents stays flat. An ingredient without an instance ID gets no pantry entry.
///
/// Threads: as the tree it is bound to.
class NOX_PLATFORM_API XMPDocOpsTemporal : public SXMPDocOps
{
public:
    void NewXMP(SXMPMeta* inXMP, std::string_view inMIMEType, XMP_OptionBits inOptions = kXMP_NoOptions);
    void OpenXMP(SXMPMeta* inXMP, std::string_view inMIMEType, std::string_view inFilePath = {},
                 const XMP_DateTime* inFileModTime = nullptr, XMP_OptionBits inOptions = kXMP_NoOptions);
    void BranchXMP(XMPDocOpsTemporal* outDerivedDoc, SXMPMeta* outDerivedXMP, std::string_view inMIMEType,
                   XMP_OptionBits inOptions = kXMP_NoOptions);

    /// Appends a track. Raises XMP_Error (kXMPErr_BadXMP) when xmpDM:Tracks is there but is not an array.
    XMPTrack CreateTrack(std::string_view inName, std::string_view inType, const XMPFrameRate& inFrameRate);
    /// The first track of the name, or of the type; empty when there is none.
    std::optional<XMPTrack> FindTrackByName(std::string_view inName) const;
    std::optional<XMPTrack> FindTrackByType(std::string_view inType) const;
    /// Notes that tracks or their markers changed, for the next PrepareForSave.
    void TrackListChanged();

    /// Adds inIngredientXMP as an ingredient: the part inFromStart, inFromDuration of it is used at inToStart for
    /// inToDuration of this document. inFilePath (UTF-8) names it for a reader. Raises XMP_Error (kXMPErr_BadXMP)
    /// when xmpMM:Ingredients or xmpMM:Pantry is there but is not an array.
    void AddIngredientXMPTemporal(const SXMPMeta& inIngredientXMP, const XMPTime& inToStart,
                                  const XMPTime& inToDuration, const XMPTime& inFromStart,
                                  const XMPTime& inFromDuration, std::string_view inFilePath);

private:
    std::optional<XMPTrack> FindTrack(const char* inField, std::string_view inValue) const;
    void KeepInPantry(const SXMPMeta& inIngredientXMP, const std::string& inInstanceID);

    SXMPMeta mTree;                                            // the bound tree; meaningful once bound
    std::optional<std::unordered_set<std::string>> mPantryIDs; // instance IDs in the pantry, read on first need
};
