/*
 * Converts text between UTF-8 bytes, UTF-16 and wide characters, maps case and digits, and formats
 * and parses numbers. Both UTF-8 directions work one sequence at a time: DecodeSequence accepts or
 * refuses the bytes at a position, AppendCodePoint and AppendUTF8 write a code point out, and
 * refused bytes travel as lone low surrogates so that they can be restored. Unicode case mapping
 * is left to ICU through MapWithIcu, which handles buffer sizes and errors. Number formatting
 * builds ASCII text first and widens it at the end.
 */
#include "Core/Text.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace noxcore::utility
{
namespace
{
constexpr char32_t kReplacementCharacter = 0xFFFD;
constexpr char16_t kEscapeBase = 0xDC00; // a stray byte b (0x80..0xFF) is kept as kEscapeBase + b

bool IsHighSurrogate(char16_t inUnit)
{
    return inUnit >= 0xD800 && inUnit <= 0xDBFF;
}
bool IsLowSurrogate(char16_t inUnit)
{
    return inUnit >= 0xDC00 && inUnit <= 0xDFFF;
}
// Bytes below 0x80 always decode as themselves, so escapes start at 0xDC80; the range is the lower
// part of the low surrogates.
bool IsEscapedByte(char16_t inUnit)
{
    return inUnit >= kEscapeBase + 0x80 && inUnit <= kEscapeBase + 0xFF;
}
bool IsContinuation(unsigned char inByte)
{
    return (inByte & 0xC0) == 0x80;
}

// Expects a code point up to U+10FFFF. Above U+FFFF it writes a surrogate pair: U+1F600 less
// 0x10000 is 0xF600, whose upper bits 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
void AppendCodePoint(UTF16String& ioText, char32_t inCodePoint)
{
    if (inCodePoint < 0x10000)
    {
        ioText.push_back(static_cast<char16_t>(inCodePoint));
        return;
    }
    inCodePoint -= 0x10000;
    ioText.push_back(static_cast<char16_t>(0xD800 + (inCodePoint >> 10)));
    ioText.push_back(static_cast<char16_t>(0xDC00 + (inCodePoint & 0x3FF)));
}

// The lead byte carries the top bits and each further byte six more: U+20AC becomes E2 82 AC.
// Surrogate values are not filtered here; UTF16to8 replaces or combines them beforehand.
void AppendUTF8(std::string& ioText, char32_t inCodePoint)
{
    if (inCodePoint < 0x80)
        ioText.push_back(static_cast<char>(inCodePoint));
    else if (inCodePoint < 0x800)
    {
        ioText.push_back(static_cast<char>(0xC0 | (inCodePoint >> 6)));
        ioText.push_back(static_cast<char>(0x80 | (inCodePoint & 0x3F)));
    }
    else if (inCodePoint < 0x10000)
    {
        ioText.push_back(static_cast<char>(0xE0 | (inCodePoint >> 12)));
        ioText.push_back(static_cast<char>(0x80 | ((inCodePoint >> 6) & 0x3F)));
        ioText.push_back(static_cast<char>(0x80 | (inCodePoint & 0x3F)));
    }
    else
    {
        ioText.push_back(static_cast<char>(0xF0 | (inCodePoint >> 18)));
        ioText.push_back(static_cast<char>(0x80 | ((inCodePoint >> 12) & 0x3F)));
        ioText.push_back(static_cast<char>(0x80 | ((inCodePoint >> 6) & 0x3F)));
        ioText.push_back(static_cast<char>(0x80 | (inCodePoint & 0x3F)));
    }
}

/// The length of the well-formed sequence at inText[inAt] and its code point, or 0 when the bytes there do not
/// form one (strict: no overlong forms, no surrogates, nothing above U+10FFFF).
std::size_t DecodeSequence(std::string_view inText, std::size_t inAt, char32_t& outCodePoint)
{
    const auto byte = [&](std::size_t inIndex) { return static_cast<unsigned char>(inText[inAt + inIndex]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t codePoint = 0;
    char32_t minimum = 0;
    if (lead < 0x80)
    {
        outCodePoint = lead;
        return 1;
    }
    // 0x80 to 0xBF cannot lead a sequence, 0xC0 and 0xC1 could only begin overlong forms, and 0xF5
    // upwards would exceed U+10FFFF. Each branch also notes the smallest code point that needs its
    // length.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, codePoint = lead & 0x1F, minimum = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, codePoint = lead & 0x0F, minimum = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, codePoint = lead & 0x07, minimum = 0x10000;
    else
        return 0;
    // Has to precede the loop, which reads up to inAt + length - 1. A sequence cut off by the end
    // of the text is refused as a whole.
    if (inAt + length > inText.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i)
    {
        if (!IsContinuation(byte(i)))
            return 0;
        codePoint = (codePoint << 6) | (byte(i) & 0x3F);
    }
    // Catches what the lead byte alone cannot: E0 80 AF decodes to 0x2F, below the minimum 0x800
    // and thus overlong, and ED A0 80 decodes to the surrogate 0xD800.
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    outCodePoint = codePoint;
    return length;
}

// Runs an ICU mapping that may lengthen the text. The first buffer has eight units to spare; on
// overflow ICU reports the length it needs and the second attempt uses exactly that. Ten "ß" in
// upper case need 20 units, more than the first 18, and succeed on the second pass. Any other
// failure returns the source text unchanged instead of throwing.
template <class Mapper>
UTF16String MapWithIcu(std::u16string_view inText, Mapper inMapper)
{
    if (inText.empty())
        return {};
    UTF16String result(inText.size() + 8, u'\0');
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = inMapper(result.data(), static_cast<int32_t>(result.size()), inText.data(),
                                        static_cast<int32_t>(inText.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR)
        {
            // This leaves no room for a terminator, which ICU reports as a warning; U_FAILURE does
            // not count warnings as failures.
            result.assign(static_cast<std::size_t>(length), u'\0');
            continue;
        }
        if (U_FAILURE(status))
            return UTF16String(inText);
        result.resize(static_cast<std::size_t>(length));
        return result;
    }
    return UTF16String(inText);
}

// Shared by both ParseDecimal overloads, for char and char16_t text.
template <class Char>
std::int64_t ParseDecimalUnits(std::basic_string_view<Char> inText)
{
    std::size_t at = 0;
    while (at < inText.size() && (inText[at] == ' ' || (inText[at] >= '\t' && inText[at] <= '\r')))
        ++at;
    bool negative = false;
    if (at < inText.size() && (inText[at] == '+' || inText[at] == '-'))
        negative = inText[at++] == '-';
    // Accumulated as a negative number, whose range is the larger one.
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    bool overflow = false;
    for (; at < inText.size() && inText[at] >= '0' && inText[at] <= '9'; ++at)
    {
        const int digit = static_cast<int>(inText[at] - '0');
        // Tests for overflow before multiplying, since signed overflow is undefined. At value
        // -922337203685477580 the digit 8 gives the limit -922337203685477580 and still fits,
        // reaching kMin; the digit 9 gives -922337203685477579 and is refused. Once set, the flag
        // decides the result whatever digits follow.
        if (value < (kMin + digit) / 10)
            overflow = true;
        else
            value = value * 10 - digit;
    }
    if (overflow)
        return negative ? kMin : std::numeric_limits<std::int64_t>::max();
    if (negative)
        return value;
    // kMin has no positive counterpart, so "9223372036854775808" without a minus sign is clamped
    // to the maximum here rather than negated.
    return value == kMin ? std::numeric_limits<std::int64_t>::max() : -value;
}
} // namespace

UTF16String UTF8to16(std::string_view inText)
{
    UTF16String result;
    // Enough for any input: no sequence yields more code units than it has bytes.
    result.reserve(inText.size());
    for (std::size_t at = 0; at < inText.size();)
    {
        char32_t codePoint = 0;
        const std::size_t length = DecodeSequence(inText, at, codePoint);
        if (length == 0)
        {
            // Advances by a single byte, so decoding resumes right behind it. The bytes E2 82 41
            // become 0xDCE2, 0xDC82 and "A": the letter is not swallowed by the broken sequence
            // before it.
            result.push_back(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(inText[at])));
            ++at;
            continue;
        }
        AppendCodePoint(result, codePoint);
        at += length;
    }
    return result;
}

UTF8String UTF16to8(std::u16string_view inText)
{
    UTF8String result;
    result.reserve(inText.size());
    for (std::size_t at = 0; at < inText.size(); ++at)
    {
        const char16_t unit = inText[at];
        // The pair test must come before the escape test, because the low half of a real pair can
        // lie in the escape range: 0xD83D 0xDC80 is U+1F480, not a stray byte 0x80.
        if (IsHighSurrogate(unit) && at + 1 < inText.size() && IsLowSurrogate(inText[at + 1]))
        {
            AppendUTF8(result, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (inText[at + 1] - 0xDC00));
            ++at;
        }
        else if (IsEscapedByte(unit))
            result.push_back(static_cast<char>(unit - kEscapeBase));
        else if (IsHighSurrogate(unit) || IsLowSurrogate(unit))
            AppendUTF8(result, kReplacementCharacter);
        else
            AppendUTF8(result, unit);
    }
    return result;
}

UTF16String AsciiToUTF16(std::string_view inText)
{
    UTF16String result(inText.size(), u'\0');
    // The step through unsigned char prevents sign extension where char is signed: byte 0xE9 must
    // become 0x00E9, not 0xFFE9.
    std::transform(inText.begin(), inText.end(), result.begin(),
                   [](char inChar) { return static_cast<char16_t>(static_cast<unsigned char>(inChar)); });
    return result;
}

// Works per code unit, so the length is kept and a surrogate pair turns into two question marks.
std::string UTF16ToAscii(std::u16string_view inText)
{
    std::string result(inText.size(), '\0');
    std::transform(inText.begin(), inText.end(), result.begin(),
                   [](char16_t inUnit) { return inUnit < 0x80 ? static_cast<char>(inUnit) : '?'; });
    return result;
}

UTF16String WcharToUTF16(std::wstring_view inText)
{
    UTF16String result;
    result.reserve(inText.size());
    for (const wchar_t character : inText)
    {
        const auto codePoint = static_cast<char32_t>(character);
        // AppendCodePoint does not check its argument; 0x110000, for instance, would come out with
        // 0xDC00 in place of a high surrogate.
        const bool valid = codePoint <= 0x10FFFF && !(codePoint >= 0xD800 && codePoint <= 0xDFFF);
        AppendCodePoint(result, valid ? codePoint : kReplacementCharacter);
    }
    return result;
}

UTF16String AsciiToUpper(std::u16string_view inText)
{
    UTF16String result(inText);
    for (char16_t& unit : result)
        if (unit >= u'a' && unit <= u'z')
            unit = static_cast<char16_t>(unit - u'a' + u'A');
    return result;
}

UTF16String AsciiToLower(std::u16string_view inText)
{
    UTF16String result(inText);
    for (char16_t& unit : result)
        if (unit >= u'A' && unit <= u'Z')
            unit = static_cast<char16_t>(unit - u'A' + u'a');
    return result;
}

std::string AsciiToLower(std::string_view inText)
{
    std::string result(inText);
    for (char& byte : result)
        if (byte >= 'A' && byte <= 'Z')
            byte = static_cast<char>(byte - 'A' + 'a');
    return result;
}

UTF16String ToUpperCase(std::u16string_view inText)
{
    return MapWithIcu(
        inText, [](UChar* outText, int32_t inCapacity, const UChar* inSource, int32_t inLength, UErrorCode* outStatus) {
            return u_strToUpper(outText, inCapacity, inSource, inLength, "", outStatus);
        });
}

UTF16String FoldCase(std::u16string_view inText)
{
    return MapWithIcu(
        inText, [](UChar* outText, int32_t inCapacity, const UChar* inSource, int32_t inLength, UErrorCode* outStatus) {
            return u_strFoldCase(outText, inCapacity, inSource, inLength, U_FOLD_CASE_DEFAULT, outStatus);
        });
}

// Equal texts may differ in length ("straße" has 6 units, "STRASSE" 7), so comparing sizes first
// would be wrong. Both texts are folded anew on each call.
bool EqualsIgnoringCase(std::u16string_view inLeft, std::u16string_view inRight)
{
    return FoldCase(inLeft) == FoldCase(inRight);
}

void ToNumericCase(UTF16String& ioText)
{
    for (char16_t& unit : ioText)
    {
        // Working on single units, this leaves digits outside the Basic Multilingual Plane as they
        // are.
        if (unit < 0x80 || IsHighSurrogate(unit) || IsLowSurrogate(unit))
            continue;
        // U+0663 (Arabic-Indic three) becomes "3", while a superscript two is not in the decimal
        // digit category and stays.
        if (u_charType(unit) == U_DECIMAL_DIGIT_NUMBER)
        {
            const int32_t digit = u_charDigitValue(unit);
            if (digit >= 0 && digit <= 9)
                unit = static_cast<char16_t>(u'0' + digit);
        }
    }
}

UTF16String FormatInteger(std::int64_t inValue)
{
    // The longest results, the smallest signed and the largest unsigned 64-bit number, take 20
    // characters, so to_chars cannot run out of room.
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, inValue).ptr;
    return AsciiToUTF16(std::string_view(text, static_cast<std::size_t>(end - text)));
}

UTF16String FormatUnsigned(std::uint64_t inValue)
{
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, inValue).ptr;
    return AsciiToUTF16(std::string_view(text, static_cast<std::size_t>(end - text)));
}

