// The growing-file watch: which paths a tick refreshes and when, what the preferences switch, that a failed
// refresh or a shutdown does not end the watch for good, and how reading a file's information joins and leaves it.
#include "Src/Importer/CoreRead/ReadingImporter.h"

#include "BackEnd/Backend.h"
#include "BackEnd/PreferencesChanged.h"
#include "Core/Clock.h"
#include "Core/DebugDatabase.h"
#include "Importer/Core/GrowingFileManager.h"
#include "MainModule/MainModule.h"
#include "Messaging/StationUtils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace
{
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace std::chrono_literals;

constexpr char16_t kFirst[] = u"/media/a.ts";
constexpr char16_t kSecond[] = u"/media/b.ts";

void SetPreference(std::string_view inName, const BE::PreferenceValue& inValue)
{
    BE::GetBackend()->GetPreferences()->SetValue(inName, inValue);
}

void RestoreGrowingPreferences()
{
    SetPreference(BE::kPrefsEnableGrowingFiles, true);
    SetPreference(BE::kPrefsEnableGrowingFilesHeadless, false);
    SetPreference(BE::kPrefsGrowingFilesInterval, std::int32_t{60});
    CFM::SetIsHeadless(false);
    ZEP::StationUtils::FlushPostedMessagesOnUIThread();
}

/// A manager of its own, over an executor and a clock of the test's, that notes every path it refreshes.
class GrowingFileManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { RestoreGrowingPreferences(); }
    void TearDown() override
    {
        mManager.reset();
        noxcore::threads::ShutdownExecutor(*mExecutor);
        RestoreGrowingPreferences();
    }

    std::shared_ptr<ML::GrowingFileManager> MakeManager()
    {
        return ML::GrowingFileManager::Create({.mExecutor = [this] { return mExecutor; },
                                               .mRefreshPath =
                                                   [this](const UTF16String& inPath) {
                                                       {
                                                           const std::lock_guard lock(mMutex);
                                                           mRefreshed.push_back(inPath);
                                                       }
                                                       if (mFailure)
                                                           mFailure(inPath);
                                                   }});
    }

    /// Moves the clock on and waits until everything that fell due has run.
    void Pass(std::chrono::seconds inTime)
    {
        mClock.Advance(inTime);
        std::promise<void> drained;
        ASSERT_TRUE(mExecutor->Post([&] { drained.set_value(); }));
        ASSERT_EQ(drained.get_future().wait_for(10s), std::future_status::ready);
    }

    std::vector<UTF16String> Refreshed()
    {
        const std::lock_guard lock(mMutex);
        return std::exchange(mRefreshed, {});
    }

    noxcore::ManualClock mClock;
    noxcore::ScopedClock mClockScope{mClock};
    const std::shared_ptr<noxcore::threads::Executor> mExecutor =
        std::make_shared<noxcore::threads::AsyncThreadedExecutor>(1, "growing test");
    std::mutex mMutex;
    std::vector<UTF16String> mRefreshed;              // guarded by mMutex
    std::function<void(const UTF16String&)> mFailure; // set before the manager ticks
    std::shared_ptr<ML::GrowingFileManager> mManager = MakeManager();
};

TEST_F(GrowingFileManagerTest, EachTickRefreshesEveryWatchedPathOnceUntilNoneIsLeft)
{
    mManager->AddGrowingFile(kSecond, {});
    mManager->AddGrowingFile(kFirst, {});
    EXPECT_TRUE(mManager->IsGrowingFile(kFirst));

    Pass(59s);
    EXPECT_THAT(Refreshed(), IsEmpty()) << "refreshed before the interval passed";
    Pass(1s);
    EXPECT_THAT(Refreshed(), ElementsAre(kFirst, kSecond));
    Pass(60s);
    EXPECT_THAT(Refreshed(), ElementsAre(kFirst, kSecond)) << "the tick did not arm the next one";

    mManager->RemoveGrowingFile(kFirst);
    Pass(60s);
    EXPECT_THAT(Refreshed(), ElementsAre(kSecond));
    mManager->RemoveGrowingFile(kSecond);
    EXPECT_FALSE(mManager->IsGrowingFile(kSecond));
    Pass(60s);
    Pass(60s);
    EXPECT_THAT(Refreshed(), IsEmpty());
}

