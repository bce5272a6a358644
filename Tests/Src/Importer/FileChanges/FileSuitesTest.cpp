// The suites through which plug-ins work with files beyond the one they open: values kept in the dependency
// registry of a read, the host's importable extensions and filter text, and the file manager's stream file counts,
// refreshes and growing-file interval. Tables are taken as plug-ins take them, through the suite record.
#include "Src/Importer/File/FileImporterTestSupport.h"

#include "BackEnd/Backend.h"
#include "Core/Executor.h"
#include "Importer/Host/ImporterFileManagerSuite.h"
#include "IntakeHub/IntakeHub.h"
#include "MainModule/MainModule.h"
#include "PluginSupport/CallbackInstanceID.h"
#include "PluginSupport/PollenetSupport.h"
#include "Support/ScratchFolder.h"
#include "Support/StartedLibrary.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace
{
using namespace FileImporterTests;

// The dependency registry of one read, as the importer makes it for a plug-in call.
class ReadRegistry final
    : public ZEP::Object<ReadRegistry, BE::Utils::PluginDependencyRegistry, ZEP::IWeakReferenceCapable>
{
};

class FileSuitesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { sLibrary.Start("file-suites-home"); }
    static void TearDownTestSuite() { sLibrary.Stop(); }

    template <class Suite>
    static const Suite* Acquire(const char* inName, std::int32_t inVersion)
    {
        const PluginSuiteRecord* record = ML::GetPluginSuitePtr();
        const void* suite = nullptr;
        if (record == nullptr || record->acquireSuite(inName, inVersion, &suite) != 0)
            return nullptr;
        record->releaseSuite(inName, inVersion);
        return static_cast<const Suite*>(suite);
    }

    static inline TestSupport::StartedLibrary sLibrary;
};

TEST_F(FileSuitesTest, APluginKeepsReadsAndRemovesValuesInTheRegistryOfItsCall)
{
    const auto* suite = Acquire<ImporterFileRegistrationSuite>(kImpFileRegistrationSuiteName, 1);
    ASSERT_NE(suite, nullptr);
    const auto registry = ZEP::MakeObject<ReadRegistry>();
    const std::uint32_t id = ML::CreateUniqueCallbackInstanceID(ZEP::InterfaceRef<ZEP::ZEPUnknown>(registry));

    EXPECT_EQ(suite->SetRegisteredValue(id, "proxy", "/media/proxy.mov"), 0);
    EXPECT_EQ(registry->GetRegisteredValue(u"proxy"), u"/media/proxy.mov");
    char exact[sizeof "/media/proxy.mov"];
    EXPECT_EQ(suite->GetRegisteredValue(id, "proxy", exact, sizeof exact), 0);
    EXPECT_STREQ(exact, "/media/proxy.mov");
    char small[sizeof "/media/proxy.mov" - 1] = "untouched";
    EXPECT_EQ(suite->GetRegisteredValue(id, "proxy", small, sizeof small), kSuiteErrInternal);
    EXPECT_STREQ(small, "untouched");

    EXPECT_EQ(suite->RemoveRegisteredValue(id, "proxy"), 0);
    EXPECT_EQ(suite->GetRegisteredValue(id, "proxy", exact, sizeof exact), kSuiteErrInternal)
        << "an absent value reads as a value";

    // An ID whose read has ended names nothing.
    const std::uint32_t endedID =
        ML::CreateUniqueCallbackInstanceID(ZEP::InterfaceRef<ZEP::ZEPUnknown>(ZEP::MakeObject<ReadRegistry>()));
    const struct
    {
        const char* mName;
        std::int32_t mAnswer;
        std::int32_t mExpected;
    } refusals[] = {
        {"ID 0", suite->SetRegisteredValue(0, "key", "value"), kSuiteErrBadParameter},
        {"null key", suite->SetRegisteredValue(id, nullptr, "value"), kSuiteErrBadParameter},
        {"null value", suite->SetRegisteredValue(id, "key", nullptr), kSuiteErrBadParameter},
        {"empty buffer", suite->GetRegisteredValue(id, "key", exact, 0), kSuiteErrBadParameter},
        {"an ID that names nothing", suite->SetRegisteredValue(endedID, "key", "value"), kSuiteErrInternal},
        {"remove without a key", suite->RemoveRegisteredValue(id, nullptr), kSuiteErrBadParameter},
    };
    for (const auto& refusal : refusals)
        EXPECT_EQ(refusal.mAnswer, refusal.mExpected) << refusal.mName;
    ML::RemoveIDFromInstanceIDMap(id);
    ML::RemoveIDFromInstanceIDMap(endedID);
}

