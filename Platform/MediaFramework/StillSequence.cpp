/*
 * Works out the frame paths of a still sequence and fingerprints the files behind them.
 * Constructors that yield a numeric or alphabetical sequence call NoteModificationState last,
 * because the hash is built from the fields they set. NumberedFileName alone turns a number into a
 * name: probing a run, looking up a frame and matching folder entries all go through it, so they
 * agree on padding and sign.
 */
#include "MediaFramework/StillSequence.h"

#include "Foundation/MixHash.h"
#include "Foundation/PathUtils.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace MF
{
namespace
{
// Accepts ASCII digits only, because DigitsValue subtracts u'0' from each unit.
bool IsDigit(char16_t inUnit)
{
    return inUnit >= u'0' && inUnit <= u'9';
}

// Has no overflow check: callers pass digits only, at most kMaximumFrameNumberDigits + 1 of them,
// which fits 64 bits easily.
std::int64_t DigitsValue(std::u16string_view inDigits)
{
    std::int64_t value = 0;
    for (const char16_t unit : inDigits)
        value = value * 10 + (unit - u'0');
    return value;
}

/// Mixes what identifies one state of a file: whether it exists, its size, modification time and identity.
void MixInFileState(ZEP::MixHash& ioHash, const UTF16String& inPath)
{
    ZEP::PathUtils::FileTimes times;
    const bool exists = noxcore::Succeeded(ZEP::PathUtils::GetFileTimes(inPath, times));
    // Mixed in before the early return, so a missing file also leaves its mark on the hash.
    ioHash.MixInValue(static_cast<std::uint8_t>(exists));
    if (!exists)
        return;
    ioHash.MixInValue(times.size);
    ioHash.MixInValue(times.modified.seconds);
    ioHash.MixInValue(times.modified.nanoseconds);
    ioHash.MixInValue(times.changed.seconds);
    ioHash.MixInValue(times.changed.nanoseconds);
    ioHash.MixInValue(times.device);
    ioHash.MixInValue(times.inode);
}
} // namespace

bool SplitTrailingNumber(const UTF16String& inName, NumberedName& outName)
{
    outName = NumberedName{};
    std::size_t end = inName.size();
    // Skips what follows the last digit: "shot_12b" stops with end at 7, the next loop takes start
    // to 5, and the split is "shot_", "12", "b".
    while (end > 0 && !IsDigit(inName[end - 1]))
        --end;
    if (end == 0)
    {
        outName.prefix = inName;
        return false;
    }
    std::size_t start = end;
    while (start > 0 && IsDigit(inName[start - 1]) && end - start < kMaximumFrameNumberDigits)
        --start;
    outName.prefix = inName.substr(0, start);
    outName.digits = inName.substr(start, end - start);
    outName.suffix = inName.substr(end);
    return true;
}

StillSequence::StillSequence(const UTF16String& inFolder, const UTF16String& inFileName)
{
    NumberedName name;
    if (!SplitTrailingNumber(ZEP::PathUtils::GetFilePart(inFileName), name))
        return;
    mType = kStillSequenceType_Numeric;
    mFolder = noxcore::filesupport::Dir(inFolder).GetPath();
    mPrefix = name.prefix;
    mSuffix = name.suffix + ZEP::PathUtils::GetExtensionPart(inFileName);
    mFirst = static_cast<std::int32_t>(DigitsValue(name.digits));
    mDigitCount = static_cast<std::int32_t>(name.digits.size());
    mZeroPadded = true; // at least as many digits as the first name has
    // Starts as an empty run, so the loop probes the named file too; if that is missing, the
    // sequence is numeric with no frames.
    mLast = mFirst - 1;
    // The limit is tested first, so ++mLast cannot overflow. From "shot_0099.tif" this probes
    // 0099, 0100 and so on, and stops at the first gap.
    while (mLast < std::numeric_limits<std::int32_t>::max() &&
           ZEP::PathUtils::ExistsOnDisk(mFolder + NumberedFileName(std::int64_t{mLast} + 1)))
        ++mLast;
    NoteModificationState();
}

StillSequence::StillSequence(const noxcore::filesupport::Dir& inFolder, std::vector<UTF16String> inNames)
    : mType(kStillSequenceType_Alphabetical), mFolder(inFolder.GetPath()), mNames(std::move(inNames))
{
    NoteModificationState();
}

StillSequence::StillSequence(const noxcore::filesupport::Dir& inFolder, const UTF16String& inPrefix,
                             const UTF16String& inSuffix, std::int32_t inFirst, std::int32_t inLast,
                             std::int32_t inDigitCount, bool inZeroPadded)
    : mType(kStillSequenceType_Numeric), mFolder(inFolder.GetPath()), mPrefix(inPrefix), mSuffix(inSuffix),
      mFirst(inFirst), mLast(inLast), mDigitCount(inDigitCount), mZeroPadded(inZeroPadded)
{
    NoteModificationState();
}

boost::shared_ptr<StillSequence> StillSequence::MakeDefaultStillSequencePtr()
{
    return boost::shared_ptr<StillSequence>(new StillSequence());
}

std::int32_t StillSequence::GetNumberOfFrames() const
{
    switch (mType)
    {
    case kStillSequenceType_Numeric:
    {
        // Counted in 64 bits, since a range with a negative first number can exceed 32: 0 to -1
        // gives 0, and the full 32-bit range is clamped to the maximum.
        const std::int64_t count = std::int64_t{mLast} - mFirst + 1;
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(count, 0, std::numeric_limits<std::int32_t>::max()));
    }
    case kStillSequenceType_Alphabetical:
        return static_cast<std::int32_t>(
            std::min<std::size_t>(mNames.size(), std::numeric_limits<std::int32_t>::max()));
    case kStillSequenceType_None:
        break;
    }
    return 0;
}

