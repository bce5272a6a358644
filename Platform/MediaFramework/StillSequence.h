#pragma once
// A still sequence: still images of one folder that an importer plays as the frames of one clip. It is either
// numeric (the files prefix + number + suffix for every number of a range, "shot_0001.tif" to "shot_0250.tif") or
// alphabetical (a list of names, played in the list's order). A sequence of type kStillSequenceType_None stands
// for a single file: it has no frames and is what an importer of an ordinary file holds.
//
// A sequence is fixed when it is made: it notes then the state of its member files on disk (GetModificationState),
// so that a sequence made later over changed files compares unequal. Immutable, so any thread may use one; holders
// share it through boost::shared_ptr.
#include "Core/Export.h"
#include "Core/FileSupport.h"
#include "Core/Guid.h"
#include "Core/Text.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <vector>

namespace MF
{
enum StillSequenceType : std::int32_t
{
    kStillSequenceType_None = 0,
    kStillSequenceType_Numeric = 1,
    kStillSequenceType_Alphabetical = 2,
};

/// The longest run of digits that names a frame: nine decimal digits always fit a signed 32-bit number.
constexpr std::size_t kMaximumFrameNumberDigits = 9;

/// A file name split at its number: prefix + digits + suffix.
struct NumberedName
{
    UTF16String prefix;
    UTF16String digits;
    UTF16String suffix;
};

/// Splits a name (without extension, as callers pass it) at its last run of the decimal digits "0" to "9", taking
/// at most kMaximumFrameNumberDigits of them from the end of the run; "a1234567890" gives "a1", "234567890", "".
/// False, with the whole name as prefix, when the name holds no digit.
NOX_PLATFORM_API bool SplitTrailingNumber(const UTF16String& inName, NumberedName& outName);

class NOX_PLATFORM_API StillSequence
{
public:
    /// Type none: no frames.
    StillSequence() = default;
    /// The numbered run that begins at inFileName in inFolder: inFileName and the files that follow it with the
    /// number raised by one each time (written with at least as many digits), up to the first that is missing.
    /// A name whose part before the extension carries no number gives type none.
    StillSequence(const UTF16String& inFolder, const UTF16String& inFileName);
    /// An alphabetical sequence of the names, in the given order.
    StillSequence(const noxcore::filesupport::Dir& inFolder, std::vector<UTF16String> inNames);
    /// A numeric sequence of the numbers inFirst to inLast. With inZeroPadded each number is written with at least
    /// inDigitCount digits, padded with "0"; otherwise as it is. inLast below inFirst gives no frames.
    StillSequence(const noxcore::filesupport::Dir& inFolder, const UTF16String& inPrefix, const UTF16String& inSuffix,
                  std::int32_t inFirst, std::int32_t inLast, std::int32_t inDigitCount, bool inZeroPadded);

    /// A new sequence of type none, for holders that need one where an ordinary file has none.
    static boost::shared_ptr<StillSequence> MakeDefaultStillSequencePtr();

    StillSequenceType GetStillSequenceType() const { return mType; }
    std::int32_t GetNumberOfFrames() const;
    /// The path of frame inIndex (0 is the first). False, with outPath untouched, for an index out of range.
    bool GenerateNthFileName(std::int32_t inIndex, UTF16String& outPath) const;
    /// What the member files were like when the sequence was made (which exist, their sizes, modification times
    /// and identities); the null Guid for type none.
    const noxcore::utility::Guid& GetModificationState() const { return mModificationState; }

    /// The folder with a trailing separator.
    const UTF16String& GetFolder() const { return mFolder; }
    std::int32_t GetFirstNumber() const { return mFirst; }
    std::int32_t GetLastNumber() const { return mLast; }
    bool IsZeroPadded() const { return mZeroPadded; }

private:
    UTF16String NumberedFileName(std::int64_t inNumber) const;
    void NoteModificationState();

    StillSequenceType mType = kStillSequenceType_None;
    UTF16String mFolder;
    // Numeric sequences.
    UTF16String mPrefix;
    UTF16String mSuffix;
    std::int32_t mFirst = 0;
    std::int32_t mLast = -1;
    std::int32_t mDigitCount = 0;
    bool mZeroPadded = false;
    // Alphabetical sequences.
    std::vector<UTF16String> mNames;

    noxcore::utility::Guid mModificationState;
};
} // namespace MF
