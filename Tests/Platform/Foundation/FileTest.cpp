/*
 * Exercises file handling in a real folder: opening by disposition, reading and seeking, copying,
 * moving, deleting, replacing and temporary names. Test files are mostly set up and checked with
 * the standard library and system calls, independently of the class under test. Paths are UTF-16
 * strings, turned into UTF-8 for those calls. Several tests also list the folder, which brings
 * left-over files to light.
 */
#include "Foundation/File.h"
#include "Foundation/PathUtils.h"

#include "Support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace ZEP;
using noxcore::utility::UTF16to8;
using noxcore::utility::UTF8to16;

namespace
{
class FileTest : public ::testing::Test
{
protected:
    // The prefix has to end in a separator, because PathOf joins folder and name by plain
    // appending.
    void SetUp() override { mFolder = UTF8to16(mScratch.Prefix()); }

    UTF16String PathOf(const char16_t* inName) const { return mFolder + inName; }
    void WriteText(const UTF16String& inPath, const std::string& inText) const
    {
        // The stream is a temporary, so the file is flushed and closed by the end of this
        // statement. Existing content is replaced.
        std::ofstream(UTF16to8(inPath), std::ios::binary) << inText;
    }
    std::string ReadText(const UTF16String& inPath) const
    {
        std::ifstream stream(UTF16to8(inPath), std::ios::binary);
        // A file that cannot be opened reads as an empty string, so an empty result alone does not
        // prove that the file exists.
        return std::string(std::istreambuf_iterator<char>(stream), {});
    }
    /// Names in the folder, so that a test sees left-over temporary files.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(UTF16to8(mFolder)))
            names.push_back(entry.path().filename().string());
        // Directory iteration has no specified order; sorting lets tests compare with a fixed
        // list.
        std::sort(names.begin(), names.end());
        return names;
    }

    const TestSupport::ScratchFolder mScratch{"intakehub-file"};
    UTF16String mFolder;
};

TEST_F(FileTest, CreateFollowsItsDisposition)
{
    const UTF16String path = PathOf(u"clip.pek");
    const UTF16String missing = PathOf(u"missing.pek");
    const struct
    {
        FileCreateDispositionFlags::Type disposition;
        bool exists;
        noxcore::Result result;
        const char* contentAfter; // nullptr: no file afterwards
    } cases[] = {
        {FileCreateDispositionFlags::kCreateNew, true, noxcore::kResultFileAlreadyExists, "old"},
        {FileCreateDispositionFlags::kCreateNew, false, noxcore::kResultSuccess, ""},
        {FileCreateDispositionFlags::kCreateAlways, true, noxcore::kResultSuccess, ""},
        {FileCreateDispositionFlags::kOpenExisting, true, noxcore::kResultSuccess, "old"},
        {FileCreateDispositionFlags::kOpenExisting, false, noxcore::kResultFileNotFound, nullptr},
        {FileCreateDispositionFlags::kOpenAlways, false, noxcore::kResultSuccess, ""},
        {FileCreateDispositionFlags::kTruncateExisting, false, noxcore::kResultFileNotFound, nullptr},
    };
    for (const auto& entry : cases)
    {
        // Both files go first, so that no row sees what an earlier one made, such as missing.pek
        // from kCreateNew. Deleting a file that is not there is expected, and the result is
        // ignored.
        File::Delete(path);
        File::Delete(missing);
        const UTF16String target = entry.exists ? path : missing;
        if (entry.exists)
            WriteText(path, "old");
        File file;
        EXPECT_EQ(file.Create(target, FileAccessFlags::kReadWrite, FileShareModeFlags::kExclusive, entry.disposition,
                              FileAttributesFlags::kNormal),
                  entry.result)
            << "disposition " << entry.disposition;
        EXPECT_EQ(file.IsOpen(), noxcore::Succeeded(entry.result));
        // Also runs for rows whose Create failed, so Close has to accept a file that is not open.
        file.Close();
        if (entry.contentAfter)
            EXPECT_EQ(ReadText(target), entry.contentAfter) << "disposition " << entry.disposition;
        else
            EXPECT_FALSE(PathUtils::ExistsOnDisk(target));
    }
}