TEST_F(FileSuitesTest, TextsComeInTwoCallsAndABufferOneByteShortIsRefusedUntouched)
{
    const auto* suite = Acquire<ImporterFileSuite>(kImpFileSuiteName, kImpFileSuiteVersion);
    ASSERT_NE(suite, nullptr);
    using SizeEntry = std::int32_t (*)(std::uint32_t, std::int32_t*);
    using TextEntry = std::int32_t (*)(std::uint32_t, std::uint32_t, char*);
    const std::pair<SizeEntry, TextEntry> entries[] = {
        {suite->GetImportableFileFilterSize, suite->GetImportableFileFilterText},
        {suite->GetImportableExtensionsSize, suite->GetImportableExtensionsText},
    };
    for (const auto& [sizeOf, textOf] : entries)
    {
        std::int32_t size = 0;
        ASSERT_EQ(sizeOf(kImpFileCategoryAllSupported, &size), 0);
        ASSERT_GT(size, 1);
        std::vector<char> text(static_cast<std::size_t>(size), 'x');
        EXPECT_EQ(textOf(kImpFileCategoryAllSupported, static_cast<std::uint32_t>(size), text.data()), 0);
        // The filter holds NULs between its parts: only the last byte tells that the whole text was written.
        EXPECT_EQ(text.back(), '\0');
        EXPECT_NE(text.front(), 'x');
        std::vector<char> small(static_cast<std::size_t>(size - 1), 'x');
        EXPECT_EQ(textOf(kImpFileCategoryAllSupported, static_cast<std::uint32_t>(size - 1), small.data()),
                  kFileSuiteErrBufferTooSmall);
        EXPECT_EQ(std::string(small.begin(), small.end()), std::string(small.size(), 'x'));

        size = 7;
        EXPECT_EQ(sizeOf(4, &size), kFileSuiteErrUnknownCategory);
        EXPECT_EQ(size, 0);
        EXPECT_EQ(textOf(4, 16, text.data()), kSuiteErrBadParameter);
        EXPECT_EQ(sizeOf(0, nullptr), kSuiteErrBadParameter);
    }

    const auto* first = Acquire<ImporterFileSuite>(kImpFileSuiteName, kImpFileSuiteVersion1);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first->GetImportableFileFilterSize, nullptr);
    EXPECT_EQ(first->GetImportableExtensionsSize, nullptr);
    EXPECT_EQ(first->GetImportableExtensionsText, nullptr);
}

TEST_F(FileSuitesTest, TheExtensionsOfACategoryAreListedInOrderEachEndedBySemicolon)
{
    const auto* suite = Acquire<ImporterFileSuite>(kImpFileSuiteName, kImpFileSuiteVersion);
    ASSERT_NE(suite, nullptr);
    std::int32_t size = 0;
    ASSERT_EQ(suite->GetImportableExtensionsSize(kImpFileCategoryMovie, &size), 0);
    std::vector<char> buffer(static_cast<std::size_t>(size));
    ASSERT_EQ(
        suite->GetImportableExtensionsText(kImpFileCategoryMovie, static_cast<std::uint32_t>(size), buffer.data()), 0);
    const std::string text(buffer.data());
    ASSERT_FALSE(text.empty()) << "the loaded importers open no movies";
    EXPECT_EQ(text.back(), ';');

    std::vector<std::string> extensions;
    for (std::size_t start = 0, end; (end = text.find(';', start)) != std::string::npos; start = end + 1)
        extensions.push_back(text.substr(start, end - start));
    EXPECT_TRUE(std::is_sorted(extensions.begin(), extensions.end()));
    EXPECT_EQ(std::adjacent_find(extensions.begin(), extensions.end()), extensions.end());
    EXPECT_THAT(extensions, ::testing::Contains("MOV"));
    EXPECT_THAT(extensions, ::testing::Not(::testing::Contains(::testing::HasSubstr("."))));
}

