/*
 * Steps, counts and builds file paths that carry a decimal number just before the extension.
 * SplitName finds the bounds of the name, AddToDigits does the arithmetic on the digit text
 * itself, and PadDigits restores the width, so the number need not fit an integer type.
 * CountNumberedStillsFrames drives IncrementFilePath from one path to the next until one is absent
 * on disk. No state is kept between calls.
 */
#include "ML/Inc/Importer/NumberedStills.h"

#include "Foundation/PathUtils.h"

#include <algorithm>
#include <limits>
#include <string>

namespace ML
{
namespace
{
bool IsDigit(char16_t inUnit)
{
    return inUnit >= u'0' && inUnit <= u'9';
}

bool IsBlank(char16_t inUnit)
{
    return inUnit == u' ' || (inUnit >= u'\t' && inUnit <= u'\r');
}

/// Where the file name begins (one past the last separator) and where its extension begins (its last dot, when
/// the dot lies inside the name and does not begin it; else the end of the path).
struct NameParts
{
    std::size_t nameStart = 0;
    std::size_t extensionStart = 0;
};

NameParts SplitName(const UTF16String& inPath)
{
    NameParts parts;
    const std::size_t separator = inPath.rfind(ZEP::PathUtils::kSeparator);
    parts.nameStart = separator == UTF16String::npos ? 0 : separator + 1;
    const std::size_t dot = inPath.rfind(u'.');
    parts.extensionStart = dot != UTF16String::npos && dot > parts.nameStart ? dot : inPath.size();
    return parts;
}

/// Decimal digits (empty reads as 0) plus a step, as decimal text without leading zeros. False when the sum is
/// negative.
bool AddToDigits(std::u16string_view inDigits, std::int32_t inStep, UTF16String& outSum)
{
    // Work least significant digit first.
    std::string number(inDigits.rbegin(), inDigits.rend());
    for (char& digit : number)
        digit = static_cast<char>(digit - '0');
    // Negating in unsigned 64-bit arithmetic also works for the smallest step: -2147483648 becomes
    // 2147483648.
    std::uint64_t magnitude = inStep < 0 ? 0 - static_cast<std::uint64_t>(static_cast<std::int64_t>(inStep))
                                         : static_cast<std::uint64_t>(inStep);
    if (inStep >= 0)
    {
        for (std::size_t i = 0; magnitude > 0; ++i)
        {
            if (i == number.size())
                number.push_back(0);
            // The carry is folded into what is left of the step: 99 + 1 gives digit 0 and
            // magnitude 1 twice, then a pushed third digit takes the 1, for 100.
            const std::uint64_t sum = static_cast<std::uint64_t>(number[i]) + magnitude % 10;
            number[i] = static_cast<char>(sum % 10);
            magnitude = magnitude / 10 + sum / 10;
        }
    }
    else
    {
        std::uint64_t borrow = 0;
        for (std::size_t i = 0; i < number.size(); ++i)
        {
            const std::int64_t difference = static_cast<std::int64_t>(number[i]) -
                                            static_cast<std::int64_t>(magnitude % 10) -
                                            static_cast<std::int64_t>(borrow);
            magnitude /= 10;
            borrow = difference < 0 ? 1 : 0;
            number[i] = static_cast<char>(difference + (difference < 0 ? 10 : 0));
        }
        // Anything left past the top digit means the step was larger than the number; empty digits
        // with a negative step end here too.
        if (borrow != 0 || magnitude != 0)
            return false;
    }
    while (number.size() > 1 && number.back() == 0)
        number.pop_back();
    if (number.empty())
        number.push_back(0);
    outSum.clear();
    for (auto digit = number.rbegin(); digit != number.rend(); ++digit)
        outSum.push_back(static_cast<char16_t>(u'0' + *digit));
    return true;
}

UTF16String PadDigits(UTF16String inDigits, std::size_t inWidth)
{
    if (inDigits.size() < inWidth)
        inDigits.insert(0, inWidth - inDigits.size(), u'0');
    return inDigits;
}

// Zero counts as no digits, so a width taken from it pads nothing; -120 gives 3.
std::size_t DecimalDigitCount(std::int32_t inValue)
{
    std::size_t digits = 0;
    for (std::int64_t magnitude = inValue < 0 ? -std::int64_t{inValue} : inValue; magnitude > 0; magnitude /= 10)
        ++digits;
    return digits;
}
} // namespace

UTF16String IntToUTF16String(std::int32_t inValue)
{
    return noxcore::utility::FormatInteger(inValue);
}

// Text after the digits is ignored, so " -42b" gives -42. Missing digits and values outside 32
// bits give 0, which a caller cannot tell from a real zero.
std::int32_t UTF16StringToInt(const UTF16String& inText)
{
    std::size_t at = 0;
    while (at < inText.size() && IsBlank(inText[at]))
        ++at;
    bool negative = false;
    if (at < inText.size() && (inText[at] == u'-' || inText[at] == u'+'))
        negative = inText[at++] == u'-';
    if (at == inText.size() || !IsDigit(inText[at]))
        return 0;
    std::int64_t value = 0;
    for (; at < inText.size() && IsDigit(inText[at]); ++at)
    {
        value = value * 10 + (inText[at] - u'0');
        // The extra 1 lets 2147483648 through for a minus sign to turn into the smallest value;
        // without the minus, the range check below rejects it.
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1)
            return 0;
    }
    value = negative ? -value : value;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return 0;
    return static_cast<std::int32_t>(value);
}

