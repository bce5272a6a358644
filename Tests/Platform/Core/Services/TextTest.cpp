/*
 * Checks the conversions between UTF-8, UTF-16, wide and ASCII text, together with case folding
 * and the reading and writing of numbers. The central rule is that any byte string survives the
 * trip to UTF-16 and back: a byte that is not valid UTF-8 becomes a lone low surrogate, which the
 * way back turns into the same byte.
 */
#include "Core/Text.h"

#include <gtest/gtest.h>

#include <random>

using namespace noxcore::utility;

namespace
{
TEST(TextTest, BytesThatAreNotUTF8SurviveTheRoundTrip)
{
    // Each of these is a way in which a file name on disk may fail to be UTF-8.
    const std::string cases[] = {
        "\x80",                 // a continuation byte alone
        "caf\xe9.mov",          // Latin-1
        "\xc0\x80",             // an overlong NUL
        "\xed\xa0\x80",         // an encoded surrogate
        "\xed\xb2\x80",         // the encoded form of an escape unit itself
        "\xe2\x82",             // a sequence cut short
        "\xf4\x90\x80\x80",     // beyond U+10FFFF
        "\xff\xfe",             // bytes that never occur in UTF-8
        "ok \xe2\x82\xac \xff", // valid and invalid mixed
    };
    for (const std::string& bytes : cases)
        EXPECT_EQ(UTF16to8(UTF8to16(bytes)), bytes) << "bytes: " << ::testing::PrintToString(bytes);
}

TEST(TextTest, RandomBytesSurviveTheRoundTrip)
{
    // The fixed seed repeats the same inputs on each run with the same library, so a failure can
    // be reproduced.
    std::mt19937 generator(20240601);
    // The distribution is over int because the standard does not allow character types there; the
    // value is cast to char afterwards.
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 24);
    for (int i = 0; i < 2000; ++i)
    {
        std::string bytes(static_cast<std::size_t>(length(generator)), '\0');
        for (char& c : bytes)
            c = static_cast<char>(byte(generator));
        ASSERT_EQ(UTF16to8(UTF8to16(bytes)), bytes);
    }
}

TEST(TextTest, DecodesWellFormedUTF8ToItsCodePoints)
{
    EXPECT_EQ(UTF8to16("caf\xc3\xa9"), u"caf\u00e9");
    EXPECT_EQ(UTF8to16("\xe2\x82\xac"), u"\u20ac");
    // U+1D11E lies above U+FFFF and needs a surrogate pair: less 0x10000 it is 0xD11E, whose upper
    // bits 0x34 give 0xD834 and whose lower ten bits 0x11E give 0xDD1E.
    EXPECT_EQ(UTF8to16("\xf0\x9d\x84\x9e"), (UTF16String{0xD834, 0xDD1E}));
    EXPECT_EQ(UTF16to8(u"\u20ac\U0001D11E"), "\xe2\x82\xac\xf0\x9d\x84\x9e");
}

TEST(TextTest, StrayBytesBecomeEscapeUnitsAndOtherLoneSurrogatesBecomeReplacements)
{
    // The escape unit is 0xDC00 plus the byte, so 0xFF becomes 0xDCFF.
    EXPECT_EQ(UTF8to16("a\xff"), (UTF16String{u'a', 0xDCFF}));
    // A lone high surrogate and a low one outside the escape range come from no byte sequence.
    EXPECT_EQ(UTF16to8(UTF16String{0xD800}), "\xef\xbf\xbd");
    // 0xDC10 would stand for byte 0x10, which is valid UTF-8 by itself and never needs an escape.
    // It is therefore written as U+FFFD, the bytes EF BF BD.
    EXPECT_EQ(UTF16to8(UTF16String{0xDC10}), "\xef\xbf\xbd");
}

