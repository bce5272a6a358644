// The importer state record on disk: its name, a second process that finds it, and records that are damaged.
#include "FileImporterTestSupport.h"

#include "Core/Serialization.h"
#include "Importer/File/ImporterState.h"
#include "Importer/File/StreamInfoAdapters.h"
#include "Support/ChildProcess.h"
#include "Support/ScratchFolder.h"

#include <cstdlib>
#include <functional>
#include <latch>
#include <thread>

namespace
{
using namespace FileImporterTests;
namespace serialization = noxcore::serialization;
using noxcore::utility::Guid;
using ::testing::ElementsAre;
using ::testing::SizeIs;

// The key and its text form must stay the same Guid. The tail is 42 bytes long, 38 for the Guid in
// braces and 4 for the extension, which the length cases below count on.
constexpr Guid kKey = Guid::FromString("{0123ABCD-4567-89EF-0123-456789ABCDEF}");
constexpr const char* kKeyTail = "{0123ABCD-4567-89EF-0123-456789ABCDEF}.ims";

/// The file system takes names of up to 255 bytes; the record's name keeps below that.
TEST(ImporterStateRecordNameTest, TheMediaFileNameLeadsTheRecordNameWhileTheWholeStaysBelowTheNameLimit)
{
    TestSupport::ScratchFolder home("record-name-home");
    const char* previousHome = std::getenv("INTAKEHUB_HOME");
    // Copied into a string because the setenv below may invalidate the pointer that getenv
    // returned.
    const std::string keptHome = previousHome ? previousHome : "";
    ::setenv("INTAKEHUB_HOME", home.Path().c_str(), 1);
    const std::string folder = home.Prefix() + "cache/Media Cache Files/";
    const std::string e = "\xC3\xA9"; // two bytes, one code unit
    const auto repeat = [](const std::string& inText, std::size_t inCount) {
        std::string text;
        for (std::size_t index = 0; index < inCount; ++index)
            text += inText;
        return text;
    };
    struct Case
    {
        std::string mMediaName;
        std::string mRecordName;
    };
    // Only the last extension is dropped, so "take.final" stays. A name of 211 bytes gives 211 + 1
    // + 42 = 254 and is kept; 212 gives 255, which is not below the limit, so the key stands
    // alone. Length is counted in UTF-8 bytes: 105 two-byte letters make 253 and fit, 106 make 255
    // and do not, though they are only 106 code units.
    const Case cases[] = {
        {"clip.mov", std::string("clip-") + kKeyTail},
        {"day 1 take.final.mxf", std::string("day 1 take.final-") + kKeyTail},
        {repeat("a", 211) + ".mov", repeat("a", 211) + "-" + kKeyTail},
        {repeat("a", 212) + ".mov", kKeyTail},
        {repeat("b", 246) + ".tst", kKeyTail},
        {repeat(e, 105) + ".mov", repeat(e, 105) + "-" + kKeyTail},
        {repeat(e, 106) + ".mov", kKeyTail},
    };
    for (const Case& test : cases)
    {
        const UTF16String path =
            ML::GetMediaCacheStatePath(noxcore::utility::UTF8to16("/media/" + test.mMediaName), kKey);
        EXPECT_EQ(noxcore::utility::UTF16to8(path), folder + test.mRecordName) << test.mMediaName;
        EXPECT_LT(noxcore::utility::UTF16to8(ZEP::PathUtils::GetFullFilePart(path)).size(), 255u);
    }
    EXPECT_TRUE(fs::is_directory(folder)) << "the folder is made for the record";
    // The variable belongs to the whole process, so it is put back for the tests that follow. One
    // that was not set before is removed, since an empty value is not the same as none.
    if (previousHome)
        ::setenv("INTAKEHUB_HOME", keptHome.c_str(), 1);
    else
        ::unsetenv("INTAKEHUB_HOME");
}

TEST_F(FileImporterTest, NamesWithSpacesOtherLettersOrTwoHundredFiftyBytesReopenFromTheirRecords)
{
    struct Case
    {
        std::string mName;
        bool mPrefixed;
    };
    // The second literal is split after \x9F because the next letter, e, is a hex digit and would
    // be read as part of the escape. The last name is 250 bytes, a valid file name, but 246 + 1 +
    // 42 = 289 is too long for its record, which is therefore named by the key alone.
    const Case cases[] = {
        {"my clip (1).tst", true},
        {"Gr\xC3\xBC\xC3\x9F"
         "e \xE6\x98\xA0\xE5\x83\x8F.tst",
         true},
        {std::string(246, 'x') + ".tst", false},
    };
    for (const Case& test : cases)
    {
        const UTF16String clip = AddFile(test.mName);
        ASSERT_GE(Open(clip).mResult, 0) << test.mName;
        // The first open goes through the plug-in and writes the record; from here on only the
        // second open is counted.
        Plugin().ForgetCalls();
        const Opened second = Open(clip);
        EXPECT_EQ(second.mResult, 0) << test.mName;
        EXPECT_FALSE(PluginOpenedAFile()) << test.mName;
        EXPECT_EQ(second.mImporter->GetInstanceString(), clip);
    }
    const std::vector<std::string> names = RecordNames();
    ASSERT_THAT(names, SizeIs(3));
    std::size_t prefixed = 0;
    for (const Case& test : cases)
    {
        // Cuts off the four bytes of ".tst", which leaves the part that leads the record name.
        const std::string stem = test.mName.substr(0, test.mName.size() - 4);
        // rfind with position 0 tests only the start of the name, so this counts records such as
        // "my clip (1)-{".
        prefixed += std::count_if(names.begin(), names.end(),
                                  [&](const std::string& inName) { return inName.rfind(stem + "-{", 0) == 0; });
    }
    // The two short names lead their records; the long one does not.
    EXPECT_EQ(prefixed, 2u);
}

// ---------------------------------------------------------------------------------------------------------------
// A second process

constexpr const char* kChildPluginVariable = "INTAKEHUB_FILE_CHILD_PLUGIN";
// The parent hands its paths to the child through these variables.
constexpr const char* kChildFolderVariable = "INTAKEHUB_FILE_CHILD_FOLDER";
constexpr const char* kChildMediaVariable = "INTAKEHUB_FILE_CHILD_MEDIA";
// Has to match the suite and test name of the TEST below. If one is renamed without the other, the
// child no longer runs that test and its marker file is missing.
constexpr const char* kChildTestName = "FileImporterSecondProcess.RestoresTheParentsFileWithoutOpeningItInThePlugin";

/// Run only when a parent started this program for it: the parent's home, plug-in copy and media file.
TEST(FileImporterSecondProcess, RestoresTheParentsFileWithoutOpeningItInThePlugin)
{
    const char* pluginPath = std::getenv(kChildPluginVariable);
    // In an ordinary run of the program no parent has set the variable, so there is nothing to
    // restore and the test is skipped.
    if (!pluginPath)
        GTEST_SKIP() << "run by FileImporterTest in a process of its own";
    const char* folderVariable = std::getenv(kChildFolderVariable);
    const char* mediaVariable = std::getenv(kChildMediaVariable);
    ASSERT_NE(folderVariable, nullptr);
    ASSERT_NE(mediaVariable, nullptr);
    const std::string folder = folderVariable;
    // Follows the order of the fixture's SetUp: the description must be scripted before
    // DescribedModule loads the plug-in, and the file script comes after it. The calls are
    // forgotten last, so that only those of the Open below are counted.
    ScriptedPlugin plugin(pluginPath);
    ScriptDescription(plugin);
    const ZEP::InterfaceRef<ML::ImporterModule> module = DescribedModule(pluginPath, folder);
    ScriptOpenableFile(plugin);
    plugin.ForgetCalls();

    // Same arguments as the fixture's Make(), which opened the file in the parent.
    const ZEP::InterfaceRef<ML::FileImporter> importer = ML::FileImporter::Create(
        module, static_cast<std::int32_t>(kTestFileType), noxmediatypes::kFrameRate_VideoPAL,
        noxmediatypes::kFrameRate_VideoPAL, {}, noxmediatypes::kPixelAspectRatio_Square, {}, false);
    bool oneGroup = false;
    MF::BinaryData settings;
    BE::DependencyMap information;
    // The child has opened nothing before, so whatever it knows without asking the plug-in comes
    // from the parent's record on disk.
    EXPECT_EQ(importer->Open(noxcore::utility::UTF8to16(mediaVariable), oneGroup, settings, information, true), 0);
    const std::vector<std::int32_t> calls = plugin.Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), kImpSelOpenFile), 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), kImpSelGetFileInfo), 0);
    EXPECT_EQ(importer->GetStreamCount(MF::kMediaType_Video), 1u);
    EXPECT_EQ(FrameRectOf(importer).Width(), kFrameWidth);
    // Left as proof for the parent that the body ran to its end.
    std::ofstream(folder + "/child-ran") << "ran";
}

