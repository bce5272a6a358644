// The example host's `copy`: a copy is the clip byte for byte and its path is printed; a destination that is the
// clip itself, by another spelling or through a link, is refused with the clip intact and nothing new beside it.
#include "HostRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using HostTests::HostTest;
using HostTests::Outcome;
using HostTests::Quoted;
using HostTests::ReadFile;
using ::testing::HasSubstr;

class CopyTest : public HostTest
{
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        mClip = mScratch / "clip.mp4";
        const Outcome made = Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=25:duration=2 "
                                 "-c:v mpeg4 " +
                                 Quoted(mClip.string()));
        ASSERT_EQ(made.mStatus, 0) << made.mErrors;
    }

    /// The names of the test's folder beside the host's own home, sorted.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(mScratch))
            if (entry.path().filename() != "home" && entry.path().filename() != "out" &&
                entry.path().filename() != "err")
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path mClip;
};

TEST_F(CopyTest, ACopyIsTheClipByteForByte)
{
    const fs::path copy = mScratch / "copy.mp4";
    const Outcome copied = Run("HOST copy " + Quoted(mClip.string()) + " " + Quoted(copy.string()));
    ASSERT_EQ(copied.mStatus, 0) << copied.mErrors;
    EXPECT_EQ(copied.mOutput, copy.string() + "\n");
    EXPECT_EQ(ReadFile(copy), ReadFile(mClip));
}

TEST_F(CopyTest, ADestinationThatIsTheClipIsRefused)
{
    const std::string before = ReadFile(mClip);
    fs::create_symlink(mClip, mScratch / "link.mp4");
    for (const fs::path& destination : {mClip, mScratch / "." / "clip.mp4", mScratch / "link.mp4"})
    {
        const Outcome refused = Run("HOST copy " + Quoted(mClip.string()) + " " + Quoted(destination.string()));
        EXPECT_EQ(refused.mStatus, 1) << destination;
        EXPECT_THAT(refused.mErrors, HasSubstr("0xA00F0017")) << destination;
        EXPECT_TRUE(refused.mOutput.empty()) << destination;
    }
    EXPECT_EQ(ReadFile(mClip), before);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"clip.mp4", "link.mp4"}));
}
} // namespace
