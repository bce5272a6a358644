// Reads by path: from a queued write, from the file, from a custom provider; the IDs a read adds; the format cache
// and the file dates.
#include "MetadataTestSupport.h"

#include "Core/GeneralResults.h"
#include "Importer/Metadata/MetadataQueueState.h"
#include "ML/Inc/Importer/CustomMetadata.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "PluginSupport/SDKErrors.h"
#include "XMP/Files/XMPFileIO.h"

#include <gmock/gmock.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

namespace MetadataTest
{
namespace
{
using ML::MetadataManager::GetPendingWriteCount;
using ML::MetadataManager::ReadMetadata;
using ML::MetadataManager::UnquietPeriodBegin;
using ML::MetadataManager::UnquietPeriodEnd;

// Adds to the common fixture a read that returns all its outputs together, and control over a
// file's modification time, on which the format detection and file dates depend.
class ReadByPathTest : public MetadataTestBase
{
protected:
    struct Read
    {
        noxcore::Result mResult = 0;
        MF::BinaryData mPacket;
        bool mWritable = false;
    };
    // Passing true for inAllowIDWrite lets the read queue the IDs it adds for writing into the
    // file; with false they appear only in the returned packet.
    static Read ReadPath(const UTF16String& inPath, bool inAllowIDWrite)
    {
        Read read;
        // Starts as true because a successful read must set it to false. After a failed read it is
        // not checked.
        bool noContentState = true;
        read.mResult = ReadMetadata(inPath, inAllowIDWrite, read.mPacket, &read.mWritable, &noContentState);
        if (noxcore::Succeeded(read.mResult))
        {
            EXPECT_FALSE(noContentState);
        }
        return read;
    }
    static std::string Title(const MF::BinaryData& inPacket)
    {
        const std::string text = inPacket.AsText();
        SXMPMeta xmp(text.data(), text.size());
        std::string title;
        xmp.GetLocalizedText(kXMP_NS_DC, "title", "", "x-default", nullptr, &title, nullptr);
        return title;
    }
    static void SetModificationTime(const std::filesystem::path& inPath, std::time_t inSeconds)
    {
        // Access and modification time are both set, with zero nanoseconds, so that setting the
        // same second twice gives exactly the same time.
        const timespec times[2] = {{inSeconds, 0}, {inSeconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, inPath.c_str(), times, 0), 0);
    }
};

TEST_F(ReadByPathTest, AnswersFromAQueuedWriteUntilTheFileChangesOnDisk)
{
    const UTF16String clip = MakeWave("clip.wav");
    // Holds the write in the queue while the reads below run; otherwise it could reach the file
    // first and the test would no longer show where the answer came from.
    UnquietPeriodBegin(clip);
    ASSERT_EQ(Write(clip, PacketWithTitle("queued")), 0);
    const std::string before = ReadBytes(ToPath(clip));

    const Read queued = ReadPath(clip, true);
    EXPECT_EQ(queued.mResult, 0);
    // The packet is the queued one byte for byte: no IDs were added, although this read was
    // allowed to write them.
    EXPECT_EQ(queued.mPacket.AsText(), PacketWithTitle("queued"));
    EXPECT_TRUE(queued.mWritable);
    EXPECT_EQ(ReadBytes(ToPath(clip)), before);

    // A write that expects the file as it was long ago is stale: the read goes to the file.
    XMPDate longAgo{};
    // The structure is zeroed first, and hasDate marks year, month and day as set; the time of day
    // stays unset.
    longAgo.year = 2000;
    longAgo.month = 1;
    longAgo.day = 1;
    longAgo.hasDate = 1;
    ASSERT_EQ(Write(clip, PacketWithTitle("stale"), nullptr, &longAgo), 0);
    // The new file has no title, so an empty one proves that the file answered. "stale" or
    // "queued" would mean that a pending write did.
    EXPECT_EQ(Title(ReadPath(clip, false).mPacket), "");
    UnquietPeriodEnd(clip);
}

TEST_F(ReadByPathTest, IDsOfAFileThatMayNotBeWrittenAreTheSameOnEveryRead)
{
    const UTF16String clip = MakeWave("clip.wav");
    const std::string before = ReadBytes(ToPath(clip));

    // Neither read may store its IDs, so they can only agree if they come out the same each time
    // they are made.
    const Read first = ReadPath(clip, false);
    const Read second = ReadPath(clip, false);
    ASSERT_EQ(first.mResult, 0);
    EXPECT_TRUE(first.mWritable);
    const std::string documentID = PropertyOf(first.mPacket, kXMP_NS_XMP_MM, "DocumentID");
    EXPECT_FALSE(documentID.empty());
    EXPECT_EQ(PropertyOf(second.mPacket, kXMP_NS_XMP_MM, "DocumentID"), documentID);
    EXPECT_EQ(PropertyOf(second.mPacket, kXMP_NS_XMP_MM, "InstanceID"),
              PropertyOf(first.mPacket, kXMP_NS_XMP_MM, "InstanceID"));
    EXPECT_EQ(GetPendingWriteCount(), 0u);
    // An empty count alone would not show a write already under way, so a full pass runs before
    // the bytes are compared.
    Flush();
    EXPECT_EQ(ReadBytes(ToPath(clip)), before) << "a read without permission changed the file";

    // Another file gets other IDs.
    EXPECT_NE(PropertyOf(ReadPath(MakeWave("other.wav"), false).mPacket, kXMP_NS_XMP_MM, "DocumentID"), documentID);
}

TEST_F(ReadByPathTest, IDsOfAWritableFileAreQueuedForWritingBack)
{
    const UTF16String clip = MakeWave("clip.wav");
    int completions = 0;
    // The routine refers to a local counter, so it has to be removed before the test ends; that
    // happens right after the wait.
    ML::MetadataManager::SetWriteCompletionRoutine([&](const UTF16String&, int inResult, int) {
        EXPECT_EQ(inResult, 0);
        ++completions;
    });

    const Read read = ReadPath(clip, true);
    ASSERT_EQ(read.mResult, 0);
    const std::string documentID = PropertyOf(read.mPacket, kXMP_NS_XMP_MM, "DocumentID");
    // Waits until the IDs are in the file, as the second read is meant to find them there and not
    // in the queue.
    ASSERT_TRUE(PumpUntil([&] { return completions == 1; }));
    ML::MetadataManager::SetWriteCompletionRoutine({});

    // The file now holds the IDs, so the next read adds none and queues nothing.
    const Read again = ReadPath(clip, true);
    EXPECT_EQ(PropertyOf(again.mPacket, kXMP_NS_XMP_MM, "DocumentID"), documentID);
    EXPECT_EQ(GetPendingWriteCount(), 0u);
}

TEST_F(ReadByPathTest, FilesThatCannotBeReadGiveAnErrorAndLeaveThePacket)
{
    const std::filesystem::path damaged = mFolder / "damaged.wav";
    // The size field holds 0x7FFFFFFF, about 2 GB, in a file of 16 bytes. The length is passed
    // explicitly and covers the header up to the end of "fmt ".
    std::ofstream(damaged, std::ios::binary) << std::string("RIFF\xff\xff\xff\x7fWAVEfmt ", 16);
    // A sound file whose packet is cut off: read as empty, its metadata would be replaced by the IDs written back.
    const std::filesystem::path cutPacket = ToPath(MakeWave("cut-packet.wav"));
    // Sixty bytes end in the middle of the packet. The number is even, so the chunk needs no
    // padding byte, and it fits in the lowest byte of the chunk size.
    const std::string cut = PacketWithTitle("kept").substr(0, 60);
    std::string cutFile =
        ReadBytes(cutPacket) + "_PMX" + std::string(1, static_cast<char>(cut.size())) + std::string(3, '\0') + cut;
    // The RIFF size leaves out its own 8-byte header. The wave has 444 bytes and the added chunk 4
    // + 4 + 60, together 512, so the field becomes 504, written as F8 01 00 00. With the old 436
    // the new chunk would lie outside the RIFF data.
    const std::uint32_t riffSize = static_cast<std::uint32_t>(cutFile.size() - 8);
    for (int byte = 0; byte < 4; ++byte)
        cutFile[4 + byte] = static_cast<char>(riffSize >> (8 * byte));
    std::ofstream(cutPacket, std::ios::binary) << cutFile;

    for (const std::filesystem::path& path : {damaged, cutPacket, mFolder / "missing.wav"})
    {
        SCOPED_TRACE(path.string());
        // The packet and both flags start with values a failed read must not be mistaken for: the
        // packet has to stay, while writable has to turn false.
        MF::BinaryData packet = MF::BinaryData::FromText("untouched");
        bool writable = true;
        bool noContentState = true;
        EXPECT_EQ(ReadMetadata(noxcore::utility::UTF8to16(path.string()), true, packet, &writable, &noContentState),
                  ML::kResultUnsupported);
        EXPECT_EQ(packet.AsText(), "untouched");
        EXPECT_FALSE(writable);
    }
    // Runs whatever the reads may have queued, so that the comparison after it would catch a write
    // into the cut file.
    Flush();
    EXPECT_EQ(ReadBytes(cutPacket), cutFile) << "a read wrote into a file whose packet it could not read";
}

TEST_F(ReadByPathTest, ADamagedFileIsNamedInTheWarningWhileAMissingOneIsNot)
{
    const std::filesystem::path damaged = mFolder / "damaged clip.wav";
    std::ofstream(damaged, std::ios::binary) << std::string("RIFF\xff\xff\xff\x7fWAVEfmt ", 16);
    // Both texts are filled beforehand, so the checks can tell whether a read replaced the
    // warning, the error or neither.
    ML::SDKErrors::SetSDKWarningString(u"earlier warning");
    ML::SDKErrors::SetSDKErrorString(u"earlier error", {});

    MF::BinaryData packet;
    bool writable = false;
    bool noContentState = false;
    EXPECT_EQ(ReadMetadata(noxcore::utility::UTF8to16((mFolder / "missing.wav").string()), false, packet, &writable,
                           &noContentState),
              ML::kResultUnsupported);
    EXPECT_EQ(ML::SDKErrors::GetSDKWarningString(), u"earlier warning") << "a missing file is not a damaged one";

    EXPECT_EQ(ReadMetadata(noxcore::utility::UTF8to16(damaged.string()), false, packet, &writable, &noContentState),
              ML::kResultUnsupported);
    // The warning names the file without its folder.
    EXPECT_EQ(ML::SDKErrors::GetSDKWarningString(),
              u"File importer detected an inconsistency in the file structure of damaged clip.wav.  Reading and "
              u"writing this file's metadata (XMP) has been disabled.");
    EXPECT_EQ(ML::SDKErrors::GetSDKErrorString(), u"earlier error") << "the warning replaced the error text";
    // These texts outlive the test, so they are emptied for the tests that follow.
    ML::SDKErrors::SetSDKWarningString({});
    ML::SDKErrors::ClearSDKErrorString();
}

TEST_F(ReadByPathTest, TheFormatIsDetectedAgainOnlyWhenTheModificationTimeChanges)
{
    const std::filesystem::path path = mFolder / "clip.wav";
    std::ofstream(path) << "not a wave yet";
    SetModificationTime(path, 1700000000);
    const UTF16String clip = noxcore::utility::UTF8to16(path.string());
    EXPECT_EQ(ML::MetadataManager::GetXMPFormat(clip), kXMP_UnknownFile);

    // New content under the old time is not looked at again; a new time is.
    MakeWave("clip.wav");
    // Writing the wave gave the file a new time; putting the old one back hides the change, so the
    // earlier answer is still returned.
    SetModificationTime(path, 1700000000);
    EXPECT_EQ(ML::MetadataManager::GetXMPFormat(clip), kXMP_UnknownFile);
    SetModificationTime(path, 1700000100);
    EXPECT_EQ(ML::MetadataManager::GetXMPFormat(clip), kXMP_WAVFile);
    EXPECT_TRUE(ML::MetadataManager::PathSupportsXMP(clip));
}

TEST_F(ReadByPathTest, AFileThatCouldNotBeOpenedIsDetectedAgainAtTheSameModificationTime)
{
    MakeWave("clip.wav");
    const UTF16String clip = noxcore::utility::UTF8to16((mFolder / "clip.wav").string());
    // The first file call of the detection, its open, fails as it does at a descriptor limit.
    XMPFileIO::Faults::Arm(1, XMPFileIO::Faults::Mode::FailOnce);
    EXPECT_EQ(ML::MetadataManager::GetXMPFormat(clip), kXMP_UnknownFile);
    // Shows that the unknown format came from the injected failure and not from the content of the
    // file.
    EXPECT_TRUE(XMPFileIO::Faults::HasFired());
    XMPFileIO::Faults::Disarm();
    // The modification time has not changed since the failed attempt, so a remembered answer would
    // still be unknown here. A file that was opened and not recognised is remembered; one that
    // could not be opened is not.
    EXPECT_EQ(ML::MetadataManager::GetXMPFormat(clip), kXMP_WAVFile) << "the failure stuck to the file";
}

TEST_F(ReadByPathTest, AFileDateIsTakenHalfAMinuteEarlyWithinItsMonth)
{
    const std::filesystem::path notes = mFolder / "notes.txt";
    std::ofstream(notes) << "text";
    // Local time 00:00:10 on 1 May 2024. The -1 in tm_isdst lets mktime work out daylight saving
    // itself, so the test holds in any time zone.
    std::tm local{};
    local.tm_year = 2024 - 1900;
    local.tm_mon = 4; // May
    local.tm_mday = 1;
    local.tm_sec = 10;
    local.tm_isdst = -1;
    SetModificationTime(notes, std::mktime(&local));

    const XMPDate date = ML::MetadataManager::GetFileXMPDate(noxcore::utility::UTF8to16(notes.string()));
    EXPECT_EQ(date.year, 2024);
    EXPECT_EQ(date.month, 5);
    // Thirty seconds before 00:00:10 is 23:59:40 on the day before. The day drops from 1 to 0
    // while the month stays 5, so the result is not 30 April and callers must expect a day of 0.
    EXPECT_EQ(date.day, 0);
    EXPECT_EQ(date.hour, 23);
    EXPECT_EQ(date.minute, 59);
    EXPECT_EQ(date.second, 40);
    // A file that does not exist gives a zeroed date, not an error.
    EXPECT_EQ(ML::MetadataManager::GetFileXMPDate(noxcore::utility::UTF8to16((mFolder / "none").string())), XMPDate{});
}

TEST_F(ReadByPathTest, PartNamesFollowTheKnownNamespaces)
{
    EXPECT_EQ(ML::MetadataManager::MakeMetadataPartID({.mNamespaceURI = kXMP_NS_DC, .mPropertyName = "title"}),
              "/metadata/dc/title");
    // Without a known prefix for the namespace, the property name is dropped too, and the part
    // stands for the metadata as a whole.
    EXPECT_EQ(ML::MetadataManager::MakeMetadataPartID(
                  {.mNamespaceURI = "http://example.com/unregistered/", .mPropertyName = "x"}),
              "/metadata");
}

TEST(IDWriteBackTest, OnlyAWritableFileThatIsNotGrowingIsWrittenInto)
{
    struct Case
    {
        // The inputs: whether the file lacks IDs, whether the caller allows writing, whether the
        // file is still growing, and what the target answers when asked if it is writable.
        bool needsIDs, mayWrite, growing, targetWritable;
        // The expected plan: queue the IDs for the file, or stamp them into the returned packet,
        // and whether the target had to be asked. No case expects both queue and stamp, and a file
        // that needs no IDs gets neither.
        bool queue, stamp, targetAsked;
    };
    const Case cases[] = {
        {false, true, false, true, false, false, false},
        {true, true, false, true, true, false, true},
        {true, true, false, false, false, true, true},
        {true, false, false, true, false, true, false},
        // A file being recorded is never written: its IDs go into the returned packet.
        {true, true, true, true, false, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.needsIDs << c.mayWrite << c.growing << c.targetWritable);
        // Records whether the decision called the function at all. It may do so only when IDs are
        // needed, writing is allowed and the file is not growing; in the other cases the answer is
        // settled without looking at the target.
        bool asked = false;
        const auto plan = ML::MetadataManager::detail::DecideIDWriteBack(c.needsIDs, c.mayWrite, c.growing, [&] {
            asked = true;
            return c.targetWritable;
        });
        EXPECT_EQ(plan.mQueue, c.queue);
        EXPECT_EQ(plan.mStamp, c.stamp);
        EXPECT_EQ(asked, c.targetAsked);
    }
}
} // namespace
} // namespace MetadataTest
