#pragma once
#include "Core/Export.h"

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace noxcore::utility
{
/// A 16-byte identifier in the usual four-field form. Constant Guids are written as text:
///     constexpr Guid kSomething = Guid::FromString("{9986FB57-E57D-4444-9ACF-1E2BDD7FB278}");
/// The text parse is constexpr; a malformed constant does not compile.
struct Guid
{
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    static constexpr Guid FromString(std::string_view inText);

    /// A new random Guid (version 4).
    NOX_PLATFORM_API static Guid CreateUnique();

    /// The 16 bytes in memory order: data1, data2 and data3 little-endian, then data4.
    NOX_PLATFORM_API std::array<std::uint8_t, 16> GuidToBytes() const;
    NOX_PLATFORM_API static Guid FromBytes(const std::uint8_t* inBytes);

    /// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case. Without braces when inBraces is false.
    NOX_PLATFORM_API std::string AsString(bool inBraces = true) const;
    NOX_PLATFORM_API std::u16string AsUTF16String(bool inBraces = true) const;
    /// Parses text with or without braces; false leaves outGuid unchanged.
    NOX_PLATFORM_API static bool Parse(std::string_view inText, Guid& outGuid);

    constexpr bool IsNull() const { return *this == Guid{}; }

    constexpr auto operator<=>(const Guid&) const = default; // NOLINT(modernize-use-nullptr): no pointer
    constexpr bool operator==(const Guid&) const = default;

private:
    static constexpr int HexValue(char inChar)
    {
        if (inChar >= '0' && inChar <= '9')
            return inChar - '0';
        if (inChar >= 'a' && inChar <= 'f')
            return inChar - 'a' + 10;
        if (inChar >= 'A' && inChar <= 'F')
            return inChar - 'A' + 10;
        return -1;
    }
    static constexpr std::uint32_t ParseHex(std::string_view inText, std::size_t inStart, std::size_t inDigits)
    {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < inDigits; ++i)
        {
            const int digit = HexValue(inText[inStart + i]);
            if (digit < 0)
                throw "invalid hexadecimal digit in a Guid constant";
            value = (value << 4) | static_cast<std::uint32_t>(digit);
        }
        return value;
    }
};

constexpr Guid Guid::FromString(std::string_view inText)
{
    if (inText.size() == 38 && inText.front() == '{' && inText.back() == '}')
        inText = inText.substr(1, 36);
    if (inText.size() != 36 || inText[8] != '-' || inText[13] != '-' || inText[18] != '-' || inText[23] != '-')
        throw "a Guid constant must read {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    Guid guid;
    guid.data1 = ParseHex(inText, 0, 8);
    guid.data2 = static_cast<std::uint16_t>(ParseHex(inText, 9, 4));
    guid.data3 = static_cast<std::uint16_t>(ParseHex(inText, 14, 4));
    guid.data4[0] = static_cast<std::uint8_t>(ParseHex(inText, 19, 2));
    guid.data4[1] = static_cast<std::uint8_t>(ParseHex(inText, 21, 2));
    for (std::size_t i = 0; i < 6; ++i)
        guid.data4[2 + i] = static_cast<std::uint8_t>(ParseHex(inText, 24 + 2 * i, 2));
    return guid;
}
} // namespace noxcore::utility

template <>
struct std::hash<noxcore::utility::Guid>
{
    std::size_t operator()(const noxcore::utility::Guid& inGuid) const noexcept
    {
        std::size_t value = inGuid.data1;
        value = value * 1000003u ^ (static_cast<std::size_t>(inGuid.data2) << 16 | inGuid.data3);
        for (auto byte : inGuid.data4)
            value = value * 131u ^ byte;
        return value;
    }
};
