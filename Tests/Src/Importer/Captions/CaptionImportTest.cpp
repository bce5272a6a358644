// Captions brought in the way the application brings them: a file importer opens the file through a plug-in that
// provides closed captions, the scan runs in the background, and the captions appear as caption streams.
//
// The captions plug-in, on ".scc" files that ffmpeg reads as well, shows the whole road and the record that keeps the
// captions for the next open, even in another process. The scripted plug-in, under the captions plug-in's name,
// delivers what a real file would not: damaged caption data, a refused scan, captions beside a video.
#include "Src/Importer/File/FileImporterTestSupport.h"

#include "BackEnd/CaptioningSource.h"
#include "BackEnd/MediaInfo.h"
#include "IntakeHub/IntakeHub.h"
#include "ML/Inc/Importer/ImporterFactory.h"
#include "Messaging/StationUtils.h"
#include "Platform/Captioning/CaptionTestSupport.h"
#include "Support/ChildProcess.h"
#include "Support/Environment.h"
#include "Support/ScratchFolder.h"
#include "Support/Shell.h"

#include <algorithm>
#include <chrono>
#include <iomanip>
#include <memory>
#include <optional>
#include <regex>
#include <thread>

namespace
{
using namespace FileImporterTests;
using noxcaptioning::CaptionListRef;

constexpr const char* kCaptionsPluginPath = INTAKEHUB_PLUGIN_DIR "/HLVN Closed Captions.so";

/// Two pop-on captions, "HELLO" from 1 s to 3.5 s and "WORLD" from 4 s to 6 s, the bytes with their parity bits.
constexpr const char* kScc = "Scenarist_SCC V1.0\r\n\r\n"
                             "00:00:01:00\t9420 9420 94ae 94ae 9452 9452 c845 4c4c 4f80 942f 942f\r\n\r\n"
                             "00:00:03:15\t942c 942c\r\n\r\n"
                             "00:00:04:00\t9420 9420 94ae 94ae 9452 9452 574f 524c c480 942f 942f\r\n\r\n"
                             "00:00:06;00\t942c 942c\r\n";

struct Cue
{
    double begin = 0;
    double end = 0;
    std::string text;
};

/// The scan runs on the IO-bound executor: the importer is pending until it has handed its captions over.
bool WaitUntilNotPending(BE::IMediaInfo& inMedia)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (inMedia.GetIsPending())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

/// The captions of every caption stream of the medium, in stream order.
std::vector<Cue> CaptionsOf(BE::IMediaInfo& inMedia)
{
    std::vector<Cue> cues;
    for (std::uint64_t index = 0; index < inMedia.GetStreamCount(MF::kMediaType_Video); ++index)
    {
        const ZEP::InterfaceRef<BE::ICaptioningSource> source(inMedia.GetStreams(MF::kMediaType_Video, index));
        CaptionListRef list;
        if (source)
            source->GetCaptionList(list);
        if (!list)
            continue;
        for (const noxcaptioning::Caption& caption : list->GetCaptions())
            cues.push_back({caption.begin.GetSeconds(), caption.end.GetSeconds(),
                            noxcore::utility::UTF16to8(noxcaptioning::GetCaptionText(caption))});
    }
    return cues;
}

/// ffmpeg's reading of a caption file, as SubRip cues.
std::vector<Cue> DecodeWithFFmpeg(const fs::path& inPath)
{
    const std::string srt = TestSupport::Output("ffmpeg -v error -i '" + inPath.string() + "' -f srt - 2>/dev/null");
    static const std::regex kCue(R"((\d+):(\d+):(\d+),(\d+) --> (\d+):(\d+):(\d+),(\d+)\r?\n([^\r\n]*))");
    std::vector<Cue> cues;
    for (auto match = std::sregex_iterator(srt.begin(), srt.end(), kCue); match != std::sregex_iterator(); ++match)
    {
        const auto seconds = [&](int inFirst) {
            return std::stoi((*match)[inFirst]) * 3600.0 + std::stoi((*match)[inFirst + 1]) * 60.0 +
                   std::stoi((*match)[inFirst + 2]) + std::stoi((*match)[inFirst + 3]) / 1000.0;
        };
        cues.push_back(
            {seconds(1), seconds(5), std::regex_replace((*match)[9].str(), std::regex(R"(<[^>]*>|\{[^}]*\})"), "")});
    }
    return cues;
}

/// The identifiers of the messages that reach one station, in order.
class RecordingListener final : public ZEP::Listener
{
public:
    explicit RecordingListener(const ZEP::StationID& inStation) { ZEP::StationUtils::AddListener(inStation, this); }
    ~RecordingListener() override { StopListening(); }
    void HandleMessage(const ZEP::Message& inMessage) override { mReceived.push_back(inMessage.GetMessageID()); }
    std::vector<ZEP::MessageID> mReceived;
};

/// The scan has ended once the importer is no longer pending and its last change notice has come, which is sent
/// after the record is saved: the first notice comes as the scan starts.
bool WaitUntilScanned(BE::IMediaInfo& inMedia, const RecordingListener& inListener)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;)
    {
        ZEP::StationUtils::FlushPostedMessagesOnUIThread();
        const auto changes =
            std::count(inListener.mReceived.begin(), inListener.mReceived.end(), BE::MediaInfoChangedMessage::ID());
        if (!inMedia.GetIsPending() && changes >= 2)
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// ---------------------------------------------------------------------------------------------------------------
// The captions plug-in

class CaptionImportTest : public ::testing::Test
{
protected:
    /// One home for the whole program, removed as it ends: the library loads its plug-ins at its first start only,
    /// and their descriptions are cached in the home of that start, where a second process finds them again.
    static const TestSupport::ScratchFolder& Home()
    {
        static const TestSupport::ScratchFolder sHome("caption-import-home");
        return sHome;
    }

    static void SetUpTestSuite()
    {
        TestSupport::SetEnvironment("INTAKEHUB_HOME", Home().Path().string());
        ASSERT_EQ(IntakeHub::Initialize(), 0);
    }

    static void TearDownTestSuite() { IntakeHub::Shutdown(); }

    /// The captions module that the library loaded at its start, as an application finds it. A later start restores
    /// it from the home's plug-in cache as the same version, so that the records made with it are good for that start.
    void SetUp() override
    {
        ML::MediaModuleList candidates;
        ML::ImporterFactory::GetInstance()->GetPriorityOrderedModulesByFilePath(candidates, u"captions.scc");
        for (const ZEP::InterfaceRef<ML::IMediaModule>& candidate : candidates)
            if (const ZEP::InterfaceRef<ML::ImporterModule> module(candidate);
                module && module->GetPath() == noxcore::utility::UTF8to16(kCaptionsPluginPath))
                mModule = module;
        ASSERT_TRUE(mModule) << "the library loads the captions plug-in that ships beside it";
    }

    fs::path Write(const std::string& inName, const std::string& inText)
    {
        fs::path path = mFolder.Path() / inName;
        std::ofstream(path, std::ios::binary) << inText;
        return path;
    }

    Opened Open(const fs::path& inPath)
    {
        Opened opened;
        opened.mImporter =
            ML::FileImporter::Create(mModule, 0, noxmediatypes::kFrameRate_Zero, noxmediatypes::kFrameRate_Zero, {},
                                     noxmediatypes::kPixelAspectRatio_Square, {}, false);
        MF::BinaryData settings;
        BE::DependencyMap information;
        opened.mResult = opened.mImporter->Open(noxcore::utility::UTF8to16(inPath.string()), opened.mOneGroup, settings,
                                                information, true);
        return opened;
    }

    TestSupport::ScratchFolder mFolder{"caption-import"};
    ZEP::InterfaceRef<ML::ImporterModule> mModule;
};

TEST_F(CaptionImportTest, AnSccFileOpensAsItsCaptionsAndTheyAgreeWithFFmpegs)
{
    if (!TestSupport::RunQuietly("command -v ffmpeg"))
        GTEST_SKIP() << "needs the ffmpeg tool";
    const fs::path path = Write("two.scc", kScc);
    const Opened opened = Open(path);
    ASSERT_EQ(opened.mResult, 0) << "a file of captions alone opens";
    ASSERT_TRUE(WaitUntilNotPending(*opened.mImporter));

    EXPECT_EQ(opened.mImporter->GetStreamCount(MF::kMediaType_Video), 1u);
    EXPECT_EQ(opened.mImporter->GetStreamCount(MF::kMediaType_Audio), 0u);
    const std::vector<Cue> ours = CaptionsOf(*opened.mImporter);
    const std::vector<Cue> judge = DecodeWithFFmpeg(path);
    ASSERT_EQ(judge.size(), 2u) << "the judge read the file";
    ASSERT_EQ(ours.size(), judge.size());
    // ffmpeg counts a timecode frame as 33 ms; a frame is 1/30 s: the two agree within one frame.
    for (std::size_t i = 0; i < ours.size(); ++i)
    {
        EXPECT_EQ(ours[i].text, judge[i].text);
        EXPECT_NEAR(ours[i].begin, judge[i].begin, 1.0 / 30);
        EXPECT_NEAR(ours[i].end, judge[i].end, 1.0 / 30);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// A second process

constexpr const char* kChildHomeVariable = "INTAKEHUB_CAPTIONS_CHILD_HOME";
constexpr const char* kChildMediaVariable = "INTAKEHUB_CAPTIONS_CHILD_MEDIA";
constexpr const char* kChildTestName = "CaptionImportSecondProcess.HasTheParentsCaptionsWithoutAScan";
constexpr const char* kRestoredName = "restored.txt";

/// Run only when a parent started this program for it: the library starts in the parent's home, where the record
/// of the parent's file is, and the captions that the open finds are written beside that file for the parent.
class CaptionImportSecondProcess : public CaptionImportTest
{
protected:
    static void SetUpTestSuite()
    {
        if (const std::optional<std::string> home = TestSupport::GetEnvironment(kChildHomeVariable))
        {
            TestSupport::SetEnvironment("INTAKEHUB_HOME", *home);
            ASSERT_EQ(IntakeHub::Initialize(), 0);
        }
    }

    static void TearDownTestSuite()
    {
        if (TestSupport::GetEnvironment(kChildHomeVariable))
            IntakeHub::Shutdown();
    }

    void SetUp() override
    {
        if (!TestSupport::GetEnvironment(kChildHomeVariable))
            GTEST_SKIP() << "run by CaptionImportTest in a process of its own";
        CaptionImportTest::SetUp();
    }
};

TEST_F(CaptionImportSecondProcess, HasTheParentsCaptionsWithoutAScan)
{
    const fs::path media = TestSupport::GetEnvironment(kChildMediaVariable).value_or("");
    const Opened opened = Open(media);
    ASSERT_EQ(opened.mResult, 0);
    EXPECT_FALSE(opened.mImporter->GetIsPending()) << "no scan runs";
    EXPECT_TRUE(opened.mImporter->GetInstance(0)->IsFileClosed()) << "the plug-in never opened the file";
    std::ofstream restored(media.parent_path() / kRestoredName);
    restored << std::setprecision(17);
    for (const Cue& cue : CaptionsOf(*opened.mImporter))
        restored << cue.begin << ' ' << cue.end << ' ' << cue.text << '\n';
}

TEST_F(CaptionImportTest, ASecondProcessHasTheCaptionsFromTheRecordWithoutAScan)
{
    const fs::path path = Write("again.scc", kScc);
    const Opened first = Open(path);
    ASSERT_EQ(first.mResult, 0);
    const RecordingListener listener(first.mImporter->GetStationID());
    ASSERT_TRUE(WaitUntilScanned(*first.mImporter, listener)) << "the record is saved once the scan has ended";
    const std::vector<Cue> scanned = CaptionsOf(*first.mImporter);
    ASSERT_EQ(scanned.size(), 2u);

    const pid_t child = TestSupport::StartThisProgramAgain(
        "second-process", kChildTestName,
        {{kChildHomeVariable, Home().Path().string()}, {kChildMediaVariable, path.string()}});
    ASSERT_GT(child, 0);
    EXPECT_EQ(TestSupport::WaitForChild(child), 0) << "the second process's expectations hold";

    std::vector<Cue> restored;
    std::ifstream file(mFolder.Path() / kRestoredName);
    for (Cue cue; file >> cue.begin >> cue.end && std::getline(file >> std::ws, cue.text);)
        restored.push_back(cue);
    ASSERT_EQ(restored.size(), scanned.size()) << "the second process has the captions of the first";
    for (std::size_t i = 0; i < restored.size(); ++i)
    {
        EXPECT_EQ(restored[i].text, scanned[i].text);
        EXPECT_DOUBLE_EQ(restored[i].begin, scanned[i].begin);
        EXPECT_DOUBLE_EQ(restored[i].end, scanned[i].end);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// The scripted plug-in under the captions plug-in's name

constexpr std::uint32_t kTtmlPieceSize = 16;

/// The text in pieces of kTtmlPieceSize bytes, the last one padded with blanks.
std::vector<std::string> Pieces(std::string inText)
{
    inText.resize((inText.size() + kTtmlPieceSize - 1) / kTtmlPieceSize * kTtmlPieceSize, ' ');
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < inText.size(); at += kTtmlPieceSize)
        pieces.push_back(inText.substr(at, kTtmlPieceSize));
    return pieces;
}

const std::string kGoodTtml = R"(<?xml version="1.0" encoding="UTF-8"?><tt xmlns="http://www.w3.org/ns/ttml">)"
                              R"(<body><div><p begin="00:00:01.000" end="00:00:02.500">HELLO</p></div></body></tt>)";

class ScriptedCaptionImportTest : public ModuleTest
{
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        mCaptionsPath = ScriptedPlugin::CopyInto(mPluginFolder, "HLVN Closed Captions.so");
        mCaptions = std::make_unique<ScriptedPlugin>(mCaptionsPath);
        ScriptDescription(*mCaptions);
        mCaptions->SetCapability(offsetof(ImporterCapabilities, canProvideClosedCaptions), 1);
        mModule = DescribedModule(mCaptionsPath, mFolder);
        ScriptOpenableFile(*mCaptions);
        mCaptions->SetResult(kImpSelInitiateCaptionScan, kImpErrNone);
        mCaptions->SetResult(kImpSelNextCaption, kImpErrOther);
        mCaptions->SetResult(kImpSelCompleteCaptionScan, kImpErrNone);
    }

    void TearDown() override
    {
        mModule.Reset();
        mCaptions.reset();
        ModuleTest::TearDown();
    }

    /// A file of captions alone: the plug-in describes neither picture nor sound.
    void NoPictureNoSound() { WriteInfo<std::uint8_t>(*mCaptions, offsetof(imFileInfoRec8, hasVideo), 0); }

    /// The scan delivers one block of the format for each piece, then ends.
    void DeliverBlocks(std::uint32_t inFormat, const std::vector<std::string>& inPieces)
    {
        constexpr std::int64_t kTimeScale = 30000;
        constexpr std::int64_t kSampleDuration = 1001;
        const auto write = [&](std::uint32_t inOffset, const auto& inValue) {
            mCaptions->AddWrite(kImpSelNextCaption, 1, inOffset, &inValue, sizeof inValue);
        };
        write(offsetof(ImporterNextCaptionRecord, captionFormat), inFormat);
        write(offsetof(ImporterNextCaptionRecord, timeScale), kTimeScale);
        write(offsetof(ImporterNextCaptionRecord, sampleDuration), kSampleDuration);
        write(offsetof(ImporterNextCaptionRecord, byteCount), static_cast<std::uint64_t>(inPieces.front().size()));
        for (const std::string& piece : inPieces)
        {
            mCaptions->QueueResult(kImpSelNextCaption, kImpErrNone);
            if (inFormat == kImpCaptionFormatTTML)
                mCaptions->QueueWrite(kImpSelNextCaption, 1, offsetof(ImporterNextCaptionRecord, text), piece.data(),
                                      static_cast<std::uint32_t>(piece.size()));
            else
                mCaptions->AddTableWrite(kImpSelNextCaption, 1, offsetof(ImporterNextCaptionRecord, data),
                                         kScriptedEntryIsBlock, 0, piece.data(),
                                         static_cast<std::uint32_t>(piece.size()));
        }
    }

    /// Each file has a record of its own: a second open of one file comes from its record.
    Opened Open(const std::string& inName = "clip.tst")
    {
        const std::string path = mFolder + "/" + inName;
        std::ofstream(path) << "media";
        Opened opened;
        opened.mImporter = ML::FileImporter::Create(
            mModule, static_cast<std::int32_t>(kTestFileType), noxmediatypes::kFrameRate_VideoPAL,
            noxmediatypes::kFrameRate_VideoPAL, {}, noxmediatypes::kPixelAspectRatio_Square, {}, false);
        MF::BinaryData settings;
        BE::DependencyMap information;
        opened.mResult =
            opened.mImporter->Open(noxcore::utility::UTF8to16(path), opened.mOneGroup, settings, information, true);
        return opened;
    }

    std::size_t CountCalls(std::int32_t inSelector) const
    {
        const auto calls = mCaptions->Calls();
        return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), inSelector));
    }

    std::string mCaptionsPath;
    std::unique_ptr<ScriptedPlugin> mCaptions;
    ZEP::InterfaceRef<ML::ImporterModule> mModule;
};

