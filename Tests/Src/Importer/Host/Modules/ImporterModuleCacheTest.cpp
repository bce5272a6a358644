// The registry cache across process starts: the test program starts itself again as the second process, which
// loads the plug-in folder through the plug-in loader and checks how its module described itself.
#include "ModuleTestSupport.h"

#include "Foundation/RegistryKey.h"
#include "PluginSupport/PluginLoader.h"
#include "Support/ChildProcess.h"

#include <gmock/gmock.h>

#include <fstream>
#include <optional>

namespace
{
using ::testing::Contains;
using ::testing::Not;

constexpr const char* kChildRoleVariable = "INTAKEHUB_MODULES_CHILD_ROLE";
constexpr const char* kChildFolderVariable = "INTAKEHUB_MODULES_CHILD_FOLDER";
constexpr const char* kChildPluginVariable = "INTAKEHUB_MODULES_CHILD_PLUGIN";
constexpr const char* kChildVersionVariable = "INTAKEHUB_MODULES_CHILD_VERSION";
constexpr const char* kRoleRestores = "restores";
constexpr const char* kRoleInitialises = "initialises";
constexpr const char* kChildTestName = "ImporterModuleSecondStart.DescribesThePluginAsTheParentExpects";
constexpr std::uint32_t kMovieType = 0x4D4F4F56;

/// Loads the plug-ins of inFolder as a start of the host does, and hands back the one importer module made.
ZEP::InterfaceRef<ML::ImporterModule> LoadTheOnePlugin(const std::string& inFolder)
{
    std::vector<ZEP::InterfaceRef<ML::IPluginModule>> modules;
    const ML::PluginScanReport report = ML::LoadPlugins(
        ZEP::InterfaceRef<ML::IPluginModuleFactory>(ML::ImporterFactory::GetInstance()), {inFolder}, modules);
    EXPECT_TRUE(report.mProblems.empty());
    if (modules.size() != 1)
        return {};
    return ZEP::InterfaceRef<ML::ImporterModule>(modules.front());
}

/// The second process: run only when a parent started this program for it.
TEST(ImporterModuleSecondStart, DescribesThePluginAsTheParentExpects)
{
    const std::optional<std::string> role = TestSupport::GetEnvironment(kChildRoleVariable);
    if (!role)
        GTEST_SKIP() << "run by ImporterModuleCacheTest in a process of its own";
    const std::string folder = TestSupport::GetEnvironment(kChildFolderVariable).value_or("");
    ScriptedPlugin plugin(TestSupport::GetEnvironment(kChildPluginVariable).value_or(""));
    plugin.SetResult(kImpSelInit, kImpInitCacheable);
    plugin.AddFileType(kMovieType, kImpFileTypeFlagAudioVideo, "Movie", {"mov"});

    const auto module = LoadTheOnePlugin(folder);
    ASSERT_TRUE(module);
    ML::FileDescList fileTypes;
    module->GetSupportedFileTypes(fileTypes);
    ASSERT_EQ(fileTypes.size(), 1u);
    EXPECT_EQ(fileTypes[0].mDisplayName, u"Movie (*.mov)");

    if (*role == kRoleRestores)
    {
        EXPECT_THAT(plugin.Calls(), Not(Contains(kImpSelInit)));
        EXPECT_EQ(module->GetFileInfoVersion().AsString(), TestSupport::GetEnvironment(kChildVersionVariable));
    }
    else
    {
        EXPECT_THAT(plugin.Calls(), Contains(kImpSelInit));
    }
    std::ofstream(folder + "/../child-ran") << *role;
}

class ImporterModuleCacheTest : public ModuleTest
{
protected:
    /// Starts this program again for the second process's test; answers its exit status.
    int RunSecondStart(const std::string& inRole, const std::string& inVersion)
    {
        std::filesystem::remove(mFolder + "/child-ran");
        const pid_t child = TestSupport::StartThisProgramAgain("second-start", kChildTestName,
                                                               {{kChildRoleVariable, inRole},
                                                                {kChildFolderVariable, mPluginFolder},
                                                                {kChildPluginVariable, mPluginPath},
                                                                {kChildVersionVariable, inVersion}});
        if (child <= 0)
            return -1;
        const int status = TestSupport::WaitForChild(child);
        EXPECT_TRUE(std::filesystem::exists(mFolder + "/child-ran")) << "the second start ran its test";
        return status;
    }

