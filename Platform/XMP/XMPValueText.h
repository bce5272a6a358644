#pragma once
// Typed values to and from their XMP text. Internal to the XMP sources; every reader raises XMP_Error
// (kXMPErr_BadValue) for a text that is not of its type.
#include <cstdint>
#include <string>
#include <string_view>

namespace XMPInternal
{
/// Raises kXMPErr_BadUnicode unless the text is well-formed UTF-8 (no overlong forms, no surrogates).
void CheckUTF8(std::string_view inText);

bool ReadBool(std::string_view inText);
std::int64_t ReadInt64(std::string_view inText);
double ReadDouble(std::string_view inText);

std::string WriteDouble(double inValue);
} // namespace XMPInternal
