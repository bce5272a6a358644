// The peak file that a conform writes beside its ".cfa", held against a reduction of the ".cfa" itself, made here
// from the documented layouts of both files.
#include "../Peaks/PeakFileBytes.h"
#include "ConformTestSupport.h"

namespace
{
using namespace ConformTest;
namespace Rate = noxmediatypes;

class ConformPeaksTest : public ConformFixture
{
};

TEST_F(ConformPeaksTest, ThePeakFileEqualsAReductionOfTheConformedFile)
{
    // From 44.1 to 48 kHz, so that the peaks must come from the converted audio, and across block edges. The tone is
    // slow against a 256-frame run, so that every entry depends on where its run lies in time.
    constexpr std::uint32_t kChannels = 2;
    constexpr std::size_t kFrames = 3 * kBlock + 5000;
    const Media media = MakeMedia("peaks", "tone.wav", 1);
    const auto stream = ZEP::MakeObject<KnownStream>(Tone(Rate::kFrameRate_Audio44100, kFrames, kChannels, 30.0),
                                                     Rate::kFrameRate_Audio44100);
    const auto source = Conformed(stream, media, Rate::kFrameRate_Audio48000);
    ASSERT_EQ(FileOf(source)->ProcessNow({}, {}), noxcore::kResultSuccess);

    const std::string cfaPath = FilePath(source);
    UTF16String peakPath;
    FileOf(source)->GetPeakFilePath(peakPath);
    const Signal conformed = ReadConformedFile(cfaPath, kChannels);
    const PeakTest::Bytes peakFile = PeakTest::ReadBytes(noxcore::utility::UTF16to8(peakPath));
    ASSERT_GE(peakFile.size(), 68U);
    EXPECT_EQ(PeakTest::GetU32(peakFile, 60), 1U) << "complete";

    // Every whole 256-frame run within the stream's length at the new rate.
    const std::size_t framesAt48k = kFrames * 48000 / 44100;
    const std::size_t wholeRuns = framesAt48k / 256;
    for (std::uint32_t channel = 0; channel < kChannels; ++channel)
    {
        const std::vector<PeakTest::Peak> stored = PeakTest::PeaksInFile(peakFile, channel);
        ASSERT_GE(stored.size(), wholeRuns) << "channel " << channel;
        ASSERT_GE(conformed[channel].size(), wholeRuns * 256);
        for (std::size_t entry = 0; entry < wholeRuns; ++entry)
            ASSERT_EQ(stored[entry], PeakTest::ExpectedPeak(conformed[channel].data() + entry * 256, 256))
                << "channel " << channel << ", entry " << entry;
    }
}
} // namespace
