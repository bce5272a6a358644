/*
 * Runs the plug-in loader over folders of scripted libraries, using a small factory and module of
 * its own. The factory probes a library and makes a module for it; the module is then either
 * described anew, which calls the plug-in's init selector, or restored from a registry key, which
 * does not; last, the factory accepts or refuses it. A log shared by the modules and the call
 * lists of the scripted plug-ins show which way was taken. The fixture owns the log, the factory,
 * the plug-in files and the crash report handler, and takes them down in a fixed order.
 */
#include "PluginSupport/PluginLoader.h"
#include "Core/CrashGuard.h"
#include "Core/Text.h"
#include "Foundation/RegistryKey.h"
#include "PluginSupport/PluginCrashReport.h"
#include "Support/Environment.h"
#include "Support/ScriptedPluginControl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

namespace
{
constexpr noxcore::Result kResultTestPluginFailed = noxcore::MakeResult(0xA0070068);
constexpr const char16_t* kDescribedValue = u"Described";

/// What the test modules did, shared by all of them.
struct ModuleLog
{
    // Rises when a module runs its plug-in to describe it, even if that run crashes.
    int mDescribedAnew = 0;
    // Rises when a module is read back from the registry without running the plug-in.
    int mRestored = 0;
    int mCreated = 0;
    int mDestroyed = 0;
};

/// A module as small as the loader allows: it initialises its plug-in under the crash guard and caches one value.
class TestModule final : public ZEP::Object<TestModule, ML::IPluginModule>
{
public:
    // The log is held by reference and written again in the destructor, so it has to outlive the
    // modules.
    TestModule(ZEP::InterfaceRef<ML::IPluginLibrary> inLibrary, ModuleLog& ioLog)
        : mLibrary(std::move(inLibrary)), mLog(ioLog)
    {
        ++mLog.mCreated;
    }
    ~TestModule() override { ++mLog.mDestroyed; }

    UTF16String GetRegistryKeyName() const override { return u"TestImporter"; }
    noxcore::Result SerializeToRegistry(ZEP::RegistryKey& inKey, bool& outCacheable) override
    {
        ++mLog.mDescribedAnew;
        // ProbeLibrary makes a module only after finding this symbol, which is why the pointer is
        // called without a check.
        const auto entry = reinterpret_cast<ImporterEntryFunc>(mLibrary->FindSymbol(kImporterEntryPointName));
        ImporterCapabilities capabilities{};
        std::int32_t answer = kImpErrOther;
        noxcore::utility::exceptions::FaultInfo fault;
        // False means the call faulted. The answer is then meaningless, so the method reports the
        // crash and returns an error before reading it or writing to the key.
        if (!noxcore::utility::exceptions::RunGuarded(
                [&] { answer = entry(kImpSelInit, nullptr, &capabilities, nullptr); }, fault))
        {
            ML::ShowPluginCrashReportDialog("Importer", mLibrary->GetDisplayName());
            return kResultTestPluginFailed;
        }
        // As an importer module does: a plug-in that refuses to initialise is described, and marked failed.
        mFailed = answer != kImpErrNone && answer != kImpInitCacheable;
        // Both kImpErrNone and kImpInitCacheable count as success, but only the second allows the
        // description to be reused by a later scan.
        outCacheable = answer == kImpInitCacheable;
        // Written for a refusing plug-in too, so this method succeeds and the refusal shows only
        // through IsFailed.
        return inKey.SetUInt32Value(kDescribedValue, 1);
    }
    noxcore::Result SerializeFromRegistry(ZEP::RegistryKey& inKey) override
    {
        ++mLog.mRestored;
        std::uint32_t described = 0;
        // Restoring succeeds only if SerializeToRegistry stored this value before; the number
        // itself is not used.
        return inKey.GetUInt32Value(kDescribedValue, described);
    }
    void GetMainInterface(ZEP::InterfaceRef<ZEP::ZEPUnknown>& outInterface) override
    {
        outInterface = ZEP::InterfaceRef<ZEP::ZEPUnknown>(AsUnknown());
    }
    bool GetSupportsVersion7() override { return true; }
    bool GetSupportsVersion8() override { return true; }
    std::int32_t CallImportModuleStatic(std::int32_t, void*, void*) override { return kImpErrUnsupported; }
    std::int32_t CallImportModuleInstance(std::int32_t, void*, void*) override { return kImpErrUnsupported; }
    std::int32_t CallOpenFile(void*, void*) override { return kImpErrUnsupported; }

