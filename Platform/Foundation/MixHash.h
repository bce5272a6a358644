#pragma once
// The hash behind stored identifiers (cache keys, content states, usage keys, peak-file identities). It must give
// the same value on every run and machine, because the identifiers name files that outlive the process.
//
// The value is 16 bytes: three 32-bit words of state and a 32-bit count of the bytes mixed in so far. Each input
// first adds its length to the count, then mixes its bytes: the three state words become the first twelve bytes
// of XXH3-128 over the current 16-byte value followed by the input. A fresh value is all zeros.
//
//     ZEP::MixHash hash;
//     hash.MixInText("ImporterUsageFilePath");
//     hash.MixInUTF16(path);
//     const Guid key = ZEP::MixHashToGuid(hash);
//
// A value is plain data: copy it freely; one value is not to be mixed from two threads at once.
#include "Core/Export.h"
#include "Core/Guid.h"
#include "Core/Text.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace ZEP
{
class NOX_PLATFORM_API MixHash
{
public:
    using Digest = std::array<std::uint8_t, 16>;

    MixHash() = default;
    explicit MixHash(const Digest& inState) : mState(inState) {}

    /// Adds inSize to the count, then mixes the bytes. A null pointer with a size of 0 mixes nothing but the count.
    void MixInData(const void* inData, std::size_t inSize);

    /// The text's bytes, without terminator.
    void MixInText(std::string_view inText) { MixInData(inText.data(), inText.size()); }
    /// The code units as little-endian byte pairs, without terminator.
    void MixInUTF16(std::u16string_view inText);
    /// The Guid's bytes in memory order (GuidToBytes).
    void MixInGuid(const noxcore::utility::Guid& inGuid);
    /// A number's bytes, little-endian.
    template <class T>
    requires std::is_arithmetic_v<T>
    void MixInValue(T inValue)
    {
        static_assert(std::endian::native == std::endian::little, "hash inputs are little-endian");
        MixInData(&inValue, sizeof inValue);
    }

    const Digest& GetDigest() const { return mState; }
    /// The fourth word: the number of bytes mixed in (modulo 2^32).
    std::uint32_t GetRunningLength() const;

    bool operator==(const MixHash&) const = default;

private:
    Digest mState{};
};

/// The Guid of a finished hash: data1 from the 32-bit word at byte 0, data2 from the 16-bit word at byte 6, data3
/// from the 16-bit word at byte 4, data4 from bytes 11, 10, 9, 8, 15, 14, 13, 12.
NOX_PLATFORM_API noxcore::utility::Guid MixHashToGuid(const MixHash& inHash);
NOX_PLATFORM_API noxcore::utility::Guid MixHashToGuid(const MixHash::Digest& inDigest);
} // namespace ZEP
