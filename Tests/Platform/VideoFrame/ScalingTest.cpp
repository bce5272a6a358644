// Scaling, over a table of sizes: odd ones, a single pixel, doubling and thirds. Each case scales a region of a
// larger frame whose surround has another colour, so that a tap outside the region shows; the expected values come
// from the geometry of pixel centres, worked out here.
#include "FrameTestSupport.h"
#include "VideoFrame/VideoFrameManipulators.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

using namespace VFTest;
namespace Manip = VF::VideoFrameManipulators;

namespace
{
struct ScaleSize
{
    const char* name;
    std::int32_t fromWidth;
    std::int32_t fromHeight;
    std::int32_t toWidth;
    std::int32_t toHeight;
    noxmediatypes::RenderQuality quality;
};

const ScaleSize kSizes[] = {
    {"halfBox", 64, 48, 32, 24, noxmediatypes::kRenderQuality_High},
    {"thirdBox", 90, 60, 30, 20, noxmediatypes::kRenderQuality_High},
    {"thirdOfAnOddWidthOnly", 63, 47, 21, 47, noxmediatypes::kRenderQuality_High},
    {"oddToOdd", 7, 5, 3, 2, noxmediatypes::kRenderQuality_High},
    {"toOnePixel", 5, 3, 1, 1, noxmediatypes::kRenderQuality_High},
    {"fromOnePixel", 1, 1, 5, 3, noxmediatypes::kRenderQuality_Draft},
    {"oneRowDoubled", 9, 1, 18, 2, noxmediatypes::kRenderQuality_High},
    {"doubleOdd", 31, 17, 62, 34, noxmediatypes::kRenderQuality_High},
    {"bilinearDown", 101, 77, 40, 30, noxmediatypes::kRenderQuality_Draft},
};

// The surround of the scaled region, even so that YUV regions start on a chroma sample.
constexpr std::int32_t kMargin = 2;

class Scale : public testing::TestWithParam<ScaleSize>
{
protected:
    static MF::VideoFrameRect Region(const ScaleSize& inSize)
    {
        return {kMargin, kMargin, kMargin + inSize.fromWidth, kMargin + inSize.fromHeight};
    }

    /// A frame with the region inside a surround; inPixel(x, y) gives region pixels, the surround is inOutside.
    /// In float the surround is not-a-number, which shows through even a tap of zero weight.
    template <class Pixel>
    static FrameRef Framed(const noxmediatypes::PixelFormat& inFormat, const ScaleSize& inSize, Pixel&& inPixel,
                           const Bgra& inOutside)
    {
        FrameRef frame = MakeFrame(inFormat, inSize.fromWidth + 2 * kMargin, inSize.fromHeight + 2 * kMargin);
        const MF::VideoFrameRect bounds = frame->GetBounds();
        for (std::int32_t y = 0; y < bounds.Height(); ++y)
            for (std::int32_t x = 0; x < bounds.Width(); ++x)
            {
                const bool inside =
                    x >= kMargin && y >= kMargin && x < kMargin + inSize.fromWidth && y < kMargin + inSize.fromHeight;
                const Bgra value = inside ? inPixel(x - kMargin, y - kMargin) : inOutside;
                if (inFormat == MF::kPixelFormat_BGRA_4444_32f)
                    for (int c = 0; c < 4; ++c)
                        RowF(frame, y)[4 * x + c] =
                            inside ? static_cast<float>(value[c]) / 255.0f : std::numeric_limits<float>::quiet_NaN();
                else
                    SetPixel(frame, x, y, value);
            }
        return frame;
    }

