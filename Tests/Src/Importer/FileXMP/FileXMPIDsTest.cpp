// The document ID and content state of a file: from its XMP, hashed from its path and date when the XMP has
// none, and cached by path for the media layer while the file's date stays the same.
#include "FileXMPTestSupport.h"

#include "Core/GeneralResults.h"
#include "IntakeHub/IntakeHub.h"
#include "MediaLayer/DocumentIDFunction.h"

namespace FileXMPTest
{
namespace
{
using ML::FileImporter;

// Writes wave files with known packets and compares the IDs that come out with hashes the tests
// work out themselves. A pair of IDs reaches a test from the members of an importer that has read
// its XMP, from an XMP object handed in directly, or by path through a cache that an open fills as
// well. That cache is static, so the base fixture shuts the importer's statics down after each
// test. To tell a cached answer from a fresh one, the tests change a file's content and put its
// date back.
class FileXMPIDsTest : public FileXMPTestBase
{
protected:
    void TearDown() override
    {
        // Ends one quiet period for each one begun, before the base fixture takes down what the
        // paths depend on.
        for (const UTF16String& path : mQuietPaths)
            ML::MetadataManager::UnquietPeriodEnd(path);
        FileXMPTestBase::TearDown();
    }

    /// Reads of the path answer inPacket from now on: it is queued as a write that cannot commit while the path is
    /// held open, which the test does until it ends.
    void AnswerReadsWith(const UTF16String& inPath, const std::string& inPacket)
    {
        // Has to come before the write: on a path that is not held open the queued packet could be
        // committed to the file.
        ML::MetadataManager::UnquietPeriodBegin(inPath);
        // Noted before the assertion below, so that TearDown ends the quiet period even when the
        // write fails.
        mQuietPaths.push_back(inPath);
        ASSERT_EQ(Write(inPath, inPacket), 0);
    }

