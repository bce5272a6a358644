/*
 * Checks the conversions at the plug-in boundary: a GUID into fixed text, and a frame rate into a
 * scale and sample size and back. A rate with an exact 32-bit ratio has to survive the round trip
 * unchanged, while one without is held only to a relative error.
 */
#include "PluginSupport/PluginConversions.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(PluginConversionsTest, GuidBecomesPluginIDText)
{
    CfPluginID text;
    ML::GuidToPluginID(noxcore::utility::Guid::FromString("{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}"), text);
    EXPECT_STREQ(text, "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
    // The same buffer is used again, so the zero GUID has to overwrite all the text left by the
    // first call.
    ML::GuidToPluginID(noxcore::utility::Guid{}, text);
    EXPECT_STREQ(text, "00000000-0000-0000-0000-000000000000");
}

TEST(PluginConversionsTest, FrameRatesBecomeTimeRecordsAndBack)
{
    using noxmediatypes::FrameRate;
    struct Case
    {
        FrameRate mRate;
        std::int32_t mScale = 0;
        std::int32_t mSampleSize = 0;
    };
    const Case cases[] = {
        {noxmediatypes::kFrameRate_VideoNTSC, 30000, 1001},
        {noxmediatypes::kFrameRate_23976, 24000, 1001},
        {noxmediatypes::kFrameRate_Film24, 24, 1},
        {noxmediatypes::kFrameRate_VideoPAL, 25, 1},
        {noxmediatypes::kFrameRate_VideoNTSC_HD, 60000, 1001},
        {noxmediatypes::kFrameRate_Audio48000, 48000, 1},
        {noxmediatypes::kFrameRate_Zero, 0, 0},
    };
    for (const Case& test : cases)
    {
        const TDB_TimeRecord record = ML::ConvertFrameRateToTDB(test.mRate);
        // The record is packed: its fields are compared as values of their own.
        EXPECT_EQ(std::int32_t{record.scale}, test.mScale);
        EXPECT_EQ(std::int32_t{record.sampleSize}, test.mSampleSize);
        // Equality is exact here: 30000/1001 has to give back the very rate it came from, not a
        // near one.
        EXPECT_EQ(ML::ConvertTDBToFrameRate(record), test.mRate) << test.mScale << "/" << test.mSampleSize;
    }
    // A rate without an exact 32-bit ratio gets a close one.
    const FrameRate odd(1234567891);
    const TDB_TimeRecord inexact = ML::ConvertFrameRateToTDB(odd);
    EXPECT_GT(std::int32_t{inexact.scale}, 0);
    EXPECT_GT(std::int32_t{inexact.sampleSize}, 0);
    const double error = static_cast<double>(ML::ConvertTDBToFrameRate(inexact).GetTicksPerFrame() - 1234567891);
    // The bound is relative: 1e-4 of 1234567891 allows a drift of about 123,456 ticks per frame.
    EXPECT_LT(std::abs(error) / 1234567891.0, 1e-4);
    // A record holding a negative number converts to the zero rate.
    EXPECT_TRUE(ML::ConvertTDBToFrameRate(TDB_TimeRecord{0, -1, 1}).IsZero());
}