TEST_F(FileSuitesTest, TheGrowingFileIntervalFollowsThePreferencesAndIsZeroWhenHeadless)
{
    const auto* suite = Acquire<ImporterFileManagerSuite>(kImpFileManagerSuiteName, kImpFileManagerSuiteVersion2);
    ASSERT_NE(suite, nullptr);
    EXPECT_EQ(suite, Acquire<ImporterFileManagerSuite>(kImpFileManagerSuiteName, kImpFileManagerSuiteVersion));
    const auto preferences = BE::GetBackend()->GetPreferences();
    struct Case
    {
        const char* mName;
        bool mEnabled;
        std::int32_t mInterval;
        bool mHeadless;
        std::int32_t mExpected;
    };
    const Case cases[] = {
        {"the default", true, 60, false, 60},
        {"an interval of its own", true, 5, false, 5},
        {"growing files switched off", false, 5, false, 0},
        {"a headless application", true, 5, true, 0},
    };
    for (const Case& test : cases)
    {
        preferences->SetValue(BE::kPrefsEnableGrowingFiles, test.mEnabled);
        preferences->SetValue(BE::kPrefsGrowingFilesInterval, test.mInterval);
        CFM::SetIsHeadless(test.mHeadless);
        std::int32_t seconds = -1;
        EXPECT_EQ(suite->GetGrowingFileRefreshInterval(&seconds), 0) << test.mName;
        EXPECT_EQ(seconds, test.mExpected) << test.mName;
    }
    CFM::SetIsHeadless(false);
    preferences->SetValue(BE::kPrefsEnableGrowingFiles, true);
    preferences->SetValue(BE::kPrefsGrowingFilesInterval, std::int32_t{60});
    EXPECT_EQ(suite->GetGrowingFileRefreshInterval(nullptr), kSuiteErrBadParameter);
    EXPECT_EQ(suite->RefreshFile(nullptr), kSuiteErrBadParameter);
}

class StreamFileCountTest : public FileImporterTest
{
};

TEST_F(StreamFileCountTest, TheCountChangesOnlyWhenTheExecutorHasRunTheWork)
{
    const Opened opened = Open(AddFile("clip.tst"));
    ASSERT_GE(opened.mResult, 0);
    const ImporterFileManagerSuite* suite = ML::GetImporterFileManagerSuite();
    const auto executor = noxcore::threads::CreateCPUBoundExecutor();
    const auto instance = opened.mImporter->GetInstance(0);
    ASSERT_EQ(instance->GetFileCount(), 1u);

    executor->Pause();
    EXPECT_EQ(suite->SetStreamFileCount(opened.mImporter->GetCallbackInstanceID(), 0, 3), 0);
    EXPECT_EQ(instance->GetFileCount(), 1u) << "the count changed on the plug-in's thread";
    executor->Resume();
    const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (instance->GetFileCount() != 3u && std::chrono::steady_clock::now() < patience)
        std::this_thread::yield();
    EXPECT_EQ(instance->GetFileCount(), 3u);

    EXPECT_EQ(suite->SetStreamFileCount(0, 0, 3), kSuiteErrBadParameter);
    const auto notAnImporter = ZEP::MakeObject<ReadRegistry>();
    const std::uint32_t registryID =
        ML::CreateUniqueCallbackInstanceID(ZEP::InterfaceRef<ZEP::ZEPUnknown>(notAnImporter));
    EXPECT_EQ(suite->SetStreamFileCount(registryID, 0, 3), kSuiteErrBadParameter);
    ML::RemoveIDFromInstanceIDMap(registryID);
}
} // namespace