TEST_F(FileImporterTest, ASecondProcessRestoresAnUnchangedFileWithoutOpeningItInThePlugin)
{
    const UTF16String clip = AddFile("clip.tst");
    // Writes the record that the child is to find, so it has to come before the child starts.
    ASSERT_GE(Open(clip).mResult, 0);

    const pid_t child = TestSupport::StartThisProgramAgain("second-process", kChildTestName,
                                                           {{kChildPluginVariable, mPluginPath},
                                                            {kChildFolderVariable, mFolder},
                                                            {kChildMediaVariable, noxcore::utility::UTF16to8(clip)}});
    // Asserted before the wait, because a failed start leaves no child to wait for.
    ASSERT_GT(child, 0);
    EXPECT_EQ(TestSupport::WaitForChild(child), 0);
    // The exit code is not enough: a run in which the test was skipped also ends with 0.
    EXPECT_TRUE(fs::exists(mFolder + "/child-ran")) << "the second process ran its test";
}

// ---------------------------------------------------------------------------------------------------------------
// Damaged records

/// The record's tree with one change made to it, as text.
std::string Changed(const std::string& inRecord, const std::function<void(serialization::Variant&)>& inChange)
{
    // The text is parsed, changed and written out again, so the result is still valid JSON and the
    // one change is the only reason to refuse it.
    serialization::Variant tree = serialization::JSONParse(inRecord.data(), inRecord.size());
    inChange(tree);
    return serialization::GetJSONUTF8String(tree);
}

