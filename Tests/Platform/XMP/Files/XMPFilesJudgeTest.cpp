// Our packets against independent tools: exiftool reads what we write and we read what it writes, foreign
// properties survive our writes, and ffmpeg decodes the same media after every write.
#include "XMPFilesTestSupport.h"

#include "XMP/XMPMeta.h"
#include "XMP/XMPNamespaces.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace XMPFilesTest;

namespace
{
// Each row drives every TEST_P below once. The two tool flags only switch off the checks a judge
// cannot make, while mSidecar also decides which file the judges look at.
struct FormatCase
{
    Media mMedia;
    XMP_FileFormat mFormat;
    bool mSidecar;
    bool mExiftoolWrites;  // exiftool cannot write RIFF wave files
    bool mFFprobeShowsXMP; // ffprobe exports the XMP of movies
};

// gtest demands unique names of letters, digits and underscores here. MP4 becomes "Mp4"; a second
// row with the same extension, such as BroadcastWAV beside WAV, would clash on "Wav".
std::string CaseName(const testing::TestParamInfo<FormatCase>& inInfo)
{
    std::string name = ExtensionOf(inInfo.param.mMedia);
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}

const FormatCase kFormats[] = {
    {Media::MP4, kXMP_MPEG4File, false, true, true},  {Media::MOV, kXMP_MOVFile, false, true, true},
    {Media::M4A, kXMP_M4AFile, false, true, true},    {Media::WAV, kXMP_WAVFile, false, false, false},
    {Media::JPEG, kXMP_JPEGFile, false, true, false}, {Media::PNG, kXMP_PNGFile, false, true, false},
    {Media::MKV, kXMP_MKVFile, true, true, false},
};

// Each test works on its own copy of the fixture in its own folder, so a write in one test cannot
// reach another. SetUp skips or fails before the body runs, so the bodies can take mMedia and both
// tools as given.
class XMPFilesJudgeTest : public testing::TestWithParam<FormatCase>
{
protected:
    void SetUp() override
    {
        if (!HasTool("ffmpeg") || !HasTool("exiftool"))
            GTEST_SKIP() << "ffmpeg and exiftool are the judges of these tests and one of them is not installed";
        mMedia = MakeMedia(GetParam().mMedia, mFolder);
        ASSERT_FALSE(mMedia.empty()) << "ffmpeg could not make the fixture";
    }

    /// Where exiftool finds the XMP: the media itself, or the sidecar.
    std::string XMPHolder() const { return GetParam().mSidecar ? mMedia + ".xmp" : mMedia; }

    // With -b exiftool prints the stored packet bytes unformatted, which lets the tests compare
    // whole packets rather than single properties.
    std::string ExiftoolPacket() const { return RunCommand("exiftool -xmp -b " + Quote(XMPHolder())).mOutput; }
    std::string ExiftoolTag(const std::string& inTag) const
    {
        // -s3 prints the bare value without a tag name. The line end after it has to go before the
        // value can be compared with ==.
        std::string value = RunCommand("exiftool -s3 -" + inTag + " " + Quote(XMPHolder())).mOutput;
        while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
            value.pop_back();
        return value;
    }

