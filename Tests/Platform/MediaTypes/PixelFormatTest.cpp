// The choice of the nearest pixel format.
#include "MediaTypes/PixelFormat.h"

#include <gtest/gtest.h>

using namespace noxmediatypes;
namespace P = PixelProperty;

namespace
{
// Its properties claim any colour, so only the custom mark in the first byte can keep it out of a
// choice made by properties.
const PixelFormat kCustom{MakeFourCC('@', 'M', '4', '2'), P::kAnyColor};

struct NearestCase
{
    // Becomes part of the gtest test name, so it must be unique in the suite and hold only
    // letters, digits and underscores.
    const char* name;
    std::vector<PixelFormat> available;
    PixelFormatProperties requested;
    // Decides between formats that agree equally well: for the same list and an any-colour
    // request, draft yields an 8-bit format and high yields the 32-bit float one.
    RenderQuality quality;
    PixelFormat expected;
};

class NearestSource : public testing::TestWithParam<NearestCase>
{
};

TEST_P(NearestSource, PicksTheAgreeingFormat)
{
    const NearestCase& c = GetParam();
    EXPECT_EQ(SelectNearestSourcePixelFormat(c.available, c.requested, c.quality), c.expected);
}

// The order matters to the expected results. An 8-bit YUV format stands first, so a draft request
// for any colour takes it, while the only float format stands third and must be reached past two
// 8-bit ones. The 709 format comes after the 601 one of the same layout, so only the matrix can
// select it.
const std::vector<PixelFormat> kAll{kPixelFormat_YUV_420_Planar_8u_601, kPixelFormat_BGRA_4444_8u,
                                    kPixelFormat_BGRA_4444_32f, kPixelFormat_YUV_420_Planar_8u_709};

INSTANTIATE_TEST_SUITE_P(
    Cases, NearestSource,
    testing::Values(
        NearestCase{"anyAtDraftTakesTheFirst8Bit", kAll, P::kAnyColor, kRenderQuality_Draft,
                    kPixelFormat_YUV_420_Planar_8u_601},
        NearestCase{"anyAtHighPrefersFloat", kAll, P::kAnyColor, kRenderQuality_High, kPixelFormat_BGRA_4444_32f},
        NearestCase{"bgraLayout", kAll, P::kLayoutBGRA | P::kDepth8u, kRenderQuality_High, kPixelFormat_BGRA_4444_8u},
        NearestCase{"yuvByMatrix", kAll, P::kLayoutYUV420Planar | P::kMatrixBT709, kRenderQuality_Draft,
                    kPixelFormat_YUV_420_Planar_8u_709},
        NearestCase{"layoutMustAgree",
                    {kPixelFormat_BGRA_4444_8u},
                    P::kLayoutYUV420Planar,
                    kRenderQuality_Draft,
                    kPixelFormat_Invalid},
        NearestCase{"customNeverByProperties", {kCustom}, P::kAnyColor, kRenderQuality_Draft, kPixelFormat_Invalid},
        NearestCase{"nothingAvailable", {}, P::kAnyColor, kRenderQuality_High, kPixelFormat_Invalid}),
    [](const auto& inInfo) { return std::string(inInfo.param.name); });

TEST(NearestPixelFormat, PrefersAnExactMatchThenTheNearestThenTheFallback)
{
    const std::vector<PixelFormat> available{kCustom, kPixelFormat_BGRA_4444_8u};
    EXPECT_EQ(SelectNearestPixelFormat({kCustom}, kPixelFormat_Invalid, available, kRenderQuality_Draft, false),
              kCustom);
    // The float format is not on offer, but the 8-bit one shares its BGRA layout and so counts as
    // nearest. kCustom stands first in the list and is passed over.
    EXPECT_EQ(SelectNearestPixelFormat({kPixelFormat_BGRA_4444_32f}, kPixelFormat_Invalid, available,
                                       kRenderQuality_High, false),
              kPixelFormat_BGRA_4444_8u);
    EXPECT_EQ(SelectNearestPixelFormat({kPixelFormat_YUV_420_Planar_8u_601}, kPixelFormat_Invalid, available,
                                       kRenderQuality_High, false),
              kPixelFormat_BGRA_4444_8u)
        << "no agreeing layout: the first standard format";
    // Same request as the second case, but the last argument is now true: only an exact match will
    // do, so the 8-bit format is refused.
    EXPECT_EQ(SelectNearestPixelFormat({kPixelFormat_BGRA_4444_32f}, kPixelFormat_Invalid, available,
                                       kRenderQuality_High, true),
              kPixelFormat_Invalid);
    // A custom format serves neither as the nearest nor as the fallback; it is chosen only when
    // asked for by its own code, as in the first case.
    EXPECT_EQ(SelectNearestPixelFormat({kPixelFormat_BGRA_4444_32f}, kPixelFormat_Invalid, {kCustom},
                                       kRenderQuality_High, false),
              kPixelFormat_Invalid);
}

TEST(PixelFormat, CustomCodesAreMarkedByTheirFirstByte)
{
    // The first character sits in the lowest byte, here 0x40, which is '@'. The next line shows
    // that '_' marks a custom code too.
    EXPECT_TRUE(IsCustomPixelFormat({0x30344D40, 0}));
    EXPECT_TRUE(IsCustomPixelFormat({MakeFourCC('_', 'a', 'b', 'c'), 0}));
    EXPECT_FALSE(IsCustomPixelFormat(kPixelFormat_BGRA_4444_8u));
    EXPECT_FALSE(IsCustomPixelFormat(kPixelFormat_Any));
    EXPECT_EQ(GetColorMatrix(kPixelFormat_YUV_420_Planar_8u_709), ColorMatrix::BT709);
    EXPECT_EQ(GetColorMatrix(kPixelFormat_YUV_420_Planar_8u_601), ColorMatrix::BT601);
}
} // namespace
