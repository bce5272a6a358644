// The bounded stress run: two processes, each with a dozen threads, open, read, conform, draw, write XMP into,
// replace, refresh and release the same real files for a fixed budget of time, with a low limit of open
// descriptors, the idle sweep forced, the background workers paused and resumed, and the library shut down and
// started again in between. They share one cache folder; a third process then finds everything that they left
// complete and right. It runs in every build, under both sanitizers as well: a race, a leak, a deadlock (the
// watchdog), wrong data or a torn cache file fails it.
#include "StressClips.h"
#include "StressRun.h"

#include "Support/ChildProcess.h"
#include "Support/ScratchFolder.h"
#include "Support/Shell.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using StressTest::ClipSet;
using StressTest::RunFigures;
using StressTest::RunSettings;

/// The process's limit of open descriptors during the run: the open-file manager keeps to half of it, fewer than the
/// run's media and cache files, so that it closes and reopens files all the time.
constexpr rlim_t kDescriptorLimit = 32;
/// Copies of the MP4 that the writers share.
constexpr std::size_t kCopies = 8;
/// The work of one process, the same in every build: a slower build does fewer rounds, not a longer run.
constexpr auto kBudget = 20s;
constexpr int kLifetimes = 3;
/// Beyond the budget, before the watchdog takes the run for hung.
constexpr auto kWatchdogGrace = 100s;

constexpr const char* kRoleVariable = "INTAKEHUB_STRESS_ROLE";
constexpr const char* kMediaVariable = "INTAKEHUB_STRESS_MEDIA";
constexpr const char* kChildTest = "StressChild.DoesItsPartOfTheRun";
constexpr const char* kSecondRole = "second";
constexpr const char* kLastLookRole = "last-look";

bool CanRun()
{
    return fs::exists(INTAKEHUB_PLUGIN_DIR "/FFmpegImporter.so") && TestSupport::RunQuietly("command -v ffmpeg");
}

void LowerDescriptorLimit()
{
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    limit.rlim_cur = std::min(limit.rlim_max, kDescriptorLimit);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
}

RunSettings Settings(const std::string& inRole)
{
    return {.mRole = inRole, .mBudget = kBudget, .mLifetimes = kLifetimes, .mWatchdogGrace = kWatchdogGrace};
}

/// The run's figures on standard output, for the log of every build.
void Print(const std::string& inRole, const RunFigures& inFigures)
{
    std::printf("stress run, %s process: %d lifetimes in %.1f s, descriptor limit %llu, open-file limit %llu, at most "
                "%llu open; %llu tolerated (reads of the file being replaced across a refresh, superseded writes)\n",
                inRole.c_str(), kLifetimes, static_cast<double>(inFigures.mElapsed.count()) / 1000.0,
                static_cast<unsigned long long>(kDescriptorLimit),
                static_cast<unsigned long long>(inFigures.mOpenFileLimit),
                static_cast<unsigned long long>(inFigures.mMostOpenFiles),
                static_cast<unsigned long long>(inFigures.mTolerated));
    for (const RunFigures::Worker& worker : inFigures.mWorkers)
        std::printf("  %s: %llu operations\n", worker.mName.c_str(),
                    static_cast<unsigned long long>(worker.mOperations));
    std::fflush(stdout);
}

void ExpectNoFaults(const std::string& inRole, const RunFigures& inFigures)
{
    EXPECT_EQ(inFigures.mFaultCount, 0u) << "in the " << inRole << " process";
    for (const std::string& fault : inFigures.mFaults)
        ADD_FAILURE() << fault;
}

/// Starts this program again for the child's part, with the role, the media folder and the cache folder given.
pid_t StartChild(const std::string& inRole, const fs::path& inMedia)
{
    const pid_t child = TestSupport::StartThisProgramAgain(
        "stress-child", kChildTest, {{kRoleVariable, inRole}, {kMediaVariable, inMedia.string()}});
    EXPECT_GT(child, 0) << "the " << inRole << " process cannot be started";
    return child;
}

::testing::AssertionResult EndedWell(pid_t inChild, const std::string& inRole)
{
    if (inChild <= 0)
        return ::testing::AssertionFailure() << "the " << inRole << " process was not started";
    const int status = TestSupport::WaitForChild(inChild);
    if (status == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the " << inRole << " process failed (exit status " << status
                                         << ", -1 for a signal)";
}

void ExpectACompleteCacheFolder(const fs::path& inHome, const std::string& inWhen)
{
    std::size_t conformed = 0;
    for (const std::string& fault : StressTest::CheckCacheFolder(inHome, conformed))
        ADD_FAILURE() << inWhen << ": " << fault;
    EXPECT_GE(conformed, 3u) << inWhen << ": the three clips' conformed audio is in the cache folder";
}

TEST(StressTest, TwoProcessesOfManyThreadsShareTheFilesAndOneCacheFolderWithoutAFault)
{
    if (!CanRun())
        GTEST_SKIP() << "needs the FFmpeg plug-in and the ffmpeg tool";
    LowerDescriptorLimit();
    // A cache folder of the run's own: what an earlier run left would be found instead of made.
    const TestSupport::ScratchFolder home("stress-home");
    const TestSupport::ScratchFolder media("stress-media");
    ::setenv("INTAKEHUB_HOME", home.Path().c_str(), 1);
    const ClipSet clips = StressTest::MakeClips(media.Path(), "first", kCopies);

    const pid_t second = StartChild(kSecondRole, media.Path());
    const RunFigures figures = StressTest::RunStress(clips, Settings("first"));
    Print("first", figures);
    ExpectNoFaults("first", figures);
    EXPECT_TRUE(EndedWell(second, kSecondRole));
    ExpectACompleteCacheFolder(home.Path(), "after the two processes");

    EXPECT_TRUE(EndedWell(StartChild(kLastLookRole, media.Path()), kLastLookRole));
    ExpectACompleteCacheFolder(home.Path(), "after the last look");
}

/// The second process of the run, and the process that looks at what the two left; skipped unless started so.
TEST(StressChild, DoesItsPartOfTheRun)
{
    const char* role = std::getenv(kRoleVariable);
    if (!role)
        GTEST_SKIP() << "run by StressTest in a process of its own";
    const ClipSet clips = StressTest::MakeClips(std::getenv(kMediaVariable), role, kCopies);
    if (std::string(role) == kSecondRole)
    {
        const RunFigures figures = StressTest::RunStress(clips, Settings(role));
        Print(role, figures);
        ExpectNoFaults(role, figures);
        return;
    }
    for (const std::string& fault : StressTest::CheckWhatTheRunLeft(clips))
        ADD_FAILURE() << fault;
}
} // namespace
