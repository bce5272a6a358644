// Date-times as ISO 8601 text, both ways, and their order across time zones.
#include "XMP/XMP.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace
{
// Builds XMP_DateTime records field by field and checks them against ISO 8601 text, against each
// other and against the system clock. Date, DateTime and Zoned stack: each starts from the record
// of the one before and sets the flag for the part it adds, so a part never added keeps its flag
// as constructed. A month or day of 0 stands for a part the text leaves out. The conversion tests
// run tables of text and record pairs, and the later ones use the same helpers for properties and
// ordering.
XMP_DateTime Date(int inYear, int inMonth, int inDay)
{
    XMP_DateTime date;
    date.year = inYear;
    date.month = inMonth;
    date.day = inDay;
    date.hasDate = 1;
    return date;
}

XMP_DateTime DateTime(int inYear, int inMonth, int inDay, int inHour, int inMinute, int inSecond, int inNano = 0)
{
    XMP_DateTime date = Date(inYear, inMonth, inDay);
    date.hour = inHour;
    date.minute = inMinute;
    date.second = inSecond;
    date.nanoSecond = inNano;
    date.hasTime = 1;
    return date;
}

// Sign and size of the offset are separate fields, so -08:00 is sign -1 with hour 8, and UTC is
// sign 0 with both sizes 0. The record comes in by value, so the caller's own stays without a
// zone.
XMP_DateTime Zoned(XMP_DateTime inDate, int inSign, int inHour, int inMinute)
{
    inDate.hasTimeZone = 1;
    inDate.tzSign = static_cast<std::int8_t>(inSign);
    inDate.tzHour = inHour;
    inDate.tzMinute = inMinute;
    return inDate;
}

struct TextCase
{
    const char* mText = nullptr;
    XMP_DateTime mDate;
};

TEST(XMPDateTimeTest, TextAndRecordConvertBothWays)
{
    XMP_DateTime yearOnly = Date(2024, 0, 0);
    XMP_DateTime monthOnly = Date(2024, 5, 0);
    // hasDate is left alone, which makes this a time without a date, written with a leading 'T'.
    XMP_DateTime timeOnly;
    timeOnly.hasTime = 1;
    timeOnly.hour = 7;
    timeOnly.minute = 30;
    // These texts are in the exact form the writer produces, since they are compared in both
    // directions. A fraction counts in nanoseconds and is written without trailing zeros: .5 is
    // 500000000 and .000000001 is 1.
    const TextCase cases[] = {
        {"2024", yearOnly},
        {"2024-05", monthOnly},
        {"2024-05-01", Date(2024, 5, 1)},
        {"2024-05-01T10:20:30", DateTime(2024, 5, 1, 10, 20, 30)},
        {"2024-05-01T10:20:30Z", Zoned(DateTime(2024, 5, 1, 10, 20, 30), 0, 0, 0)},
        {"2024-05-01T10:20:30+05:30", Zoned(DateTime(2024, 5, 1, 10, 20, 30), 1, 5, 30)},
        {"1999-12-31T23:59:59-08:00", Zoned(DateTime(1999, 12, 31, 23, 59, 59), -1, 8, 0)},
        {"2024-05-01T10:20:30.5Z", Zoned(DateTime(2024, 5, 1, 10, 20, 30, 500000000), 0, 0, 0)},
        {"2024-05-01T10:20:30.000000001", DateTime(2024, 5, 1, 10, 20, 30, 1)},
        {"2024-02-29", Date(2024, 2, 29)},
        {"T07:30:00", timeOnly},
    };
    for (const TextCase& text : cases)
    {
        XMP_DateTime read;
        SXMPUtils::ConvertToDate(text.mText, &read);
        EXPECT_EQ(read, text.mDate) << text.mText;
        std::string written;
        SXMPUtils::ConvertFromDate(text.mDate, &written);
        EXPECT_EQ(written, text.mText);
    }
}

TEST(XMPDateTimeTest, ShorterFormsReadAsTheirFullValue)
{
    // These read but would be written differently, so only one direction is checked. Missing
    // seconds become 0, outer spaces are dropped, +00:00 gives the same record as Z, and a tenth
    // fraction digit is cut off: .1234567891 becomes 123456789.
    const TextCase cases[] = {
        {"2024-05-01T10:20Z", Zoned(DateTime(2024, 5, 1, 10, 20, 0), 0, 0, 0)},
        {" 2024-05-01 ", Date(2024, 5, 1)},
        {"2024-05-01T10:20:30+00:00", Zoned(DateTime(2024, 5, 1, 10, 20, 30), 0, 0, 0)},
        {"2024-05-01T10:20:30.1234567891", DateTime(2024, 5, 1, 10, 20, 30, 123456789)},
    };
    for (const TextCase& text : cases)
    {
        XMP_DateTime read;
        SXMPUtils::ConvertToDate(text.mText, &read);
        EXPECT_EQ(read, text.mDate) << text.mText;
    }
}

TEST(XMPDateTimeTest, MalformedTextsAreRefused)
{
    // Besides bad shapes this holds values that fail only against the calendar, such as February
    // 29 in a year that is not a leap year. A time needs a full date before it, and at least
    // minutes.
    const char* const cases[] = {
        "",
        "yesterday",
        "24-05-01",
        "2024-5-01",
        "2024-13-01",
        "2024-00-10",
        "2023-02-29",
        "2024-04-31",
        "2024-05-01T25:00:00",
        "2024-05-01T10:60:00",
        "2024-05-01T10:20:61",
        "2024-05-01T10",
        "2024-05-01T10:20:30+5",
        "2024-05-01T10:20:30.",
        "2024T10:00:00",
        "2024-05-01 10:20:30",
        "2024-05-01T10:20:30Zjunk",
    };
    for (const char* text : cases)
    {
        // A recognizable starting value, so that a field written before the error was raised would
        // show.
        XMP_DateTime read = Date(1, 1, 1);
        try
        {
            SXMPUtils::ConvertToDate(text, &read);
            ADD_FAILURE() << "\"" << text << "\" was read";
        }
        catch (const XMP_Error& error)
        {
            EXPECT_EQ(error.GetID(), kXMPErr_BadValue) << text;
        }
        EXPECT_EQ(read, Date(1, 1, 1)) << "a failed read leaves the record as it was";
    }
    std::string text;
    // The writer checks the calendar as well.
    EXPECT_THROW(SXMPUtils::ConvertFromDate(Date(2024, 2, 30), &text), XMP_Error);
}

TEST(XMPDateTimeTest, DatePropertiesGoThroughTheSameText)
{
    SXMPMeta xmp;
    const XMP_DateTime shot = DateTime(2021, 3, 4, 5, 6, 7);
    xmp.SetProperty_Date(kXMP_NS_DM, "shotDate", shot);
    std::string text;
    xmp.GetProperty(kXMP_NS_DM, "shotDate", &text, nullptr);
    EXPECT_EQ(text, "2021-03-04T05:06:07");
    XMP_DateTime back;
    ASSERT_TRUE(xmp.GetProperty_Date(kXMP_NS_DM, "shotDate", &back, nullptr));
    EXPECT_EQ(back, shot);
}

TEST(XMPDateTimeTest, ComparisonUsesUTCWhenBothHaveAZone)
{
    // All three are the same instant: 14:00 less 2 hours and 08:00 plus 4 hours both give 12:00
    // UTC.
    const XMP_DateTime noonUTC = Zoned(DateTime(2024, 5, 1, 12, 0, 0), 0, 0, 0);
    const XMP_DateTime noonParis = Zoned(DateTime(2024, 5, 1, 14, 0, 0), 1, 2, 0);
    const XMP_DateTime noonNewYork = Zoned(DateTime(2024, 5, 1, 8, 0, 0), -1, 4, 0);
    const XMP_DateTime lateNewYork = Zoned(DateTime(2024, 4, 30, 23, 0, 0), -1, 4, 0); // 03:00 UTC on May 1st

    EXPECT_EQ(SXMPUtils::CompareDateTime(noonUTC, noonParis), 0);
    EXPECT_EQ(SXMPUtils::CompareDateTime(noonNewYork, noonParis), 0);
    EXPECT_EQ(SXMPUtils::CompareDateTime(lateNewYork, noonUTC), -1);
    EXPECT_EQ(SXMPUtils::CompareDateTime(noonUTC, lateNewYork), 1);
    EXPECT_EQ(SXMPUtils::CompareDateTime(Zoned(DateTime(2024, 5, 1, 12, 0, 0, 1), 0, 0, 0), noonUTC), 1);

    // Without a zone on both sides the fields decide, as written.
    EXPECT_EQ(SXMPUtils::CompareDateTime(DateTime(2024, 5, 1, 14, 0, 0), noonUTC), 1);
    // Neither side has a time or a zone, so the day alone decides.
    EXPECT_EQ(SXMPUtils::CompareDateTime(Date(2024, 5, 1), Date(2024, 5, 2)), -1);
}

TEST(XMPDateTimeTest, TheCurrentTimeIsNowInTheLocalZone)
{
    XMP_DateTime now;
    SXMPUtils::CurrentDateTime(&now);
    EXPECT_TRUE(now.hasDate && now.hasTime && now.hasTimeZone);

    // The clock is read again after CurrentDateTime, so the two readings can differ slightly; a
    // minute of slack on either side absorbs that.
    const std::time_t seconds = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    // tm_year counts from 1900 and tm_mon from 0, so a tm_mon of 4 is May.
    const XMP_DateTime reference =
        Zoned(DateTime(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec), 0, 0, 0);
    XMP_DateTime aMinuteLater = reference;
    aMinuteLater.minute += 1; // the comparison works in seconds, so an unnormalized minute is fine
    XMP_DateTime aMinuteEarlier = reference;
    aMinuteEarlier.minute -= 1;
    EXPECT_EQ(SXMPUtils::CompareDateTime(now, aMinuteEarlier), 1);
    EXPECT_EQ(SXMPUtils::CompareDateTime(now, aMinuteLater), -1);

    std::string text;
    SXMPUtils::ConvertFromDate(now, &text);
    XMP_DateTime back;
    SXMPUtils::ConvertToDate(text, &back);
    // Full equality needs the text to keep every nanosecond digit and the local offset.
    EXPECT_EQ(back, now);
}
} // namespace