// Returns a reference into the tree, so that an assignment to it changes the tree itself.
serialization::Variant& Member(serialization::Variant& ioObject, const char* inKey)
{
    return *serialization::AsObject(ioObject).at(inKey);
}

TEST_F(FileImporterTest, ADamagedRecordIsIgnoredAndWrittenAnewByTheNextOpen)
{
    const UTF16String clip = AddFile("clip.tst");
    ASSERT_GE(Open(clip).mResult, 0);
    const std::string recordPath = OnlyRecordPath();
    // The text of the whole record, used both as the source of the damaged variants and as what
    // every repair must give back.
    const std::string record = ReadText(recordPath);
    ASSERT_FALSE(record.empty());

    struct Case
    {
        const char* mWhat;
        std::string mText;
    };
    // The damage goes from text that does not parse to records that parse but contradict
    // themselves. The binary case gives its length of 12 because the text starts with a zero byte
    // and would otherwise end up empty. Version 9 stands against the 10 that is written now.
    const Case cases[] = {
        {"empty", ""},
        {"cut short", record.substr(0, record.size() / 2)},
        {"cut by one byte", record.substr(0, record.size() - 1)},
        {"not text at all", std::string("\x00\xFF\x13garbage\x7F\x00", 12)},
        {"text where a Guid belongs",
         Changed(record, [](auto& inTree) { Member(inTree, "mMediaState") = std::int64_t{7}; })},
        {"an object where a number belongs",
         Changed(record, [](auto& inTree) { Member(inTree, "mOpenResult") = serialization::NewObject(); })},
        {"no instance, group or stream", Changed(record,
                                                 [](auto& inTree) {
                                                     // All three lists are emptied together, so they
                                                     // agree with each other and the record is refused
                                                     // for having no content.
                                                     Member(inTree, "mInstances") = serialization::NewArray();
                                                     Member(inTree, "mStreamGroups") = serialization::NewArray();
                                                     Member(inTree, "mVideoStreams") = serialization::NewArray();
                                                 })},
        {"a video index past the streams",
         Changed(record,
                 [](auto& inTree) {
                     // The file has one video stream, so 0 is the only valid index and 1 points
                     // just past the end.
                     auto& group = *serialization::AsArray(Member(inTree, "mStreamGroups")).at(0);
                     Member(group, "mVideoIndex") = std::uint64_t{1};
                 })},
        {"two groups for one instance", Changed(record,
                                                [](auto& inTree) {
                                                    auto& groups = Member(inTree, "mStreamGroups");
                                                    // Repeats the one group, which makes two groups
                                                    // against a single instance.
                                                    serialization::AppendToArray(groups,
                                                                                 *serialization::AsArray(groups).at(0));
                                                })},
        {"a metadata state without its Guid", Changed(record,
                                                      [](auto& inTree) {
                                                          // The map is stored as an array of entries, each an
                                                          // array of a path and its Guid. This entry stops
                                                          // after the path, so reading its second element must
                                                          // fail cleanly.
                                                          serialization::Variant entry = serialization::NewArray();
                                                          serialization::AppendToArray(entry, std::string("/metadata"));
                                                          serialization::Variant map = serialization::NewArray();
                                                          serialization::AppendToArray(map, entry);
                                                          Member(Member(inTree, "mMembers"), "mMetadataStateMap") = map;
                                                      })},
        {"another version", Changed(record, [](auto& inTree) { Member(inTree, "mVersion") = std::uint64_t{9}; })},
        {"another plug-in layout", Changed(record,
                                           [](auto& inTree) {
                                               // Differs from the kFileInfoVersion that the plug-in
                                               // tells, so the stored file information counts as
                                               // having another layout.
                                               Member(inTree, "mFileInfoVersion") =
                                                   std::string("{00000000-0000-0000-0000-000000000001}");
                                           })},
    };
    for (const Case& test : cases)
    {
        WriteText(recordPath, test.mText);
        Plugin().ForgetCalls();
        const Opened opened = Open(clip);
        EXPECT_GE(opened.mResult, 0) << test.mWhat;
        // A good stream count alone would not show that the record was refused; the call to the
        // plug-in does.
        EXPECT_TRUE(PluginOpenedAFile()) << test.mWhat;
        EXPECT_EQ(opened.mImporter->GetStreamCount(MF::kMediaType_Video), 1u) << test.mWhat;
        // Compares the whole text, so the repaired record must equal the first one byte for byte.
        // No case therefore depends on the damage done by the one before.
        EXPECT_EQ(ReadText(recordPath), record) << test.mWhat << ": the record is whole again";
    }
    EXPECT_THAT(RecordNames(), SizeIs(1)) << "no temporary file is left beside the record";
}

