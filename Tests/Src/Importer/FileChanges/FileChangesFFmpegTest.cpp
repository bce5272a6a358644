// Files that change under an opened importer, with the real FFmpeg plug-in on clips that ffmpeg makes, followed
// through the back end's file cache as the application's refresh reaches it: replaced content gives new streams,
// frames and audio; a metadata edit keeps them; a deleted file is announced; a change made while the file is busy
// arrives later; and a refresh while other threads read frames and audio is clean (run under both sanitizers).
#include "AudioRenderer/AudioBuffer.h"
#include "AudioRenderer/AudioSource.h"
#include "BackEnd/Backend.h"
#include "BackEnd/MediaMetaData.h"
#include "BackEnd/VideoSource.h"
#include "Core/Clock.h"
#include "Importer/Host/ImporterFileManagerSuite.h"
#include "Importer/Host/ImporterPool.h"
#include "IntakeHub/IntakeHub.h"
#include "ML/Inc/Importer/FileImporter.h"
#include "ML/Inc/Importer/ImporterFactory.h"
#include "MediaFramework/MediaType.h"
#include "Messaging/StationUtils.h"
#include "Support/ScratchFolder.h"
#include "Support/Shell.h"
#include "Support/StartedLibrary.h"
#include "XMP/Files/XMPFiles.h"
#include "XMP/XMPDocOps.h"
#include "XMP/XMPNamespaces.h"

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using TestSupport::RunQuietly;

/// What a clip holds: a picture of a size and an audio track at a rate, a tone or silence.
struct ClipSpec
{
    const char* mPicture; // an ffmpeg source with its options so far: "testsrc=" or "color=c=red:"
    int mWidth;
    int mHeight;
    int mAudioRate;
    bool mTone;
    double mSeconds;
};

constexpr ClipSpec kOriginal{"testsrc=", 320, 240, 48000, true, 1.0};
constexpr ClipSpec kReplacement{"color=c=red:", 640, 360, 44100, false, 2.0};

class StationRecorder final : public ZEP::Listener
{
public:
    explicit StationRecorder(const ZEP::StationID& inStation) { ZEP::StationUtils::AddListener(inStation, this); }
    ~StationRecorder() override { StopListening(); }
    void HandleMessage(const ZEP::Message& inMessage) override { mReceived.push_back(inMessage.GetMessageID()); }
    std::vector<ZEP::MessageID> Delivered()
    {
        ZEP::StationUtils::FlushPostedMessagesOnUIThread();
        return std::exchange(mReceived, {});
    }

private:
    std::vector<ZEP::MessageID> mReceived;
};

class FileChangesFFmpegTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { sLibrary.Start("file-changes-home"); }
    static void TearDownTestSuite() { sLibrary.Stop(); }

    void SetUp() override
    {
        if (!fs::exists(INTAKEHUB_PLUGIN_DIR "/FFmpegImporter.so") || !RunQuietly("command -v ffmpeg"))
            GTEST_SKIP() << "needs the FFmpeg plug-in and the ffmpeg tool";
    }

    std::string MakeClip(const std::string& inName, const ClipSpec& inSpec)
    {
        std::string path = mFolder.Prefix() + inName;
        const std::string seconds = std::to_string(inSpec.mSeconds);
        const std::string audio = inSpec.mTone ? "sine=frequency=440:sample_rate=" + std::to_string(inSpec.mAudioRate)
                                               : "anullsrc=r=" + std::to_string(inSpec.mAudioRate) + ":cl=mono";
        EXPECT_TRUE(RunQuietly("ffmpeg -y -f lavfi -i " + std::string(inSpec.mPicture) +
                               "size=" + std::to_string(inSpec.mWidth) + "x" + std::to_string(inSpec.mHeight) +
                               ":rate=25:duration=" + seconds + " -f lavfi -i " + audio + ":duration=" + seconds +
                               " -ac 1 -c:v mpeg4 -c:a pcm_s16le -pix_fmt yuv420p '" + path + "'"))
            << inName;
        return path;
    }

    /// Replaces the file at inPath by a new one of inSpec, as an application saving over it does.
    void Replace(const std::string& inPath, const ClipSpec& inSpec)
    {
        const std::string beside = MakeClip("replacement.mov", inSpec);
        fs::rename(beside, inPath);
    }

    ZEP::InterfaceRef<BE::IMediaInfo> Open(const std::string& inPath)
    {
        ZEP::InterfaceRef<BE::IMediaInfo> media;
        bool oneGroup = false;
        MF::BinaryData settings;
        BE::DependencyMap information;
        EXPECT_GE(ML::ImporterFactory::GetInstance()->CreateMediaInfo(
                      Text(inPath), noxmediatypes::kFrameRate_Zero, noxmediatypes::kFrameRate_Zero, {}, {}, false,
                      oneGroup, media, settings, information, true, false),
                  0)
            << inPath;
        return media;
    }

    static UTF16String Text(const std::string& inPath) { return noxcore::utility::UTF8to16(inPath); }
    static ZEP::InterfaceRef<BE::IFileCache> FileCache() { return BE::GetBackend()->GetFileCache(); }

    /// Waits until the file cache has run everything that is due now.
    static void DrainFileCache()
    {
        std::promise<void> ran;
        ASSERT_TRUE(FileCache()->GetExecutor()->Post([&] { ran.set_value(); }));
        ASSERT_EQ(ran.get_future().wait_for(60s), std::future_status::ready);
    }

    static MF::VideoFrameRect FrameRectOf(const ZEP::InterfaceRef<BE::IMediaInfo>& inMedia)
    {
        MF::VideoFrameRect rect{};
        if (const ZEP::InterfaceRef<BE::IVideoSource> video{inMedia->GetStreams(MF::kMediaType_Video, 0)})
            video->GetFrameRect(rect);
        return rect;
    }

    /// The size of the frame that the first video stream delivers at inSeconds; empty when it delivers none.
    static std::optional<MF::VideoFrameRect> DeliveredFrameRect(const ZEP::InterfaceRef<BE::IMediaInfo>& inMedia,
                                                                double inSeconds)
    {
        const ZEP::InterfaceRef<BE::IVideoSource> video{inMedia->GetStreams(MF::kMediaType_Video, 0)};
        if (!video)
            return std::nullopt;
        const auto time = noxmediatypes::TickTime::FromFrames(static_cast<std::int64_t>(inSeconds * 25),
                                                              noxmediatypes::kFrameRate_VideoPAL);
        BE::FrameFormat format{.mPixelFormat = MF::kPixelFormat_BGRA_4444_8u,
                               .mPixelAspectRatio = noxmediatypes::kPixelAspectRatio_Any,
                               .mRenderQuality = noxmediatypes::kRenderQuality_High};
        ZEP::InterfaceRef<MF::IVideoFrame> frame;
        if (noxcore::Failed(video->SelectBestFrameFormat(time, format, {})) ||
            noxcore::Failed(video->GetSourceVideo(time, format, {}, false, frame)) || !frame)
            return std::nullopt;
        return frame->GetBounds();
    }

    static noxmediatypes::FrameRate AudioRateOf(const ZEP::InterfaceRef<BE::IMediaInfo>& inMedia)
    {
        noxmediatypes::FrameRate rate;
        if (const ZEP::InterfaceRef<AR::IAudioSource> audio{inMedia->GetStreams(MF::kMediaType_Audio, 0)})
            audio->GetFrameRate(rate);
        return rate;
    }

    /// The loudest sample of 1,024 from half a second in; empty when the stream gives none.
    static std::optional<float> PeakOfAudio(const ZEP::InterfaceRef<BE::IMediaInfo>& inMedia)
    {
        const ZEP::InterfaceRef<AR::IAudioSource> audio{inMedia->GetStreams(MF::kMediaType_Audio, 0)};
        if (!audio)
            return std::nullopt;
        noxmediatypes::FrameRate rate;
        audio->GetFrameRate(rate);
        AR::AudioBuffer buffer;
        buffer.Init(1, 1024);
        const auto start = noxmediatypes::TickTime::FromFrames(
            static_cast<std::int64_t>(Importer::FrameRateToFramesPerSecond(rate) / 2), rate);
        if (noxcore::Failed(audio->GetAudio({}, buffer, start, true)))
            return std::nullopt;
        float peak = 0.0f;
        for (std::uint32_t sample = 0; sample < 1024; ++sample)
            peak = std::max(peak, std::abs(buffer.GetFloatBuffers()[0][sample]));
        return peak;
    }

    using Importer = ML::Importer;

    static inline TestSupport::StartedLibrary sLibrary;
    TestSupport::ScratchFolder mFolder{"file-changes"};
};

