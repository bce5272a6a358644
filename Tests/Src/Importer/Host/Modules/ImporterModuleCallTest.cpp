// The one road into a plug-in: lazy loading, the version probes, the crash guard, and the selector contracts.
#include "ModuleTestSupport.h"

#include "Core/Contract.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "MediaFramework/ModuleStressTester.h"
#include "PluginSupport/PollenetSupport.h"

#include <gmock/gmock.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <thread>

namespace
{
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One selector for each road into the plug-in. Neither has a scripted answer unless a test sets
// one, and the plug-in then answers kImpErrUnsupported, which the tests below take as proof that a
// call got through.
constexpr std::int32_t kAnyStaticSelector = kImpSelQueryContentState;
constexpr std::int32_t kAnyInstanceSelector = kImpSelGetFrame;

/// A module that a process still holds when main returns.
ZEP::InterfaceRef<ML::ImporterModule> sModuleHeldPastMain;

class ImporterModuleCallTest : public ModuleTest
{
protected:
    /// In a child process: loads a module whose plug-in faults when told to shut down, keeps it past the end of
    /// the process or releases it first, and exits. Answers whether the plug-in was told to shut down.
    bool ChildToldThePluginToShutDown(bool inHoldPastMain)
    {
        // The child shares no memory with the test after the fork, so a file carries its answer
        // back.
        const std::string marker = mFolder + "/shutdown-reached";
        std::filesystem::remove(marker);
        const pid_t child = ::fork();
        if (child == 0)
        {
            // Shutdown is scripted to fault, and the fault guard then calls this handler. The
            // marker therefore appears exactly when the shutdown selector reached the plug-in.
            ML::SetPluginCrashReportHandler(
                [&](const std::string&, const UTF16String&) { std::ofstream(marker) << 1; });
            Plugin().SetCrash(kImpSelShutdown, kScriptedCrashDivideByZero);
            auto module = MakeModule();
            module->CallImportModuleStatic(kAnyStaticSelector, nullptr, nullptr);
            // The second reference keeps the module alive through the Reset below, so that its
            // destructor runs only among the static ones, after std::exit has begun.
            if (inHoldPastMain)
                sModuleHeldPastMain = module;
            // std::exit does not unwind the stack, so a module held only by this local would never
            // be destroyed without the explicit Reset.
            module.Reset();
            std::exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // Without this check, a child that died early would leave no marker and look like one that
        // rightly kept quiet.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        return std::filesystem::exists(marker);
    }
};

TEST_F(ImporterModuleCallTest, AFirstShutdownLoadsNothing)
{
    {
        // The inner scope destroys the module before the calls are looked at, so the check below
        // covers the destructor too.
        auto module = MakeModule();
        EXPECT_EQ(module->CallImportModuleStatic(kImpSelShutdown, nullptr, nullptr), 0);
        EXPECT_FALSE(module->IsFailed());
    }
    // Nor does destroying a module that was never loaded.
    EXPECT_THAT(Plugin().Calls(), IsEmpty());
}

// Loading happens inside the first call: initialise, ask for version 8, ask for version 7 only if
// 8 was refused, then pass on the selector that the caller wanted.
TEST_F(ImporterModuleCallTest, AFirstCallInitialisesProbesAndThenCalls)
{
    struct Case
    {
        const char* mWhat;
        std::int32_t mVersion8Answer;
        std::int32_t mVersion7Answer;
        bool mVersion7;
        bool mVersion8;
        std::vector<std::int32_t> mCalls;
    };
    const Case cases[] = {
        {"version 8 implies version 7",
         kImpSupportsVersion8,
         kImpErrUnsupported,
         true,
         true,
         {kImpSelInit, kImpSelProbeVersion8, kAnyStaticSelector}},
        {"version 7 only",
         kImpErrUnsupported,
         kImpSupportsVersion7,
         true,
         false,
         {kImpSelInit, kImpSelProbeVersion8, kImpSelProbeVersion7, kAnyStaticSelector}},
        {"neither",
         kImpErrUnsupported,
         kImpErrUnsupported,
         false,
         false,
         {kImpSelInit, kImpSelProbeVersion8, kImpSelProbeVersion7, kAnyStaticSelector}},
    };
    for (const Case& test : cases)
    {
        // The module of the round before was destroyed at the end of the loop body and told the
        // plug-in to shut down. That call must be gone before this round's list is compared.
        Plugin().Reset();
        Plugin().SetResult(kImpSelProbeVersion8, test.mVersion8Answer);
        Plugin().SetResult(kImpSelProbeVersion7, test.mVersion7Answer);
        // An answer unlike the default one shows that the caller gets the result of its own
        // selector and not that of a probe.
        Plugin().SetResult(kAnyStaticSelector, kImpErrBadHeader);
        auto module = MakeModule();

        EXPECT_EQ(module->CallImportModuleStatic(kAnyStaticSelector, nullptr, nullptr), kImpErrBadHeader) << test.mWhat;
        EXPECT_EQ(Plugin().Calls(), test.mCalls) << test.mWhat;
        EXPECT_EQ(module->GetSupportsVersion7(), test.mVersion7) << test.mWhat;
        EXPECT_EQ(module->GetSupportsVersion8(), test.mVersion8) << test.mWhat;
        EXPECT_EQ(Plugin().Calls(), test.mCalls) << test.mWhat << ": the flags are known once loaded";
    }
}

TEST_F(ImporterModuleCallTest, AFirstInitialisationAnswersForItselfAndIsNotRepeated)
{
    Plugin().SetResult(kImpSelInit, kImpInitCacheable);
    auto module = MakeModule();

    // Here the requested selector is the load itself. It is sent once, and its answer,
    // kImpInitCacheable, reaches the caller. The second request finds the module loaded and
    // answers 0 without entering the plug-in.
    EXPECT_EQ(module->CallImportModuleStatic(kImpSelInit, nullptr, nullptr), kImpInitCacheable);
    EXPECT_EQ(module->CallImportModuleStatic(kImpSelInit, nullptr, nullptr), 0);
    EXPECT_THAT(Plugin().Calls(), ElementsAre(kImpSelInit, kImpSelProbeVersion8));
}

TEST_F(ImporterModuleCallTest, AFailedInitialisationLeavesTheModuleUnloaded)
{
    // A queued result serves a single call, so the first load fails and the second one succeeds.
    Plugin().QueueResult(kImpSelInit, kImpErrBadSettings);
    auto module = MakeModule();

    // The caller gets the initialisation's error in place of an answer from its selector. Neither
    // the probes nor the selector are sent to a plug-in that did not initialise.
    EXPECT_EQ(module->CallImportModuleStatic(kAnyStaticSelector, nullptr, nullptr), kImpErrBadSettings);
    EXPECT_THAT(Plugin().Calls(), ElementsAre(kImpSelInit));

    // The next call starts the loading again, and this time the plug-in initialises.
    Plugin().ForgetCalls();
    EXPECT_EQ(module->CallImportModuleStatic(kAnyStaticSelector, nullptr, nullptr), kImpErrUnsupported);
    EXPECT_THAT(Plugin().Calls(), ElementsAre(kImpSelInit, kImpSelProbeVersion8, kAnyStaticSelector));
}

TEST_F(ImporterModuleCallTest, DestroyingALoadedModuleShutsThePluginDown)
{
    {
        auto module = MakeModule();
        module->CallImportModuleStatic(kAnyStaticSelector, nullptr, nullptr);
        // Drops the calls made by loading, so that only what the destructor sends is left to
        // compare.
        Plugin().ForgetCalls();
    }
    EXPECT_THAT(Plugin().Calls(), ElementsAre(kImpSelShutdown));
}

TEST_F(ImporterModuleCallTest, NoPluginCodeRunsOnceMainHasReturned)
{
    SKIP_UNLESS_PLUGIN_FAULTS_ARE_CAUGHT();
    // The released module comes first as the control: it proves that a shutdown does leave a
    // marker, without which the missing marker of the held module would mean nothing.
    EXPECT_TRUE(ChildToldThePluginToShutDown(false));
    EXPECT_FALSE(ChildToldThePluginToShutDown(true));
}

TEST_F(ImporterModuleCallTest, APluginCrashIsReportedAndTheModuleStaysLoaded)
{
    SKIP_UNLESS_PLUGIN_FAULTS_ARE_CAUGHT();
    // Each kind of fault gets a fresh module and must end the same way: kImpErrOther for the
    // caller and one report.
    for (const std::int32_t crash : {kScriptedCrashNullWrite, kScriptedCrashDivideByZero, kScriptedCrashStackOverflow,
                                     kScriptedCrashIllegalInstruction})
    {
        Plugin().Reset();
        // The reports gather in the fixture, so they are emptied for each round to make the count
        // of one hold.
        mCrashReports.clear();
        auto module = MakeModule();
        Plugin().SetCrash(kAnyInstanceSelector, crash);

        EXPECT_EQ(module->CallImportModuleInstance(kAnyInstanceSelector, nullptr, nullptr), kImpErrOther)
            << "crash " << crash;
        ASSERT_EQ(mCrashReports.size(), 1u) << "crash " << crash;
        EXPECT_EQ(mCrashReports[0].mKind, "Importer");
        EXPECT_EQ(mCrashReports[0].mDisplayName, module->GetDisplayName());

        Plugin().SetCrash(kAnyInstanceSelector, kScriptedCrashNone);
        Plugin().ForgetCalls();
        EXPECT_EQ(module->CallImportModuleInstance(kAnyInstanceSelector, nullptr, nullptr), kImpErrUnsupported);
        // The list holds the selector alone. An initialisation or a probe in front of it would
        // mean that the crash had unloaded the module.
        EXPECT_THAT(Plugin().Calls(), ElementsAre(kAnyInstanceSelector)) << "crash " << crash;
    }
}

TEST_F(ImporterModuleCallTest, ACrashDuringInitialisationLeavesTheModuleUnloaded)
{
    SKIP_UNLESS_PLUGIN_FAULTS_ARE_CAUGHT();
    Plugin().SetCrash(kImpSelInit, kScriptedCrashNullWrite);
    auto module = MakeModule();

    // A fault while loading counts as a failed load: the caller gets kImpErrOther and its selector
    // is not sent.
    EXPECT_EQ(module->CallImportModuleStatic(kAnyStaticSelector, nullptr, nullptr), kImpErrOther);
    EXPECT_EQ(mCrashReports.size(), 1u);

    Plugin().SetCrash(kImpSelInit, kScriptedCrashNone);
    Plugin().ForgetCalls();
    module->CallImportModuleStatic(kAnyStaticSelector, nullptr, nullptr);
    // Unlike a crash in a later selector, this one makes the next call go through the whole load
    // again.
    EXPECT_THAT(Plugin().Calls(), ElementsAre(kImpSelInit, kImpSelProbeVersion8, kAnyStaticSelector));
}

TEST_F(ImporterModuleCallTest, ConcurrentFirstCallsLoadThePluginOnce)
{
    auto module = MakeModule();
    constexpr int kThreads = 8;
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    // Each thread writes only its own element, so the answers need no lock. They are read after
    // all threads have joined.
    std::vector<std::int32_t> answers(kThreads, -1);
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(
            [&, i] { answers[i] = module->CallImportModuleStatic(kAnyStaticSelector, nullptr, nullptr); });
    for (std::thread& thread : threads)
        thread.join();

    // Threads that lose the race must wait for the load to finish and then make their own call:
    // one initialisation, but eight calls of the selector, each with the plug-in's answer.
    const std::vector<std::int32_t> calls = Plugin().Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), kImpSelInit), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), kAnyStaticSelector), kThreads);
    EXPECT_THAT(answers, ::testing::Each(kImpErrUnsupported));
}

