// Reading a medium again, the plug-in's setup of its settings, and the dependency session of a plug-in call.
#include "ReadingImporter.h"

#include "Importer/Core/AutoSessionID.h"
#include "Messaging/StationUtils.h"
#include "PluginSupport/CallbackInstanceID.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

namespace
{
using CoreReadTests::ReadingTest;

// Counts the media-changed notices of one station. The count needs no lock as long as the messages
// are delivered on the thread that calls Take, which pumps the queue itself.
class ChangeNotices final : public ZEP::Listener
{
public:
    explicit ChangeNotices(const ZEP::StationID& inStation) { ZEP::StationUtils::AddListener(inStation, this); }
    // Ends the listening while HandleMessage and mCount still exist, since the station was given a
    // bare pointer to this object.
    ~ChangeNotices() override { StopListening(); }
    void HandleMessage(const ZEP::Message& inMessage) override
    {
        if (ZEP::MessageCast<BE::MediaInfoChangedMessage>(inMessage))
            ++mCount;
    }
    /// The notices delivered since the last call.
    int Take()
    {
        // Notices are posted, not delivered at once, so without the flush the count would miss
        // those still in the queue.
        ZEP::StationUtils::FlushPostedMessagesOnUIThread();
        return std::exchange(mCount, 0);
    }

private:
    int mCount = 0;
};

TEST_F(ReadingTest, ARefreshReadsAgainAndAlwaysTellsTheApplication)
{
    // mScript runs after a first good reading and shapes the refresh alone. mGroups is the number
    // of stream groups expected afterwards, and also of video streams, as every group has video.
    // mDisabled tells whether later readings are refused.
    struct Case
    {
        const char* mName;
        std::function<void()> mScript;
        std::uint64_t mGroups;
        bool mDisabled;
    };
    const Case cases[] = {
        {"two groups now",
         [&] {
             Plugin().QueueResult(kImpSelGetFileInfo, kImpErrMoreStreamGroups);
             Plugin().QueueResult(kImpSelGetFileInfo, kImpErrLastStreamGroup);
         },
         2, false},
        // The old streams stay when the files cannot be closed first.
        {"a file that cannot be quieted", [&] { Plugin().SetResult(kImpSelQuietFile, kImpErrOther); }, 1, false},
        {"a file that no longer reads", [&] { Plugin().SetResult(kImpSelGetFileInfo, kImpErrBadHeader); }, 0, true},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.mName);
        // Clears the results that the previous case left set or queued, which would otherwise
        // spoil this case's first reading.
        RestartScript();
        ScriptVideo(640, 480);
        const auto importer = MakeImporter();
        ASSERT_EQ(importer->Read(), ML::kResultImporterSuccess);
        // Set so that the check below can see the refresh clear it, which is expected even when
        // the refresh fails.
        importer->SetIsPending(true);
        ChangeNotices notices(importer->GetStationID());
        // Throws away the notices caused by the setup, so that the one counted below comes from
        // the refresh.
        notices.Take();

        each.mScript();
        importer->Refresh();
        EXPECT_EQ(notices.Take(), 1);
        EXPECT_FALSE(importer->GetIsPending());
        EXPECT_EQ(importer->GetStreamGroupCount(), each.mGroups);
        EXPECT_EQ(importer->GetStreamCount(MF::kMediaType_Video), each.mGroups);

        // A disabled instance refuses every further reading.
        Plugin().SetResult(kImpSelGetFileInfo, kImpErrNone);
        // Both answers are good again, so a refusal now comes from the instance's own state and
        // not from the plug-in.
        Plugin().SetResult(kImpSelQuietFile, kImpErrNone);
        // Compares two truths: any result other than the refusal, even another error, counts as
        // not disabled.
        EXPECT_EQ(importer->Read() == ML::kInstanceErrorRefused, each.mDisabled);
    }
}

TEST_F(ReadingTest, AFurtherGroupFoundByARefreshGetsAnInstanceOfItsOwn)
{
    ScriptVideo(640, 480);
    const auto importer = MakeImporter();
    ASSERT_EQ(importer->Read(), ML::kResultImporterSuccess);
    // Set before the refresh, because the new instance is expected to take over the title of the
    // first.
    importer->GetInstance(0)->SetTitle(u"Main");
    // One queued answer is enough: the reading of group 0 uses it up and leads on to group 1,
    // whose reading gets the plug-in's ordinary answer and ends the search. Hence two instances
    // and no third.
    Plugin().QueueResult(kImpSelGetFileInfo, kImpErrMoreStreamGroups);
    importer->Refresh();

    const auto second = importer->GetInstance(1);
    ASSERT_TRUE(second);
    EXPECT_NE(second, importer->GetInstance(0));
    EXPECT_EQ(second->GetPath(), kPath);
    EXPECT_EQ(second->GetTitle(), u"Main");
    EXPECT_FALSE(second->IsFileClosed());
    EXPECT_NE(second->GetMutex(), importer->GetInstance(0)->GetMutex());
    EXPECT_FALSE(importer->GetInstance(2));
}