TEST_F(FileChangesFFmpegTest, ReplacedContentGivesNewStreamsFramesAndAudio)
{
    const std::string clip = MakeClip("clip.mov", kOriginal);
    const auto media = Open(clip);
    ASSERT_TRUE(media);
    ASSERT_EQ(DeliveredFrameRect(media, 0.5).value_or(MF::VideoFrameRect{}).Width(), kOriginal.mWidth);
    ASSERT_GT(PeakOfAudio(media).value_or(0.0f), 0.1f);
    const auto oldVideo = media->GetStreams(MF::kMediaType_Video, 0);
    StationRecorder station(media->GetStationID());

    Replace(clip, kReplacement);
    // The plug-in's request to look at the file again, as a plug-in makes it through its suite.
    const std::u16string path = Text(clip);
    ASSERT_EQ(ML::GetImporterFileManagerSuite()->RefreshFile(reinterpret_cast<const ImpUTF16Char*>(path.c_str())), 0);
    DrainFileCache();

    EXPECT_NE(media->GetStreams(MF::kMediaType_Video, 0), oldVideo);
    EXPECT_EQ(FrameRectOf(media).Width(), kReplacement.mWidth);
    const auto delivered = DeliveredFrameRect(media, 1.5);
    ASSERT_TRUE(delivered) << "no frame of the new content, which is longer than the old";
    EXPECT_EQ(delivered->Width(), kReplacement.mWidth);
    EXPECT_EQ(delivered->Height(), kReplacement.mHeight);
    EXPECT_EQ(AudioRateOf(media), noxmediatypes::kFrameRate_Audio44100);
    EXPECT_EQ(PeakOfAudio(media), 0.0f) << "the old tone is still heard";
    EXPECT_THAT(station.Delivered(),
                ElementsAre(BE::MediaInfoChangedMessage::ID(), BE::MediaMetaDataChangedMessage::ID()));
}

TEST_F(FileChangesFFmpegTest, AMetadataEditKeepsTheStreamsAndRereadsTheXMP)
{
    const std::string clip = MakeClip("clip.mov", kOriginal);
    // The clip carries IDs as a program that keeps XMP leaves them, so that its content state is its own.
    SXMPMeta xmp;
    SXMPDocOps document;
    document.NewXMP(&xmp, "");
    document.PrepareForSave("");
    const auto putXMP = [&] {
        SXMPFiles file;
        ASSERT_TRUE(file.OpenFile(clip, kXMP_UnknownFile, kXMPFiles_OpenForUpdate));
        file.PutXMP(xmp);
        file.CloseFile();
    };
    putXMP();
    const auto media = Open(clip);
    ASSERT_TRUE(media);
    const auto video = media->GetStreams(MF::kMediaType_Video, 0);
    const auto audio = media->GetStreams(MF::kMediaType_Audio, 0);
    StationRecorder station(media->GetStationID());

    xmp.SetProperty(kXMP_NS_DC, "format", "edited");
    document.NoteChange("/metadata");
    document.PrepareForSave("");
    putXMP();
    FileCache()->RefreshFile(Text(clip));

    EXPECT_EQ(media->GetStreams(MF::kMediaType_Video, 0), video);
    EXPECT_EQ(media->GetStreams(MF::kMediaType_Audio, 0), audio);
    EXPECT_THAT(station.Delivered(), ElementsAre(BE::MediaMetaDataChangedMessage::ID()));
    MF::BinaryData packet;
    ASSERT_GE(ZEP::InterfaceRef<ML::FileImporter>(media)->ReadXMPBinary(packet), 0);
    EXPECT_THAT(packet.AsText(), ::testing::HasSubstr("edited")) << "the XMP was not read again";
}

TEST_F(FileChangesFFmpegTest, ADeletedFileIsAnnouncedAndLeavesThePool)
{
    const std::string clip = MakeClip("clip.mov", kOriginal);
    const auto media = Open(clip);
    ASSERT_TRUE(media);
    StationRecorder station(media->GetStationID());
    ASSERT_EQ(ML::ImporterPool::Instance()->GetEntryCount(Text(clip)), 1u);

    fs::remove(clip);
    FileCache()->RefreshFile(Text(clip));

    EXPECT_THAT(station.Delivered(), ElementsAre(BE::MediaInfoDeletedMessage::ID()));
    EXPECT_EQ(ML::ImporterPool::Instance()->GetEntryCount(Text(clip)), 0u);
    MF::BinaryData settings;
    BE::DependencyMap information;
    BE::RefreshedObjectSet refreshed;
    EXPECT_EQ(ZEP::InterfaceRef<BE::IMediaFile>(media)->RefreshFile(Text(clip), settings, information, refreshed),
              ML::kResultMediaFileMissing);
}