// A refresh that throws (a busy file, a back end going away) once ended the whole watch.
TEST_F(GrowingFileManagerTest, ARefreshThatThrowsEndsNeitherTheTickNorTheWatch)
{
    int failures = 0;
    mFailure = [&](const UTF16String& inPath) {
        if (inPath != kFirst || failures++ >= 2)
            return;
        if (failures == 1)
            throw std::runtime_error("busy");
        throw 5; // not even an exception class
    };
    mManager->AddGrowingFile(kFirst, {});
    mManager->AddGrowingFile(kSecond, {});
    for (int tick = 0; tick < 3; ++tick)
    {
        Pass(60s);
        EXPECT_THAT(Refreshed(), ElementsAre(kFirst, kSecond)) << "tick " << tick;
    }
}

TEST_F(GrowingFileManagerTest, ThePreferencesDecideWhetherAndHowOftenTicksRun)
{
    struct Case
    {
        const char* mName;
        bool mHeadless;
        bool mEnabled;
        bool mEnabledHeadless;
        std::int32_t mSeconds;
        std::uint32_t mDelayMs;
    };
    const Case cases[] = {
        {"the defaults", false, true, false, 60, 60000},
        {"switched off", false, false, false, 60, 0},
        {"headless", true, true, false, 60, 0},
        {"headless, switched on for it", true, false, true, 60, 60000},
        {"no interval", false, true, false, 0, 0},
        {"a negative interval", false, true, false, -5, 0},
        {"an interval past the clock's longest delay", false, true, false, 0x7FFFFFFF, 4294967000u},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.mName);
        CFM::SetIsHeadless(each.mHeadless);
        SetPreference(BE::kPrefsEnableGrowingFiles, each.mEnabled);
        SetPreference(BE::kPrefsEnableGrowingFilesHeadless, each.mEnabledHeadless);
        SetPreference(BE::kPrefsGrowingFilesInterval, each.mSeconds);
        const auto manager = MakeManager();
        manager->AddGrowingFile(kFirst, {});
        EXPECT_EQ(manager->GetTickDelayMs(), each.mDelayMs);
        Pass(3600s);
        EXPECT_EQ(Refreshed().size(), each.mDelayMs == 60000 ? 1u : 0u);
    }
}

TEST_F(GrowingFileManagerTest, ANewIntervalTakesOverAtTheNextPreferenceNotice)
{
    mManager->AddGrowingFile(kFirst, {});
    SetPreference(BE::kPrefsGrowingFilesInterval, std::int32_t{30});
    EXPECT_EQ(mManager->GetTickDelayMs(), 60000u) << "followed the preference before its notice";
    ZEP::StationUtils::FlushPostedMessagesOnUIThread();
    EXPECT_EQ(mManager->GetTickDelayMs(), 30000u);

    Pass(30s);
    EXPECT_THAT(Refreshed(), ElementsAre(kFirst));
    // The tick of the old interval was cancelled: at 60 s only the new one's second tick runs.
    Pass(30s);
    EXPECT_THAT(Refreshed(), ElementsAre(kFirst));
}

// Shutdown stops the ticks; a start-up after it once left them stopped for the rest of the process.
TEST_F(GrowingFileManagerTest, AShutdownStopsTheTicksAndTheNextStartUpResumesThem)
{
    mManager->AddGrowingFile(kFirst, {});
    mManager->Shutdown();
    EXPECT_FALSE(mManager->IsGrowingFile(kFirst));
    Pass(60s);
    EXPECT_THAT(Refreshed(), IsEmpty());

    // An importer that outlives the shutdown may still report its file; nothing is refreshed until start-up.
    mManager->AddGrowingFile(kFirst, {});
    Pass(60s);
    EXPECT_THAT(Refreshed(), IsEmpty());

    mManager->Startup();
    Pass(60s);
    EXPECT_THAT(Refreshed(), ElementsAre(kFirst));
}

