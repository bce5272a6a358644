// Start-up and shutdown of the library, through the exported functions and what they register.
#include "IntakeHub/IntakeHub.h"

#include "Core/Console.h"
#include "Foundation/ClassFactory.h"
#include "Foundation/StringUtils.h"
#include "Importer/Host/AsyncOperationManager.h"
#include "ML/Inc/Importer/ImportableFileTypeUtils.h"
#include "ML/Inc/Importer/ImporterFactory.h"
#include "Messaging/StationRegistry.h"
#include "PluginSupport/PollenetSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
using ::testing::HasSubstr;

/// The next operation ID of the asynchronous operation registry that is alive now (building one if none is).
/// A registry that start-up keeps goes on counting; a fresh one starts at 1.
IntakeHub::AsyncOperationManager::OperationID NextOperationID()
{
    return IntakeHub::AsyncOperationManager::Instance()->GetNextOperationID();
}

/// Whether both stations of the media layer's notices are registered.
bool StationsAreUp()
{
    const bool conformed = ZEP::StationRegistry::IsStationRegistered(u"ML.Station.ConformedAudio");
    const bool rendered = ZEP::StationRegistry::IsStationRegistered(u"ML.Station.RenderedAudioSource");
    EXPECT_EQ(conformed, rendered);
    return conformed && rendered;
}

std::string RunConsole(const std::u16string& inCommand, const std::u16string& inArguments = {})
{
    noxcore::console::UTF16StringStream output;
    std::string error;
    const noxcore::Result result =
        noxcore::console::CommandRegistry::RunCommand(inCommand, inArguments, output, &error);
    EXPECT_TRUE(noxcore::Succeeded(result)) << error;
    return ZEP::StringUtils::ToMultiByte(output.str());
}

TEST(StartupTest, OffersPluginsTheUsageReportingSuite)
{
    ASSERT_EQ(IntakeHub::Initialize(), 0);
    const PluginSuiteRecord* record = ML::GetPluginSuitePtr();
    ASSERT_NE(record, nullptr);
    const PluginAcquireSuiteFunc acquire = record->acquireSuite;
    const PluginReleaseSuiteFunc release = record->releaseSuite;
    const void* suite = nullptr;
    EXPECT_EQ(acquire("Stratum Importer Usage Reporting Suite", 1, &suite), 0);
    EXPECT_NE(suite, nullptr);
    release("Stratum Importer Usage Reporting Suite", 1);
    EXPECT_EQ(IntakeHub::Shutdown(), 0);
}

TEST(MetadataRequestIDTest, CountsFromTwoInAFreshProcess)
{
    EXPECT_EQ(IntakeHub::GetNextMetadataRequestID(), 2);
    EXPECT_EQ(IntakeHub::GetNextMetadataRequestID(), 3);
}

TEST(StartupTest, TwoStartUpsNeedTwoShutdowns)
{
    ASSERT_EQ(IntakeHub::Initialize(), 0);
    ASSERT_EQ(IntakeHub::Initialize(), 0);
    const auto first = NextOperationID();
    EXPECT_TRUE(StationsAreUp());

    ASSERT_EQ(IntakeHub::Shutdown(), 0);
    // The services are still those of the first start-up.
    EXPECT_EQ(NextOperationID(), first + 1);
    EXPECT_TRUE(ZEP::CreateClassInstanceRef<ML::IImporterFactory>(ML::kImporterFactoryClassID));
    EXPECT_TRUE(StationsAreUp());

    ASSERT_EQ(IntakeHub::Shutdown(), 0);
    // Released: the next user gets a new, empty registry, and the stations are gone.
    EXPECT_EQ(NextOperationID(), 1);
    EXPECT_FALSE(StationsAreUp());
}

TEST(StartupTest, AShutdownWithoutAStartUpDoesNotStopTheNextStartUp)
{
    // A count that wrapped below zero would make this start-up a mere increment that builds nothing.
    ASSERT_EQ(IntakeHub::Shutdown(), 0);
    ASSERT_EQ(IntakeHub::Initialize(), 0);
    const auto first = NextOperationID();
    EXPECT_EQ(NextOperationID(), first + 1) << "start-up does not hold the registry";
    ASSERT_EQ(IntakeHub::Shutdown(), 0);
    EXPECT_EQ(NextOperationID(), 1);
}

TEST(StartupTest, StartsAgainAfterAShutdownWithThePlugInsLoaded)
{
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        ASSERT_EQ(IntakeHub::Initialize(), 0);
        const std::string listing = RunConsole(u"ML.DumpImporterList");
        EXPECT_THAT(listing, HasSubstr("Stratum Importer List"));
        EXPECT_THAT(listing, HasSubstr("FFmpegImporter"));
        EXPECT_THAT(listing, HasSubstr("Description 1: MPEG-4 Movie (*.mp4,*.m4v)"));
        ASSERT_EQ(IntakeHub::Shutdown(), 0);
    }
}

