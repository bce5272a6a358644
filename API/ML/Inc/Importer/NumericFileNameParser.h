#pragma once
#include "IntakeHub/Export.h"

#include "Core/Text.h"

#include <cstdint>

namespace ML
{
/// Splits a file name into prefix, number and suffix: "C:/a/shot_0007.tif" gives "shot_", 7 and ".tif". Digits of
/// every script count as digits. Stateless; any thread.
class INTAKEHUB_API NumericFileNameParser
{
public:
    /// Looks at the file name of inPath (its last component). The number is the last run of decimal digits of the
    /// name without extension, at most its last nine digits ("a1234567890.jpg" gives "a1" and 234567890); the
    /// suffix is what follows the run, extension included. A name without digits is not numbered and gives the
    /// name as prefix. An empty name leaves outPrefix and outSuffix as they were.
    static void ParseFileName(const UTF16String& inPath, bool& outIsNumbered, UTF16String& outPrefix,
                              UTF16String& outSuffix, std::int32_t& outNumber, std::int32_t& outDigitCount,
                              bool& outHasLeadingZero);
};
} // namespace ML
