#include "Core/Guid.h"

#include <cstdio>
#include <random>

namespace noxcore::utility
{
Guid Guid::CreateUnique()
{
    thread_local std::mt19937_64 generator{std::random_device{}()};
    const std::uint64_t high = generator();
    const std::uint64_t low = generator();
    Guid guid;
    guid.data1 = static_cast<std::uint32_t>(high >> 32);
    guid.data2 = static_cast<std::uint16_t>(high >> 16);
    guid.data3 = static_cast<std::uint16_t>((high & 0x0FFF) | 0x4000);
    for (int i = 0; i < 8; ++i)
        guid.data4[i] = static_cast<std::uint8_t>(low >> (56 - 8 * i));
    guid.data4[0] = static_cast<std::uint8_t>((guid.data4[0] & 0x3F) | 0x80);
    return guid;
}

std::array<std::uint8_t, 16> Guid::GuidToBytes() const
{
    std::array<std::uint8_t, 16> bytes{};
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<std::uint8_t>(data1 >> (8 * i));
    bytes[4] = static_cast<std::uint8_t>(data2);
    bytes[5] = static_cast<std::uint8_t>(data2 >> 8);
    bytes[6] = static_cast<std::uint8_t>(data3);
    bytes[7] = static_cast<std::uint8_t>(data3 >> 8);
    for (int i = 0; i < 8; ++i)
        bytes[8 + i] = data4[i];
    return bytes;
}

Guid Guid::FromBytes(const std::uint8_t* inBytes)
{
    Guid guid;
    guid.data1 = static_cast<std::uint32_t>(inBytes[0]) | static_cast<std::uint32_t>(inBytes[1]) << 8 |
                 static_cast<std::uint32_t>(inBytes[2]) << 16 | static_cast<std::uint32_t>(inBytes[3]) << 24;
    guid.data2 = static_cast<std::uint16_t>(inBytes[4] | inBytes[5] << 8);
    guid.data3 = static_cast<std::uint16_t>(inBytes[6] | inBytes[7] << 8);
    for (int i = 0; i < 8; ++i)
        guid.data4[i] = inBytes[8 + i];
    return guid;
}

std::string Guid::AsString(bool inBraces) const
{
    char text[40];
    std::snprintf(text, sizeof text, "%s%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X%s", inBraces ? "{" : "", data1,
                  data2, data3, data4[0], data4[1], data4[2], data4[3], data4[4], data4[5], data4[6], data4[7],
                  inBraces ? "}" : "");
    return text;
}

std::u16string Guid::AsUTF16String(bool inBraces) const
{
    const std::string text = AsString(inBraces);
    return std::u16string(text.begin(), text.end());
}

bool Guid::Parse(std::string_view inText, Guid& outGuid)
{
    try
    {
        outGuid = FromString(inText);
        return true;
    }
    catch (const char*)
    {
        return false;
    }
}
} // namespace noxcore::utility