std::int64_t ParseDecimal(std::u16string_view inText)
{
    return ParseDecimalUnits(inText);
}

std::int64_t ParseDecimal(std::string_view inText)
{
    return ParseDecimalUnits(inText);
}

// Prints with snprintf, then pads, groups and cuts the text: 1234.5 with two fraction digits and
// grouping gives "1,234.50". NaN and the infinities return early, without padding or the length
// limit.
UTF16String NumberToString(double inValue, int inMinimumIntegerDigits, int inFractionDigits, std::uint32_t inFlags,
                           std::size_t inMaximumLength)
{
    if (std::isnan(inValue))
        return u"NaN";
    if (std::isinf(inValue))
        return inValue < 0 ? u"-Infinity" : u"Infinity";
    // The clamp also keeps the text within the buffer: the largest double has 309 integer digits,
    // which with sign, point and 17 fraction digits makes 328 characters.
    const int fractionDigits = std::clamp(inFractionDigits, 0, 17);
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", fractionDigits, inValue);
    std::string text(buffer);

    const bool negative = !text.empty() && text.front() == '-';
    std::string digits = negative ? text.substr(1) : text;
    const std::size_t point = digits.find('.');
    std::string integerPart = digits.substr(0, point);
    const std::string fractionPart = point == std::string::npos ? std::string() : digits.substr(point);

    // Padding comes before grouping, so added zeros are grouped too and commas do not count as
    // digits: 7 with a minimum of 4 becomes "0,007".
    if (static_cast<int>(integerPart.size()) < inMinimumIntegerDigits)
        integerPart.insert(0, static_cast<std::size_t>(inMinimumIntegerDigits) - integerPart.size(), '0');
    // Going from right to left keeps the remaining positions valid: "1234567" turns into
    // "1234,567" and then "1,234,567".
    if (inFlags & kNumberFormatGroupThousands)
        for (std::size_t at = integerPart.size(); at > 3; at -= 3)
            integerPart.insert(at - 3, 1, ',');

    // "-0.00" reads as a negative number that the text does not show.
    const bool allZero = std::all_of(text.begin(), text.end(), [](char c) { return c == '-' || c == '.' || c == '0'; });
    // The zero test looks at the rounded text, not the value: -0.004 with two fraction digits
    // prints as "0.00".
    std::string result = (negative && !allZero ? "-" : "") + integerPart + fractionPart;
    if (result.size() > inMaximumLength)
        result.resize(inMaximumLength);
    return AsciiToUTF16(result);
}
} // namespace noxcore::utility
