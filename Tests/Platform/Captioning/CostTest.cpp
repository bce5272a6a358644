// The cost of two hours of captions: decoding, storing and reading them back grow with the data and no faster, and
// a look-up touches a few index nodes however long the list. Costs are counted (allocations, bytes, index nodes),
// not timed, so that the test says the same on any machine.
#include "CaptionTestSupport.h"
#include "Captioning/Serialization.h"
#include "Support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

namespace
{
using namespace noxcaptioning;
using namespace CaptionTest;

/// Pop-on captions, one every two seconds, each sent one pair a frame as broadcast 608 is, for inMinutes.
DataChunkList Broadcast(int inMinutes)
{
    // RCL, ENM, PAC row 15, text ("ab" and "XY" by turns, so that each caption differs from the one before),
    // EOC: control codes twice, as they are sent.
    std::vector<std::uint16_t> caption = {0x9420, 0x9420, 0x94ae, 0x94ae, 0x9470, 0x9470, 0x6162, 0x942f, 0x942f};
    DataChunkList chunks;
    const std::int64_t frames = static_cast<std::int64_t>(inMinutes) * 60 * 30;
    for (std::int64_t frame = 0; frame < frames; ++frame)
    {
        const std::size_t within = static_cast<std::size_t>(frame % 60);
        caption[6] = (frame / 60) % 2 ? 0x58d9 : 0x6162;
        const std::uint16_t pair = within < caption.size() ? caption[within] : 0x8080;
        chunks.push_back(Chunk(TickTime::FromRatio(frame, 30),
                               {0xFC, static_cast<std::uint8_t>(pair >> 8), static_cast<std::uint8_t>(pair)}));
    }
    return chunks;
}

struct Cost
{
    double allocations;
    double bytes;
    std::size_t captions;
};

Cost CostOf(const DataChunkList& inChunks)
{
    const std::size_t allocationsBefore = CountingAllocator::Allocations();
    const std::size_t bytesBefore = CountingAllocator::AllocatedBytes();
    EncodedStream stream;
    stream.SetData(kStreamFormat_CEA608, inChunks);
    const CaptionTrackListRef tracks = stream.ConvertToCaptioningDataModel(nullptr);
    const std::string text = SerializeOutToString(*tracks, noxmediatypes::kTimeDisplay_2997DropTimecode);
    CaptionTrackList read;
    noxmediatypes::TimeDisplay display = kTimeDisplay_NotKnown;
    EXPECT_TRUE(SerializeInFromString(text, read, display));
    const CaptionListRef list = read.GetCaptionList(MakeTrackFormat(kStreamFormat_CEA608, 1));
    list->CalculateHash(MakeTrackFormat(kStreamFormat_CEA608, 1), false);
    return {static_cast<double>(CountingAllocator::Allocations() - allocationsBefore),
            static_cast<double>(CountingAllocator::AllocatedBytes() - bytesBefore), list->GetCaptions().size()};
}

TEST(CostTest, TwoHoursCostTwiceOneHour)
{
    const DataChunkList oneHour = Broadcast(60);
    const DataChunkList twoHours = Broadcast(120);
    const Cost one = CostOf(oneHour);
    const Cost two = CostOf(twoHours);
    EXPECT_EQ(one.captions, 1800u);
    EXPECT_EQ(two.captions, 3600u);
    // Geometric growth of containers lets the ratio wander a little around 2; a quadratic step would give 4.
    EXPECT_NEAR(two.allocations / one.allocations, 2.0, 0.25);
    EXPECT_NEAR(two.bytes / one.bytes, 2.0, 0.5);
}

TEST(CostTest, ALookUpTouchesLogarithmicallyFewIndexNodes)
{
    // Two hours of back-to-back captions, and one that lasts the whole time: the long one must not make every
    // look-up walk the list.
    std::vector<Caption> captions;
    for (int second = 0; second < 7200; second += 2)
        captions.push_back(Caption{.begin = Seconds(second), .end = Seconds(second + 2)});
    captions.push_back(Caption{.begin = Seconds(0), .end = Seconds(7200)});
    const CaptionList list(std::move(captions));

    const std::size_t bound = 4 * static_cast<std::size_t>(std::ceil(std::log2(list.GetCaptions().size()))) + 4;
    std::vector<const Caption*> found;
    for (const double time : {0.5, 1000.0, 3601.0, 7199.5})
    {
        EXPECT_LE(list.VisitCaptionsAt(Seconds(time), found), bound) << time;
        EXPECT_EQ(found.size(), 2u) << time;
    }
    EXPECT_TRUE(list.GetCaptionsAt(Seconds(7200)).empty());
}
} // namespace
