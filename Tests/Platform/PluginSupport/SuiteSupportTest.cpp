/*
 * Covers the services a host offers its plug-ins: suites looked up by name and version, memory
 * blocks that know their size, and strings held behind small key records. The tests go through the
 * same function tables a plug-in receives as well as through the host's own calls, and check that
 * both see the same state. That state is shared by the whole process, so tests use suite names of
 * their own and give back the suites, blocks and strings they obtain.
 */
#include "Core/GeneralResults.h"
#include "PluginSupport/PluginImpl.h"
#include "PluginSupport/PluginMemory.h"
#include "PluginSupport/PollenetSupport.h"
#include "PluginSupport/SDKString.h"
#include "Support/ScriptedPluginControl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

using ::testing::ElementsAre;
using ::testing::Optional;

namespace
{
std::int32_t AnswerSeven()
{
    return 7;
}
std::int32_t AnswerEight()
{
    return 8;
}
// The smallest useful suite: one function whose answer tells which table was acquired.
struct TestSuite
{
    std::int32_t (*answer)();
};
// The tables have static storage, so a registered pointer stays valid after the test that
// registered it.
const TestSuite kSevenSuite{&AnswerSeven};
const TestSuite kEightSuite{&AnswerEight};

const PluginUtilityFuncs& Utilities()
{
    return *ML::GetPluginSuitePtr()->utilityFuncs;
}
} // namespace

TEST(SuiteSupportTest, PluginsAcquireRegisteredSuitesByNameAndVersion)
{
    ASSERT_EQ(ML::PollenetSupport::RegisterSuite("Test Answer Suite", 1, &kSevenSuite), 0);
    const PluginSuiteRecord& record = *ML::GetPluginSuitePtr();

    const void* suite = nullptr;
    ASSERT_EQ(record.acquireSuite("Test Answer Suite", 1, &suite), 0);
    EXPECT_EQ(static_cast<const TestSuite*>(suite)->answer(), 7);
    // The count belongs to a name and version together: it goes to 1 with the acquire above and
    // back to 0 with the release below.
    EXPECT_EQ(ML::PollenetSupport::GetSuiteAcquireCount("Test Answer Suite", 1), 1);
    EXPECT_EQ(record.releaseSuite("Test Answer Suite", 1), 0);
    EXPECT_EQ(ML::PollenetSupport::GetSuiteAcquireCount("Test Answer Suite", 1), 0);

    // Another version, or another name, is another suite.
    EXPECT_EQ(record.acquireSuite("Test Answer Suite", 2, &suite), kSuiteErrSuiteNotFound);
    // The pointer still held the version 1 table, so a failed acquire has to clear it rather than
    // leave it alone.
    EXPECT_EQ(suite, nullptr);
    EXPECT_EQ(record.acquireSuite("Unknown Suite", 1, &suite), kSuiteErrSuiteNotFound);
    EXPECT_EQ(record.releaseSuite("Test Answer Suite", 1), kSuiteErrBadParameter); // more releases than acquires
    EXPECT_EQ(record.acquireSuite(nullptr, 1, &suite), kSuiteErrBadParameter);
    EXPECT_EQ(record.acquireSuite("Test Answer Suite", 1, nullptr), kSuiteErrBadParameter);
}

TEST(SuiteSupportTest, RegisteringAgainReplacesTheTableAndBadRegistrationsAreRefused)
{
    ASSERT_EQ(ML::PollenetSupport::RegisterSuite("Test Replaced Suite", 1, &kSevenSuite), 0);
    ASSERT_EQ(ML::PollenetSupport::RegisterSuite("Test Replaced Suite", 1, &kEightSuite), 0);
    const void* suite = nullptr;
    ASSERT_EQ(ML::GetPluginSuitePtr()->acquireSuite("Test Replaced Suite", 1, &suite), 0);
    // The answer 8 shows that an acquire after the second registration gets the newer table.
    EXPECT_EQ(static_cast<const TestSuite*>(suite)->answer(), 8);
    ML::GetPluginSuitePtr()->releaseSuite("Test Replaced Suite", 1);

    EXPECT_EQ(ML::PollenetSupport::RegisterSuite("", 1, &kSevenSuite), noxcore::kResultInvalidArgument);
    EXPECT_EQ(ML::PollenetSupport::RegisterSuite("Test Null Suite", 1, nullptr), noxcore::kResultInvalidArgument);
}