TEST_F(ScriptedCaptionImportTest, DamagedCaptionDataGivesNoCaptionsAndTheImporterStopsBeingPending)
{
    struct Case
    {
        const char* name;
        std::uint32_t format;
        std::vector<std::string> pieces;
    };
    // 608 pairs with broken parity, 708 continuations without a start, bytes of no meaning; an unclosed document.
    const std::string garbage("\xFC\x00\x00\xDE\xAD\xBE\xFC\x14\x14\xFE\xFF\xFF", 12);
    const std::vector<Case> cases{
        {"garbage bytes", kImpCaptionFormat608, {garbage, garbage, garbage}},
        {"malformed XML", kImpCaptionFormatTTML, Pieces(kGoodTtml.substr(0, kGoodTtml.size() - 20))},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        mCaptions->Reset();
        ScriptDescription(*mCaptions);
        ScriptOpenableFile(*mCaptions);
        NoPictureNoSound();
        mCaptions->SetResult(kImpSelInitiateCaptionScan, kImpErrNone);
        mCaptions->SetResult(kImpSelNextCaption, kImpErrOther);
        DeliverBlocks(test.format, test.pieces);

        const Opened opened = Open(std::string(test.name) + ".tst");
        ASSERT_EQ(opened.mResult, 0);
        ASSERT_TRUE(WaitUntilNotPending(*opened.mImporter));
        EXPECT_TRUE(CaptionsOf(*opened.mImporter).empty());
        EXPECT_EQ(opened.mImporter->GetStreamCount(MF::kMediaType_Video), 1u) << "the stream the scan began with";
        EXPECT_EQ(CountCalls(kImpSelNextCaption), test.pieces.size() + 1);
        EXPECT_EQ(CountCalls(kImpSelCompleteCaptionScan), 1u) << "the plug-in frees its scan";
    }
}

