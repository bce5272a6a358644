// What an importer takes from its file's XMP: how pictures are read, whether XMP can be written, the packet, and
// the change states of the XMP parts.
#include "FileXMPTestSupport.h"

#include "ML/Inc/Importer/ImporterResults.h"

namespace FileXMPTest
{
namespace
{
using ML::FileImporterTestAccess;
using noxmediatypes::PixelAspectRatio;

// Writes a packet with a chosen property into a wave file, lets an importer read it, and compares
// the importer's getters and members with what the text should give. FileImporterTestAccess stands
// in for the steps around a read: it starts one, clears the flag that holds back a second one,
// swaps the XMP object, or copies the members out. The flag and the remembered part states live in
// the importer, so a test that changes the file or the XMP has to say which of the two it expects
// an answer from.
class FileXMPValuesTest : public FileXMPTestBase
{
protected:
    /// A wave file whose XMP holds one xmpDM property with the text.
    UTF16String WaveWithDynamicMedia(const char* inProperty, const std::string& inText)
    {
        // Starts from a saved document, so that the file has its IDs and differs from a usual one
        // only in the property under test.
        SXMPMeta xmp = SavedDocument();
        xmp.SetProperty(kXMP_NS_DM, inProperty, inText);
        // The file name is the same on each call. A loop over cases still gets fresh values,
        // because each case opens an importer of its own.
        return MakeWaveWithXMP("clip.wav", xmp);
    }
};

TEST_F(FileXMPValuesTest, PixelAspectRatioTextsGiveARatioOnlyForTwoPieces)
{
    struct Case
    {
        std::string text;
        PixelAspectRatio expected;
    };
    // The number of pieces is judged first, then their values. "4/3/2" has three pieces and "16"
    // has one, so both are unknown. "x/y" and "0/1" have two, but no usable ratio in them, and
    // fall back to square pixels. 99999999999 is above 4294967295, the largest unsigned 32-bit
    // value.
    const Case cases[] = {
        {"16/15", {16, 15}},
        {"16//15", {16, 15}}, // a run of slashes separates once
        {"0/1", noxmediatypes::kPixelAspectRatio_Square},
        {"x/y", noxmediatypes::kPixelAspectRatio_Square},
        {"-4/3", noxmediatypes::kPixelAspectRatio_Square},
        {"99999999999/1", noxmediatypes::kPixelAspectRatio_Square}, // beyond 32 bits is no number
        {"16", noxmediatypes::kPixelAspectRatio_Unknown},
        {"/16", noxmediatypes::kPixelAspectRatio_Unknown}, // counting stops at the empty first piece
        {"16/", noxmediatypes::kPixelAspectRatio_Unknown},
        {"4/3/2", noxmediatypes::kPixelAspectRatio_Unknown},
        {"", noxmediatypes::kPixelAspectRatio_Unknown},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("videoPixelAspectRatio \"" + c.text + "\"");
        const auto importer = OpenXMP(WaveWithDynamicMedia("videoPixelAspectRatio", c.text));
        const PixelAspectRatio ratio = importer->GetPixelAspectRatio();
        EXPECT_EQ(ratio, c.expected) << ratio.GetNumerator() << "/" << ratio.GetDenominator();
    }
}

TEST_F(FileXMPValuesTest, FieldOrderTextsAreMatchedExactly)
{
    // Neither case nor spaces are forgiven: "upper" differs in one letter and "Upper " in its
    // trailing space, and both give an unknown field type.
    const std::pair<std::string, noxmediatypes::FieldType> cases[] = {
        {"Upper", noxmediatypes::kFieldType_UpperFirst},        {"Lower", noxmediatypes::kFieldType_LowerFirst},
        {"Progressive", noxmediatypes::kFieldType_Progressive}, {"upper", noxmediatypes::kFieldType_Unknown},
        {"LOWER", noxmediatypes::kFieldType_Unknown},           {"Upper ", noxmediatypes::kFieldType_Unknown},
    };
    for (const auto& [text, expected] : cases)
    {
        SCOPED_TRACE("videoFieldOrder \"" + text + "\"");
        EXPECT_EQ(OpenXMP(WaveWithDynamicMedia("videoFieldOrder", text))->GetFieldType(), expected);
    }
}

TEST_F(FileXMPValuesTest, AnOddNoAlphaFlagLeavesItClearInsteadOfFailingTheRead)
{
    // "maybe" is no boolean text. It has to end up like "False", without stopping the read.
    const std::pair<std::string, bool> cases[] = {{"True", true}, {"False", false}, {"maybe", false}};
    for (const auto& [text, expected] : cases)
    {
        SCOPED_TRACE("previewRenderOriginalHadNoAlpha \"" + text + "\"");
        const auto importer = OpenXMP(WaveWithDynamicMedia("previewRenderOriginalHadNoAlpha", text));
        EXPECT_EQ(importer->GetIsPreviewRenderNoAlphaDetected(), expected);
        // The rest of the read went through.
        EXPECT_TRUE(ML::FileImporterTestAccess::Members(*importer).mFormatSupportsXMPWrite);
    }
}

TEST_F(FileXMPValuesTest, TheXMPIsReadOnceUntilTheFileIsRefreshed)
{
    SXMPMeta xmp = SavedDocument();
    xmp.SetProperty(kXMP_NS_DM, "videoFieldOrder", "Upper");
    const UTF16String clip = MakeWaveWithXMP("clip.wav", xmp);
    const auto importer = OpenXMP(clip);

    xmp.SetProperty(kXMP_NS_DM, "videoFieldOrder", "Lower");
    // The file now says "Lower", but the importer still has its read flag set, so the next read
    // returns without looking at the file.
    PutXMP(clip, xmp);
    FileImporterTestAccess::ReadXMPData(*importer);
    EXPECT_EQ(importer->GetFieldType(), noxmediatypes::kFieldType_UpperFirst);

    // Clears only the flag. The old field type stays in the members until the read below replaces
    // it.
    FileImporterTestAccess::ForgetXMPRead(*importer);
    FileImporterTestAccess::ReadXMPData(*importer);
    EXPECT_EQ(importer->GetFieldType(), noxmediatypes::kFieldType_LowerFirst);
}

TEST_F(FileXMPValuesTest, ReadingNeverWritesIDsIntoTheFileUnlessTheBackEndAllowsIt)
{
    const auto preferences = BE::GetBackend()->GetPreferences();
    const UTF16String untouched = MakeWave("untouched.wav");
    const std::string before = MetadataTest::ReadBytes(ToPath(untouched));
    OpenXMP(untouched);
    // Flushed before the bytes are compared, so that a write the open had queued would show up as
    // a difference.
    Flush();
    EXPECT_EQ(MetadataTest::ReadBytes(ToPath(untouched)), before) << "opening a file changed it";

    // The preference belongs to the back end and not to this importer, so it would also act on
    // files opened later.
    ASSERT_TRUE(preferences->SetValue(BE::kPrefsWriteIDsOnRead, true));
    const UTF16String stamped = MakeWave("stamped.wav");
    const auto importer = OpenXMP(stamped);
    Flush();
    // Put back before the assertions below, which leave the test when they fail and would
    // otherwise leave the preference on for the tests that follow.
    preferences->SetValue(BE::kPrefsWriteIDsOnRead, false);
    // Reads the file with a handler of its own, so that the check rests on what is on disk and not
    // on what the importer holds.
    SXMPFiles file;
    SXMPMeta written;
    ASSERT_TRUE(file.OpenFile(noxcore::utility::UTF16to8(stamped)));
    ASSERT_TRUE(file.GetXMP(&written));
    EXPECT_FALSE(DocumentIDOf(written).empty()) << "the IDs were not written back";
    // The importer's ID is the hash of the text that was written back, so it agrees with what a
    // later open reads from the packet.
    EXPECT_EQ(importer->GetDocumentID(), HashOfText(DocumentIDOf(written)));
}

TEST_F(FileXMPValuesTest, XMPCanBeWrittenOnlyWhenTheFormatTakesItAndTheFileIsWritable)
{
    const UTF16String wave = MakeWave("clip.wav");
    const auto waveImporter = OpenXMP(wave);
    EXPECT_TRUE(waveImporter->CanWriteXMPToFile());
    // Takes the write permission away while the importer stays open. The same importer then
    // answers differently, so the permission is looked up at each call and not kept from the open.
    std::filesystem::permissions(ToPath(wave), std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    EXPECT_FALSE(waveImporter->CanWriteXMPToFile());

    const std::filesystem::path notes = mFolder / "notes.tst";
    std::ofstream(notes) << "no format that takes XMP";
    EXPECT_FALSE(OpenXMP(noxcore::utility::UTF8to16(notes.string()))->CanWriteXMPToFile());
}

TEST_F(FileXMPValuesTest, ThePacketIsTheFilesXMP)
{
    SXMPMeta xmp = SavedDocument();
    xmp.SetLocalizedText(kXMP_NS_DC, "title", "", "x-default", "Harbour at dawn");
    const auto importer = OpenXMP(MakeWaveWithXMP("clip.wav", xmp));

    MF::BinaryData packet;
    ASSERT_EQ(importer->ReadXMPBinary(packet), 0);
    const std::string text = packet.AsText();
    // Parses the returned bytes again by pointer and length. Comparing values and not packet text
    // keeps the test independent of how the packet is laid out.
    const SXMPMeta read(text.data(), text.size());
    std::string title;
    read.GetLocalizedText(kXMP_NS_DC, "title", "", "x-default", nullptr, &title, nullptr);
    EXPECT_EQ(title, "Harbour at dawn");
    EXPECT_EQ(DocumentIDOf(read), DocumentIDOf(xmp));
    EXPECT_EQ(ChangeIDOf(read, "/content"), ChangeIDOf(xmp, "/content"));
}

TEST_F(FileXMPValuesTest, PartStatesComeFromTheXMPOnceAndThenFromTheMembers)
{
    const SXMPMeta xmp = SavedDocument();
    const auto importer = OpenXMP(MakeWaveWithXMP("clip.wav", xmp));
    // If the two parts had the same change ID, the checks below could not tell which of them a
    // state came from.
    ASSERT_NE(ChangeIDOf(xmp, "/metadata"), ChangeIDOf(xmp, "/content"));

    // Loading keeps the states of the whole document and of the tracks.
    const ML::MetadataStateMap loaded = FileImporterTestAccess::Members(*importer).mMetadataStateMap;
    // Compares the whole map, so an extra part remembered by the load would fail here as well as a
    // missing one.
    EXPECT_EQ(loaded, (ML::MetadataStateMap{
                          {"/", HashOfText(ChangeIDOf(xmp, "/"))},
                          {"/metadata/xmpDM/Tracks", HashOfText(ChangeIDOf(xmp, "/metadata/xmpDM/Tracks"))}}));

    Guid unnamed;
    ASSERT_EQ(importer->GetMetadataState(unnamed, ""), 0);
    EXPECT_EQ(unnamed, HashOfText(ChangeIDOf(xmp, "/metadata")));

    // A later save moves the XMP's states; a part asked for before answers from the members, a new one from the XMP.
    SXMPMeta saved = xmp.Clone();
    // Opens the clone, so that the change IDs in xmp stay as the file has them and remain usable
    // as the old values.
    SXMPDocOps document;
    document.OpenXMP(&saved, "");
    // Notes a change to the whole document, which has to come before the save: PrepareForSave then
    // gives the noted parts a new change ID.
    document.NoteChange("/");
    document.PrepareForSave("");
    FileImporterTestAccess::ReplaceXMP(*importer, saved);

    Guid again;
    // Answered from the members: the state was remembered under "/metadata" by the first request,
    // and the replaced XMP is not consulted.
    ASSERT_EQ(importer->GetMetadataState(again, "/metadata"), 0);
    EXPECT_EQ(again, unnamed);
    Guid content;
    // This part was neither kept by the load nor asked for before, so its state comes from the
    // replaced XMP.
    ASSERT_EQ(importer->GetMetadataState(content, "/content"), 0);
    EXPECT_EQ(content, HashOfText(ChangeIDOf(saved, "/content")));

    // A part without a change ID answers -1 and is not remembered.
    FileImporterTestAccess::ReplaceXMP(*importer, SXMPMeta());
    // A recognizable ID that is not null, so that the check below can tell an untouched output
    // from a cleared one.
    Guid none = Guid::FromString("{00000000-0000-0000-0000-0000000000AA}");
    EXPECT_EQ(importer->GetMetadataState(none, "/metadata/dc/title"), ML::kResultNoXMPState);
    EXPECT_EQ(none, Guid::FromString("{00000000-0000-0000-0000-0000000000AA}"));
    EXPECT_EQ(FileImporterTestAccess::Members(*importer).mMetadataStateMap.count("/metadata/dc/title"), 0u);
}

TEST_F(FileXMPValuesTest, AFileWhoseXMPCannotBeReadHasNoPartStatesAndTakesNone)
{
    const std::filesystem::path notes = mFolder / "notes.tst";
    std::ofstream(notes) << "no format that takes XMP";
    const auto importer = OpenXMP(noxcore::utility::UTF8to16(notes.string()));

    const ML::FileImporterMembers members = FileImporterTestAccess::Members(*importer);
    EXPECT_TRUE(members.mMetadataStateMap.empty());
    EXPECT_FALSE(members.mFormatSupportsXMPWrite);
    EXPECT_EQ(members.mPixelAspectRatio, noxmediatypes::kPixelAspectRatio_Unknown);
    EXPECT_EQ(members.mFieldType, noxmediatypes::kFieldType_Unknown);
    Guid state;
    // The result differs from that of a part without a change ID: here no XMP was read at all, so
    // the request itself is unsupported.
    EXPECT_EQ(importer->GetMetadataState(state, ""), ML::kResultUnsupported);
    EXPECT_TRUE(state.IsNull());
}
} // namespace
} // namespace FileXMPTest
