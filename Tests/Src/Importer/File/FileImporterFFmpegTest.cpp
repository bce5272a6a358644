// The file importer with the real FFmpeg plug-in, on files that ffmpeg makes: the record of an unchanged file is
// used, and a file rewritten in place keeps no stale record.
#include "FileImporterTestSupport.h"

#include "AudioRenderer/AudioSource.h"
#include "IntakeHub/IntakeHub.h"
#include "Support/ScratchFolder.h"
#include "Support/Shell.h"
#include "Support/StartedLibrary.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>

namespace
{
using namespace FileImporterTests;

// The directory macro must be a string literal, because it is joined to the file name at compile
// time.
constexpr const char* kPluginPath = INTAKEHUB_PLUGIN_DIR "/FFmpegImporter.so";

using TestSupport::RunQuietly;

class FileImporterFFmpegTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { sLibrary.Start("file-importer-ffmpeg-home"); }
    static void TearDownTestSuite() { sLibrary.Stop(); }

    void SetUp() override
    {
        // A skip returns from SetUp at once, so no module is described from a missing plug-in, and
        // the test body does not run.
        if (!fs::exists(kPluginPath) || !RunQuietly("command -v ffmpeg"))
            GTEST_SKIP() << "needs the FFmpeg plug-in and the ffmpeg tool";
        mModule = DescribedModule(kPluginPath, mFolder.Path().string());
    }

    /// A mono sine tone of inSeconds at inRate samples a second, as a wave file.
    std::string MakeTone(const std::string& inName, int inRate, double inSeconds)
    {
        std::string path = mFolder.Prefix() + inName;
        EXPECT_TRUE(
            RunQuietly("ffmpeg -y -bitexact -f lavfi -i sine=frequency=440:sample_rate=" + std::to_string(inRate) +
                       ":duration=" + std::to_string(inSeconds) + " -ac 1 -c:a pcm_s16le '" + path + "'"))
            << inName;
        return path;
    }

    ZEP::InterfaceRef<ML::FileImporter> Open(const std::string& inPath)
    {
        // Makes a new importer on each call, so what a second open knows about the file cannot
        // come from the first importer object.
        ZEP::InterfaceRef<ML::FileImporter> importer =
            ML::FileImporter::Create(mModule, 0, noxmediatypes::kFrameRate_VideoPAL, noxmediatypes::kFrameRate_Zero, {},
                                     noxmediatypes::kPixelAspectRatio_Square, {}, false);
        bool oneGroup = false;
        MF::BinaryData settings;
        BE::DependencyMap information;
        EXPECT_GE(importer->Open(noxcore::utility::UTF8to16(inPath), oneGroup, settings, information, true), 0)
            << inPath;
        return importer;
    }

    // Without an audio stream the default rate is returned, so the comparison in the test fails
    // instead of an empty reference being used.
    static noxmediatypes::FrameRate AudioRateOf(const ZEP::InterfaceRef<ML::FileImporter>& inImporter)
    {
        noxmediatypes::FrameRate rate;
        const ZEP::InterfaceRef<AR::IAudioSource> audio(inImporter->GetStreams(MF::kMediaType_Audio, 0));
        if (audio)
            audio->GetFrameRate(rate);
        return rate;
    }

    /// Gives the file a modification time of inSeconds and inNanoseconds.
    static void SetModified(const std::string& inPath, std::int64_t inSeconds, long inNanoseconds)
    {
        // The first entry is the access time, which UTIME_OMIT leaves alone; the second is the
        // modification time.
        const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(inSeconds), inNanoseconds}};
        ASSERT_EQ(::utimensat(AT_FDCWD, inPath.c_str(), times, 0), 0);
    }

    // Shared by the suite and started once, while the folder and module below are new for each
    // test.
    static inline TestSupport::StartedLibrary sLibrary;
    TestSupport::ScratchFolder mFolder{"file-importer-ffmpeg"};
    ZEP::InterfaceRef<ML::ImporterModule> mModule;
};

TEST_F(FileImporterFFmpegTest, AFileRewrittenInPlaceWithinTheSameSecondAtTheSameSizeIsOpenedAnew)
{
    const std::string clip = MakeTone("tone.wav", 8000, 1.0);
    // Twice the sample rate for half the time gives the same amount of data: 8000 x 1.0 and 16000
    // x 0.5 are both 8000 samples of two bytes.
    const std::string rewrite = MakeTone("rewrite.wav", 16000, 0.5);
    ASSERT_EQ(fs::file_size(clip), fs::file_size(rewrite)) << "the two tones must be the same size";
    constexpr std::int64_t kSecond = 1700000000;
    // Set before the first open, so that the record made then carries this time: 0.1 s into the
    // second, against 0.2 s after the rewrite.
    SetModified(clip, kSecond, 100000000);

    const auto first = Open(clip);
    EXPECT_EQ(AudioRateOf(first), noxmediatypes::kFrameRate_Audio8000);
    const auto restored = Open(clip);
    EXPECT_EQ(AudioRateOf(restored), noxmediatypes::kFrameRate_Audio8000);
    // Both opens report 8000, so the rate cannot show where the answer came from; the file left
    // closed does.
    EXPECT_TRUE(restored->GetInstance(0)->IsFileClosed()) << "an unchanged file comes from its record";

    // Same path, same file, same size, same second: only the nanoseconds of the time tell.
    {
        // Opening with in and out keeps the existing file and does not truncate it; equal sizes
        // mean that every old byte is overwritten. The stream is a temporary, so it is flushed and
        // closed at the end of the statement.
        std::ofstream(clip, std::ios::binary | std::ios::in | std::ios::out) << ReadText(rewrite);
    }
    // Has to follow the write, which stamps the file with the current time.
    SetModified(clip, kSecond, 200000000);
    ASSERT_EQ(fs::file_size(clip), fs::file_size(rewrite));

    const auto reopened = Open(clip);
    EXPECT_EQ(AudioRateOf(reopened), noxmediatypes::kFrameRate_Audio16000);
    EXPECT_FALSE(reopened->GetInstance(0)->IsFileClosed()) << "the plug-in read the rewritten file";
    // Opens once more because the reopening above shows only that the old record was refused; a
    // stale one left behind could still answer 8000 here.
    EXPECT_EQ(AudioRateOf(Open(clip)), noxmediatypes::kFrameRate_Audio16000) << "and its record was replaced";
}
} // namespace