// What readers are handed is copied under a leaf lock, so a refresh that empties and refills the lists never
// leaves a reader a stream in release or a list half resized; the thread sanitizer sees any unguarded access.
TEST_F(ReadingTest, ReadersRaceARefreshSafely)
{
    ScriptVideo(640, 480);
    ScriptAudio(2);
    const auto importer = MakeImporter();
    ASSERT_EQ(importer->Read(), ML::kResultImporterSuccess);

    std::atomic<bool> done{false};
    std::thread reader([&] {
        // Index 2 is past the end even with two groups, and index 1 comes and goes with the
        // refreshes, so the reader keeps asking for streams that may not be there. The null checks
        // below are therefore part of the test.
        while (!done.load())
            for (std::uint64_t index = 0; index < 3; ++index)
            {
                if (const auto video = importer->GetStreams(MF::kMediaType_Video, index))
                    (void)DurationOf(video);
                if (const auto audio = importer->GetStreams(MF::kMediaType_Audio, index))
                    (void)DurationOf(audio);
                std::uint64_t audioIndex = 0;
                std::uint64_t videoIndex = 0;
                importer->GetStreamGroupIndices(index, audioIndex, videoIndex);
                (void)importer->GetFilenameForStream(index);
                (void)importer->GetTitle(index);
                (void)importer->IsStill();
            }
    });
    for (int round = 0; round < 50; ++round)
    {
        // Queued anew for every round, since a refresh uses it up; without it the round would find
        // one group and the lists would not grow again.
        Plugin().QueueResult(kImpSelGetFileInfo, kImpErrMoreStreamGroups);
        importer->Refresh();
    }
    // Must come before the join, as the reader loops until it sees the flag.
    done.store(true);
    reader.join();
    ZEP::StationUtils::FlushPostedMessagesOnUIThread();
    EXPECT_EQ(importer->GetStreamGroupCount(), 2u);
    EXPECT_EQ(importer->GetStreamCount(MF::kMediaType_Audio), 2u);
}

class SetupTest : public ReadingTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first, then the capture is added to its plug-in. A test that
        // calls RestartScript has to ask for the capture again.
        ReadingTest::SetUp();
        Plugin().SetCapture(kImpSelCreateSyntheticMedia, 2, sizeof(ImporterSyntheticMediaRecord));
    }

    // Returns the setup records in call order, copied byte by byte out of the raw capture. The
    // settings pointer in a record is just the address seen during the call; compare it with null,
    // but do not follow it.
    std::vector<ImporterSyntheticMediaRecord> SetupCalls() const
    {
        std::vector<ImporterSyntheticMediaRecord> records;
        for (const ScriptedPluginCall& call : mPlugin->CallDetails())
            if (call.selector == kImpSelCreateSyntheticMedia)
            {
                ImporterSyntheticMediaRecord record;
                std::memcpy(&record, call.captured, sizeof record);
                records.push_back(record);
            }
        return records;
    }
};

// With empty settings the plug-in is called twice. The first call passes no buffer and learns the
// size, 12, from settingsSize; the second passes a buffer of that size to be filled.
TEST_F(SetupTest, AFirstSetupSizesTheSettingsThenLetsThePluginFillThem)
{
    const std::int32_t size = 12;
    Plugin().SetResult(kImpSelCreateSyntheticMedia, kImpErrNone);
    Plugin().AddWrite(kImpSelCreateSyntheticMedia, 2, offsetof(ImporterSyntheticMediaRecord, settingsSize), &size,
                      sizeof size);
    const auto importer = MakeImporter();
    // Drops the calls made while the importer was built, so that the checks see those of
    // ReadPrefs.
    Plugin().ForgetCalls();

    MF::BinaryData settings;
    BE::DependencyMap dependencies;
    UTF16String path;
    const noxmediatypes::TickTime twoSeconds = noxmediatypes::kTime_OneSecond * 2;
    EXPECT_GE(importer->ReadPrefs(settings, dependencies, 0, 77, twoSeconds, path), 0);
    EXPECT_EQ(MF::BinaryData::GetSize(settings), 12u);

    const auto calls = SetupCalls();
    ASSERT_EQ(calls.size(), 2u);
    // The records are packed: each field is read by value (unary +), never bound to a reference.
    EXPECT_EQ(+calls[0].firstSetup, 1);
    // Still a first setup: the sizing call does not count as one that is done.
    EXPECT_EQ(+calls[1].firstSetup, 1);
    EXPECT_EQ(+calls[0].settings, nullptr);
    EXPECT_NE(+calls[1].settings, nullptr);
    EXPECT_EQ(+calls[1].settingsSize, 12);
    EXPECT_EQ(+calls[1].timelineID, 77u);
    const TDB_TimeRecord duration = calls[1].duration;
    EXPECT_EQ(+duration.scale, 25);
    EXPECT_EQ(+duration.sampleSize, 1);
    // Two seconds at 25 / 1 frames a second make 50.
    EXPECT_EQ(+duration.value, 50);
    // No medium has been read here, so the size and the sample rate are those that MakeImporter
    // gave to Init.
    EXPECT_EQ(+calls[1].width, 720);
    EXPECT_EQ(+calls[1].height, 576);
    EXPECT_EQ(+calls[1].sampleRate, 48000.0f);
    EXPECT_NE(+calls[1].sessionID, 0u);
}

