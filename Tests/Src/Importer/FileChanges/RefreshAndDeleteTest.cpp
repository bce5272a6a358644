// Refresh and delete of a file importer with the scripted plug-in: what a refresh reopens and announces, that a
// failed reopen loses no change, and that a delete removes the importer's own files and nothing else.
#include "Src/Importer/File/FileImporterTestSupport.h"

#include "Foundation/File.h"
#include "Messaging/StationUtils.h"
#include "VideoFrame/VideoFrame.h"

#include <gmock/gmock.h>

#include <future>
#include <thread>

namespace
{
using namespace FileImporterTests;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

/// The messages that reach a station, by ID, as the user-interface thread delivers them.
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

class RefreshAndDeleteTest : public FileImporterTest
{
protected:
    static std::int32_t Refresh(ML::FileImporter& inImporter, const UTF16String& inPath, MF::BinaryData inSettings = {})
    {
        BE::DependencyMap information;
        BE::RefreshedObjectSet refreshed;
        return inImporter.RefreshFile(inPath, inSettings, information, refreshed);
    }

    /// The module again, after a capability of the plug-in changed.
    void DescribeAgain() { mModule = DescribedModule(mPluginPath, mFolder); }

    static bool Exists(const UTF16String& inPath) { return fs::exists(noxcore::utility::UTF16to8(inPath)); }
};

TEST_F(RefreshAndDeleteTest, AnUnchangedFileStaysAsItIsAndNewSettingsReopenIt)
{
    const UTF16String clip = AddFile("clip.tst");
    const Opened opened = Open(clip, MF::BinaryData::FromText("settings"));
    ASSERT_GE(opened.mResult, 0);
    StationRecorder station(opened.mImporter->GetStationID());
    const auto stream = opened.mImporter->GetStreams(MF::kMediaType_Video, 0);
    Plugin().ForgetCalls();

    EXPECT_EQ(Refresh(*opened.mImporter, clip, MF::BinaryData::FromText("settings")), 0);
    EXPECT_FALSE(PluginOpenedAFile());
    EXPECT_THAT(station.Delivered(), IsEmpty());
    EXPECT_EQ(opened.mImporter->GetStreams(MF::kMediaType_Video, 0), stream);

    EXPECT_EQ(Refresh(*opened.mImporter, AddFile("other.tst"), MF::BinaryData::FromText("other")), 0);
    EXPECT_FALSE(PluginOpenedAFile()) << "a refresh of another path reached the importer";

    EXPECT_EQ(Refresh(*opened.mImporter, clip, MF::BinaryData::FromText("new settings")), 0);
    EXPECT_THAT(Plugin().Calls(), Contains(kImpSelOpenFile));
    EXPECT_THAT(station.Delivered(), ElementsAre(BE::MediaInfoChangedMessage::ID()));
    EXPECT_NE(opened.mImporter->GetStreams(MF::kMediaType_Video, 0), stream) << "the streams were not read again";
    EXPECT_EQ(ML::FileImporterTestAccess::Members(*opened.mImporter).mSettingsData.AsText(), "new settings");
}

TEST_F(RefreshAndDeleteTest, OnePassRefreshesAnImporterOnce)
{
    const UTF16String clip = AddFile("clip.tst");
    const Opened opened = Open(clip);
    AddFile("clip.tst", "content of another length");
    TellContentState(Plugin(), kSecondContentState);
    Plugin().ForgetCalls();

    BE::DependencyMap information;
    BE::RefreshedObjectSet refreshed;
    MF::BinaryData settings;
    EXPECT_EQ(opened.mImporter->RefreshFile(clip, settings, information, refreshed), 0);
    const std::size_t opens = CountCalls(kImpSelOpenFile);
    TellContentState(Plugin(), kFirstContentState);
    AddFile("clip.tst", "content of yet another length");
    EXPECT_EQ(opened.mImporter->RefreshFile(clip, settings, information, refreshed), 0);
    EXPECT_EQ(CountCalls(kImpSelOpenFile), opens) << "the second reach of the same pass reopened the file";
}

TEST_F(RefreshAndDeleteTest, AFailedReopenKeepsTheChangeForTheNextRefreshAndNoStaleCounts)
{
    // A failure that says something lasting about the file is remembered for its state, and answered again.
    struct Case
    {
        const char* mName;
        std::int32_t mPluginAnswer;
        std::int32_t mExpected;
        bool mPassing;
    };
    const Case cases[] = {
        {"the file is in use", kImpErrFileInUse, ML::kResultFileInUse, true},
        {"the file cannot be read yet", kImpErrFileReadFailed, ML::kResultPluginFileReadFailed, true},
        {"the plug-in cannot reopen it", kImpErrReopenFailed, ML::kResultMediaFileReopenFailed, false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.mName);
        ScriptOpenableFile(Plugin());
        const UTF16String clip = AddFile(std::string(test.mName) + ".tst");
        const Opened opened = Open(clip);
        ASSERT_GE(opened.mResult, 0);
        ASSERT_EQ(opened.mImporter->GetStreamCount(MF::kMediaType_Video), 1u);

        AddFile(std::string(test.mName) + ".tst", "rewritten with other content");
        TellContentState(Plugin(), kSecondContentState);
        Plugin().QueueResult(kImpSelOpenFile, test.mPluginAnswer);
        EXPECT_EQ(Refresh(*opened.mImporter, clip), test.mExpected);
        // What readers count is what the lists hold.
        EXPECT_EQ(opened.mImporter->GetStreamCount(MF::kMediaType_Video), 0u);
        EXPECT_FALSE(opened.mImporter->GetStreams(MF::kMediaType_Video, 0));
        if (!test.mPassing)
            continue;

        EXPECT_EQ(Refresh(*opened.mImporter, clip), 0);
        EXPECT_EQ(opened.mImporter->GetStreamCount(MF::kMediaType_Video), 1u) << "the change was lost";
        EXPECT_EQ(FrameRectOf(opened.mImporter).right, kFrameWidth);
    }
}

// A quiet from a sweep that finds the importer working must not wait for it.
TEST_F(RefreshAndDeleteTest, AQuietClosesTheFileAndDropsRawFramesButLeavesABusyImporterWhenOnlyIfFree)
{
    const UTF16String clip = AddFile("clip.tst");
    const Opened opened = Open(clip);
    const auto instance = opened.mImporter->GetInstance(0);
    ZEP::InterfaceRef<MF::IVideoFrame> frame;
    ASSERT_GE(VF::CreateVideoFrame(MF::kPixelFormat_BGRA_4444_8u, 4, 4, noxmediatypes::kPixelAspectRatio_Square, false,
                                   false, frame),
              0);
    opened.mImporter->AddRawFrameToCache(ZEP::InterfaceRef<VF::IVideoFrameMemoryAccess>(frame), 7);
    ASSERT_FALSE(instance->IsFileClosed());

    std::promise<void> holding;
    std::promise<void> release;
    std::thread worker([&] {
        const noxcore::threads::RecursiveMutexLock lock(*ML::FileImporterTestAccess::MutexOf(*opened.mImporter));
        holding.set_value();
        release.get_future().wait();
    });
    holding.get_future().wait();
    opened.mImporter->QuietFile(clip, {}, true);
    EXPECT_FALSE(instance->IsFileClosed()) << "a busy importer was quieted";
    release.set_value();
    worker.join();

    opened.mImporter->QuietFile(clip, {});
    EXPECT_TRUE(instance->IsFileClosed());
    ML::Importer::RawData kept;
    EXPECT_EQ(opened.mImporter->GetRawFrameFromCache(kept, 7), ML::kResultStreamNotFound) << "the raw frame stayed";
}

TEST_F(RefreshAndDeleteTest, ADeleteOfAnotherPathDeletesNothing)
{
    const UTF16String clip = AddFile("clip.tst");
    const UTF16String other = AddFile("other.tst");
    const Opened opened = Open(clip);

    EXPECT_EQ(opened.mImporter->DeleteFile(other, {}), ML::kResultImporterSuccess);
    EXPECT_TRUE(Exists(clip));
    EXPECT_TRUE(Exists(other));
}

// After a save the importer's first instance may name the saved copy; deleting the importer's path must not
// delete that copy.
TEST_F(RefreshAndDeleteTest, ADeleteRemovesThePathItCheckedEvenWhenTheInstanceNamesAnother)
{
    const UTF16String clip = AddFile("clip.tst");
    const UTF16String copy = AddFile("copy.tst");
    const Opened opened = Open(clip);
    opened.mImporter->GetInstance(0)->SetPath(copy);

    EXPECT_EQ(opened.mImporter->DeleteFile(clip, {}), noxcore::kResultSuccess);
    EXPECT_FALSE(Exists(clip));
    EXPECT_TRUE(Exists(copy)) << "the delete removed the file that the instance names";
}

TEST_F(RefreshAndDeleteTest, APluginThatCanDeleteIsAskedAndItsRefusalAnswered)
{
    Plugin().SetCapability(offsetof(ImporterCapabilities, canDelete), 1);
    DescribeAgain();
    const UTF16String clip = AddFile("clip.tst");
    const Opened opened = Open(clip);
    Plugin().SetCapture(kImpSelDeleteFile, 1, sizeof(ImporterDeleteFileRecord));

    Plugin().SetResult(kImpSelDeleteFile, kImpErrFileAccessDenied);
    EXPECT_EQ(opened.mImporter->DeleteFile(clip, {}),
              ML::ImporterResultTranslation::ImporterErrorToZEPResult(kImpErrFileAccessDenied));
    EXPECT_TRUE(Exists(clip)) << "the host deleted a file that the plug-in deletes";
    const auto calls = Plugin().CallDetails();
    const auto deleteCall = std::find_if(calls.begin(), calls.end(), [](const ScriptedPluginCall& inCall) {
        return inCall.selector == kImpSelDeleteFile;
    });
    ASSERT_NE(deleteCall, calls.end());
    ImporterDeleteFileRecord record{};
    std::memcpy(&record, deleteCall->captured, sizeof record);
    EXPECT_EQ(static_cast<std::uint32_t>(record.fileType), kTestFileType);

    Plugin().SetResult(kImpSelDeleteFile, kImpErrNone);
    EXPECT_EQ(opened.mImporter->DeleteFile(clip, {}), ML::kResultImporterSuccess);
    EXPECT_LT(opened.mImporter->GetInstance(0)->OpenIfNeeded(false), 0) << "a deleted file's instances stay open";
}

// Raising the number in the name of the first still reaches files that are not the sequence's; the sequence's own
// list does not. A member that cannot be deleted does not keep the others.
TEST_F(RefreshAndDeleteTest, AStillSequenceDeletesItsOwnFilesGoesOnPastAFailureAndAnswersIt)
{
    const UTF16String first = AddFile("take1.tst");
    const UTF16String last = AddFile("shot7.tst");
    const UTF16String unrelated = AddFile("take2.tst");
    const auto sequence = boost::shared_ptr<MF::StillSequence>(
        new MF::StillSequence(noxcore::filesupport::Dir(noxcore::utility::UTF8to16(mMediaFolder)),
                              std::vector<UTF16String>{u"take1.tst", u"gone5.tst", u"shot7.tst"}));
    const auto importer = ML::FileImporter::Create(
        mModule, static_cast<std::int32_t>(kTestFileType), noxmediatypes::kFrameRate_VideoPAL,
        noxmediatypes::kFrameRate_VideoPAL, {}, noxmediatypes::kPixelAspectRatio_Square, sequence, false);
    bool oneGroup = false;
    MF::BinaryData settings;
    BE::DependencyMap information;
    ASSERT_GE(importer->Open(first, oneGroup, settings, information, true), 0);

    EXPECT_EQ(importer->DeleteFile(first, {}), noxcore::kResultFileNotFound);
    EXPECT_FALSE(Exists(first));
    EXPECT_FALSE(Exists(last)) << "the delete stopped at the missing member";
    EXPECT_TRUE(Exists(unrelated)) << "the delete reached a file outside the sequence";
}
} // namespace