TEST_F(FileImporterTest, ImportersOfOneFileThatSaveAndRestoreAtOnceLeaveOneWholeRecord)
{
    const UTF16String clip = AddFile("shared.tst");
    ASSERT_GE(Open(clip).mResult, 0);
    const std::string recordPath = OnlyRecordPath();
    const std::string record = ReadText(recordPath);

    constexpr int kThreads = 8;
    for (int round = 0; round < 3; ++round)
    {
        // Without a record at the start of the round, some threads have to save it while others
        // may already be restoring it.
        fs::remove(recordPath);
        // Holds every thread until all eight have arrived, so that their opens overlap as much as
        // possible.
        std::latch start(kThreads);
        // Sized before the threads start, and each thread writes only its own element, so no lock
        // is needed.
        std::vector<std::int32_t> widths(kThreads, 0);
        std::vector<std::thread> threads;
        threads.reserve(kThreads);
        // The index is captured by value because the loop goes on changing it. The other captures
        // are references, which is sound because all threads are joined before those variables go
        // out of scope.
        for (int index = 0; index < kThreads; ++index)
            threads.emplace_back([&, index] {
                start.arrive_and_wait();
                const Opened opened = Open(clip);
                // A failed open is noted as -1, which cannot be mistaken for the expected width of
                // 720. The check itself waits until the threads are joined.
                widths[index] = opened.mResult >= 0 ? FrameRectOf(opened.mImporter).Width() : -1;
            });
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_THAT(widths, ::testing::Each(kFrameWidth)) << "round " << round;
        // Whichever thread wrote last, the text must equal that of a single undisturbed open.
        EXPECT_EQ(ReadText(recordPath), record) << "round " << round;
        EXPECT_THAT(RecordNames(), SizeIs(1)) << "round " << round;
    }
}

