// The example host's `waveform`: the extremes it prints for each channel, over the whole stream and over a range,
// are those of ffmpeg's float decode of the file; the picture has a column for each point and a lane for each
// channel; a file without audio, no points and an empty range are errors.
#include "HostRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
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

constexpr int kChannels = 2;
constexpr std::int64_t kRate = 48000;

/// A channel's line as the host prints it, from the decoded samples [inFirst, inEnd) of that channel.
std::string ChannelLine(const std::vector<float>& inInterleaved, int inChannel, std::int64_t inFirst,
                        std::int64_t inEnd)
{
    float largest = -1.0f;
    float smallest = 1.0f;
    for (std::int64_t frame = inFirst; frame < inEnd; ++frame)
    {
        const float sample = inInterleaved[static_cast<std::size_t>(frame * kChannels + inChannel)];
        largest = std::max(largest, sample);
        smallest = std::min(smallest, sample);
    }
    // Stored as peaks of full scale 32767, rounded half away from zero.
    const auto peak = [](float inSample) {
        return static_cast<double>(std::lround(static_cast<double>(std::clamp(inSample, -1.0f, 1.0f) * 32767.0f))) /
               32767.0;
    };
    char line[96];
    std::snprintf(line, sizeof line, "channel %d: largest %.4f, smallest %.4f", inChannel + 1, peak(largest),
                  peak(smallest));
    return line;
}

using WaveformTest = HostTest;

TEST_F(WaveformTest, PrintsTheExtremesOfTheDecodeAndDrawsALaneForEachChannel)
{
    // Channels of different loudness, so that a channel drawn in the other's lane shows.
    const fs::path clip = Make("tone.m4a", "-f lavfi -i \"aevalsrc=0.9*sin(2*PI*440*t)*sin(PI*t/3)|"
                                           "0.3*sin(2*PI*97*t)-0.1:s=48000:d=3\" -c:a aac");
    const fs::path raw = mScratch / "tone.raw";
    ASSERT_EQ(Run("ffmpeg -nostdin -v error -y -i " + Quoted(clip.string()) + " -f f32le -acodec pcm_f32le " +
                  Quoted(raw.string()))
                  .mStatus,
              0);
    const std::string bytes = ReadFile(raw);
    std::vector<float> decode(bytes.size() / sizeof(float));
    std::memcpy(decode.data(), bytes.data(), decode.size() * sizeof(float));
    const auto frames = static_cast<std::int64_t>(decode.size() / kChannels);

    struct Case
    {
        const char* options;
        std::int64_t first; // the frames that the points cover
        std::int64_t end;
        const char* range;
    };
    // The whole stream from peaks (360 frames a point), and half a second from audio (60 frames a point).
    const Case cases[] = {{"--points 400", 0, frames, "from 0.000 s to "},
                          {"--points 400 --from 0.5 --to 1.0", kRate / 2, kRate, "from 0.500 s to 1.000 s"}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.options);
        const fs::path picture = mScratch / "waveform.png";
        const Outcome drawn =
            Run("HOST waveform " + Quoted(clip.string()) + " -o " + Quoted(picture.string()) + " " + test.options);
        ASSERT_EQ(drawn.mStatus, 0) << drawn.mErrors;
        EXPECT_THAT(drawn.mOutput, HasSubstr(": 400 points " + std::string(test.range)));
        EXPECT_THAT(drawn.mOutput, HasSubstr(", 2 channels\n"));
        for (int channel = 0; channel < kChannels; ++channel)
            EXPECT_THAT(drawn.mOutput, HasSubstr(ChannelLine(decode, channel, test.first, test.end) + "\n"));
        EXPECT_THAT(drawn.mOutput, HasSubstr(picture.string() + "\n"));

        // The PNG header: a column for each point, two lanes of 100 rows with 6 between them.
        const std::string png = ReadFile(picture);
        ASSERT_GE(png.size(), 24u);
        const auto big = [&](std::size_t inAt) {
            return (std::uint32_t{static_cast<std::uint8_t>(png[inAt])} << 24) |
                   (std::uint32_t{static_cast<std::uint8_t>(png[inAt + 1])} << 16) |
                   (std::uint32_t{static_cast<std::uint8_t>(png[inAt + 2])} << 8) |
                   std::uint32_t{static_cast<std::uint8_t>(png[inAt + 3])};
        };
        EXPECT_EQ(png.substr(1, 3), "PNG");
        EXPECT_EQ(big(16), 400u);
        EXPECT_EQ(big(20), 206u);
    }
}

TEST_F(WaveformTest, RefusesAFileWithoutAudioNoPointsAndAnEmptyRange)
{
    const fs::path picture = Make("still.mp4", "-f lavfi -i testsrc=size=64x48:rate=25:duration=1 -c:v mpeg4");
    const fs::path clip = Make("tone.wav", "-f lavfi -i sine=sample_rate=48000:duration=1");
    const struct
    {
        fs::path file;
        const char* options;
        const char* error;
    } cases[] = {
        {picture, "", "holds no audio"},
        {clip, "--points 0", "--points 0: a waveform has from 1 to"},
        {clip, "--from 0.8 --to 0.2", "the range of the waveform is empty"},
        {clip, "--from -1", "the range of the waveform is empty or starts before the stream"},
    };
    for (const auto& test : cases)
    {
        const fs::path out = mScratch / "never.png";
        const Outcome refused =
            Run("HOST waveform " + Quoted(test.file.string()) + " -o " + Quoted(out.string()) + " " + test.options);
        EXPECT_EQ(refused.mStatus, 1) << test.options;
        EXPECT_THAT(refused.mErrors, HasSubstr(test.error)) << test.options;
        EXPECT_FALSE(fs::exists(out)) << test.options;
    }
}
} // namespace
