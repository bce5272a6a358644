// The example host's `frames`: frames asked for in any order come out as ffmpeg decodes them front to back, in
// the clip's own format byte for byte, and in BGRA within the rounding of ffmpeg's own conversion; variable-rate
// video gives the picture showing at each frame's time; numbered stills play as a clip; a damaged stream gives an
// error for the frames it cannot deliver and the right picture for the others.
#include "HostRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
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

/// The bytes of one frame in ffmpeg's raw form of the pixel format.
std::size_t FrameBytes(int inWidth, int inHeight, const std::string& inPixelFormat)
{
    const std::size_t pixels = static_cast<std::size_t>(inWidth) * static_cast<std::size_t>(inHeight);
    if (inPixelFormat == "bgra" || inPixelFormat == "rgba")
        return pixels * 4;
    const std::size_t chroma =
        static_cast<std::size_t>((inWidth + 1) / 2) * static_cast<std::size_t>((inHeight + 1) / 2);
    return pixels + 2 * chroma;
}

/// The largest difference between two frames' bytes.
int LargestDifference(const std::string& inA, const std::string& inB)
{
    int largest = 0;
    for (std::size_t at = 0; at < std::min(inA.size(), inB.size()); ++at)
        largest =
            std::max(largest, std::abs(static_cast<unsigned char>(inA[at]) - static_cast<unsigned char>(inB[at])));
    return largest;
}

class FramesTest : public HostTest
{
protected:
    /// ffmpeg's own decode of the whole clip, front to back, every picture once, as raw frames of the format.
    std::vector<std::string> FFmpegFrames(const fs::path& inClip, const std::string& inPixelFormat, int inWidth,
                                          int inHeight)
    {
        const fs::path raw = mScratch / "ffmpeg.raw";
        const Outcome decoded =
            Run("ffmpeg -v error -y -i " + Quoted(inClip.string()) + " -fps_mode passthrough -f rawvideo -pix_fmt " +
                inPixelFormat + " " + Quoted(raw.string()));
        EXPECT_EQ(decoded.mStatus, 0) << decoded.mErrors;
        return Split(ReadFile(raw), FrameBytes(inWidth, inHeight, inPixelFormat));
    }

    static std::vector<std::string> Split(const std::string& inBytes, std::size_t inFrameBytes)
    {
        std::vector<std::string> frames;
        for (std::size_t at = 0; at + inFrameBytes <= inBytes.size(); at += inFrameBytes)
            frames.push_back(inBytes.substr(at, inFrameBytes));
        return frames;
    }

    /// `frames` of the clip into a file; its outcome, and the frames it wrote.
    Outcome Frames(const fs::path& inClip, const std::string& inOptions, std::vector<std::string>& outFrames,
                   std::size_t inFrameBytes)
    {
        const fs::path out = mScratch / "frames.raw";
        fs::remove(out);
        Outcome outcome =
            Run("HOST frames " + Quoted(inClip.string()) + " " + inOptions + " -o " + Quoted(out.string()));
        outFrames = Split(ReadFile(out), inFrameBytes);
        return outcome;
    }
};

struct ClipCase
{
    const char* mName;
    const char* mFile;
    const char* mArguments;
};

/// Clips whose decoded pictures are planar 4:2:0, 8 bits, video range: their frames come out byte for byte.
const ClipCase kNativeClips[] = {
    {"H264WithBFramesAndOpenGOPs", "h264.mp4",
     "-f lavfi -i testsrc=size=320x240:rate=25:duration=3 -c:v libx264 -pix_fmt yuv420p -bf 3 "
     "-x264-params open-gop=1:keyint=25:min-keyint=25:scenecut=0"},
    {"MPEG2WithBFrames", "mpeg2.ts",
     "-f lavfi -i testsrc=size=320x240:rate=25:duration=3 -c:v mpeg2video -bf 2 -g 12 -q:v 4"},
    {"IntraFrameFFV1", "ffv1.mkv", "-f lavfi -i testsrc=size=320x240:rate=25:duration=2 -c:v ffv1 -pix_fmt yuv420p"},
};

