// What the callers of the file handlers rely on besides reading and writing: the format of a path, sidecar names,
// modification dates, associated files, writability, and which failures are passing ones.
#include "XMPFilesTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

using namespace XMPFilesTest;

namespace
{
// The length is passed because the literal holds zero bytes; a plain C string would end after five
// characters. The little-endian size 4 counts just the "WAVE" that follows, so this is a RIFF wave
// file without chunks.
const std::string kMinimalWave = std::string("RIFF\x04\0\0\0WAVE", 12);

// Answers 0 when the call does not throw, so comparing with an error code also fails if the
// expected error never came. Exceptions of other types pass through to gtest.
XMP_Int32 ErrorOf(const std::function<void()>& inCall)
{
    try
    {
        inCall();
        return 0;
    }
    catch (const XMP_Error& error)
    {
        return error.GetID();
    }
}

// Sets access and modification time alike, to the nanosecond. The ASSERT leaves only this helper,
// so the calling test goes on after a failure here.
void SetModificationTime(const std::string& inPath, std::time_t inSeconds, long inNanoseconds)
{
    const timespec times[2] = {{inSeconds, inNanoseconds}, {inSeconds, inNanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, inPath.c_str(), times, 0), 0);
}

// Each file is made under a telling name and opened without a format hint. A signature decides
// first; the extension helps only the sidecar formats, which need nothing from inside the file. So
// "nosignature.MTS" opens, even in upper case, while "garbage.mp4" does not.
TEST(XMPFilesFormatTest, FindsTheFormatFromTheContentAndForSidecarFormatsFromTheExtension)
{
    struct Case
    {
        const char* mName;
        std::string mContent;
        XMP_FileFormat mExpected; // kXMP_UnknownFile: OpenFile answers false
    };
    const Case cases[] = {
        {"wave.bin", kMinimalWave, kXMP_WAVFile},
        {"named.mp3", kMinimalWave, kXMP_WAVFile}, // the content wins over the name
        {"audio.flac", "fLaC and the rest", kXMP_FLACFile},
        {"audio.ogg", "OggS and the rest", kXMP_OggFile},
        {"nosignature.mp3", "frames without a tag", kXMP_MP3File},
        {"nosignature.MTS", "packets", kXMP_MPEGTSFile},
        {"garbage.mp4", "no boxes in here at all", kXMP_UnknownFile}, // an embedded format needs its structure
        {"notes.txt", "plain text", kXMP_UnknownFile},
    };
    ScratchFolder folder;
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.mName);
        const std::string path = folder.File(test.mName);
        WriteWholeFile(path, test.mContent);
        SXMPFiles file;
        const bool opened = file.OpenFile(path);
        EXPECT_EQ(opened, test.mExpected != kXMP_UnknownFile);
        // Reset for each case, so a file that did not open is compared as unknown and no format is
        // carried over from the case before.
        XMP_FileFormat format = kXMP_UnknownFile;
        if (opened)
            file.GetFileInfo(nullptr, nullptr, &format, nullptr);
        EXPECT_EQ(format, test.mExpected);
    }
    XMP_OptionBits flags = 0;
    EXPECT_FALSE(SXMPFiles::GetFormatInfo(kXMP_UnknownFile, &flags));
    EXPECT_TRUE(SXMPFiles::GetFormatInfo(kXMP_OggFile, &flags));
    // Compared as a whole, so an extra flag fails as well as a missing one.
    EXPECT_EQ(flags, kXMPFiles_CanInjectXMP | kXMPFiles_CanExpand | kXMPFiles_UsesSidecarXMP);
}

