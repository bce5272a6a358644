// The start of real files through the FFmpeg importer: movies with a timecode track at 25, 23.976 and 29.97 drop
// frame, an MXF file's timecode, a broadcast wave file's time reference, and a start timecode that exiftool wrote
// into a file's XMP. The expected starts are counted here from the timecode texts that ffmpeg and exiftool were
// given. Then the other way: time information that the application sets reaches the file, where exiftool and a new
// process read it, and a read-only file is left as it was.
#include "TimeInfoTestSupport.h"

#include "Core/GeneralResults.h"
#include "IntakeHub/IntakeHub.h"
#include "ML/Inc/Importer/MetadataManager.h"
#include "Messaging/StationUtils.h"
#include "Support/ScratchFolder.h"
#include "Support/Shell.h"
#include "Support/StartedLibrary.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace TimeInfoTests
{
namespace
{
// The macro is a string literal that the compiler joins with the file name, so the build has to
// define it.
constexpr const char* kPluginPath = INTAKEHUB_PLUGIN_DIR "/FFmpegImporter.so";

using TestSupport::Output;
using TestSupport::RunQuietly;

// The library is started once for the suite and shared by its tests, while the scratch folder and
// the plug-in's module belong to one test each. A usual test makes a file with Make, reads it with
// Open and, after a change, calls Flush before looking at the file.
class FFmpegTimecodeTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { sLibrary.Start("time-info-ffmpeg-home"); }
    static void TearDownTestSuite() { sLibrary.Stop(); }

    void SetUp() override
    {
        // Skipping here keeps the test body from running, so the tests can rely on mModule and on
        // both tools.
        if (!fs::exists(kPluginPath) || !RunQuietly("command -v ffmpeg") || !RunQuietly("command -v exiftool"))
            GTEST_SKIP() << "needs the FFmpeg plug-in, ffmpeg and exiftool";
        mModule = DescribedModule(kPluginPath, mFolder.Path().string());
    }

    // The arguments go through a shell as they are, so a caller has to escape what the shell would
    // take for itself; the path is quoted. A failed run is recorded and the path is still
    // returned.
    std::string Make(const std::string& inName, const std::string& inArguments)
    {
        std::string path = mFolder.Prefix() + inName;
        EXPECT_TRUE(RunQuietly("ffmpeg -y -bitexact " + inArguments + " '" + path + "'")) << inName;
        return path;
    }

    ZEP::InterfaceRef<ML::FileImporter> Open(const std::string& inPath)
    {
        // Every importer is made with the PAL rate, whatever the file holds, so a start at 23.976
        // or 29.97 has to come from the file's own rate.
        ZEP::InterfaceRef<ML::FileImporter> importer =
            ML::FileImporter::Create(mModule, 0, noxmediatypes::kFrameRate_VideoPAL, noxmediatypes::kFrameRate_Zero, {},
                                     noxmediatypes::kPixelAspectRatio_Square, {}, false);
        bool oneGroup = false;
        MF::BinaryData settings;
        BE::DependencyMap information;
        // A failed open is recorded with its path but does not end the test, and the importer is
        // returned all the same.
        EXPECT_GE(importer->Open(noxcore::utility::UTF8to16(inPath), oneGroup, settings, information, true), 0)
            << inPath;
        return importer;
    }

    // One second of a test picture. The rate is text for ffmpeg, so it may be a fraction:
    // "24000/1001" is exactly 23.976 and "30000/1001" exactly 29.97.
    static std::string Video(const std::string& inRate)
    {
        return "-f lavfi -i testsrc=size=160x120:rate=" + inRate + ":duration=1 -c:v mpeg4";
    }

    /// Commits what is queued and delivers the completions and messages.
    static void Flush()
    {
        bool done = false;
        // The completion arrives as a message for the UI thread, which here is the test's own, so
        // waiting without delivering messages would never see it.
        ML::MetadataManager::FlushPendingWrites([&done] { done = true; });
        // Limits the wait to ten seconds, so a lost completion fails the test instead of hanging
        // it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done && std::chrono::steady_clock::now() < deadline)
        {
            ZEP::StationUtils::FlushPostedMessagesOnUIThread();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(done);
        // Delivers once more, for messages posted while or after the completion ran.
        ZEP::StationUtils::FlushPostedMessagesOnUIThread();
    }

    static noxcore::utility::Guid ContentStateOf(const std::string& inPath)
    {
        noxcore::utility::Guid documentID;
        noxcore::utility::Guid contentState;
        EXPECT_EQ(ML::FileImporter::GetDocumentIDAndContentStateFromPath(noxcore::utility::UTF8to16(inPath), false,
                                                                         documentID, contentState),
                  0);
        return contentState;
    }

    /// 01:00:00:12 at 25 frames a second on tape "B 7", with a log comment and no alternate start.
    static std::int32_t SetLoggedStart(ML::FileImporter& inImporter)
    {
        // 90012 is 3600 s x 25 + 12 frames. The write is only queued here; the file is sure to
        // hold it after Flush. The result goes back to the caller, because one test expects a
        // refusal.
        return inImporter.SetTimeInfo({}, FramesAt(90012, noxmediatypes::kFrameRate_VideoPAL),
                                      noxmediatypes::kTime_Invalid, u"B 7", u"", u"logged at the harbour",
                                      noxmediatypes::kFrameRate_VideoPAL, false);
    }

    static inline TestSupport::StartedLibrary sLibrary;
    TestSupport::ScratchFolder mFolder{"time-info-ffmpeg"};
    ZEP::InterfaceRef<ML::ImporterModule> mModule;
};

TEST_F(FFmpegTimecodeTest, ATimecodeTrackGivesTheStartAtTheMoviesRate)
{
    struct Case
    {
        const char* name;
        std::string arguments;
        TickTime start;
        bool dropFrame;
        const char16_t* reel;
    };
    const FrameRate film = noxmediatypes::kFrameRate_23976;
    const FrameRate ntsc = noxmediatypes::kFrameRate_VideoNTSC;
    const FrameRate pal = noxmediatypes::kFrameRate_VideoPAL;
    // The drop frame counts in full: an hour has 30 x 3600 = 108000 labels less 2 in each of 54
    // minutes, which is 107892. Ten minutes have 18000 less 2 x 9, which is 17982, and the tenth
    // minute skips none, so label 02 is two frames on. The backslash before the semicolon is for
    // the shell, which would otherwise end the command there.
    const Case cases[] = {
        // 10:00:00:12 at 25: (10 h x 3600 s) x 25 + 12 frames.
        {"pal.mov", Video("25") + " -timecode 10:00:00:12 -metadata:s:v:0 reel_name=A001", FramesAt(900012, pal), false,
         u"A001"},
        // 23.976 counts 24 labels a second: 01:02:03:04 is (3723 s x 24) + 4 frames.
        {"film.mov", Video("24000/1001") + " -timecode 01:02:03:04", FramesAt(89356, film), false, u""},
        // Drop frame skips 2 labels in each minute but every tenth: 01:00:00;00 is 107892 frames, and 00:10:00;02
        // is 17982 + 2.
        {"drop.mov", Video("30000/1001") + " -timecode 01:00:00\\;00", FramesAt(107892, ntsc), true, u""},
        {"drop10.mov", Video("30000/1001") + " -timecode 00:10:00\\;02", FramesAt(17984, ntsc), true, u""},
        {"clip.mxf", "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 -c:v mpeg2video -timecode 01:00:00:00",
         FramesAt(90000, pal), false, u""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto importer = Open(Make(c.name, c.arguments));
        ASSERT_TRUE(importer);
        EXPECT_EQ(importer->GetOrigTime(), c.start);
        // The drop frame flag is checked apart from the start, since the frame number alone
        // doesn't say how it was labelled.
        EXPECT_EQ(importer->GetIsDropFrame(), c.dropFrame);
        EXPECT_EQ(importer->GetOrigReel(), c.reel);
    }
}

TEST_F(FFmpegTimecodeTest, ABroadcastWaveFilesTimeReferenceIsItsStart)
{
    // 172,800,000 samples at 48 kHz: one hour.
    const auto importer =
        Open(Make("bext.wav", "-f lavfi -i sine=sample_rate=48000:duration=1 -c:a pcm_s16le -write_bext 1 "
                              "-metadata time_reference=172800000"));
    ASSERT_TRUE(importer);
    // Compared in ticks, as a count of samples needs no frame rate: 172800000 / 48000 is 3600
    // seconds.
    EXPECT_EQ(importer->GetOrigTime(), TickTime(3600 * noxmediatypes::kTicksPerSecond));
}

TEST_F(FFmpegTimecodeTest, AStartTimecodeThatExiftoolWroteIsTheStart)
{
    const std::string path = Make("tagged.mp4", Video("25"));
    // The tags are written before the file is opened. The movie was made without a timecode, so
    // the XMP is the one place the start can come from. The option keeps exiftool from leaving a
    // backup copy beside the file.
    ASSERT_TRUE(RunQuietly("exiftool -overwrite_original -XMP-xmpDM:StartTimecodeTimeValue=02:00:00:05 "
                           "-XMP-xmpDM:StartTimecodeTimeFormat=25Timecode -XMP-xmpDM:StartTimeScale=25 "
                           "-XMP-xmpDM:StartTimeSampleSize=1 -XMP-xmpDM:TapeName=CAM-B '" +
                           path + "'"));
    const auto importer = Open(path);
    ASSERT_TRUE(importer);
    // 02:00:00:05 at 25 is 7200 s x 25 + 5 = 180005 frames.
    EXPECT_EQ(importer->GetOrigTime(), FramesAt(180005, noxmediatypes::kFrameRate_VideoPAL));
    EXPECT_EQ(importer->GetOrigReel(), u"CAM-B");
}

TEST_F(FFmpegTimecodeTest, SetTimeInfoIsReadBackByExiftoolAndByANewProcessAndLeavesTheContentState)
{
    // A movie and a sound file. The latter has no video rate of its own, so its timecode has to
    // use the 25 frames a second passed with the start.
    for (const char* name : {"clip.mp4", "tone.wav"})
    {
        SCOPED_TRACE(name);
        const std::string path =
            Make(name, std::string(name) == "tone.wav" ? "-f lavfi -i sine=sample_rate=48000:duration=1 -c:a pcm_s16le"
                                                       : Video("25"));
        const noxcore::utility::Guid contentBefore = ContentStateOf(path);
        // Two null states would compare equal at the end and prove nothing.
        ASSERT_FALSE(contentBefore.IsNull());
        const auto importer = Open(path);
        ASSERT_TRUE(importer);
        ASSERT_GE(SetLoggedStart(*importer), 0);
        // Needed before the file is read from outside, as SetTimeInfo leaves its write in the
        // queue.
        Flush();

        // The options give plain values as "Name: value" with no padding, which is the form the
        // expected texts below have.
        const std::string judged = Output("exiftool -n -s -s -XMP-xmpDM:all '" + path + "' 2>/dev/null");
        for (const char* expected :
             {"StartTimecodeTimeValue: 01:00:00:12", "StartTimecodeTimeFormat: 25Timecode", "StartTimeScale: 25",
              "StartTimeSampleSize: 1", "TapeName: B 7", "LogComment: logged at the harbour"})
            EXPECT_NE(judged.find(expected), std::string::npos) << expected << " not in:\n" << judged;

        // Another process, with a media cache of its own, finds the start in the file: 90012 frames of 1/25 s.
        const std::string described = Output("INTAKEHUB_HOME='" + mFolder.Prefix() + "other-home' '" +
                                             (fs::read_symlink("/proc/self/exe").parent_path() / "intakehub").string() +
                                             "' info --json '" + path + "'");
        // One frame is kTicksPerSecond / 25 ticks. It is divided first, so the expected number is
        // exact only while the ticks of a second are a multiple of 25.
        EXPECT_NE(described.find("\"startTicks\":" + std::to_string(90012 * (noxmediatypes::kTicksPerSecond / 25))),
                  std::string::npos)
            << described;

        // Read again from the file after the write: the content state stands for the media, and
        // new time information must not make it look like other media.
        EXPECT_EQ(ContentStateOf(path), contentBefore) << "a write of time information moved the content state";
    }
}

TEST_F(FFmpegTimecodeTest, SetTimeInfoOnAReadOnlyFileFailsAndLeavesTheFileAsItWas)
{
    const std::string path = Make("locked.mp4", Video("25"));
    const auto importer = Open(path);
    ASSERT_TRUE(importer);
    // Made read-only after the open, so it is the write that meets the protection. The text is
    // read after this, as the state to compare with.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const std::string before = ReadText(path);

    EXPECT_EQ(SetLoggedStart(*importer), noxcore::kResultBusy);
    // The refusal comes from the call itself and leaves nothing queued to be tried later.
    EXPECT_EQ(ML::MetadataManager::GetPendingWriteCount(), 0u);
    // Gives a write that was queued after all its chance to reach the file, so the comparison
    // below would show it.
    Flush();
    EXPECT_EQ(ReadText(path), before);
}
} // namespace
} // namespace TimeInfoTests