class NativeFramesTest : public FramesTest, public ::testing::WithParamInterface<ClipCase>
{
};

TEST_P(NativeFramesTest, ShuffledFramesEqualFFmpegsSequentialDecodeByteForByte)
{
    const fs::path clip = Make(GetParam().mFile, GetParam().mArguments);
    const std::vector<std::string> expected = FFmpegFrames(clip, "yuv420p", 320, 240);
    ASSERT_GE(expected.size(), 50U);
    const std::size_t last = expected.size() - 1;
    // Backwards over keyframes, into open groups' leading pictures, the same frame twice, then on in order.
    const std::vector<std::size_t> order = {last, 0, 37, 12, 11, 24, 26, 25, 3, 3, 4, 5, 30, last - 1, last};
    std::string list;
    for (const std::size_t frame : order)
        list += (list.empty() ? "" : ",") + std::to_string(frame);

    std::vector<std::string> frames;
    const Outcome outcome = Frames(clip, "--format yuv420p --list " + list, frames, FrameBytes(320, 240, "yuv420p"));
    ASSERT_EQ(outcome.mStatus, 0) << outcome.mErrors;
    ASSERT_EQ(frames.size(), order.size());
    for (std::size_t index = 0; index < order.size(); ++index)
        EXPECT_TRUE(frames[index] == expected[order[index]]) << "frame " << order[index] << " differs";
}

INSTANTIATE_TEST_SUITE_P(Clips, NativeFramesTest, ::testing::ValuesIn(kNativeClips),
                         [](const ::testing::TestParamInfo<ClipCase>& inInfo) { return inInfo.param.mName; });

TEST_F(FramesTest, EveryFrameInBGRAAgreesWithFFmpegsConversionUnderTheClipsMatrix)
{
    // BT.709, as the clip says: read under BT.601 its colours would be off by far more than rounding.
    const fs::path clip =
        Make("bt709.mp4", "-f lavfi -i testsrc2=size=640x360:rate=25:duration=0.4 -c:v libx264 "
                          "-pix_fmt yuv420p -colorspace bt709 -color_primaries bt709 -color_trc bt709");
    const std::vector<std::string> expected = FFmpegFrames(clip, "bgra", 640, 360);
    ASSERT_EQ(expected.size(), 10U);
    std::vector<std::string> frames;
    const Outcome outcome = Frames(clip, "--format bgra", frames, FrameBytes(640, 360, "bgra"));
    ASSERT_EQ(outcome.mStatus, 0) << outcome.mErrors;
    ASSERT_EQ(frames.size(), expected.size());
    for (std::size_t frame = 0; frame < frames.size(); ++frame)
        EXPECT_LE(LargestDifference(frames[frame], expected[frame]), 2) << "frame " << frame;
}

TEST_F(FramesTest, AFullRangeClipComesInVideoRangeAsFFmpegConvertsIt)
{
    // Motion JPEG decodes to full-range YUV: taken as it stands, its blacks and whites would be off by 16 and more.
    const fs::path clip = Make("full.avi", "-f lavfi -i testsrc=size=320x240:rate=25:duration=0.4 -c:v mjpeg "
                                           "-pix_fmt yuvj420p -q:v 3");
    const std::vector<std::string> expected = FFmpegFrames(clip, "yuv420p", 320, 240);
    ASSERT_EQ(expected.size(), 10U);
    std::vector<std::string> frames;
    const Outcome outcome = Frames(clip, "--format yuv420p --list 9,0,5", frames, FrameBytes(320, 240, "yuv420p"));
    ASSERT_EQ(outcome.mStatus, 0) << outcome.mErrors;
    ASSERT_EQ(frames.size(), 3U);
    EXPECT_LE(LargestDifference(frames[0], expected[9]), 1);
    EXPECT_LE(LargestDifference(frames[1], expected[0]), 1);
    EXPECT_LE(LargestDifference(frames[2], expected[5]), 1);
}

