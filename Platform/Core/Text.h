#pragma once
#include <string>

/// Text of the library is UTF-16 in char16_t units.
using UTF16String = std::u16string;
