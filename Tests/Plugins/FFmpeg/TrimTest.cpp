// Trimming real movies through the file importer and the FFmpeg plug-in. ffmpeg makes an H.264 movie with B-frames,
// a key frame every 10 frames and a start timecode; ffprobe and ffmpeg's frame hashes judge the result: the trimmed
// file starts at the key frame at or before the range, covers the range, shows the source's own frames (packets are
// copied, never re-encoded), and its timecode starts later by the head that was cut off. Refusals leave the source
// as it was and no file, partial or whole, behind.
#include "Src/Importer/File/FileImporterTestSupport.h"

#include "BackEnd/Project/MemoryProject.h"
#include "IntakeHub/IntakeHub.h"
#include "Support/ScratchFolder.h"
#include "Support/Shell.h"
#include "Support/StartedLibrary.h"

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace FileImporterTests;
using noxmediatypes::TickTime;
using TestSupport::Output;
using TestSupport::RunQuietly;

constexpr const char* kPluginPath = INTAKEHUB_PLUGIN_DIR "/FFmpegImporter.so";
constexpr std::int64_t kTicksPerFrame = noxmediatypes::kTicksPerSecond / 25;
/// The source: 4 s at 25 frames a second, a key frame every 10 frames, from 01:00:00:00.
constexpr int kSourceFrames = 100;
constexpr int kKeyInterval = 10;
constexpr int kTimecodeStartFrames = 3600 * 25;

TickTime Frames(std::int64_t inFrames)
{
    return TickTime(inFrames * kTicksPerFrame);
}

class TrimTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { sLibrary.Start("trim-ffmpeg-home"); }
    static void TearDownTestSuite() { sLibrary.Stop(); }

    void SetUp() override
    {
        if (!fs::exists(kPluginPath) || !RunQuietly("command -v ffmpeg") || !RunQuietly("command -v ffprobe"))
            GTEST_SKIP() << "needs the FFmpeg plug-in, ffmpeg and ffprobe";
        mModule = DescribedModule(kPluginPath, mFolder.Path().string());
        mSource = mFolder.Prefix() + "source.mov";
        ASSERT_TRUE(RunQuietly("ffmpeg -y -bitexact -f lavfi -i testsrc2=size=160x120:rate=25:duration=4 -f lavfi -i "
                               "sine=frequency=440:sample_rate=48000:duration=4 -c:v libx264 -g " +
                               std::to_string(kKeyInterval) + " -keyint_min " + std::to_string(kKeyInterval) +
                               " -sc_threshold 0 -bf 2 -pix_fmt yuv420p -c:a pcm_s16le -timecode 01:00:00:00 '" +
                               mSource + "'"));
        mImporter = Open(mSource);
        ASSERT_TRUE(mImporter);
        mMedia = ZEP::MakeObject<BE::MemoryMedia>(BE::MemoryMedia::Fields{
            .displayPath = u"source.mov", .mediaInfo = ZEP::InterfaceRef<BE::IMediaInfo>(mImporter)});
    }

    ZEP::InterfaceRef<ML::FileImporter> Open(const std::string& inPath) const
    {
        ZEP::InterfaceRef<ML::FileImporter> importer =
            ML::FileImporter::Create(mModule, 0, noxmediatypes::kFrameRate_Zero, noxmediatypes::kFrameRate_Zero, {},
                                     noxmediatypes::kPixelAspectRatio_Unknown, {}, false);
        bool oneGroup = false;
        MF::BinaryData settings;
        BE::DependencyMap information;
        if (importer->Open(noxcore::utility::UTF8to16(inPath), oneGroup, settings, information, true) < 0)
            return {};
        return importer;
    }

    std::int32_t Trim(const std::string& inDestination, TickTime inStart, TickTime inDuration,
                      ML::MediaProgressCallback inProgress = nullptr, void* inContext = nullptr)
    {
        return mImporter->TrimMediaFile(mProject, ZEP::InterfaceRef<BE::IMedia>(mMedia),
                                        noxcore::utility::UTF8to16(inDestination), inStart, inDuration, {}, true, true,
                                        inProgress, inContext);
    }

    /// ffmpeg's hash of each decoded video frame, in order.
    static std::vector<std::string> FrameHashes(const std::string& inPath)
    {
        std::istringstream lines(Output("ffmpeg -v error -i '" + inPath + "' -map 0:v:0 -f framemd5 - 2>/dev/null"));
        std::vector<std::string> hashes;
        for (std::string line; std::getline(lines, line);)
            if (!line.empty() && line[0] != '#')
                hashes.push_back(line.substr(line.rfind(',') + 1));
        return hashes;
    }

    static std::string Probe(const std::string& inPath, const std::string& inEntries)
    {
        std::string text = Output("ffprobe -v error -select_streams v:0 -show_entries " + inEntries +
                                  " -of default=noprint_wrappers=1:nokey=1 '" + inPath + "'");
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        return text;
    }

    std::vector<std::string> FolderNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(mFolder.Path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    static inline TestSupport::StartedLibrary sLibrary;
    TestSupport::ScratchFolder mFolder{"trim-ffmpeg"};
    ZEP::InterfaceRef<ML::ImporterModule> mModule;
    std::string mSource;
    ZEP::InterfaceRef<ML::FileImporter> mImporter;
    ZEP::InterfaceRef<BE::MemoryMedia> mMedia;
    ZEP::InterfaceRef<BE::IProject> mProject{ZEP::MakeObject<BE::MemoryProject>(u"")};
};

