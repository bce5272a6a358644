// Document operations: what a save records in xmpMM:History, and which change ID each part has afterwards.
#include "XMP/XMP.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Drives SXMPDocOps through its life cycle and reads the result back from the xmpMM properties. A
// test binds a document with OpenXMP, NewXMP or BranchXMP, may note changed parts, and calls
// PrepareForSave, which writes the history event and the new instance ID. GetPartChangeID then
// searches that history for the event that last affected a part. The helpers fetch single values
// so that tests can compare plain strings. Most of them start from one prepared history or from an
// empty object.
SXMPMeta Parse(const std::string& inPacket)
{
    return SXMPMeta(inPacket.data(), inPacket.size());
}

// Going through text shows that a change is in what would be saved, not just in the object in
// memory.
SXMPMeta RoundTrip(const SXMPMeta& inXMP)
{
    std::string packet;
    inXMP.SerializeToBuffer(&packet);
    return Parse(packet);
}

// The result of GetProperty is ignored, so this cannot tell a missing property from an empty one.
// Tests that care ask DoesPropertyExist.
std::string Property(const SXMPMeta& inXMP, const char* inNS, const std::string& inPath)
{
    std::string value;
    inXMP.GetProperty(inNS, inPath, &value, nullptr);
    return value;
}

std::string ChangeID(const SXMPMeta& inXMP, const char* inPart)
{
    // OpenXMP takes a pointer to a modifiable object, so the const argument is copied and the copy
    // is bound. The lookup uses an SXMPDocOps of its own, so it depends on the stored history and
    // not on changes noted elsewhere.
    SXMPMeta xmp = inXMP;
    SXMPDocOps doc;
    doc.OpenXMP(&xmp, "");
    std::string id;
    return doc.GetPartChangeID(inPart, &id) ? id : "(none)";
}

// History runs oldest first, so last() is the newest event: the field "when" becomes the path
// History[last()]/stEvt:when.
std::string LastEvent(const SXMPMeta& inXMP, const char* inField)
{
    return Property(inXMP, kXMP_NS_XMP_MM, std::string("History[last()]/stEvt:") + inField);
}

// A history as another program may have left it: oldest first.
const std::string kHistoryPacket = R"(
<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>
 <rdf:Description rdf:about='' xmlns:xmpMM='http://ns.adobe.com/xap/1.0/mm/'
     xmlns:stEvt='http://ns.adobe.com/xap/1.0/sType/ResourceEvent#'
     xmpMM:DocumentID='doc' xmpMM:InstanceID='iid-D'>
  <xmpMM:History><rdf:Seq>
   <rdf:li stEvt:action='created' stEvt:instanceID='iid-A'/>
   <rdf:li stEvt:action='saved' stEvt:instanceID='iid-B' stEvt:changed='/metadata'/>
   <rdf:li stEvt:action='saved' stEvt:instanceID='iid-C' stEvt:changed=' /content '/>
   <rdf:li stEvt:action='saved' stEvt:instanceID='iid-D' stEvt:changed='/metadata/xmpDM/Tracks'/>
   <rdf:li>not an event</rdf:li>
   <rdf:li stEvt:action='saved' stEvt:changed='/'/>
  </rdf:Seq></xmpMM:History>
 </rdf:Description>
</rdf:RDF></x:xmpmeta>)";

struct ChangeIDCase
{
    const char* mPart;
    const char* mExpected;
    const char* mWhy;
};

