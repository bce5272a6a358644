// Writes of an opened file's XMP through the real FFmpeg importer, on files that ffmpeg makes: what an editor logs
// reaches the file (exiftool and a new process read it), the file's content state stays, a read-only file is left
// alone, and an XMP that could not be loaded is never written over the file's own packet.
#include "Src/Importer/File/FileImporterTestSupport.h"

#include "Core/GeneralResults.h"
#include "IntakeHub/IntakeHub.h"
#include "ML/Inc/Importer/MetadataManager.h"
#include "ML/Inc/Importer/ProjectPath.h"
#include "Messaging/StationUtils.h"
#include "Support/ScratchFolder.h"
#include "Support/Shell.h"
#include "Support/StartedLibrary.h"
#include "XMP/XMPNamespaces.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace
{
using namespace FileImporterTests;
using noxcore::utility::UTF8to16;

constexpr const char* kPluginPath = INTAKEHUB_PLUGIN_DIR "/FFmpegImporter.so";

using TestSupport::Output;
using TestSupport::RunQuietly;

// The fixed answers of a logged clip, which the tests look for again in exiftool's output and in a
// reopened importer. No answer is given here for the "good" mark, which the first test expects to
// read back as false.
class LoggingInfo final : public ZEP::Object<LoggingInfo, BE::IClipLoggingInfo>
{
public:
    noxmediatypes::FrameRate GetFrameRate() override { return noxmediatypes::kFrameRate_VideoPAL; }
    UTF16String GetDescription() override { return u"Harbour at dawn"; }
    UTF16String GetAltTapeName() override { return u"Reel 12"; }
    UTF16String GetScene() override { return u"Scene 7"; }
    UTF16String GetShotName() override { return u"Take 3"; }
    std::time_t GetShotDate() override { return 1700000000; } // 2023-11-14T22:13:20 UTC
    UTF16String GetLogComment() override { return u"Gulls, keep"; }
};

// Passed beside LoggingInfo to have the compressor names written. Tests that are not about them
// pass an empty reference instead.
class CaptureSettings final : public ZEP::Object<CaptureSettings, BE::ICaptureSettings>
{
public:
    UTF16String GetVideoCompressor() override { return u"Motion JPEG"; }
    UTF16String GetAudioCompressor() override { return u"PCM"; }
};

/// Records what the importer's station hears.
class StationRecorder final : public ZEP::Listener
{
public:
    // Sorts messages by their dynamic type and ignores other kinds. Posted messages arrive only
    // when they are flushed, so the two lists are complete only after Flush.
    void HandleMessage(const ZEP::Message& inMessage) override
    {
        if (const auto* changed = dynamic_cast<const BE::MediaMetaDataChangedMessage*>(&inMessage))
            mChanged.push_back(changed->mRequestIDs);
        if (const auto* complete = dynamic_cast<const BE::MediaMetaDataWriteCompleteMessage*>(&inMessage))
            mCompleted.emplace_back(complete->mResult, complete->mRequestIDs);
    }
    // One entry for each announcement in order of arrival, so a repeated announcement shows as a
    // second entry.
    std::vector<std::set<std::uint32_t>> mChanged;
    std::vector<std::pair<std::int32_t, std::set<std::uint32_t>>> mCompleted;
};

// The library is started once for the suite, while each test has its own folder and its own
// module. When a tool is missing, SetUp skips before the module is created, and the test body does
// not run.
class MetadataWritesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { sLibrary.Start("metadata-writes-home"); }
    static void TearDownTestSuite() { sLibrary.Stop(); }

    void SetUp() override
    {
        if (!fs::exists(kPluginPath) || !RunQuietly("command -v ffmpeg") || !RunQuietly("command -v exiftool"))
            GTEST_SKIP() << "needs the FFmpeg plug-in, ffmpeg and exiftool";
        mModule = DescribedModule(kPluginPath, mFolder.Path().string());
    }

    /// A one-second clip: a tone as a wave file, or a test picture with a tone as an MP4.
    std::string MakeClip(const std::string& inName)
    {
        std::string path = mFolder.Prefix() + inName;
        // An empty video part also marks the wave file below: it selects pcm_s16le, where a clip
        // with a picture gets aac.
        const std::string video = fs::path(inName).extension() == ".wav"
                                      ? ""
                                      : " -f lavfi -i testsrc=size=320x240:rate=25:duration=1 -c:v mpeg4";
        // The path stands in single quotes in the shell command, so inName must not contain one.
        EXPECT_TRUE(RunQuietly("ffmpeg -y -bitexact" + video +
                               " -f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 -c:a " +
                               (video.empty() ? "pcm_s16le" : "aac") + " '" + path + "'"))
            << inName;
        return path;
    }

    // Gives a new importer on each call, which lets a test see what a later opening of the file
    // finds. A failed open is reported, but the importer is still returned and the caller goes on
    // with it.
    ZEP::InterfaceRef<ML::FileImporter> Open(const std::string& inPath)
    {
        ZEP::InterfaceRef<ML::FileImporter> importer =
            ML::FileImporter::Create(mModule, 0, noxmediatypes::kFrameRate_VideoPAL, noxmediatypes::kFrameRate_Zero, {},
                                     noxmediatypes::kPixelAspectRatio_Square, {}, false);
        bool oneGroup = false;
        MF::BinaryData settings;
        BE::DependencyMap information;
        EXPECT_GE(importer->Open(UTF8to16(inPath), oneGroup, settings, information, true), 0) << inPath;
        return importer;
    }

    /// Commits what is queued and delivers the completions and messages.
    static void Flush()
    {
        bool done = false;
        ML::MetadataManager::FlushPendingWrites([&done] { done = true; });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Messages are delivered inside the loop, so that completions posted to this thread can
        // arrive while it waits. The deadline turns a write that never completes into a failure
        // instead of a hang.
        while (!done && std::chrono::steady_clock::now() < deadline)
        {
            ZEP::StationUtils::FlushPostedMessagesOnUIThread();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(done);
        // A message may have been posted after the last round of the loop, so one more delivery is
        // needed before a test looks at its recorder.
        ZEP::StationUtils::FlushPostedMessagesOnUIThread();
    }

    // Asks by path and not through an open importer. The document ID is required by the call and
    // dropped.
    static noxcore::utility::Guid ContentStateOf(const std::string& inPath)
    {
        noxcore::utility::Guid documentID;
        noxcore::utility::Guid contentState;
        EXPECT_EQ(
            ML::FileImporter::GetDocumentIDAndContentStateFromPath(UTF8to16(inPath), false, documentID, contentState),
            0);
        return contentState;
    }

    static inline TestSupport::StartedLibrary sLibrary;
    TestSupport::ScratchFolder mFolder{"metadata-writes"};
    ZEP::InterfaceRef<ML::ImporterModule> mModule;
};

TEST_F(MetadataWritesTest, InjectedPropertiesAreReadByExiftoolAndByANewProcessAndTheContentStateStays)
{
    for (const char* name : {"tone.wav", "clip.mp4"})
    {
        SCOPED_TRACE(name);
        const std::string clip = MakeClip(name);
        const auto importer = Open(clip);
        const noxcore::utility::Guid contentBefore = ContentStateOf(clip);
        // Two failed reads could both give a null state and compare as equal further down, so the
        // state must be a real one first.
        ASSERT_FALSE(contentBefore.IsNull());

        ASSERT_GE(importer->InjectMetadata(ZEP::MakeObject<LoggingInfo>(), ZEP::MakeObject<CaptureSettings>()), 0);
        // InjectMetadata only queues the write. The file has to be flushed before exiftool or
        // another process can see it.
        Flush();

        // With -s given twice, exiftool prints "Tag: value" without padding, which is the form the
        // expected texts have.
        const std::string judged =
            Output("exiftool -s -s -XMP-xmpDM:all -XMP-dc:Description '" + clip + "' 2>/dev/null");
        // AudioSampleRate is in neither of the two injected objects: it is the rate of the
        // generated tone. The shot date has to appear in UTC, whatever the time zone of the
        // machine.
        for (const char* expected :
             {"Scene: Scene 7", "ShotName: Take 3", "AltTapeName: Reel 12", "LogComment: Gulls, keep",
              "VideoCompressor: Motion JPEG", "AudioCompressor: PCM", "AudioSampleRate: 48000",
              "ShotDate: 2023:11:14 22:13:20", "Description: Harbour at dawn"})
            EXPECT_NE(judged.find(expected), std::string::npos) << expected << " not in:\n" << judged;
        // The wave file has no picture, so a frame width is expected for the clip alone. The 320
        // is the width given to testsrc.
        if (std::string(name) == "clip.mp4")
        {
            EXPECT_NE(judged.find("VideoFrameSizeW: 320"), std::string::npos) << judged;
        }

        // Another process, knowing nothing of this one, reads the file's packet.
        const std::string packet =
            Output("INTAKEHUB_HOME='" + mFolder.Prefix() + "other-home' '" +
                   (fs::read_symlink("/proc/self/exe").parent_path() / "intakehub").string() + "' xmp '" + clip + "'");
        EXPECT_NE(packet.find("Scene 7"), std::string::npos) << packet;

        EXPECT_EQ(ContentStateOf(clip), contentBefore) << "a metadata write moved the content state";

        UTF16String tapeName, title, description, scene, shotName, logComment, comment, client, identifier;
        std::time_t shotDate = 0;
        // Starts as true, so that the false expected below proves that the call set it.
        bool good = true;
        EXPECT_EQ(Open(clip)->GetXMPCaptureProperties(tapeName, title, description, scene, shotName, logComment,
                                                      comment, client, shotDate, good, identifier),
                  ML::kResultImporterSuccess);
        EXPECT_EQ(scene, u"Scene 7");
        EXPECT_EQ(description, u"Harbour at dawn");
        EXPECT_FALSE(good) << "good is false when the file holds none";
    }
}

TEST_F(MetadataWritesTest, AReadOnlyFileIsRefusedAndLeftAsItWas)
{
    const std::string clip = MakeClip("tone.wav");
    const auto importer = Open(clip);
    // The importer was opened while the file could still be written, so the refusal cannot rest on
    // what was found at opening time.
    ASSERT_EQ(::chmod(clip.c_str(), 0444), 0);
    const std::string before = ReadText(clip);

    StationRecorder recorder;
    // The station is given a pointer to a local object, so the listener is removed before the test
    // ends.
    ZEP::StationUtils::AddListener(importer->GetStationID(), &recorder);
    EXPECT_EQ(importer->InjectMetadata(ZEP::MakeObject<LoggingInfo>(), {}), noxcore::kResultBusy);
    // Starts as a number other than zero, so that the zero below shows that a refused write clears
    // it.
    std::int32_t requestID = 7;
    MF::BinaryData packet;
    // The packet offered back is the importer's own, so the write is refused because of the file
    // and not because of the content.
    ASSERT_EQ(importer->ReadMetaDatum({}, BE::kMetaDataType_XMP, nullptr, packet), 0);
    EXPECT_EQ(importer->WriteMetaDatum({}, BE::kMetaDataType_XMP, nullptr, packet, true, false, &requestID, {}),
              noxcore::kResultBusy);
    EXPECT_EQ(requestID, 0);
    EXPECT_EQ(ML::MetadataManager::GetPendingWriteCount(), 0u);
    // Delivers whatever may have been posted, since the empty lists below would prove nothing if
    // messages were still waiting.
    Flush();
    ZEP::StationUtils::RemoveListener(importer->GetStationID(), &recorder);

    EXPECT_TRUE(recorder.mChanged.empty());
    EXPECT_TRUE(recorder.mCompleted.empty());
    EXPECT_EQ(ReadText(clip), before);
}

TEST_F(MetadataWritesTest, AWrittenPacketIsAnnouncedOnceAcceptedAndOnceWritten)
{
    const std::string clip = MakeClip("tone.wav");
    const auto importer = Open(clip);
    StationRecorder recorder;
    ZEP::StationUtils::AddListener(importer->GetStationID(), &recorder);

    SXMPMeta xmp;
    xmp.SetProperty(kXMP_NS_DM, ML::FileImporter::kScene, "From the application");
    std::string text;
    xmp.SerializeToBuffer(&text);
    std::int32_t requestID = 0;
    ASSERT_GE(importer->WriteMetaDatum({}, BE::kMetaDataType_XMP, nullptr, MF::BinaryData::FromText(text), true, false,
                                       &requestID, {}),
              0);
    EXPECT_NE(requestID, 0);
    std::int32_t unused = 9;
    // A metadata type other than XMP is refused and its request ID is cleared. This happens before
    // the flush, so an announcement made for it would appear in the recorder too.
    EXPECT_EQ(importer->WriteMetaDatum({}, static_cast<BE::MetaDataType>(1), nullptr, MF::BinaryData::FromText(text),
                                       true, false, &unused, {}),
              noxcore::kResultBusy);
    EXPECT_EQ(unused, 0);
    Flush();
    ZEP::StationUtils::RemoveListener(importer->GetStationID(), &recorder);

    const std::set<std::uint32_t> ids{static_cast<std::uint32_t>(requestID)};
    // Exactly one announcement with exactly this ID: a second one, or another ID in the set, makes
    // the comparison fail.
    EXPECT_EQ(recorder.mChanged, std::vector<std::set<std::uint32_t>>{ids});
    // Stops the test here if nothing was completed, because the next lines index the first entry.
    ASSERT_EQ(recorder.mCompleted.size(), 1u);
    EXPECT_EQ(recorder.mCompleted[0].first, 0);
    EXPECT_EQ(recorder.mCompleted[0].second, ids);
    EXPECT_NE(Output("exiftool -s3 -XMP-xmpDM:Scene '" + clip + "'").find("From the application"), std::string::npos);

    // A packet that does not parse changes nothing.
    EXPECT_THROW(importer->WriteXMPBinary(MF::BinaryData::FromText("<x:xmpmeta"), nullptr, {}), XMP_Error);
    MF::BinaryData current;
    ASSERT_EQ(importer->ReadXMPBinary(current), 0);
    EXPECT_NE(current.AsText().find("From the application"), std::string::npos);
}
TEST_F(MetadataWritesTest, AnXMPThatCouldNotBeLoadedIsNeverWrittenOverTheFilesPacket)
{
    const std::string clip = MakeClip("tone.wav");
    // Puts a real packet into the file first, so that there is something an unwanted write could
    // destroy.
    ASSERT_GE(Open(clip)->InjectMetadata(ZEP::MakeObject<LoggingInfo>(), {}), 0);
    Flush();
    Open(clip); // the record of the file as it is now
    const std::string before = ReadText(clip);

    // The next importer restores from its record, which says that the file takes XMP, while the read of the
    // file's packet fails: reads answer a queued packet that does not parse, held back by an open of the file.
    const UTF16String path = UTF8to16(clip);
    // Holds back writes to this path until the matching end, so the packet queued next stays
    // pending and is what a read of the metadata gets.
    ML::MetadataManager::UnquietPeriodBegin(path);
    const char* const unreadable = "<!DOCTYPE x [<!ENTITY e 'e'>]><x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
    ASSERT_GE(ML::MetadataManager::WriteMetadataAsync(path, MF::BinaryData::FromText(unreadable), nullptr, nullptr, {},
                                                      ML::MetadataManager::kRetryWithoutLimit, nullptr, nullptr,
                                                      nullptr),
              0);
    const auto importer = Open(clip);
    // Without this the refusals below could simply mean that the file takes no XMP.
    ASSERT_TRUE(importer->CanWriteXMPToFile());

    EXPECT_EQ(importer->InjectMetadata(ZEP::MakeObject<LoggingInfo>(), {}), noxcore::kResultBusy);
    // The update itself reports success although the packet could not be loaded, so this result
    // does not mean that a commit is allowed. The next line shows that it is still refused.
    EXPECT_EQ(importer->UpdateXMPMetadataFromMedia(true), ML::kResultImporterSuccess);
    EXPECT_EQ(importer->CommitXMPToDisk({}, nullptr, {}), noxcore::kResultBusy);
    EXPECT_EQ(ML::MetadataManager::GetPendingWriteCount(), 1u) << "only the test's own write waits";

    // The caller's own empty packet is a packet like any other.
    std::int32_t requestID = 0;
    // Only writes built on the XMP that failed to load are refused. A packet handed over by the
    // caller replaces it and depends on nothing that was read, so it is accepted and gets a
    // request ID.
    EXPECT_GE(importer->WriteXMPBinary({}, &requestID, {}), 0);
    EXPECT_NE(requestID, 0);
    // Terminate has to come while the writes are still held back. If the period ended first, the
    // queued packets would be free to reach the file, which must equal its earlier bytes.
    ML::MetadataManager::Terminate();
    ML::MetadataManager::UnquietPeriodEnd(path);
    EXPECT_EQ(ReadText(clip), before);
}

TEST_F(MetadataWritesTest, AMediaFilesProjectPathIsReadThroughTheImporterThatOpensIt)
{
    const std::string rendered = MakeClip("rendered.wav");
    SXMPMeta xmp;
    ML::EmbedProjectPath(xmp.GetInternalRef(), u"/projects/Harbour é.cfproj");
    std::string packet;
    xmp.SerializeToBuffer(&packet);
    // The importer is a temporary that the test lets go at the end of the statement, so the queued
    // write has to reach the file without the test holding it.
    ASSERT_GE(Open(rendered)->WriteXMPBinary(MF::BinaryData::FromText(packet), nullptr, {}), 0);
    Flush();
    // This overload takes a path and not an XMP, so it has to find and open an importer for the
    // file by itself.
    EXPECT_EQ(ML::GetEmbeddedProjectPath(UTF8to16(rendered)), u"/projects/Harbour é.cfproj");

    const std::string notes = mFolder.Prefix() + "notes.txt";
    WriteText(notes, "no media here");
    // Three ways to have no project path: media without one, a file that is not media, and a file
    // that does not exist. Each gives an empty result and none is an error to the caller.
    for (const std::string& path : {MakeClip("plain.wav"), notes, mFolder.Prefix() + "missing.wav"})
    {
        SCOPED_TRACE(path);
        EXPECT_TRUE(ML::GetEmbeddedProjectPath(UTF8to16(path)).empty());
    }
}
} // namespace
