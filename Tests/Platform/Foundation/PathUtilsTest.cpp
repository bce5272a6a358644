/*
 * Checks the path helpers in two groups: pure text work on UTF-16 paths, and questions that need
 * real files. The text tests run tables of inputs against expected results. The disk tests use a
 * fixture with a scratch folder, create files or folders there with chosen names, modes and times,
 * and then compare what PathUtils and File report about them.
 */
#include "Foundation/PathUtils.h"
#include "Foundation/File.h"
#include "Foundation/StringUtils.h"

#include "Support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace ZEP;
using noxcore::utility::UTF16to8;
using noxcore::utility::UTF8to16;

namespace
{
class PathUtilsTest : public ::testing::Test
{
protected:
    // Prefix has to end with a separator, because the tests append names to mFolder directly.
    void SetUp() override { mFolder = UTF8to16(mScratch.Prefix()); }
    // Creates or truncates the file and writes one byte, which is the size the file-times test
    // expects later. The stream is a temporary, so the file is closed before the path is returned.
    UTF16String Touch(const char16_t* inName) const
    {
        UTF16String path = mFolder + inName;
        std::ofstream(UTF16to8(path)) << "x";
        return path;
    }

    const TestSupport::ScratchFolder mScratch{"intakehub-path"};
    UTF16String mFolder;
};

TEST(PathNormalizationTest, MakesPathsAbsoluteAndLexicallyClean)
{
    // The relative cases resolve against the working directory, so their expected results are
    // built from it at run time.
    char working[4096];
    ASSERT_NE(::getcwd(working, sizeof working), nullptr);
    const UTF16String here = UTF8to16(working);
    const struct
    {
        UTF16String path;
        UTF16String normalized;
    } cases[] = {
        {u"/media/Clip.MOV", u"/media/Clip.MOV"}, // case kept
        {u"/media//day 1/./clip.mov", u"/media/day 1/clip.mov"},
        {u"/media/day 1/../day 2/clip.mov", u"/media/day 2/clip.mov"},
        {u"/../../clip.mov", u"/clip.mov"},
        {u"/media/cache/", u"/media/cache/"}, // a folder keeps its trailing separator
        {u"/media/cache/.", u"/media/cache/"},
        {u"/media/cache/..", u"/media/"},
        {u"/", u"/"},
        {u"clip.mov", here + u"/clip.mov"},
        {u"./a/../clip.mov", here + u"/clip.mov"},
        {u"", u""},
    };
    for (const auto& entry : cases)
    {
        EXPECT_EQ(PathUtils::ToNormalizedPath(entry.path), entry.normalized) << UTF16to8(entry.path);
        // The empty path stays empty when normalized, but the test does not claim that it counts
        // as a normalized path.
        if (!entry.normalized.empty())
        {
            EXPECT_TRUE(PathUtils::IsNormalizedPath(entry.normalized)) << UTF16to8(entry.normalized);
        }
    }
    EXPECT_FALSE(PathUtils::IsNormalizedPath(u"/media/./clip.mov"));
    EXPECT_FALSE(PathUtils::IsNormalizedPath(u"clip.mov"));
    // The leading double slash survives here, while ToNormalizedPath folds the one inside
    // /media//day 1 into a single slash.
    EXPECT_EQ(PathUtils::Win::StripUNC(u"//server/share/a.mov"), u"//server/share/a.mov");
}

TEST(PathPartsTest, SplitsAPathIntoItsParts)
{
    // The extension starts at the last dot of the file name and includes that dot: archive.tar.gz
    // gives archive.tar and .gz. A dot that opens the name starts no extension, so .profile is all
    // file name. The directory part keeps its trailing separator, and file plus extension give
    // back the full file name.
    const struct
    {
        UTF16String path, directory, fullFile, file, extension;
    } cases[] = {
        {u"/media/day 1/clip.final.mov", u"/media/day 1/", u"clip.final.mov", u"clip.final", u".mov"},
        {u"/media/clip", u"/media/", u"clip", u"clip", u""},
        {u"/home/.profile", u"/home/", u".profile", u".profile", u""},
        {u"/media/archive.tar.gz", u"/media/", u"archive.tar.gz", u"archive.tar", u".gz"},
        {u"/media.d/clip", u"/media.d/", u"clip", u"clip", u""}, // a dot in a folder is no extension
        {u"clip.MoV", u"", u"clip.MoV", u"clip", u".MoV"},
        {u"/media/", u"/media/", u"", u"", u""},
    };
    for (const auto& entry : cases)
    {
        EXPECT_EQ(PathUtils::GetFullDirectoryPart(entry.path), entry.directory) << UTF16to8(entry.path);
        EXPECT_EQ(PathUtils::GetDirectoryPart(entry.path), entry.directory) << UTF16to8(entry.path);
        EXPECT_EQ(PathUtils::GetFullFilePart(entry.path), entry.fullFile) << UTF16to8(entry.path);
        EXPECT_EQ(PathUtils::GetFilePart(entry.path), entry.file) << UTF16to8(entry.path);
        EXPECT_EQ(PathUtils::GetExtensionPart(entry.path), entry.extension) << UTF16to8(entry.path);
        EXPECT_EQ(PathUtils::GetDrivePart(entry.path), u"");
    }
    EXPECT_EQ(PathUtils::AddTrailingSlash(u"/media"), u"/media/");
    EXPECT_EQ(PathUtils::AddTrailingSlash(u"/media/"), u"/media/");
    // Several trailing separators go at once, but the root on the next line keeps its single one,
    // since removing it would leave an empty path.
    EXPECT_EQ(PathUtils::RemoveTrailingSlash(u"/media//"), u"/media");
    EXPECT_EQ(PathUtils::RemoveTrailingSlash(u"/"), u"/");
    // The length 5 is passed because the literal holds a null character, at which a plain
    // conversion would stop. Both the slash and the null are dropped, leaving abc.
    EXPECT_EQ(PathUtils::RemoveIllegalFileNameCharacters(UTF16String(u"a/b\0c", 5)), u"abc");
}

TEST(PathValidityTest, ANameMayHoldAtMost255Bytes)
{
    // The limit applies to the single name: the whole path here is 262 characters long and still
    // valid.
    EXPECT_TRUE(PathUtils::IsValidPath(u"/media/" + UTF16String(255, u'a')));
    EXPECT_FALSE(PathUtils::IsValidPath(u"/media/" + UTF16String(256, u'a')));
    // The limit counts bytes on disk: 128 two-byte letters are 256 bytes.
    EXPECT_FALSE(PathUtils::IsValidPath(u"/media/" + UTF16String(128, u'\u00e9')));
    EXPECT_FALSE(PathUtils::IsValidPath(u""));
    // With its length of 4 given, the string keeps the null and the b after it, so the check sees
    // a null inside the path.
    EXPECT_FALSE(PathUtils::IsValidPath(UTF16String(u"/a\0b", 4)));
}

TEST_F(PathUtilsTest, AFileNameThatIsNotUTF8CanBeFoundAgain)
{
    // The bytes 0xFF and 0xFE occur nowhere in valid UTF-8, so a plain conversion to UTF-16 would
    // lose them.
    const std::string name = UTF16to8(mFolder) + "take\xff\xfe 1.mov";
    // Opened by its raw bytes, because Touch would send the name through UTF-16 first.
    const int handle = ::open(name.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(handle, 0);
    ::close(handle);

    std::string listed;
    for (const auto& entry : std::filesystem::directory_iterator(UTF16to8(mFolder)))
        if (entry.path().filename().string().starts_with("take"))
            listed = UTF16to8(mFolder) + entry.path().filename().string();

    // The name takes the route of a real folder listing: bytes from disk to UTF-16 and back. The
    // result must equal the original bytes, or the file could not be opened again.
    const UTF16String path = MakeString(listed.c_str());
    EXPECT_TRUE(PathUtils::ExistsOnDisk(path));
    EXPECT_EQ(StringUtils::ToMultiByte(path), name);
    EXPECT_EQ(PathUtils::GetExtensionPart(path), u".mov");
    // Starts at 1 so that the 0 expected below proves the call wrote the size of the empty file.
    std::uint64_t size = 1;
    EXPECT_EQ(File::SizeOnDisk(path, size), noxcore::kResultSuccess);
    EXPECT_EQ(size, 0u);
}

TEST_F(PathUtilsTest, ReadOnlyHoldsByTheModeBitsEvenForRoot)
{
    const UTF16String file = Touch(u"locked.mov");
    EXPECT_FALSE(PathUtils::IsReadOnly(file));
    ::chmod(UTF16to8(file).c_str(), 0444);
    // Root may write to a file of mode 0444, so a check that merely asked whether writing is
    // possible would answer differently for root.
    EXPECT_TRUE(PathUtils::IsReadOnly(file));

    const UTF16String folder = mFolder + u"sealed";
    ::mkdir(UTF16to8(folder).c_str(), 0555);
    EXPECT_TRUE(PathUtils::IsReadOnly(folder));
    EXPECT_FALSE(PathUtils::IsReadOnly(mFolder));
    EXPECT_FALSE(PathUtils::IsReadOnly(mFolder + u"missing"));
}

TEST_F(PathUtilsTest, PreparePathForWriteCreatesTheFolders)
{
    // Neither cache nor the folder below it exists yet, so one call has to create both levels.
    const UTF16String folder = mFolder + u"cache/Media Cache Files/";
    EXPECT_EQ(PathUtils::PreparePathForWrite(folder), noxcore::kResultSuccess);
    EXPECT_TRUE(PathUtils::IsDirectory(folder));
    // A folder that already exists counts as success, so callers may repeat the call.
    EXPECT_EQ(PathUtils::PreparePathForWrite(folder), noxcore::kResultSuccess);
    const UTF16String file = Touch(u"plain");
    // A plain file in the place of the folder, or of one of its parents, must be reported as a
    // failure.
    EXPECT_TRUE(noxcore::Failed(PathUtils::PreparePathForWrite(file)));
    EXPECT_TRUE(noxcore::Failed(PathUtils::PreparePathForWrite(file + u"/below")));
}

TEST_F(PathUtilsTest, UniqueNamesSkipTakenOnes)
{
    const UTF16String path = mFolder + u"Take 1 48000.pek";
    EXPECT_EQ(PathUtils::MakeUniqueFilename(path), path);
    Touch(u"Take 1 48000.pek");
    // The number goes before the extension and counts up from 1 until a name is free; a free name
    // comes back unchanged.
    EXPECT_EQ(PathUtils::MakeUniqueFilename(path), mFolder + u"Take 1 48000_1.pek");
    Touch(u"Take 1 48000_1.pek");
    EXPECT_EQ(PathUtils::MakeUniqueFilename(path), mFolder + u"Take 1 48000_2.pek");
}

TEST_F(PathUtilsTest, FileTimesKeepNanosecondsAndTellANewFileFromTheOld)
{
    const UTF16String path = Touch(u"clip.mov");
    // utimensat takes the access time first and the modification time second.
    const timespec times[2] = {{1700000000, 123456789}, {1700000001, 987654321}};
    ASSERT_EQ(::utimensat(AT_FDCWD, UTF16to8(path).c_str(), times, 0), 0);
    PathUtils::FileTimes before;
    ASSERT_EQ(PathUtils::GetFileTimes(path, before), noxcore::kResultSuccess);
    EXPECT_EQ(before.modified, (PathUtils::FileTime{1700000001, 987654321}));
    EXPECT_EQ(before.accessed, (PathUtils::FileTime{1700000000, 123456789}));
    EXPECT_EQ(before.size, 1u);

    // The same path written anew, with the old times put back: the creation identity still differs.
    const UTF16String replacement = Touch(u"replacement");
    // Moving onto an existing path replaces the file there, so the path now names a different
    // file.
    ASSERT_EQ(File::Move(replacement, path), noxcore::kResultSuccess);
    ASSERT_EQ(::utimensat(AT_FDCWD, UTF16to8(path).c_str(), times, 0), 0);
    PathUtils::FileTimes after;
    ASSERT_EQ(PathUtils::GetFileTimes(path, after), noxcore::kResultSuccess);
    // Modification times match again, so comparing them alone would take the new file for the old
    // one.
    EXPECT_EQ(after.modified, before.modified);
    EXPECT_FALSE(after.SameCreation(before));
    EXPECT_TRUE(before.SameCreation(before));

    PathUtils::FileTimes missing;
    EXPECT_EQ(PathUtils::GetFileTimes(mFolder + u"missing", missing), noxcore::kResultFileNotFound);
}
} // namespace