TEST_F(FileImporterTest, ARecordWrappedInAnOuterObjectReadsLikeThePlainOne)
{
    const UTF16String clip = AddFile("clip.tst");
    ASSERT_GE(Open(clip).mResult, 0);
    const std::string recordPath = OnlyRecordPath();
    // Puts the unchanged record inside an outer object with one key, which the reader has to
    // unwrap.
    WriteText(recordPath, "{\"SerializerWrappedObject\":" + ReadText(recordPath) + "}");
    Plugin().ForgetCalls();
    EXPECT_EQ(Open(clip).mResult, 0);
    // This is what shows that the wrapped record was read: a refused one would also lead to a
    // successful open, but through the plug-in.
    EXPECT_FALSE(PluginOpenedAFile());
}

/// The keys of an object of the tree, in the order of the text.
std::vector<std::string> KeysOf(const serialization::Variant& inObject)
{
    // The order is kept because the callers compare with ElementsAre, which makes the order of the
    // keys part of the stored form.
    std::vector<std::string> keys;
    for (const auto& [key, value] : serialization::AsObject(inObject))
        keys.push_back(key);
    return keys;
}

// Records outlive the build that wrote them: these fail when the stored form drifts.
TEST_F(FileImporterTest, AFailedOpenKeepsTheHeaderAloneInItsFixedForm)
{
    // The file opens but cannot be described. The failure is still recorded, with five keys and
    // without any instance, group or stream.
    Plugin().SetResult(kImpSelGetFileInfo, kImpErrBadHeader);
    // The numbers in the text below are written out and not taken from the constants, so a changed
    // constant or version fails here. 538976288 is 0x20202020, the four blanks.
    ASSERT_EQ(Open(AddFile("broken.tst")).mResult, ML::kResultBadHeader);
    // The format code of a file that the XMP handlers do not know is four blanks.
    EXPECT_EQ(ReadText(OnlyRecordPath()), std::string("{\"mFileInfoVersion\":\"") + kFileInfoVersion +
                                              "\",\"mMediaState\":\"{" + kFirstContentState +
                                              "}\",\"mOpenResult\":-1610153883,\"mVersion\":10,"
                                              "\"mXMPFormat\":538976288}");
}

TEST_F(FileImporterTest, AWholeRecordHoldsEveryKeyOfTheImporterAndOfItsMembers)
{
    ASSERT_GE(Open(AddFile("clip.tst")).mResult, 0);
    const std::string text = ReadText(OnlyRecordPath());
    const serialization::Variant tree = serialization::JSONParse(text.data(), text.size());
    // The keys come in alphabetical order. mAudioStreams is among them although the file has no
    // audio, so a list without entries is stored too.
    EXPECT_THAT(KeysOf(tree),
                ElementsAre("mAlwaysUnquiet", "mAudioStreams", "mCanProvidePeakAudio", "mFileInfoVersion",
                            "mHasDataRate", "mInstances", "mMediaFiles", "mMediaState", "mMembers", "mOpenResult",
                            "mStreamGroups", "mSupportsGetMetadata", "mVersion", "mVideoStreams", "mXMPFormat"));
    // These are the members kept in a nested object of their own. A key added, renamed or dropped
    // there must be changed here too, with a thought for the records already on disk.
    EXPECT_THAT(KeysOf(*serialization::GetVariantInObject(tree, "mMembers")),
                ElementsAre("mAltReel", "mAltTime", "mContentStateID", "mDocumentID", "mDropFrame",
                            "mDropnessIndeterminate", "mFieldType", "mFormatSupportsXMPWrite", "mLogComment",
                            "mMetadataStateMap", "mOrigReel", "mOrigTime", "mPixelAspectRatio",
                            "mPreviewRenderOriginalHadNoAlpha", "mRawTimecode", "mScenes", "mUseAlternateStart"));
    const auto& instances = serialization::AsArray(*serialization::GetVariantInObject(tree, "mInstances"));
    // One stream group gives one instance. It is asserted because the lines below read element 0.
    ASSERT_EQ(instances.size(), 1u);
    EXPECT_THAT(KeysOf(*instances[0]), ElementsAre("mStreamLabel", "mTitle"));
    EXPECT_EQ(ML::GetValueInObject<UTF16String>(*instances[0], "mTitle"), u"clip.tst");
    // Compared as Guids and not as text, because the record stores the state in braces while the
    // constant has none.
    EXPECT_EQ(ML::GetValueInObject<Guid>(tree, "mMediaState"), Guid::FromString(kFirstContentState));
}
} // namespace