TEST(XMPDocOpsTest, APartTakesTheNewestEventOnItselfAnAncestorOrADescendant)
{
    // The search goes from the newest event back. The last one changed "/" but has no instance ID,
    // and the plain text item is no event, so neither supplies an answer. For /metadata/dc, iid-D
    // lies on a sibling and iid-C on /content, which leaves iid-B. Ancestors match by whole path
    // steps, which is why /content does not cover /contentious. The spaces around " /content " in
    // the packet do not count.
    const ChangeIDCase cases[] = {
        {"/content", "iid-C", "its own event; the later metadata events are not on it"},
        {"/content/", "iid-C", "a trailing '/' names the same part"},
        {"/metadata", "iid-D", "the newest event is on a descendant"},
        {"/metadata/xmpDM/Tracks", "iid-D", "its own event"},
        {"/metadata/dc", "iid-B", "the newest event on an ancestor; the Tracks event is a sibling"},
        {"/", "iid-D", "every part descends from the whole document"},
        {"/contentious", "iid-A", "/content is no ancestor of it; the event without parts changed \"/\""},
    };
    const SXMPMeta xmp = Parse(kHistoryPacket);
    for (const ChangeIDCase& query : cases)
        EXPECT_EQ(ChangeID(xmp, query.mPart), query.mExpected) << query.mPart << ": " << query.mWhy;
}

TEST(XMPDocOpsTest, APartThatNoEventTouchedHasNoChangeID)
{
    EXPECT_EQ(ChangeID(SXMPMeta(), "/content"), "(none)") << "no history at all";

    // The history that starts here has no creation event, so nothing in it reaches /content.
    SXMPMeta metadataOnly;
    SXMPDocOps doc;
    doc.OpenXMP(&metadataOnly, "");
    doc.NoteChange("/metadata");
    doc.PrepareForSave("");
    EXPECT_EQ(ChangeID(metadataOnly, "/content"), "(none)");
    EXPECT_NE(ChangeID(metadataOnly, "/metadata"), "(none)");

    SXMPMeta garbage;
    // A History of the wrong form reads as no history; only a save that has to add to it raises,
    // as the last test shows.
    garbage.SetProperty(kXMP_NS_XMP_MM, "History", "not an array");
    EXPECT_EQ(ChangeID(garbage, "/"), "(none)");
}

TEST(XMPDocOpsTest, ASaveAfterANotedChangeMakesANewInstanceAndRecordsPartsAndTime)
{
    SXMPMeta xmp = Parse(kHistoryPacket);
    // Taken ahead of the save so that the event's time can be checked against it; an equal time
    // passes.
    XMP_DateTime before;
    SXMPUtils::CurrentDateTime(&before);

    SXMPDocOps doc;
    doc.OpenXMP(&xmp, "", "/media/clip.mov");
    EXPECT_FALSE(doc.IsDirty());
    doc.NoteChange("/metadata");
    EXPECT_TRUE(doc.IsDirty());
    doc.PrepareForSave("");
    EXPECT_FALSE(doc.IsDirty());

    const SXMPMeta saved = RoundTrip(xmp);
    // The instance ID must be new, and the same one must stand in the property and in the event,
    // because change IDs are answered from the event.
    const std::string instance = Property(saved, kXMP_NS_XMP_MM, "InstanceID");
    EXPECT_NE(instance, "iid-D");
    EXPECT_FALSE(instance.empty());
    EXPECT_EQ(Property(saved, kXMP_NS_XMP_MM, "DocumentID"), "doc");
    EXPECT_EQ(LastEvent(saved, "action"), "saved");
    EXPECT_EQ(LastEvent(saved, "instanceID"), instance);
    EXPECT_EQ(LastEvent(saved, "changed"), "/metadata");

    XMP_DateTime when;
    SXMPUtils::ConvertToDate(LastEvent(saved, "when"), &when);
    EXPECT_GE(SXMPUtils::CompareDateTime(when, before), 0);
    XMP_DateTime metadataDate;
    // The event and MetadataDate must carry the same instant. A later open compares MetadataDate
    // with the file's date to find out whether the file was changed since.
    ASSERT_TRUE(saved.GetProperty_Date(kXMP_NS_XMP, "MetadataDate", &metadataDate, nullptr));
    EXPECT_EQ(SXMPUtils::CompareDateTime(metadataDate, when), 0);

    EXPECT_EQ(ChangeID(saved, "/metadata"), instance);
    EXPECT_EQ(ChangeID(saved, "/content"), "iid-C") << "a save of /metadata leaves /content alone";
}

