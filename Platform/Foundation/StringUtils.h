#pragma once
// Text at the boundaries where the rest of the system speaks bytes: plug-in texts, registry values, the command
// line. The system code page is UTF-8, and conversions keep bytes that are not UTF-8 (see Core/Text.h), so a file
// name survives any round trip. Pure functions; any thread.
#include "Core/Export.h"
#include "Core/Text.h"

#include <string>
#include <string_view>

namespace ZEP
{
/// 8-bit text (system code page) to UTF-16. A null pointer gives an empty text.
NOX_PLATFORM_API UTF16String MakeString(const char* inText);
NOX_PLATFORM_API UTF16String MakeString(std::string_view inText);

namespace StringUtils
{
/// UTF-16 to the system code page.
NOX_PLATFORM_API std::string ToMultiByte(std::u16string_view inText);
NOX_PLATFORM_API UTF16String CodePageMultiByteToUnicode16(std::string_view inText);
NOX_PLATFORM_API std::string Unicode16ToCodePageMultiByte(std::u16string_view inText);
} // namespace StringUtils
} // namespace ZEP