TEST_F(TrimTest, CutsFromTheKeyFrameBeforeTheRangeAndKeepsTheSourcesFramesAndMovesTheTimecode)
{
    // Frames 33 to 57 are asked for; the key frame at or before 33 is 30.
    constexpr int kFirst = 33;
    constexpr int kCount = 25;
    constexpr int kKeyFrame = kFirst / kKeyInterval * kKeyInterval;
    TickTime start = Frames(kFirst);
    TickTime duration = Frames(kCount);
    ASSERT_TRUE(
        mImporter->CanBeTrimmed(mProject, ZEP::InterfaceRef<BE::IMedia>(mMedia), {}, true, true, start, duration));
    // The end may move on too, past frames that the range's B-frames are decoded from.
    EXPECT_EQ(start, Frames(kKeyFrame));
    EXPECT_GE(start + duration, Frames(kFirst + kCount));
    const std::size_t shown = static_cast<std::size_t>(duration.GetTicks() / kTicksPerFrame);

    const std::string trimmed = mFolder.Prefix() + "trimmed.mov";
    ASSERT_EQ(Trim(trimmed, start, duration), 0);

    // The source's frames from the key frame on, decoded the same, as many as the check said.
    const std::vector<std::string> source = FrameHashes(mSource);
    const std::vector<std::string> cut = FrameHashes(trimmed);
    ASSERT_EQ(source.size(), static_cast<std::size_t>(kSourceFrames));
    ASSERT_EQ(cut.size(), shown);
    ASSERT_LE(kKeyFrame + cut.size(), source.size());
    for (std::size_t frame = 0; frame < cut.size(); ++frame)
        EXPECT_EQ(cut[frame], source[kKeyFrame + frame]) << "frame " << frame << " of the trimmed file";
    EXPECT_EQ(Probe(trimmed, "stream=codec_name"), "h264");

    // 01:00:00:00 moved on by 30 frames at 25 a second.
    EXPECT_EQ(Probe(trimmed, "stream_tags=timecode"), "01:00:01:05");
    const ZEP::InterfaceRef<ML::FileImporter> reopened = Open(trimmed);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->GetOrigTime(), Frames(kTimecodeStartFrames + kKeyFrame));
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{"registry", "source.mov", "trimmed.mov"}));
}

TEST_F(TrimTest, AudioOfTheRangeComesAlong)
{
    const std::string trimmed = mFolder.Prefix() + "trimmed.mov";
    ASSERT_EQ(Trim(trimmed, Frames(20), Frames(50)), 0);
    const double seconds = std::atof(Output("ffprobe -v error -select_streams a:0 -show_entries stream=duration -of "
                                            "default=noprint_wrappers=1:nokey=1 '" +
                                            trimmed + "'")
                                         .c_str());
    EXPECT_NEAR(seconds, 2.0, 0.05);
}

