// Pixel-format conversion and scaling, judged against values worked out by hand and against ffmpeg.
#include "FrameTestSupport.h"
#include "VideoFrame/VideoFrameManipulators.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

using namespace VFTest;
namespace Manip = VF::VideoFrameManipulators;

namespace
{
// One flat colour and the samples it must become. bgra is in memory order, so {0, 0, 255, 255} is
// pure red. For red601 the matrix gives Y' = 0.299, so Y = 16 + 65.5, about 81; Cb = 128 - 224 *
// 0.299 / 1.772, about 90; and Cr = 128 + 112 = 240.
struct YuvCase
{
    const char* name;
    noxmediatypes::PixelFormat format;
    Bgra bgra;
    std::array<int, 3> yCbCr; // video range, from the matrix by hand
};

// Y = 16 + 219 Y', Cb = 128 + 224 (B' - Y') / (2 (1 - Kb)), Cr = 128 + 224 (R' - Y') / (2 (1 - Kr)).
const YuvCase kYuvCases[] = {
    {"white601", MF::kPixelFormat_YUV_420_Planar_8u_601, {255, 255, 255, 255}, {235, 128, 128}},
    {"black601", MF::kPixelFormat_YUV_420_Planar_8u_601, {0, 0, 0, 255}, {16, 128, 128}},
    {"red601", MF::kPixelFormat_YUV_420_Planar_8u_601, {0, 0, 255, 255}, {81, 90, 240}},
    {"blue601", MF::kPixelFormat_YUV_420_Planar_8u_601, {255, 0, 0, 255}, {41, 240, 110}},
    {"red709", MF::kPixelFormat_YUV_420_Planar_8u_709, {0, 0, 255, 255}, {63, 102, 240}},
    {"green709", MF::kPixelFormat_YUV_420_Planar_8u_709, {0, 255, 0, 255}, {173, 42, 26}},
};

// Has no state of its own; it exists so that the TEST_P below can fetch its table row with
// GetParam.
class YuvConversion : public testing::TestWithParam<YuvCase>
{
};

// Converts a flat picture to YUV and back. Because the colour is flat, averaging a block for
// chroma cannot change it, so a wrong sample points at the matrix or the offsets rather than at
// the filter.
TEST_P(YuvConversion, FollowsTheMatrixOfTheFormatBothWays)
{
    const YuvCase& c = GetParam();
    const FrameRef bgra = MakeFrame(MF::kPixelFormat_BGRA_4444_8u, 4, 2);
    FillBgra(bgra, c.bgra);
    const FrameRef yuv = MakeFrame(c.format, 4, 2);
    ASSERT_EQ(Manip::CopyFrame(bgra, yuv, noxmediatypes::kRenderQuality_High), 0);
    // Planes 0, 1 and 2 are Y, Cb and Cr. The 4x2 picture has 2x1 chroma planes, so index 3 of
    // luma row 1 and index 1 of chroma row 0 are the last samples of their planes; a converter
    // that stops early fails here.
    EXPECT_NEAR(Row8(yuv, 0, 1)[3], c.yCbCr[0], 1);
    EXPECT_NEAR(Row8(yuv, 1, 0)[1], c.yCbCr[1], 1);
    EXPECT_NEAR(Row8(yuv, 2, 0)[1], c.yCbCr[2], 1);

    const FrameRef back = MakeFrame(MF::kPixelFormat_BGRA_4444_8u, 4, 2);
    ASSERT_EQ(Manip::CopyFrame(yuv, back, noxmediatypes::kRenderQuality_High), 0);
    const Bgra pixel = PixelAt(back, 2, 1);
    // The way back magnifies the rounding of the 8-bit samples: under BT.601 one step of Cb moves
    // blue by 1.772 * 255 / 224, about 2 levels, and one step of Y adds about 1.2. Hence a
    // tolerance of 3 where the forward direction allows 1.
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_NEAR(pixel[channel], c.bgra[channel], 3) << "channel " << channel;
    EXPECT_EQ(pixel[3], 255) << "a picture from YUV is opaque";
}

// The generator replaces gtest's running index with the name from the table. Such names must be
// unique within the suite and hold letters, digits and underscores, which a new row has to
// respect.
INSTANTIATE_TEST_SUITE_P(Colours, YuvConversion, testing::ValuesIn(kYuvCases),
                         [](const auto& inInfo) { return std::string(inInfo.param.name); });

// Bytes go to floats and back, and the result must be exact: value / 255 lies far closer to its
// own level than to a neighbour, so rounding has to recover the byte.
TEST(Conversion, FloatComponentsRoundTripEveryByteValue)
{
    const FrameRef bytes = MakeFrame(MF::kPixelFormat_BGRA_4444_8u, 64, 4);
    // The 64x4 frame has 256 pixels, one for each i, at column i % 64 of row i / 64. B and A rise
    // through the whole byte range while G falls through it, so swapped channels show up as well.
    for (int i = 0; i < 256; ++i)
        SetPixel(bytes, i % 64, i / 64, {i, 255 - i, i / 2, i});
    const FrameRef floats = MakeFrame(MF::kPixelFormat_BGRA_4444_32f, 64, 4);
    ASSERT_EQ(Manip::CopyFrame(bytes, floats, noxmediatypes::kRenderQuality_High), 0);
    // Pixel 63 of row 3 is i = 255, whose B is 255 and must become exactly 1.
    EXPECT_FLOAT_EQ(RowF(floats, 3)[4 * 63 + 0], 1.0f);
    // Pixel 51 of row 0 is i = 51, whose G is 255 - 51 = 204.
    EXPECT_FLOAT_EQ(RowF(floats, 0)[4 * 51 + 1], 204.0f / 255.0f);

    const FrameRef again = MakeFrame(MF::kPixelFormat_BGRA_4444_8u, 64, 4);
    ASSERT_EQ(Manip::CopyFrame(floats, again, noxmediatypes::kRenderQuality_High), 0);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(PixelAt(again, i % 64, i / 64), (Bgra{i, 255 - i, i / 2, i})) << i;
}

// A copy from one YUV format to the other has to change matrix, though both store their samples in
// the same planar layout.
TEST(Conversion, BetweenTheTwoMatricesKeepsTheColour)
{
    const FrameRef bgra = MakeFrame(MF::kPixelFormat_BGRA_4444_8u, 2, 2);
    FillBgra(bgra, {0, 0, 255, 255});
    const FrameRef sd = MakeFrame(MF::kPixelFormat_YUV_420_Planar_8u_601, 2, 2);
    const FrameRef hd = MakeFrame(MF::kPixelFormat_YUV_420_Planar_8u_709, 2, 2);
    ASSERT_EQ(Manip::CopyFrame(bgra, sd, noxmediatypes::kRenderQuality_High), 0);
    ASSERT_EQ(Manip::CopyFrame(sd, hd, noxmediatypes::kRenderQuality_High), 0);
    // Pure red is Y 63 under BT.709 and Y 81 under BT.601: a copy that kept the numbers would be wrong.
    EXPECT_NEAR(Row8(hd, 0, 0)[0], 63, 2);
    // Cr of pure red is 240 under both matrices, because R' - Y' equals 1 - Kr and cancels the
    // divisor. The luma check above is therefore the one that tells a conversion from a plain
    // copy. The tolerance is 2 since the samples were rounded twice on the way.
    EXPECT_NEAR(Row8(hd, 2, 0)[0], 240, 2);
}

/// Pseudo-random bytes, the same on every run.
class Noise
{
public:
    // Gives a value from 0 to 255, taken from the top byte of the state, because the low bits of
    // such a generator repeat after short periods.
    int Next()
    {
        // The arithmetic is unsigned, so overflow wraps modulo 2^32 by definition; a signed state
        // would make it undefined.
        mState = mState * 1664525u + 1013904223u;
        return static_cast<int>(mState >> 24);
    }

private:
    // The fixed start makes a failure at some pixel reproducible. A new Noise object starts the
    // sequence over.
    std::uint32_t mState = 2024;
};

// Checks luma pixel by pixel and chroma block by block against the matrix computed in double.
// Noise gives neighbouring pixels unrelated colours, so a sample taken from the wrong pixel or a
// block averaged over the wrong pixels is unlikely to pass.
TEST(Conversion, BgraToYuvIsWithinALevelOfTheExactMatrix)
{
    // Odd sizes give chroma blocks of one, two and four pixels; the width runs past a multiple of eight pixels.
    constexpr std::int32_t kWidth = 37;
    // With 37x23 luma samples the chroma planes are 19x12, both sizes rounded up.
    constexpr std::int32_t kHeight = 23;
    const FrameRef bgra = MakeFrame(MF::kPixelFormat_BGRA_4444_8u, kWidth, kHeight);
    Noise noise;
    for (std::int32_t y = 0; y < kHeight; ++y)
        for (std::int32_t x = 0; x < kWidth; ++x)
            SetPixel(bgra, x, y, {noise.Next(), noise.Next(), noise.Next(), 255});
    // Kr and Kb fix the whole matrix, as the green weight is what remains of 1.
    for (const auto& [format, kr, kb] : {std::tuple{MF::kPixelFormat_YUV_420_Planar_8u_601, 0.299, 0.114},
                                         std::tuple{MF::kPixelFormat_YUV_420_Planar_8u_709, 0.2126, 0.0722}})
    {
        const FrameRef yuv = MakeFrame(format, kWidth, kHeight);
        ASSERT_EQ(Manip::CopyFrame(bgra, yuv, noxmediatypes::kRenderQuality_High), 0);
        // Works on the 0 to 255 scale of the bytes, so the results still have to be scaled by 219
        // / 255 for luma and 224 / 255 for chroma. White gives 255 here and 16 + 219 = 235 as a
        // sample.
        const auto luma = [&](double inB, double inG, double inR) { return kr * inR + (1 - kr - kb) * inG + kb * inB; };
        for (std::int32_t y = 0; y < kHeight; ++y)
            for (std::int32_t x = 0; x < kWidth; ++x)
            {
                const Bgra p = PixelAt(bgra, x, y);
                // ASSERT stops at the first sample that is off; EXPECT would report hundreds of
                // pixels for a single mistake.
                ASSERT_NEAR(Row8(yuv, 0, y)[x], 16 + luma(p[0], p[1], p[2]) * 219 / 255, 1.0) << x << "," << y;
            }
        // Rounding up includes the last block of an odd size: (37 + 1) / 2 = 19 columns, where 37
        // / 2 would leave out column 18.
        for (std::int32_t cy = 0; cy < (kHeight + 1) / 2; ++cy)
            for (std::int32_t cx = 0; cx < (kWidth + 1) / 2; ++cx)
            {
                double b = 0, g = 0, r = 0;
                int count = 0;
                // The blocks are clipped at the right and bottom edges. Column cx = 18 covers x =
                // 36 alone and row cy = 11 covers y = 22 alone, so the corner block holds one
                // pixel. count follows the clipping, and dividing by a fixed 4 would darken the
                // edges.
                for (std::int32_t y = 2 * cy; y < std::min(2 * cy + 2, kHeight); ++y)
                    for (std::int32_t x = 2 * cx; x < std::min(2 * cx + 2, kWidth); ++x, ++count)
                    {
                        const Bgra p = PixelAt(bgra, x, y);
                        b += p[0], g += p[1], r += p[2];
                    }
                // The matrix is linear, so averaging the colours first gives the same chroma as
                // averaging the chroma of the single pixels, apart from rounding.
                b /= count, g /= count, r /= count;
                const double l = luma(b, g, r);
                // For pure blue b - l is 255 * (1 - kb), so the quotient is 127.5 and the sample
                // 128 + 112 = 240, the upper end of the chroma range.
                ASSERT_NEAR(Row8(yuv, 1, cy)[cx], 128 + (b - l) / (2 * (1 - kb)) * 224 / 255, 1.0) << cx << "," << cy;
                ASSERT_NEAR(Row8(yuv, 2, cy)[cx], 128 + (r - l) / (2 * (1 - kr)) * 224 / 255, 1.0) << cx << "," << cy;
            }
    }
}

// Floats may hold values that no byte can: they have to be clamped, NaN has to become 0, and the
// rest must round to the nearest level.
TEST(Conversion, FloatToBgraRoundsAndHoldsOutOfRangeValues)
{
    // Seven pixels: more than a vector's worth, and a remainder done one by one.
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float kInfinity = std::numeric_limits<float>::infinity();
    // There must be exactly 7 * 4 = 28 values, because they are copied unchecked into the one row
    // of the frame. A value's position decides its channel, so some of them land in alpha and have
    // to be treated alike. The values of 2e9 and the infinities exceed the range of an int once
    // scaled, so clamping has to come before the conversion to an integer.
    const std::vector<float> values = {0.0f,  1.0f,   0.5f,        100.4f / 255, 100.6f / 255, -0.2f, 1.3f,
                                       kNaN,  -kNaN,  kInfinity,   -kInfinity,   0.25f,        0.75f, 2e9f,
                                       -2e9f, 1e-30f, 0.999f,      3.4f / 255,   251.7f / 255, 0.1f,  0.9f,
                                       0.33f, 0.66f,  17.5f / 255, 0.01f,        0.99f,        0.4f,  0.6f};
    const FrameRef floats = MakeFrame(MF::kPixelFormat_BGRA_4444_32f, 7, 1);
    std::copy(values.begin(), values.end(), RowF(floats, 0));
    const FrameRef bytes = MakeFrame(MF::kPixelFormat_BGRA_4444_8u, 7, 1);
    ASSERT_EQ(Manip::CopyFrame(floats, bytes, noxmediatypes::kRenderQuality_High), 0);
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        // NaN is taken out first since clamp compares, and comparisons with NaN are false, so it
        // would pass through. The infinities do clamp, to 0 and 255.
        const double exact = std::isnan(values[i]) ? 0.0 : std::clamp(values[i] * 255.0, 0.0, 255.0);
        // Half a level plus a little slack demands rounding rather than truncation: 100.6 / 255
        // must give 101, as 100 is 0.6 away. The tie at 0.5, which is 127.5, may go either way.
        EXPECT_NEAR(Row8(bytes, 0, 0)[i], exact, 0.51) << "value " << values[i];
    }
}