    /// The value at destination sample inAt of a source ramp 20 + 2 i along one axis: the mean over the box that the
    /// sample covers when the filter is a box, else the ramp read at the sample's centre (held at the end samples).
    static double RampAt(std::int32_t inAt, std::int32_t inFrom, std::int32_t inTo, bool inBox)
    {
        const double scale = static_cast<double>(inFrom) / inTo;
        const auto ramp = [](double inSample) { return 20.0 + 2.0 * inSample; };
        if (inBox && inFrom > inTo)
        {
            // Many points spread evenly over the box, each taking its pixel's value.
            const double start = inAt * scale;
            const double end = (inAt + 1) * scale;
            constexpr int kPoints = 4096;
            double sum = 0;
            for (int k = 0; k < kPoints; ++k)
                sum += ramp(std::floor(start + (k + 0.5) * (end - start) / kPoints));
            return sum / kPoints;
        }
        return ramp(std::clamp((inAt + 0.5) * scale - 0.5, 0.0, inFrom - 1.0));
    }
};

TEST_P(Scale, KeepsAFlatColourExactWithoutReadingOutsideTheRegion)
{
    // A weight sum other than one drifts a flat colour (200 becoming 198); a tap outside the region brings the
    // surround in at an edge.
    const ScaleSize& s = GetParam();
    const Bgra inner{200, 60, 31, 255};
    for (const noxmediatypes::PixelFormat format : {MF::kPixelFormat_BGRA_4444_8u, MF::kPixelFormat_BGRA_4444_32f})
    {
        const FrameRef source = Framed(format, s, [&](std::int32_t, std::int32_t) { return inner; }, {0, 255, 0, 0});
        const FrameRef scaled = MakeFrame(format, s.toWidth, s.toHeight);
        ASSERT_EQ(Manip::CopyRect(source, Region(s), scaled, scaled->GetBounds(), s.quality, Manip::kCopyColorAndAlpha),
                  0);
        for (std::int32_t y = 0; y < s.toHeight; ++y)
            for (std::int32_t x = 0; x < s.toWidth; ++x)
                for (int c = 0; c < 4; ++c)
                {
                    if (format == MF::kPixelFormat_BGRA_4444_8u)
                        ASSERT_EQ(PixelAt(scaled, x, y)[c], inner[c]) << "at " << x << "," << y;
                    else
                        ASSERT_NEAR(RowF(scaled, y)[4 * x + c], inner[c] / 255.0f, 1e-6f) << "at " << x << "," << y;
                }
    }
}

TEST_P(Scale, KeepsAFlatYuvColourExactInEveryPlane)
{
    const ScaleSize& s = GetParam();
    const FrameRef source =
        MakeFrame(MF::kPixelFormat_YUV_420_Planar_8u_709, s.fromWidth + 2 * kMargin, s.fromHeight + 2 * kMargin);
    const std::uint8_t inner[3] = {180, 90, 61};
    const std::uint8_t outside[3] = {16, 240, 240};
    const ZEP::InterfaceRef<VF::IVideoFramePlanes> planes(source);
    for (std::uint32_t plane = 0; plane < 3; ++plane)
    {
        const std::int32_t step = plane == 0 ? 1 : 2;
        for (std::int32_t y = 0; y < planes->GetPlaneHeight(plane); ++y)
            for (std::int32_t x = 0; x < planes->GetPlaneWidth(plane); ++x)
            {
                const bool inside = x >= kMargin / step && y >= kMargin / step &&
                                    x < (kMargin + s.fromWidth + step - 1) / step &&
                                    y < (kMargin + s.fromHeight + step - 1) / step;
                Row8(source, plane, y)[x] = inside ? inner[plane] : outside[plane];
            }
    }
    const FrameRef scaled = MakeFrame(MF::kPixelFormat_YUV_420_Planar_8u_709, s.toWidth, s.toHeight);
    ASSERT_EQ(Manip::CopyRect(source, Region(s), scaled, scaled->GetBounds(), s.quality, Manip::kCopyColorAndAlpha), 0);
    const ZEP::InterfaceRef<VF::IVideoFramePlanes> scaledPlanes(scaled);
    for (std::uint32_t plane = 0; plane < 3; ++plane)
        for (std::int32_t y = 0; y < scaledPlanes->GetPlaneHeight(plane); ++y)
            for (std::int32_t x = 0; x < scaledPlanes->GetPlaneWidth(plane); ++x)
                ASSERT_EQ(Row8(scaled, plane, y)[x], inner[plane]) << "plane " << plane << " at " << x << "," << y;
}

TEST_P(Scale, PutsEachSampleAtTheCentreOfItsPixel)
{
    // Blue ramps across, green ramps down: a tap off centre, or a weight given to the wrong sample, moves the value
    // by at least half a level.
    const ScaleSize& s = GetParam();
    const bool filtered = noxmediatypes::IsFilteredQuality(s.quality);
    for (const noxmediatypes::PixelFormat format : {MF::kPixelFormat_BGRA_4444_8u, MF::kPixelFormat_BGRA_4444_32f})
    {
        const FrameRef source = Framed(format, s,
                                       [](std::int32_t inX, std::int32_t inY) {
                                           return Bgra{20 + 2 * inX, 20 + 2 * inY, 90, 255};
                                       },
                                       {255, 255, 0, 255});
        const FrameRef scaled = MakeFrame(format, s.toWidth, s.toHeight);
        ASSERT_EQ(Manip::CopyRect(source, Region(s), scaled, scaled->GetBounds(), s.quality, Manip::kCopyColorAndAlpha),
                  0);
        const bool isFloat = format == MF::kPixelFormat_BGRA_4444_32f;
        const double tolerance = isFloat ? 0.01 : 0.52; // a byte rounds the exact value
        for (std::int32_t y = 0; y < s.toHeight; ++y)
            for (std::int32_t x = 0; x < s.toWidth; ++x)
            {
                const auto level = [&](int inChannel) {
                    return isFloat ? RowF(scaled, y)[4 * x + inChannel] * 255.0 : PixelAt(scaled, x, y)[inChannel];
                };
                ASSERT_NEAR(level(0), RampAt(x, s.fromWidth, s.toWidth, filtered), tolerance) << "x " << x;
                ASSERT_NEAR(level(1), RampAt(y, s.fromHeight, s.toHeight, filtered), tolerance) << "y " << y;
                ASSERT_NEAR(level(2), 90.0, tolerance);
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, Scale, testing::ValuesIn(kSizes),
                         [](const auto& inInfo) { return std::string(inInfo.param.name); });
} // namespace
