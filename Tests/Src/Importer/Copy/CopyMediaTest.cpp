// Copying, listing, saving and sizing a file importer's media, through the scripted plug-in and real files.
#include "Src/Importer/File/FileImporterTestSupport.h"

#include "BackEnd/Project/MemoryProject.h"
#include "Core/GeneralResults.h"
#include "Foundation/File.h"
#include "MediaTypes/TickTime.h"
#include "PluginSupport/PluginMemory.h"
#include "PluginSupport/SDKString.h"

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <random>
#include <stdexcept>

namespace
{
using namespace FileImporterTests;
using noxcore::utility::UTF16to8;
using noxcore::utility::UTF8to16;
using ::testing::Contains;
using ::testing::Not;

/// Bytes that no two files of a test share, so that a copy of the wrong file shows.
std::string Noise(std::size_t inSize, unsigned inSeed)
{
    // The standard fixes the output of this generator, so a seed gives the same bytes on each run
    // and a test can build its expected content once and compare. Files differ only if their seeds
    // do.
    std::mt19937 generator(inSeed);
    std::string bytes(inSize, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(generator());
    return bytes;
}

/// Fractions that a progress callback was handed; it answers stop from call number mStopAt on (0: never).
struct ProgressLog
{
    std::vector<float> mFractions;
    std::size_t mStopAt = 0;

    // Static, so that it fits a plain callback pointer; the context must be a ProgressLog, as it
    // is used without a check. The fraction is stored before the answer is worked out: with
    // mStopAt 1 the first call already answers false, with 3 the first two answer true.
    static bool Record(float inFraction, void* inContext)
    {
        auto& log = *static_cast<ProgressLog*>(inContext);
        log.mFractions.push_back(inFraction);
        return log.mStopAt == 0 || log.mFractions.size() < log.mStopAt;
    }
};

/// A folder where writing runs out of room after inBytes: a small file system of its own where the test may mount
/// one, else a file-size limit of the process, under which writes fail as they do on a full disk.
class SmallDisk
{
public:
    SmallDisk(const std::string& inFolder, std::size_t inBytes) : mFolder(inFolder)
    {
        fs::create_directories(mFolder);
        const std::string options = "size=" + std::to_string(inBytes);
        // Mounting needs privileges that a test run often lacks, so a failure is no error here but
        // selects the other way below.
        mMounted = ::mount("tmpfs", mFolder.c_str(), "tmpfs", 0, options.c_str()) == 0;
        if (mMounted)
            return;
        // A write past the limit then fails with EFBIG instead of ending the process.
        mPreviousSignal = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &mPreviousLimit);
        rlimit limit = mPreviousLimit;
        // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the
        // soft one again without privileges. The limit counts for each file that the process
        // writes, not just those in this folder, so an object of this class should live no longer
        // than the copy under test.
        limit.rlim_cur = inBytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~SmallDisk()
    {
        // Only the way that was taken is undone. Unmounting discards what was written there, so
        // the folder has to be inspected while the object still exists.
        if (mMounted)
        {
            ::umount(mFolder.c_str());
            return;
        }
        ::setrlimit(RLIMIT_FSIZE, &mPreviousLimit);
        // The signal's old handling returns after the limit is lifted; the other way round, a
        // write in between could end the process.
        std::signal(SIGXFSZ, mPreviousSignal);
    }
    // A copy would unmount or restore the limit a second time.
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

private:
    std::string mFolder;
    bool mMounted = false;
    rlimit mPreviousLimit{};
    void (*mPreviousSignal)(int) = SIG_DFL;
};

class CopyMediaTest : public FileImporterTest
{
protected:
    /// The module again, after a capability of the plug-in changed.
    void DescribeAgain() { mModule = DescribedModule(mPluginPath, mFolder); }

    /// The names in a folder, sorted: a copy that fails or stops may leave nothing behind.
    static std::vector<std::string> Entries(const std::string& inFolder)
    {
        // The iterator also returns names that begin with a dot, so a hidden partial copy shows
        // up. Its order is unspecified, hence the sort before the comparison.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(inFolder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    /// An opened importer of an alphabetical sequence of the named files in the media folder.
    ZEP::InterfaceRef<ML::FileImporter> OpenSequence(const std::vector<UTF16String>& inNames)
    {
        // The files must already be in the media folder and the list must not be empty, because
        // the first name is the path that gets opened. The order of the list is the order of the
        // frames.
        const auto sequence = boost::shared_ptr<MF::StillSequence>(
            new MF::StillSequence(noxcore::filesupport::Dir(UTF8to16(mMediaFolder)), inNames));
        auto importer = ML::FileImporter::Create(mModule, static_cast<std::int32_t>(kTestFileType),
                                                 noxmediatypes::kFrameRate_VideoPAL, noxmediatypes::kFrameRate_VideoPAL,
                                                 {}, noxmediatypes::kPixelAspectRatio_Square, sequence, false);
        bool oneGroup = false;
        MF::BinaryData settings;
        BE::DependencyMap information;
        // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_GE(importer->Open(UTF8to16(mMediaFolder) + inNames.front(), oneGroup, settings, information, true), 0);
        return importer;
    }

    // The folder is joined without a separator, so mMediaFolder ends in a slash; mFolder does not,
    // and the tests add one there.
    UTF16String MediaPath(const std::string& inName) const { return UTF8to16(mMediaFolder + inName); }
    std::string Read(const std::string& inName) const { return ReadText(mMediaFolder + inName); }
};

TEST_F(CopyMediaTest, AFileIsCopiedByteForByteWithProgressInWholeThousandths)
{
    // The odd 12345 bytes make the length no multiple of a usual block size, so the last block is
    // a short one. Losing or padding it would change the content.
    const std::string content = Noise((20 << 20) + 12345, 1);
    const Opened opened = Open(AddFile("clip.tst", content));
    ASSERT_GE(opened.mResult, 0);

    ProgressLog log;
    UTF16String destination = MediaPath("copy.tst");
    ASSERT_EQ(opened.mImporter->CopyMediaFile({}, destination, &ProgressLog::Record, &log), ZEP::kResultSuccess);
    EXPECT_EQ(Read("copy.tst"), content);
    EXPECT_EQ(destination, MediaPath("copy.tst"));
    ASSERT_GE(log.mFractions.size(), 2u) << "a copy of several blocks reports as it goes";
    // Equal neighbours are allowed, steps back are not, and the last value has to be exactly 1.
    EXPECT_TRUE(std::is_sorted(log.mFractions.begin(), log.mFractions.end()));
    EXPECT_EQ(log.mFractions.back(), 1.0f);
    // 0.25 passes as 250 thousandths; 0.1234 would be 123.4 and fail.
    for (const float fraction : log.mFractions)
        EXPECT_FLOAT_EQ(fraction * 1000.0f, std::round(fraction * 1000.0f)) << fraction;
}

// The copy is written under a hidden name beside the destination first; that name was cut by characters, so a
// destination of 255 bytes in three-byte characters got a longer one, which no file system takes.
TEST_F(CopyMediaTest, ADestinationWithTheLongestNameOfManyByteCharactersIsWritten)
{
    const Opened opened = Open(AddFile("clip.tst", "footage"));
    ASSERT_GE(opened.mResult, 0);
    // 81 characters of three bytes and four for the ending make 247 bytes, though only 85 UTF-16
    // units. That leaves 8 bytes to the usual limit of 255, so a hidden name that adds more has to
    // be shortened by its bytes.
    UTF16String name(81, u'\u6F22');
    name += u".tst";
    ASSERT_EQ(UTF16to8(name).size(), 247u);

    UTF16String destination = UTF8to16(mMediaFolder) + name;
    EXPECT_EQ(opened.mImporter->CopyMediaFile({}, destination, nullptr, nullptr), ZEP::kResultSuccess);
    EXPECT_EQ(Read(UTF16to8(name)), "footage");
}

// A stop, a full disk and a destination that is the source each end with an error, the source as it was and no
// file at the destination, not even a half one beside it.
TEST_F(CopyMediaTest, StopAndFullDiskLeaveTheSourceIntactAndNoFileBehind)
{
    const std::string content = Noise(24 << 20, 2);
    const Opened opened = Open(AddFile("clip.tst", content));
    ASSERT_GE(opened.mResult, 0);

    // Answers false on the very first call, so the copy is stopped with most of the 24 MB still to
    // go.
    ProgressLog stopAtOnce{.mStopAt = 1};
    UTF16String destination = MediaPath("copy.tst");
    EXPECT_EQ(opened.mImporter->CopyMediaFile({}, destination, &ProgressLog::Record, &stopAtOnce),
              noxcore::kResultCancelled);
    // After the answer to stop, the callback must not be called again.
    EXPECT_EQ(stopAtOnce.mFractions.size(), 1u);
    EXPECT_EQ(Entries(mMediaFolder), (std::vector<std::string>{"clip.tst"}));

    const std::string smallFolder = mFolder + "/small";
    {
        // Room for 1 MB against a source of 24 MB, so the write fails partway. The source was
        // written before, as the limit could have stopped that as well.
        const SmallDisk disk(smallFolder, 1 << 20);
        UTF16String onFullDisk = UTF8to16(smallFolder + "/copy.tst");
        EXPECT_EQ(opened.mImporter->CopyMediaFile({}, onFullDisk, nullptr, nullptr), noxcore::kResultFileWriteFailed);
        // Read while the small disk is still in place; after an unmount the folder would look
        // empty whatever the copy had left.
        EXPECT_TRUE(Entries(smallFolder).empty());
    }
    EXPECT_EQ(Read("clip.tst"), content);
}

TEST_F(CopyMediaTest, ADestinationThatIsTheSourceIsRefusedAlsoThroughALink)
{
    const UTF16String clip = AddFile("clip.tst", "footage");
    const Opened opened = Open(clip);
    ASSERT_GE(opened.mResult, 0);
    fs::create_symlink(mMediaFolder + "clip.tst", mMediaFolder + "soft.tst");
    // The four destinations need different checks. Equal text gives away only the first, and
    // resolving the path also the "./" and the symbolic link. A hard link is a full name of its
    // own, which only the identity of the file on disk connects with the source.
    fs::create_hard_link(mMediaFolder + "clip.tst", mMediaFolder + "hard.tst");

    for (const UTF16String& destination :
         {clip, UTF8to16(mMediaFolder + "./clip.tst"), MediaPath("soft.tst"), MediaPath("hard.tst")})
    {
        // CopyMediaFile can change its destination, so it gets a copy and not the constant loop
        // variable.
        UTF16String asked = destination;
        EXPECT_EQ(opened.mImporter->CopyMediaFile({}, asked, nullptr, nullptr), noxcore::kResultFileCopyOntoItself)
            << UTF16to8(destination);
    }
    EXPECT_EQ(Read("clip.tst"), "footage");
    EXPECT_EQ(Entries(mMediaFolder), (std::vector<std::string>{"clip.tst", "hard.tst", "soft.tst"}));
}

TEST_F(CopyMediaTest, ProgressReachesTheCallerOnlyWithAContextAndOnlyWhileTheCopyRuns)
{
    const UTF16String clip = AddFile("clip.tst", Noise(3 << 20, 3));
    const Opened opened = Open(clip);
    ASSERT_GE(opened.mResult, 0);

    // Static, because a lambda that converts to a plain function pointer cannot capture a local
    // variable.
    static int sCalls = 0;
    const auto counting = [](float, void*) { return ++sCalls, true; };
    UTF16String destination = MediaPath("copy.tst");
    EXPECT_EQ(opened.mImporter->CopyMediaFile({}, destination, counting, nullptr), ZEP::kResultSuccess);
    EXPECT_EQ(sCalls, 0) << "a callback without a context was called";

    // A callback that throws stops the copy; the progress slot does not keep it.
    const auto throwing = [](float, void*) -> bool { throw std::runtime_error("caller's fault"); };
    // Its value does not matter; its address is the context without which the callback would not
    // be called at all.
    int context = 0;
    EXPECT_EQ(opened.mImporter->CopyMediaFile({}, destination, throwing, &context), noxcore::kResultCancelled);
    // Had the throwing callback stayed registered, this report would call it again. With none in
    // place the answer is to go on.
    EXPECT_NO_THROW(EXPECT_TRUE(opened.mImporter->TrimProgress(1, 2)));

    // With the source gone the copy has to fail before its first report, so the log stays empty.
    fs::remove(UTF16to8(clip));
    ProgressLog log;
    EXPECT_EQ(opened.mImporter->CopyMediaFile({}, destination, &ProgressLog::Record, &log),
              noxcore::kResultFileNotFound);
    EXPECT_TRUE(log.mFractions.empty());
}

// Raising the number of the first name copies one file of an alphabetical sequence and calls that a success.
TEST_F(CopyMediaTest, AStillSequenceIsCopiedByItsOwnNamesAndAStopIsReported)
{
    // The names are deliberately not in alphabetical order and carry no numbers. The content of
    // each file tells its place in the list, so a copy that sorted them or counted up from the
    // first name would show.
    const std::vector<UTF16String> names{u"dawn.tst", u"noon.tst", u"dusk.tst", u"night.tst"};
    for (std::size_t index = 0; index < names.size(); ++index)
        AddFile(UTF16to8(names[index]), "frame " + std::to_string(index));
    const auto importer = OpenSequence(names);
    const std::string copies = mFolder + "/copies/";
    fs::create_directories(copies);

    ProgressLog log;
    // The number in the destination is where the copies start counting: dawn becomes shot1 and
    // night becomes shot4.
    UTF16String destination = UTF8to16(copies + "shot1.tst");
    ASSERT_EQ(importer->CopyMediaFile({}, destination, &ProgressLog::Record, &log), ZEP::kResultSuccess);
    EXPECT_EQ(Entries(copies), (std::vector<std::string>{"shot1.tst", "shot2.tst", "shot3.tst", "shot4.tst"}));
    for (std::size_t index = 0; index < names.size(); ++index)
        EXPECT_EQ(ReadText(copies + "shot" + std::to_string(index + 1) + ".tst"), "frame " + std::to_string(index));

    std::vector<UTF16String> listed;
    EXPECT_EQ(importer->GetFilePathListForCopy({}, listed), ML::kResultImporterSuccess);
    EXPECT_EQ(listed.size(), names.size());

    fs::remove_all(copies);
    fs::create_directories(copies);
    ProgressLog stopAtOnce{.mStopAt = 1};
    EXPECT_EQ(importer->CopyMediaFile({}, destination, &ProgressLog::Record, &stopAtOnce), noxcore::kResultCancelled);
    // Unlike a stopped single file, a stopped sequence keeps what it has copied: shot1 and shot2
    // stay, and shot3 and shot4 are not begun.
    EXPECT_EQ(Entries(copies), (std::vector<std::string>{"shot1.tst", "shot2.tst"}));
}

// Copying shot1, shot2, shot3 to shot2 would put frame 1 over frame 2 before frame 2 is copied.
TEST_F(CopyMediaTest, AStillSequenceIsNotCopiedOverItsOwnFiles)
{
    const std::vector<UTF16String> names{u"shot1.tst", u"shot2.tst", u"shot3.tst"};
    for (std::size_t index = 0; index < names.size(); ++index)
        AddFile(UTF16to8(names[index]), "frame " + std::to_string(index));
    const auto importer = OpenSequence(names);

    UTF16String destination = MediaPath("shot2.tst");
    // The copies would be named shot2, shot3 and shot4, and the first two of these are sources.
    // The whole copy has to be refused before the first write, so shot4, which would overwrite
    // nothing, must not appear either.
    EXPECT_EQ(importer->CopyMediaFile({}, destination, nullptr, nullptr), noxcore::kResultFileCopyOntoItself);
    for (std::size_t index = 0; index < names.size(); ++index)
        EXPECT_EQ(Read(UTF16to8(names[index])), "frame " + std::to_string(index));
    EXPECT_EQ(Entries(mMediaFolder), (std::vector<std::string>{"shot1.tst", "shot2.tst", "shot3.tst"}));
}

// Tests for a plug-in that does the copying itself. The scripted one only answers and writes no
// file, so the tests look at what the host hands over, what it refuses beforehand and which
// destination it reports back.
class PluginCopyTest : public CopyMediaTest
{
protected:
    void SetUp() override
    {
        CopyMediaTest::SetUp();
        // The capability has to be set before the module is described again; the description made
        // by the base class dates from when the plug-in could not copy.
        Plugin().SetCapability(offsetof(ImporterCapabilities, canCopy), 1);
        DescribeAgain();
        Plugin().SetResult(kImpSelCopyFile, kImpErrNone);
        // Keeps the bytes of the record for CopyRecord, which must not ask for more than the size
        // given here.
        Plugin().SetCapture(kImpSelCopyFile, 1, sizeof(ImporterCopyRecord));
    }

    /// The copy record of the plug-in's one copy call.
    ImporterCopyRecord CopyRecord() const
    {
        // Stays all zero when no copy call was made, and with several calls the last one wins.
        ImporterCopyRecord record{};
        for (const ScriptedPluginCall& call : mPlugin->CallDetails())
            if (call.selector == kImpSelCopyFile)
                std::memcpy(&record, call.captured, sizeof record);
        return record;
    }

    /// The plug-in names inText as its destination, in a block of plug-in memory that the host must dispose.
    char* NameDestination(const std::string& inText)
    {
        char* block = static_cast<char*>(CfNewPtr(static_cast<std::int32_t>(inText.size() + 1)));
        std::memcpy(block, inText.c_str(), inText.size() + 1);
        Plugin().SetResult(kImpSelGetCopyDestination, kImpErrNone);
        // What is written into the record is the pointer itself, hence the address of the local
        // variable and the size of a pointer. The returned pointer lets a test ask later whether
        // the block was released.
        Plugin().AddWrite(kImpSelGetCopyDestination, 1, offsetof(ImporterCopyDestinationRecord, pluginDestination),
                          &block, sizeof block);
        return block;
    }
};

TEST_F(PluginCopyTest, ThePluginCopiesToTheCallersDestinationWhenItNamesNoValidOne)
{
    const Opened opened = Open(AddFile("clip.tst"));
    ASSERT_GE(opened.mResult, 0);
    // 300 bytes exceed the usual limit of 255 for one name, so the host has to fall back on the
    // caller's destination.
    char* const invalid = NameDestination(std::string(300, 'n')); // a name longer than a file system allows
    UTF16String destination = MediaPath("copy.tst");
    EXPECT_EQ(opened.mImporter->CopyMediaFile({}, destination, nullptr, nullptr), ZEP::kResultSuccess);

    const ImporterCopyRecord record = CopyRecord();
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(record.privateData), 0xFEEDu);
    // The caller passed no callback, yet the plug-in must still get a function that it can call.
    EXPECT_NE(record.progress, nullptr);
    // The pointer is only looked up, not read through, and a size of zero means that the block is
    // no longer known.
    EXPECT_EQ(CfGetPtrSize(invalid), 0) << "the plug-in's text was not released";
    EXPECT_EQ(destination, MediaPath("copy.tst")) << "a destination that the plug-in did not write is kept";
}

TEST_F(PluginCopyTest, ThePathThatThePluginWroteBecomesTheDestination)
{
    const Opened opened = Open(AddFile("clip.tst"));
    ASSERT_GE(opened.mResult, 0);
    // Stands in for the plug-in's own copy: the file has to exist, as the destination becomes the
    // plug-in's path only when something was written there.
    const UTF16String written = AddFile("written.tst", "the plug-in's copy");
    NameDestination(UTF16to8(written));

    UTF16String destination = MediaPath("copy.tst");
    EXPECT_EQ(opened.mImporter->CopyMediaFile({}, destination, nullptr, nullptr), ZEP::kResultSuccess);
    EXPECT_EQ(destination, written);
}

TEST_F(PluginCopyTest, APluginDestinationThatIsTheSourceIsRefusedBeforeTheCopy)
{
    const UTF16String clip = AddFile("clip.tst", "footage");
    const Opened opened = Open(clip);
    ASSERT_GE(opened.mResult, 0);
    fs::create_symlink(mMediaFolder + "clip.tst", mMediaFolder + "soft.tst");
    // The caller's destination is harmless here; it is the path named by the plug-in that leads
    // back to the source, so that one has to be checked as well, and before the plug-in is told to
    // copy.
    NameDestination(mMediaFolder + "soft.tst");

    UTF16String destination = MediaPath("copy.tst");
    EXPECT_EQ(opened.mImporter->CopyMediaFile({}, destination, nullptr, nullptr), noxcore::kResultFileCopyOntoItself);
    EXPECT_THAT(Plugin().Calls(), Not(Contains(kImpSelCopyFile)));
    EXPECT_EQ(Read("clip.tst"), "footage");
}

TEST_F(PluginCopyTest, ADestinationThatIsAPipeOrFolderIsRefusedBeforeAnythingIsWritten)
{
    const UTF16String clip = AddFile("clip.tst", "footage");
    const Opened opened = Open(clip);
    ASSERT_GE(opened.mResult, 0);
    // Opening a pipe for writing waits until someone reads from it, so a host that tried it would
    // hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((mMediaFolder + "pipe").c_str(), 0600), 0);
    fs::create_directory(mMediaFolder + "folder");

    // The caller's destination, and one that the plug-in names.
    for (const std::string name : {"pipe", "folder"})
    {
        UTF16String asked = MediaPath(name);
        EXPECT_EQ(opened.mImporter->CopyMediaFile({}, asked, nullptr, nullptr), noxcore::kResultFileNotReplaceable)
            << name;
        NameDestination(mMediaFolder + name);
        UTF16String destination = MediaPath("copy.tst");
        EXPECT_EQ(opened.mImporter->CopyMediaFile({}, destination, nullptr, nullptr),
                  noxcore::kResultFileNotReplaceable)
            << name;
    }
    EXPECT_THAT(Plugin().Calls(), Not(Contains(kImpSelCopyFile)));
    // The pipe must still be a pipe; a copy that was renamed over it would have left a regular
    // file under the same name.
    EXPECT_TRUE(fs::is_fifo(mMediaFolder + "pipe"));
    EXPECT_EQ(Entries(mMediaFolder), (std::vector<std::string>{"clip.tst", "folder", "pipe"}));
}

class FileListTest : public CopyMediaTest
{
protected:
    void SetUp() override
    {
        CopyMediaTest::SetUp();
        // As with the copying tests, the capability comes first and the new description after it,
        // or the host would not ask the plug-in for its list.
        Plugin().SetCapability(offsetof(ImporterCapabilities, canProvideFileList), 1);
        DescribeAgain();
        Plugin().SetResult(kImpSelGetCopyFileList, kImpErrNone);
    }

    /// The plug-in's answer to one list request: inCount files on the first call, then the strings on the second
    /// (a count that is not positive gets no second call). A later list's strings are written over an earlier's.
    void ScriptList(std::int32_t inCount, const std::vector<CfSDKString>& inStrings)
    {
        // The count is queued once for each call that the host will make, because each call takes
        // one entry. A count of 2 queues two; 0 or -1 queues one, as a second would be left over
        // and answer the next request.
        for (int call = 0; call < (inCount > 0 ? 2 : 1); ++call)
            Plugin().QueueWrite(kImpSelGetCopyFileList, 1, offsetof(ImporterCopyFileListRecord, fileCount), &inCount,
                                sizeof inCount);
        if (!inStrings.empty())
            Plugin().AddTableWrite(kImpSelGetCopyFileList, 1, offsetof(ImporterCopyFileListRecord, files),
                                   kScriptedEntryIsBlock, 0, inStrings.data(),
                                   static_cast<std::uint32_t>(inStrings.size() * sizeof(CfSDKString)));
    }
};

TEST_F(FileListTest, ThePluginsListIsTakenWholeOrNotAtAll)
{
    const Opened opened = Open(AddFile("clip.tst"));
    ASSERT_GE(opened.mResult, 0);

    CfSDKString first{};
    CfSDKString second{};
    // The strings come from the host's own allocator, as a plug-in's would, so that the host can
    // recognise and release them.
    ML::SDKString::Allocate(std::string_view("/media/clip.tst"), first);
    ML::SDKString::Allocate(std::string_view("/media/clip.idx"), second);
    ScriptList(2, {first, second});
    // The old entry shows that the list is replaced and not added to.
    std::vector<UTF16String> paths{u"left over"};
    EXPECT_EQ(opened.mImporter->GetFilePathListForCopy({}, paths), ML::kResultImporterSuccess);
    EXPECT_EQ(paths, (std::vector<UTF16String>{u"/media/clip.tst", u"/media/clip.idx"}));
    EXPECT_FALSE(ML::SDKString::Find(&first)) << "the host keeps the plug-in's strings";

    // An entry that is not one of the host's strings would leave the caller copying part of the media.
    CfSDKString kept{};
    ML::SDKString::Allocate(std::string_view("/media/clip.tst"), kept);
    // The second string is made up and was never allocated. The first is valid, but it may neither
    // be returned alone nor stay allocated.
    ScriptList(2, {kept, CfSDKString{0x1234, 0x5678}});
    EXPECT_EQ(opened.mImporter->GetFilePathListForCopy({}, paths), ML::kResultListUnavailable);
    EXPECT_TRUE(paths.empty());
    EXPECT_FALSE(ML::SDKString::Find(&kept)) << "a failed list keeps the plug-in's strings";

    for (const std::int32_t count : {0, -1})
    {
        ScriptList(count, {});
        EXPECT_EQ(opened.mImporter->GetFilePathListForCopy({}, paths), ML::kResultListUnavailable) << count;
    }
}

TEST_F(CopyMediaTest, ASaveMovesTheImporterToTheNewFileUnlessItWouldWriteOverTheSource)
{
    const UTF16String clip = AddFile("clip.tst", "footage");
    const Opened opened = Open(clip);
    ASSERT_GE(opened.mResult, 0);
    Plugin().SetResult(kImpSelSaveFile, kImpErrNone);

    fs::create_symlink(mMediaFolder + "clip.tst", mMediaFolder + "soft.tst");
    // The link leads to the source, so the save is refused before the plug-in hears of it.
    EXPECT_EQ(opened.mImporter->SaveMediaFile({}, clip, MediaPath("soft.tst"), false, nullptr, nullptr),
              noxcore::kResultFileCopyOntoItself);
    EXPECT_THAT(Plugin().Calls(), Not(Contains(kImpSelSaveFile)));

    // The detour through "sub/.." shows that the importer keeps the path as it was spelled and
    // does not shorten it.
    const UTF16String spelled = UTF8to16(mMediaFolder + "sub/../saved.tst");
    EXPECT_EQ(opened.mImporter->SaveMediaFile({}, clip, spelled, true, nullptr, nullptr), ZEP::kResultSuccess);
    // Both have to follow the save; if one stayed behind, the importer would go by two different
    // files.
    EXPECT_EQ(opened.mImporter->GetInstanceString(), spelled);
    EXPECT_EQ(opened.mImporter->GetFilePath(), spelled);
    EXPECT_EQ(Read("clip.tst"), "footage");
}

TEST_F(CopyMediaTest, AStillSequenceNameHasAsManyDigitsAsTheDurationHasFrames)
{
    const Opened opened = Open(AddFile("clip.tst"));
    ASSERT_GE(opened.mResult, 0);
    const auto media = ZEP::MakeObject<BE::MemoryMedia>(
        BE::MemoryMedia::Fields{.mediaInfo = ZEP::InterfaceRef<BE::IMediaInfo>(opened.mImporter)});
    // One frame at 25 a second, so the cases below can be given in frames.
    const noxmediatypes::TickTime frame(noxmediatypes::kFrameRate_VideoPAL.GetTicksPerFrame());

    // 250 frames need three digits, so the first name ends in 001, and 9 need one. A duration of
    // zero still gets one digit, and numbering starts at 1 in each case.
    const std::pair<std::int64_t, const char*> cases[] = {{250, "still001.tst"}, {9, "still1.tst"}, {0, "still1.tst"}};
    for (const auto& [frames, expected] : cases)
        EXPECT_EQ(opened.mImporter->MakeNumberedStillsBaseFileName(media, u"still.tst",
                                                                   noxmediatypes::TickTime(frame.GetTicks() * frames)),
                  MediaPath(expected))
            << frames;
    EXPECT_THROW(opened.mImporter->MakeNumberedStillsBaseFileName({}, u"still.tst", frame),
                 ZEP::NullInterfaceException);
}

// Sizes from the files on disk, where no plug-in tells them.
TEST_F(CopyMediaTest, SizesComeFromTheSequencesOwnFilesAndTheRangesShareOfTheFile)
{
    const std::vector<UTF16String> names{u"dawn.tst", u"noon.tst", u"dusk.tst"};
    // The files have 10, 20 and 30 bytes, all different, so the sums below tell which of them were
    // counted.
    for (std::size_t index = 0; index < names.size(); ++index)
        AddFile(UTF16to8(names[index]), std::string(10 * (index + 1), 'x'));
    const auto sequence = OpenSequence(names);
    const noxmediatypes::TickTime frame(noxmediatypes::kFrameRate_VideoPAL.GetTicksPerFrame());
    std::uint64_t size = 0;
    EXPECT_EQ(sequence->GetMediaSize({}, size), ZEP::kResultSuccess);
    EXPECT_EQ(size, 60u);
    // Starts at the second frame and takes two: 20 + 30 = 50.
    EXPECT_EQ(sequence->GetTrimmedMediaSize({}, frame, noxmediatypes::TickTime(frame.GetTicks() * 2), size),
              ZEP::kResultSuccess);
    EXPECT_EQ(size, 50u);

    // The clip is 50 frames (2 s) long: a quarter of it is a quarter of the file, wherever it starts.
    const Opened clip = Open(AddFile("clip.tst", std::string(1000, 'c')));
    ASSERT_GE(clip.mResult, 0);
    // Half a second of two is a quarter, and a quarter of 1000 bytes is 250.
    EXPECT_EQ(clip.mImporter->GetTrimmedMediaSize({}, noxmediatypes::kTime_OneSecond,
                                                  noxmediatypes::TickTime(noxmediatypes::kTicksPerSecond / 2), size),
              ZEP::kResultSuccess);
    EXPECT_EQ(size, 250u);
}

TEST_F(CopyMediaTest, AudioIsSizedByItsOwnChannelCount)
{
    // Audio only: 3 channels (neither mono, stereo nor 5.1) of 16-bit samples at 48000 a second.
    WriteInfo<std::uint8_t>(Plugin(), offsetof(imFileInfoRec8, hasVideo), 0);
    // The file information is set before the importer is opened, so that it opens as audio only.
    WriteInfo<std::uint8_t>(Plugin(), offsetof(imFileInfoRec8, hasAudio), 1);
    WriteInfo<std::int32_t>(Plugin(), offsetof(imFileInfoRec8, numChannels), 3);
    WriteInfo<float>(Plugin(), offsetof(imFileInfoRec8, sampleRate), 48000.0f);
    WriteInfo<std::uint32_t>(Plugin(), offsetof(imFileInfoRec8, sampleType), 3);
    // 480000 samples at 48000 a second are 10 s. A share of the 100-byte file would give 20 bytes
    // for the 2 s asked for, so the expected size can only come from the audio format.
    WriteInfo<std::int64_t>(Plugin(), offsetof(imFileInfoRec8, audDuration), 480000);
    const Opened audio = Open(AddFile("tone.wav", std::string(100, 'a')));
    ASSERT_GE(audio.mResult, 0);
    std::uint64_t size = 0;
    EXPECT_EQ(audio.mImporter->GetTrimmedMediaSize({}, noxmediatypes::kTime_Zero,
                                                   noxmediatypes::TickTime(2 * noxmediatypes::kTicksPerSecond), size),
              ZEP::kResultSuccess);
    // 2 s of 48000 samples in 3 channels at 2 bytes each: 576000 bytes. Counting the channels as
    // stereo would give 384000.
    EXPECT_EQ(size, std::uint64_t{2} * 48000 * 3 * 2);
}

TEST_F(CopyMediaTest, APluginSizeIsUsedOnlyWhenItIsAboveZero)
{
    Plugin().SetCapability(offsetof(ImporterCapabilities, canCalcSizes), 1);
    DescribeAgain();
    const Opened opened = Open(AddFile("clip.tst", std::string(400, 'c')));
    ASSERT_GE(opened.mResult, 0);
    Plugin().SetResult(kImpSelCalcSize, kImpErrNone);
    Plugin().SetCapture(kImpSelCalcSize, 1, sizeof(ImporterCalcSizeRecord));

    // -1 and 0 fall back on the 400 bytes of the file on disk, while 123456 is taken as told,
    // although the file is smaller.
    const std::pair<std::int64_t, std::uint64_t> cases[] = {{-1, 400}, {0, 400}, {123456, 123456}};
    for (const auto& [told, expected] : cases)
    {
        Plugin().QueueWrite(kImpSelCalcSize, 1, offsetof(ImporterCalcSizeRecord, size), &told, sizeof told);
        std::uint64_t size = 0;
        EXPECT_EQ(opened.mImporter->GetMediaSize({}, size), ZEP::kResultSuccess);
        EXPECT_EQ(size, expected) << told;
    }

    // A range is handed over in frames of the video: 25 a second, one unit a frame.
    Plugin().ForgetCalls();
    std::uint64_t size = 0;
    // Only the record that reaches the plug-in matters here, so the result and the size are not
    // looked at.
    opened.mImporter->GetTrimmedMediaSize({}, noxmediatypes::kTime_OneSecond, noxmediatypes::kTime_OneSecond, size);
    ImporterCalcSizeRecord record{};
    for (const ScriptedPluginCall& call : mPlugin->CallDetails())
        if (call.selector == kImpSelCalcSize)
            std::memcpy(&record, call.captured, sizeof record);
    // One second in and one second long at 25 frames a second gives 25 for both; scale 25 over
    // sample size 1 is that same rate.
    EXPECT_EQ(record.trimIn, 25);
    EXPECT_EQ(record.duration, 25);
    EXPECT_EQ(record.scale, 25);
    EXPECT_EQ(record.sampleSize, 1);
    EXPECT_EQ(record.settings, nullptr);
}
} // namespace
