// Drawing captions into BGRA pixels: text shows inside its dark box on the 608 grid of the safe area, and every
// other pixel stays transparent. The picture is written as a PNG beside the test's other files for a look.
#include "Captioning/CaptionDrawing.h"
#include "Core/GeneralResults.h"
#include "Support/ScratchFolder.h"

#include <gtest/gtest.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <cstddef>
#include <cstdlib>

namespace
{
using namespace noxcaptioning;

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr std::ptrdiff_t kPixelBytes = 4;
constexpr std::ptrdiff_t kRowBytes = kWidth * kPixelBytes;
constexpr auto kPictureBytes = static_cast<std::size_t>(kRowBytes * kHeight);

/// Where the pixel at (inX, inY) of a top-down picture starts.
constexpr std::ptrdiff_t PixelAt(int inX, int inY)
{
    return inY * kRowBytes + inX * kPixelBytes;
}

CaptioningRenderableModel HelloOnTheLastRow()
{
    const CaptionBlock row{.x = 0,
                           .y = 14 * kPositionScale / kGridRows,
                           .anchor = AnchorPoint::TopLeft,
                           .lines = {CaptionLine{.indent = 2, .spans = {{u"Hello", {}}}}}};
    return CaptioningRenderableModel(MakeTrackFormat(kStreamFormat_CEA608, 1),
                                     {Caption{.begin = {}, .end = noxmediatypes::kTime_OneSecond, .blocks = {row}}});
}

TEST(DrawingTest, TextShowsInsideItsBoxAndNothingElsewhere)
{
    std::vector<std::uint8_t> pixels(kPictureBytes, 0);
    const noxcaptioningui::BGRAPixels target{pixels.data(), kWidth, kHeight, kRowBytes};
    ASSERT_EQ(noxcaptioningui::DrawCaption(HelloOnTheLastRow(), target, {0, 0, kWidth, kHeight}),
              noxcore::kResultSuccess);

    // INTAKEHUB_KEEP_CAPTION_PICTURE names a file that keeps the picture after the test.
    const char* keep = std::getenv("INTAKEHUB_KEEP_CAPTION_PICTURE");
    TestSupport::ScratchFolder folder("captiondraw");
    const std::string png = (keep ? std::string(keep) : folder.Prefix() + "caption.png");
    // The PNG wants RGBA.
    std::vector<std::uint8_t> rgba(pixels);
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        std::swap(rgba[i], rgba[i + 2]);
    EXPECT_NE(stbi_write_png(png.c_str(), kWidth, kHeight, 4, rgba.data(), kWidth * 4), 0);

    // Worked out from the grid: the safe area is 64..576 by 36..324; a cell is 16 by 19.2 pixels; row 15 starts at
    // 304.8; the box covers columns 2 to 6, that is x 96 to 176.
    const int boxLeft = 96, boxRight = 176, boxTop = 305, boxBottom = 324;
    std::size_t bright = 0, boxed = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const std::uint8_t* pixel = pixels.data() + PixelAt(x, y);
            const bool inside = x >= boxLeft && x < boxRight && y >= boxTop && y < boxBottom;
            if (!inside)
            {
                ASSERT_EQ(pixel[3], 0) << "drawn outside the box at " << x << "," << y;
                continue;
            }
            ++boxed;
            EXPECT_GE(pixel[3], 200) << "the box is not opaque enough at " << x << "," << y;
            if (pixel[0] > 200 && pixel[1] > 200 && pixel[2] > 200)
                ++bright;
        }
    EXPECT_GT(boxed, 0u);
    // "Hello" in white covers a good share of its cells, and not all of them.
    EXPECT_GT(bright, boxed / 20);
    EXPECT_LT(bright, boxed / 2);
}

TEST(DrawingTest, ABottomUpBufferGetsTheSamePictureAndBadPixelsAreRefused)
{
    std::vector<std::uint8_t> topDown(kPictureBytes, 0), bottomUp(kPictureBytes, 0);
    const CaptioningRenderableModel model = HelloOnTheLastRow();
    ASSERT_EQ(
        noxcaptioningui::DrawCaption(model, {topDown.data(), kWidth, kHeight, kRowBytes}, {0, 0, kWidth, kHeight}),
        noxcore::kResultSuccess);
    ASSERT_EQ(noxcaptioningui::DrawCaption(model,
                                           {bottomUp.data() + PixelAt(0, kHeight - 1), kWidth, kHeight, -kRowBytes},
                                           {0, 0, kWidth, kHeight}),
              noxcore::kResultSuccess);
    for (int y = 0; y < kHeight; ++y)
    {
        const std::uint8_t* row = topDown.data() + PixelAt(0, y);
        ASSERT_TRUE(std::equal(row, row + kRowBytes, bottomUp.data() + PixelAt(0, kHeight - 1 - y))) << "row " << y;
    }

    EXPECT_EQ(noxcaptioningui::DrawCaption(model, {nullptr, kWidth, kHeight, kRowBytes}, {0, 0, kWidth, kHeight}),
              noxcore::kResultInvalidArgument);
    EXPECT_EQ(noxcaptioningui::DrawCaption(model, {topDown.data(), kWidth, kHeight, kWidth}, {0, 0, kWidth, kHeight}),
              noxcore::kResultInvalidArgument);
}
} // namespace
