// 708 decoding of hand-made packets: each service's windows give its own track, with the text and times that the
// window commands say.
#include "CaptionTestSupport.h"
#include "Captioning/EncodedStream.h"

#include <gtest/gtest.h>

namespace
{
using namespace noxcaptioning;
using namespace CaptionTest;

CaptionTrackListRef Decode(const DataChunkList& inChunks)
{
    EncodedStream stream;
    stream.SetData(kStreamFormat_CEA708, inChunks);
    return stream.ConvertToCaptioningDataModel(nullptr);
}

// Service 1: window 0, shown at once, two rows anchored by their bottom centre at the bottom middle of the screen.
const std::vector<std::uint8_t> kHelloWorld = {0x98, 0x20, 0x4A, 0x69, 0x71, 0x1F, 0x00, 'H', 'e',  'l',
                                               'l',  'o',  0x0D, 'W',  'o',  'r',  'l',  'd', 0x10, 0x39};
// Service 2: window 1, defined hidden, italic pen.
const std::vector<std::uint8_t> kHola = {0x99, 0x00, 0x00, 0x00, 0x00, 0x1F, 0x00,
                                         0x90, 0x00, 0x80, 'H',  'o',  'l',  'a'};

TEST(CEA708Test, EachServiceGetsTheTextAndTimesOfItsWindows)
{
    const auto hello = ServicePacket(1, kHelloWorld);
    // The first packet arrives over two blocks and counts from the block that completes it.
    const DataChunkList chunks = {
        Chunk(Seconds(0.9), std::vector<std::uint8_t>(hello.begin(), hello.begin() + 9)),
        Chunk(Seconds(1.0), std::vector<std::uint8_t>(hello.begin() + 9, hello.end())),
        Chunk(Seconds(1.5), ServicePacket(2, kHola, 1)),
        Chunk(Seconds(2.0), ServicePacket(1, {0x8C, 0x01}, 2)), // delete window 0
        Chunk(Seconds(3.0), ServicePacket(2, {0x89, 0x02}, 3)), // show window 1
        Chunk(Seconds(4.0), ServicePacket(2, {0x8A, 0x02}, 0)), // hide it
    };
    const CaptionTrackListRef tracks = Decode(chunks);
    ASSERT_EQ(tracks->GetCaptionTracks().size(), 2u);

    const CaptionListRef first = tracks->GetCaptionList(MakeTrackFormat(kStreamFormat_CEA708, 1));
    ASSERT_TRUE(first);
    ASSERT_EQ(first->GetCaptions().size(), 1u);
    const Caption& hola = tracks->GetCaptionList(MakeTrackFormat(kStreamFormat_CEA708, 2))->GetCaptions().at(0);
    const Caption& helloCaption = first->GetCaptions()[0];
    EXPECT_EQ(GetCaptionText(helloCaption), u"Hello\nWorld\u2122");
    EXPECT_EQ(helloCaption.begin, Seconds(1.0));
    EXPECT_EQ(helloCaption.end, Seconds(2.0));
    const CaptionBlock& window = helloCaption.blocks.at(0);
    EXPECT_EQ(window.anchor, AnchorPoint::BottomCenter);
    EXPECT_EQ(window.x, 105 * kPositionScale / 209);
    EXPECT_EQ(window.y, kPositionScale);

    EXPECT_EQ(GetCaptionText(hola), u"Hola");
    EXPECT_EQ(hola.begin, Seconds(3.0));
    EXPECT_EQ(hola.end, Seconds(4.0));
    EXPECT_TRUE(hola.blocks.at(0).lines.at(0).spans.at(0).style.italic);
    EXPECT_EQ(GetFullStreamFormatLabel(MakeTrackFormat(kStreamFormat_CEA708, 2)), u"CEA-708 Service 2");
}

TEST(CEA708Test, TruncatedBlocksAndPacketsDecodeNothingBeyondTheirBytes)
{
    // A service block that claims more bytes than its packet has, and a command cut short: neither reads on.
    std::vector<std::uint8_t> lying = ServicePacket(1, kHelloWorld);
    lying[2] = 0x3F; // service 1, 31 bytes
    const DataChunkList chunks = {
        Chunk(Seconds(1), lying), Chunk(Seconds(2), ServicePacket(1, {0x98, 0x20, 0x4A})),
        Chunk(Seconds(3), {0xFF, 0x05}), // a partial entry
    };
    EXPECT_TRUE(Decode(chunks)->IsEmpty());
}
} // namespace
