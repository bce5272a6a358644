// `info --watch`: a transport stream that ffmpeg is still writing is described again as it grows, and the watch
// ends on its own once the file is finished.
#include "HostRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using HostTests::HostTest;
using HostTests::Quoted;

TEST_F(HostTest, WatchesATransportStreamThatFFmpegIsWritingUntilItIsFinished)
{
    if (Run("command -v ffmpeg").mStatus != 0)
        GTEST_SKIP() << "ffmpeg writes the stream of this test and is not installed";
    constexpr int kSeconds = 6;
    constexpr int kRate = 25;
    const std::string kFinished = "ffmpeg finished: 0";

    // ffmpeg writes at the pace of the picture, flushing every packet, as a recorder does; once it has ended it
    // puts its line among the watch's, so that the output tells what was printed while the file was written. The
    // watch starts once a few frames are on disk. Each step has a time limit, and the watch's own ends it with
    // "growing":true, so that a stuck step fails the test instead of holding it.
    const std::string writer =
        "{ timeout 60 ffmpeg -nostdin -v error -re -f lavfi -i testsrc=size=160x120:rate=" + std::to_string(kRate) +
        ":duration=" + std::to_string(kSeconds) +
        " -c:v mpeg2video -flush_packets 1 live.ts; echo \"ffmpeg finished: $?\"; } &";
    const std::string untilFramesAreOnDisk =
        "for tick in $(seq 300); do [ \"$(stat -c %s live.ts 2>/dev/null || echo 0)\" -ge 16384 ] && break; sleep 0.1; "
        "done";
    const std::string watch = "HOST --set GrowingFilesInterval=1 info --json --watch 60 live.ts";
    const HostTests::Outcome outcome = Run("cd " + Quoted(mScratch.string()) + " || exit 1\n" + writer + "\n" +
                                           untilFramesAreOnDisk + "\n" + watch + "; watched=$?\nwait\nexit $watched");
    ASSERT_EQ(outcome.mStatus, 0) << outcome.mErrors;

    std::vector<std::string> lines;
    std::istringstream text(outcome.mOutput);
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    const std::size_t finished = std::find(lines.begin(), lines.end(), kFinished) - lines.begin();
    ASSERT_LT(finished, lines.size()) << "ffmpeg did not write the whole stream: " << outcome.mOutput;
    EXPECT_LT(finished + 1, lines.size()) << "the watch ended before ffmpeg had finished the file";
    EXPECT_EQ(lines.back(), R"({"path":"live.ts","growing":false})") << "the watch has no clear end";

    std::vector<long> frames;
    std::size_t whileWritten = 0;
    const std::regex described(R"("frames":(\d+))");
    for (std::size_t at = 0; at + 1 < lines.size(); ++at)
    {
        if (at == finished)
            continue;
        std::smatch match;
        ASSERT_TRUE(std::regex_search(lines[at], match, described)) << lines[at];
        frames.push_back(std::stol(match[1]));
        whileWritten += at < finished ? 1 : 0;
    }
    ASSERT_GE(whileWritten, 2u) << "the growth was not followed while ffmpeg wrote: " << outcome.mOutput;
    for (std::size_t at = 1; at < frames.size(); ++at)
        EXPECT_GT(frames[at], frames[at - 1]) << outcome.mOutput;
    EXPECT_EQ(frames.back(), kSeconds * kRate) << "the finished file is not described whole";
}
} // namespace
