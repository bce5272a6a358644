// The idle sweep: which instances it closes, its settings, its scheduler, and instances used from many threads
// while sweeps and the open-file manager close them.
#include "InstanceTestSupport.h"

#include "Core/Clock.h"
#include "MainModule/MainModule.h"

#include <chrono>
#include <map>
#include <thread>

namespace
{
using namespace std::chrono_literals;

class InstanceSweepTest : public InstanceTest
{
protected:
    /// Opens an instance for each idle time, in the order given, so that when the call returns each has been idle
    /// for that many seconds.
    std::vector<ZEP::InterfaceRef<ML::ImporterInstance>> OpenIdleFor(const std::vector<int>& inIdleSeconds)
    {
        std::multimap<int, std::size_t, std::greater<>> byIdle;
        for (std::size_t index = 0; index < inIdleSeconds.size(); ++index)
            byIdle.emplace(inIdleSeconds[index], index);
        std::vector<ZEP::InterfaceRef<ML::ImporterInstance>> instances(inIdleSeconds.size());
        const int longest = byIdle.empty() ? 0 : byIdle.begin()->first;
        int elapsed = 0;
        for (const auto& [idle, index] : byIdle)
        {
            mClock.Advance(std::chrono::seconds(longest - idle - elapsed));
            elapsed = longest - idle;
            instances[index] = MakeOpenInstance();
        }
        mClock.Advance(std::chrono::seconds(longest - elapsed));
        return instances;
    }

    static std::vector<int> ClosedIdleTimes(const std::vector<ZEP::InterfaceRef<ML::ImporterInstance>>& inInstances,
                                            const std::vector<int>& inIdleSeconds)
    {
        std::vector<int> closed;
        for (std::size_t index = 0; index < inInstances.size(); ++index)
            if (inInstances[index]->GetState() == ML::kInstanceStateQuiet)
                closed.push_back(inIdleSeconds[index]);
        return closed;
    }

