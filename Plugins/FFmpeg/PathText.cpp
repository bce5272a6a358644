/*
 * Turns a null-terminated UTF-16 path from the host into the bytes of a local file name, or into
 * nothing when the text names no such file. The text is first converted to bytes, and its
 * beginning then decides its course: a "file:" URL is stripped to its path and percent-decoded,
 * text with another scheme is refused, and the rest is returned unchanged. Percent signs in a
 * plain path therefore stay literal. The helpers share no state, and a refusal at one step ends
 * the conversion.
 */
#include "PathText.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace FFmpegImporter
{
namespace
{
/// Far beyond any path the system accepts (4,096 bytes), so that a path without a terminator is refused rather than
/// read past its end.
constexpr std::size_t kMaximumPathUnits = 32768;

constexpr char32_t kReplacementCharacter = 0xFFFD;
// Only bytes from 0x80 up are escaped this way, as lower ones are ASCII and valid UTF-8 by
// themselves: U+DCE9 gives back byte 0xE9.
constexpr char32_t kFirstEscapedByte = 0xDC80;
constexpr char32_t kLastEscapedByte = 0xDCFF;

// Appends one code point in one to four bytes, six bits to each continuation byte: U+00E9 becomes
// C3 A9. It doesn't check for surrogates, so ToBytes must pair or replace them first.
void AppendUTF8(char32_t inCode, std::string& ioBytes)
{
    if (inCode < 0x80)
        ioBytes += static_cast<char>(inCode);
    else if (inCode < 0x800)
    {
        ioBytes += static_cast<char>(0xC0 | (inCode >> 6));
        ioBytes += static_cast<char>(0x80 | (inCode & 0x3F));
    }
    else if (inCode < 0x10000)
    {
        ioBytes += static_cast<char>(0xE0 | (inCode >> 12));
        ioBytes += static_cast<char>(0x80 | ((inCode >> 6) & 0x3F));
        ioBytes += static_cast<char>(0x80 | (inCode & 0x3F));
    }
    else
    {
        ioBytes += static_cast<char>(0xF0 | (inCode >> 18));
        ioBytes += static_cast<char>(0x80 | ((inCode >> 12) & 0x3F));
        ioBytes += static_cast<char>(0x80 | ((inCode >> 6) & 0x3F));
        ioBytes += static_cast<char>(0x80 | (inCode & 0x3F));
    }
}

std::optional<std::string> ToBytes(const ImpUTF16Char* inPath)
{
    std::string bytes;
    for (std::size_t index = 0; index < kMaximumPathUnits; ++index)
    {
        const char32_t unit = inPath[index];
        if (unit == 0)
            return bytes;
        // This test comes before the one for escaped bytes, so that a unit from U+DC80 to U+DCFF
        // right after a high surrogate counts as its low half, not as a stray byte.
        if (unit >= 0xD800 && unit <= 0xDBFF)
        {
            const char32_t next = inPath[index + 1];
            if (next >= 0xDC00 && next <= 0xDFFF)
            {
                // For example, D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
                AppendUTF8(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00), bytes);
                ++index;
            }
            else
                AppendUTF8(kReplacementCharacter, bytes);
        }
        else if (unit >= kFirstEscapedByte && unit <= kLastEscapedByte)
            bytes += static_cast<char>(unit - kFirstEscapedByte + 0x80);
        else if (unit >= 0xDC00 && unit <= 0xDFFF)
            AppendUTF8(kReplacementCharacter, bytes);
        else
            AppendUTF8(unit, bytes);
    }
    return std::nullopt;
}

int HexValue(char inDigit)
{
    if (inDigit >= '0' && inDigit <= '9')
        return inDigit - '0';
    if (inDigit >= 'a' && inDigit <= 'f')
        return inDigit - 'a' + 10;
    if (inDigit >= 'A' && inDigit <= 'F')
        return inDigit - 'A' + 10;
    return -1;
}

std::optional<std::string> DecodePercentEscapes(std::string_view inText)
{
    std::string decoded;
    for (std::size_t index = 0; index < inText.size(); ++index)
    {
        if (inText[index] != '%')
        {
            decoded += inText[index];
            continue;
        }
        // Both digits must lie within the text: in "a%4" the escape starts at index 1, and 1 + 2
        // reaches the size 3, so the whole text is refused.
        if (index + 2 >= inText.size())
            return std::nullopt;
        const int high = HexValue(inText[index + 1]);
        const int low = HexValue(inText[index + 2]);
        if (high < 0 || low < 0 || (high == 0 && low == 0))
            return std::nullopt; // not an escape, or one that would end the name early
        decoded += static_cast<char>(high * 16 + low);
        index += 2;
    }
    return decoded;
}

/// "scheme:" before any slash, as URLs begin. A one-letter scheme is taken for one as well: this system has no drive
/// letters.
bool HasScheme(std::string_view inText)
{
    // "/a:b" is a plain path because a slash precedes the colon, and so is "01:02.mov" because a
    // scheme can't begin with a digit; "clip:1.mov" counts as having a scheme.
    const std::size_t colon = inText.find(':');
    if (colon == std::string_view::npos || colon == 0 || inText.substr(0, colon).find('/') != std::string_view::npos)
        return false;
    for (std::size_t index = 0; index < colon; ++index)
    {
        const char letter = inText[index];
        const bool isAlpha = (letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z');
        const bool isSchemeCharacter =
            isAlpha ||
            (index > 0 && ((letter >= '0' && letter <= '9') || letter == '+' || letter == '-' || letter == '.'));
        if (!isSchemeCharacter)
            return false;
    }
    return true;
}

std::optional<std::string> FileURLPath(std::string_view inURL)
{
    constexpr std::string_view kFileScheme = "file:";
    std::string_view rest = inURL.substr(kFileScheme.size());
    if (rest.starts_with("//"))
    {
        rest.remove_prefix(2);
        if (rest.starts_with("localhost/"))
            rest.remove_prefix(std::string_view("localhost").size());
        if (!rest.starts_with('/'))
            return std::nullopt; // a file on another machine
    }
    if (!rest.starts_with('/'))
        return std::nullopt;
    return DecodePercentEscapes(rest);
}

bool StartsWithFileScheme(std::string_view inText)
{
    constexpr std::string_view kFileScheme = "file:";
    if (inText.size() < kFileScheme.size())
        return false;
    for (std::size_t index = 0; index < kFileScheme.size(); ++index)
        if ((inText[index] | 0x20) != kFileScheme[index] && inText[index] != kFileScheme[index])
            return false;
    return true;
}
} // namespace

std::optional<std::string> LocalFilePath(const ImpUTF16Char* inPath)
{
    if (inPath == nullptr)
        return std::nullopt;
    std::optional<std::string> bytes = ToBytes(inPath);
    if (!bytes || bytes->empty() || bytes->find('\0') != std::string::npos)
        return std::nullopt;
    // Must precede the general scheme test, which "file:" would also match and so be refused.
    if (StartsWithFileScheme(*bytes))
        return FileURLPath(*bytes);
    if (HasScheme(*bytes))
        return std::nullopt;
    return bytes;
}
} // namespace FFmpegImporter