TEST(StartupTest, TheClassFactoryHandsOutTheOneImporterFactory)
{
    ASSERT_EQ(IntakeHub::Initialize(), 0);
    const auto first = ZEP::CreateClassInstanceRef<ML::IImporterFactory>(ML::kImporterFactoryClassID);
    const auto second = ZEP::CreateClassInstanceRef<ML::IImporterFactory>(ML::kImporterFactoryClassID);
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, ZEP::InterfaceRef<ML::IImporterFactory>(ML::ImporterFactory::GetInstance()));
    ASSERT_EQ(IntakeHub::Shutdown(), 0);
}

TEST(StartupTest, ConcurrentStartUpsAndShutdownsStayBalanced)
{
    constexpr int kThreads = 6;
    constexpr int kRounds = 40;
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([] {
            for (int round = 0; round < kRounds; ++round)
            {
                IntakeHub::Initialize();
                NextOperationID();
                IntakeHub::Shutdown();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // Every start-up was matched: the library is down and holds nothing.
    EXPECT_EQ(NextOperationID(), 1);
}

/// The filter callback as a plug-in reaches it: through the suite record's utility table.
class FileFilterCallbackTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(IntakeHub::Initialize(), 0); }
    void TearDown() override { IntakeHub::Shutdown(); }

    static std::int32_t Filter(std::uint32_t inKind, char* outBuffer, std::uint32_t inSize)
    {
        const PluginSuiteRecord* record = ML::GetPluginSuitePtr();
        // Read out by value: the suite record and its table are packed.
        const ImportableFileFilterFunc filter = record->utilityFuncs->importableFileFilter;
        EXPECT_NE(filter, nullptr);
        return filter(inKind, outBuffer, inSize);
    }

    /// What a plug-in should get for inCategory: the pair-form text (NULs inside) and its terminating zero.
    static std::string Expected(ML::ImportableFileType inCategory)
    {
        UTF16String filter;
        ML::ImportableFileTypeUtils::GetImportableFileFilter(inCategory, false, filter);
        return ZEP::StringUtils::ToMultiByte(filter) + '\0';
    }
};

TEST_F(FileFilterCallbackTest, GivesEachKindsFilterInCodePageText)
{
    const std::pair<std::uint32_t, ML::ImportableFileType> kinds[] = {
        {kImpFileFilterStill, ML::kImportableFileTypeStill},
        {kImpFileFilterAudio, ML::kImportableFileTypeAudio},
        {kImpFileFilterMovie, ML::kImportableFileTypeMovie},
        {kImpFileFilterAllSupported, ML::kImportableFileTypeAll},
    };
    for (const auto& [kind, category] : kinds)
    {
        SCOPED_TRACE(kind);
        const std::string expected = Expected(category);
        std::vector<char> buffer(expected.size() + 16, 'x');
        ASSERT_EQ(Filter(kind, buffer.data(), static_cast<std::uint32_t>(buffer.size())), kImpFileFilterDone);
        EXPECT_EQ(std::string(buffer.data(), expected.size()), expected);
    }
    EXPECT_THAT(Expected(ML::kImportableFileTypeAll), HasSubstr("*.MP4"));
}

TEST_F(FileFilterCallbackTest, ATextFitsExactlyOrNotAtAll)
{
    const std::string expected = Expected(ML::kImportableFileTypeAll);
    const auto fitting = static_cast<std::uint32_t>(expected.size()); // the text and its zero byte

    std::vector<char> buffer(fitting, 'x');
    ASSERT_EQ(Filter(kImpFileFilterAllSupported, buffer.data(), fitting), kImpFileFilterDone);
    EXPECT_EQ(std::string(buffer.data(), fitting), expected);

    std::fill(buffer.begin(), buffer.end(), 'x');
    EXPECT_EQ(Filter(kImpFileFilterAllSupported, buffer.data(), fitting - 1), kImpFileFilterFailed);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], 'x') << "a refused text is not written in part";
}

TEST_F(FileFilterCallbackTest, RefusesUnknownKindsAndMissingBuffers)
{
    for (const std::uint32_t kind : {0u, 5u, 0xFFFFFFFFu})
    {
        char buffer[8] = "xxxxxxx";
        EXPECT_EQ(Filter(kind, buffer, sizeof buffer), kImpFileFilterFailed) << kind;
        EXPECT_EQ(buffer[0], '\0') << kind;
    }
    char untouched[4] = "xxx";
    EXPECT_EQ(Filter(kImpFileFilterStill, untouched, 0), kImpFileFilterFailed);
    EXPECT_EQ(untouched[0], 'x');
    EXPECT_EQ(Filter(kImpFileFilterStill, nullptr, 64), kImpFileFilterFailed);
}
} // namespace