    ScratchFolder mFolder;
    std::string mMedia;
};

TEST_P(XMPFilesJudgeTest, ReportsTheFormatItDetects)
{
    SXMPFiles file;
    ASSERT_TRUE(file.OpenFile(mMedia));
    // Starts as unknown so that a GetFileInfo that leaves it alone fails the comparison below.
    XMP_FileFormat format = kXMP_UnknownFile;
    XMP_OptionBits handlerFlags = 0;
    ASSERT_TRUE(file.GetFileInfo(nullptr, nullptr, &format, &handlerFlags));
    EXPECT_EQ(format, GetParam().mFormat);
    // Both sides are reduced to bool: the flag must be set for MKV and clear for the formats that
    // embed their packet.
    EXPECT_EQ((handlerFlags & kXMPFiles_UsesSidecarXMP) != 0, GetParam().mSidecar);
    EXPECT_NE(handlerFlags & kXMPFiles_CanInjectXMP, 0u);
    EXPECT_NE(handlerFlags & kXMPFiles_CanExpand, 0u);
}

TEST_P(XMPFilesJudgeTest, ExiftoolReadsEachWriteAndTheMediaStaysTheSame)
{
    // Taken before the first write, so each later checksum is held against the untouched media and
    // not against the result of an earlier write.
    const std::string original = DecodedChecksum(mMedia);
    // First into a file without XMP, then a larger packet, then a smaller one.
    for (const std::string& text : {std::string("first"), std::string(20000, 'L'), std::string("s")})
    {
        // The sizes are 5, 20000 and 1, enough to tell in a failure message which of the three
        // writes went wrong.
        SCOPED_TRACE(text.size());
        const std::string packet = MakePacket(text);
        WritePacket(mMedia, packet);
        // Byte equality after the third write also shows that nothing of the 20000-character
        // packet is left behind the short one.
        EXPECT_EQ(ExiftoolPacket(), packet);
        // ReadPacket answers an optional; an empty one compares unequal to the packet, so a lost
        // packet fails here without a separate check.
        EXPECT_EQ(ReadPacket(mMedia), packet);
        EXPECT_EQ(DecodedChecksum(mMedia), original);
        if (GetParam().mFFprobeShowsXMP)
        {
            const std::string tags = RunCommand("ffprobe -v error -export_xmp 1 -show_entries format_tags=xmp -of "
                                                "default=nw=1 " +
                                                Quote(mMedia))
                                         .mOutput;
            // The test texts hold no characters that XML escapes, so the element can be searched
            // for literally. The message is cut to 300 characters because the second packet has
            // over 20000.
            EXPECT_NE(tags.find("<dc:source>" + text + "</dc:source>"), std::string::npos) << tags.substr(0, 300);
        }
    }
}

TEST_P(XMPFilesJudgeTest, ReadsWhatExiftoolWroteAndKeepsItsProperties)
{
    const std::string original = DecodedChecksum(mMedia);
    // Into the pristine file, so that exiftool picks the place (moov/udta/XMP_ in a QuickTime movie).
    if (GetParam().mExiftoolWrites)
    {
        // For MKV the holder is clip.mkv.xmp, which does not exist yet, so exiftool creates it.
        // -overwrite_original keeps exiftool from leaving a backup copy beside the file.
        ASSERT_EQ(
            RunCommand("exiftool -q -overwrite_original -XMP-dc:Title=FromExiftool " + Quote(XMPHolder())).mStatus, 0);
    }
    else
    {
        // exiftool cannot write this format: it makes the foreign packet on its own and we carry it into the file.
        const std::string foreign = mFolder.File("foreign.xmp");
        ASSERT_EQ(RunCommand("exiftool -q -XMP-dc:Title=FromExiftool " + Quote(foreign)).mStatus, 0);
        WritePacket(mMedia, ReadWholeFile(foreign));
    }

    SXMPFiles reader;
    // One update handle does both the read and the write, so the packet put back is the parsed
    // foreign one with a change, not a new one.
    ASSERT_TRUE(reader.OpenFile(mMedia, kXMP_UnknownFile, kXMPFiles_OpenForUpdate));
    SXMPMeta xmp;
    ASSERT_TRUE(reader.GetXMP(&xmp));
    std::string title;
    // dc:title is a language alternative, so it is asked for by its x-default item and not as a
    // plain property.
    EXPECT_TRUE(xmp.GetLocalizedText(kXMP_NS_DC, "title", "", "x-default", nullptr, &title, nullptr));
    EXPECT_EQ(title, "FromExiftool");

    // Only dc:source is set on the object that was read. The 5000 characters also make the packet
    // grow past what exiftool wrote.
    xmp.SetProperty(kXMP_NS_DC, "source", std::string(5000, 'g'));
    reader.PutXMP(xmp);
    // The file is closed before the tools below open it, so they judge a finished write.
    reader.CloseFile();

    EXPECT_EQ(ExiftoolTag("XMP-dc:Title"), "FromExiftool");
    EXPECT_EQ(ExiftoolTag("XMP-dc:Source"), std::string(5000, 'g'));
    // Our reader and exiftool must find the same bytes. If the write had added a second packet
    // instead of replacing exiftool's, the two could disagree.
    EXPECT_EQ(ReadPacket(mMedia), ExiftoolPacket());
    EXPECT_EQ(DecodedChecksum(mMedia), original);
}

TEST_P(XMPFilesJudgeTest, KeepsPermissions)
{
    const std::string holder = XMPHolder();
    // This first write creates the sidecar in the MKV case; without it the chmod below would have
    // no file to act on.
    WritePacket(mMedia, MakePacket("before"));
    // 0640 differs from the 0644 that a new file gets under the common umask of 022, so a
    // replacement that forgets the mode is noticed.
    ASSERT_EQ(::chmod(holder.c_str(), 0640), 0);
    WritePacket(mMedia, MakePacket(std::string(9000, 'p')));
    struct stat status
    {
    };
    ASSERT_EQ(::stat(holder.c_str(), &status), 0);
    // The mask drops the file type bits of st_mode and keeps the permission, setuid, setgid and
    // sticky bits.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

INSTANTIATE_TEST_SUITE_P(Formats, XMPFilesJudgeTest, testing::ValuesIn(kFormats), CaseName);

// The time reference stands in the bext chunk that ffmpeg wrote, while MakePacket sets only
// dc:source. It can therefore show up only if the handler merges the chunk into the XMP it
// answers, which kXMPFiles_OpenOnlyXMP turns off.
TEST(XMPFilesWaveTest, ShowsTheBroadcastTimeReference)
{
    if (!HasTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg makes the fixture of this test and is not installed";
    ScratchFolder folder;
    const std::string wave = MakeMedia(Media::BroadcastWAV, folder);
    WritePacket(wave, MakePacket("with bext"));

    for (const auto& [flags, expected] :
         {std::pair{kXMPFiles_OpenForRead, true}, std::pair{kXMPFiles_OpenForRead | kXMPFiles_OpenOnlyXMP, false}})
    {
        SXMPFiles file;
        ASSERT_TRUE(file.OpenFile(wave, kXMP_UnknownFile, flags));
        SXMPMeta xmp;
        ASSERT_TRUE(file.GetXMP(&xmp));
        std::string reference;
        // The found flag itself is compared, so the second round demands that the property is
        // absent and not merely empty.
        EXPECT_EQ(xmp.GetProperty(kXMP_NS_BWF, "timeReference", &reference, nullptr), expected);
        if (expected)
        {
            EXPECT_EQ(reference, "48000");
        }
        std::string source;
        // The packet's own property must be there in both rounds, which shows that the merge adds
        // to the stored packet and does not replace it.
        EXPECT_TRUE(xmp.GetProperty(kXMP_NS_DC, "source", &source, nullptr));
    }
}
} // namespace