// Describes the destination; the source in the test is a 64x48 BGRA picture for all cases.
struct ScaleCase
{
    noxmediatypes::PixelFormat format;
    std::int32_t width;
    std::int32_t height;
    noxmediatypes::RenderQuality quality;
};

// Carries the parameter and nothing else.
class Scaling : public testing::TestWithParam<ScaleCase>
{
};

// Scales and converts in one copy, then brings the result back to 8-bit BGRA so that one set of
// checks serves all formats. Filter weights that do not add up to 1 would shift the flat colour.
TEST_P(Scaling, FillsTheDestinationAndKeepsAFlatColourFlat)
{
    const ScaleCase& c = GetParam();
    const FrameRef source = MakeFrame(MF::kPixelFormat_BGRA_4444_8u, 64, 48);
    FillBgra(source, {40, 120, 200, 255});
    const FrameRef scaled = MakeFrame(c.format, c.width, c.height);
    ASSERT_EQ(Manip::CopyFrame(source, scaled, c.quality), 0);
    EXPECT_EQ(scaled->GetBounds(), (MF::VideoFrameRect{0, 0, c.width, c.height}));

    // This frame has the size of the scaled one, so the second copy changes the format without
    // scaling again.
    const FrameRef back = MakeFrame(MF::kPixelFormat_BGRA_4444_8u, c.width, c.height);
    ASSERT_EQ(Manip::CopyFrame(scaled, back, c.quality), 0);
    // Nine points: corners, middles of the edges, and centre. The edges matter most, since a
    // filter there reaches past the picture and unwritten rows or columns would show. For 17x9
    // these are columns 0, 8, 16 and rows 0, 4, 8.
    for (std::int32_t y : {0, c.height / 2, c.height - 1})
        for (std::int32_t x : {0, c.width / 2, c.width - 1})
        {
            const Bgra pixel = PixelAt(back, x, y);
            EXPECT_NEAR(pixel[0], 40, 3);
            EXPECT_NEAR(pixel[1], 120, 3);
            EXPECT_NEAR(pixel[2], 200, 3);
        }
}