TEST_F(ImporterModuleCallTest, EveryCallCarriesTheHostsCallRecord)
{
    auto module = MakeModule();
    module->CallImportModuleStatic(kAnyStaticSelector, nullptr, nullptr);

    const auto calls = Plugin().CallDetails();
    ASSERT_FALSE(calls.empty());
    // The first call is the initialisation, so the record must already be complete at that point.
    const ImporterCallRecord* record = calls.front().callRecord;
    ASSERT_NE(record, nullptr);
    // The record is packed: read its fields into values of their own.
    const std::int32_t version = record->recordVersion;
    const PluginSuiteRecord* suites = record->suites;
    EXPECT_EQ(version, 16);
    EXPECT_EQ(suites, ML::GetPluginSuitePtr());
    // The same address must arrive with every call, the probes included, not merely a record with
    // equal contents.
    for (const ScriptedPluginCall& call : calls)
        EXPECT_EQ(call.callRecord, record);
}

TEST_F(ImporterModuleCallTest, APluginKeepsItsClassDataThroughTheCallRecord)
{
    auto module = MakeModule();
    module->CallImportModuleStatic(kAnyStaticSelector, nullptr, nullptr);
    const ImporterCallRecord* record = Plugin().CallDetails().front().callRecord;
    const HostClassDataFuncs* classData = record->classDataFuncs;
    ASSERT_NE(classData, nullptr);
    const HostClassDataFuncTable* functions = classData->functions;
    ASSERT_NE(functions, nullptr) << "a plug-in that reaches for its class data must not find a null table";

    // One pointer for each class ID, found again in a later call, forgotten when set to null.
    constexpr std::uint32_t kClassID = 0x54455354;
    int data = 0;
    // Starts out non-null, so that a getClassData which leaves its output untouched for an unknown
    // ID would be noticed. An unknown ID is no error: the answer is kImpErrNone with a null
    // pointer.
    void* found = &data;
    EXPECT_EQ(functions->getClassData(kClassID, &found), kImpErrNone);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(functions->setClassData(kClassID, &data), kImpErrNone);
    EXPECT_EQ(functions->getClassData(kClassID, &found), kImpErrNone);
    EXPECT_EQ(found, &data);
    // A neighbouring ID must not find the pointer stored under kClassID.
    EXPECT_EQ(functions->getClassData(kClassID + 1, &found), kImpErrNone);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(functions->setClassData(kClassID, nullptr), kImpErrNone);
    EXPECT_EQ(functions->getClassData(kClassID, &found), kImpErrNone);
    EXPECT_EQ(found, nullptr);
    // Having nowhere to put the result is the one case here that is answered with an error.
    EXPECT_EQ(functions->getClassData(kClassID, nullptr), kSuiteErrBadParameter);
}

