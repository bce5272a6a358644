/*
 * Checks what usage logging writes for an imported file. Codec, container and detail texts set
 * through the suite are kept per path, and reporting that path writes them to the log as one
 * event. The tests set values, report, then parse the log back into events and compare names,
 * values and order. Output depends on a debug database entry that the fixture removes before and
 * after each test, so a test that expects events must switch logging on first. The fixture does
 * not reset the values kept per path; each test uses paths of its own.
 */
#include "Importer/Host/UsageReporting.h"

#include "Core/DebugDatabase.h"
#include "Core/Serialization.h"
#include "MediaLayer/UsageLogger.h"
#include "PluginSupport/PollenetSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace serialization = noxcore::serialization;
using testing::ElementsAre;
using testing::Pair;

namespace
{
using Values = std::vector<std::pair<std::string, std::string>>;

// Puts the first character in the highest byte, so "avc1" gives 0x61766331. The array reference of
// length 5 admits four characters and the terminator. Going through unsigned char keeps a
// character above 0x7F from being sign-extended over the higher bytes.
constexpr std::uint32_t FourCC(const char (&inText)[5])
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(inText[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(inText[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(inText[2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(inText[3]));
}

class UsageReportingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Events left in the log by an earlier test would be counted in this one; a log that does
        // not exist yet is no problem, as the result is ignored.
        std::remove(LogPath().c_str());
        noxcore::debug::DebugDatabase::Instance().RemoveEntry(ML::kUsageLoggingSetting);
    }
    void TearDown() override { noxcore::debug::DebugDatabase::Instance().RemoveEntry(ML::kUsageLoggingSetting); }

    static void SwitchLoggingOn()
    {
        noxcore::debug::DebugDatabase::Instance().SetEntry(ML::kUsageLoggingSetting, u"true");
    }
    static std::string LogPath() { return noxcore::utility::UTF16to8(ML::GetUsageLogPath()); }

    /// Each event begun in the log, with its values in the order written.
    static std::vector<Values> Events()
    {
        std::vector<Values> events;
        // Maps an event's number in the log to its index in the result, because value lines name
        // their event only by that number.
        std::map<std::int64_t, std::size_t> byNumber;
        std::ifstream log(LogPath());
        for (std::string line; std::getline(log, line);)
        {
            const serialization::Variant entry = serialization::JSONParse(line.c_str());
            const auto text = [&](const char* inKey) {
                return boost::any_cast<std::string>(*serialization::GetVariantInObject(entry, inKey));
            };
            const auto number = boost::any_cast<std::int64_t>(*serialization::GetVariantInObject(entry, "event"));
            // A line with a category begins an event; any other line adds one name and value to an
            // event already begun. A value whose event was never begun makes at() throw, which
            // fails the test.
            if (serialization::ObjectHasProperty(entry, "category"))
            {
                byNumber[number] = events.size();
                events.push_back({{"begin", text("category") + "/" + text("action") + "/" + text("name")}});
            }
            else
                events.at(byNumber.at(number)).emplace_back(text("name"), text("value"));
        }
        return events;
    }

    static const ML::UsageReportingSuite& Suite() { return *ML::GetUsageReportingSuite(); }
};

TEST_F(UsageReportingTest, NothingIsKeptOrWrittenWhileLoggingIsOff)
{
    EXPECT_FALSE(ML::IsUsageLoggingEnabled());
    const UTF16String path = u"/media/off.mov";
    // The call reports success even with logging off, so a plug-in cannot tell from the result
    // that its values were dropped.
    EXPECT_EQ(Suite().SetVideoCodec(path.c_str(), u"H.264", FourCC("avc1")), 0);
    ML::ReportImportedFile(path, 0);
    EXPECT_FALSE(std::ifstream(LogPath()).good());

    // What was set while off was not kept.
    SwitchLoggingOn();
    // The report made while logging was off did not count as this path's one report, so this one
    // is written. It holds only the hash: the codec was dropped, and a code of 0 adds no
    // VideoCodecFourCC.
    ML::ReportImportedFile(path, 0);
    const auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_THAT(events[0], ElementsAre(Pair("begin", "Data/Open/ImportedFile"),
                                       Pair("FileHash", ML::UsageRecordKey(path).AsString())));
}

TEST_F(UsageReportingTest, AFileIsReportedOnceWithWhatThePlugInSet)
{
    SwitchLoggingOn();
    const UTF16String path = u"/media/Gr\u00FC\u00DFe clip.mov";
    EXPECT_EQ(Suite().SetVideoCodec(path.c_str(), u"H.264", FourCC("avc1")), 0);
    EXPECT_EQ(Suite().SetAudioCodec(path.c_str(), u"AAC", FourCC("mp4a")), 0);
    EXPECT_EQ(Suite().SetFileContainerType(path.c_str(), u"QuickTime"), 0);
    EXPECT_EQ(Suite().SetAdditionalDetails(path.c_str(), u"caf\u00E9"), 0);

    ML::ReportImportedFile(path, FourCC("hvc1")); // the plug-in's code stays
    ML::ReportImportedFile(path, FourCC("hvc1"));
    // Set after the report: kept, never written.
    EXPECT_EQ(Suite().SetFileContainerType(path.c_str(), u"MXF"), 0);
    ML::ReportImportedFile(path, 0);

    const auto events = Events();
    // Three reports of the same path give one event, and the container stays "QuickTime" although
    // "MXF" was set before the third.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_THAT(events[0],
                ElementsAre(Pair("begin", "Data/Open/ImportedFile"),
                            Pair("FileHash", ML::UsageRecordKey(path).AsString()), Pair("VideoCodecFourCC", "avc1"),
                            Pair("VideoCodecName", "H.264"), Pair("AudioCodecFourCC", "mp4a"),
                            Pair("AudioCodecName", "AAC"), Pair("FileContainerType", "QuickTime"),
                            Pair("AdditionalDetails", "caf\xC3\xA9")));
}

TEST_F(UsageReportingTest, TheImportersCodeServesWhenThePlugInSetNone)
{
    SwitchLoggingOn();
    // A path spelled differently is an entry of its own, which nobody reports.
    EXPECT_EQ(Suite().SetAudioCodec(u"/media//other.wav", u"PCM", FourCC("lpcm")), 0);
    ML::ReportImportedFile(u"/media/other.wav", FourCC("apch"));
    const auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    // "PCM" and "lpcm" are absent because they belong to the path with the double slash. With no
    // video codec set for this path, the code passed to the report is used.
    EXPECT_THAT(events[0], ElementsAre(Pair("begin", "Data/Open/ImportedFile"),
                                       Pair("FileHash", ML::UsageRecordKey(u"/media/other.wav").AsString()),
                                       Pair("VideoCodecFourCC", "apch")));
    EXPECT_NE(ML::UsageRecordKey(u"/media//other.wav"), ML::UsageRecordKey(u"/media/other.wav"));
}

TEST_F(UsageReportingTest, FourCCTextEndsAtTheFirstZeroByte)
{
    EXPECT_EQ(ML::FourCCToText(FourCC("avc1")), u"avc1");
    EXPECT_EQ(ML::FourCCToText(0x41000000), u"A");
    // The bytes are 00 41 42 43: the leading zero ends the text at once, so the letters behind it
    // are lost.
    EXPECT_EQ(ML::FourCCToText(0x00414243), u"");
    // Each byte becomes one UTF-16 unit of the same value, so 0xFF gives U+00FF and is neither
    // sign-extended nor decoded as UTF-8.
    EXPECT_EQ(ML::FourCCToText(0x4142FF00), u"AB\u00FF");
}

TEST_F(UsageReportingTest, TheSuiteRefusesNullTextsAndIsFoundByItsName)
{
    SwitchLoggingOn();
    const UTF16String path = u"/media/null.mov";
    // A null path and a null text are refused alike, even with logging on.
    EXPECT_EQ(Suite().SetVideoCodec(nullptr, u"x", 1), kSuiteErrBadParameter);
    EXPECT_EQ(Suite().SetVideoCodec(path.c_str(), nullptr, 1), kSuiteErrBadParameter);
    EXPECT_EQ(Suite().SetAudioCodec(path.c_str(), nullptr, 1), kSuiteErrBadParameter);
    EXPECT_EQ(Suite().SetFileContainerType(nullptr, u"x"), kSuiteErrBadParameter);
    EXPECT_EQ(Suite().SetAdditionalDetails(path.c_str(), nullptr), kSuiteErrBadParameter);

    ASSERT_EQ(ML::RegisterUsageReportingSuite(), 0);
    const PluginSuiteRecord* record = ML::GetPluginSuitePtr();
    const void* found = nullptr;
    ASSERT_EQ(record->acquireSuite(ML::kUsageReportingSuiteName, ML::kUsageReportingSuiteVersion, &found), 0);
    EXPECT_EQ(found, ML::GetUsageReportingSuite());
    // Balances the acquire above, which succeeded or the test would have ended there.
    record->releaseSuite(ML::kUsageReportingSuiteName, ML::kUsageReportingSuiteVersion);
}
} // namespace