bool NumberedStills::IsIncrementalFilePath(const UTF16String& inPath)
{
    const NameParts parts = SplitName(inPath);
    // The first test keeps the index inside the name, and for an empty path stops it from going
    // below zero.
    return parts.extensionStart > parts.nameStart && IsDigit(inPath[parts.extensionStart - 1]);
}

// Stepping "0009" by 1 gives "0010", and "99" grows to "100". A name without trailing digits
// counts as 0, so "shot" becomes "shot1". When the result is false, outPath is empty, except that
// a step of 0 copies the path.
bool NumberedStills::IncrementFilePath(const UTF16String& inPath, UTF16String& outPath, std::int32_t inStep)
{
    if (inStep == 0)
    {
        outPath = inPath;
        return false;
    }
    outPath.clear();
    const NameParts parts = SplitName(inPath);
    const std::u16string_view work = std::u16string_view(inPath).substr(0, parts.extensionStart);

    // The unit before the digits: inside the file name, or the separator in front of it. The path's very first
    // unit is never taken for it.
    const std::size_t lowest = parts.nameStart > 0 ? parts.nameStart - 1 : 1;
    std::size_t boundary = work.size();
    for (std::size_t i = work.size(); i-- > lowest;)
    {
        if (!IsDigit(work[i]))
        {
            boundary = i;
            break;
        }
    }
    if (boundary == work.size())
        return false;

    const std::u16string_view digits = work.substr(boundary + 1);
    UTF16String sum;
    if (!AddToDigits(digits, inStep, sum))
        return false;
    outPath =
        UTF16String(work.substr(0, boundary + 1)) + PadDigits(sum, digits.size()) + inPath.substr(parts.extensionStart);
    return true;
}

// Counts upward from the given file and stops at the first gap: with 0007, 0008 and 0010 on disk,
// starting at 0007 gives 2. Lower numbers are not looked for.
std::int32_t NumberedStills::CountNumberedStillsFrames(const UTF16String& inPath)
{
    if (!ZEP::PathUtils::ExistsOnDisk(inPath))
        return 0;
    if (!IsIncrementalFilePath(inPath))
        return 1;
    std::int32_t count = 1;
    UTF16String next;
    IncrementFilePath(inPath, next, 1);
    while (count < std::numeric_limits<std::int32_t>::max() && ZEP::PathUtils::ExistsOnDisk(next))
    {
        ++count;
        // The copy is needed because IncrementFilePath clears its output before it reads its
        // input; passing next as both would lose the path.
        const UTF16String current = next;
        IncrementFilePath(current, next, 1);
    }
    return count;
}

// The sign stands outside the padded width, which comes from inMaxNumber: with a maximum of 100, 7
// gives "007" and -7 gives "-007". A number longer than the maximum is not cut.
void NumberedStills::GenerateNumberedFileName(const UTF16String& inPath, std::int32_t inNumber,
                                              std::int32_t inMaxNumber, UTF16String& outPath)
{
    const bool negative = inNumber < 0;
    const UTF16String digits = noxcore::utility::FormatUnsigned(
        negative ? static_cast<std::uint64_t>(-std::int64_t{inNumber}) : static_cast<std::uint64_t>(inNumber));
    outPath = ZEP::PathUtils::GetFullDirectoryPart(inPath) + ZEP::PathUtils::GetFilePart(inPath) +
              (negative ? u"-" : u"") + PadDigits(digits, DecimalDigitCount(inMaxNumber)) +
              ZEP::PathUtils::GetExtensionPart(inPath);
}
} // namespace ML