/// Stands in for the plug-in in its answer to one selector.
std::int32_t FailTheContentStateQuery(std::int32_t inSelector, std::intptr_t, std::intptr_t) noexcept
{
    // A non-zero value becomes the answer of the call, and 0 lets the call go on to the plug-in.
    return inSelector == kAnyStaticSelector ? kImpErrFileReadFailed : 0;
}

TEST_F(ImporterModuleCallTest, AStressTestAnswersInThePluginsPlace)
{
    // The function is set for the whole process, not for one module, so the earlier one is kept
    // and put back below. Otherwise later tests would run with this one.
    const MF::ModuleStressTester::StressTestFunction previous =
        MF::ModuleStressTester::SetStressTest(&FailTheContentStateQuery);
    auto module = MakeModule();

    EXPECT_EQ(module->CallImportModuleStatic(kAnyStaticSelector, nullptr, nullptr), kImpErrFileReadFailed);
    EXPECT_EQ(module->CallImportModuleInstance(kAnyInstanceSelector, nullptr, nullptr), kImpErrUnsupported);
    MF::ModuleStressTester::SetStressTest(previous);

    // The load itself is never stood in for; the selector that it answered never reached the plug-in.
    EXPECT_THAT(Plugin().Calls(), ElementsAre(kImpSelInit, kImpSelProbeVersion8, kAnyInstanceSelector));
    // With the earlier function back in place, the same selector reaches the plug-in and gets its
    // default answer.
    EXPECT_EQ(module->CallImportModuleStatic(kAnyStaticSelector, nullptr, nullptr), kImpErrUnsupported);
}

