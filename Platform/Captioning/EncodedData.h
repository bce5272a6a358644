#pragma once
// Caption data as it comes out of a media file: timed blocks of bytes, before any decoding.
//
// What the bytes of a 608 or a 708 block are: a run of three-byte cc_data entries as a DTV stream carries them.
// The first byte of each is 0xF8 | valid << 2 | type, where type 0 is a 608 pair of field 1 (CC1, CC2), 1 a 608
// pair of field 2 (CC3, CC4), 3 the start of a 708 caption channel packet and 2 its continuation; the next two
// bytes are the pair (608 with its odd parity bits) or two packet bytes (708). Entries whose valid bit is 0 are
// padding. All entries of a block take effect at the block's time; a 708 packet may run on into later blocks and
// counts from the block in which it is complete. A trailing partial entry is ignored.
//
// Values are immutable once made and may be shared between threads.
#include "Core/Export.h"
#include "MediaTypes/TickTime.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace noxcaptioning
{
/// The fields of one cc_data entry.
struct CCDataEntry
{
    std::uint8_t marker; // 0xF8 | valid << 2 | type
    std::uint8_t data1;
    std::uint8_t data2;
};
static_assert(sizeof(CCDataEntry) == 3);

enum CCDataType : std::uint8_t
{
    kCCData_608Field1 = 0,
    kCCData_608Field2 = 1,
    kCCData_708PacketData = 2,
    kCCData_708PacketStart = 3,
};
constexpr std::uint8_t kCCDataValidBit = 0x04;
constexpr std::uint8_t kCCDataTypeMask = 0x03;
constexpr std::uint8_t kCCDataMarkerBits = 0xF8;

/// Shared, immutable bytes. Null data gives an empty block; data with a size of 0 is a contract violation
/// "(inData == NULL) || (inSize > 0)". The bytes are copied.
class NOX_PLATFORM_API BinaryData
{
public:
    BinaryData() = default;
    BinaryData(const void* inData, std::size_t inSize);

    const std::uint8_t* GetData() const { return mBytes ? mBytes->data() : nullptr; }
    std::size_t GetSize() const { return mBytes ? mBytes->size() : 0; }
    bool IsEmpty() const { return GetSize() == 0; }
    std::span<const std::uint8_t> GetBytes() const { return {GetData(), GetSize()}; }

private:
    std::shared_ptr<const std::vector<std::uint8_t>> mBytes;
};

/// One timed block of caption data.
class DataChunk
{
public:
    DataChunk(noxmediatypes::TickTime inTime, BinaryData inBytes) : mTime(inTime), mBytes(std::move(inBytes)) {}

    noxmediatypes::TickTime GetTime() const { return mTime; }
    const BinaryData& GetBytes() const { return mBytes; }

private:
    noxmediatypes::TickTime mTime;
    BinaryData mBytes;
};

using DataChunkRef = std::shared_ptr<const DataChunk>;
/// Blocks in the order the file delivers them, which is the order of their times.
using DataChunkList = std::vector<DataChunkRef>;
} // namespace noxcaptioning