    bool IsFailed() const { return mFailed; }

private:
    ZEP::InterfaceRef<ML::IPluginLibrary> mLibrary;
    ModuleLog& mLog;
    // Set only while describing anew, so a restored module counts as not failed.
    bool mFailed = false;
};

class TestFactory final : public ZEP::Object<TestFactory, ML::IPluginModuleFactory>
{
public:
    explicit TestFactory(ModuleLog& ioLog) : mLog(ioLog) {}

    noxcore::Result CreateModule(ZEP::InterfaceRef<ML::IPluginModule>& outModule,
                                 const ZEP::InterfaceRef<ML::IPluginLibrary>& inLibrary) override
    {
        outModule = ZEP::InterfaceRef<ML::IPluginModule>(ZEP::MakeObject<TestModule>(inLibrary, mLog));
        return 0;
    }
    // A library without the entry symbol is no error: the result is still 0, outModule is left
    // untouched, and outKind alone tells the caller that there is nothing to use.
    noxcore::Result ProbeLibrary(ZEP::InterfaceRef<ML::IPluginModule>& outModule,
                                 const ZEP::InterfaceRef<ML::IPluginLibrary>& inLibrary,
                                 ML::PluginKind& outKind) override
    {
        outKind = ML::PluginKind::NotAPlugin;
        if (!inLibrary->FindSymbol(kImporterEntryPointName))
            return 0;
        outKind = ML::PluginKind::Importer;
        return CreateModule(outModule, inLibrary);
    }
    bool RegisterModule(const ZEP::InterfaceRef<ML::IPluginModule>& inModule) override
    {
        // The cast relies on modules handed in here having been made by CreateModule of this
        // factory. A refusal keeps no reference.
        if (static_cast<TestModule*>(inModule.Get())->IsFailed())
            return false;
        mRegistered.push_back(inModule);
        return true;
    }
    void GetMainInterface(ZEP::InterfaceRef<ZEP::ZEPUnknown>& outInterface) override
    {
        outInterface = ZEP::InterfaceRef<ZEP::ZEPUnknown>(AsUnknown());
    }
    bool ImporterCanWriteMetaData(std::uint32_t) override { return false; }

    // These references keep accepted modules alive, so a test that counts destroyed modules has to
    // clear the list first.
    std::vector<ZEP::InterfaceRef<ML::IPluginModule>> mRegistered;

private:
    ModuleLog& mLog;
};

class PluginLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mRoot = std::filesystem::path(TestSupport::GetEnvironment("INTAKEHUB_HOME").value_or("/tmp")) /
                ("PluginLoaderTest-" + std::to_string(getpid()));
        // Process ids are reused, so a folder left by an earlier run that was cut short is emptied
        // first.
        std::filesystem::remove_all(mRoot);
        std::filesystem::create_directories(mRoot);
        // The handler captures the fixture, so TearDown has to put the previous one back before
        // the fixture is destroyed.
        mPreviousReport = ML::SetPluginCrashReportHandler([this](const std::string& inKind, const UTF16String& inName) {
            // Entries read as kind, colon, name, for example "Importer:Crashing".
            mCrashReports.push_back(inKind + ":" + noxcore::utility::UTF16to8(inName));
        });
        mFactory = ZEP::MakeObject<TestFactory>(mLog);
    }
    void TearDown() override
    {
        ML::SetPluginCrashReportHandler(mPreviousReport);
        TestSupport::ClearEnvironment(ML::kPluginPathVariable);
        // The fixture's factory reference goes before the scripted plug-ins, and the files are
        // deleted last.
        mFactory.Reset();
        mPlugins.clear();
        std::filesystem::remove_all(mRoot);
    }

    std::string Folder(const std::string& inName)
    {
        const std::filesystem::path folder = mRoot / inName;
        std::filesystem::create_directories(folder);
        return folder.string();
    }
    ScriptedPlugin& AddPlugin(const std::string& inFolder, const std::string& inFileName)
    {
        // Held by pointer so that references returned earlier stay valid when the vector grows.
        mPlugins.push_back(std::make_unique<ScriptedPlugin>(ScriptedPlugin::CopyInto(inFolder, inFileName)));
        return *mPlugins.back();
    }
    // The list of loaded modules is dropped on return, so a caller sees only the report and what
    // the factory or the loader kept.
    ML::PluginScanReport Scan(const std::vector<std::string>& inFolders)
    {
        std::vector<ZEP::InterfaceRef<ML::IPluginModule>> modules;
        return ML::LoadPlugins(ZEP::InterfaceRef<ML::IPluginModuleFactory>(mFactory), inFolders, modules);
    }

    std::filesystem::path mRoot;
    ModuleLog mLog;
    ZEP::InterfaceRef<TestFactory> mFactory;
    std::vector<std::unique_ptr<ScriptedPlugin>> mPlugins;
    std::vector<std::string> mCrashReports;
    ML::PluginCrashReportHandler mPreviousReport;
};
} // namespace