TEST_F(ImporterModuleCallTest, OpenFileHandsItsParametersOverInReverse)
{
    auto module = MakeModule();
    int a = 0;
    int b = 0;
    module->CallOpenFile(&a, &b);

    const auto calls = Plugin().CallDetails();
    // Loading sends its own calls first, so the one to look at is the last.
    ASSERT_EQ(calls.back().selector, kImpSelOpenFile);
    // The first argument, &a, arrives as param2 and the second, &b, as param1.
    EXPECT_EQ(calls.back().param1, reinterpret_cast<std::uint64_t>(&b));
    EXPECT_EQ(calls.back().param2, reinterpret_cast<std::uint64_t>(&a));
}

TEST_F(ImporterModuleCallTest, SelectorsGoThroughTheRoadOfTheirKind)
{
    // The empty lambda keeps the two expected contract failures from raising a dialog. The
    // variable holds the callback that was set before, which the last line puts back.
    const auto silentDialog = noxcore::contract::SetContractDialogCallback([](const auto&) {});
    auto module = MakeModule();

    EXPECT_THROW(module->CallImportModuleStatic(kAnyInstanceSelector, nullptr, nullptr),
                 noxcore::contract::ContractError);
    EXPECT_THROW(module->CallImportModuleInstance(kAnyStaticSelector, nullptr, nullptr),
                 noxcore::contract::ContractError);
    // The kind is checked before anything is loaded, so a selector on the wrong road does not even
    // cause an initialisation.
    EXPECT_THAT(Plugin().Calls(), IsEmpty());
    noxcore::contract::SetContractDialogCallback(silentDialog);
}

