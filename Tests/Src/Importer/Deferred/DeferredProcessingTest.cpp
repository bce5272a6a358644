// Deferred processing end to end: the scripted plug-in asks for indexing when it opens a file, the work runs on a
// twin importer with its notices, the importer that asked refreshes, and pausing and shutting down hold and end it.
#include "Src/Importer/File/FileImporterTestSupport.h"
#include "Src/Source/Base/TestAudioSource.h"

#include "Core/Executor.h"
#include "Foundation/ThreadedWorkQueue.h"
#include "Importer/Core/GrowingFileManager.h"
#include "Importer/Host/DeferredProcessing.h"
#include "Importer/Host/ImporterPool.h"
#include "IntakeHub/IntakeHub.h"
#include "IntakeHub/Registrations.h"
#include "ML/Inc/Importer/AudioSourceQueue.h"
#include "ML/Inc/Importer/DeferredProcessing.h"
#include "ML/Inc/Importer/ImporterMessages.h"
#include "ML/Inc/Importer/PauseWorkerThreads.h"
#include "MediaLayer/SharedExecutors.h"
#include "Messaging/StationUtils.h"

#include <gmock/gmock.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

namespace
{
using namespace FileImporterTests;
using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr auto kPatience = 20s;
/// How long work that must stay held back is watched.
constexpr auto kHeldBackWatch = 150ms;

std::string ResultText(noxcore::Result inResult)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(inResult));
    return text;
}

/// The notices that reach a station, as short texts in the order of delivery. Delivered on the test's thread,
/// which pumps the user-interface queue.
class NoticeLog final : public ZEP::Listener
{
public:
    explicit NoticeLog(const ZEP::StationID& inStation) { ZEP::StationUtils::AddListener(inStation, this); }
    ~NoticeLog() override { StopListening(); }

    void HandleMessage(const ZEP::Message& inMessage) override
    {
        if (const auto* started = ZEP::MessageCast<ML::IndexingStarted>(inMessage))
            mNotices.push_back("Started " + noxcore::utility::UTF16to8(started->mTitle));
        else if (const auto* progress = ZEP::MessageCast<ML::IndexingProgress>(inMessage))
            mNotices.push_back("Progress " + std::to_string(progress->mProgress).substr(0, 4));
        else if (const auto* failed = ZEP::MessageCast<ML::IndexingFailed>(inMessage))
            mNotices.push_back("Failed " + ResultText(failed->mResult));
        else if (const auto* finished = ZEP::MessageCast<ML::IndexingFinished>(inMessage))
            mNotices.push_back("Finished " + noxcore::utility::UTF16to8(finished->mTitle));
        else if (ZEP::MessageCast<BE::MediaInfoChangedMessage>(inMessage))
            mNotices.push_back("MediaInfoChanged");
    }

    bool Has(const std::string& inNotice) const
    {
        return std::find(mNotices.begin(), mNotices.end(), inNotice) != mNotices.end();
    }

    std::vector<std::string> mNotices;
};