bool StillSequence::GenerateNthFileName(std::int32_t inIndex, UTF16String& outPath) const
{
    // Type none has no frames and so always fails here, which leaves only numeric sequences for
    // the else branch.
    if (inIndex < 0 || inIndex >= GetNumberOfFrames())
        return false;
    if (mType == kStillSequenceType_Alphabetical)
        outPath = mFolder + mNames[static_cast<std::size_t>(inIndex)];
    else
        outPath = mFolder + NumberedFileName(std::int64_t{mFirst} + inIndex);
    return true;
}

UTF16String StillSequence::NumberedFileName(std::int64_t inNumber) const
{
    // The magnitude is taken in unsigned arithmetic, which holds for the lowest value too. Padding
    // counts digits without the sign: -5 with a digit count of 3 gives "-005".
    const bool negative = inNumber < 0;
    UTF16String digits = noxcore::utility::FormatUnsigned(negative ? 0 - static_cast<std::uint64_t>(inNumber)
                                                                   : static_cast<std::uint64_t>(inNumber));
    if (mZeroPadded && mDigitCount > 0 && digits.size() < static_cast<std::size_t>(mDigitCount))
        digits.insert(0, static_cast<std::size_t>(mDigitCount) - digits.size(), u'0');
    return mPrefix + (negative ? u"-" : u"") + digits + mSuffix;
}

void StillSequence::NoteModificationState()
{
    ZEP::MixHash hash;
    hash.MixInText("StillSequenceModificationState");
    hash.MixInValue(static_cast<std::int32_t>(mType));
    if (mType == kStillSequenceType_Alphabetical)
    {
        // Names go in by list order, so the same files in another order give another state.
        for (const UTF16String& name : mNames)
        {
            hash.MixInUTF16(name);
            MixInFileState(hash, mFolder + name);
        }
    }
    else
    {
        // The members that exist, found by one walk of the folder: a range may be far larger than the folder.
        std::vector<std::pair<std::int64_t, UTF16String>> members;
        const noxcore::filesupport::Dir folder(mFolder);
        for (auto file = folder.BeginFiles(); file != folder.EndFiles(); ++file)
        {
            const UTF16String& name = file->GetName();
            // The length test also keeps prefix and suffix from overlapping: with "a1" and "1b",
            // the name "a1b" passes both other tests, but the length of the middle would wrap
            // below zero.
            if (name.size() <= mPrefix.size() + mSuffix.size() || !name.starts_with(mPrefix) ||
                !name.ends_with(mSuffix))
                continue;
            const std::u16string_view middle =
                std::u16string_view(name).substr(mPrefix.size(), name.size() - mPrefix.size() - mSuffix.size());
            // One digit more than the split allows, as a 32-bit number can have ten; the bound
            // also keeps DigitsValue from overflowing.
            if (middle.size() > kMaximumFrameNumberDigits + 1 || !std::all_of(middle.begin(), middle.end(), IsDigit))
                continue;
            const std::int64_t number = DigitsValue(middle);
            // Writing the number back rejects other spellings: with four padded digits
            // "shot_012.tif" reads as 12, but its frame is "shot_0012.tif".
            if (number < mFirst || number > mLast || NumberedFileName(number) != name)
                continue;
            members.emplace_back(number, name);
        }
        // A folder walk promises no order, so sorting by number keeps the hash the same for
        // unchanged files.
        std::sort(members.begin(), members.end());
        for (const auto& [number, name] : members)
        {
            hash.MixInValue(number);
            MixInFileState(hash, mFolder + name);
        }
    }
    mModificationState = ZEP::MixHashToGuid(hash);
}
} // namespace MF
