// `info --watch`: a transport stream that is still being written is described again as it grows, and the watch
// ends on its own once the file is finished.
#include "HostRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using HostTests::HostTest;
using HostTests::Outcome;
using HostTests::Quoted;
using HostTests::ReadFile;

TEST_F(HostTest, WatchesAGrowingTransportStreamUntilItIsFinished)
{
    if (Run("command -v ffmpeg").mStatus != 0)
        GTEST_SKIP() << "ffmpeg makes the stream of this test and is not installed";
    const std::string bytes =
        ReadFile(Make("whole.ts", "-f lavfi -i testsrc=size=160x120:rate=25:duration=8 -c:v mpeg2video"));
    ASSERT_FALSE(bytes.empty());

    // Written in four parts, cut anywhere, as a recorder leaves its file between two writes.
    constexpr std::size_t kParts = 4;
    const std::filesystem::path live = mScratch / "live.ts";
    const auto partEnd = [&](std::size_t inPart) {
        return inPart == kParts ? bytes.size() : bytes.size() * inPart / kParts + 31;
    };
    std::ofstream(live, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(partEnd(1)));

    Outcome outcome;
    std::thread host([&] {
        outcome = Run("cd " + Quoted(mScratch.string()) +
                      " && HOST --set GrowingFilesInterval=1 info --json --watch 120 live.ts");
    });
    for (std::size_t part = 2; part <= kParts; ++part)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        std::ofstream(live, std::ios::binary | std::ios::app)
            .write(bytes.data() + partEnd(part - 1), static_cast<std::streamsize>(partEnd(part) - partEnd(part - 1)));
    }
    host.join();

    ASSERT_EQ(outcome.mStatus, 0) << outcome.mErrors;
    std::vector<std::string> lines;
    std::istringstream text(outcome.mOutput);
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    ASSERT_GE(lines.size(), 3u) << outcome.mOutput;
    EXPECT_EQ(lines.back(), R"({"path":"live.ts","growing":false})") << "the watch has no clear end";

    std::vector<long> frames;
    const std::regex described(R"("frames":(\d+))");
    for (std::size_t at = 0; at + 1 < lines.size(); ++at)
    {
        std::smatch match;
        ASSERT_TRUE(std::regex_search(lines[at], match, described)) << lines[at];
        frames.push_back(std::stol(match[1]));
    }
    EXPECT_GE(frames.size(), 3u) << "the growth was not followed: " << outcome.mOutput;
    for (std::size_t at = 1; at < frames.size(); ++at)
        EXPECT_GT(frames[at], frames[at - 1]) << outcome.mOutput;
    EXPECT_LT(frames.front(), 100) << "the first description is not of the part written by then";
    EXPECT_EQ(frames.back(), 200) << "the finished file is not described whole";
}
} // namespace