TEST_F(ScriptedCaptionImportTest, ARefusedScanLeavesTheReadingsResultAndNothingPending)
{
    NoPictureNoSound();
    mCaptions->SetResult(kImpSelInitiateCaptionScan, kImpErrOther);
    const Opened opened = Open();
    EXPECT_EQ(opened.mResult, ML::kResultNoMedia);
    EXPECT_FALSE(opened.mImporter->GetIsPending());
    EXPECT_EQ(CountCalls(kImpSelNextCaption), 0u);
}

TEST_F(ScriptedCaptionImportTest, CaptionsBesideAVideoGetAGroupAndAnInstanceOfTheirOwn)
{
    DeliverBlocks(kImpCaptionFormatTTML, Pieces(kGoodTtml));
    const Opened opened = Open();
    ASSERT_EQ(opened.mResult, 0);
    ASSERT_TRUE(WaitUntilNotPending(*opened.mImporter));

    ASSERT_EQ(opened.mImporter->GetStreamCount(MF::kMediaType_Video), 2u);
    ASSERT_EQ(opened.mImporter->GetStreamGroupCount(), 2u);
    std::uint64_t audio = 0, video = 0;
    opened.mImporter->GetStreamGroupIndices(1, audio, video);
    EXPECT_EQ(audio, ML::kStreamIndexNone);
    EXPECT_EQ(video, 1u);
    ASSERT_TRUE(opened.mImporter->GetInstance(1));
    EXPECT_NE(opened.mImporter->GetInstance(1).Get(), opened.mImporter->GetInstance(0).Get());
    EXPECT_EQ(CountCalls(kImpSelOpenFile), 2u) << "the captions are read through a plug-in file of their own";

    const std::vector<Cue> cues = CaptionsOf(*opened.mImporter);
    ASSERT_EQ(cues.size(), 1u);
    EXPECT_EQ(cues[0].text, "HELLO");
    EXPECT_DOUBLE_EQ(cues[0].begin, 1.0);
    EXPECT_DOUBLE_EQ(cues[0].end, 2.5);
    EXPECT_EQ(FrameRectOf(opened.mImporter), (MF::VideoFrameRect{0, 0, kFrameWidth, kFrameHeight}));
}
TEST_F(ScriptedCaptionImportTest, EveryFurtherTrackGetsAStreamAnInstanceAndAGroupOfItsOwn)
{
    // One block that carries two 708 services, each showing a window at once.
    NoPictureNoSound();
    std::vector<std::uint8_t> block =
        CaptionTest::ServicePacket(1, {0x98, 0x20, 0x4A, 0x69, 0x71, 0x1F, 0x00, 'H', 'e', 'l', 'l', 'o'});
    const std::vector<std::uint8_t> second =
        CaptionTest::ServicePacket(2, {0x99, 0x20, 0x4A, 0x69, 0x71, 0x1F, 0x00, 'H', 'o', 'l', 'a'}, 1);
    block.insert(block.end(), second.begin(), second.end());
    DeliverBlocks(kImpCaptionFormat708, {std::string(block.begin(), block.end())});

    const Opened opened = Open();
    ASSERT_EQ(opened.mResult, 0);
    const RecordingListener listener(opened.mImporter->GetStationID());
    ASSERT_TRUE(WaitUntilScanned(*opened.mImporter, listener));

    ASSERT_EQ(opened.mImporter->GetStreamCount(MF::kMediaType_Video), 2u);
    ASSERT_EQ(opened.mImporter->GetStreamGroupCount(), 2u);
    std::uint64_t audio = 0, video = 0;
    opened.mImporter->GetStreamGroupIndices(1, audio, video);
    EXPECT_EQ(audio, ML::kStreamIndexNone);
    EXPECT_EQ(video, 1u);

    const ZEP::InterfaceRef<ML::IImporterInstance> scanned = opened.mImporter->GetInstance(0);
    const ZEP::InterfaceRef<ML::IImporterInstance> added = opened.mImporter->GetInstance(1);
    ASSERT_TRUE(scanned && added);
    EXPECT_NE(added.Get(), scanned.Get());
    EXPECT_EQ(added->GetPath(), scanned->GetPath());
    EXPECT_EQ(added->GetTitle(), scanned->GetTitle());
    EXPECT_EQ(scanned->GetLabel().AsUTF16String(), u"CEA-708 Service 1");
    EXPECT_EQ(added->GetLabel().AsUTF16String(), u"CEA-708 Service 2");

    const std::vector<Cue> cues = CaptionsOf(*opened.mImporter);
    ASSERT_EQ(cues.size(), 2u);
    EXPECT_EQ(cues[0].text, "Hello");
    EXPECT_EQ(cues[1].text, "Hola");

    // The added streams are announced before the change of the media information that follows them.
    ASSERT_GE(listener.mReceived.size(), 2u);
    EXPECT_EQ(listener.mReceived[listener.mReceived.size() - 2], BE::AdditionalCaptioningStreamsDecodedMessage::ID());
    EXPECT_EQ(listener.mReceived.back(), BE::MediaInfoChangedMessage::ID());
}
} // namespace
