#include "Core/CrashGuard.h"
#include "Support/ScriptedPluginControl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace noxcore::utility::exceptions;
using ::testing::ElementsAre;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define GUARD_TEST_SANITIZED 1
#else
#define GUARD_TEST_SANITIZED 0
#endif

#if !GUARD_TEST_SANITIZED
// Counts the allocations of a thread while it asks for it, by standing in for the C library's allocator entry
// points (every C and C++ allocation of the process goes through them).
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);
namespace
{
thread_local bool tCountAllocations = false;
thread_local int tAllocations = 0;
} // namespace
extern "C" void* malloc(std::size_t inSize)
{
    if (tCountAllocations)
        ++tAllocations;
    return __libc_malloc(inSize);
}
extern "C" void* calloc(std::size_t inCount, std::size_t inSize)
{
    if (tCountAllocations)
        ++tAllocations;
    return __libc_calloc(inCount, inSize);
}
extern "C" void* realloc(void* inBlock, std::size_t inSize)
{
    if (tCountAllocations)
        ++tAllocations;
    return __libc_realloc(inBlock, inSize);
}
#endif

// The thread sanitizer delivers signals through its own handler, which a jump out of a fault handler confuses;
// under it only the good path is tested.
#if defined(__SANITIZE_THREAD__)
#define SKIP_FAULTS_UNDER_THREAD_SANITIZER() GTEST_SKIP() << "faults are not delivered under the thread sanitizer"
#else
#define SKIP_FAULTS_UNDER_THREAD_SANITIZER() (void)0
#endif

namespace
{
/// The scripted plug-in's entry, called the way the host calls it, under the guard.
class GuardedPlugin
{
public:
    GuardedPlugin() : mPlugin(ScriptedPlugin::BuiltPath())
    {
        mHandle = dlopen(mPlugin.Path().c_str(), RTLD_NOW | RTLD_LOCAL);
        mEntry = reinterpret_cast<ImporterEntryFunc>(dlsym(mHandle, kImporterEntryPointName));
    }
    ~GuardedPlugin() { dlclose(mHandle); }

    /// The plug-in's answer, or nothing when it faulted (outFault says how).
    bool Call(std::int32_t inSelector, std::int32_t& outResult, FaultInfo& outFault)
    {
        return RunGuarded([&] { outResult = mEntry(inSelector, nullptr, nullptr, nullptr); }, outFault);
    }

    ScriptedPlugin& Script() { return mPlugin; }

private:
    ScriptedPlugin mPlugin;
    void* mHandle = nullptr;
    ImporterEntryFunc mEntry = nullptr;
};

struct PluginCrash
{
    const char* mName;
    std::int32_t mCrash;
    FaultKind mKind;
};

const PluginCrash kPluginCrashes[] = {
    {"NullWrite", kScriptedCrashNullWrite, FaultKind::InvalidAccess},
    {"StackOverflow", kScriptedCrashStackOverflow, FaultKind::InvalidAccess},
    {"DivideByZero", kScriptedCrashDivideByZero, FaultKind::Arithmetic},
    {"IllegalInstruction", kScriptedCrashIllegalInstruction, FaultKind::IllegalInstruction},
};

/// Crashes the plug-in, then shows that the same thread and the same plug-in go on working.
void CrashAndGoOn(GuardedPlugin& ioPlugin, const PluginCrash& inCrash)
{
    ioPlugin.Script().SetCrash(kImpSelGetFrame, inCrash.mCrash);
    ioPlugin.Script().SetResult(kImpSelGetFileInfo, kImpErrBadHeader);

    std::int32_t result = -1;
    FaultInfo fault;
    EXPECT_FALSE(ioPlugin.Call(kImpSelGetFrame, result, fault)) << inCrash.mName;
    EXPECT_EQ(fault.mKind, inCrash.mKind) << inCrash.mName;

    FaultInfo none;
    EXPECT_TRUE(ioPlugin.Call(kImpSelGetFileInfo, result, none)) << inCrash.mName;
    EXPECT_EQ(result, kImpErrBadHeader);
    EXPECT_EQ(none.mKind, FaultKind::None);
    EXPECT_THAT(ioPlugin.Script().Calls(), ElementsAre(kImpSelGetFrame, kImpSelGetFileInfo));
    ioPlugin.Script().Reset();
}

/// A write through a null pointer, which the undefined-behaviour checker must not stop before the hardware does.
__attribute__((noinline, no_sanitize("undefined"))) void WriteThroughNull(int inValue)
{
    volatile int* volatile nowhere = nullptr;
    *nowhere = inValue; // NOLINT(clang-analyzer-core.NullDereference): the fault that the guard must catch
}

/// A real bus error: reading a mapped page of a file that has since been cut short.
void ReadPastTruncatedMapping()
{
    char name[] = "/tmp/crashguard-XXXXXX";
    const int file = mkstemp(name);
    ASSERT_GE(file, 0);
    unlink(name);
    ASSERT_EQ(ftruncate(file, 4096), 0);
    auto* page = static_cast<volatile char*>(mmap(nullptr, 4096, PROT_READ, MAP_SHARED, file, 0));
    ASSERT_NE(page, MAP_FAILED);
    ASSERT_EQ(ftruncate(file, 0), 0);

    FaultInfo fault;
    volatile char byte = 0;
    EXPECT_FALSE(RunGuarded([&] { byte = page[0]; }, fault));
    EXPECT_EQ(fault.mKind, FaultKind::BusError);
    EXPECT_EQ(fault.mSignal, SIGBUS);
    munmap(const_cast<char*>(page), 4096);
    close(file);
}
} // namespace