    std::vector<UTF16String> mQuietPaths;
};

TEST_F(FileXMPIDsTest, IDsAreTheHashedTextsOfTheDocumentIDAndTheContentChangeID)
{
    const SXMPMeta xmp = SavedDocument();
    const UTF16String clip = MakeWaveWithXMP("clip.wav", xmp);
    // SavedDocument gives "/content" and "/metadata" different change IDs, so a content state
    // taken from the wrong part would not match.
    const std::pair<Guid, Guid> expected{HashOfText(DocumentIDOf(xmp)), HashOfText(ChangeIDOf(xmp, "/content"))};

    const auto importer = OpenXMP(clip);
    EXPECT_EQ(IDsOf(*importer), expected);
    EXPECT_EQ(importer->GetDocumentID(), expected.first);
    EXPECT_EQ(IDsFromPath(clip), expected) << "the media layer sees other IDs than the importer";

    // The text is hashed even where it reads as a Guid.
    Guid parsed;
    // Cuts off what stands before the first colon: "a:b" leaves "b". Without a colon, find gives
    // npos, and npos + 1 wraps to 0, which keeps the whole text. The parse has to succeed, or the
    // inequality below would prove nothing.
    ASSERT_TRUE(Guid::Parse(DocumentIDOf(xmp).substr(DocumentIDOf(xmp).find(':') + 1), parsed));
    EXPECT_NE(expected.first, parsed);
    EXPECT_TRUE(FileImporter::HashPartChangeID("").IsNull());
}

TEST_F(FileXMPIDsTest, XMPWithoutADocumentIDOrAContentChangeIDHasNoIDs)
{
    SXMPMeta noDocumentID = SavedDocument();
    noDocumentID.DeleteProperty(kXMP_NS_XMP_MM, "DocumentID");
    // The DocumentID stays in this one and only the change IDs go, yet both results are expected
    // to be null: the two IDs are given together or not at all.
    SXMPMeta noHistory = SavedDocument();
    noHistory.DeleteProperty(kXMP_NS_XMP_MM, "History");
    SXMPMeta emptyDocumentID = SavedDocument();
    emptyDocumentID.SetProperty(kXMP_NS_XMP_MM, "DocumentID", "");

    const std::pair<const char*, const SXMPMeta*> cases[] = {
        {"no DocumentID", &noDocumentID},
        {"no history", &noHistory},
        {"an empty DocumentID", &emptyDocumentID},
        {"no XMP object", nullptr},
    };
    for (const auto& [name, xmp] : cases)
    {
        SCOPED_TRACE(name);
        // Both start as real IDs, so a null afterwards shows that the failing call cleared them.
        Guid documentID = Guid::CreateUnique();
        Guid contentState = Guid::CreateUnique();
        EXPECT_EQ(FileImporter::GetDocumentIDAndContentState(xmp, documentID, contentState), ML::kResultNoXMPState);
        EXPECT_TRUE(documentID.IsNull());
        EXPECT_TRUE(contentState.IsNull());
    }
}

TEST_F(FileXMPIDsTest, AFileWhosePacketGivesNoIDsGetsHashedOnesThatAreNotCached)
{
    SXMPMeta noDocumentID = SavedDocument();
    noDocumentID.DeleteProperty(kXMP_NS_XMP_MM, "DocumentID");
    SXMPMeta noHistory = SavedDocument();
    noHistory.DeleteProperty(kXMP_NS_XMP_MM, "History");
    const std::pair<std::string, std::string> cases[] = {
        {"no DocumentID", Serialized(noDocumentID)},
        {"no content change ID", Serialized(noHistory)},
        {"a packet that does not parse", "<x:xmpmeta"},
    };
    int file = 0;
    for (const auto& [name, packet] : cases)
    {
        SCOPED_TRACE(name);
        // A path of its own for each case, clip1.wav to clip3.wav, keeps one case's quiet period
        // and cached IDs away from the next.
        const UTF16String clip = MakeWave("clip" + std::to_string(++file) + ".wav");
        AnswerReadsWith(clip, packet);

        const auto importer = OpenXMP(clip);
        const std::pair<Guid, Guid> hashed = IDsOf(*importer);
        EXPECT_EQ(hashed, HashedIDsOf(clip));
        EXPECT_FALSE(hashed.first.IsNull());

        // A new size under the same date: an ID cached by the importer would still answer, a fresh one differs.
        GrowKeepingTheDate(clip);
        // The expected IDs are worked out again after the growth, so they match only if the path
        // lookup hashed the file anew. The inequality that follows proves that the growth changed
        // the content state at all.
        const std::pair<Guid, Guid> fresh = IDsFromPath(clip);
        EXPECT_EQ(fresh, HashedIDsOf(clip));
        EXPECT_NE(fresh.second, hashed.second) << "the importer's hashed IDs were cached";
    }
}

TEST_F(FileXMPIDsTest, AFailedReadStillGivesHashedIDs)
{
    const std::filesystem::path notes = mFolder / "notes.tst";
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before the importer opens it.
    std::ofstream(notes) << "no format that takes XMP";
    const UTF16String path = noxcore::utility::UTF8to16(notes.string());

    const auto importer = OpenXMP(path);
    EXPECT_EQ(IDsOf(*importer), HashedIDsOf(path));
    EXPECT_EQ(IDsFromPath(path), HashedIDsOf(path));
}

TEST_F(FileXMPIDsTest, ThePathsIDsAreCachedWhileItsDateIsUnchanged)
{
    // Each call creates a new document with IDs of its own, so the two pairs below can be told
    // apart.
    const SXMPMeta first = SavedDocument();
    const SXMPMeta second = SavedDocument();
    const UTF16String clip = MakeWaveWithXMP("clip.wav", first);
    const std::pair<Guid, Guid> firstIDs{HashOfText(DocumentIDOf(first)), HashOfText(ChangeIDOf(first, "/content"))};
    const std::pair<Guid, Guid> secondIDs{HashOfText(DocumentIDOf(second)), HashOfText(ChangeIDOf(second, "/content"))};

    EXPECT_EQ(IDsFromPath(clip), firstIDs);
    // From here on the file holds the second document under the first one's date, so only the
    // cache can still answer with the first IDs.
    PutXMPKeepingTheDate(clip, second);
    EXPECT_EQ(IDsFromPath(clip), firstIDs) << "the file was read again under an unchanged date";
    // The path as the application gives it: another spelling of the same file finds the same entry.
    const std::string spelled = ToPath(clip).parent_path().string() + "/./" + ToPath(clip).filename().string();
    EXPECT_EQ(IDsFromPath(noxcore::utility::UTF8to16(spelled)), firstIDs);

    // The file was written moments ago, so a date five seconds ahead of now differs from the
    // cached one and forces a new read.
    MoveTheDate(clip, std::time(nullptr) + 5);
    EXPECT_EQ(IDsFromPath(clip), secondIDs);
}

TEST_F(FileXMPIDsTest, AnImportersIDsFromItsXMPAreCachedForThePath)
{
    const SXMPMeta first = SavedDocument();
    const UTF16String clip = MakeWaveWithXMP("clip.wav", first);
    // No lookup by path comes before this open, so an entry found below can only be the one that
    // the open left.
    const auto importer = OpenXMP(clip);

    PutXMPKeepingTheDate(clip, SavedDocument());
    EXPECT_EQ(IDsFromPath(clip), IDsOf(*importer));
}

TEST_F(FileXMPIDsTest, OnlyDatesThatAreBothKnownAndTheSameTimeAreEqual)
{
    // No flag is set here. Such a date equals nothing, not even another unknown one, so it cannot
    // vouch for an unchanged file.
    const XMPDate unknown{};
    XMPDate utc{.year = 2024, .month = 5, .day = 1, .hour = 10, .minute = 20, .second = 30};
    utc.hasDate = utc.hasTime = utc.hasTimeZone = 1;
    utc.nanoSecond = 500;
    XMPDate sameInBerlin = utc;
    // 12:20:30 at two hours east of UTC is 10:20:30 UTC, the same moment as above, although the
    // fields differ.
    sameInBerlin.hour = 12;
    sameInBerlin.tzSign = kXMP_TimeEastOfUTC;
    sameInBerlin.tzHour = 2;
    XMPDate oneNanosecondLater = utc;
    oneNanosecondLater.nanoSecond += 1;

    struct Case
    {
        const char* name = "";
        XMPDate left;
        XMPDate right;
        bool equal = false;
    };
    const Case cases[] = {
        {"both unknown", unknown, unknown, false},
        {"cached unknown", unknown, utc, false},
        {"file unknown", utc, unknown, false},
        {"the same", utc, utc, true},
        {"the same time in another zone", utc, sameInBerlin, true},
        {"a nanosecond apart", utc, oneNanosecondLater, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileImporter::XMPDatesEqual(c.left, c.right), c.equal);
    }
}

TEST_F(FileXMPIDsTest, APathThatDoesNotExistHasNoIDs)
{
    // One ID fills both outputs, so any write to either would show. A missing file leaves them as
    // they were, unlike XMP without IDs, which sets them to null, and it gets no hashed IDs.
    const Guid untouched = Guid::CreateUnique();
    Guid documentID = untouched;
    Guid contentState = untouched;
    EXPECT_EQ(FileImporter::GetDocumentIDAndContentStateFromPath(
                  noxcore::utility::UTF8to16((mFolder / "missing.wav").string()), false, documentID, contentState),
              noxcore::kResultFileNotFound);
    EXPECT_EQ(documentID, untouched);
    EXPECT_EQ(contentState, untouched);
}

TEST_F(FileXMPIDsTest, StartUpHandsTheMediaLayerTheFunctionAndShutdownEmptiesTheCache)
{
    const SXMPMeta first = SavedDocument();
    const SXMPMeta second = SavedDocument();
    const UTF16String clip = MakeWaveWithXMP("clip.wav", first);

    ASSERT_EQ(IntakeHub::Initialize(), 0);
    const auto function = ML::MLFoundation::GetRegisteredDocumentIDAndContentStateFunction();
    ASSERT_EQ(function, &FileImporter::GetDocumentIDAndContentStateFromPath);
    Guid documentID;
    Guid contentState;
    // Puts the first document's IDs in the cache, which the shutdown below has to drop.
    ASSERT_EQ(function(clip, false, documentID, contentState), 0);
    EXPECT_EQ(documentID, HashOfText(DocumentIDOf(first)));

    PutXMPKeepingTheDate(clip, second);
    IntakeHub::Shutdown();
    // The pointer is to a static method and still works after the shutdown. With the date
    // unchanged, the second document's ID can only come from a new read of the file.
    ASSERT_EQ(function(clip, false, documentID, contentState), 0);
    EXPECT_EQ(documentID, HashOfText(DocumentIDOf(second))) << "the cache outlived the shutdown";
}
} // namespace
} // namespace FileXMPTest
