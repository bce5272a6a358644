// Reports of files that ffmpeg makes, read by the FFmpeg plug-in: a clip, a wave file and a still through the
// example host's `report`, and the data-rate samples of a clip through the library, judged by ffprobe.
#include "Examples/Host/HostRunner.h"
#include "Src/Importer/File/FileImporterTestSupport.h"

#include "BackEnd/MediaAnalysis.h"
#include "IntakeHub/IntakeHub.h"
#include "ML/Inc/Importer/MediaAnalysis.h"
#include "Support/ScratchFolder.h"
#include "Support/Shell.h"
#include "Support/StartedLibrary.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using ::testing::ElementsAre;
using ::testing::MatchesRegex;
using ::testing::StartsWith;
using TestSupport::RunQuietly;

constexpr const char* kPluginPath = INTAKEHUB_PLUGIN_DIR "/FFmpegImporter.so";
// The size depends on the ffmpeg that made the file, so it is matched by a pattern. MatchesRegex
// has to match the whole line, so further text after the unit would fail.
constexpr const char* kSizeLine = "File Size: [0-9.]+ (bytes|KB)";

bool HaveTools()
{
    return std::filesystem::exists(kPluginPath) && RunQuietly("command -v ffmpeg") && RunQuietly("command -v ffprobe");
}

// A newline at the end adds no empty line, but empty lines in between are kept: "a\n\nb\n" gives
// "a", "" and "b". The tests rely on this when they compare numbers of lines.
std::vector<std::string> Lines(const std::string& inText)
{
    std::vector<std::string> lines;
    std::istringstream stream(inText);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

class ReportHostTest : public HostTests::HostTest
{
protected:
    void SetUp() override
    {
        // The base class is set up before the check for tools, because TearDown runs for a skipped
        // test as well.
        HostTest::SetUp();
        if (!HaveTools())
            GTEST_SKIP() << "needs the FFmpeg plug-in, ffmpeg and ffprobe";
    }

    // The output path is put last, since ffmpeg applies options to the file that follows them.
    // Codec options at the end of inArguments therefore belong to the output.
    std::string Make(const std::string& inName, const std::string& inArguments)
    {
        std::string path = (mScratch / inName).string();
        EXPECT_TRUE(RunQuietly("ffmpeg -y -bitexact " + inArguments + " " + HostTests::Quoted(path))) << inName;
        return path;
    }

    // Returns the lines in order, so that ElementsAre in the tests also fails on a missing,
    // additional or misplaced line.
    std::vector<std::string> Report(const std::string& inPath)
    {
        const HostTests::Outcome outcome = Run("HOST report " + HostTests::Quoted(inPath));
        EXPECT_EQ(outcome.mStatus, 0) << outcome.mErrors;
        return Lines(outcome.mOutput);
    }
};

TEST_F(ReportHostTest, AClipsReportHasItsPictureSoundAndDurationLinesInOrder)
{
    // The sine source is mono, and "-ac 2" makes the stereo that the report has to name.
    const std::string clip = Make("clip.mp4", "-f lavfi -i testsrc=size=320x240:rate=25:duration=2 -f lavfi -i "
                                              "sine=frequency=440:sample_rate=48000:duration=2 -c:v libx264 "
                                              "-pix_fmt yuv420p -c:a aac -ac 2 -shortest");
    // Two seconds at 25 frames per second give 00:00:02:00, where the last field counts frames.
    // The stream lines are matched by their beginning only, as the rest is not fixed by this test.
    EXPECT_THAT(Report(clip),
                ElementsAre("File Path: " + clip, "Type: MPEG-4 Movie ", MatchesRegex(kSizeLine),
                            "Image Size: 320 x 240", "Frame Rate: 25.00",
                            "Source Audio Format: 48000 Hz - compressed - Stereo",
                            "Project Audio Format: 48000 Hz - 32 bit floating point - Stereo",
                            "Total Duration: 00:00:02:00", "Pixel Aspect Ratio: 1.0", "Container: QuickTime / MOV",
                            StartsWith("Video: h264, 320 x 240"), StartsWith("Audio: aac, 48000 Hz, 2 channels")));
}

TEST_F(ReportHostTest, AnAudioFilesReportHasItsFormatAndADurationInSamples)
{
    const std::string tone =
        Make("tone.wav", "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 -ac 1 -c:a pcm_s16le");
    // Without a picture the last field of the duration counts samples and has five digits, enough
    // for 47999 at this rate. The data rate is 48000 samples x 16 bits x 1 channel = 768000 bits
    // per second, or 768 kb/s.
    EXPECT_THAT(Report(tone), ElementsAre("File Path: " + tone, "Type: WAV Audio ", MatchesRegex(kSizeLine),
                                          "Source Audio Format: 48000 Hz - 16 bit - Mono",
                                          "Project Audio Format: 48000 Hz - 32 bit floating point - Mono",
                                          "Total Duration: 00:00:01:00000", StartsWith("Container: WAV"),
                                          "Audio: pcm_s16le, 48000 Hz, 1 channel, 768 kb/s"));
}

TEST_F(ReportHostTest, AStillsReportHasItsSizeAndAspectButNoRateOrDuration)
{
    const std::string still = Make("still.png", "-f lavfi -i testsrc=size=64x48 -frames:v 1");
    // The list is complete, so a frame rate, duration or audio line in a still's report would make
    // it fail.
    EXPECT_THAT(Report(still),
                ElementsAre("File Path: " + still, "Type: PNG Image ", MatchesRegex(kSizeLine), "Image Size: 64 x 48",
                            "Pixel Aspect Ratio: 1.0", StartsWith("Container: "), "Video: png, 64 x 48"));
}

TEST_F(ReportHostTest, AFileThatCannotBeOpenedIsAnErrorNamingIt)
{
    const std::string missing = (mScratch / "missing.mp4").string();
    const HostTests::Outcome outcome = Run("HOST report " + HostTests::Quoted(missing));
    EXPECT_EQ(outcome.mStatus, 1);
    // The message belongs on the error stream alone, so that a reader of the output never takes it
    // for a report.
    EXPECT_TRUE(outcome.mOutput.empty());
    EXPECT_THAT(outcome.mErrors, ::testing::HasSubstr(missing));
}

// Calls the library in this process instead of running the host, because the samples are compared
// as values and not as printed text.
class ReportDataRateTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { sLibrary.Start("report-ffmpeg-home"); }
    static void TearDownTestSuite() { sLibrary.Stop(); }
    void SetUp() override
    {
        if (!HaveTools())
            GTEST_SKIP() << "needs the FFmpeg plug-in, ffmpeg and ffprobe";
        mModule = FileImporterTests::DescribedModule(kPluginPath, mFolder.Path().string());
    }

    static inline TestSupport::StartedLibrary sLibrary;
    TestSupport::ScratchFolder mFolder{"report-ffmpeg"};
    ZEP::InterfaceRef<ML::ImporterModule> mModule;
};