/// Pumps the user-interface queue until inDone holds; false when it does not within kPatience.
template <class Done>
bool PumpUntil(Done&& inDone)
{
    const auto end = std::chrono::steady_clock::now() + kPatience;
    for (;;)
    {
        ZEP::StationUtils::FlushPostedMessagesOnUIThread();
        if (inDone())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
}

/// Waits until everything posted to the executor before this call has run (it runs items in order).
void Drain(noxcore::threads::Executor& inExecutor)
{
    auto marker = std::make_shared<std::promise<void>>();
    std::future<void> done = marker->get_future();
    ASSERT_TRUE(inExecutor.Post([marker] { marker->set_value(); }));
    ASSERT_EQ(done.wait_for(kPatience), std::future_status::ready);
}

/// A future that becomes ready when work posted to inExecutor runs.
std::future<void> PostMarker(noxcore::threads::Executor& inExecutor)
{
    auto marker = std::make_shared<std::promise<void>>();
    std::future<void> ran = marker->get_future();
    inExecutor.Post([marker] { marker->set_value(); });
    return ran;
}

class DeferredProcessingTest : public FileImporterTest
{
protected:
    void SetUp() override
    {
        FileImporterTest::SetUp();
        ASSERT_EQ(ML::RegisterDeferredProcessingSuite(), 0);
        // The worker pause reaches the audio source queue through its class, as the host's start-up registers it.
        ML::AudioSourceQueue::RegisterClass();
        ZEP::StationRegistry::RegisterStation(mIndexingStation);
        ML::ImporterDeferredProcessing::Startup();
        mIndexing = std::make_unique<NoticeLog>(mIndexingStation);
    }

    void TearDown() override
    {
        mIndexing.reset();
        FileImporterTest::TearDown();
    }

    /// The plug-in asks for indexing when the importer opens the file (which makes the twin) and again when the twin
    /// opens it (which queues the run), and works in the passes given.
    struct Pass
    {
        std::int32_t mResult = kImpErrNone;
        float mProgress = -1.0f;
        std::uint8_t mRefresh = 0;
        bool mCallAgain = false;
    };
    void ScriptIndexing(const std::vector<Pass>& inPasses)
    {
        Plugin().QueueDeferredRequest(0);
        Plugin().QueueDeferredRequest(0);
        for (const Pass& pass : inPasses)
            Plugin().QueueIndexingPass(pass.mResult, pass.mProgress, pass.mRefresh, pass.mCallAgain);
    }

    /// A twin of an opened importer, made directly, with no run queued.
    ZEP::InterfaceRef<ML::Importer> MakeTwin(const ZEP::InterfaceRef<ML::FileImporter>& inImporter)
    {
        return inImporter->CreateDeferredImporter(inImporter->GetStationID());
    }

    bool WaitForFinished(const std::string& inTitle)
    {
        return PumpUntil([&] { return mIndexing->Has("Finished " + inTitle); });
    }

    const ZEP::StationID mIndexingStation{IntakeHub::kConformedAudioStationName};
    std::unique_ptr<NoticeLog> mIndexing;
};

TEST_F(DeferredProcessingTest, IndexingRunsOnATwinPostsItsNoticesInOrderAndRefreshesTheImporterThatAsked)
{
    ScriptIndexing({{.mProgress = 0.25f, .mCallAgain = true},
                    {.mProgress = 0.5f, .mRefresh = 1, .mCallAgain = true},
                    {.mProgress = -1.0f}});
    const Opened opened = Open(AddFile("clip.tst"));
    ASSERT_GE(opened.mResult, 0);
    NoticeLog changes(opened.mImporter->GetStationID());

    ASSERT_TRUE(WaitForFinished("clip.tst"));
    EXPECT_THAT(mIndexing->mNotices,
                ElementsAre("Started clip.tst", "Progress 0.25", "Progress 0.50", "Finished clip.tst"))
        << "a pass that reports no progress posts none";
    EXPECT_EQ(CountCalls(kImpSelDeferredProcessing), 3u) << "called again while the plug-in asks";
    EXPECT_GE(CountCalls(kImpSelOpenFile), 2u) << "the work runs on a second opening of the file";
    for (const ScriptedPluginCall& call : Plugin().CallDetails())
    {
        if (call.selector == kImpSelDeferredProcessing)
        {
            EXPECT_EQ(call.param2, 0u);
        }
    }

    // The refresh byte of the second pass outlives the third, which leaves it alone; the refresh that it asks for
    // comes after the run's notices.
    changes.mNotices.clear();
    ASSERT_TRUE(PumpUntil([&] { return changes.Has("MediaInfoChanged"); }));
    EXPECT_FALSE(opened.mImporter->HasDeferredTwin()) << "the refresh lets the twin go";
}

TEST_F(DeferredProcessingTest, OnlyARefreshByteOfOneRefreshesTheImporter)
{
    const struct
    {
        std::uint8_t mRefresh;
        bool mRefreshes;
    } cases[] = {{0, false}, {1, true}, {2, false}};
    for (const auto& test : cases)
    {
        const std::string name = "refresh-" + std::to_string(test.mRefresh) + ".tst";
        ScriptIndexing({{.mRefresh = test.mRefresh}});
        const Opened opened = Open(AddFile(name));
        ASSERT_GE(opened.mResult, 0);
        ASSERT_TRUE(WaitForFinished(name));
        // The refresh message is delivered by now; the refresh that it asks for runs on the IO-bound executor.
        ZEP::StationUtils::FlushPostedMessagesOnUIThread();
        Drain(*noxcore::threads::CreateIOBoundExecutor());
        EXPECT_EQ(opened.mImporter->HasDeferredTwin(), !test.mRefreshes) << "refresh byte " << int(test.mRefresh);
    }
}

TEST_F(DeferredProcessingTest, AFailedPassEndsTheRunAndFinishedStillFollows)
{
    ScriptIndexing({{.mProgress = 0.5f, .mCallAgain = true}, {.mResult = kImpErrBadHeader, .mCallAgain = true}});
    const Opened opened = Open(AddFile("bad.tst"));
    ASSERT_GE(opened.mResult, 0);

    ASSERT_TRUE(WaitForFinished("bad.tst"));
    EXPECT_THAT(mIndexing->mNotices, ElementsAre("Started bad.tst", "Progress 0.50",
                                                 "Failed " + ResultText(ML::kResultBadHeader), "Finished bad.tst"));
    EXPECT_EQ(CountCalls(kImpSelDeferredProcessing), 2u) << "a failure ends the run whatever call-again says";
}

TEST_F(DeferredProcessingTest, ARunThatCannotReachItsFileFailsWithoutCallingThePlugin)
{
    const Opened opened = Open(AddFile("gone.tst"));
    ASSERT_GE(opened.mResult, 0);
    const ZEP::InterfaceRef<ML::Importer> twin = MakeTwin(opened.mImporter);
    ASSERT_TRUE(twin);

    // Tasks that name no instance of the twin: nothing starts.
    for (const std::int32_t task : {1, -1})
        EXPECT_EQ(twin->OnDeferredProcessing(task), noxcore::kResultBusy) << task;
    // The importer that the application holds is no twin: it does no work of its own.
    EXPECT_EQ(opened.mImporter->OnDeferredProcessing(0), ML::kResultImporterSuccess);

    // A file that cannot be opened again: the pass fails with the reopen's answer.
    twin->QuietInstances();
    Plugin().SetResult(kImpSelOpenFile, kImpErrFileReadFailed);
    Plugin().ForgetCalls();
    EXPECT_LT(twin->OnDeferredProcessing(0), 0);
    EXPECT_EQ(CountCalls(kImpSelDeferredProcessing), 0u);
    EXPECT_EQ(CountCalls(kImpSelOpenFile), 1u) << "the reopen was tried";

    ZEP::StationUtils::FlushPostedMessagesOnUIThread();
    ASSERT_EQ(mIndexing->mNotices.size(), 3u);
    EXPECT_EQ(mIndexing->mNotices[0], "Started gone.tst");
    EXPECT_EQ(mIndexing->mNotices[1].substr(0, 7), "Failed ");
    EXPECT_EQ(mIndexing->mNotices[2], "Finished gone.tst");
}

TEST_F(DeferredProcessingTest, ARunWhoseImporterWentAwayDoesNothing)
{
    const auto queue = ML::GetDeferredProcessingQueue();
    queue->Pause();
    ScriptIndexing({{.mProgress = 0.5f}});
    Opened opened = Open(AddFile("dropped.tst"));
    ASSERT_GE(opened.mResult, 0);
    ASSERT_TRUE(opened.mImporter->HasDeferredTwin());
    // The last reference of the importer, and with it of its twin, goes while the twin's run waits.
    opened.mImporter.Reset();
    queue->Resume();
    Drain(*queue);
    EXPECT_EQ(CountCalls(kImpSelDeferredProcessing), 0u);
    ZEP::StationUtils::FlushPostedMessagesOnUIThread();
    EXPECT_THAT(mIndexing->mNotices, IsEmpty());
}

TEST_F(DeferredProcessingTest, ADyingTwinLeavesThePoolEntryAndTheGrowthWatchOfItsImporter)
{
    WriteInfo<std::uint8_t>(Plugin(), offsetof(imFileInfoRec8, isGrowing), 1);
    const UTF16String path = AddFile("growing.tst");
    const Opened opened = Open(path);
    ASSERT_GE(opened.mResult, 0);
    ASSERT_TRUE(ML::GrowingFileManager::Instance().IsGrowingFile(path));
    const auto pool = ML::ImporterPool::Instance();
    pool->AddImporter(ZEP::InterfaceRef<BE::IMediaInfo>(opened.mImporter), path, {}, {}, {}, {}, false);

    ZEP::InterfaceRef<ML::Importer> twin = MakeTwin(opened.mImporter);
    ASSERT_TRUE(twin);
    ASSERT_TRUE(twin->IsGrowing());
    twin.Reset();

    ZEP::InterfaceRef<BE::IMediaInfo> found;
    MF::BinaryData settings;
    ML::InformationMap information;
    bool oneGroup = false;
    pool->FindImporter(found, path, {}, settings, information, oneGroup);
    EXPECT_EQ(found.Get(), static_cast<BE::IMediaInfo*>(opened.mImporter.Get()));
    EXPECT_TRUE(ML::GrowingFileManager::Instance().IsGrowingFile(path));
}

TEST_F(DeferredProcessingTest, TheSuiteRefusesImporterZeroAndIgnoresImportersThatAreGone)
{
    const ImporterDeferredProcessingSuite& suite = *ML::GetDeferredProcessingSuite();
    EXPECT_EQ(suite.QueueDeferredProcessing(0, 0, 0), kSuiteErrBadParameter);
    EXPECT_EQ(suite.SetImporterPending(0, 1), kSuiteErrBadParameter);

    Opened opened = Open(AddFile("pending.tst"));
    ASSERT_GE(opened.mResult, 0);
    const std::uint32_t id = opened.mImporter->GetCallbackInstanceID();
    EXPECT_EQ(suite.SetImporterPending(id, 1), 0);
    EXPECT_TRUE(opened.mImporter->GetIsPending());
    EXPECT_EQ(suite.QueueDeferredProcessing(id, 0, 0), 0);
    EXPECT_TRUE(opened.mImporter->HasDeferredTwin()) << "the first request makes the twin";
    // The interface is found by the ID that other libraries of the process know it by.
    void* deferred = nullptr;
    EXPECT_EQ(opened.mImporter->QueryInterfaceRaw(
                  noxcore::utility::Guid::FromString("{e65e9a03-2447-435f-ae77-9a0e24e57cc2}"), &deferred),
              0);
    EXPECT_EQ(deferred, static_cast<ML::IDeferredProcessing*>(opened.mImporter.Get()));

    opened.mImporter.Reset();
    Plugin().ForgetCalls();
    EXPECT_EQ(suite.QueueDeferredProcessing(id, 0, 0), 0);
    EXPECT_EQ(suite.SetImporterPending(id, 1), 0);
    EXPECT_THAT(Plugin().Calls(), IsEmpty());
}

TEST_F(DeferredProcessingTest, PausingHoldsAllBackgroundWorkUntilResumed)
{
    std::vector<bool> heard;
    const noxcore::utility::Guid callback =
        ML::RegisterPauseCallback([&](bool inPaused) { heard.push_back(inPaused); });

    // The application pauses while the first pass runs.
    std::promise<void> firstPass;
    Plugin().SetIndexingHook([&](std::int32_t inCall) {
        if (inCall == 1)
        {
            ML::PauseWorkerThreads(true);
            firstPass.set_value();
        }
    });
    Plugin().QueueIndexingPass(kImpErrNone, 0.5f, 0, true);
    Plugin().QueueIndexingPass(kImpErrNone, 1.0f, 0, false);
    const Opened opened = Open(AddFile("paused.tst"));
    ASSERT_GE(opened.mResult, 0);
    const ZEP::InterfaceRef<ML::Importer> twin = MakeTwin(opened.mImporter);
    ASSERT_TRUE(twin);
    twin->QueueDeferredProcessing(0, 0);
    ASSERT_EQ(firstPass.get_future().wait_for(kPatience), std::future_status::ready);
    // The paused run keeps none of the importer's locks: its other users go on.
    std::future<std::int32_t> user = std::async(std::launch::async, [&] { return twin->GetUniqueID(); });
    EXPECT_EQ(user.wait_for(kPatience), std::future_status::ready) << "a paused run held up the importer";

    ZEP::SharedThreadedWorkQueue& shared = ZEP::SharedThreadedWorkQueue::Instance();
    const std::shared_ptr<noxcore::threads::Executor> queues[] = {
        shared.Obtain(ZEP::ThreadPriorities::kNormal),
        shared.ObtainSingleThreaded(ZEP::ThreadPriorities::kLow),
        ML::CreateLowPriorityRenderQueue(),
        ML::CreateDeferredMediaProcessingQueue(),
    };
    // A pause holds back the queues that exist when it is given; these are made here, so it is given again.
    ML::PauseWorkerThreads(true);
    std::vector<std::future<void>> held;
    for (const auto& queue : queues)
        held.push_back(PostMarker(*queue));

    std::this_thread::sleep_for(kHeldBackWatch);
    for (std::size_t index = 0; index < held.size(); ++index)
        EXPECT_NE(held[index].wait_for(0ms), std::future_status::ready) << "queue " << index << " ran while paused";
    EXPECT_EQ(CountCalls(kImpSelDeferredProcessing), 1u) << "the run went on past the pause";

    ML::PauseWorkerThreads(false);
    for (std::size_t index = 0; index < held.size(); ++index)
        EXPECT_EQ(held[index].wait_for(kPatience), std::future_status::ready) << "queue " << index;
    ASSERT_TRUE(WaitForFinished("paused.tst"));
    EXPECT_EQ(CountCalls(kImpSelDeferredProcessing), 2u);

    // The callback heard the state when it registered, then each change, twice for the pause given twice.
    EXPECT_THAT(heard, ElementsAre(false, true, true, false));
    EXPECT_TRUE(ML::UnregisterPauseCallback(callback));
    EXPECT_FALSE(ML::UnregisterPauseCallback(callback));
    ML::PauseWorkerThreads(true);
    EXPECT_EQ(heard.size(), 4u) << "an unregistered callback hears nothing";
    ML::PauseWorkerThreads(false);
}

TEST_F(DeferredProcessingTest, PausingHoldsTheAudioSourceQueueBetweenTheStepsOfARunningSource)
{
    // The runner is already inside a step when the pause comes, so pausing its executor alone would not hold it.
    const auto source = sourcetest::TestAudioSource::Make({.name = "conforming", .blocks = 3});
    source->HoldNextStep();
    ASSERT_TRUE(source->QueueProcessing());
    ASSERT_TRUE(source->WaitUntilHeld());
    ML::PauseWorkerThreads(true);
    source->LetGo();

    std::this_thread::sleep_for(kHeldBackWatch);
    EXPECT_EQ(source->Steps(), 1) << "the queue took a further step while paused";
    ML::PauseWorkerThreads(false);
    EXPECT_TRUE(PumpUntil([&] { return source->IsComplete(); }));
    EXPECT_EQ(source->Steps(), 3);
}

TEST_F(DeferredProcessingTest, AShutdownWhilePausedReturnsAndTheNextStartUpIndexesAgain)
{
    ASSERT_EQ(IntakeHub::Initialize(), 0);
    std::promise<void> firstPass;
    Plugin().SetIndexingHook([&](std::int32_t inCall) {
        if (inCall == 1)
        {
            ML::PauseWorkerThreads(true);
            firstPass.set_value();
        }
    });
    ScriptIndexing({{.mProgress = 0.5f, .mCallAgain = true}, {.mProgress = 1.0f}});
    {
        const Opened opened = Open(AddFile("first.tst"));
        ASSERT_GE(opened.mResult, 0);
        ASSERT_EQ(firstPass.get_future().wait_for(kPatience), std::future_status::ready);
    }

    std::future<int> shutdown = std::async(std::launch::async, [] { return IntakeHub::Shutdown(); });
    ASSERT_EQ(shutdown.wait_for(kPatience), std::future_status::ready) << "the shutdown waited for paused work";
    EXPECT_EQ(shutdown.get(), 0);
    EXPECT_EQ(CountCalls(kImpSelDeferredProcessing), 1u) << "a run released by the shutdown calls the plug-in no more";
    EXPECT_TRUE(ML::ImporterDeferredProcessing::IsShutdown());
    ML::PauseWorkerThreads(false);

    // A start-up after the shutdown clears it: the executor takes work and runs do their work again.
    ASSERT_EQ(IntakeHub::Initialize(), 0);
    EXPECT_FALSE(ML::ImporterDeferredProcessing::IsShutdown());
    Plugin().SetIndexingHook([](std::int32_t) {});
    mIndexing = std::make_unique<NoticeLog>(mIndexingStation);
    ScriptIndexing({{.mProgress = 1.0f}});
    {
        const Opened opened = Open(AddFile("second.tst"));
        ASSERT_GE(opened.mResult, 0);
        EXPECT_TRUE(WaitForFinished("second.tst"));
    }
    EXPECT_EQ(CountCalls(kImpSelDeferredProcessing), 2u);
    EXPECT_EQ(IntakeHub::Shutdown(), 0);
}
} // namespace
