#pragma once
// Numbered stills: image files whose names end in a decimal number before the extension (shot_0001.tif,
// shot_0002.tif, ...) and that an importer plays as the frames of one clip. These functions step, count and build
// such paths. They keep no state; any thread.
//
// Only the last component of a path counts: a dot or a number in a folder name is never taken for the extension
// or the frame number, so a copy or delete that walks the frames never reaches a file of another folder.
#include "IntakeHub/Export.h"

#include "Core/Text.h"

#include <cstdint>

namespace ML
{
/// Decimal text of a number ("-12").
INTAKEHUB_API UTF16String IntToUTF16String(std::int32_t inValue);
/// The number at the start of a text, after blanks: an optional sign and digits. 0 when there is none or when it
/// does not fit 32 bits.
INTAKEHUB_API std::int32_t UTF16StringToInt(const UTF16String& inText);

class INTAKEHUB_API NumberedStills
{
public:
    /// Whether the file name without its extension ends in a decimal digit.
    static bool IsIncrementalFilePath(const UTF16String& inPath);

    /// outPath = inPath with the digits that end the file name (before its extension) raised by inStep and
    /// written with at least as many digits as before, padded with "0": img_009.jpg + 1 gives img_010.jpg, and
    /// img_999.jpg + 1 gives img_1000.jpg. A name without digits there counts from 0: cover.jpg + 1 gives
    /// cover1.jpg. The digits are added on as text, so a number of any length steps exactly.
    /// A step of 0 copies the path and answers false. False with an empty outPath when the number would fall
    /// below 0, or when the path has no unit before its file name's digits.
    static bool IncrementFilePath(const UTF16String& inPath, UTF16String& outPath, std::int32_t inStep);

    /// The run of consecutive numbered files that begins at the path: 0 when the path does not exist, 1 when it
    /// is not numbered, else 1 plus the files that follow, each with its number one higher, up to the first that
    /// is missing.
    static std::int32_t CountNumberedStillsFrames(const UTF16String& inPath);

    /// The path with inNumber appended to the file name before its extension, padded with "0" to as many digits
    /// as inMaxNumber has (none for 0): (/x/shot.jpg, 7, 120) gives /x/shot007.jpg.
    static void GenerateNumberedFileName(const UTF16String& inPath, std::int32_t inNumber, std::int32_t inMaxNumber,
                                         UTF16String& outPath);
};
} // namespace ML
