// The frame rate of numbered stills from the timecodes of their first and last files. The frame counts below are
// worked out by hand: ten minutes hold 14,400 frames at 24 per second, 15,000 at 25, 18,000 at 30 and 36,000 at
// 60; drop frame skips two labels (four at 59.94) in each of the nine minutes that are not a multiple of ten.
#include "Importer/Host/ImporterFactory_StillSequence.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using ML::RawTimecodeRec;
using noxmediatypes::FrameRate;

// Turns the function's bool and out parameter into one optional, so that a table row can be
// compared in a single check; nullopt means refused. The starting rate is one that no test
// expects, so a refusal that still wrote a rate is caught here for each failing row.
std::optional<FrameRate> RateOf(const RawTimecodeRec& inFirst, FrameRate inFirstRate, const RawTimecodeRec& inLast,
                                std::int32_t inFrameCount)
{
    FrameRate rate = noxmediatypes::kFrameRate_Video1000; // must stay untouched on failure
    if (!ML::StillSequenceRateFromTimecodes(inFirst, inFirstRate, inLast, inFrameCount, rate))
    {
        EXPECT_EQ(rate, noxmediatypes::kFrameRate_Video1000);
        return std::nullopt;
    }
    return rate;
}

TEST(StillSequenceRateTest, TheFirstRateAtWhichTheTimecodesSpanTheFramesWins)
{
    constexpr RawTimecodeRec kZero{};
    constexpr RawTimecodeRec kTenMinutes{0, 10, 0, 0};
    struct Case
    {
        const char* name = nullptr;
        RawTimecodeRec first;
        RawTimecodeRec last;
        // Counts the files with the first and last included, so it is one more than the steps
        // between the two timecodes: ten minutes at 25 make 15,000 steps and 15,001 files.
        std::int32_t frameCount = 0;
        std::optional<FrameRate> rate;
    };
    // In the drop-frame minute row, 00:00:59;29 is frame 1799. Plain counting at 30 puts
    // 00:01:00;02 at 1802, three steps on; dropping two labels makes it 1800, the single step that
    // two files need. An all-zero timecode is accepted as a first label, but as the last one it
    // counts as absent.
    const Case cases[] = {
        {"24 frames a second: 23.976 comes before 24", kZero, kTenMinutes, 14401, noxmediatypes::kFrameRate_23976},
        {"25", kZero, kTenMinutes, 15001, noxmediatypes::kFrameRate_VideoPAL},
        {"30 labels a second: 29.97 comes before 30", kZero, kTenMinutes, 18001, noxmediatypes::kFrameRate_VideoNTSC},
        {"29.97 drop frame", kZero, kTenMinutes, 17983, noxmediatypes::kFrameRate_VideoNTSC},
        {"50", kZero, kTenMinutes, 30001, noxmediatypes::kFrameRate_VideoPAL_HD},
        {"60 labels a second: 59.94 comes before 60", kZero, kTenMinutes, 36001,
         noxmediatypes::kFrameRate_VideoNTSC_HD},
        {"59.94 drop frame", kZero, kTenMinutes, 35965, noxmediatypes::kFrameRate_VideoNTSC_HD},
        {"a drop-frame minute: 00:00:59;29 is followed by 00:01:00;02",
         {0, 0, 59, 29},
         {0, 1, 0, 2},
         2,
         noxmediatypes::kFrameRate_VideoNTSC},
        {"ten frames fit every rate", {1, 0, 0, 0}, {1, 0, 0, 10}, 11, noxmediatypes::kFrameRate_23976},
        {"one still: first and last are the same file", {1, 2, 3, 4}, {1, 2, 3, 4}, 1, noxmediatypes::kFrameRate_23976},
        {"no rate spans the frames", kZero, kTenMinutes, 100, std::nullopt},
        {"the last file carries no timecode", {1, 0, 0, 0}, kZero, 1, std::nullopt},
    };
    // A first rate of zero leaves the decision to the timecodes; any other value here would be
    // returned as it is.
    for (const Case& c : cases)
        EXPECT_EQ(RateOf(c.first, noxmediatypes::kFrameRate_Zero, c.last, c.frameCount), c.rate) << c.name;
}

TEST(StillSequenceRateTest, TheFirstFilesOwnRateNeedsNoTimecodes)
{
    // Three files without timecodes could not be resolved by labels, so Film24 can come only from
    // the first file's own rate.
    EXPECT_EQ(RateOf({}, noxmediatypes::kFrameRate_Film24, {}, 3), noxmediatypes::kFrameRate_Film24);
    EXPECT_EQ(RateOf({}, noxmediatypes::kFrameRate_Film24, {0, 10, 0, 0}, 15001), noxmediatypes::kFrameRate_Film24)
        << "even where the timecodes say otherwise";
}

TEST(StillSequenceRateTest, CandidatesStartFromTheTimecodeAtEachRate)
{
    const auto candidates = ML::BuildTimecodeCandidates({1, 0, 0, 12});
    // Stops the test before the indexing below could run past a shorter list.
    ASSERT_EQ(candidates.size(), 10u);
    EXPECT_EQ(candidates[2].GetString(), u"01:00:00:12");
    EXPECT_EQ(candidates[4].GetString(), u"01;00;00;12") << "the fifth is 29.97 drop frame";
    // One hour and twelve frames at 25 is 90,012 frames.
    EXPECT_EQ(candidates[2].GetTime(),
              noxmediatypes::TickTime::FromFrames(3600 * 25 + 12, noxmediatypes::kFrameRate_VideoPAL));
}
} // namespace