// For clip.flac the handler's own sidecar is clip.flac.xmp and the stem sidecar is clip.xmp. The
// stem one serves reading as long as the own one is missing, and is never written, because
// clip.ogg has the same stem and reads it too.
TEST(XMPFilesSidecarTest, WritesPathPlusXMPAndReadsAStemSidecarOnlyWhenThereIsNone)
{
    ScratchFolder folder;
    const std::string media = folder.File("clip.flac");
    const std::string sibling = folder.File("clip.ogg");
    WriteWholeFile(media, "fLaC");
    WriteWholeFile(sibling, "OggS");
    const std::string stemPacket = MakePacket("by stem");
    WriteWholeFile(folder.File("clip.xmp"), stemPacket);

    EXPECT_EQ(ReadPacket(media), stemPacket);
    std::vector<std::string> resources;
    ASSERT_TRUE(SXMPFiles::GetAssociatedResources(media, &resources));
    // The order matters in this comparison: the media first, then the sidecar in use.
    EXPECT_EQ(resources, (std::vector<std::string>{media, folder.File("clip.xmp")}));

    const std::string ours = MakePacket("ours");
    // This write creates clip.flac.xmp, and from here on the two media read different packets.
    WritePacket(media, ours);
    EXPECT_EQ(ReadWholeFile(media + ".xmp"), ours);
    EXPECT_EQ(ReadWholeFile(folder.File("clip.xmp")), stemPacket) << "the stem sidecar may be another file's";
    EXPECT_EQ(ReadPacket(media), ours);
    EXPECT_EQ(ReadPacket(sibling), stemPacket) << "two media with one stem do not share the new sidecar";
    EXPECT_EQ(ReadWholeFile(media), "fLaC");

    // Emptied so that entries of the first call cannot take part in the second comparison.
    resources.clear();
    ASSERT_TRUE(SXMPFiles::GetAssociatedResources(media, &resources));
    // Once the media has its own sidecar, the stem sidecar no longer counts as associated with it.
    EXPECT_EQ(resources, (std::vector<std::string>{media, media + ".xmp"}));
}

TEST(XMPFilesSidecarTest, AWriteThroughASymbolicLinkReplacesTheFileItNames)
{
    ScratchFolder folder;
    const std::string real = folder.File("real.jpg");
    const std::string link = folder.File("link.jpg");
    // The length is given because the literal contains a zero byte, at which a C string would end.
    WriteWholeFile(real, std::string("\xFF\xD8\xFF\xDA\x00\x02\xFF\xD9", 8));
    std::filesystem::create_symlink(real, link);

    WritePacket(link, MakePacket("through the link"));
    // A write that renames a new file onto the path it was given would turn the link into a
    // regular file and leave real.jpg unchanged. This check and the next catch both halves of
    // that.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadPacket(real), MakePacket("through the link"));
}

TEST(XMPFilesDateTest, KeepsNanosecondsAndTakesTheNewerOfMediaAndSidecar)
{
    constexpr std::time_t kEarlier = 1700000000; // 2023-11-14 22:13:20 UTC
    // Exactly one hour later, 23:13:20 on the same day. The hour alone tells which of the two
    // times was taken, and the other date fields can be fixed numbers.
    constexpr std::time_t kLater = kEarlier + 3600;
    struct Case
    {
        const char* mName;
        const char* mContent;
        bool mWithSidecar;
        std::time_t mMediaTime;
        std::time_t mSidecarTime;
        int mExpectedHour;
    };
    // The two FLAC rows swap the times of media and sidecar and both expect 23, so preferring
    // always the media or always the sidecar fails one of them.
    const Case cases[] = {
        {"a.wav", "", false, kEarlier, 0, 22},
        {"b.flac", "fLaC", true, kEarlier, kLater, 23},
        {"c.flac", "fLaC", true, kLater, kEarlier, 23},
    };
    ScratchFolder folder;
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.mName);
        const std::string path = folder.File(test.mName);
        // An empty mContent stands for kMinimalWave, whose zero bytes a const char* field could
        // not carry.
        WriteWholeFile(path, *test.mContent ? std::string(test.mContent) : kMinimalWave);
        // Has to follow the write, which itself sets the modification time to now.
        SetModificationTime(path, test.mMediaTime, 123456789);
        if (test.mWithSidecar)
        {
            WriteWholeFile(path + ".xmp", MakePacket("dated"));
            SetModificationTime(path + ".xmp", test.mSidecarTime, 123456789);
        }
        XMP_DateTime date{};
        ASSERT_TRUE(SXMPFiles::GetFileModDate(path, &date));
        EXPECT_EQ(date.year, 2023);
        EXPECT_EQ(date.month, 11);
        EXPECT_EQ(date.day, 14);
        EXPECT_EQ(date.hour, test.mExpectedHour);
        EXPECT_EQ(date.minute, 13);
        EXPECT_EQ(date.second, 20);
        EXPECT_EQ(date.nanoSecond, 123456789);
        EXPECT_EQ(date.hasTimeZone, 1);
        EXPECT_EQ(date.tzSign, kXMP_TimeIsUTC);
    }
    XMP_DateTime date{};
    // A missing path and a folder are answered with false, not with an exception.
    EXPECT_FALSE(SXMPFiles::GetFileModDate(folder.File("missing.wav"), &date));
    EXPECT_FALSE(SXMPFiles::GetFileModDate(folder.Path().string(), &date));
}