TEST_F(PluginLoaderTest, BrokenAndCrashingLibrariesAreReportedAndTheOthersLoad)
{
    const std::string first = Folder("first");
    const std::string second = Folder("second");
    ScriptedPlugin& alpha = AddPlugin(first, "libAlpha.so");
    AddPlugin(first, "libCrashing.so").SetCrash(kImpSelInit, kScriptedCrashNullWrite);
    AddPlugin(first, "libRefusing.so").SetResult(kImpSelInit, kImpErrBadHeader);
    std::ofstream(first + "/libBroken.so") << "not a library";
    // This name is not a library's, so the file must be passed over in silence; listing it would
    // make a fourth problem.
    std::ofstream(first + "/ReadMe.txt") << "not even a library name";
    ScriptedPlugin& beta = AddPlugin(second, "libBeta.so");

    const ML::PluginScanReport report = Scan({first, second});

    // Folders keep the order in which they were given.
    EXPECT_THAT(report.mRegistered, ElementsAre(first + "/libAlpha.so", second + "/libBeta.so"));
    EXPECT_EQ(mFactory->mRegistered.size(), 2u);
    ASSERT_EQ(report.mProblems.size(), 3u);
    // Problems follow file name order, Broken, Crashing, Refusing, although the files were created
    // in another order.
    EXPECT_EQ(report.mProblems[0].mPath, first + "/libBroken.so");
    EXPECT_EQ(report.mProblems[0].mResult, ML::kResultPluginNotLoadable);
    EXPECT_EQ(report.mProblems[1].mPath, first + "/libCrashing.so");
    // The module's own error code reaches the report unchanged.
    EXPECT_EQ(report.mProblems[1].mResult, kResultTestPluginFailed);
    // A plug-in that refuses to initialise is no registered importer, and the scan says so.
    EXPECT_EQ(report.mProblems[2].mPath, first + "/libRefusing.so");
    // Here the module described itself without error and the factory then turned it down, so the
    // code is the loader's, not the module's.
    EXPECT_EQ(report.mProblems[2].mResult, ML::kResultPluginRefused);
    // Only the crash raises a report; a refusal and an unloadable file do not.
    EXPECT_THAT(mCrashReports, ElementsAre("Importer:Crashing"));
    EXPECT_THAT(alpha.Calls(), ElementsAre(kImpSelInit));
    EXPECT_THAT(beta.Calls(), ElementsAre(kImpSelInit));
}