// The sizes cover halving, doubling and uneven ratios from the 64x48 source. The odd 33x25 YUV
// case also has chroma planes rounded up to 17x13.
INSTANTIATE_TEST_SUITE_P(
    Sizes, Scaling,
    testing::Values(ScaleCase{MF::kPixelFormat_BGRA_4444_8u, 32, 24, noxmediatypes::kRenderQuality_High},
                    ScaleCase{MF::kPixelFormat_BGRA_4444_8u, 101, 77, noxmediatypes::kRenderQuality_Draft},
                    ScaleCase{MF::kPixelFormat_BGRA_4444_32f, 17, 9, noxmediatypes::kRenderQuality_High},
                    ScaleCase{MF::kPixelFormat_BGRA_4444_32f, 128, 96, noxmediatypes::kRenderQuality_Draft},
                    ScaleCase{MF::kPixelFormat_YUV_420_Planar_8u_601, 33, 25, noxmediatypes::kRenderQuality_High},
                    ScaleCase{MF::kPixelFormat_YUV_420_Planar_8u_709, 160, 120, noxmediatypes::kRenderQuality_Draft}));

// Guards against a scaler that mixes up the direction or spreads an edge across the whole picture.
TEST(Conversion, ScalingInterpolatesBetweenNeighbours)
{
    // Left half black, right half white: halving the width must leave a dark left and a light right edge.
    const FrameRef source = MakeFrame(MF::kPixelFormat_BGRA_4444_8u, 8, 2);
    FillBgra(source, {0, 0, 0, 255});
    for (int x = 4; x < 8; ++x)
        for (int y = 0; y < 2; ++y)
            SetPixel(source, x, y, {255, 255, 255, 255});
    const FrameRef half = MakeFrame(MF::kPixelFormat_BGRA_4444_8u, 4, 1);
    ASSERT_EQ(Manip::CopyFrame(source, half, noxmediatypes::kRenderQuality_High), 0);
    // Destination pixel 0 covers source columns 0 and 1, and pixel 3 covers columns 6 and 7. Both
    // lie away from the step between columns 3 and 4, so the values must be exact. The two middle
    // pixels are left unchecked, since their values depend on the filter.
    EXPECT_EQ(PixelAt(half, 0, 0)[1], 0);
    EXPECT_EQ(PixelAt(half, 3, 0)[1], 255);
}

