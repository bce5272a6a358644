// A write that fails at any file-system call, or stops there as though the process had died, leaves the file with
// its old packet or the new one and its media decoding as before; the next write then succeeds.
#include "XMPFilesTestSupport.h"

#include "XMP/Files/XMPFileIO.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace XMPFilesTest;
namespace fs = std::filesystem;

namespace
{
/// Far more calls than any write of these small fixtures makes.
constexpr std::uint32_t kCallLimit = 400;

enum class Change
{
    Grow,   // a larger packet than the file holds: new space at the end of a movie or wave file
    Shrink, // a smaller packet, after the file was left with free space from an earlier larger one
};

struct FaultCase
{
    Media mMedia;
    Change mChange;
    XMPFileIO::Faults::Mode mMode;
};

std::string CaseName(const testing::TestParamInfo<FaultCase>& inInfo)
{
    std::string name = ExtensionOf(inInfo.param.mMedia);
    name += inInfo.param.mMedia == Media::BroadcastWAV ? "Bext" : "";
    name += inInfo.param.mChange == Change::Grow ? "_Grow" : "_Shrink";
    name += inInfo.param.mMode == XMPFileIO::Faults::Mode::FailOnce ? "_FailOnce" : "_Stop";
    return name;
}

std::vector<FaultCase> AllCases()
{
    std::vector<FaultCase> cases;
    for (const Media media : {Media::MP4, Media::MOV, Media::BroadcastWAV, Media::JPEG, Media::PNG, Media::MKV})
        for (const Change change : {Change::Grow, Change::Shrink})
            for (const auto mode : {XMPFileIO::Faults::Mode::FailOnce, XMPFileIO::Faults::Mode::FailFromThenOn})
                cases.push_back({media, change, mode});
    return cases;
}

void CopyFolder(const ScratchFolder& inFrom, const ScratchFolder& inTo)
{
    for (const fs::directory_entry& entry : fs::directory_iterator(inFrom.Path()))
        fs::copy_file(entry.path(), inTo.Path() / entry.path().filename());
}

bool HasTemporaryFiles(const ScratchFolder& inFolder)
{
    for (const fs::directory_entry& entry : fs::directory_iterator(inFolder.Path()))
        if (entry.path().extension() == ".tmp")
            return true;
    return false;
}

class XMPFilesFaultTest : public testing::TestWithParam<FaultCase>
{
protected:
    void TearDown() override { XMPFileIO::Faults::Disarm(); }
};

TEST_P(XMPFilesFaultTest, EveryFailedCallLeavesTheOldOrTheNewPacket)
{
    if (!HasTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg makes the fixtures and judges the media of this test and is not installed";
    const FaultCase& test = GetParam();

    ScratchFolder start;
    const std::string startMedia = MakeMedia(test.mMedia, start);
    ASSERT_FALSE(startMedia.empty());
    const std::string original = DecodedChecksum(startMedia);
    const std::string oldPacket = MakePacket(std::string(3000, 'o'));
    WritePacket(startMedia, MakePacket(std::string(6000, 'x')));
    WritePacket(startMedia, oldPacket);
    if (test.mChange == Change::Shrink)
    {
        WritePacket(startMedia, MakePacket(std::string(30000, 'b')));
        WritePacket(startMedia, oldPacket);
    }
    const std::string newPacket = MakePacket(std::string(test.mChange == Change::Grow ? 40000 : 100, 'n'));
    const std::string name = fs::path(startMedia).filename().string();

    bool completed = false;
    for (std::uint32_t call = 1; call <= kCallLimit && !completed; ++call)
    {
        SCOPED_TRACE("failing call " + std::to_string(call));
        ScratchFolder work;
        CopyFolder(start, work);
        const std::string media = work.File(name);

        {
            SXMPFiles file;
            ASSERT_TRUE(file.OpenFile(media, kXMP_UnknownFile, kXMPFiles_OpenForUpdate));
            XMPFileIO::Faults::Arm(call, test.mMode);
            try
            {
                file.PutXMP(std::string_view(newPacket));
            }
            catch (const XMP_Error& error)
            {
                EXPECT_NE(error.GetID(), kXMPErr_ExternalFailure) << "an I/O error is not a passing condition";
            }
            completed = !XMPFileIO::Faults::HasFired();
            XMPFileIO::Faults::Disarm();
        }

        std::optional<std::string> packet;
        ASSERT_NO_THROW(packet = ReadPacket(media));
        if (completed)
        {
            EXPECT_EQ(packet, newPacket);
        }
        else
        {
            EXPECT_TRUE(packet == oldPacket || packet == newPacket) << (packet ? packet->substr(0, 200) : "no packet");
        }
        EXPECT_EQ(DecodedChecksum(media), original);
        if (test.mMode == XMPFileIO::Faults::Mode::FailOnce)
        {
            EXPECT_FALSE(HasTemporaryFiles(work)) << "a failed write cleans up after itself";
        }

        // Whatever the stop left behind, the next write goes through.
        ASSERT_NO_THROW(WritePacket(media, MakePacket("after")));
        EXPECT_EQ(ReadPacket(media), MakePacket("after"));
    }
    EXPECT_TRUE(completed) << "the write never got through";
}

INSTANTIATE_TEST_SUITE_P(Formats, XMPFilesFaultTest, testing::ValuesIn(AllCases()), CaseName);
} // namespace