TEST_F(SetupTest, TheSetupsOutcomeDecidesWhatBecomesOfTheSettings)
{
    const MF::BinaryData saved = MF::BinaryData::FromText("saved");
    struct Case
    {
        const char* mName;
        MF::BinaryData mSettings;
        // One answer is queued per expected call, so the length of this list equals mCalls.
        std::vector<std::int32_t> mAnswers; // sizing first when there are no settings
        std::int32_t mSizingSize;
        noxcore::Result mResult;
        MF::BinaryData mAfter;
        std::size_t mCalls;
    };
    // Cancelling keeps settings that existed before, while another error empties them. A cancelled
    // first setup leaves none, although the sizing call had asked for 4 bytes. A negative size
    // ends the setup after the sizing call, even though the plug-in itself reported success.
    const Case cases[] = {
        {"edited settings", saved, {kImpErrNone}, 0, ZEP::kResultSuccess, saved, 1},
        {"cancelled with settings", saved, {kImpErrCancelled}, 0, noxcore::kResultCancelled, saved, 1},
        {"failed with settings", saved, {kImpErrOther}, 0, ML::kResultPluginError, {}, 1},
        {"cancelled first setup", {}, {kImpErrNone, kImpErrCancelled}, 4, noxcore::kResultCancelled, {}, 2},
        {"a negative size", {}, {kImpErrNone}, -4, ML::kResultPluginError, {}, 1},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.mName);
        RestartScript();
        Plugin().SetCapture(kImpSelCreateSyntheticMedia, 2, sizeof(ImporterSyntheticMediaRecord));
        for (const std::int32_t answer : each.mAnswers)
            Plugin().QueueResult(kImpSelCreateSyntheticMedia, answer);
        // Written in the rows with saved settings too, where it is 0; the edited settings are
        // still expected back whole.
        Plugin().AddWrite(kImpSelCreateSyntheticMedia, 2, offsetof(ImporterSyntheticMediaRecord, settingsSize),
                          &each.mSizingSize, sizeof each.mSizingSize);
        const auto importer = MakeImporter();
        Plugin().ForgetCalls();

        // A copy, because ReadPrefs changes the settings in place and the table is const.
        MF::BinaryData settings = each.mSettings;
        BE::DependencyMap dependencies;
        UTF16String path;
        EXPECT_EQ(importer->ReadPrefs(settings, dependencies, 0, 0, {}, path), each.mResult);
        EXPECT_EQ(settings, each.mAfter);
        EXPECT_EQ(SetupCalls().size(), each.mCalls);
    }
}

TEST(AutoSessionIDTest, APluginReachesTheDependenciesOnlyWhileTheSessionLives)
{
    BE::DependencyMap dependencies{{u"clip.wav", u"beside"}};
    // Declared outside the block so that the ID can be looked up again after the session has
    // ended.
    std::uint32_t id = 0;
    {
        ML::AutoSessionID session(dependencies);
        id = session.GetID();
        ASSERT_NE(id, 0u);
        // Declared after the session, so this reference is released before the session's
        // destructor runs.
        const ZEP::InterfaceRef<BE::IPluginDependencyRegistry> registry(ML::GetRefFromCallbackInstanceID(id));
        ASSERT_TRUE(registry);
        EXPECT_EQ(registry->GetRegisteredValue(u"clip.wav"), u"beside");
        registry->SetRegisteredValue(u"clip.srt", u"captions");
        registry->RemoveRegisteredValue(u"clip.wav");
        EXPECT_EQ(dependencies.size(), 1u); // the caller's map changes only as the session ends
    }
    // Both edits have arrived together: the added entry is there and the removed one is gone.
    EXPECT_EQ(dependencies, (BE::DependencyMap{{u"clip.srt", u"captions"}}));
    // The number outlives the session but no longer leads to a registry, so a plug-in that kept it
    // gets an empty reference.
    EXPECT_FALSE(ML::GetRefFromCallbackInstanceID(id));
}
} // namespace
