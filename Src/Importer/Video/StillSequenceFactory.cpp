/*
 * Builds still sequences from the files of a folder, either every file with the chosen file's
 * extension in name order, or the files that fit the number pattern of the chosen name. The
 * numeric path parses that name into a pattern, tests the candidates against it and keeps only the
 * lowest and highest number found. Both paths finish in one helper that turns an allocation
 * failure into a result code.
 */
#include "ML/Inc/Importer/StillSequenceFactory.h"

#include "Foundation/PathUtils.h"
#include "ML/Inc/Importer/NumericFileNameParser.h"

#include <algorithm>
#include <limits>
#include <new>

namespace ML
{
namespace
{
// Folds only ASCII letters and leaves other code units alone, so the result does not depend on a
// locale.
char16_t LowerAToZ(char16_t inUnit)
{
    return inUnit >= u'A' && inUnit <= u'Z' ? static_cast<char16_t>(inUnit - u'A' + u'a') : inUnit;
}

UTF16String LoweredExtension(const UTF16String& inName)
{
    UTF16String extension = ZEP::PathUtils::GetExtensionPart(inName);
    std::transform(extension.begin(), extension.end(), extension.begin(), LowerAToZ);
    return extension;
}

std::vector<UTF16String> FolderFileNames(const noxcore::filesupport::Dir& inFolder)
{
    std::vector<UTF16String> names;
    for (auto file = inFolder.BeginFiles(); file != inFolder.EndFiles(); ++file)
        names.push_back(file->GetName());
    return names;
}

/// What the chosen name of a numeric sequence fixes about its members.
struct MemberPattern
{
    UTF16String prefix;
    UTF16String suffix;
    // Matching reads this only when zeroPadded is set, as the least number of digits.
    std::int32_t digitCount = 0;
    bool zeroPadded = false;
};

/// The member's number, when the name is one: the pattern's prefix and suffix around decimal digits (leading
/// zeros and length as the pattern asks), and a number that fits 32 bits.
bool ReadMemberNumber(const UTF16String& inName, const MemberPattern& inPattern, std::int32_t& outNumber)
{
    // The size test leaves at least one digit and keeps prefix and suffix from overlapping. With
    // prefix "ab" and suffix "b.png", the name "ab.png" passes both other tests, but its 6 units
    // are not more than 2 + 5.
    if (inName.size() <= inPattern.prefix.size() + inPattern.suffix.size() || !inName.starts_with(inPattern.prefix) ||
        !inName.ends_with(inPattern.suffix))
        return false;
    const std::u16string_view middle = std::u16string_view(inName).substr(
        inPattern.prefix.size(), inName.size() - inPattern.prefix.size() - inPattern.suffix.size());
    if (!std::all_of(middle.begin(), middle.end(), [](char16_t inUnit) { return inUnit >= u'0' && inUnit <= u'9'; }))
        return false;
    if (inPattern.zeroPadded)
    {
        const std::size_t digitCount = static_cast<std::size_t>(inPattern.digitCount);
        // With a digit count of 3, "007" and "1000" pass, "07" is too short, and "0007" fails
        // because a longer number may not start with zero. Each number thus has one spelling.
        if (middle.size() < digitCount || (middle.size() > digitCount && middle.front() == u'0'))
            return false;
    }
    std::int64_t number = 0;
    for (const char16_t digit : middle)
    {
        number = number * 10 + (digit - u'0');
        // Testing after each digit keeps the 64-bit value from overflowing, however many digits
        // the name has.
        if (number > std::numeric_limits<std::int32_t>::max())
            return false;
    }
    outNumber = static_cast<std::int32_t>(number);
    return true;
}

template <class... Arguments>
noxcore::Result StoreNewSequence(boost::shared_ptr<MF::StillSequence>& outSequence, Arguments&&... inArguments)
{
    try
    {
        // The object is built before reset takes it, so a failure leaves outSequence as it was.
        // Exceptions other than bad_alloc pass through to the caller.
        outSequence.reset(new MF::StillSequence(std::forward<Arguments>(inArguments)...));
    }
    catch (const std::bad_alloc&)
    {
        return kResultNoMemoryForSequence;
    }
    return noxcore::kResultSuccess;
}
} // namespace

bool StillSequenceFactory::StillNameLess(const UTF16String& inLeft, const UTF16String& inRight)
{
    // Names are compared unit by unit and not by numeric value, so "img10" sorts before "Img2".
    // Names that differ only in ASCII case count as equal.
    return std::lexicographical_compare(inLeft.begin(), inLeft.end(), inRight.begin(), inRight.end(),
                                        [](char16_t inA, char16_t inB) { return LowerAToZ(inA) < LowerAToZ(inB); });
}

noxcore::Result StillSequenceFactory::MakeAlphabeticalStillSequence(const noxcore::filesupport::Dir& inFolder,
                                                                    const UTF16String& inFileName,
                                                                    boost::shared_ptr<MF::StillSequence>& outSequence)
{
    const UTF16String extension = LoweredExtension(inFileName);
    if (extension.empty())
        return kResultStillNameNoExtension;

    std::vector<UTF16String> names;
    // The loop owns the list it walks, so matching names can be moved out of it.
    for (UTF16String& name : FolderFileNames(inFolder))
        if (LoweredExtension(name) == extension)
            names.push_back(std::move(name));
    if (names.empty())
        return kResultNoStillsInSequence;

    std::sort(names.begin(), names.end(), StillNameLess);
    return StoreNewSequence(outSequence, inFolder, std::move(names));
}

noxcore::Result StillSequenceFactory::MakeNumericStillSequence(const noxcore::filesupport::Dir& inFolder,
                                                               const UTF16String& inFileName,
                                                               const std::vector<UTF16String>& inCandidates,
                                                               boost::shared_ptr<MF::StillSequence>& outSequence)
{
    bool numbered = false;
    MemberPattern pattern;
    std::int32_t number = 0;
    NumericFileNameParser::ParseFileName(inFileName, numbered, pattern.prefix, pattern.suffix, number,
                                         pattern.digitCount, pattern.zeroPadded);
    if (!numbered)
        return kResultStillNameNotNumbered;

    // An empty candidate list means the whole folder; otherwise only the given names are
    // considered.
    const std::vector<UTF16String> candidates = inCandidates.empty() ? FolderFileNames(inFolder) : inCandidates;
    bool found = false;
    // These starting values let the first match set both ends, since member numbers are not
    // negative.
    std::int32_t first = std::numeric_limits<std::int32_t>::max();
    std::int32_t last = 0;
    for (const UTF16String& candidate : candidates)
    {
        std::int32_t member = 0;
        if (!ReadMemberNumber(candidate, pattern, member))
            continue;
        found = true;
        first = std::min(first, member);
        last = std::max(last, member);
    }
    if (!found)
        return kResultNoStillsInSequence;

    // Only the range is handed on: members 3, 5 and 9 give a sequence from 3 to 9.
    return StoreNewSequence(outSequence, inFolder, pattern.prefix, pattern.suffix, first, last, pattern.digitCount,
                            pattern.zeroPadded);
}
} // namespace ML
