/*
 * Exercises the library object on real shared-library files copied into a folder made for the
 * test. Creating the object takes a path; symbols, resources and load errors are then asked of it,
 * and the results are compared with the file system or with what the scripted plug-in was told to
 * answer. Entry pointers obtained this way are plain addresses, so the library object has to stay
 * in scope for as long as they are called.
 */
#include "PluginSupport/PluginImpl.h"
#include "Support/Environment.h"
#include "Support/ScriptedPluginControl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace
{
class PluginLibraryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id in the name keeps test processes that run at the same time out of each
        // other's folder.
        mFolder = std::filesystem::path(TestSupport::GetEnvironment("INTAKEHUB_HOME").value_or("/tmp")) /
                  ("PluginLibraryTest-" + std::to_string(getpid()));
        std::filesystem::create_directories(mFolder);
    }
    void TearDown() override { std::filesystem::remove_all(mFolder); }

    std::string Folder() const { return mFolder.string(); }

    std::filesystem::path mFolder;
};

// Gives null when the file cannot be loaded or lacks the symbol. The caller keeps the library
// alive while using the result.
ImporterEntryFunc EntryOf(ML::PluginImpl& inLibrary)
{
    return reinterpret_cast<ImporterEntryFunc>(inLibrary.FindSymbol(kImporterEntryPointName));
}
} // namespace

TEST_F(PluginLibraryTest, NamesPathAndFileIdentityComeFromTheFile)
{
    const std::string path = ScriptedPlugin::CopyInto(Folder(), "libMovieReader.so");
    const auto library = ML::PluginImpl::Create(path);

    struct stat status
    {
    };
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(library->GetDisplayName(), u"MovieReader");
    EXPECT_EQ(library->GetMatchName(), "libMovieReader");
    EXPECT_EQ(library->GetPath(), std::u16string(path.begin(), path.end()));
    EXPECT_EQ(library->GetFileSize(), static_cast<std::uint64_t>(status.st_size));
    // The time is one count of nanoseconds: 2 s and 5 ns would give 2000000005.
    EXPECT_EQ(library->GetModificationTime(), status.st_mtim.tv_sec * 1000000000 + status.st_mtim.tv_nsec);
}

TEST_F(PluginLibraryTest, FindsTheEntryAndTheImporterResource)
{
    ScriptedPlugin plugin(ScriptedPlugin::CopyInto(Folder(), "libReader.so"));
    plugin.SetImporterID(0x41424344);
    const auto library = ML::PluginImpl::Create(plugin.Path());

    std::vector<std::uint8_t> resource;
    ASSERT_TRUE(library->FindResource(kImporterResourceType, kImporterResourceID, resource));
    // The ID is stored lowest byte first, so 0x41424344 reads as 44 43 42 41.
    EXPECT_THAT(resource, ElementsAre(0x44, 0x43, 0x42, 0x41));
    EXPECT_FALSE(library->FindResource(kImporterResourceType, 1001, resource));
    EXPECT_NE(EntryOf(*library), nullptr);
    EXPECT_EQ(library->FindSymbol("NoSuchSymbol"), nullptr);
    EXPECT_THAT(library->GetLoadError(), IsEmpty());
}

TEST_F(PluginLibraryTest, AFileThatIsNoLibraryFailsToLoadWithTheLoadersMessage)
{
    const std::string path = Folder() + "/libBroken.so";
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the library tries to open it.
    std::ofstream(path) << "not a shared library";
    const auto library = ML::PluginImpl::Create(path);

    EXPECT_FALSE(library->Load());
    // After a failed load, lookups answer null or false, and the loader's message stays available.
    EXPECT_EQ(library->FindSymbol(kImporterEntryPointName), nullptr);
    std::vector<std::uint8_t> resource;
    EXPECT_FALSE(library->FindResource(kImporterResourceType, kImporterResourceID, resource));
    EXPECT_THAT(library->GetLoadError(), ::testing::HasSubstr("libBroken.so"));
}

TEST_F(PluginLibraryTest, CopiesUnderDifferentNamesKeepScriptsOfTheirOwn)
{
    ScriptedPlugin first(ScriptedPlugin::CopyInto(Folder(), "libFirst.so"));
    ScriptedPlugin second(ScriptedPlugin::CopyInto(Folder(), "libSecond.so"));
    first.SetResult(kImpSelGetFileInfo, kImpErrBadHeader);

    const auto firstLibrary = ML::PluginImpl::Create(first.Path());
    const auto secondLibrary = ML::PluginImpl::Create(second.Path());
    EXPECT_EQ(EntryOf(*firstLibrary)(kImpSelGetFileInfo, nullptr, nullptr, nullptr), kImpErrBadHeader);
    // Nothing was scripted for the second copy, so it gives its default answer; the first copy's
    // error here would mean that the two share state.
    EXPECT_EQ(EntryOf(*secondLibrary)(kImpSelGetFileInfo, nullptr, nullptr, nullptr), kImpErrUnsupported);
    EXPECT_THAT(first.Calls(), ElementsAre(kImpSelGetFileInfo));
    EXPECT_THAT(second.Calls(), ElementsAre(kImpSelGetFileInfo));
}

TEST_F(PluginLibraryTest, TheLibraryStaysMappedWhileTheObjectLives)
{
    const std::string path = ScriptedPlugin::CopyInto(Folder(), "libMapped.so");
    const auto library = ML::PluginImpl::Create(path);
    const ImporterEntryFunc entry = EntryOf(*library);
    ASSERT_NE(entry, nullptr);
    {
        // Another user of the same file comes and goes; the library object's mapping is not affected.
        ScriptedPlugin other(path);
    }
    // Calling through the pointer is the real check: had the other user's departure unmapped the
    // file, this address would no longer be valid.
    EXPECT_EQ(entry(kImpSelProbeVersion8, nullptr, nullptr, nullptr), kImpSupportsVersion8);
}