// A refresh that went on past the library's shutdown would reopen files through plug-ins that are going away, and
// at process exit it would run while static objects are destroyed: the shutdown waits for the tick that runs. A
// tick whose refresh reaches the shutdown itself does not wait for itself.
TEST_F(GrowingFileManagerTest, AShutdownReturnsOnlyOnceTheRunningTickHasEnded)
{
    std::promise<void> refreshing;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    mFailure = [&, released](const UTF16String&) {
        refreshing.set_value();
        released.wait();
    };
    mManager->AddGrowingFile(kFirst, {});
    mClock.Advance(60s);
    ASSERT_EQ(refreshing.get_future().wait_for(10s), std::future_status::ready);

    auto shutdown = std::async(std::launch::async, [&] { mManager->Shutdown(); });
    EXPECT_EQ(shutdown.wait_for(200ms), std::future_status::timeout) << "the shutdown did not wait for the tick";
    release.set_value();
    EXPECT_EQ(shutdown.wait_for(10s), std::future_status::ready);

    mManager->Startup();
    mFailure = [&](const UTF16String&) { mManager->Shutdown(); };
    mManager->AddGrowingFile(kFirst, {});
    Pass(60s);
    EXPECT_THAT(Refreshed(), ElementsAre(kFirst, kFirst));
}

// Reading a file's information through the scripted plug-in: the growing byte of the record joins the process's
// watch and leaves it, and the content state of a watched path comes from its plug-in.
class GrowingReadTest : public CoreReadTests::ReadingTest
{
protected:
    void TearDown() override
    {
        ML::GrowingFileManager::Instance().RemoveGrowingFile(kPath);
        CoreReadTests::ReadingTest::TearDown();
    }

    void ScriptGrowing(bool inGrowing)
    {
        RestartScript();
        ScriptVideo(640, 480);
        SetInfo<std::uint8_t>(offsetof(imFileInfoRec8, isGrowing), inGrowing ? 1 : 0);
    }
};

TEST_F(GrowingReadTest, TheRecordsGrowingByteJoinsAndLeavesTheWatch)
{
    ML::GrowingFileManager& manager = ML::GrowingFileManager::Instance();
    const auto importer = MakeImporter();
    struct Step
    {
        bool mGrowing;
        bool mSimulated;
        bool mWatched;
    };
    const Step steps[] = {
        {false, false, false},
        {true, false, true},
        {true, false, true},
        {false, false, false},
        // A simulated growing file stays watched until a read without the simulation.
        {false, true, true},
        {false, true, true},
        {false, false, false},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(::testing::Message() << step.mGrowing << step.mSimulated);
        if (step.mSimulated)
            noxcore::debug::DebugDatabase::Instance().SetEntry(u"ML.SimulateGrowingFiles", u"true");
        ScriptGrowing(step.mGrowing);
        ASSERT_EQ(importer->Read(), ML::kResultImporterSuccess);
        noxcore::debug::DebugDatabase::Instance().RemoveEntry(u"ML.SimulateGrowingFiles");
        EXPECT_EQ(manager.IsGrowingFile(kPath), step.mWatched);
        EXPECT_EQ(importer->IsNotGrowing(), !step.mWatched);
    }
}

TEST_F(GrowingReadTest, TheContentStateOfAWatchedPathComesFromItsPlugin)
{
    ML::GrowingFileManager& manager = ML::GrowingFileManager::Instance();
    Plugin().ForgetCalls();
    EXPECT_TRUE(manager.GetGrowingFileInfo(kPath).IsNull());
    EXPECT_THAT(Plugin().Calls(), IsEmpty()) << "asked the plug-in about a path that is not watched";

    ScriptGrowing(true);
    ASSERT_EQ(MakeImporter()->Read(), ML::kResultImporterSuccess);
    ASSERT_TRUE(manager.IsGrowingFile(kPath));
    Plugin().SetResult(kImpSelQueryContentState, kImpErrNone);
    EXPECT_TRUE(manager.GetGrowingFileInfo(kPath).IsNull()) << "a plug-in that wrote nothing";

    constexpr char kState[sizeof(CfPluginID)] = "6B2F0A1C-3D4E-4F50-8192-A3B4C5D6E7F8";
    Plugin().AddWrite(kImpSelQueryContentState, 1, offsetof(ImporterContentStateRecord, contentState), kState,
                      sizeof kState);
    EXPECT_EQ(manager.GetGrowingFileInfo(kPath),
              noxcore::utility::Guid::FromString("{6B2F0A1C-3D4E-4F50-8192-A3B4C5D6E7F8}"));
}
} // namespace
