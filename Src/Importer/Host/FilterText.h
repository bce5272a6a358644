#pragma once
// Splitting of the extension filter texts that modules declare ("*.MOV;*.QT") and of the filter texts built from
// them. Pure functions; any thread.
#include "Core/Text.h"

#include <string_view>
#include <vector>

namespace ML::FilterText
{
/// The pieces of inText between the characters of inDelimiters, in order. Empty pieces between two delimiters are
/// kept, but a delimiter at the very end gives no empty last piece, and an empty text gives none. With
/// inSkipRepeats and a single delimiter, a run of that delimiter counts as one.
std::vector<UTF16String> Tokenize(std::u16string_view inText, std::u16string_view inDelimiters,
                                  bool inSkipRepeats = false);

/// The non-empty pieces of a filter text split at every "*" and "." ("*.mov;*.qt" gives "mov;" and "qt").
std::vector<UTF16String> PatternPieces(std::u16string_view inFilter);
} // namespace ML::FilterText