    noxcore::ManualClock mClock{std::chrono::hours(1)};
    noxcore::ScopedClock mScopedClock{mClock};
};

TEST_F(InstanceSweepTest, ClosesWhatWasIdleTooLong)
{
    struct Case
    {
        const char* mWhat;
        std::vector<int> mIdleSeconds;
        std::vector<int> mClosed;
    };
    const Case cases[] = {
        {"only the always pass: five left is no contention", {20, 30, 40, 50, 60, 400}, {400}},
        {"contention spares the five most recent", {3, 1, 17, 2, 16, 4, 5}, {17, 16}},
        {"exactly the timeout is not longer than it", {300, 301, 299}, {301}},
        {"nothing idle long enough", {14, 15, 16}, {}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.mWhat);
        const auto instances = OpenIdleFor(test.mIdleSeconds);
        ML::SweepIdleInstances();
        EXPECT_EQ(ClosedIdleTimes(instances, test.mIdleSeconds), test.mClosed);
    }
}

TEST_F(InstanceSweepTest, TheSettingsComeFromTheDebugDatabase)
{
    {
        const std::vector<int> idle = {59, 61, 10};
        const auto instances = OpenIdleFor(idle);
        const ScopedSweepSetting setting(u"CloseAlwaysTimeoutInSeconds", u"60", u"300");
        EXPECT_EQ(ML::GetInstanceSweepSettings().mCloseAlwaysTimeoutInSeconds, 60);
        ML::SweepIdleInstances();
        EXPECT_EQ(ClosedIdleTimes(instances, idle), (std::vector<int>{61}));
    }
    {
        // Text that is not a number reads as 0: every instance that is idle at all is closed.
        const std::vector<int> idle = {1, 2};
        const auto instances = OpenIdleFor(idle);
        const auto justUsed = MakeOpenInstance();
        const ScopedSweepSetting setting(u"CloseAlwaysTimeoutInSeconds", u"abc", u"300");
        ML::SweepIdleInstances();
        EXPECT_EQ(ClosedIdleTimes(instances, idle), idle);
        EXPECT_EQ(justUsed->GetState(), ML::kInstanceStateOpen);
    }
    EXPECT_EQ(ML::GetInstanceSweepSettings().mCloseAlwaysTimeoutInSeconds, 300);
}

TEST_F(InstanceSweepTest, TheCompositingApplicationKeepsFiveHundredOpen)
{
    const std::int32_t previousType = CFM::GetApplicationType();
    CFM::SetApplicationType(CFM::kApplicationTypeMaravex);
    {
        const ScopedSweepSetting restore(u"NumberOfInstancesBeforeContention", u"5", u"5");
        // The setting's built-in value is read while the entry is absent.
        noxcore::debug::DebugDatabase::Instance().RemoveEntry(u"NumberOfInstancesBeforeContention");
        ML::ReadSweepSettings();
        EXPECT_EQ(ML::GetInstanceSweepSettings().mNumberOfInstancesBeforeContention, 500);
        CFM::SetApplicationType(previousType);
    }
    EXPECT_EQ(ML::GetInstanceSweepSettings().mNumberOfInstancesBeforeContention, 5);
}

TEST_F(InstanceSweepTest, TheSchedulerSweepsOnceAfterARequestAndNothingAfterTheStop)
{
    auto instances = OpenIdleFor({400});
    ML::StartInstanceSweeper();
    ML::RequestInstanceSweep();
    ML::RequestInstanceSweep();
    ASSERT_TRUE(mClock.WaitForTimedWaiters(1, 5s));
    mClock.Advance(1s);
    for (int wait = 0; wait < 500 && instances[0]->GetState() != ML::kInstanceStateQuiet; ++wait)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(instances[0]->GetState(), ML::kInstanceStateQuiet);

    // A run posted before the stop, and requests after it, sweep nothing. The opens come while the sweeper is
    // stopped, so that they post nothing that the advancing clock would make due.
    ML::StopInstanceSweeper();
    instances = OpenIdleFor({400});
    ML::StartInstanceSweeper();
    ML::RequestInstanceSweep();
    ML::StopInstanceSweeper();
    ML::RequestInstanceSweep();
    mClock.Advance(2s);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(instances[0]->GetState(), ML::kInstanceStateOpen);
}

class InstanceThreadsTest : public InstanceTest
{
};

// Periods begin and end on many threads while sweeps, the open-file manager and the importer close the file;
// every begin must succeed, and every open in the plug-in must be matched by one quiet.
TEST_F(InstanceThreadsTest, PeriodsSweepsAndClosesRaceCleanly)
{
    const ScopedSweepSetting closeAlways(u"CloseAlwaysTimeoutInSeconds", u"0", u"300");
    // With extra memory, every begin touches the memory item that every quiet removes.
    const std::uint64_t extra = 4096;
    Plugin().AddWrite(kImpSelOpenFile, 2, offsetof(ImporterOpenRecord, extraMemory), &extra, sizeof extra);
    const auto instance = MakeOpenInstance();
    const auto interface = AsInterface(instance);
    std::atomic<bool> stop{false};
    std::atomic<int> refused{0};

    constexpr int kUsers = 6;
    std::vector<std::thread> users;
    users.reserve(kUsers);
    for (int thread = 0; thread < kUsers; ++thread)
        users.emplace_back([&] {
            for (int round = 0; round < 400; ++round)
            {
                // A period must begin, and must see the file open.
                const ML::ImporterInstanceUnquieter period(interface);
                if (noxcore::Failed(period.GetResult()) || instance->IsFileClosed())
                    ++refused;
            }
        });
    std::thread closer([&] {
        while (!stop)
        {
            ML::SweepIdleInstances();
            (void)instance->CloseOpenFile(0);
            (void)instance->QuietIfPossible(false);
        }
    });
    for (std::thread& user : users)
        user.join();
    stop = true;
    closer.join();

    EXPECT_EQ(refused, 0);
    ASSERT_EQ(instance->QuietIfPossible(false), 0);
    EXPECT_EQ(instance->GetState(), ML::kInstanceStateQuiet);
    // The first open was before the calls were forgotten.
    EXPECT_EQ(CountCalls(kImpSelOpenFile) + 1, CountCalls(kImpSelQuietFile));
}

// Only the instance given the importer's mutex shares it.
TEST_F(InstanceThreadsTest, AnInstanceSharesOnlyTheMutexItIsGiven)
{
    const auto importerMutex = std::make_shared<noxcore::threads::RecursiveMutex>();
    auto first = ZEP::MakeObject<ML::ImporterInstance>();
    first->Init(ZEP::InterfaceRef<ML::IPluginModule>(mModule), kFileType, false, 0, 0, {}, importerMutex);
    const auto second = MakeInstance(1);
    EXPECT_EQ(first->GetMutex(), importerMutex);
    EXPECT_NE(second->GetMutex(), importerMutex);
    EXPECT_NE(second->GetMutex(), nullptr);

    // The open-file manager never waits for a working importer.
    ASSERT_EQ(first->Open(), 0);
    importerMutex->Lock();
    std::int32_t answer = 0;
    std::thread([&] { answer = first->CloseOpenFile(0); }).join();
    importerMutex->Unlock();
    EXPECT_EQ(answer, ML::kInstanceCannotAct);
    EXPECT_EQ(first->GetState(), ML::kInstanceStateOpen);
}
} // namespace
