// The example host's `conform`: at the file's own rate the ".cfa" holds ffmpeg's float decode sample for sample up
// to the stream's length, silence after it; the peak file lies beside it; a second run finds both again; a file
// without audio and a rate that is no rate of the system are errors.
#include "HostRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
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

// The ".cfa" is compared as a run of blocks, each holding 65536 samples of the first channel, then
// 65536 of the next, and so on. The last block is full length too, with silence after the end of
// the stream.
constexpr std::size_t kBlockFrames = 65536;

// Bytes beyond the last whole float are dropped, and an empty file gives an empty vector. Copying
// the bytes avoids reading a char buffer through a float pointer.
std::vector<float> Floats(const std::string& inBytes)
{
    std::vector<float> samples(inBytes.size() / sizeof(float));
    std::memcpy(samples.data(), inBytes.data(), samples.size() * sizeof(float));
    return samples;
}

class ConformTest : public HostTest
{
protected:
    /// The two lines that `conform` prints: the ".cfa" path and the ".pek" path.
    std::vector<std::string> Conform(const fs::path& inClip, const std::string& inOptions = {})
    {
        const Outcome conformed = Run("HOST conform " + Quoted(inClip.string()) + " " + inOptions);
        // An EXPECT, because gtest's ASSERT macros return without a value and cannot stand in a
        // function that returns one. The callers check the number of lines before they index them.
        EXPECT_EQ(conformed.mStatus, 0) << conformed.mErrors;
        std::vector<std::string> lines;
        std::istringstream output(conformed.mOutput);
        for (std::string line; std::getline(output, line);)
            lines.push_back(line);
        return lines;
    }

    /// The stream's length in samples, as `info --json` reports it.
    std::int64_t Samples(const fs::path& inClip)
    {
        const Outcome info = Run("HOST info --json " + Quoted(inClip.string()));
        // The key with its quotes and colon is 10 characters long, so the number is read from at +
        // 10; stoll stops at the first character that is no digit. Without the key the result is
        // -1.
        const std::size_t at = info.mOutput.find("\"samples\":");
        return at == std::string::npos ? -1 : std::stoll(info.mOutput.substr(at + 10));
    }
};

