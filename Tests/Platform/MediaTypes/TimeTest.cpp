/*
 * Pins down the integer arithmetic behind media time. A rate is held as ticks per frame and a time
 * as a signed tick count, with 254016000000 ticks to the second, so the common rates convert
 * without rounding. Going from ticks to frames rounds downwards, and results too large for their
 * type clamp instead of wrapping. Zero rates and zero denominators have defined answers, which
 * callers can rely on instead of checking first. The last test covers pixel aspect ratios, which
 * are compared after reduction.
 */
#include "MediaTypes/FrameRate.h"
#include "MediaTypes/PixelAspectRatio.h"
#include "MediaTypes/TickTime.h"

#include <gtest/gtest.h>

#include <limits>

using namespace noxmediatypes;

namespace
{
TEST(FrameRateTest, TheZeroRateIsTheLeastAndCountsNoFrames)
{
    // The zero rate is stored as the longest possible frame. Rates therefore compare the opposite
    // way to their tick counts: more ticks per frame means a slower rate, and nothing is slower
    // than this one.
    EXPECT_EQ(kFrameRate_Zero.GetTicksPerFrame(), 0x7FFFFFFFFFFFFFFF);
    EXPECT_TRUE(kFrameRate_Zero.IsZero());
    for (const FrameRate rate : {kFrameRate_23976, kFrameRate_Audio48000, kFrameRate_Video1000, FrameRate(1)})
    {
        EXPECT_TRUE(rate > kFrameRate_Zero);
        EXPECT_FALSE(kFrameRate_Zero > rate);
    }
    EXPECT_FALSE(kFrameRate_Zero > kFrameRate_Zero);
    EXPECT_EQ(kFrameRate_Zero.GetFramesPerSecond(), 0.0);

    const TickTime twelveHours = kTime_OneSecond * 43200;
    EXPECT_EQ(TickTime::ToFrame64(twelveHours, kFrameRate_Zero), 0);
    EXPECT_EQ(TickTime::ToFrame32(twelveHours, kFrameRate_Zero), 0);
    // 1000 times the zero rate's tick count would not fit in 64 bits, yet the answer is zero and
    // not the clamped maximum.
    EXPECT_EQ(TickTime::FromFrames(1000, kFrameRate_Zero), kTime_Zero);
    EXPECT_EQ(twelveHours.AddFrames(5, kFrameRate_Zero), twelveHours);
    // A tick count that is not positive is no rate either.
    EXPECT_TRUE(FrameRate(0).IsZero());
    EXPECT_EQ(FrameRate(-5), kFrameRate_Zero);
    // More frames a second than ticks is no rate either, however large the count (never overflowed on the way).
    EXPECT_TRUE(FrameRate::FromFramesPerSecond(std::numeric_limits<std::int64_t>::max()).IsZero());
}

TEST(FrameRateTest, CommonRatesHaveWholeTicksPerFrame)
{
    // Each rate is given as a whole number of frames in a whole number of seconds, so the check
    // multiplies and never divides. For NTSC, 254016000000 * 1001 / 30000 is exactly 8475667200
    // ticks per frame.
    const struct
    {
        FrameRate rate;
        std::int64_t frames = 0;
        std::int64_t seconds = 0;
    } cases[] = {
        {kFrameRate_23976, 24000, 1001},        {kFrameRate_Film24, 24, 1},        {kFrameRate_VideoPAL, 25, 1},
        {kFrameRate_VideoNTSC, 30000, 1001},    {kFrameRate_Video30, 30, 1},       {kFrameRate_VideoPAL_HD, 50, 1},
        {kFrameRate_VideoNTSC_HD, 60000, 1001}, {kFrameRate_Video60, 60, 1},       {kFrameRate_Video1000, 1000, 1},
        {kFrameRate_Audio32000, 32000, 1},      {kFrameRate_Audio44100, 44100, 1}, {kFrameRate_Audio48000, 48000, 1},
        {kFrameRate_Audio192000, 192000, 1},
    };
    for (const auto& entry : cases)
    {
        EXPECT_EQ(entry.rate.GetTicksPerFrame() * entry.frames, 254016000000 * entry.seconds) << entry.frames;
        // One second's worth of frames is exactly that many frames.
        EXPECT_EQ(TickTime::ToFrame64(TickTime::FromRatio(entry.seconds, 1), entry.rate), entry.frames);
    }
    // 8475667200 ticks per frame against 8467200000: the larger count is the lower rate.
    EXPECT_TRUE(kFrameRate_VideoNTSC < kFrameRate_Video30);
    EXPECT_TRUE(kFrameRate_Audio48000 > kFrameRate_Video60);
}

TEST(TickTimeTest, FramesAreCountedDownwards)
{
    const FrameRate rate = kFrameRate_Video30;
    const std::int64_t tpf = rate.GetTicksPerFrame();
    // Frame n runs from n * tpf up to, but not including, (n + 1) * tpf, on both sides of zero.
    // Division that truncates would put tick -1 in frame 0 and make that frame twice as long as
    // the others.
    const struct
    {
        std::int64_t ticks;
        std::int64_t frame;
    } cases[] = {{0, 0}, {tpf - 1, 0}, {tpf, 1}, {-1, -1}, {-tpf, -1}, {-tpf - 1, -2}};
    for (const auto& entry : cases)
        EXPECT_EQ(TickTime::ToFrame64(TickTime(entry.ticks), rate), entry.frame) << entry.ticks;
    EXPECT_EQ(TickTime::FromFrames(600, rate), TickTime(600 * tpf));
    // The offset of 5 ticks survives: adding frames does not snap the time to a frame boundary.
    EXPECT_EQ(TickTime(5).AddFrames(2, rate), TickTime(5 + 2 * tpf));
}

TEST(TickTimeTest, ProductsGoThrough128BitsAndClamp)
{
    // 10^7 frames at NTSC are about 8.5e16 ticks: fine. Products of two large numbers must not wrap.
    EXPECT_EQ(MultiplyDivide(INT64_MAX, INT64_MAX, INT64_MAX), INT64_MAX);
    // The product is about 7.6e23, far beyond 64 bits, although the quotient fits easily.
    EXPECT_EQ(MultiplyDivide(3'000'000'000'000, 254'016'000'000, 254'016'000'000), 3'000'000'000'000);
    // -3.5 rounds down to -4, not towards zero, which is the same rule that frame counting
    // follows.
    EXPECT_EQ(MultiplyDivide(-7, 1, 2), -4);
    // A zero divisor yields 0 instead of trapping.
    EXPECT_EQ(MultiplyDivide(7, 1, 0), 0);
    EXPECT_EQ(TickTime::FromFrames(INT64_MAX / 2, kFrameRate_Film24), kTime_Max);
    EXPECT_EQ(TickTime::FromFrames(INT64_MIN / 2, kFrameRate_Film24), TickTime(INT64_MIN));
    // At 5292000 ticks per audio frame the frame number of the largest time does not fit in 32
    // bits, so it clamps as well.
    EXPECT_EQ(TickTime::ToFrame32(kTime_Max, kFrameRate_Audio48000), INT32_MAX);
    EXPECT_EQ(kTime_OneSecond * 43200, TickTime(254016000000LL * 43200));
}

TEST(TickTimeTest, RatiosAndSecondsBecomeTicks)
{
    EXPECT_EQ(RatioTimeToTime(boost::rational<std::int64_t>(1001, 30000)),
              TickTime(kFrameRate_VideoNTSC.GetTicksPerFrame()));
    EXPECT_EQ(RatioTimeToTime(boost::rational<std::int64_t>(960000, 48000)), kTime_OneSecond * 20);
    // A zero denominator gives the invalid time, not zero, so the error stays visible.
    EXPECT_EQ(TickTime::FromRatio(1, 0), kTime_Invalid);
    EXPECT_EQ(TickTime::FromSeconds(1.5), TickTime(381024000000));
    EXPECT_DOUBLE_EQ(TickTime(381024000000).GetSeconds(), 1.5);
    // The invalid time sorts below the least valid one, so code that orders times or looks for a
    // minimum has to test for it first.
    EXPECT_LT(kTime_Invalid, kTime_Min);
    EXPECT_LT(kTime_Invalid, kTime_Zero);
}

TEST(PixelAspectRatioTest, ComparesByValueAndShowsItself)
{
    // 20/22 reduces to 10/11, so the two are equal. The same value rounds to the 0.9091 shown
    // below.
    EXPECT_EQ(PixelAspectRatio(20, 22), kPixelAspectRatio_NTSC_DV);
    EXPECT_NE(kPixelAspectRatio_Unknown, kPixelAspectRatio_Any);
    EXPECT_NE(kPixelAspectRatio_Unknown, kPixelAspectRatio_Square);
    PixelAspectRatio ratio;
    // Dividing both by 16 leaves 4/3; the getters return the reduced terms, not the ones passed
    // in.
    ratio.SetValue(64, 48);
    EXPECT_EQ(ratio.GetNumerator(), 4);
    EXPECT_EQ(ratio.GetDenominator(), 3);
    ratio.SetValue(1, 0);
    EXPECT_EQ(ratio, kPixelAspectRatio_Unknown);

    EXPECT_EQ(kPixelAspectRatio_Square.GetDisplayString(), u"1.0");
    EXPECT_EQ(kPixelAspectRatio_NTSC_DV.GetDisplayString(), u"0.9091");
    EXPECT_EQ(PixelAspectRatio(3, 2).GetDisplayString(), u"1.5");
    EXPECT_EQ(kPixelAspectRatio_Unknown.GetDisplayString(), u"Unknown");
    EXPECT_EQ(kPixelAspectRatio_Any.GetDisplayString(), u"Any");
}
} // namespace
