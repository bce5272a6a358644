/*
 * Checks the conversion between tick times and timecode text in both directions. Small helpers
 * turn frame numbers into times, times into labels and labels back into times, so the tests can be
 * written in whole frames. Tables worked out by hand cover drop-frame counting, and the other
 * tests cover plain counting, film, audio and frame displays, unreadable text, rounding to frames
 * and moving by hours, minutes, seconds and frames.
 */
#include "Foundation/Timecode.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace noxmediatypes;
using ZEP::Timecode;

namespace
{
// Gives the first tick of the frame. Negative frame numbers work too and give times before zero.
TickTime AtFrame(std::int64_t inFrame, FrameRate inRate)
{
    return TickTime(inFrame * inRate.GetTicksPerFrame());
}

// Starts exactly on a frame, so the rounding inside Timecode plays no part in the label.
std::string TextOf(std::int64_t inFrame, FrameRate inRate, TimeDisplay inDisplay)
{
    return noxcore::utility::UTF16to8(Timecode(AtFrame(inFrame, inRate), inRate, inDisplay).GetString());
}

// The reverse of TextOf; text that cannot be read comes back as kTime_Invalid.
TickTime TimeOf(const char* inText, FrameRate inRate, TimeDisplay inDisplay)
{
    return Timecode::StringToTime(noxcore::utility::UTF8to16(inText), inRate, inDisplay);
}

struct LabelCase
{
    std::int64_t frame;
    const char* text;
};

// Worked by hand: at 29.97 a minute that is not a multiple of ten has 1798 labels (00 and 01 are skipped), so
// ten minutes hold 17982 frames and an hour 107892.
constexpr LabelCase kDrop2997[] = {
    {0, "00;00;00;00"},      {1799, "00;00;59;29"},   {1800, "00;01;00;02"},  {1801, "00;01;00;03"},
    {3597, "00;01;59;29"},   {3598, "00;02;00;02"},   {17981, "00;09;59;29"}, {17982, "00;10;00;00"},
    {17983, "00;10;00;01"},  {19781, "00;10;59;29"},  {19782, "00;11;00;02"}, {107891, "00;59;59;29"},
    {107892, "01;00;00;00"}, {215784, "02;00;00;00"},
};

// At 59.94 four labels are skipped: 3596 labels a minute, 35964 in ten minutes; the tenth minute keeps all 3600.
constexpr LabelCase kDrop5994[] = {
    {0, "00;00;00;00"},     {3599, "00;00;59;59"},  {3600, "00;01;00;04"},  {35963, "00;09;59;59"},
    {35964, "00;10;00;00"}, {35967, "00;10;00;03"}, {39564, "00;11;00;04"}, {215784, "01;00;00;00"},
};

TEST(TimecodeTest, DropFrameLabelsSkipTheFirstFramesOfMinutesNotDivisibleByTen)
{
    // Each entry is checked both ways. Minute 0 uses frames 0 to 1799, so frame 1800 opens minute
    // 1 with label 02. That minute has 1798 frames, and 1800 + 1798 = 3598 opens minute 2. Minute
    // 10 starts at 17982 with label 00, and since it skips nothing, minute 11 starts at 17982 +
    // 1800 = 19782.
    for (const LabelCase& entry : kDrop2997)
    {
        EXPECT_EQ(TextOf(entry.frame, kFrameRate_VideoNTSC, kTimeDisplay_2997DropTimecode), entry.text) << entry.frame;
        EXPECT_EQ(TimeOf(entry.text, kFrameRate_VideoNTSC, kTimeDisplay_2997DropTimecode),
                  AtFrame(entry.frame, kFrameRate_VideoNTSC))
            << entry.text;
    }
    // The same pattern with four skipped labels: minute 11 starts at 35964 + 3600 = 39564 with
    // label 04, and an hour is 6 * 35964 = 215784 frames.
    for (const LabelCase& entry : kDrop5994)
    {
        EXPECT_EQ(TextOf(entry.frame, kFrameRate_VideoNTSC_HD, kTimeDisplay_5994DropTimecode), entry.text)
            << entry.frame;
        EXPECT_EQ(TimeOf(entry.text, kFrameRate_VideoNTSC_HD, kTimeDisplay_5994DropTimecode),
                  AtFrame(entry.frame, kFrameRate_VideoNTSC_HD))
            << entry.text;
    }
}

TEST(TimecodeTest, NonDropLabelsCountEveryFrame)
{
    // 107892 frames at 30 labels a second: 3596 seconds and 12 frames.
    EXPECT_EQ(TextOf(107892, kFrameRate_VideoNTSC, kTimeDisplay_2997NonDropTimecode), "00:59:56:12");
    // The same frame reads 00;01;00;02 in the drop-frame table; here 1800 / 30 is exactly one
    // minute.
    EXPECT_EQ(TextOf(1800, kFrameRate_VideoNTSC, kTimeDisplay_2997NonDropTimecode), "00:01:00:00");
    // 86400 / 25 = 3456 seconds, which is 57 minutes and 36 seconds.
    EXPECT_EQ(TextOf(86400, kFrameRate_VideoPAL, kTimeDisplay_25Timecode), "00:57:36:00");
    // A second has 24 labels although the rate is slightly lower, so an hour is 86400 labels and
    // 23 more frames stay below the next second.
    EXPECT_EQ(TextOf(24 * 3600 + 23, kFrameRate_23976, kTimeDisplay_23976Timecode), "01:00:00:23");
    // Hours run on past 24 instead of wrapping to a new day.
    EXPECT_EQ(TextOf(std::int64_t{60} * 3600 * 25, kFrameRate_Video60, kTimeDisplay_60Timecode), "25:00:00:00");
    // A drop-frame display at a rate that drops nothing counts plainly.
    EXPECT_EQ(TextOf(1500, kFrameRate_VideoPAL, kTimeDisplay_2997DropTimecode), "00:01:00:00");
    // Dropping depends on the rate as well as on the display: the same display drops at the NTSC
    // rate and not at PAL.
    EXPECT_FALSE(Timecode(kFrameRate_VideoPAL, kTimeDisplay_2997DropTimecode).IsDropFrame());
    EXPECT_TRUE(Timecode(kFrameRate_VideoNTSC, kTimeDisplay_2997DropTimecode).IsDropFrame());
}

TEST(TimecodeTest, OtherDisplaysWriteFramesFeetSamplesAndMilliseconds)
{
    EXPECT_EQ(TextOf(86400, kFrameRate_Video30, kTimeDisplay_Frames), "86400");
    // With 16 frames to a foot of 35 mm film, 100 = 6 * 16 + 4. On 16 mm film a foot has 40
    // frames, so the next line gets 2 * 40 + 20.
    EXPECT_EQ(TextOf(100, kFrameRate_Film24, kTimeDisplay_35mmFeetFrames), "6+04");
    EXPECT_EQ(TextOf(100, kFrameRate_Film24, kTimeDisplay_16mmFeetFrames), "2+20");
    // The rate counts samples here: 72000 is one second of 48000 and 24000 left over, written as
    // samples.
    EXPECT_EQ(TextOf(72000, kFrameRate_Audio48000, kTimeDisplay_AudioSamplesTimecode), "00:00:01:24000");
    // The 12000 samples beyond the first second are a quarter of it, so the last field shows 250
    // milliseconds.
    EXPECT_EQ(TextOf(60000, kFrameRate_Audio48000, kTimeDisplay_AudioMsTimecode), "00:00:01:250");

    EXPECT_EQ(TimeOf("86400", kFrameRate_Video30, kTimeDisplay_Frames), AtFrame(86400, kFrameRate_Video30));
    EXPECT_EQ(TimeOf("6+04", kFrameRate_Film24, kTimeDisplay_35mmFeetFrames), AtFrame(100, kFrameRate_Film24));
    EXPECT_EQ(TimeOf("00:00:01:24000", kFrameRate_Audio48000, kTimeDisplay_AudioSamplesTimecode),
              AtFrame(72000, kFrameRate_Audio48000));
    EXPECT_EQ(TimeOf("00:00:01:250", kFrameRate_Audio48000, kTimeDisplay_AudioMsTimecode),
              TickTime(kTicksPerSecond + kTicksPerSecond / 4));
}

TEST(TimecodeTest, TextsThatDoNotReadGiveNoTime)
{
    const struct
    {
        const char* text;
        TimeDisplay display;
    } cases[] = {
        {"", kTimeDisplay_2997DropTimecode},
        {"abc", kTimeDisplay_30Timecode},
        {"00:00:00:30", kTimeDisplay_30Timecode},         // frame beyond the second
        {"00:00:60:00", kTimeDisplay_30Timecode},         // 60 seconds
        {"00:60:00:00", kTimeDisplay_30Timecode},         // 60 minutes
        {"1:2:3:4:5", kTimeDisplay_30Timecode},           // five fields
        {"00::00:00", kTimeDisplay_30Timecode},           // an empty field
        {"00:00:00:0x", kTimeDisplay_30Timecode},         //
        {"1234567890:00:00:00", kTimeDisplay_30Timecode}, // more hours than a field holds
        {"999999999:00:00:00", kTimeDisplay_30Timecode},  // beyond the range of times
        {"12", kTimeDisplay_35mmFeetFrames},              // no "+"
        {"1+16", kTimeDisplay_35mmFeetFrames},            // a foot of 35 mm film has 16 frames
        {"-", kTimeDisplay_Frames},
        {"1e3", kTimeDisplay_Frames},
    };
    // Unreadable text is reported through the returned time, so a caller has to compare the result
    // with kTime_Invalid before using it.
    for (const auto& entry : cases)
        EXPECT_EQ(TimeOf(entry.text, kFrameRate_Video30, entry.display), kTime_Invalid) << entry.text;
    // The text itself is fine; a rate of zero has no frame length to count with.
    EXPECT_EQ(TimeOf("00:00:01:00", kFrameRate_Zero, kTimeDisplay_30Timecode), kTime_Invalid);
}

TEST(TimecodeTest, ShortTextsBlanksAndSignsRead)
{
    // Missing fields are the leading ones: 10:00 means ten seconds and no frames, 10 * 30 = 300.
    // Blanks around the text are ignored.
    EXPECT_EQ(TimeOf(" 10:00 ", kFrameRate_Video30, kTimeDisplay_30Timecode), AtFrame(300, kFrameRate_Video30));
    // Colons and semicolons may be mixed; the display decides about dropping, not the separator.
    EXPECT_EQ(TimeOf("01:00:00;00", kFrameRate_VideoNTSC, kTimeDisplay_2997DropTimecode),
              AtFrame(107892, kFrameRate_VideoNTSC));
    // A label that drop frame skips reads as the first label of its minute.
    EXPECT_EQ(TimeOf("00;01;00;00", kFrameRate_VideoNTSC, kTimeDisplay_2997DropTimecode),
              AtFrame(1800, kFrameRate_VideoNTSC));
    // The minus sign stands for the whole label: 30 frames before zero is one second back, not a
    // label counted up from a negative second.
    EXPECT_EQ(TextOf(-30, kFrameRate_Video30, kTimeDisplay_30Timecode), "-00:00:01:00");
    EXPECT_EQ(TimeOf("-00:00:01:00", kFrameRate_Video30, kTimeDisplay_30Timecode), AtFrame(-30, kFrameRate_Video30));
}

TEST(TimecodeTest, TimeIsKeptOnTheStartOfItsFrame)
{
    // One tick short of frame 3 still belongs to frame 2, so the time is rounded down and not to
    // the nearest frame.
    const Timecode timecode(TickTime(kFrameRate_VideoPAL.GetTicksPerFrame() * 3 - 1), kFrameRate_VideoPAL,
                            kTimeDisplay_25Timecode);
    EXPECT_EQ(timecode.GetTime(), AtFrame(2, kFrameRate_VideoPAL));
    // Neither an invalid time nor a zero rate has a label, and both give empty text.
    EXPECT_EQ(Timecode(kTime_Invalid, kFrameRate_VideoPAL, kTimeDisplay_25Timecode).GetString(), u"");
    EXPECT_EQ(Timecode(kTime_Zero, kFrameRate_Zero, kTimeDisplay_25Timecode).GetString(), u"");
}

TEST(TimecodeTest, IncrementHMSFMovesToTheLabel)
{
    // From zero, the raw label itself: what a still sequence's start timecode gives.
    Timecode drop(kFrameRate_VideoNTSC, kTimeDisplay_2997DropTimecode);
    drop.IncrementHMSF(1, 0, 0, 0);
    EXPECT_EQ(drop.GetTime(), AtFrame(107892, kFrameRate_VideoNTSC));
    EXPECT_EQ(drop.GetString(), u"01;00;00;00");

    // One frame on from 00;00;59;29 is 00;01;00;02, the next label that exists.
    Timecode carry(AtFrame(1799, kFrameRate_VideoNTSC), kFrameRate_VideoNTSC, kTimeDisplay_2997DropTimecode);
    // Adding to the raw label would give 00;01;00;00, which does not exist at this rate.
    carry.IncrementHMSF(0, 0, 0, 1);
    EXPECT_EQ(carry.GetString(), u"00;01;00;02");

    Timecode plain(kFrameRate_Video30, kTimeDisplay_30Timecode);
    plain.IncrementHMSF(0, 59, 59, 29);
    // The carry runs through each field: 107999 + 1 = 108000 frames, a full hour at 30 frames a
    // second.
    plain.IncrementHMSF(0, 0, 0, 1);
    EXPECT_EQ(plain.GetString(), u"01:00:00:00");

    // Negative amounts move back by the length of the label.
    plain.IncrementHMSF(0, 0, -1, 0);
    // One second back is 30 frames: 108000 - 30 = 107970, which is 3599 whole seconds.
    EXPECT_EQ(plain.GetString(), u"00:59:59:00");

    Timecode frames(kFrameRate_Film24, kTimeDisplay_Frames);
    // The seconds are counted at the rate even though the display shows plain frames: 2 * 24 + 3 =
    // 51.
    frames.IncrementHMSF(0, 0, 2, 3);
    EXPECT_EQ(frames.GetString(), u"51");
}
} // namespace