// Root may write a file whatever its mode, so asking the system for access would call every file
// writable in a build that runs as root. The cases expect the answer to follow the mode bits: of
// the file itself for wave, of the place of the sidecar for FLAC.
TEST(XMPFilesWritableTest, ReadOnlyByModeBitsEvenForAPrivilegedProcess)
{
    ScratchFolder folder;
    const std::string wave = folder.File("a.wav");
    const std::string readOnlyWave = folder.File("b.wav");
    const std::string text = folder.File("c.txt");
    WriteWholeFile(wave, kMinimalWave);
    WriteWholeFile(readOnlyWave, kMinimalWave);
    WriteWholeFile(text, "text");
    ASSERT_EQ(::chmod(readOnlyWave.c_str(), 0444), 0);

    ScratchFolder lockedFolder;
    const std::string lockedMedia = lockedFolder.File("d.flac");
    const std::string readOnlyMedia = folder.File("e.flac");
    WriteWholeFile(lockedMedia, "fLaC");
    WriteWholeFile(readOnlyMedia, "fLaC");
    ASSERT_EQ(::chmod(readOnlyMedia.c_str(), 0444), 0);
    // Done after d.flac was written, since an ordinary user cannot create a file in a folder
    // without write permission.
    ASSERT_EQ(::chmod(lockedFolder.Path().c_str(), 0555), 0);

    struct Case
    {
        std::string mPath;
        bool mAnswers;
        bool mWritable;
    };
    const Case cases[] = {
        {wave, true, true},
        {readOnlyWave, true, false},
        {readOnlyMedia, true, true}, // the sidecar is written, not the media
        {lockedMedia, true, false},  // no sidecar can be made in the folder
        {text, false, false},        // unknown format
        {folder.File("missing.wav"), false, false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.mPath);
        // Starts as the opposite of the expected value, so a call that leaves it untouched fails.
        // This also requires the unknown and missing files to set it to false.
        bool writable = !test.mWritable;
        EXPECT_EQ(SXMPFiles::IsMetadataWritable(test.mPath, &writable), test.mAnswers);
        EXPECT_EQ(writable, test.mWritable);
    }

    // The open for update agrees, and says why in a number that is not the retryable one.
    SXMPFiles file;
    EXPECT_EQ(ErrorOf([&] { file.OpenFile(readOnlyWave, kXMP_UnknownFile, kXMPFiles_OpenForUpdate); }),
              kXMPErr_FilePermission);
    EXPECT_EQ(ErrorOf([&] { file.OpenFile(folder.File("missing.wav"), kXMP_UnknownFile, kXMPFiles_OpenForUpdate); }),
              kXMPErr_NoFile);
    // Gives the folder its write permission back. If an ASSERT leaves the test earlier, the
    // ScratchFolder destructor does the same.
    ASSERT_EQ(::chmod(lockedFolder.Path().c_str(), 0755), 0);
}

// An update open holds the file against other writers until it is closed. The second writer is
// turned away at once instead of waiting, and the same object can be opened again afterwards.
TEST(XMPFilesBusyTest, ASecondWriterGetsTheRetryableErrorUntilTheFirstCloses)
{
    ScratchFolder folder;
    const std::string wave = folder.File("a.wav");
    WriteWholeFile(wave, kMinimalWave);

    SXMPFiles first;
    ASSERT_TRUE(first.OpenFile(wave, kXMP_UnknownFile, kXMPFiles_OpenForUpdate));
    SXMPFiles second;
    EXPECT_EQ(ErrorOf([&] { second.OpenFile(wave, kXMP_UnknownFile, kXMPFiles_OpenForUpdate); }),
              kXMPErr_ExternalFailure);
    // Stays open to the end of the test, so both writes must also succeed while a reader has the
    // file open.
    SXMPFiles reader;
    EXPECT_TRUE(reader.OpenFile(wave)) << "readers are not held up by a writer";

    first.PutXMP(std::string_view(MakePacket("first")));
    first.CloseFile();
    ASSERT_TRUE(second.OpenFile(wave, kXMP_UnknownFile, kXMPFiles_OpenForUpdate));
    second.PutXMP(std::string_view(MakePacket("second")));
    second.CloseFile();
    EXPECT_EQ(ReadPacket(wave), MakePacket("second"));
}

