// Conforms between 44.1 and 48 kHz, there and back: an impulse stays at its time, a tone stays clean across the
// block edges, and blocks read from the stream before they are conformed join as the conformed file does.
// Expected positions come from the rates alone.
#include "ConformTestSupport.h"

#include <algorithm>

namespace
{
using namespace ConformTest;
namespace Rate = noxmediatypes;

class ConformResamplingTest : public ConformFixture
{
protected:
    /// Conforms inSamples at inFrom to inTo and answers the conformed audio, as long as the stream.
    Signal ConformAndRead(const Signal& inSamples, FrameRate inFrom, FrameRate inTo, std::uint32_t inTag)
    {
        const Media media = MakeMedia("rate" + std::to_string(inTag), "tone.wav", inTag);
        const auto source = Conformed(ZEP::MakeObject<KnownStream>(inSamples, inFrom), media, inTo);
        EXPECT_EQ(FileOf(source)->ProcessNow({}, {}), noxcore::kResultSuccess);
        const auto frames = static_cast<std::size_t>(std::ceil(
            static_cast<double>(inSamples[0].size()) * inTo.GetFramesPerSecond() / inFrom.GetFramesPerSecond()));
        Signal onDisk = ReadConformedFile(FilePath(source), static_cast<std::uint32_t>(inSamples.size()));
        EXPECT_GE(onDisk[0].size(), frames);
        EXPECT_TRUE(std::all_of(onDisk[0].begin() + frames, onDisk[0].end(), [](float s) { return s == 0.0f; }))
            << "frames past the end are silence";
        for (auto& plane : onDisk)
            plane.resize(frames);
        return onDisk;
    }

    static std::size_t PeakAt(const std::vector<float>& inSamples)
    {
        return static_cast<std::size_t>(
            std::distance(inSamples.begin(), std::max_element(inSamples.begin(), inSamples.end(), [](float a, float b) {
                              return std::abs(a) < std::abs(b);
                          })));
    }
};

struct Pair
{
    FrameRate from;
    FrameRate to;
};
const Pair kPairs[] = {{Rate::kFrameRate_Audio44100, Rate::kFrameRate_Audio48000},
                       {Rate::kFrameRate_Audio48000, Rate::kFrameRate_Audio44100}};

TEST_F(ConformResamplingTest, AnImpulseStaysWithinOneSampleOfItsTimeThereAndBack)
{
    std::uint32_t tag = 1;
    for (const Pair pair : kPairs)
        // Inside a block, and on each side of the first block edge of the conformed file.
        for (const std::size_t at : {std::size_t{30011}, std::size_t{60205}, std::size_t{60209}, std::size_t{60300}})
        {
            Signal impulse(1, std::vector<float>(3 * kBlock, 0.0f));
            impulse[0][at] = 1.0f;
            const Signal there = ConformAndRead(impulse, pair.from, pair.to, tag++);
            const double expected =
                static_cast<double>(at) * pair.to.GetFramesPerSecond() / pair.from.GetFramesPerSecond();
            EXPECT_NEAR(static_cast<double>(PeakAt(there[0])), expected, 1.0)
                << pair.from.GetFramesPerSecond() << " -> " << pair.to.GetFramesPerSecond() << " at " << at;
            const Signal back = ConformAndRead(there, pair.to, pair.from, tag++);
            EXPECT_NEAR(static_cast<double>(PeakAt(back[0])), static_cast<double>(at), 1.0)
                << pair.from.GetFramesPerSecond() << " and back, at " << at;
        }
}

TEST_F(ConformResamplingTest, AToneStaysCleanAcrossBlockEdgesThereAndBack)
{
    std::uint32_t tag = 100;
    for (const Pair pair : kPairs)
    {
        const Signal tone = Tone(pair.from, 4 * kBlock, 2);
        const Signal there = ConformAndRead(tone, pair.from, pair.to, tag++);
        const Signal back = ConformAndRead(there, pair.to, pair.from, tag++);
        for (std::uint32_t channel = 0; channel < 2; ++channel)
        {
            // Away from the stream's two ends, where the filter starts and stops; across every block edge.
            EXPECT_LT(NoiseAndDistortion(there[channel], 4096, there[channel].size() - 4096, pair.to), -100.0)
                << pair.from.GetFramesPerSecond() << " -> " << pair.to.GetFramesPerSecond();
            EXPECT_LT(NoiseAndDistortion(back[channel], 8192, back[channel].size() - 8192, pair.from), -100.0)
                << pair.from.GetFramesPerSecond() << " and back";
            // Each block edge on its own: a short window around it.
            for (std::size_t edge = kBlock; edge + 2048 < there[channel].size(); edge += kBlock)
                EXPECT_LT(NoiseAndDistortion(there[channel], edge - 2048, edge + 2048, pair.to), -100.0)
                    << "edge at " << edge;
        }
    }
}

TEST_F(ConformResamplingTest, BlocksReadBeforeTheyAreConformedJoinAsTheConformedFileDoes)
{
    // A stream that must be read in order is served from the stream until it is conformed.
    const Pair pair = kPairs[0];
    const Signal tone = Tone(pair.from, 3 * kBlock, 1);
    const Media media = MakeMedia("direct", "tone.wav", 500);
    const auto stream = ZEP::MakeObject<KnownStream>(tone, pair.from, true);
    const auto source = Conformed(stream, media, pair.to);
    EXPECT_TRUE(FileOf(source)->IsProcessingComplete(true));
    // Out of order: block 1 before block 0.
    const Signal second = ReadThroughSource(*source, pair.to, kBlock, kBlock, 1);
    const Signal first = ReadThroughSource(*source, pair.to, 0, kBlock, 1);
    std::vector<float> joined = first[0];
    joined.insert(joined.end(), second[0].begin(), second[0].end());
    EXPECT_LT(NoiseAndDistortion(joined, 4096, joined.size(), pair.to), -100.0);
    EXPECT_LT(NoiseAndDistortion(joined, kBlock - 1024, kBlock + 1024, pair.to), -100.0) << "the edge clicks";

    ASSERT_EQ(FileOf(source)->ProcessNow({}, {}), noxcore::kResultSuccess);
    const Signal conformed = ReadThroughSource(*source, pair.to, 0, 2 * kBlock, 1);
    double difference = 0.0;
    for (std::size_t frame = 4096; frame < joined.size(); ++frame)
        difference = std::max(difference, std::abs(static_cast<double>(joined[frame] - conformed[0][frame])));
    EXPECT_LT(difference, 1e-4);
}
} // namespace