TEST_F(FramesTest, NumberedStillsPlayAsAClipInAnyOrder)
{
    const Outcome made = Run("ffmpeg -v error -f lavfi -i testsrc=size=160x120:rate=10:duration=1 -pix_fmt rgb24 " +
                             Quoted((mScratch / "still_%03d.png").string()));
    ASSERT_EQ(made.mStatus, 0) << made.mErrors;
    const std::size_t bytes = FrameBytes(160, 120, "bgra");
    const std::vector<int> order = {9, 0, 4, 5, 1};
    std::string list;
    for (const int still : order)
        list += (list.empty() ? "" : ",") + std::to_string(still);

    std::vector<std::string> frames;
    const Outcome outcome = Frames(mScratch / "still_001.png", "--sequence --list " + list, frames, bytes);
    ASSERT_EQ(outcome.mStatus, 0) << outcome.mErrors;
    ASSERT_EQ(frames.size(), order.size());
    for (std::size_t index = 0; index < order.size(); ++index)
    {
        char name[32];
        std::snprintf(name, sizeof name, "still_%03d.png", order[index] + 1);
        const std::vector<std::string> still = FFmpegFrames(mScratch / name, "bgra", 160, 120);
        ASSERT_EQ(still.size(), 1U);
        EXPECT_TRUE(frames[index] == still[0]) << name << " differs";
    }
}

TEST_F(FramesTest, VariableRateVideoGivesThePictureShowingAtEachFramesTime)
{
    // Pictures at 0, 0.04, 0.24, 0.28, 0.48, ...: some show for one frame of 25 a second, some for five.
    const fs::path clip = Make("vfr.mkv", "-f lavfi -i testsrc=size=320x240:rate=25:duration=2 -vf "
                                          "setpts='(N+4*floor(N/2))/25/TB' -fps_mode passthrough -c:v libx264 "
                                          "-pix_fmt yuv420p -bf 0");
    const std::vector<std::string> pictures = FFmpegFrames(clip, "yuv420p", 320, 240);
    const Outcome shown =
        Run("ffprobe -v error -select_streams v -show_entries frame=pts_time -of csv=p=0 " + Quoted(clip.string()));
    std::vector<double> starts;
    std::istringstream lines(shown.mOutput);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            starts.push_back(std::atof(line.c_str()));
    ASSERT_EQ(starts.size(), pictures.size());
    std::sort(starts.begin(), starts.end());

    const Outcome info = Run("HOST info --json " + Quoted(clip.string()));
    ASSERT_EQ(info.mStatus, 0) << info.mErrors;
    const std::size_t at = info.mOutput.find("\"ticksPerFrame\":");
    ASSERT_NE(at, std::string::npos) << info.mOutput;
    const double frameSeconds = std::atof(info.mOutput.c_str() + at + 16) / 254016000000.0;

    const std::vector<int> order = {40, 3, 17, 2, 9, 10, 0, 33};
    std::string list;
    for (const int frame : order)
        list += (list.empty() ? "" : ",") + std::to_string(frame);
    std::vector<std::string> frames;
    const Outcome outcome = Frames(clip, "--format yuv420p --list " + list, frames, FrameBytes(320, 240, "yuv420p"));
    ASSERT_EQ(outcome.mStatus, 0) << outcome.mErrors;
    ASSERT_EQ(frames.size(), order.size());
    for (std::size_t index = 0; index < order.size(); ++index)
    {
        const double time = order[index] * frameSeconds;
        // The last picture that starts at or before the time (with a margin for the times' rounding).
        const auto showing = std::upper_bound(starts.begin(), starts.end(), time + 1e-4) - starts.begin() - 1;
        ASSERT_GE(showing, 0);
        EXPECT_TRUE(frames[index] == pictures[static_cast<std::size_t>(showing)])
            << "frame " << order[index] << " at " << time << " s should show picture " << showing;
    }
}