// ---- against ffmpeg -----------------------------------------------------------------------------------------

constexpr int kRefWidth = 64;
// The ffmpeg commands below spell out 64x48 as text, so a change of these constants has to be made
// there too.
constexpr int kRefHeight = 48;
// Bytes in one row of the bgra file, 64 * 4 = 256, with no padding between rows.
constexpr std::ptrdiff_t kRefRowBytes = kRefWidth * kBgraBytes;

// A file that cannot be opened gives an empty vector rather than an error; the size checks in
// SetUp turn that into a failure.
std::vector<std::uint8_t> ReadAll(const std::filesystem::path& inPath)
{
    std::ifstream in(inPath, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

/// The test picture as yuv420p, that picture converted by ffmpeg to bgra, and the bgra converted by ffmpeg back to
/// yuv420p (which differs from the first where the round trip leaves the RGB gamut).
bool MakeReference(std::vector<std::uint8_t>& outYuv, std::vector<std::uint8_t>& outBgra,
                   std::vector<std::uint8_t>& outYuvFromBgra)
{
    // The process id keeps test processes running at the same time from overwriting or deleting
    // each other's files.
    const auto folder = std::filesystem::temp_directory_path() / ("vf-reference-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string yuv = (folder / "picture.yuv").string();
    const std::string bgra = (folder / "picture.bgra").string();
    // Raw video has no header, so the commands that read these files must repeat size and pixel
    // format. The single quotes keep a temporary path with spaces in one piece for the shell.
    const std::string makeYuv = "ffmpeg -v error -y -f lavfi -i testsrc=s=64x48:d=1 -frames 1 -pix_fmt yuv420p "
                                "-f rawvideo '" +
                                yuv + "'";
    const std::string makeBgra = "ffmpeg -v error -y -f rawvideo -pix_fmt yuv420p -s 64x48 -i '" + yuv +
                                 "' -pix_fmt bgra -f rawvideo '" + bgra + "'";
    const std::string back = (folder / "back.yuv").string();
    const std::string makeBack = "ffmpeg -v error -y -f rawvideo -pix_fmt bgra -s 64x48 -i '" + bgra +
                                 "' -pix_fmt yuv420p -f rawvideo '" + back + "'";
    // The order matters, as each later command reads the file the one before it wrote; && stops at
    // the first that fails.
    const bool made =
        std::system(makeYuv.c_str()) == 0 && std::system(makeBgra.c_str()) == 0 && std::system(makeBack.c_str()) == 0;
    // After a failure the output vectors keep what they held.
    if (made)
    {
        outYuv = ReadAll(yuv);
        outBgra = ReadAll(bgra);
        outYuvFromBgra = ReadAll(back);
    }
    // Runs on success and failure alike, and must follow the reads above.
    std::filesystem::remove_all(folder);
    return made;
}

// Holds the reference pictures. SetUp runs anew for each test, so the tests share no frames.
class AgainstFfmpeg : public testing::Test
{
protected:
    void SetUp() override
    {
        // A missing program makes the shell return a nonzero status. That skips the test, whereas
        // a failure after this point counts as a real one. gtest does not run the test body after
        // a skip or a failed ASSERT in SetUp.
        if (std::system("ffmpeg -version >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "ffmpeg is not installed";
        ASSERT_TRUE(MakeReference(mYuv, mBgra, mYuvFromBgra));
        ASSERT_EQ(mYuvFromBgra.size(), mYuv.size());
        // 4:2:0 has one byte of luma per pixel and two chroma planes of a quarter the size: 3072 +
        // 2 * 768 = 4608. The frame builders below copy without checking lengths and rely on these
        // sizes.
        ASSERT_EQ(mYuv.size(), static_cast<std::size_t>(kRefWidth * kRefHeight * 3 / 2));
        ASSERT_EQ(mBgra.size(), static_cast<std::size_t>(kRefWidth * kRefHeight * 4));
    }

    // Takes the bytes as a parameter because the tests use it for both the original and the
    // round-trip picture. The samples are interpreted as BT.601.
    static FrameRef YuvFrame(const std::vector<std::uint8_t>& inBytes)
    {
        FrameRef frame = MakeFrame(MF::kPixelFormat_YUV_420_Planar_8u_601, kRefWidth, kRefHeight);
        const std::uint8_t* plane = inBytes.data();
        for (std::uint32_t index = 0; index < 3; ++index)
        {
            const std::ptrdiff_t width = index == 0 ? kRefWidth : kRefWidth / 2;
            const int height = index == 0 ? kRefHeight : kRefHeight / 2;
            // Rows in the file are packed while rows of a frame may be padded, so a single copy of
            // the whole plane would shear the picture.
            for (int y = 0; y < height; ++y)
                std::memcpy(Row8(frame, index, y), plane + y * width, static_cast<std::size_t>(width));
            // Moves to the next plane: Y starts at 0, Cb at 3072 and Cr at 3840.
            plane += width * height;
        }
        return frame;
    }

    // Copies row by row for the same reason as YuvFrame.
    FrameRef BgraFrame() const
    {
        FrameRef frame = MakeFrame(MF::kPixelFormat_BGRA_4444_8u, kRefWidth, kRefHeight);
        for (int y = 0; y < kRefHeight; ++y)
            std::memcpy(Row8(frame, 0, y), mBgra.data() + y * kRefRowBytes, static_cast<std::size_t>(kRefRowBytes));
        return frame;
    }

    std::vector<std::uint8_t> mYuv;
    std::vector<std::uint8_t> mBgra;
    std::vector<std::uint8_t> mYuvFromBgra;
};

// Both sides start from the same yuv420p bytes. The largest difference over B, G and R is
// collected first, so a failure reports one telling number.
TEST_F(AgainstFfmpeg, YuvToBgraAgreesWithinRounding)
{
    const FrameRef ours = MakeFrame(MF::kPixelFormat_BGRA_4444_8u, kRefWidth, kRefHeight);
    ASSERT_EQ(Manip::CopyFrame(YuvFrame(mYuv), ours, noxmediatypes::kRenderQuality_High), 0);
    const FrameRef theirs = BgraFrame();
    int worst = 0;
    for (int y = 0; y < kRefHeight; ++y)
        for (int x = 0; x < kRefWidth; ++x)
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(PixelAt(ours, x, y)[c] - PixelAt(theirs, x, y)[c]));
    EXPECT_LE(worst, 3);
}

// Starts from ffmpeg's bgra, so the only difference between the two sides is the conversion to
// YUV.
TEST_F(AgainstFfmpeg, BgraToYuvLumaAgreesWithinRounding)
{
    const FrameRef ours = MakeFrame(MF::kPixelFormat_YUV_420_Planar_8u_601, kRefWidth, kRefHeight);
    ASSERT_EQ(Manip::CopyFrame(BgraFrame(), ours, noxmediatypes::kRenderQuality_High), 0);
    // The reference is the picture made from that same bgra, not the first one, whose colours
    // outside RGB were already clipped.
    const FrameRef theirs = YuvFrame(mYuvFromBgra);
    int worstLuma = 0;
    for (int y = 0; y < kRefHeight; ++y)
        for (int x = 0; x < kRefWidth; ++x)
            worstLuma = std::max(worstLuma, std::abs(Row8(ours, 0, y)[x] - Row8(theirs, 0, y)[x]));
    EXPECT_LE(worstLuma, 2);
    // Chroma: both sides average a block, with different filters, so they agree on average rather than everywhere.
    double totalDifference = 0;
    for (int y = 0; y < kRefHeight / 2; ++y)
        for (int x = 0; x < kRefWidth / 2; ++x)
            totalDifference += std::abs(Row8(ours, 1, y)[x] - Row8(theirs, 1, y)[x]) +
                               std::abs(Row8(ours, 2, y)[x] - Row8(theirs, 2, y)[x]);
    // Counts Cb and Cr together: 2 * 32 * 24 = 1536 samples, so the differences may add up to
    // 3072.
    const int chromaSamples = 2 * (kRefWidth / 2) * (kRefHeight / 2);
    EXPECT_LE(totalDifference / chromaSamples, 2.0);
}
} // namespace
