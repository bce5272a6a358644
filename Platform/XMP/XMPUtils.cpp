/*
 * Converts dates between ISO 8601 text and XMP_DateTime records, compares such records, reads the
 * current local time and composes paths to structure fields. Reading goes through a DateReader
 * cursor, which checks the spelling, and then through CheckRanges, which checks the values;
 * writing starts with the same CheckRanges, so both directions accept the same ranges. A month or
 * day of 0 means that the part is absent. Failures are raised as XMP_Error before the output
 * argument is assigned.
 */
#include "XMP/XMPUtils.h"

#include "XMP/XMPError.h"
#include "XMP/XMPNamespaceRegistry.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <tuple>

namespace
{
constexpr int kSecondsPerMinute = 60;
constexpr int kSecondsPerHour = 3600;
// 64 bits wide, so that products with a day count are as well.
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr int kNanoDigits = 9;
constexpr std::int32_t kMaxYear = 999999999; // nine digits, as a text may hold

[[noreturn]] void BadDate(std::string_view inText, std::string_view inWhy)
{
    throw XMP_Error(kXMPErr_BadValue, "\"" + std::string(inText) + "\" is not an ISO 8601 date: " + std::string(inWhy));
}

bool IsLeapYear(std::int64_t inYear)
{
    // 2024 and 2000 are leap years, 1900 is not. Zero and negative years work too, as the
    // remainder of an exact division is 0 for either sign.
    return (inYear % 4 == 0 && inYear % 100 != 0) || inYear % 400 == 0;
}

int DaysInMonth(std::int64_t inYear, int inMonth)
{
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // inMonth must be 1 to 12, as it indexes the table; CheckRanges makes sure of that before it
    // calls.
    return inMonth == 2 && IsLeapYear(inYear) ? 29 : kDays[inMonth - 1];
}

/// Days from 1970-01-01 to a civil date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t inYear, int inMonth, int inDay)
{
    // Years are counted from March, which puts the leap day at the end. For 1970-01-01 this gives
    // year 1969, era 4, yearOfEra 369, dayOfYear 306 and dayOfEra 135080; 4 * 146097 + 135080 -
    // 719468 is 0.
    const std::int64_t year = inYear - (inMonth <= 2 ? 1 : 0);
    // Rounds down for negative years, where plain division would round towards zero; yearOfEra
    // thus stays within 0 to 399.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (inMonth + (inMonth > 2 ? -3 : 9)) + 2) / 5 + inDay - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

bool HasZone(const XMP_DateTime& inDate)
{
    // A sign other than UTC counts as a zone even when the flag is not set.
    return inDate.hasTimeZone || inDate.tzSign != kXMP_TimeIsUTC;
}

/// In 64 bits throughout, so that a record with fields out of range still compares without overflow.
std::int64_t SecondsSinceEpochUTC(const XMP_DateTime& inDate)
{
    // An absent month or day counts as the first, so a bare year stands for its January 1st. The
    // day is added outside DaysFromCivil, which lets a day past the month's end run on into the
    // next month.
    const int month = std::clamp(inDate.month, 1, 12);
    const std::int64_t day = inDate.day < 1 ? 1 : inDate.day;
    const std::int64_t local = (DaysFromCivil(inDate.year, month, 1) + day - 1) * kSecondsPerDay +
                               std::int64_t{inDate.hour} * kSecondsPerHour +
                               std::int64_t{inDate.minute} * kSecondsPerMinute + inDate.second;
    const std::int64_t offset =
        std::int64_t{inDate.tzHour} * kSecondsPerHour + std::int64_t{inDate.tzMinute} * kSecondsPerMinute;
    // East of UTC is positive and is subtracted: 12:00 at +02:00 is 43200 - 7200 = 36000 seconds,
    // 10:00 UTC.
    return local - inDate.tzSign * offset;
}

/// A cursor over a date text.
class DateReader
{
public:
    explicit DateReader(std::string_view inText) : mText(inText) {}

    bool AtEnd() const { return mPos == mText.size(); }
    bool Take(char inChar)
    {
        if (mPos < mText.size() && mText[mPos] == inChar)
        {
            ++mPos;
            return true;
        }
        return false;
    }
    // The '\0' at the end matches none of the signs the callers look for, so they need no test of
    // their own.
    char Peek() const { return mPos < mText.size() ? mText[mPos] : '\0'; }

    /// Exactly inDigits decimal digits.
    int Fixed(int inDigits, std::string_view inField)
    {
        // An int holds at most nine digits for certain, so inDigits must not exceed 9.
        int value = 0;
        for (int i = 0; i < inDigits; ++i, ++mPos)
        {
            if (mPos >= mText.size() || mText[mPos] < '0' || mText[mPos] > '9')
                BadDate(mText, std::string(inField) + " needs " + std::to_string(inDigits) + " digits");
            value = value * 10 + (mText[mPos] - '0');
        }
        return value;
    }

    /// A year of four to nine digits.
    int Year()
    {
        // Counts the digits without moving the cursor, as Fixed needs the length beforehand; the
        // limit of nine keeps its sum from overflowing.
        std::size_t digits = 0;
        while (mPos + digits < mText.size() && mText[mPos + digits] >= '0' && mText[mPos + digits] <= '9')
            ++digits;
        if (digits < 4 || digits > 9)
            BadDate(mText, "a year has four to nine digits");
        return Fixed(static_cast<int>(digits), "the year");
    }

    /// The digits of a fraction of a second, as nanoseconds; digits past the ninth are dropped.
    int Fraction()
    {
        int value = 0;
        int digits = 0;
        // Digits past the ninth are counted and skipped, which truncates rather than rounds.
        for (; mPos < mText.size() && mText[mPos] >= '0' && mText[mPos] <= '9'; ++mPos, ++digits)
            if (digits < kNanoDigits)
                value = value * 10 + (mText[mPos] - '0');
        if (digits == 0)
            BadDate(mText, "a fraction needs digits");
        // Scales to nanoseconds: ".5" gives value 5 after one digit, and eight more factors of ten
        // make 500000000.
        for (; digits < kNanoDigits; ++digits)
            value *= 10;
        return value;
    }

private:
    std::string_view mText;
    std::size_t mPos = 0;
};

void ReadTime(DateReader& ioReader, std::string_view inText, XMP_DateTime& ioDate)
{
    // Starts after the 'T', which the caller has taken. Hour and minute are required, seconds and
    // zone optional, and a fraction can only follow seconds. Values are not checked here: "25:00"
    // passes and is stopped by CheckRanges.
    ioDate.hasTime = 1;
    ioDate.hour = ioReader.Fixed(2, "the hour");
    if (!ioReader.Take(':'))
        BadDate(inText, "the minute is missing");
    ioDate.minute = ioReader.Fixed(2, "the minute");
    if (ioReader.Take(':'))
    {
        ioDate.second = ioReader.Fixed(2, "the second");
        if (ioReader.Take('.'))
            ioDate.nanoSecond = ioReader.Fraction();
    }
    if (ioReader.Take('Z'))
    {
        ioDate.hasTimeZone = 1;
        ioDate.tzSign = kXMP_TimeIsUTC;
    }
    else if (ioReader.Peek() == '+' || ioReader.Peek() == '-')
    {
        const bool east = ioReader.Take('+');
        if (!east)
            ioReader.Take('-');
        ioDate.hasTimeZone = 1;
        ioDate.tzHour = ioReader.Fixed(2, "the zone's hour");
        if (!ioReader.Take(':'))
            BadDate(inText, "the zone needs hh:mm");
        ioDate.tzMinute = ioReader.Fixed(2, "the zone's minute");
        // "+00:00" and "-00:00" are stored as UTC, and so are written back as "Z".
        const bool isUTC = ioDate.tzHour == 0 && ioDate.tzMinute == 0;
        ioDate.tzSign = isUTC ? kXMP_TimeIsUTC : east ? kXMP_TimeEastOfUTC : kXMP_TimeWestOfUTC;
    }
}

/// Raises for a field outside its range. inText names the date in the message.
void CheckRanges(const XMP_DateTime& inDate, std::string_view inText)
{
    // A record with neither flag set is treated as a date, as ConvertFromDate does; only one that
    // has a time alone skips these checks.
    if (inDate.hasDate || !inDate.hasTime)
    {
        if (inDate.year < -kMaxYear || inDate.year > kMaxYear)
            BadDate(inText, "the year is out of range");
        if (inDate.month < 0 || inDate.month > 12 || inDate.day < 0 || (inDate.month == 0 && inDate.day != 0))
            BadDate(inText, "the month or the day is out of range");
        // Relies on the test before it: a day other than 0 comes with a month from 1 to 12 at this
        // point. 2023-02-29 is refused, 2024-02-29 accepted.
        if (inDate.day != 0 && inDate.day > DaysInMonth(inDate.year, inDate.month))
            BadDate(inText, "the month has no such day");
        if (inDate.hasTime && (inDate.month == 0 || inDate.day == 0))
            BadDate(inText, "a time needs a full date");
    }
    if (inDate.hasTime)
    {
        if (inDate.hour < 0 || inDate.hour > 23 || inDate.minute < 0 || inDate.minute > 59 || inDate.second < 0 ||
            inDate.second > 59 || inDate.nanoSecond < 0 || inDate.nanoSecond > 999999999)
            BadDate(inText, "the time is out of range");
        if (inDate.hasTimeZone && (inDate.tzHour < 0 || inDate.tzHour > 23 || inDate.tzMinute < 0 ||
                                   inDate.tzMinute > 59 || inDate.tzSign < -1 || inDate.tzSign > 1))
            BadDate(inText, "the time zone is out of range");
    }
}

std::string TwoDigits(int inValue)
{
    char buffer[8];
    std::snprintf(buffer, sizeof(buffer), "%02d", inValue);
    return buffer;
}
} // namespace

void SXMPUtils::ComposeStructFieldPath(std::string_view inSchemaNS, std::string_view inStructName,
                                       std::string_view inFieldNS, std::string_view inFieldName, std::string* outPath)
{
    if (inSchemaNS.empty() || inStructName.empty() || inFieldName.empty() || !outPath)
        throw XMP_Error(kXMPErr_BadParam, "a structure field path needs a schema, a structure and a field");
    // ParsePath needs a prefix on every step after the first, so the field's namespace must be
    // registered. The result for "Contact" and a field City under prefix "ns" is
    // "Contact/ns:City".
    const auto prefix = XMPInternal::NamespaceRegistry::PrefixOf(inFieldNS);
    if (!prefix)
        throw XMP_Error(kXMPErr_BadSchema, "the field namespace " + std::string(inFieldNS) + " is not registered");
    if (!XMPInternal::NamespaceRegistry::IsXMLName(inFieldName))
        throw XMP_Error(kXMPErr_BadXPath, "\"" + std::string(inFieldName) + "\" is not a valid field name");
    *outPath = std::string(inStructName) + "/" + *prefix + ":" + std::string(inFieldName);
}

void SXMPUtils::ConvertFromDate(const XMP_DateTime& inDate, std::string* outText)
{
    if (!outText)
        throw XMP_Error(kXMPErr_BadParam, "a null output string");
    // Comes before any formatting, because the fixed buffers below are sized for values within
    // these ranges.
    CheckRanges(inDate, "the date to write");
    std::string text;
    if (inDate.hasDate || !inDate.hasTime)
    {
        char year[16];
        // The sign is written apart so that the padding counts digits alone: -5 becomes "-0005",
        // where a plain %04d would give "-005". ConvertToDate needs at least four digits.
        std::snprintf(year, sizeof(year), inDate.year < 0 ? "-%04d" : "%04d",
                      inDate.year < 0 ? -inDate.year : inDate.year);
        text = year;
        if (inDate.month != 0)
            text += "-" + TwoDigits(inDate.month);
        if (inDate.day != 0)
            text += "-" + TwoDigits(inDate.day);
    }
    if (inDate.hasTime)
    {
        // Seconds are written even when they are 0, so "T10:30" comes back as "T10:30:00".
        text += "T" + TwoDigits(inDate.hour) + ":" + TwoDigits(inDate.minute) + ":" + TwoDigits(inDate.second);
        if (inDate.nanoSecond != 0)
        {
            char fraction[16];
            std::snprintf(fraction, sizeof(fraction), ".%09d", inDate.nanoSecond);
            std::string digits(fraction);
            // Drops trailing zeros: ".500000000" becomes ".5". As the value is not 0, a digit
            // always stays behind the point.
            digits.erase(digits.find_last_not_of('0') + 1);
            text += digits;
        }
        if (inDate.hasTimeZone)
        {
            if (inDate.tzSign == kXMP_TimeIsUTC)
                text += "Z";
            else
                text += (inDate.tzSign > 0 ? "+" : "-") + TwoDigits(inDate.tzHour) + ":" + TwoDigits(inDate.tzMinute);
        }
    }
    *outText = std::move(text);
}

void SXMPUtils::ConvertToDate(std::string_view inText, XMP_DateTime* outDate)
{
    if (!outDate)
        throw XMP_Error(kXMPErr_BadParam, "a null output date");
    constexpr std::string_view kBlanks = " \t\r\n";
    const std::size_t first = inText.find_first_not_of(kBlanks);
    const std::string_view text = first == std::string_view::npos
                                      ? std::string_view()
                                      : inText.substr(first, inText.find_last_not_of(kBlanks) - first + 1);
    if (text.empty())
        BadDate(inText, "empty");

    // Filled locally and copied out at the end, so a text that fails leaves the caller's record
    // unchanged.
    XMP_DateTime date;
    DateReader reader(text);
    // A leading 'T' marks a time without a date. Otherwise a year is required, then month, day and
    // time may follow; a time after an incomplete date is read here but refused by CheckRanges.
    if (reader.Take('T'))
    {
        ReadTime(reader, text, date);
    }
    else
    {
        const bool negative = reader.Take('-');
        date.hasDate = 1;
        date.year = reader.Year() * (negative ? -1 : 1);
        if (reader.Take('-'))
        {
            date.month = reader.Fixed(2, "the month");
            if (reader.Take('-'))
                date.day = reader.Fixed(2, "the day");
        }
        if (reader.Take('T'))
            ReadTime(reader, text, date);
    }
    // Catches what the optional parts left over, such as a blank instead of the 'T' between date
    // and time.
    if (!reader.AtEnd())
        BadDate(text, "unexpected characters");
    CheckRanges(date, text);
    *outDate = date;
}

int SXMPUtils::CompareDateTime(const XMP_DateTime& inLeft, const XMP_DateTime& inRight)
{
    auto sign = [](auto inDifference) { return inDifference < 0 ? -1 : inDifference > 0 ? 1 : 0; };
    if (HasZone(inLeft) && HasZone(inRight))
    {
        // Two zoned dates compare as instants, so 12:00+02:00 equals 10:00Z. Nanoseconds decide
        // only when the seconds agree.
        if (const std::int64_t seconds = SecondsSinceEpochUTC(inLeft) - SecondsSinceEpochUTC(inRight); seconds != 0)
            return sign(seconds);
        return sign(inLeft.nanoSecond - inRight.nanoSecond);
    }
    // Unless both sides have a zone, the fields are compared as written, year first, and a zone on
    // one side is ignored. An absent month is 0 here and sorts before January. The tuple holds
    // references, so the records must outlive it.
    const auto fields = [](const XMP_DateTime& inDate) {
        return std::tie(inDate.year, inDate.month, inDate.day, inDate.hour, inDate.minute, inDate.second,
                        inDate.nanoSecond);
    };
    return fields(inLeft) < fields(inRight) ? -1 : fields(inRight) < fields(inLeft) ? 1 : 0;
}

void SXMPUtils::CurrentDateTime(XMP_DateTime* outNow)
{
    if (!outNow)
        throw XMP_Error(kXMPErr_BadParam, "a null output date");
    timespec now{};
    // One reading supplies both the seconds and the nanoseconds, so they belong to the same
    // instant.
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);

    XMP_DateTime date;
    // std::tm counts years from 1900 and months from 0.
    date.year = local.tm_year + 1900;
    date.month = local.tm_mon + 1;
    date.day = local.tm_mday;
    date.hour = local.tm_hour;
    date.minute = local.tm_min;
    date.second = local.tm_sec > 59 ? 59 : local.tm_sec; // a leap second is not a valid XMP second
    date.nanoSecond = static_cast<std::int32_t>(now.tv_nsec);
    date.hasDate = date.hasTime = date.hasTimeZone = 1;
    // tm_gmtoff is in seconds, positive east of UTC. An offset of -12600 gives -210 minutes,
    // magnitude 210, thus west, 3 hours and 30 minutes. The sign is taken from whole minutes, so
    // an offset below one minute becomes UTC.
    const long offsetMinutes = local.tm_gmtoff / kSecondsPerMinute;
    const long magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    date.tzSign = offsetMinutes > 0 ? kXMP_TimeEastOfUTC : offsetMinutes < 0 ? kXMP_TimeWestOfUTC : kXMP_TimeIsUTC;
    date.tzHour = static_cast<std::int32_t>(magnitude / 60);
    date.tzMinute = static_cast<std::int32_t>(magnitude % 60);
    *outNow = date;
}