TEST_F(FileTest, ReadsWritesSeeksAndCuts)
{
    File file;
    ASSERT_EQ(file.Create(PathOf(u"data.bin"), FileAccessFlags::kReadWrite, FileShareModeFlags::kShareReadWrite,
                          FileCreateDispositionFlags::kCreateAlways, FileAttributesFlags::kNormal),
              noxcore::kResultSuccess);
    std::uint64_t count = 0;
    ASSERT_EQ(file.Write("0123456789", 10, count), noxcore::kResultSuccess);
    EXPECT_EQ(count, 10u);
    std::int64_t position = 0;
    // Four back from the end of ten bytes is position 6, where the digits 6 to 9 remain.
    ASSERT_EQ(file.SetFilePointer(-4, FileSeekMethod::kFromEnd, &position), noxcore::kResultSuccess);
    EXPECT_EQ(position, 6);
    char buffer[16] = {};
    // Asks for 16 bytes with 4 left: a short read is a success, and count tells how much of the
    // buffer is valid.
    ASSERT_EQ(file.Read(buffer, sizeof buffer, count), noxcore::kResultSuccess);
    EXPECT_EQ(std::string(buffer, count), "6789");
    ASSERT_EQ(file.SetFilePointer(3, FileSeekMethod::kFromBeginning), noxcore::kResultSuccess);
    // Cuts the file at the file pointer, which the seek has just put at 3, so the size falls from
    // 10 to 3.
    ASSERT_EQ(file.SetEndOfFile(), noxcore::kResultSuccess);
    std::uint64_t size = 0;
    EXPECT_EQ(file.SizeOnDisk(size), noxcore::kResultSuccess);
    EXPECT_EQ(size, 3u);
    file.Close();
    EXPECT_EQ(file.Read(buffer, 1, count), noxcore::kResultFileNotOpen);
    // The static overload goes by path, so it works after the file object was closed.
    EXPECT_EQ(File::SizeOnDisk(PathOf(u"data.bin"), size), noxcore::kResultSuccess);
    EXPECT_EQ(size, 3u);
}

TEST_F(FileTest, CopyRefusesToCopyAFileOntoItself)
{
    const UTF16String source = PathOf(u"clip.mov");
    WriteText(source, "media");
    ASSERT_EQ(::link(UTF16to8(source).c_str(), UTF16to8(PathOf(u"hard.mov")).c_str()), 0);
    // One file under three names: the same path, a path with "./" in it, and a second hard link.
    // Comparing path strings finds only the first, and the hard link is recognised only by the
    // identity of the file.
    for (const UTF16String& destination : {source, mFolder + u"./clip.mov", PathOf(u"hard.mov")})
        EXPECT_EQ(File::Copy(source, destination), noxcore::kResultFileCopyOntoItself) << UTF16to8(destination);
    // Opening the destination with truncation before the check would have emptied the source, as
    // they are the same file.
    EXPECT_EQ(ReadText(source), "media");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"clip.mov", "hard.mov"}));
}