// A refresh that finds the file busy changes nothing, and the file cache looks again a quarter second later, until
// the file is free.
TEST_F(FileChangesFFmpegTest, AChangeMadeWhileTheFileIsBusyArrivesLater)
{
    struct Busy
    {
        const char* mName;
        std::function<std::shared_ptr<void>(const ZEP::InterfaceRef<BE::IMediaInfo>&, const UTF16String&)> mBegin;
    };
    const Busy kinds[] = {
        {"the back end works on the file",
         [](const ZEP::InterfaceRef<BE::IMediaInfo>&, const UTF16String& inPath) {
             return std::make_shared<BE::FileWorkPeriod>(FileCache(), inPath);
         }},
        {"a reader keeps the file open",
         [](const ZEP::InterfaceRef<BE::IMediaInfo>& inMedia, const UTF16String&) {
             const ZEP::InterfaceRef<ML::IImporterPrivate> importer(inMedia);
             return std::make_shared<ML::ImporterInstanceUnquieter>(importer->GetInstance(0));
         }},
    };
    // Kept for the process: the executors' threads may still read the clock after the test has put the old one back.
    static noxcore::ManualClock& clock = *new noxcore::ManualClock(noxcore::GetClock().Now());
    const noxcore::ScopedClock installed(clock);
    for (const Busy& busy : kinds)
    {
        SCOPED_TRACE(busy.mName);
        const std::string clip = MakeClip(std::string(busy.mName) + ".mov", kOriginal);
        const auto media = Open(clip);
        ASSERT_TRUE(media);

        std::shared_ptr<void> period = busy.mBegin(media, Text(clip));
        Replace(clip, kReplacement);
        FileCache()->RefreshFile(Text(clip));
        EXPECT_EQ(FrameRectOf(media).Width(), kOriginal.mWidth) << "a busy file was reopened";

        clock.Advance(std::chrono::milliseconds(ML::kBusyRefreshRetryDelayMs));
        DrainFileCache();
        EXPECT_EQ(FrameRectOf(media).Width(), kOriginal.mWidth) << "still busy, yet reopened";

        period.reset();
        clock.Advance(std::chrono::milliseconds(ML::kBusyRefreshRetryDelayMs));
        DrainFileCache();
        EXPECT_EQ(FrameRectOf(media).Width(), kReplacement.mWidth) << "the change made while busy was lost";
        EXPECT_EQ(AudioRateOf(media), noxmediatypes::kFrameRate_Audio44100);
    }
}

TEST_F(FileChangesFFmpegTest, RefreshingWhileOtherThreadsReadFramesAndAudioIsClean)
{
    const std::string clip = MakeClip("clip.mov", kOriginal);
    const auto media = Open(clip);
    ASSERT_TRUE(media);

    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    constexpr int kReaders = 4;
    std::vector<std::thread> readers;
    readers.reserve(kReaders);
    for (int reader = 0; reader < kReaders; ++reader)
        readers.emplace_back([&, reader] {
            // Results may fail while a refresh replaces the streams; what must hold is that nothing breaks.
            while (!done)
            {
                if (reader % 2 == 0)
                    (void)DeliveredFrameRect(media, 0.2 * (reads % 5));
                else
                    (void)PeakOfAudio(media);
                (void)media->GetStreamCount(MF::kMediaType_Video);
                ++reads;
            }
        });
    for (int round = 0; round < 4; ++round)
    {
        Replace(clip, round % 2 == 0 ? kReplacement : kOriginal);
        FileCache()->RefreshFile(Text(clip));
    }
    done = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_GT(reads.load(), 0);

    // Retries of refreshes that a reader put off would race the look below: they are dropped, and the refresh is
    // made here, now that nobody reads.
    FileCache()->Settle(true, 60000);
    FileCache()->RefreshFile(Text(clip));
    EXPECT_EQ(FrameRectOf(media).Width(), kOriginal.mWidth);
    EXPECT_EQ(DeliveredFrameRect(media, 0.5).value_or(MF::VideoFrameRect{}).Width(), kOriginal.mWidth);
    EXPECT_GT(PeakOfAudio(media).value_or(0.0f), 0.1f);
}
} // namespace
