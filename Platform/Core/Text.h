#pragma once
// Text of the library is UTF-16 in char16_t units. File names and settings arrive as bytes (UTF-8 by convention)
// and must survive the trip into UTF-16 and back even when they are not valid UTF-8: a byte that does not begin a
// well-formed sequence becomes the lone low surrogate U+DC80 + (byte - 0x80), and turns back into that byte.
//
// All functions here are pure and may be called from any thread.
#include "Core/Export.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using UTF16String = std::u16string;
using UTF8String = std::string;

namespace noxcore::utility
{
/// UTF-8 bytes to UTF-16. Every byte that is not part of a well-formed sequence (this includes encoded surrogates
/// and overlong forms) is kept as U+DC80..U+DCFF, so that UTF16to8(UTF8to16(bytes)) == bytes for any bytes.
NOX_PLATFORM_API UTF16String UTF8to16(std::string_view inText);

/// UTF-16 to UTF-8. U+DC80..U+DCFF that do not follow a high surrogate turn back into their original bytes; any
/// other unpaired surrogate, which no byte sequence produces, becomes U+FFFD.
NOX_PLATFORM_API UTF8String UTF16to8(std::u16string_view inText);

/// Each byte widened to one code unit (Latin-1). Meant for ASCII text such as numbers and fixed keys.
NOX_PLATFORM_API UTF16String AsciiToUTF16(std::string_view inText);

/// Each code unit below 128 kept, every other one replaced by '?'.
NOX_PLATFORM_API std::string UTF16ToAscii(std::u16string_view inText);

/// Wide text of the C library (UTF-32 on this platform) to UTF-16.
NOX_PLATFORM_API UTF16String WcharToUTF16(std::wstring_view inText);

/// Only the letters a to z (or A to Z) change; every other code unit stays.
NOX_PLATFORM_API UTF16String AsciiToUpper(std::u16string_view inText);
NOX_PLATFORM_API UTF16String AsciiToLower(std::u16string_view inText);
NOX_PLATFORM_API std::string AsciiToLower(std::string_view inText);

/// Unicode case mapping and default case folding. Folded texts compare equal exactly when the texts are equal
/// without regard to case ("STRASSE" and "straße" both fold to "strasse").
NOX_PLATFORM_API UTF16String ToUpperCase(std::u16string_view inText);
NOX_PLATFORM_API UTF16String FoldCase(std::u16string_view inText);
NOX_PLATFORM_API bool EqualsIgnoringCase(std::u16string_view inLeft, std::u16string_view inRight);

/// Digits of other scripts (Arabic-Indic, full-width, ...) replaced by the ASCII digits of the same value, so that
/// numbered file names written in any script parse alike.
NOX_PLATFORM_API void ToNumericCase(UTF16String& ioText);

/// Decimal text of a number ("-12", "4294967295").
NOX_PLATFORM_API UTF16String FormatInteger(std::int64_t inValue);
NOX_PLATFORM_API UTF16String FormatUnsigned(std::uint64_t inValue);

/// Reads a decimal number the way strtol does: optional blanks, an optional sign, digits; reading stops at the first
/// other character. Text that does not start with a number gives 0; values beyond the range are clamped to it.
NOX_PLATFORM_API std::int64_t ParseDecimal(std::u16string_view inText);
NOX_PLATFORM_API std::int64_t ParseDecimal(std::string_view inText);

enum NumberFormatFlags : std::uint32_t
{
    kNumberFormatNoFlags = 0,
    kNumberFormatGroupThousands = 1, // "1,234,567.00"
};

/// A number in fixed notation with inFractionDigits digits after the point and at least inMinimumIntegerDigits
/// before it (padded with zeros). Text longer than inMaximumLength code units is cut to it.
NOX_PLATFORM_API UTF16String NumberToString(double inValue, int inMinimumIntegerDigits, int inFractionDigits,
                                            std::uint32_t inFlags, std::size_t inMaximumLength);
} // namespace noxcore::utility
