/*
 * Chains inputs into a 16-byte value: each mix hashes the current value together with the new
 * bytes, so the order of the calls and the way data is split between them both change the result.
 * Text and Guids are turned into bytes and go through MixInData. Conversion to a Guid only
 * rearranges the sixteen bytes.
 */
#include "Foundation/MixHash.h"

#define XXH_STATIC_LINKING_ONLY // the hash state on the stack
#include <xxhash.h>

#include <cstring>
#include <vector>

namespace ZEP
{
namespace
{
constexpr std::size_t kCountOffset = 12;

// Shifts put the low byte first whatever the machine's byte order: bytes 04 03 02 01 read as
// 0x01020304.
std::uint32_t ReadWord(const MixHash::Digest& inDigest, std::size_t inOffset)
{
    return static_cast<std::uint32_t>(inDigest[inOffset]) | static_cast<std::uint32_t>(inDigest[inOffset + 1]) << 8 |
           static_cast<std::uint32_t>(inDigest[inOffset + 2]) << 16 |
           static_cast<std::uint32_t>(inDigest[inOffset + 3]) << 24;
}

void WriteWord(MixHash::Digest& ioDigest, std::size_t inOffset, std::uint32_t inValue)
{
    for (std::size_t i = 0; i < 4; ++i)
        ioDigest[inOffset + i] = static_cast<std::uint8_t>(inValue >> (8 * i));
}

void WriteCanonical(std::uint8_t* outBytes, const XXH128_hash_t& inHash)
{
    // The canonical (big-endian) form, so that the bytes do not depend on the machine.
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, inHash);
    std::memcpy(outBytes, canonical.digest, sizeof canonical.digest);
}
} // namespace

void MixHash::MixInData(const void* inData, std::size_t inSize)
{
    // The count is updated before hashing because it is part of the hashed state.
    WriteWord(mState, kCountOffset, GetRunningLength() + static_cast<std::uint32_t>(inSize));

    XXH3_state_t state;
    XXH3_INITSTATE(&state);
    XXH3_128bits_reset(&state);
    XXH3_128bits_update(&state, mState.data(), mState.size());
    if (inSize > 0)
        XXH3_128bits_update(&state, inData, inSize);
    const XXH128_hash_t hash = XXH3_128bits_digest(&state);

    std::uint8_t bytes[16];
    WriteCanonical(bytes, hash);
    // Only twelve of the sixteen hash bytes are kept; copying more would overwrite the count.
    std::memcpy(mState.data(), bytes, kCountOffset);
}

void MixHash::MixInUTF16(std::u16string_view inText)
{
    // Empty text still rehashes the state, so it changes the value although the count stays the
    // same.
    std::vector<std::uint8_t> bytes(inText.size() * 2);
    for (std::size_t i = 0; i < inText.size(); ++i)
    {
        bytes[2 * i] = static_cast<std::uint8_t>(inText[i]);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(inText[i] >> 8);
    }
    MixInData(bytes.data(), bytes.size());
}

void MixHash::MixInGuid(const noxcore::utility::Guid& inGuid)
{
    const auto bytes = inGuid.GuidToBytes();
    MixInData(bytes.data(), bytes.size());
}

std::uint32_t MixHash::GetRunningLength() const
{
    return ReadWord(mState, kCountOffset);
}

noxcore::utility::Guid MixHashToGuid(const MixHash::Digest& inDigest)
{
    // A digest of bytes 00 to 0F gives data1 03020100, data2 0706, data3 0504 and data4 0B 0A 09
    // 08 0F 0E 0D 0C.
    noxcore::utility::Guid guid;
    guid.data1 = ReadWord(inDigest, 0);
    guid.data2 = static_cast<std::uint16_t>(inDigest[6] | inDigest[7] << 8);
    guid.data3 = static_cast<std::uint16_t>(inDigest[4] | inDigest[5] << 8);
    constexpr std::size_t kData4Order[8] = {11, 10, 9, 8, 15, 14, 13, 12};
    for (std::size_t i = 0; i < 8; ++i)
        guid.data4[i] = inDigest[kData4Order[i]];
    return guid;
}

noxcore::utility::Guid MixHashToGuid(const MixHash& inHash)
{
    return MixHashToGuid(inHash.GetDigest());
}
} // namespace ZEP