TEST_F(TrimTest, AWaveFileIsCutAtThePacketOfItsFirstSampleAndItsTimeReferenceMoves)
{
    // 3 s of 16-bit mono at 48 kHz that starts 10 s after midnight; the range is [1 s, 2 s).
    constexpr long long kTimeReference = 480000;
    constexpr long long kRate = 48000;
    const std::string wave = mFolder.Prefix() + "tone.wav";
    ASSERT_TRUE(RunQuietly("ffmpeg -y -bitexact -f lavfi -i sine=frequency=440:sample_rate=48000:duration=3 -ac 1 -c:a "
                           "pcm_s16le -write_bext 1 -metadata time_reference=" +
                           std::to_string(kTimeReference) + " '" + wave + "'"));
    const ZEP::InterfaceRef<ML::FileImporter> importer = Open(wave);
    ASSERT_TRUE(importer);
    const ZEP::InterfaceRef<BE::IMedia> media = ZEP::MakeObject<BE::MemoryMedia>(
        BE::MemoryMedia::Fields{.displayPath = u"tone.wav", .mediaInfo = ZEP::InterfaceRef<BE::IMediaInfo>(importer)});
    TickTime start = noxmediatypes::kTime_OneSecond;
    TickTime duration = noxmediatypes::kTime_OneSecond;
    ASSERT_TRUE(importer->CanBeTrimmed(mProject, media, {}, false, true, start, duration));
    EXPECT_LE(start, noxmediatypes::kTime_OneSecond);
    EXPECT_EQ(start + duration, noxmediatypes::kTime_OneSecond * 2);

    const std::string trimmed = mFolder.Prefix() + "trimmed.wav";
    ASSERT_EQ(importer->TrimMediaFile(mProject, media, noxcore::utility::UTF8to16(trimmed), start, duration, {}, false,
                                      true, nullptr, nullptr),
              0);
    const long long head = std::atoll(Output("ffprobe -v error -show_entries format_tags=time_reference -of "
                                             "default=noprint_wrappers=1:nokey=1 '" +
                                             trimmed + "'")
                                          .c_str()) -
                           kTimeReference;
    EXPECT_EQ(TickTime::FromFrames(head, noxmediatypes::kFrameRate_Audio48000), start);

    // The samples are the source's from the head on, through the end of the range at least.
    const std::string source = Output("ffmpeg -v error -i '" + wave + "' -f s16le - 2>/dev/null");
    const std::string cut = Output("ffmpeg -v error -i '" + trimmed + "' -f s16le - 2>/dev/null");
    ASSERT_GE(static_cast<long long>(cut.size()), (2 * kRate - head) * 2);
    EXPECT_EQ(cut, source.substr(static_cast<std::size_t>(head * 2), cut.size()));
}

TEST_F(TrimTest, RefusalsLeaveTheSourceAndNoFileBehind)
{
    const std::string before = ReadText(mSource);
    const std::string link = mFolder.Prefix() + "link.mov";
    ASSERT_EQ(::symlink(mSource.c_str(), link.c_str()), 0);

    // The source itself, under its own name and through a link.
    EXPECT_LT(Trim(mSource, Frames(10), Frames(20)), 0);
    EXPECT_LT(Trim(link, Frames(10), Frames(20)), 0);
    // Stopped by the caller part way.
    const auto stop = [](float, void*) { return false; };
    int context = 0;
    const std::string stopped = mFolder.Prefix() + "stopped.mov";
    EXPECT_LT(Trim(stopped, Frames(0), Frames(kSourceFrames), stop, &context), 0);
    // A range that the plug-in's units cannot hold.
    EXPECT_EQ(Trim(stopped, Frames(-1), Frames(10)), noxcore::kResultInvalidArgument);

    EXPECT_EQ(ReadText(mSource), before);
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{"link.mov", "registry", "source.mov"}));
}
} // namespace
