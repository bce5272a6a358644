#pragma once
// The header of a ".pek" file, as stored (Docs/FileFormats.md). Little-endian, no padding; the peak data always
// starts at kPeakFileHeaderSize. Only version 8 is written; versions 5 and 7 are read.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace ML
{
constexpr std::uint32_t kPeakFileMagic = 0x67235411;
constexpr std::uint32_t kPeakFileVersionTextIdentity = 5; // the identity as 36 characters; no hash, no extra
constexpr std::uint32_t kPeakFileVersionMemoryOrder = 7;  // the Guids as their bytes in memory order
constexpr std::uint32_t kPeakFileVersionCurrent = 8;      // the Guids in the core library's byte form
constexpr std::uint32_t kPeakFileCompleteFlag = 1;        // any other value: preallocated only
constexpr std::uint32_t kPeakFileIncompleteFlag = 0;
constexpr std::uint64_t kPeakFileHeaderSize = 68;
constexpr std::int64_t kPeakFileIdentityOffset = 24;
constexpr std::size_t kPeakFileIdentityTextSize = 36;

static_assert(std::endian::native == std::endian::little, "peak files are read and written in place");

#pragma pack(push, 1)
/// Versions 7 and 8.
struct PeakFileHeader
{
    std::uint32_t magic;
    std::uint32_t version;
    std::uint32_t channelCount;
    double sampleRate; // samples per second; 0.0 for no rate
    std::uint32_t streamIndex;
    std::array<std::uint8_t, 16> identity;
    std::array<std::uint8_t, 16> instanceHash;
    std::uint32_t extraSize;
    std::uint32_t completeFlag;
    std::uint32_t dataSize;
};

/// Version 5.
struct PeakFileHeaderV5
{
    std::uint32_t magic;
    std::uint32_t version;
    std::uint32_t channelCount;
    double sampleRate;
    std::uint32_t streamIndex;
    std::array<char, kPeakFileIdentityTextSize> identityText; // 8-4-4-4-12 hexadecimal digits, no braces
    std::uint32_t completeFlag;
    std::uint32_t dataSize;
};
#pragma pack(pop)

static_assert(sizeof(PeakFileHeader) == kPeakFileHeaderSize);
static_assert(offsetof(PeakFileHeader, sampleRate) == 12);
static_assert(offsetof(PeakFileHeader, streamIndex) == 20);
static_assert(offsetof(PeakFileHeader, identity) == kPeakFileIdentityOffset);
static_assert(offsetof(PeakFileHeader, instanceHash) == 40);
static_assert(offsetof(PeakFileHeader, extraSize) == 56);
static_assert(offsetof(PeakFileHeader, completeFlag) == 60);
static_assert(offsetof(PeakFileHeader, dataSize) == 64);
static_assert(sizeof(PeakFileHeaderV5) == kPeakFileHeaderSize);
static_assert(offsetof(PeakFileHeaderV5, identityText) == kPeakFileIdentityOffset);
static_assert(offsetof(PeakFileHeaderV5, completeFlag) == 60);
static_assert(offsetof(PeakFileHeaderV5, dataSize) == 64);
} // namespace ML
