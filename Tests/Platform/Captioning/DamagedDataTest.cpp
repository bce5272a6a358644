// Damaged input: random bytes as caption data and as stored text, and the contract of caption data blocks. Nothing
// may crash or hang, stored text that is not the format reads as nothing, and whatever random bytes happen to
// decode to stays well-formed.
#include "CaptionTestSupport.h"
#include "Captioning/Serialization.h"
#include "Core/Contract.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
using namespace noxcaptioning;
using namespace CaptionTest;

// Takes one draw from the generator for each byte and keeps its low eight bits. The generator is
// advanced for the caller, so the order of calls decides which bytes each one gets.
std::vector<std::uint8_t> RandomBytes(std::mt19937& ioRandom, std::size_t inSize)
{
    std::vector<std::uint8_t> bytes(inSize);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(ioRandom());
    return bytes;
}

TEST(DamagedDataTest, RandomBytesDecodeSafely)
{
    // A fixed seed gives the same bytes on every run, so a failure can be repeated. The generator
    // is not restarted between the two formats, so the second one gets different bytes.
    std::mt19937 random(20240610);
    for (const StreamFormat format : {kStreamFormat_CEA608, kStreamFormat_CEA708})
    {
        // Blocks of 1 to 259 bytes, 30 a second with rising times, make about 667 seconds of input
        // for each format.
        DataChunkList chunks;
        for (int block = 0; block < 20000; ++block)
            chunks.push_back(Chunk(Seconds(block / 30.0), RandomBytes(random, 1 + random() % 259)));
        EncodedStream stream;
        stream.SetData(format, chunks);
        const CaptionTrackListRef tracks = stream.ConvertToCaptioningDataModel(nullptr);
        for (const auto& [track, list] : tracks->GetCaptionTracks())
        {
            EXPECT_EQ(GetDataFormat(track), format);
            for (const Caption& caption : list->GetCaptions())
            {
                // No caption may be empty in time or run backwards, even when random commands show
                // and hide text in any order.
                EXPECT_LT(caption.begin, caption.end);
                for (const CaptionBlock& block : caption.blocks)
                {
                    EXPECT_LE(block.x, kPositionScale);
                    EXPECT_LE(block.y, kPositionScale);
                    EXPECT_LE(block.lines.size(), 15u);
                }
            }
        }
    }
}

TEST(DamagedDataTest, RandomTextIsNoStoredCaptionsAndNoDocument)
{
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round)
    {
        // The size runs from 0 to 1999, so an empty text can occur too.
        std::vector<std::uint8_t> bytes = RandomBytes(random, random() % 2000);
        std::string text(bytes.begin(), bytes.end());
        if (round % 2)
            text.insert(0, "noxcaptions 1\ntimedisplay 110\n"); // a good start, then garbage
        // Inserted after the header, so it ends up in front of it: round 3 starts with the tt tag,
        // then the header lines, then random bytes. Round 1 has only the header, rounds 0 and 2
        // only the bytes.
        if (round % 4 == 3)
            text.insert(0, "<tt xmlns=\"http://www.w3.org/ns/ttml\">");
        CaptionTrackList tracks;
        noxmediatypes::TimeDisplay display = kTimeDisplay_NotKnown;
        EXPECT_FALSE(SerializeInFromString(text, tracks, display)) << round;
        EXPECT_TRUE(tracks.IsEmpty());
    }
}

TEST(DamagedDataTest, DataBlocksKeepTheirContract)
{
    const std::uint8_t byte = 1;
    EXPECT_TRUE(BinaryData(nullptr, 0).IsEmpty());
    // A null pointer means no data, whatever size comes with it.
    EXPECT_TRUE(BinaryData(nullptr, 5).IsEmpty());
    EXPECT_EQ(BinaryData(&byte, 1).GetSize(), 1u);
    // An empty callback stands in while the contract is broken on purpose. The earlier one is put
    // back at the end, so that later tests in the process keep it.
    const auto previous = noxcore::contract::SetContractDialogCallback([](const auto&) {});
    // A real pointer with size 0 breaks the contract, which is why the Chunk helper passes null
    // for an empty vector.
    EXPECT_THROW(BinaryData(&byte, 0), noxcore::contract::ContractError);
    noxcore::contract::SetContractDialogCallback(previous);
}
} // namespace
