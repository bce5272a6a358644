#pragma once
// The harness of a caption data format: the input is cut into timed blocks of cc_data entries and decoded. Damaged
// data never fails a decode; the tracks it gives write out as caption text that reads back as the same tracks.
#include "Captioning/EncodedStream.h"
#include "Captioning/Serialization.h"
#include "FuzzSupport.h"

namespace FuzzSupport
{
/// The blocks of an input: each is a byte of entry count, a byte that says how far its time lies after the block
/// before (0xFF: a time of any eight bytes follows), then the entries, three bytes each.
inline noxcaptioning::DataChunkList CaptionBlocksOf(const std::uint8_t* inData, std::size_t inSize)
{
    constexpr noxmediatypes::TickTime kTicksPerFrame{8475667200}; // 29.97 frames per second
    constexpr std::uint8_t kAnyTime = 0xFF;
    InputReader reader(inData, inSize);
    noxcaptioning::DataChunkList chunks;
    noxmediatypes::TickTime time = noxmediatypes::kTime_Zero;
    while (!reader.AtEnd())
    {
        const std::size_t entries = reader.Byte();
        const std::uint8_t step = reader.Byte();
        if (step == kAnyTime)
            time = noxmediatypes::TickTime(static_cast<std::int64_t>(reader.Number(sizeof(std::uint64_t))));
        else
        {
            // Held at the largest time rather than wrapped: the input says "later", not "earlier".
            const noxmediatypes::TickTime delta = kTicksPerFrame * step;
            time = time > noxmediatypes::kTime_Max - delta ? noxmediatypes::kTime_Max : time + delta;
        }
        const std::span<const std::uint8_t> bytes = reader.Bytes(entries * sizeof(noxcaptioning::CCDataEntry));
        chunks.push_back(std::make_shared<noxcaptioning::DataChunk>(
            time, bytes.empty() ? noxcaptioning::BinaryData() : noxcaptioning::BinaryData(bytes.data(), bytes.size())));
    }
    return chunks;
}

inline int FuzzCaptionData(const std::uint8_t* inData, std::size_t inSize, noxcaptioning::StreamFormat inFormat)
{
    noxcaptioning::EncodedStream stream;
    stream.SetData(inFormat, CaptionBlocksOf(inData, inSize));
    const noxcaptioning::CaptionTrackListRef tracks = stream.ConvertToCaptioningDataModel(nullptr);
    FUZZ_CHECK(tracks);

    const UTF8String text = noxcaptioning::SerializeOutToString(*tracks, noxmediatypes::kTimeDisplay_30Timecode);
    noxcaptioning::CaptionTrackList reread;
    noxmediatypes::TimeDisplay display{};
    FUZZ_CHECK(noxcaptioning::SerializeInFromString(text, reread, display));
    FUZZ_CHECK(noxcaptioning::SerializeOutToString(reread, display) == text);
    return 0;
}
} // namespace FuzzSupport