TEST(TextTest, CaseFoldingComparesWithoutRegardToCase)
{
    // Folding may change the length: the sharp s becomes "ss", so seven letters match six.
    EXPECT_EQ(FoldCase(u"STRASSE"), FoldCase(u"stra\u00dfe"));
    EXPECT_TRUE(EqualsIgnoringCase(u".MoV", u".mov"));
    EXPECT_TRUE(EqualsIgnoringCase(u"\u00c9T\u00c9", u"\u00e9t\u00e9"));
    EXPECT_FALSE(EqualsIgnoringCase(u".mov", u".mp4"));
}

TEST(TextTest, AsciiCaseChangesOnlyTheLettersAToZ)
{
    EXPECT_EQ(AsciiToUpper(u".mov \u00e9"), u".MOV \u00e9");
    EXPECT_EQ(ToUpperCase(u".mov \u00e9"), u".MOV \u00c9");
    EXPECT_EQ(AsciiToLower(std::string("<?XML Version=")), "<?xml version=");
}

TEST(TextTest, ParseDecimalReadsLikeStrtol)
{
    // Leading blanks are skipped, reading stops at the first character that is not a digit, text
    // without digits gives 0, and values out of range stop at the int64_t limits.
    const struct
    {
        std::u16string_view text;
        std::int64_t value;
    } cases[] = {
        {u"60", 60},
        {u"  42 seconds", 42},
        {u"-7", -7},
        {u"+5", 5},
        {u"abc", 0},
        {u"", 0},
        {u"99999999999999999999", INT64_MAX},
        {u"-99999999999999999999", INT64_MIN},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(ParseDecimal(entry.text), entry.value) << UTF16to8(entry.text);
    EXPECT_EQ(ParseDecimal(std::string_view("12ab")), 12);
}

TEST(TextTest, NumbersBecomeText)
{
    // Written as a subtraction because 2147483648 does not fit into a 32-bit int, so it could not
    // be negated as one.
    EXPECT_EQ(FormatInteger(-2147483647 - 1), u"-2147483648");
    EXPECT_EQ(FormatUnsigned(4294967295u), u"4294967295");
    EXPECT_EQ(NumberToString(23.976023976, 1, 3, kNumberFormatNoFlags, 31), u"23.976");
    EXPECT_EQ(NumberToString(29.97002997, 1, 2, kNumberFormatNoFlags, 31), u"29.97");
    // The second argument is the least number of integer digits and the third the number of
    // decimals, so 0.5 with 3 and 1 gives "000.5".
    EXPECT_EQ(NumberToString(0.5, 3, 1, kNumberFormatNoFlags, 31), u"000.5");
    EXPECT_EQ(NumberToString(1234567.0, 1, 0, kNumberFormatGroupThousands, 31), u"1,234,567");
    // A value that rounds to zero loses its minus sign.
    EXPECT_EQ(NumberToString(-0.0001, 1, 2, kNumberFormatNoFlags, 31), u"0.00");
    // The last argument limits the length: the text is cut after 4 characters, even within the
    // integer part.
    EXPECT_EQ(NumberToString(123456.0, 1, 2, kNumberFormatNoFlags, 4), u"1234");
}

TEST(TextTest, NumericCaseTurnsDigitsOfOtherScriptsIntoAscii)
{
    UTF16String name = u"shot_\u0661\u0662\uff13.png"; // Arabic-Indic 1, 2 and a full-width 3
    ToNumericCase(name);
    EXPECT_EQ(name, u"shot_123.png");
}

TEST(TextTest, WideAndAsciiConversions)
{
    // The expected pair is the same whether wchar_t holds 16 or 32 bits.
    EXPECT_EQ(WcharToUTF16(L"a\U0001D11E"), (UTF16String{u'a', 0xD834, 0xDD1E}));
    // A byte above 0x7F maps to the code point of the same number, while the way back replaces
    // what is not ASCII with "?".
    EXPECT_EQ(AsciiToUTF16("\xe9"), u"\u00e9");
    EXPECT_EQ(UTF16ToAscii(u"a\u00e9"), "a?");
}
} // namespace