TEST(ImporterModuleSelectorTest, KnowsWhichSelectorsNeedNoOpenedFile)
{
    const std::vector<std::int32_t> staticSelectors{0, 1, 14, 28, 36, 38, 41, 50, 54, 57};
    // The range goes past the listed values at both ends, so negative selectors and ones beyond 57
    // must answer false as well.
    for (std::int32_t selector = -2; selector <= 70; ++selector)
    {
        const bool expected =
            std::find(staticSelectors.begin(), staticSelectors.end(), selector) != staticSelectors.end();
        EXPECT_EQ(ML::ImporterModule::SelectorIsStatic(selector), expected) << "selector " << selector;
    }
    EXPECT_FALSE(ML::ImporterModule::SelectorIsStatic(std::numeric_limits<std::int32_t>::max()));
}

TEST_F(ImporterModuleCallTest, ReattachingAnAcceleratorAnswersALibraryResult)
{
    Plugin().SetResult(kImpSelReattachAccelerator, kImpErrFileAccessDenied);
    auto module = MakeModule();

    // The plug-in's error code is not handed through as it is: kImpErrFileAccessDenied comes back
    // as the library's kResultPluginFileAccessDenied.
    EXPECT_EQ(module->ReattachAccelerator(u"from", u"to"), ML::kResultPluginFileAccessDenied);
    const auto calls = Plugin().CallDetails();
    ASSERT_EQ(calls.back().selector, kImpSelReattachAccelerator);
    // Everything the plug-in gets travels through the first parameter, and the second stays zero.
    EXPECT_NE(calls.back().param1, 0u);
    EXPECT_EQ(calls.back().param2, 0u);
}
} // namespace