TEST_F(FramesTest, ADamagedStreamFailsTheFramesItCannotDeliverAndGivesTheOthers)
{
    // Groups of 10 frames that need nothing before them; the bytes of the third group are overwritten.
    const fs::path clip = Make("damaged.mp4", "-f lavfi -i testsrc=size=320x240:rate=25:duration=2 -c:v libx264 "
                                              "-pix_fmt yuv420p -bf 0 -g 10 -keyint_min 10 -sc_threshold 0");
    const std::vector<std::string> good = FFmpegFrames(clip, "yuv420p", 320, 240);
    ASSERT_EQ(good.size(), 50U);
    const Outcome packets =
        Run("ffprobe -v error -select_streams v -show_entries packet=pos,size -of csv=p=0 " + Quoted(clip.string()));
    std::vector<std::pair<long, long>> places; // (size, position), in decode order
    std::istringstream lines(packets.mOutput);
    for (std::string line; std::getline(lines, line);)
        if (const std::size_t comma = line.find(','); comma != std::string::npos)
            places.emplace_back(std::atol(line.c_str()), std::atol(line.c_str() + comma + 1));
    ASSERT_EQ(places.size(), 50U);
    {
        std::fstream bytes(clip, std::ios::in | std::ios::out | std::ios::binary);
        for (std::size_t packet = 20; packet < 30; ++packet)
        {
            // Past each packet's first bytes (its length field and slice header), the coded picture is noise.
            const auto [size, position] = places[packet];
            bytes.seekp(position + 8);
            for (long at = 8; at < size; ++at)
                bytes.put(static_cast<char>(at * 7919 % 251));
        }
    }

    std::vector<std::string> frames;
    const Outcome outcome =
        Frames(clip, "--format yuv420p --list 45,5,25,15,35", frames, FrameBytes(320, 240, "yuv420p"));
    EXPECT_EQ(outcome.mStatus, 1);
    EXPECT_THAT(outcome.mErrors, HasSubstr("frame 25 cannot be read: the video is damaged where the frame lies"));
    ASSERT_EQ(frames.size(), 4U) << outcome.mErrors;
    EXPECT_TRUE(frames[0] == good[45]);
    EXPECT_TRUE(frames[1] == good[5]);
    EXPECT_TRUE(frames[2] == good[15]);
    EXPECT_TRUE(frames[3] == good[35]);
}

TEST_F(FramesTest, APictureGetsTheFirstListedFrame)
{
    const fs::path clip = Make("clip.mp4", "-f lavfi -i testsrc=size=320x240:rate=25:duration=1 -c:v libx264 "
                                           "-pix_fmt yuv420p");
    const fs::path picture = mScratch / "frame.png";
    const Outcome outcome = Run("HOST frames " + Quoted(clip.string()) + " --list 12,3 -o " + Quoted(picture.string()));
    ASSERT_EQ(outcome.mStatus, 0) << outcome.mErrors;
    // The picture read back by ffmpeg, against ffmpeg's own frame 12.
    const std::vector<std::string> expected = FFmpegFrames(clip, "rgba", 320, 240);
    ASSERT_GT(expected.size(), 12U);
    const std::vector<std::string> read = FFmpegFrames(picture, "rgba", 320, 240);
    ASSERT_EQ(read.size(), 1U);
    EXPECT_LE(LargestDifference(read[0], expected[12]), 2);
    EXPECT_FALSE(fs::exists(picture.string() + ".partial"));
}

TEST_F(FramesTest, FramesThatDoNotExistAndListsThatDoNotReadAreErrors)
{
    const fs::path clip = Make("short.mp4", "-f lavfi -i testsrc=size=64x48:rate=25:duration=1 -c:v libx264 "
                                            "-pix_fmt yuv420p");
    std::vector<std::string> frames;
    const Outcome missing = Frames(clip, "--list 2,25,3", frames, FrameBytes(64, 48, "bgra"));
    EXPECT_EQ(missing.mStatus, 1);
    EXPECT_THAT(missing.mErrors, HasSubstr("there is no frame 25: the video has 25 frames"));
    EXPECT_EQ(frames.size(), 2U); // the frames that exist are still written

    const Outcome badList = Run("HOST frames " + Quoted(clip.string()) + " --list 2,x -o -");
    EXPECT_EQ(badList.mStatus, 1);
    EXPECT_THAT(badList.mErrors, HasSubstr("expected frame numbers separated by commas"));
}
} // namespace