TEST_F(PluginLoaderTest, TheCacheStandsInForThePluginOnlyWhileTheFileIsUnchangedAndCacheable)
{
    struct Case
    {
        // Also names the case's folder, so each case works on a path that no earlier case has
        // scanned.
        const char* mName;
        std::int32_t mInitAnswer;
        bool mTouchFile;
        bool mExpectRestored;
    };
    const Case cases[] = {
        {"cacheable, unchanged", kImpInitCacheable, false, true},
        {"cacheable, modified", kImpInitCacheable, true, false},
        {"not cacheable", kImpErrNone, false, false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.mName);
        const std::string folder = Folder(test.mName);
        ScriptedPlugin& plugin = AddPlugin(folder, "libCached.so");
        plugin.SetResult(kImpSelInit, test.mInitAnswer);
        // This first scan gives the cache its chance to fill. The plug-in's calls and the log are
        // then cleared so that the checks below see the second scan alone.
        Scan({folder});
        plugin.ForgetCalls();
        mLog = ModuleLog{};

        if (test.mTouchFile)
        {
            // The first entry sets the access time to now, the second moves the modification time
            // to 12345 seconds after the epoch. The size stays the same, so the changed time alone
            // has to make the cache entry stale.
            const timespec times[2] = {{0, UTIME_NOW}, {12345, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, plugin.Path().c_str(), times, 0), 0);
        }
        const ML::PluginScanReport report = Scan({folder});

        EXPECT_THAT(report.mRegistered, ElementsAre(plugin.Path()));
        // Exactly one of the two counters moves: restored 1 and described 0 for the unchanged
        // cacheable file, the reverse for the other two cases.
        EXPECT_EQ(mLog.mRestored, test.mExpectRestored ? 1 : 0);
        EXPECT_EQ(mLog.mDescribedAnew, test.mExpectRestored ? 0 : 1);
        if (test.mExpectRestored)
        {
            // Only the init call is ruled out; the plug-in may still receive other selectors.
            EXPECT_THAT(plugin.Calls(), Not(Contains(kImpSelInit)));
        }
    }
}

TEST_F(PluginLoaderTest, RegisteredFactoryIsOfferedThePluginPathOnceAndReleasesItsModulesWhenUnregistered)
{
    const std::string first = Folder("path-first");
    const std::string second = Folder("path-second");
    AddPlugin(first, "libOne.so");
    AddPlugin(second, "libTwo.so");
    // Between the two real folders lie one that does not exist and an empty entry (the double
    // colon). Both have to drop out without disturbing the order.
    const std::string path = first + ":" + (mRoot / "missing").string() + "::" + second;
    ASSERT_TRUE(TestSupport::SetEnvironment(ML::kPluginPathVariable, path));

    const std::vector<std::string> folders = ML::GetPluginFolders();
    ASSERT_GE(folders.size(), 2u);
    // Only the tail is compared, because other plug-in folders may come before those of the path.
    EXPECT_THAT(std::vector<std::string>(folders.end() - 2, folders.end()), ElementsAre(first, second));

    constexpr auto kFactoryID = noxcore::utility::Guid::FromString("{5E6F7A8B-9C0D-4E1F-A2B3-C4D5E6F70819}");
    const ZEP::InterfaceRef<ML::IPluginModuleFactory> factory(mFactory);
    ASSERT_EQ(ML::RegisterPluginModuleFactory(kFactoryID, factory), 0);
    // The plug-ins installed beside the library come first; the path's folders follow in order.
    const std::vector<std::string> registered = ML::GetPluginScanReport(kFactoryID).mRegistered;
    ASSERT_GE(registered.size(), 2u);
    EXPECT_THAT(std::vector<std::string>(registered.end() - 2, registered.end()),
                ElementsAre(first + "/libOne.so", second + "/libTwo.so"));
    ASSERT_EQ(ML::RegisterPluginModuleFactory(kFactoryID, factory), 0); // the same factory again: no new scan
    // A second scan would have registered the modules again and made the factory's list longer
    // than the first report.
    EXPECT_EQ(mFactory->mRegistered.size(), registered.size());

    // With the factory's references gone, whatever keeps the modules alive is the loader's.
    mFactory->mRegistered.clear();
    EXPECT_EQ(mLog.mDestroyed, 0); // the loader still holds them
    ML::UnregisterPluginModuleFactory(kFactoryID);
    // Every module made dies, the plug-ins installed beside the library included.
    EXPECT_GE(mLog.mCreated, 2);
    EXPECT_EQ(mLog.mDestroyed, mLog.mCreated);
    // An ID that is no longer registered gives an empty report.
    EXPECT_TRUE(ML::GetPluginScanReport(kFactoryID).mRegistered.empty());
    EXPECT_EQ(ML::RegisterPluginModuleFactory(kFactoryID, {}), noxcore::kResultInvalidArgument);
}

// Needs the default handler in place, which is why PluginLoaderTest restores the previous one
// after each test.
TEST(PluginCrashReportTest, ByDefaultALineOnStandardErrorNamesThePlugin)
{
    ::testing::internal::CaptureStderr();
    ML::ShowPluginCrashReportDialog("Importer", u"Movie Reader");
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), ::testing::HasSubstr("Importer plug-in \"Movie Reader\""));
}