TEST_F(ReportDataRateTest, ASampleForEachVideoPacketWithItsSizeKeyFlagAndFrameTimes)
{
    const std::string clip = mFolder.Prefix() + "gop.mp4";
    // Two seconds at 25 frames per second make 50 packets. With "-g 10" a key frame comes at least
    // every ten frames, so both values of mFlag occur among the samples.
    ASSERT_TRUE(RunQuietly("ffmpeg -y -bitexact -f lavfi -i testsrc=size=160x120:rate=25:duration=2 -c:v libx264 "
                           "-g 10 -pix_fmt yuv420p '" +
                           clip + "'"));
    const auto importer =
        ML::FileImporter::Create(mModule, 0, noxmediatypes::kFrameRate_VideoPAL, noxmediatypes::kFrameRate_Zero, {},
                                 noxmediatypes::kPixelAspectRatio_Square, {}, false);
    bool oneGroup = false;
    MF::BinaryData settings;
    BE::DependencyMap information;
    ASSERT_GE(importer->Open(noxcore::utility::UTF8to16(clip), oneGroup, settings, information, true), 0);
    ASSERT_TRUE(importer->CanDoDataRateAnalysis());

    std::vector<BE::DataRateSample> samples;
    std::uint32_t baseRate = 0;
    ASSERT_EQ(importer->DoDataRateAnalysis({}, 0, samples, baseRate), noxcore::kResultSuccess);
    EXPECT_EQ(baseRate, 25u);

    // ffprobe's packets of the video in the file's order: "size,flags", flags starting with K for a key frame.
    const std::vector<std::string> packets = Lines(TestSupport::Output(
        "ffprobe -v error -select_streams v:0 -show_entries packet=size,flags -of csv=p=0 '" + clip + "'"));
    // Both counts are asserted before the loop, which uses one index for the two lists.
    ASSERT_EQ(samples.size(), packets.size());
    ASSERT_EQ(samples.size(), 50u);
    const std::int64_t frame = noxmediatypes::kFrameRate_VideoPAL.GetTicksPerFrame();
    for (std::size_t index = 0; index < samples.size(); ++index)
    {
        SCOPED_TRACE(index);
        // A line such as "3021,K__" has its comma at position 4: the text before it is the size
        // 3021, and the character after it says whether this is a key frame.
        const std::size_t comma = packets[index].find(',');
        EXPECT_EQ(samples[index].mSize, std::stoul(packets[index].substr(0, comma)));
        EXPECT_EQ(samples[index].mFlag, packets[index][comma + 1] == 'K');
        // The start follows from the sample's place in the list, one frame for each: the sample
        // with index 3 starts at 3 x frame ticks.
        EXPECT_EQ(samples[index].mStart.GetTicks(), static_cast<std::int64_t>(index) * frame);
        EXPECT_EQ(samples[index].mDuration.GetTicks(), frame);
    }
}
} // namespace
