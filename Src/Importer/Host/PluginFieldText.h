#pragma once
// Reading text that a plug-in leaves in a fixed-size field of one of its records.
//
// A plug-in is trusted to zero-terminate nothing: every read stops at the first zero or at the end of the field,
// whichever comes first, so that a field filled to the brim is never read past. Every record field of text is read
// through these helpers.
//
// The plug-in records are packed, so a field of 16-bit units may lie at an odd address: such a field is read unit
// by unit, by value, and no reference or pointer to it is ever formed. 8-bit fields have no alignment to lose.
//
// Pure functions; any thread.
#include "Core/Text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace ML::PluginFieldText
{
/// The length of the text at inField, counted up to its first zero and never beyond inCapacity units.
template <class Unit>
constexpr std::size_t BoundedLength(const Unit* inField, std::size_t inCapacity)
{
    std::size_t length = 0;
    while (length < inCapacity && inField[length] != Unit{0})
        ++length;
    return length;
}

/// 8-bit text of a field, as bytes (the plug-in's code page, which is UTF-8).
template <std::size_t N>
std::string_view ReadBytes(const char (&inField)[N])
{
    return {inField, BoundedLength(inField, N)};
}

/// 8-bit text of a field, converted to UTF-16.
template <std::size_t N>
UTF16String ReadUTF8(const char (&inField)[N])
{
    return noxcore::utility::UTF8to16(ReadBytes(inField));
}

/// UTF-16 text of a host-owned buffer of 16-bit units (char16_t or an unsigned 16-bit type), aligned as its type.
template <class Unit>
UTF16String ReadUTF16(const Unit* inField, std::size_t inCapacity)
{
    static_assert(sizeof(Unit) == sizeof(char16_t) && std::is_integral_v<Unit>, "a field of 16-bit units");
    const std::size_t length = BoundedLength(inField, inCapacity);
    UTF16String text(length, u'\0');
    for (std::size_t i = 0; i < length; ++i)
        text[i] = static_cast<char16_t>(inField[i]);
    return text;
}

/// UTF-16 text of a field of a packed record. inUnitAt(i) answers unit i of the field by value
/// ([&](std::size_t i) { return entry.name[i]; }), so that the field itself is never bound to a reference.
template <class UnitAt>
UTF16String ReadPackedUTF16(UnitAt&& inUnitAt, std::size_t inCapacity)
{
    UTF16String text;
    for (std::size_t i = 0; i < inCapacity; ++i)
    {
        const auto unit = static_cast<char16_t>(inUnitAt(i));
        if (unit == u'\0')
            break;
        text.push_back(unit);
    }
    return text;
}

/// A list of zero-terminated 8-bit texts packed into one field and ended by an empty text. The list ends early at
/// the end of the field; a last text cut off by the end of the field is kept as far as it goes.
template <std::size_t N>
std::vector<std::string_view> ReadBytesList(const char (&inField)[N])
{
    std::vector<std::string_view> texts;
    std::size_t position = 0;
    while (position < N)
    {
        const std::size_t length = BoundedLength(inField + position, N - position);
        if (length == 0)
            break;
        texts.emplace_back(inField + position, length);
        position += length + 1;
    }
    return texts;
}
} // namespace ML::PluginFieldText