TEST(CrashGuardTest, EachPluginFaultOnTheMainThreadIsCaughtAndThePluginGoesOn)
{
    SKIP_FAULTS_UNDER_THREAD_SANITIZER();
    GuardedPlugin plugin;
    for (const PluginCrash& crash : kPluginCrashes)
        CrashAndGoOn(plugin, crash);
}

TEST(CrashGuardTest, EachPluginFaultOnAnotherThreadIsCaughtOnThatThread)
{
    SKIP_FAULTS_UNDER_THREAD_SANITIZER();
    GuardedPlugin plugin;
    for (const PluginCrash& crash : kPluginCrashes)
        std::thread([&] { CrashAndGoOn(plugin, crash); }).join();
}

TEST(CrashGuardTest, BusErrorIsCaughtOnEitherThread)
{
    SKIP_FAULTS_UNDER_THREAD_SANITIZER();
    ReadPastTruncatedMapping();
    std::thread(&ReadPastTruncatedMapping).join();
}

TEST(CrashGuardTest, NestedGuardsEachCatchTheirOwnFault)
{
    SKIP_FAULTS_UNDER_THREAD_SANITIZER();
    FaultInfo outer;
    FaultInfo inner;
    bool innerReturned = true;
    bool outerWentOn = false;
    const bool outerReturned = RunGuarded(
        [&] {
            innerReturned = RunGuarded([] { WriteThroughNull(1); }, inner);
            outerWentOn = true;
            WriteThroughNull(2); // caught by the outer guard, now the innermost
        },
        outer);
    EXPECT_FALSE(innerReturned);
    EXPECT_TRUE(outerWentOn);
    EXPECT_FALSE(outerReturned);
    EXPECT_EQ(inner.mKind, FaultKind::InvalidAccess);
    EXPECT_EQ(outer.mKind, FaultKind::InvalidAccess);
}

TEST(CrashGuardDeathTest, FaultOutsideEveryGuardStillEndsTheProcess)
{
    SKIP_FAULTS_UNDER_THREAD_SANITIZER();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto faultAfterGuardedCall = [] {
        FaultInfo fault;
        RunGuarded([] {}, fault); // the handlers are in place from here on
        WriteThroughNull(1);
    };
#if GUARD_TEST_SANITIZED
    // The sanitizer's own fault report was the earlier handler: it ends the process in its own way.
    EXPECT_DEATH(faultAfterGuardedCall(), "");
#else
    EXPECT_EXIT(faultAfterGuardedCall(), ::testing::KilledBySignal(SIGSEGV), "");
#endif
}

#if !defined(__SANITIZE_THREAD__)
TEST(CrashGuardTest, GuardedCallsAfterTheFirstMakeNoSystemCall)
{
    // In a child: once strict seccomp is on, any system call but read, write and exit kills the child.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        FaultInfo fault;
        volatile int work = 0;
        RunGuarded([&] { work = work + 1; }, fault);
        if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_STRICT) != 0)
            syscall(SYS_exit, 2);
        for (int i = 0; i < 1000; ++i)
            if (!RunGuarded([&] { work = work + 1; }, fault))
                syscall(SYS_exit, 3);
        syscall(SYS_exit, work == 1001 ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_FALSE(WIFSIGNALED(status)) << "the child made a system call and was killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

#if !GUARD_TEST_SANITIZED
TEST(CrashGuardTest, GuardedCallsAfterTheFirstAllocateNothing)
{
    FaultInfo fault;
    volatile int work = 0;
    RunGuarded([&] { work = work + 1; }, fault);

    tAllocations = 0;
    tCountAllocations = true;
    for (int i = 0; i < 1000; ++i)
        RunGuarded([&] { work = work + 1; }, fault);
    void* control = std::malloc(16); // shows that the count sees allocations at all
    tCountAllocations = false;
    std::free(control);
    EXPECT_EQ(tAllocations, 1);
}
#endif
