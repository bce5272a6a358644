/*
 * Splits the name part of a path around its trailing number and reports the number's value, digit
 * count and leading zero. The flag and the numeric results are reset first, so a name without a
 * number leaves them cleared.
 */
#include "ML/Inc/Importer/NumericFileNameParser.h"

#include "Foundation/PathUtils.h"
#include "MediaFramework/StillSequence.h"

namespace ML
{
void NumericFileNameParser::ParseFileName(const UTF16String& inPath, bool& outIsNumbered, UTF16String& outPrefix,
                                          UTF16String& outSuffix, std::int32_t& outNumber, std::int32_t& outDigitCount,
                                          bool& outHasLeadingZero)
{
    outIsNumbered = false;
    outNumber = 0;
    outDigitCount = 0;
    outHasLeadingZero = false;

    UTF16String fullName = ZEP::PathUtils::GetFullFilePart(inPath);
    noxcore::utility::ToNumericCase(fullName);
    const UTF16String name = ZEP::PathUtils::GetFilePart(fullName);
    // This return comes before outPrefix and outSuffix are written, so they keep the caller's
    // values.
    if (name.empty())
        return;

    MF::NumberedName parts;
    const bool numbered = MF::SplitTrailingNumber(name, parts);
    outPrefix = parts.prefix;
    outSuffix = parts.suffix;
    if (!numbered)
        return;

    // Only a numbered name gets its extension added to the suffix.
    outSuffix += ZEP::PathUtils::GetExtensionPart(fullName);
    // At most nine digits: the number always fits.
    std::int32_t number = 0;
    // The digits "042" give 0, 4, then 42, with a digit count of 3.
    for (const char16_t digit : parts.digits)
        number = number * 10 + (digit - u'0');
    outNumber = number;
    outDigitCount = static_cast<std::int32_t>(parts.digits.size());
    outHasLeadingZero = parts.digits.front() == u'0';
    outIsNumbered = true;
}
} // namespace ML