TEST(SuiteSupportTest, SuitesOutliveShutdown)
{
    ASSERT_EQ(ML::PollenetSupport::Initialize(), 0);
    ASSERT_EQ(ML::PollenetSupport::RegisterSuite("Test Lasting Suite", 1, &kSevenSuite), 0);
    ASSERT_EQ(ML::PollenetSupport::Shutdown(), 0);
    const void* suite = nullptr;
    // Shutdown ends the support but not the registrations; the suite is acquired without another
    // Initialize.
    EXPECT_EQ(ML::GetPluginSuitePtr()->acquireSuite("Test Lasting Suite", 1, &suite), 0);
    ML::GetPluginSuitePtr()->releaseSuite("Test Lasting Suite", 1);
}

TEST(PluginMemoryTest, BlocksKnowTheirSizeAndForeignAddressesAreLeftAlone)
{
    void* block = CfNewPtr(516);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(CfGetPtrSize(block), 516);
    // Index 515 is the last byte of the 516 asked for, so the zero fill has to reach the very end.
    EXPECT_EQ(static_cast<unsigned char*>(block)[515], 0); // zero-filled

    void* empty = CfNewPtr(0);
    // An empty block has a real address, which also has to be disposed; null is kept for failure,
    // as with the negative size below.
    EXPECT_NE(empty, nullptr);
    EXPECT_EQ(CfGetPtrSize(empty), 0);
    EXPECT_EQ(CfNewPtr(-1), nullptr);

    int local = 0;
    // A size of 0 means either an empty block or an address that is not a block, so it cannot tell
    // the two apart.
    EXPECT_EQ(CfGetPtrSize(&local), 0);
    CfDisposePtr(&local); // not a block: nothing happens
    CfDisposePtr(nullptr);

    CfDisposePtr(block);
    // The address is only looked up, not read, so asking about a disposed block gives 0 like any
    // foreign address.
    EXPECT_EQ(CfGetPtrSize(block), 0);
    CfDisposePtr(block); // a second dispose is harmless
    CfDisposePtr(empty);
}

TEST(PluginMemoryTest, APluginHandsBackASubtypeListInHostMemory)
{
    const std::string folder = std::string(std::getenv("INTAKEHUB_HOME") ? std::getenv("INTAKEHUB_HOME") : "/tmp") +
                               "/SubtypeList-" + std::to_string(getpid());
    ScriptedPlugin plugin(ScriptedPlugin::CopyInto(folder, "libSubtypes.so"));
    plugin.SetSubtypes(0x4D4F4F56, {{1, u"First"}, {2, u"Second"}});
    const auto library = ML::PluginImpl::Create(plugin.Path());
    const auto entry = reinterpret_cast<ImporterEntryFunc>(library->FindSymbol(kImporterEntryPointName));

    ImporterCallRecord record{kImporterCallRecordVersion, nullptr, ML::GetPluginSuitePtr()};
    void* block = nullptr;
    // The third argument carries the number itself in pointer form, not an address. It matches the
    // one given to SetSubtypes, which selects the list to return.
    ASSERT_EQ(entry(kImpSelSubtypeNameList, &record, reinterpret_cast<void*>(std::uintptr_t{0x4D4F4F56}), &block),
              kImpErrNone);
    // A foreign address would give 0, so the exact size of two entries also shows that the block
    // came from the host's allocator.
    ASSERT_EQ(CfGetPtrSize(block), static_cast<std::int32_t>(2 * sizeof(ImporterSubtypeEntry)));
    const auto* entries = static_cast<const ImporterSubtypeEntry*>(block);
    EXPECT_EQ(entries[1].subtype, 2u);
    EXPECT_EQ(std::u16string(entries[1].name), u"Second");
    // The block belongs to the caller once the plug-in has returned it.
    CfDisposePtr(block);
    std::filesystem::remove_all(folder);
}