    /// Puts a different build of the library in place of the old one: a new file, one byte longer.
    void ReplaceTheLibrary()
    {
        const std::string fresh = mPluginFolder + "/fresh.tmp";
        std::filesystem::copy_file(mPluginPath, fresh);
        std::ofstream(fresh, std::ios::app | std::ios::binary).put('\0');
        std::filesystem::rename(fresh, mPluginPath);
    }
};

TEST_F(ImporterModuleCacheTest, ACacheablePluginIsRestoredByTheNextStartUntilItsLibraryChanges)
{
    Plugin().SetResult(kImpSelInit, kImpInitCacheable);
    Plugin().AddFileType(kMovieType, kImpFileTypeFlagAudioVideo, "Movie", {"mov"});
    std::string version;
    {
        const auto module = LoadTheOnePlugin(mPluginFolder);
        ASSERT_TRUE(module);
        EXPECT_THAT(Plugin().Calls(), Contains(kImpSelInit));
        version = module->GetFileInfoVersion().AsString();
    }

    EXPECT_EQ(RunSecondStart(kRoleRestores, version), 0);
    // A start of the same program again restores too: restoring keeps the cache as it was.
    EXPECT_EQ(RunSecondStart(kRoleRestores, version), 0);

    ReplaceTheLibrary();
    EXPECT_EQ(RunSecondStart(kRoleInitialises, ""), 0);
}

TEST_F(ImporterModuleCacheTest, ADamagedCacheEntryHasThePluginAskedAgainWithoutDoublingItsFileTypes)
{
    Plugin().SetResult(kImpSelInit, kImpInitCacheable);
    Plugin().AddFileType(kMovieType, kImpFileTypeFlagAudioVideo, "Movie", {"mov"});
    ASSERT_TRUE(LoadTheOnePlugin(mPluginFolder));

    // The entry is the key that holds the module's values, wherever the loader keeps it.
    std::optional<ZEP::RegistryKey> entry;
    const std::string root = noxcore::utility::UTF16to8(ZEP::RegistryKey::Root().GetFolder());
    for (const auto& folder : std::filesystem::recursive_directory_iterator(root))
        if (folder.is_directory() &&
            ZEP::RegistryKey(noxcore::utility::UTF8to16(folder.path().string())).HasValue(u"ImpDrawType"))
            entry.emplace(noxcore::utility::UTF8to16(folder.path().string()));
    ASSERT_TRUE(entry);
    entry->DeleteValue(u"ImpFileInfoVersion");

    // The next start, with a factory of its own.
    mFactory.Reset();
    mFactory = ML::ImporterFactory::GetInstance();
    Plugin().ForgetCalls();
    ASSERT_TRUE(LoadTheOnePlugin(mPluginFolder));
    EXPECT_THAT(Plugin().Calls(), Contains(kImpSelInit));
    ML::MediaModuleList candidates;
    mFactory->GetPriorityOrderedModulesByFilePath(candidates, u"/media/clip.mov");
    EXPECT_EQ(candidates.size(), 1u);
}

TEST_F(ImporterModuleCacheTest, APluginThatIsNotCacheableIsInitialisedAtEveryStart)
{
    Plugin().AddFileType(kMovieType, kImpFileTypeFlagAudioVideo, "Movie", {"mov"});
    ASSERT_TRUE(LoadTheOnePlugin(mPluginFolder));
    EXPECT_EQ(RunSecondStart(kRoleInitialises, ""), 0);
}
} // namespace