TEST(XMPDocOpsTest, ASaveWithoutAChangeRecordsNothing)
{
    SXMPMeta xmp = Parse(kHistoryPacket);
    // Serialized before OpenXMP, so the comparison of the two packets also catches anything that
    // opening the document would change.
    std::string before;
    xmp.SerializeToBuffer(&before);
    SXMPDocOps doc;
    doc.OpenXMP(&xmp, "");
    doc.PrepareForSave("");
    std::string after;
    xmp.SerializeToBuffer(&after);
    EXPECT_EQ(after, before);
}

TEST(XMPDocOpsTest, NotedPartsAreRecordedOnceEachWithoutTheirDescendants)
{
    struct Case
    {
        std::vector<const char*> mNoted;
        const char* mRecorded;
    };
    // Parts are joined with ';' in the order noted. In the first case /metadata takes the place of
    // the Tracks part below it and its second mention adds nothing. In the last, neither part is
    // above the other, so both stay.
    const Case cases[] = {
        {{"/metadata/xmpDM/Tracks", "/metadata", "/content", "/metadata"}, "/metadata;/content"},
        {{"/content", "/"}, "/"},
        {{"/metadata/xmpDM/Tracks", "/metadata/dc"}, "/metadata/xmpDM/Tracks;/metadata/dc"},
    };
    for (const Case& notes : cases)
    {
        SXMPMeta xmp;
        SXMPDocOps doc;
        doc.OpenXMP(&xmp, "");
        for (const char* part : notes.mNoted)
            doc.NoteChange(part);
        doc.PrepareForSave("");
        EXPECT_EQ(LastEvent(xmp, "changed"), notes.mRecorded);
    }
}

TEST(XMPDocOpsTest, IDsAddedToAFileThenAMetadataWriteKeepTheContentState)
{
    // A file without IDs is given them, with its content recorded; a later metadata write changes only metadata.
    SXMPMeta read;
    SXMPDocOps reader;
    reader.OpenXMP(&read, "", "/media/clip.mov");
    std::string content;
    EXPECT_FALSE(reader.GetPartChangeID("/content", &content));
    // Filling in IDs does not make the document dirty. Without the NoteChange after it the save
    // would record no event, and /content would still have no change ID.
    reader.EnsureIDsExist();
    reader.NoteChange("/");
    reader.PrepareForSave("");
    const std::string documentID = Property(read, kXMP_NS_XMP_MM, "DocumentID");
    // The same SXMPDocOps answers from the event it has just written; it need not be opened again.
    ASSERT_TRUE(reader.GetPartChangeID("/content", &content));
    EXPECT_EQ(content, Property(read, kXMP_NS_XMP_MM, "InstanceID"));

    SXMPMeta written = RoundTrip(read);
    SXMPDocOps writer;
    writer.OpenXMP(&written, "", "/media/clip.mov");
    writer.NoteChange("/metadata");
    writer.PrepareForSave("");

    const SXMPMeta onDisk = RoundTrip(written);
    EXPECT_EQ(Property(onDisk, kXMP_NS_XMP_MM, "DocumentID"), documentID);
    // The second save recorded only /metadata, so the search for /content goes past it to the
    // first event, which changed "/".
    EXPECT_EQ(ChangeID(onDisk, "/content"), content);
    EXPECT_EQ(ChangeID(onDisk, "/metadata"), Property(onDisk, kXMP_NS_XMP_MM, "InstanceID"));
    EXPECT_NE(ChangeID(onDisk, "/metadata"), content);
    // One event for each of the two saves.
    EXPECT_EQ(onDisk.CountArrayItems(kXMP_NS_XMP_MM, "History"), 2);
}

TEST(XMPDocOpsTest, EnsureIDsExistFillsOnlyWhatIsMissing)
{
    SXMPMeta xmp;
    xmp.SetProperty(kXMP_NS_XMP_MM, "DocumentID", "kept");
    SXMPDocOps doc;
    doc.OpenXMP(&xmp, "");
    doc.EnsureIDsExist();
    EXPECT_EQ(Property(xmp, kXMP_NS_XMP_MM, "DocumentID"), "kept");
    EXPECT_FALSE(Property(xmp, kXMP_NS_XMP_MM, "InstanceID").empty());
    // IDs alone are not a change worth recording: the document stays as it was and gets no
    // History.
    EXPECT_FALSE(doc.IsDirty());
    EXPECT_FALSE(xmp.DoesPropertyExist(kXMP_NS_XMP_MM, "History"));
}