TEST(SDKStringTest, TextsAreFoundUntilDeallocated)
{
    CfSDKString string{};
    ML::SDKString::Allocate(std::string_view("codec: ProRes 422"), string);
    EXPECT_THAT(ML::SDKString::Find(&string), Optional(std::string("codec: ProRes 422")));

    // The copy keeps the key and check value after the original record is cleared, so it can stand
    // for a record kept too long.
    CfSDKString copy = string;
    EXPECT_THAT(ML::SDKString::FindAndDeallocate(&string), Optional(std::string("codec: ProRes 422")));
    EXPECT_EQ(string.key, 0u);                           // the record is cleared
    EXPECT_EQ(ML::SDKString::Find(&copy), std::nullopt); // and a copy of it is stale
    ML::SDKString::Deallocate(copy);                     // releasing it again does nothing

    ML::SDKString::Allocate(UTF16String(u"Caf\u00e9 \U0001F3AC"), string);
    EXPECT_THAT(ML::SDKString::Find(&string), Optional(std::string("Caf\xC3\xA9 \xF0\x9F\x8E\xAC")));
    ML::SDKString::Deallocate(string);
}

TEST(SDKStringTest, NullUnknownAndForgedRecordsFindNothing)
{
    CfSDKString real{};
    ML::SDKString::Allocate(std::string_view("real"), real);
    const CfSDKString zero{};
    // The key is right and one bit of the check value is flipped, so a lookup by key alone would
    // wrongly find the text.
    const CfSDKString forged{real.key, real.check ^ 1};
    // Here the check value is right but the key is far from the one just given out.
    const CfSDKString unknown{real.key + 1000000, real.check};
    for (const CfSDKString* string : {static_cast<const CfSDKString*>(nullptr), &zero, &forged, &unknown})
        EXPECT_EQ(ML::SDKString::Find(string), std::nullopt);
    EXPECT_EQ(Utilities().disposeSDKString(&forged), kSuiteErrNotFound);
    EXPECT_THAT(ML::SDKString::Find(&real), Optional(std::string("real"))); // the forged release left it alone
    ML::SDKString::Deallocate(real);
}

TEST(SDKStringTest, PluginsMakeAndReadStringsThroughTheUtilityTable)
{
    CfSDKString string{};
    ASSERT_EQ(Utilities().allocateSDKStringUTF16(u"Clip \u00e9", &string), 0);
    EXPECT_THAT(ML::SDKString::Find(&string), Optional(std::string("Clip \xC3\xA9")));

    char small[4] = {};
    std::uint32_t needed = 0;
    // Four bytes cannot hold the text, so the call fails but still reports the size needed for a
    // second try.
    EXPECT_EQ(Utilities().getSDKString(&string, small, sizeof small, &needed), kSuiteErrBufferTooSmall);
    EXPECT_EQ(needed, 8u); // seven bytes and the terminator
    char text[8] = {};
    ASSERT_EQ(Utilities().getSDKString(&string, text, sizeof text, &needed), 0);
    EXPECT_STREQ(text, "Clip \xC3\xA9");

    ImpUTF16Char wide[7] = {};
    ASSERT_EQ(Utilities().getSDKStringUTF16(&string, wide, 7, &needed), 0);
    EXPECT_EQ(std::u16string(wide), u"Clip \u00e9");

    EXPECT_EQ(Utilities().disposeSDKString(&string), 0);
    // Disposing through the table ends the string's life, so the record now finds nothing.
    EXPECT_EQ(Utilities().getSDKString(&string, text, sizeof text, &needed), kSuiteErrNotFound);
    EXPECT_EQ(Utilities().allocateSDKString(nullptr, &string), kSuiteErrBadParameter);
}
