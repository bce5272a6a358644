/*
 * Turns property text into typed values and doubles back into text, and checks that text is
 * well-formed UTF-8. The number readers trim the text, drop one leading plus sign and let
 * std::from_chars take the rest, which it must consume to the last character. Failures of the
 * readers end in NotA, which quotes the text as it came, before trimming. Nothing is kept between
 * calls.
 */
#include "XMP/XMPValueText.h"

#include "XMP/XMPError.h"
#include "XMP/XMPTree.h"

#include <charconv>
#include <cmath>

namespace XMPInternal
{
namespace
{
// Since this never returns, the readers can end in a call to it without a return value of their
// own.
[[noreturn]] void NotA(std::string_view inType, std::string_view inText)
{
    throw XMP_Error(kXMPErr_BadValue, "\"" + std::string(inText) + "\" is not " + std::string(inType));
}

std::string_view Trimmed(std::string_view inText)
{
    constexpr std::string_view kBlanks = " \t\r\n";
    const std::size_t first = inText.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    // Both positions are inclusive, hence the + 1: " 42 " has its first at 1 and its last at 2, so
    // two characters remain.
    return inText.substr(first, inText.find_last_not_of(kBlanks) - first + 1);
}
} // namespace

void CheckUTF8(std::string_view inText)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(inText.data());
    const std::size_t size = inText.size();
    for (std::size_t i = 0; i < size;)
    {
        const unsigned char lead = bytes[i];
        std::size_t length = 0;
        std::uint32_t codePoint = 0;
        // The lead byte gives the length and the top bits of the code point. 0xC0 and 0xC1 could
        // only start overlong forms, and 0xF5 upwards would lie beyond U+10FFFF, so both ranges
        // fall through to the throw.
        if (lead < 0x80)
            length = 1, codePoint = lead;
        else if (lead >= 0xC2 && lead <= 0xDF)
            length = 2, codePoint = lead & 0x1Fu;
        else if (lead >= 0xE0 && lead <= 0xEF)
            length = 3, codePoint = lead & 0x0Fu;
        else if (lead >= 0xF0 && lead <= 0xF4)
            length = 4, codePoint = lead & 0x07u;
        else
            throw XMP_Error(kXMPErr_BadUnicode, "invalid UTF-8 lead byte");
        // Must come before the continuation loop, which would otherwise read past the end of the
        // view.
        if (i + length > size)
            throw XMP_Error(kXMPErr_BadUnicode, "truncated UTF-8 sequence");
        for (std::size_t k = 1; k < length; ++k)
        {
            if ((bytes[i + k] & 0xC0u) != 0x80u)
                throw XMP_Error(kXMPErr_BadUnicode, "invalid UTF-8 continuation byte");
            // Each continuation byte adds six bits: E2 82 AC goes 0x02, 0x82, 0x20AC.
            codePoint = (codePoint << 6) | (bytes[i + k] & 0x3Fu);
        }
        // Two-byte overlong forms were already refused by their lead byte; E0 80 80, which decodes
        // to 0, is caught here.
        const bool overlong = (length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000);
        if (overlong || (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF)
            throw XMP_Error(kXMPErr_BadUnicode, "invalid UTF-8 code point");
        i += length;
    }
}

bool ReadBool(std::string_view inText)
{
    const std::string_view text = Trimmed(inText);
    if (LanguagesEqual(text, "true") || text == "1")
        return true;
    if (LanguagesEqual(text, "false") || text == "0")
        return false;
    NotA("a boolean", inText);
}

std::int64_t ReadInt64(std::string_view inText)
{
    std::string_view text = Trimmed(inText);
    // std::from_chars accepts a minus but no plus, so "+5" is read as "5". "+-5" keeps its plus
    // and is refused instead of becoming -5.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end test refuses trailing text such as "12px"; a value beyond 64 bits arrives as an
    // error code.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        NotA("an integer", inText);
    return value;
}

double ReadDouble(std::string_view inText)
{
    std::string_view text = Trimmed(inText);
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // std::from_chars also reads "inf" and "nan", so the finite test is needed to keep them out,
    // matching WriteDouble.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        NotA("a number", inText);
    return value;
}

std::string WriteDouble(double inValue)
{
    if (!std::isfinite(inValue))
        throw XMP_Error(kXMPErr_BadParam, "a property cannot hold an infinite number or NaN");
    // The shortest text that reads back as the same double takes at most 24 characters, so the
    // buffer suffices and the error code is not consulted.
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), inValue);
    return std::string(buffer, end);
}
} // namespace XMPInternal