TEST(XMPDocOpsTest, AFileModifiedAfterItsMetadataDateIsDirty)
{
    struct Case
    {
        const char* mMetadataDate; // null: none
        const char* mFileDate;     // null: not given
        bool mDirty;
    };
    // Only a file date strictly later than a readable MetadataDate counts. 12:00 at +02:00 is
    // 10:00 UTC, equal and so not dirty. If either date is missing, or the stored one cannot be
    // read, there is nothing to compare and the document opens as unchanged.
    const Case cases[] = {
        {"2024-05-01T10:00:00Z", "2024-05-01T10:00:01Z", true},
        {"2024-05-01T10:00:00Z", "2024-05-01T12:00:00+02:00", false}, // the same instant in another zone
        {"2024-05-01T10:00:00Z", "2024-05-01T09:59:59Z", false},
        {nullptr, "2024-05-01T10:00:01Z", false},
        {"2024-05-01T10:00:00Z", nullptr, false},
        {"not a date", "2024-05-01T10:00:01Z", false},
    };
    for (const Case& file : cases)
    {
        SXMPMeta xmp;
        if (file.mMetadataDate)
            xmp.SetProperty(kXMP_NS_XMP, "MetadataDate", file.mMetadataDate);
        XMP_DateTime fileDate;
        if (file.mFileDate)
            SXMPUtils::ConvertToDate(file.mFileDate, &fileDate);
        SXMPDocOps doc;
        // A missing file date is passed as a null pointer, not as an empty record.
        doc.OpenXMP(&xmp, "", "/media/clip.mov", file.mFileDate ? &fileDate : nullptr);
        EXPECT_EQ(doc.IsDirty(), file.mDirty) << (file.mFileDate ? file.mFileDate : "no file date");
        if (file.mDirty)
        {
            doc.PrepareForSave("");
            // No part was noted here. Opening the document itself marked /content, on the grounds
            // that something changed the file without updating its metadata.
            EXPECT_EQ(LastEvent(xmp, "changed"), "/content");
        }
    }
}

TEST(XMPDocOpsTest, ANewDocumentGetsItsOwnIdentityAndACreationEvent)
{
    // The object starts with a history and IDs of another document, so the test shows that NewXMP
    // drops them: afterwards one event remains.
    SXMPMeta xmp = Parse(kHistoryPacket);
    SXMPDocOps doc;
    doc.NewXMP(&xmp, "");
    EXPECT_TRUE(doc.IsDirty());
    // NewXMP has already made the document dirty, so the save records the creation without a
    // NoteChange. The format passed here ends up in dc:format.
    doc.PrepareForSave("video/mp4");

    EXPECT_NE(Property(xmp, kXMP_NS_XMP_MM, "DocumentID"), "doc");
    EXPECT_FALSE(Property(xmp, kXMP_NS_XMP_MM, "DocumentID").empty());
    ASSERT_EQ(xmp.CountArrayItems(kXMP_NS_XMP_MM, "History"), 1);
    EXPECT_EQ(LastEvent(xmp, "action"), "created");
    // A creation event covers the whole document, so /content takes its ID.
    EXPECT_EQ(ChangeID(xmp, "/content"), Property(xmp, kXMP_NS_XMP_MM, "InstanceID"));
    EXPECT_EQ(Property(xmp, kXMP_NS_DC, "format"), "video/mp4");
}

