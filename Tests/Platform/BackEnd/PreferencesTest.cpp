/*
 * Exercises the process-wide preferences through the back end: typed reads and writes, writes from
 * text, and how each refuses bad input. The preferences are shared state that outlives a test, so
 * the fixture writes the starting values back after each of its tests. A wrong type is reported by
 * an exception, an unknown name by a false result or its own outcome, and unreadable text by an
 * outcome that leaves the value as it was.
 */
#include "BackEnd/Backend.h"

#include <gtest/gtest.h>

namespace
{
ZEP::InterfaceRef<BE::IPreferences> Preferences()
{
    return BE::GetBackend()->GetPreferences();
}

class PreferencesTest : public ::testing::Test
{
protected:
    // Preferences belong to the process: put back what a test changes.
    void TearDown() override
    {
        // These are the values the defaults test expects, which keeps the fixture's tests
        // independent of their order. TextIsReadByThePreferencesType also calls this between its
        // rows.
        Preferences()->SetValue(BE::kPrefsGrowingFilesInterval, std::int32_t{60});
        Preferences()->SetValue(BE::kPrefsEnableGrowingFiles, true);
    }
};

TEST_F(PreferencesTest, KnownPreferencesStartAtTheirDefaults)
{
    BE::SerializeableValue<std::int32_t> interval;
    BE::SerializeableValue<bool> growing;
    // Starts as true, the opposite of the expected default, so a read that wrote nothing would be
    // noticed.
    BE::SerializeableValue<bool> headless(true);
    ASSERT_TRUE(BE::ReadPreference(*Preferences(), BE::kPrefsGrowingFilesInterval, interval));
    ASSERT_TRUE(BE::ReadPreference(*Preferences(), BE::kPrefsEnableGrowingFiles, growing));
    ASSERT_TRUE(BE::ReadPreference(*Preferences(), BE::kPrefsEnableGrowingFilesHeadless, headless));
    EXPECT_EQ(interval.Get(), 60);
    EXPECT_TRUE(growing.Get());
    EXPECT_FALSE(headless.Get());
}

TEST_F(PreferencesTest, ReadingAsTheWrongTypeThrowsAndKeepsTheValue)
{
    BE::SerializeableValue<bool> asFlag(true);
    EXPECT_THROW(BE::ReadPreference(*Preferences(), BE::kPrefsGrowingFilesInterval, asFlag),
                 BE::exSerializeableTypeMismatch);
    EXPECT_TRUE(asFlag.Get());
    EXPECT_THROW(Preferences()->SetValue(BE::kPrefsGrowingFilesInterval, true), BE::exSerializeableTypeMismatch);
}

TEST_F(PreferencesTest, AnUnknownNameIsNeitherReadNorSet)
{
    // The 7 is a marker: a failed read must leave the caller's value untouched.
    BE::SerializeableValue<std::int32_t> value(7);
    EXPECT_FALSE(BE::ReadPreference(*Preferences(), "NoSuchPreference", value));
    EXPECT_EQ(value.Get(), 7);
    EXPECT_FALSE(Preferences()->SetValue("NoSuchPreference", std::int32_t{1}));
    EXPECT_EQ(Preferences()->SetValueFromText("NoSuchPreference", "1"), BE::PreferenceTextOutcome::UnknownPreference);
}

TEST_F(PreferencesTest, TextIsReadByThePreferencesType)
{
    // The field "after" is what the preference must hold once the text was tried: the new value on
    // Set, otherwise the starting value.
    struct Case
    {
        std::string_view name;
        std::string_view text;
        BE::PreferenceTextOutcome outcome;
        BE::PreferenceValue after;
    };
    // The whole text has to fit the type. "30s" is refused and not read as 30, 99999999999 is
    // beyond the 32-bit maximum of 2147483647, and a flag takes neither a capital letter nor a
    // digit.
    const Case cases[] = {
        {BE::kPrefsGrowingFilesInterval, "30", BE::PreferenceTextOutcome::Set, std::int32_t{30}},
        {BE::kPrefsGrowingFilesInterval, "-5", BE::PreferenceTextOutcome::Set, std::int32_t{-5}},
        {BE::kPrefsGrowingFilesInterval, "30s", BE::PreferenceTextOutcome::NotANumber, std::int32_t{60}},
        {BE::kPrefsGrowingFilesInterval, "", BE::PreferenceTextOutcome::NotANumber, std::int32_t{60}},
        {BE::kPrefsGrowingFilesInterval, "99999999999", BE::PreferenceTextOutcome::NotANumber, std::int32_t{60}},
        {BE::kPrefsEnableGrowingFiles, "false", BE::PreferenceTextOutcome::Set, false},
        {BE::kPrefsEnableGrowingFiles, "False", BE::PreferenceTextOutcome::NotABool, true},
        {BE::kPrefsEnableGrowingFiles, "0", BE::PreferenceTextOutcome::NotABool, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + "=" + std::string(c.text));
        EXPECT_EQ(Preferences()->SetValueFromText(c.name, c.text), c.outcome);
        EXPECT_EQ(Preferences()->GetValue(c.name), c.after);
        // Resets by hand, since the fixture does so just once per test. Otherwise the -5 of the
        // second row would still be there when "30s" is refused and 60 is expected.
        TearDown();
    }
}

TEST(BackendTest, IsOneObjectForTheProcess)
{
    EXPECT_EQ(BE::GetBackend(), BE::GetBackend());
    EXPECT_EQ(BE::GetBackend()->GetPreferences(), BE::GetBackend()->GetPreferences());
    EXPECT_TRUE(BE::GetBackend()->GetFileCache());
}
} // namespace
