/*
 * Cuts filter texts into pieces at delimiter characters, each of which counts by itself and not as
 * part of a longer mark.
 */
#include "Importer/Host/FilterText.h"

namespace ML::FilterText
{
std::vector<UTF16String> Tokenize(std::u16string_view inText, std::u16string_view inDelimiters, bool inSkipRepeats)
{
    // With several delimiters the request to skip repeats has no effect.
    const bool skipRepeats = inSkipRepeats && inDelimiters.size() == 1;
    std::vector<UTF16String> pieces;
    std::size_t position = 0;
    while (position < inText.size())
    {
        const std::size_t end = inText.find_first_of(inDelimiters, position);
        if (end == std::u16string_view::npos)
        {
            pieces.emplace_back(inText.substr(position));
            break;
        }
        pieces.emplace_back(inText.substr(position, end - position));
        position = end + 1;
        // Only what follows a delimiter is skipped: ";;a" still gives an empty first piece and
        // then "a".
        if (skipRepeats)
            while (position < inText.size() && inText[position] == inDelimiters.front())
                ++position;
    }
    return pieces;
}

std::vector<UTF16String> PatternPieces(std::u16string_view inFilter)
{
    // Neighbouring "*" and "." leave empty pieces between them, which are dropped here.
    std::vector<UTF16String> pieces = Tokenize(inFilter, u"*.");
    std::erase_if(pieces, [](const UTF16String& inPiece) { return inPiece.empty(); });
    return pieces;
}
} // namespace ML::FilterText