TEST(XMPDocOpsTest, ABranchIntoItselfRecordsWhereItCameFrom)
{
    SXMPMeta xmp = Parse(kHistoryPacket);
    SXMPDocOps doc;
    doc.OpenXMP(&xmp, "");
    // Source and target are the same objects here, so the old IDs have to be picked up before new
    // ones replace them. The checks below would find the new document ID in DerivedFrom if that
    // order were lost.
    doc.BranchXMP(&doc, &xmp, "");
    doc.PrepareForSave("");

    EXPECT_EQ(Property(xmp, kXMP_NS_XMP_MM, "DerivedFrom/stRef:documentID"), "doc");
    EXPECT_EQ(Property(xmp, kXMP_NS_XMP_MM, "DerivedFrom/stRef:instanceID"), "iid-D");
    // The packet has no OriginalDocumentID, so the ID of the document branched from takes that
    // place.
    EXPECT_EQ(Property(xmp, kXMP_NS_XMP_MM, "OriginalDocumentID"), "doc");
    const std::string derivedID = Property(xmp, kXMP_NS_XMP_MM, "DocumentID");
    EXPECT_FALSE(derivedID.empty());
    EXPECT_NE(derivedID, "doc");
    EXPECT_EQ(LastEvent(xmp, "action"), "derived");
    EXPECT_EQ(ChangeID(xmp, "/content"), Property(xmp, kXMP_NS_XMP_MM, "InstanceID"));
}

TEST(XMPDocOpsTest, ABranchIntoAnotherObjectLeavesTheOriginalAlone)
{
    SXMPMeta original = Parse(kHistoryPacket);
    SXMPDocOps originalDoc;
    originalDoc.OpenXMP(&original, "");
    SXMPMeta derived;
    SXMPDocOps derivedDoc;
    originalDoc.BranchXMP(&derivedDoc, &derived, "");
    // Only the derived side is saved; the branch alone must not touch the original.
    derivedDoc.PrepareForSave("");

    EXPECT_EQ(Property(original, kXMP_NS_XMP_MM, "DocumentID"), "doc");
    EXPECT_FALSE(original.DoesPropertyExist(kXMP_NS_XMP_MM, "DerivedFrom"));
    EXPECT_EQ(Property(derived, kXMP_NS_XMP_MM, "DerivedFrom/stRef:documentID"), "doc");
    // The six items of the original history are carried over, the plain text one included, and the
    // derivation event makes seven.
    EXPECT_EQ(derived.CountArrayItems(kXMP_NS_XMP_MM, "History"), 7);
}

TEST(XMPDocOpsTest, MisuseRaises)
{
    SXMPDocOps unbound;
    std::string id;
    // Returns the ID of the error raised, or -1 if the operation went through, so one comparison
    // covers both outcomes. Both return statements must have the same type for the lambda's return
    // type to be deduced, hence XMP_Int32{-1}.
    const auto errorOf = [](auto inOperation) {
        try
        {
            inOperation();
        }
        catch (const XMP_Error& error)
        {
            return error.GetID();
        }
        return XMP_Int32{-1};
    };
    EXPECT_EQ(errorOf([&] { unbound.GetPartChangeID("/", &id); }), kXMPErr_BadObject);
    EXPECT_EQ(errorOf([&] { unbound.PrepareForSave(""); }), kXMPErr_BadObject);
    // A part must begin with '/'. The object is not bound either, yet the code is kXMPErr_BadParam
    // and not kXMPErr_BadObject, so the part is checked first.
    EXPECT_EQ(errorOf([&] { unbound.NoteChange("metadata"); }), kXMPErr_BadParam);
    EXPECT_EQ(errorOf([&] { unbound.OpenXMP(nullptr, ""); }), kXMPErr_BadParam);

    SXMPMeta xmp;
    xmp.SetProperty(kXMP_NS_XMP_MM, "History", "not an array");
    SXMPDocOps doc;
    doc.OpenXMP(&xmp, "");
    // The noted change is needed to reach the error, since a save without one leaves the History
    // alone.
    doc.NoteChange("/metadata");
    EXPECT_EQ(errorOf([&] { doc.PrepareForSave(""); }), kXMPErr_BadXMP);
    // The same broken History is still there, but the unsupported option is reported instead, so
    // options are checked before the history is touched.
    EXPECT_EQ(errorOf([&] { doc.PrepareForSave("", 1); }), kXMPErr_BadOptions);
}
} // namespace