TEST_F(FileTest, CopyNeverPutsAFileInPlaceOfADevicePipeOrFolder)
{
    const UTF16String source = PathOf(u"clip.mov");
    WriteText(source, "media");
    ASSERT_EQ(::mkfifo(UTF16to8(PathOf(u"pipe")).c_str(), 0600), 0);
    std::filesystem::create_directory(UTF16to8(PathOf(u"folder")));
    // A link that leads to a pipe has to be refused like the pipe itself.
    std::filesystem::create_symlink(UTF16to8(PathOf(u"pipe")), UTF16to8(PathOf(u"link")));
    std::vector<UTF16String> destinations{PathOf(u"pipe"), PathOf(u"folder"), PathOf(u"link")};
    // A node like /dev/null, where the process may make one.
    if (::mknod(UTF16to8(PathOf(u"null")).c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0)
        destinations.push_back(PathOf(u"null"));
    for (const UTF16String& destination : destinations)
    {
        EXPECT_FALSE(File::IsReplaceable(destination)) << UTF16to8(destination);
        EXPECT_EQ(File::Copy(source, destination), noxcore::kResultFileNotReplaceable) << UTF16to8(destination);
    }
    struct stat info
    {
    };
    // The path still has to be a pipe; a regular file renamed over it would show here.
    ASSERT_EQ(::stat(UTF16to8(PathOf(u"pipe")).c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    // A pipe as the source is refused at once rather than waited on for a writer.
    EXPECT_EQ(File::Copy(PathOf(u"pipe"), PathOf(u"copy.mov")), noxcore::kResultFileReadFailed);
    EXPECT_TRUE(File::IsReplaceable(PathOf(u"copy.mov")));
    EXPECT_TRUE(File::IsReplaceable(source));
}

TEST_F(FileTest, CopyReplacesTheDestinationAndKeepsTheMode)
{
    const UTF16String source = PathOf(u"clip.mov");
    WriteText(source, "new media");
    ::chmod(UTF16to8(source).c_str(), 0640);
    WriteText(PathOf(u"copy.mov"), "old");
    ASSERT_EQ(File::Copy(source, PathOf(u"copy.mov")), noxcore::kResultSuccess);
    EXPECT_EQ(ReadText(PathOf(u"copy.mov")), "new media");
    struct stat info
    {
    };
    ASSERT_EQ(::stat(UTF16to8(PathOf(u"copy.mov")).c_str(), &info), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions, which have to be
    // the 0640 of the source.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"clip.mov", "copy.mov"}));
    EXPECT_EQ(File::Copy(PathOf(u"missing.mov"), PathOf(u"copy.mov")), noxcore::kResultFileNotFound);
}

TEST_F(FileTest, ACancelledCopyLeavesTheDestinationAsItWas)
{
    const UTF16String source = PathOf(u"clip.mov");
    // 3 << 20 is 3,145,728 bytes. The file has to be larger than one copy block, or the first
    // progress call would already cover all of it and the fraction would not be below 1.
    WriteText(source, std::string(3 << 20, 'x'));
    WriteText(PathOf(u"copy.mov"), "old");
    std::vector<float> fractions;
    // Returning false stops the copy. The list comes in through the context pointer, and its
    // single entry later shows that no further call followed the refusal.
    const auto stopAfterFirstBlock = [](float inFraction, void* inContext) {
        static_cast<std::vector<float>*>(inContext)->push_back(inFraction);
        return false;
    };
    EXPECT_EQ(File::CopyWithProgress(source, PathOf(u"copy.mov"), stopAfterFirstBlock, &fractions),
              noxcore::kResultCancelled);
    ASSERT_EQ(fractions.size(), 1u);
    EXPECT_GT(fractions[0], 0.0f);
    EXPECT_LT(fractions[0], 1.0f);
    EXPECT_EQ(ReadText(PathOf(u"copy.mov")), "old");
    // The partial copy must not stay behind under a temporary name either.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"clip.mov", "copy.mov"}));
}

TEST_F(FileTest, MoveReplacesTheDestinationAndDeleteTellsAMissingFile)
{
    WriteText(PathOf(u"a.tmp"), "new");
    WriteText(PathOf(u"a.xmp"), "old");
    EXPECT_EQ(File::Move(PathOf(u"a.tmp"), PathOf(u"a.xmp")), noxcore::kResultSuccess);
    EXPECT_EQ(ReadText(PathOf(u"a.xmp")), "new");
    // The first move took a.tmp away, so the second finds no source.
    EXPECT_EQ(File::Move(PathOf(u"a.tmp"), PathOf(u"b.xmp")), noxcore::kResultFileNotFound);
    EXPECT_EQ(File::Delete(PathOf(u"a.xmp")), noxcore::kResultSuccess);
    EXPECT_EQ(File::Delete(PathOf(u"a.xmp")), noxcore::kResultFileNotFound);
}

TEST_F(FileTest, WriteFileReplacingLeavesOnlyTheNewFile)
{
    const UTF16String path = PathOf(u"record.ims");
    // The old text is longer than the new one, so writing over it in place without cutting would
    // leave its tail behind "short".
    WriteText(path, "an older, longer record");
    ASSERT_EQ(File::WriteFileReplacing(path, "short", 5), noxcore::kResultSuccess);
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(File::ReadWholeFile(path, bytes), noxcore::kResultSuccess);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "short");
    EXPECT_EQ(Entries(), std::vector<std::string>{"record.ims"});
    // Folders that do not exist are not created; the write fails as for a missing file.
    EXPECT_EQ(File::WriteFileReplacing(PathOf(u"no/such/folder/x"), "x", 1), noxcore::kResultFileNotFound);
}

TEST_F(FileTest, TemporaryPathsLieBesideTheFileAndAreFree)
{
    const UTF16String path = PathOf(u"clip.pek");
    const UTF16String first = File::MakeUniqueTempPath(path);
    const UTF16String second = File::MakeUniqueTempPath(path);
    // A rename works only within one file system, so a temporary file beside its target can be
    // moved over it.
    EXPECT_EQ(PathUtils::GetFullDirectoryPart(first), mFolder);
    // The names differ although nothing exists yet under the first, so looking for a free name on
    // disk would not be enough.
    EXPECT_NE(first, second);
    EXPECT_FALSE(PathUtils::ExistsOnDisk(first));
    // Even a name at the length limit gives a temporary name within it.
    const UTF16String longPath = mFolder + UTF16String(255, u'n');
    // The name already has 255 characters, the usual limit on Linux file systems, so a suffix
    // merely appended would exceed it.
    EXPECT_TRUE(PathUtils::IsValidPath(File::MakeUniqueTempPath(longPath)));
}
} // namespace