// Four threads write a shared wave file 15 times each and retry while another holds it. Between
// those writes each thread writes a JPEG of its own, so the handlers also run side by side without
// any contention.
TEST(XMPFilesBusyTest, ContendingWritersRetryAndLeaveOneWholePacket)
{
    constexpr int kWriters = 4;
    constexpr int kWritesEach = 15;
    ScratchFolder folder;
    const std::string shared = folder.File("shared.wav");
    WriteWholeFile(shared, kMinimalWave);

    std::vector<std::string> packets;
    packets.reserve(kWriters);
    // The texts have 100, 3100, 6100 and 9100 characters of 'a' to 'd'. Different letters and
    // lengths mean that a file mixed from two writers matches none of the packets.
    for (int writer = 0; writer < kWriters; ++writer)
        packets.push_back(MakePacket(std::string(100 + 3000 * writer, static_cast<char>('a' + writer))));
    std::vector<std::thread> threads;
    threads.reserve(kWriters);
    // The writer number is captured by value because the loop variable changes while the threads
    // run. The rest is captured by reference, which holds because the threads are joined before
    // those variables go.
    for (int writer = 0; writer < kWriters; ++writer)
        threads.emplace_back([&, writer] {
            const std::string own = folder.File("own" + std::to_string(writer) + ".jpg");
            WriteWholeFile(own, std::string("\xFF\xD8\xFF\xDA\x00\x02\xFF\xD9", 8));
            for (int write = 0; write < kWritesEach; ++write)
            {
                WritePacket(own, packets[writer]);
                for (;;) // the busy error passes: the other writer closes
                {
                    // A new object for each try; the continue below destroys it before the next
                    // round.
                    SXMPFiles file;
                    try
                    {
                        file.OpenFile(shared, kXMP_UnknownFile, kXMPFiles_OpenForUpdate);
                    }
                    catch (const XMP_Error& error)
                    {
                        // Any other error is a real failure. The ASSERT then ends this thread's
                        // lambda instead of retrying forever; the other threads go on.
                        ASSERT_EQ(error.GetID(), kXMPErr_ExternalFailure);
                        std::this_thread::yield();
                        continue;
                    }
                    file.PutXMP(std::string_view(packets[writer]));
                    // There is no CloseFile here: leaving the block destroys the object, and that
                    // has to end this writer's hold on the file, or the others would retry without
                    // end.
                    break;
                }
            }
            EXPECT_EQ(ReadPacket(own), packets[writer]);
        });
    // All writers must be done before the shared file is read, and before the captured locals are
    // destroyed.
    for (std::thread& thread : threads)
        thread.join();
    const std::optional<std::string> last = ReadPacket(shared);
    ASSERT_TRUE(last.has_value());
    // Which writer came last is up to the scheduler, so the test asks only that one of the four
    // packets is there complete.
    EXPECT_NE(std::find(packets.begin(), packets.end(), *last), packets.end());
}

// Misuse is answered by an error code that names its kind: BadObject for a call that the object's
// state does not allow, BadOptions for flags that contradict each other.
TEST(XMPFilesUsageTest, RefusesMisuseWithoutTouchingTheFile)
{
    ScratchFolder folder;
    const std::string wave = folder.File("a.wav");
    WriteWholeFile(wave, kMinimalWave);
    SXMPFiles file;
    EXPECT_EQ(ErrorOf([&] { file.GetXMP(); }), kXMPErr_BadObject);
    EXPECT_EQ(ErrorOf([&] { file.OpenFile(wave, kXMP_UnknownFile, kXMPFiles_OpenForRead | kXMPFiles_OpenForUpdate); }),
              kXMPErr_BadOptions);
    // Opens with the object that just refused the bad flags, so a refused open must leave it
    // usable.
    ASSERT_TRUE(file.OpenFile(wave));
    // The file opened but has no XMP, which is an answer of false and not an error.
    EXPECT_FALSE(file.GetXMP());
    EXPECT_EQ(ErrorOf([&] { file.PutXMP(std::string_view(MakePacket("read only"))); }), kXMPErr_BadObject);
    EXPECT_EQ(ReadWholeFile(wave), kMinimalWave);
}
} // namespace