TEST_F(ConformTest, AtTheFilesOwnRateTheConformedAudioIsFFmpegsDecode)
{
    // The filter's double quote stays open here and is closed after the case's layout. Noise never
    // repeats as the sine does, so samples shifted in time cannot match by chance.
    const std::string tone = "-f lavfi -i \"sine=frequency=440:sample_rate=44100:duration=2.5\" -f lavfi -i "
                             "\"anoisesrc=r=44100:a=0.2:d=2.5\" -filter_complex \"[0][1]amix=inputs=2,";
    // Channels after the first are scaled copies of it with different factors, so a swapped pair
    // shows up as wrong samples.
    const struct
    {
        const char* mName;
        const char* mLayout;
        int mChannels;
        const char* mCoding;
    } cases[] = {
        {"tone.wav", "pan=mono|c0=c0", 1, "-c:a pcm_s24le"},
        {"tone.flac", "pan=stereo|c0=c0|c1=0.5*c0", 2, "-c:a flac"},
        {"tone.m4a", "pan=5.1|c0=c0|c1=0.9*c0|c2=0.8*c0|c3=0.7*c0|c4=0.6*c0|c5=0.5*c0", 6, "-c:a aac"},
        {"tone.mp3", "pan=stereo|c0=c0|c1=0.5*c0", 2, "-c:a libmp3lame"},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.mName);
        const fs::path clip = Make(entry.mName, tone + entry.mLayout + "\" " + entry.mCoding);
        // The rate equals the source's, so no resampling comes between the two decodes and they
        // can be compared exactly.
        const std::vector<std::string> paths = Conform(clip, "--rate 44100");
        ASSERT_EQ(paths.size(), 2u);
        EXPECT_EQ(fs::path(paths[0]).extension(), ".cfa");
        EXPECT_EQ(fs::path(paths[1]), fs::path(paths[0]).replace_extension(".pek"));
        EXPECT_TRUE(fs::exists(paths[1]));

        const fs::path raw = mScratch / "ffmpeg.raw";
        ASSERT_EQ(Run("ffmpeg -nostdin -v error -y -i " + Quoted(clip.string()) + " -f f32le -acodec pcm_f32le " +
                      Quoted(raw.string()))
                      .mStatus,
                  0);
        const std::vector<float> decode = Floats(ReadFile(raw));
        const std::vector<float> conformed = Floats(ReadFile(paths[0]));
        const std::int64_t length = Samples(clip);
        const auto channels = static_cast<std::size_t>(entry.mChannels);
        // Rounded up to whole blocks: 110250 frames (2.5 s) give (110250 + 65535) / 65536 = 2
        // blocks, or 131072 samples a channel.
        const std::size_t blocks = (static_cast<std::size_t>(length) + kBlockFrames - 1) / kBlockFrames;
        ASSERT_EQ(conformed.size(), blocks * channels * kBlockFrames);

        // Mismatches are counted so that a bad file gives one message, not one for each sample.
        std::size_t wrong = 0;
        const std::size_t decoded = decode.size() / channels;
        for (std::size_t frame = 0; frame < blocks * kBlockFrames; ++frame)
            for (std::size_t channel = 0; channel < channels; ++channel)
            {
                // Stored by channel within a block, against ffmpeg's interleaved order. In stereo,
                // frame 70000 of channel 1 lies at 1 * 2 * 65536 + 65536 + 4464 = 201072 here and
                // at 140001 in the decode.
                const float stored = conformed[(frame / kBlockFrames) * channels * kBlockFrames +
                                               channel * kBlockFrames + frame % kBlockFrames];
                // A lossy codec's decode may be longer or shorter than the reported length; past
                // either end the file must hold zeros.
                const bool inStream = frame < static_cast<std::size_t>(length) && frame < decoded;
                wrong += stored != (inStream ? decode[frame * channels + channel] : 0.0f);
            }
        EXPECT_EQ(wrong, 0u) << "of " << length << " frames in " << channels << " channels";
    }
}

TEST_F(ConformTest, ASecondRunFindsTheFilesAgain)
{
    const fs::path clip = Make("again.m4a", "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 -c:a aac");
    const std::vector<std::string> first = Conform(clip);
    ASSERT_EQ(first.size(), 2u);
    const auto written = fs::last_write_time(first[0]);
    EXPECT_EQ(Conform(clip), first);
    // Equal paths alone would not show a rewrite in place; the unchanged write time does.
    EXPECT_EQ(fs::last_write_time(first[0]), written) << "found again, not conformed anew";
}

TEST_F(ConformTest, RefusesAFileWithoutAudioAndARateOfNoWholeTicks)
{
    const fs::path picture = Make("still.mp4", "-f lavfi -i testsrc=size=64x48:rate=25:duration=1 -c:v mpeg4");
    const Outcome silent = Run("HOST conform " + Quoted(picture.string()));
    EXPECT_EQ(silent.mStatus, 1);
    EXPECT_THAT(silent.mErrors, HasSubstr("holds no audio"));

    const fs::path clip = Make("rate.wav", "-f lavfi -i sine=sample_rate=44100:duration=0.2");
    // At the 254016000000 ticks a second that FramesTest.cpp divides by, 44100 gives 5760000 ticks
    // a sample, while 44101 leaves a remainder.
    const Outcome odd = Run("HOST conform " + Quoted(clip.string()) + " --rate 44101");
    EXPECT_EQ(odd.mStatus, 1);
    EXPECT_THAT(odd.mErrors, HasSubstr("--rate 44101"));
    EXPECT_TRUE(odd.mOutput.empty());
}
} // namespace
