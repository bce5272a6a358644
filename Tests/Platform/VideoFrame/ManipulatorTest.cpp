// Frames and the operations on their pixels: alpha, deinterlacing, pulldown merging, partial copies.
#include "Core/Contract.h"
#include "FrameTestSupport.h"
#include "VideoFrame/VideoFrameManipulators.h"

#include <gmock/gmock.h>

#include <cstring>

using namespace VFTest;
namespace Manip = VF::VideoFrameManipulators;

namespace
{
// The three refusals use the same reference, which must still be empty at the end.
TEST(VideoFrame, CreationRefusesSizesAndFormatsWithoutPixels)
{
    FrameRef frame;
    const noxmediatypes::PixelAspectRatio square = noxmediatypes::kPixelAspectRatio_Square;
    EXPECT_EQ(VF::CreateVideoFrame(MF::kPixelFormat_BGRA_4444_8u, 0, 10, square, true, true, frame),
              VF::kResultBadFrameSize);
    // One past the limit, the smallest height that has to be refused.
    EXPECT_EQ(VF::CreateVideoFrame(MF::kPixelFormat_BGRA_4444_8u, 10, VF::kMaximumFrameDimension + 1, square, true,
                                   true, frame),
              VF::kResultBadFrameSize);
    // This format names no concrete layout, so there is nothing to allocate.
    EXPECT_EQ(VF::CreateVideoFrame(MF::kPixelFormat_Any, 10, 10, square, true, true, frame),
              VF::kResultUnsupportedPixelFormat);
    EXPECT_FALSE(frame);
}

// The flag after the aspect ratio chooses between transparent and opaque black.
TEST(VideoFrame, ClearMakesTransparentBlackAndOnlyBgraCarriesAlpha)
{
    FrameRef clear;
    ASSERT_EQ(VF::CreateVideoFrame(MF::kPixelFormat_BGRA_4444_8u, 3, 3, noxmediatypes::kPixelAspectRatio_NTSC_DV, true,
                                   true, clear),
              0);
    EXPECT_EQ(PixelAt(clear, 2, 2), (Bgra{0, 0, 0, 0}));
    EXPECT_TRUE(clear->HasAlpha());
    EXPECT_EQ(clear->GetPixelAspectRatio(), noxmediatypes::kPixelAspectRatio_NTSC_DV);
    // MakeFrame passes false for that flag, so the same format starts with alpha 255.
    EXPECT_EQ(PixelAt(MakeFrame(MF::kPixelFormat_BGRA_4444_8u, 3, 3), 1, 1), (Bgra{0, 0, 0, 255}));

    // MakeFrame asks for alpha here as well, but the YUV format has no place for it. The samples
    // read below are the last of their planes: a 5x3 picture has 3x2 chroma planes.
    const FrameRef yuv = MakeFrame(MF::kPixelFormat_YUV_420_Planar_8u_709, 5, 3);
    EXPECT_FALSE(yuv->HasAlpha());
    EXPECT_EQ(Row8(yuv, 0, 2)[4], 16) << "video-range black";
    EXPECT_EQ(Row8(yuv, 2, 1)[2], 128);
}

// way 0 makes an opaque frame, way 1 a transparent one, and way 2 one whose pixels the caller
// promises to overwrite.
TEST(VideoFrame, EveryWayOfMakingAFrameLeavesTheRowPaddingZeroAndPaintsFloatBlack)
{
    // Three pixels fill 12 of a row's 64 bytes; the rest must not carry a pattern or old memory.
    const noxmediatypes::PixelAspectRatio square = noxmediatypes::kPixelAspectRatio_Square;
    for (const noxmediatypes::PixelFormat format :
         {MF::kPixelFormat_BGRA_4444_8u, MF::kPixelFormat_BGRA_4444_32f, MF::kPixelFormat_YUV_420_Planar_8u_601})
        for (int way = 0; way < 3; ++way)
        {
            FrameRef frame;
            ASSERT_EQ(way == 2 ? VF::CreateVideoFrameForOverwrite(format, 3, 5, square, true, frame)
                               : VF::CreateVideoFrame(format, 3, 5, square, way == 1, true, frame),
                      0);
            const ZEP::InterfaceRef<VF::IVideoFramePlanes> planes(frame);
            for (std::uint32_t plane = 0; plane < planes->GetPlaneCount(); ++plane)
            {
                // Bytes of a row that hold pixels: 3 * 16 = 48 for float, 3 * 4 = 12 for 8-bit
                // BGRA, and for YUV 3 in the luma plane and 2 in the chroma planes.
                const std::int32_t used =
                    planes->GetPlaneWidth(plane) * (format == MF::kPixelFormat_BGRA_4444_32f  ? 16
                                                    : format == MF::kPixelFormat_BGRA_4444_8u ? 4
                                                                                              : 1);
                // Starts behind the pixels, because the contents of the pixels themselves are not
                // promised for way 2.
                for (std::int32_t y = 0; y < planes->GetPlaneHeight(plane); ++y)
                    for (std::ptrdiff_t i = used; i < planes->GetRowBytes(plane); ++i)
                        ASSERT_EQ(Row8(frame, plane, y)[i], 0) << "plane " << plane << " row " << y << " way " << way;
            }
        }
    FrameRef opaque;
    ASSERT_EQ(VF::CreateVideoFrame(MF::kPixelFormat_BGRA_4444_32f, 3, 2, square, false, true, opaque), 0);
    // Floats 8 to 11 of a row are its third and last pixel, in the order B, G, R, A.
    EXPECT_THAT((std::vector<float>(RowF(opaque, 1) + 8, RowF(opaque, 1) + 12)), testing::ElementsAre(0, 0, 0, 1));
    FrameRef clear;
    ASSERT_EQ(VF::CreateVideoFrame(MF::kPixelFormat_BGRA_4444_32f, 3, 2, square, true, true, clear), 0);
    EXPECT_THAT((std::vector<float>(RowF(clear, 1) + 8, RowF(clear, 1) + 12)), testing::ElementsAre(0, 0, 0, 0));
}

// Dirties a frame, lets it go, and makes another of the same size in each of the three ways.
TEST(VideoFrame, ANewFrameShowsNothingOfTheMemoryOfAFrameThatWent)
{
    // Frames of one size follow each other; the memory of one that went may be the next one's.
    const noxmediatypes::PixelAspectRatio square = noxmediatypes::kPixelAspectRatio_Square;
    for (int way = 0; way < 3; ++way)
    {
        {
            // The inner block is essential: both references must be gone before the next frame is
            // made, or its memory could not be reused.
            const FrameRef old = MakeFrame(MF::kPixelFormat_BGRA_4444_8u, 3, 5);
            const ZEP::InterfaceRef<VF::IVideoFramePlanes> planes(old);
            // 0x5A differs from the 0 and 255 expected below, so any byte left over is noticed.
            for (std::int32_t y = 0; y < 5; ++y)
                std::memset(Row8(old, 0, y), 0x5A, planes->GetRowBytes(0)); // pixels and padding
        }
        FrameRef frame;
        ASSERT_EQ(way == 2 ? VF::CreateVideoFrameForOverwrite(MF::kPixelFormat_BGRA_4444_8u, 3, 5, square, true, frame)
                           : VF::CreateVideoFrame(MF::kPixelFormat_BGRA_4444_8u, 3, 5, square, way == 1, true, frame),
                  0);
        const ZEP::InterfaceRef<VF::IVideoFramePlanes> planes(frame);
        // For way 2 the check begins at byte 12, behind the three pixels. Otherwise the whole row
        // is judged: in an opaque frame bytes 3, 7 and 11 are alpha and must be 255, and the other
        // bytes must be 0.
        for (std::int32_t y = 0; y < 5; ++y)
            for (std::ptrdiff_t i = way == 2 ? 12 : 0; i < planes->GetRowBytes(0); ++i)
                ASSERT_EQ(Row8(frame, 0, y)[i], i < 12 && way == 0 && i % 4 == 3 ? 255 : 0)
                    << "row " << y << " byte " << i << " way " << way;
    }
}

// A writeable frame comes back as the same object, while a read-only one is copied along with its
// properties.
TEST(VideoFrame, AWriteableCopyOfAReadOnlyFrameKeepsPixelsAndProperties)
{
    const FrameRef frame = MakeFrame(MF::kPixelFormat_BGRA_4444_8u, 4, 4);
    SetPixel(frame, 1, 2, {9, 8, 7, 6});
    frame->SetFieldType(noxmediatypes::kFieldType_LowerFirst);
    frame->SetAlphaBounds({1, 1, 3, 3});
    frame->SetDogEarText("maker");
    // Compares identity rather than contents: a needless copy here would fail.
    EXPECT_EQ(VF::MakeWriteableVideoFrame(frame, noxmediatypes::kRenderQuality_High), frame);

    // Must come after the setters above, which a read-only frame refuses.
    frame->MakeReadOnly();
    const FrameRef copy = VF::MakeWriteableVideoFrame(frame, noxmediatypes::kRenderQuality_High);
    ASSERT_NE(copy, frame);
    EXPECT_FALSE(copy->IsReadOnly());
    EXPECT_EQ(PixelAt(copy, 1, 2), (Bgra{9, 8, 7, 6}));
    EXPECT_EQ(copy->GetFieldType(), noxmediatypes::kFieldType_LowerFirst);
    MF::VideoFrameRect bounds;
    ASSERT_TRUE(copy->GetAlphaBounds(bounds));
    EXPECT_EQ(bounds, (MF::VideoFrameRect{1, 1, 3, 3}));
    EXPECT_EQ(copy->GetDogEarText(), "maker");
}

// Operations on pixels report a result code, while the property setter breaks a contract and
// throws.
TEST(VideoFrame, AReadOnlyFrameRefusesChanges)
{
    const FrameRef frame = MakeFrame(MF::kPixelFormat_BGRA_4444_8u, 2, 2);
    frame->MakeReadOnly();
    EXPECT_EQ(Manip::InvertAlpha(frame), VF::kResultFrameReadOnly);
    EXPECT_EQ(Manip::CopyFrame(MakeFrame(MF::kPixelFormat_BGRA_4444_8u, 2, 2), frame, 4), VF::kResultFrameReadOnly);
    // Replaces the callback with one that does nothing while the violation is provoked, and keeps
    // the previous one for later.
    const auto previous =
        noxcore::contract::SetContractDialogCallback([](const noxcore::contract::ContractViolation&) {});
    // EXPECT rather than ASSERT, so that the callback is restored even when the check fails.
    EXPECT_THROW(frame->SetFieldType(noxmediatypes::kFieldType_UpperFirst), noxcore::contract::ContractError);
    noxcore::contract::SetContractDialogCallback(previous);
}

struct AlphaCase
{
    const char* name;
    noxmediatypes::PixelFormat format;
    bool invert; // else opaque
    float before;
    float after;
};

class AlphaOperation : public testing::TestWithParam<AlphaCase>
{
};

// Works on the second pixel of the row, so an operation that handles just the first one fails.
TEST_P(AlphaOperation, ChangesAlphaAndLeavesColour)
{
    const AlphaCase& c = GetParam();
    const FrameRef frame = MakeFrame(c.format, 2, 1);
    const bool isFloat = c.format == MF::kPixelFormat_BGRA_4444_32f;
    // Index 4 is the blue of the second pixel and 4 + 3 its alpha. The blue gets a marker value
    // that must survive the operation.
    auto setAlpha = [&](float inValue) {
        if (isFloat)
            RowF(frame, 0)[4 + 3] = inValue, RowF(frame, 0)[4] = 0.25f;
        else
            Row8(frame, 0, 0)[4 + 3] = static_cast<std::uint8_t>(inValue * 255), Row8(frame, 0, 0)[4] = 64;
    };
    setAlpha(c.before);
    ASSERT_EQ(c.invert ? Manip::InvertAlpha(frame) : Manip::OpaqueAlpha(frame), 0);
    if (isFloat)
    {
        EXPECT_FLOAT_EQ(RowF(frame, 0)[4 + 3], c.after);
        EXPECT_FLOAT_EQ(RowF(frame, 0)[4], 0.25f);
    }
    else
    {
        EXPECT_EQ(Row8(frame, 0, 0)[4 + 3], static_cast<int>(c.after * 255));
        EXPECT_EQ(Row8(frame, 0, 0)[4], 64);
    }
}

// The position is written into B and G, so a pixel moved or overwritten by the group code shows up
// in the comparison.
TEST(OpaqueAlpha, SetsTheAlphaOfEveryPixelOfARowOfAnyWidth)
{
    // Seven pixels: whole groups of four and a rest, which are made opaque by different code.
    const FrameRef frame = MakeFrame(MF::kPixelFormat_BGRA_4444_8u, 7, 2);
    for (std::int32_t y = 0; y < 2; ++y)
        for (std::int32_t x = 0; x < 7; ++x)
            SetPixel(frame, x, y, {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 200, 0});
    ASSERT_EQ(Manip::OpaqueAlpha(frame), 0);
    for (std::int32_t y = 0; y < 2; ++y)
        for (std::int32_t x = 0; x < 7; ++x)
            EXPECT_EQ(PixelAt(frame, x, y),
                      (Bgra{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 200, 255}))
                << x << "," << y;
}

// The inversion cases start from values whose result differs from opaque, so mixing up the two
// operations is caught.
INSTANTIATE_TEST_SUITE_P(Cases, AlphaOperation,
                         testing::Values(AlphaCase{"invert8", MF::kPixelFormat_BGRA_4444_8u, true, 1.0f, 0.0f},
                                         AlphaCase{"invertFloat", MF::kPixelFormat_BGRA_4444_32f, true, 0.25f, 0.75f},
                                         AlphaCase{"opaque8", MF::kPixelFormat_BGRA_4444_8u, false, 0.0f, 1.0f},
                                         AlphaCase{"opaqueFloat", MF::kPixelFormat_BGRA_4444_32f, false, 0.5f, 1.0f}),
                         [](const auto& inInfo) { return std::string(inInfo.param.name); });

// The box is half open: right and bottom lie one past the last pixel that shows.
TEST(AlphaBounds, AreTheBoxOfEveryPixelThatShows)
{
    FrameRef frame;
    // Made transparent on purpose; MakeFrame would give alpha 255 everywhere and the box would be
    // the whole frame.
    ASSERT_EQ(VF::CreateVideoFrame(MF::kPixelFormat_BGRA_4444_8u, 10, 8, noxmediatypes::kPixelAspectRatio_Square, true,
                                   true, frame),
              0);
    EXPECT_EQ(Manip::CalculateAlphaBounds(frame), (MF::VideoFrameRect{0, 0, 0, 0})) << "transparent everywhere";
    // Both pixels are black, so alpha alone decides, and the lowest nonzero alpha of 1 already
    // counts.
    SetPixel(frame, 2, 5, {0, 0, 0, 1});
    SetPixel(frame, 7, 3, {0, 0, 0, 255});
    // Columns 2 to 7 and rows 3 to 5 give left 2, top 3, right 7 + 1 = 8 and bottom 5 + 1 = 6.
    EXPECT_EQ(Manip::CalculateAlphaBounds(frame), (MF::VideoFrameRect{2, 3, 8, 6}));

    // Without alpha the whole picture shows, whatever the fourth byte holds.
    const FrameRef noAlpha = MakeFrame(MF::kPixelFormat_BGRA_4444_8u, 10, 8, false);
    EXPECT_EQ(Manip::CalculateAlphaBounds(noAlpha), noAlpha->GetBounds());
}

// The field order decides which rows stay: the even ones for upper first, the odd ones for lower
// first.
TEST(Deinterlace, RebuildsTheSecondFieldFromTheFirst)
{
    for (const noxmediatypes::FieldType order :
         {noxmediatypes::kFieldType_UpperFirst, noxmediatypes::kFieldType_LowerFirst})
    {
        // Five rows make the edges matter: with the odd rows kept, rows 0 and 4 have a kept
        // neighbour on one side only.
        const FrameRef frame = MakeFrame(MF::kPixelFormat_BGRA_4444_8u, 2, 5);
        // Even rows 100, odd rows 200: each field is flat.
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 2; ++x)
                SetPixel(frame, x, y, {y % 2 ? 200 : 100, 0, 0, 255});
        frame->SetFieldType(order);
        ASSERT_EQ(Manip::DeinterlaceVideoFrame(frame, Manip::kDeinterlace_KeepFirstField), 0);
        // Both fields are flat, so any way of interpolating within the kept field gives its value
        // exactly, and a trace of the other field would change it.
        const int kept = order == noxmediatypes::kFieldType_UpperFirst ? 100 : 200;
        for (int y = 0; y < 5; ++y)
            EXPECT_EQ(PixelAt(frame, 1, y)[0], kept) << "order " << order << " row " << y;
        // The frame has to be marked progressive, or a later call would take it for interlaced
        // again.
        EXPECT_EQ(frame->GetFieldType(), noxmediatypes::kFieldType_Progressive);
    }
}

// No field type is set here. Row 1 differs from the black rows around it, so rebuilding it from
// them would lose the 77.
TEST(Deinterlace, LeavesProgressiveFramesAlone)
{
    const FrameRef frame = MakeFrame(MF::kPixelFormat_BGRA_4444_8u, 1, 3);
    SetPixel(frame, 0, 1, {77, 0, 0, 255});
    ASSERT_EQ(Manip::DeinterlaceVideoFrame(frame, Manip::kDeinterlace_KeepFirstField), 0);
    EXPECT_EQ(PixelAt(frame, 0, 1)[0], 77);
}

// Each source has one flat value, so a row of the result tells which frame it came from.
TEST(Pulldown, TheSecondFieldComesFromThePreviousVideoFrame)
{
    // Lower field first: the film frame's first field is the current frame's odd rows, its second the even rows of
    // the frame before.
    const FrameRef previous = MakeFrame(MF::kPixelFormat_BGRA_4444_8u, 2, 4);
    const FrameRef current = MakeFrame(MF::kPixelFormat_BGRA_4444_8u, 2, 4);
    FillBgra(previous, {10, 10, 10, 255});
    FillBgra(current, {90, 90, 90, 255});
    current->SetFieldType(noxmediatypes::kFieldType_LowerFirst);
    FrameRef merged;
    // The current frame comes first and the previous one second; swapping them would exchange the
    // rows in the result.
    ASSERT_EQ(Manip::MergePulldownFrames(current, previous, merged), 0);
    EXPECT_EQ(merged, current) << "a writeable frame is merged in place";
    EXPECT_THAT((std::vector<int>{PixelAt(merged, 0, 0)[0], PixelAt(merged, 0, 1)[0], PixelAt(merged, 0, 2)[0],
                                  PixelAt(merged, 0, 3)[0]}),
                testing::ElementsAre(10, 90, 10, 90));

    // Half the height, so its rows cannot be matched with those of the current frame.
    const FrameRef other = MakeFrame(MF::kPixelFormat_BGRA_4444_8u, 2, 2);
    EXPECT_EQ(Manip::MergePulldownFrames(current, other, merged), VF::kResultFrameMismatch);
}

// Both rectangles are half open: {2, 2, 4, 4} covers columns and rows 2 and 3.
TEST(CopyRect, ColourOnlyKeepsTheDestinationsAlphaAndRegionsStayInside)
{
    const FrameRef source = MakeFrame(MF::kPixelFormat_BGRA_4444_8u, 4, 4);
    FillBgra(source, {1, 2, 3, 255});
    const FrameRef destination = MakeFrame(MF::kPixelFormat_BGRA_4444_8u, 4, 4);
    FillBgra(destination, {0, 0, 0, 50});
    ASSERT_EQ(Manip::CopyRect(source, {0, 0, 2, 2}, destination, {2, 2, 4, 4}, 4, Manip::kCopyColor), 0);
    // Colour comes from the source, while alpha stays 50 although the source has 255.
    EXPECT_EQ(PixelAt(destination, 3, 3), (Bgra{1, 2, 3, 50}));
    EXPECT_EQ(PixelAt(destination, 1, 1), (Bgra{0, 0, 0, 50}));
    // The right edge of 5 lies beyond the source's width of 4. The call must refuse the region
    // rather than clip it.
    EXPECT_EQ(Manip::CopyRect(source, {0, 0, 5, 2}, destination, {0, 0, 2, 2}, 4, Manip::kCopyColor),
              VF::kResultBadRect);
}

// The copy also converts and enlarges, so the properties must travel on that path too.
TEST(CopyFrame, TheAlphaInversionMarkTravelsWithThePicture)
{
    // A picture whose stored-inverted alpha was put right must not be inverted again after it is copied on.
    const FrameRef delivered = MakeFrame(MF::kPixelFormat_BGRA_4444_8u, 2, 2);
    delivered->SetAlphaType(noxmediatypes::kAlphaChannel_Straight);
    // The frame starts with alpha 255, so this leaves 0 in its pixels. The mark is then set by a
    // separate call.
    ASSERT_EQ(Manip::InvertAlpha(delivered), 0);
    delivered->SetAlphaInversionApplied(true);
    const FrameRef destination = MakeFrame(MF::kPixelFormat_BGRA_4444_32f, 4, 4);
    // Chosen to differ from the source, so the check below shows that the copy replaced it.
    destination->SetAlphaType(noxmediatypes::kAlphaChannel_Premultiplied);
    ASSERT_EQ(Manip::CopyFrame(delivered, destination, 4), 0);
    EXPECT_TRUE(destination->IsAlphaInversionApplied());
    EXPECT_EQ(destination->GetAlphaType(), noxmediatypes::kAlphaChannel_Straight);
    // Element 3 is the alpha of the first pixel in the last row. It was 1 when the destination was
    // made; 0 shows that the source's alpha arrived and was not inverted a second time.
    EXPECT_FLOAT_EQ(RowF(destination, 3)[3], 0.0f);
}

TEST(CopyFrame, AnOpaqueSourceGivesOpaqueAlpha)
{
    const FrameRef noAlpha = MakeFrame(MF::kPixelFormat_BGRA_4444_8u, 2, 2, false);
    // Puts a misleading 0 into the fourth byte of a frame that does not carry alpha; the copy must
    // not take it for transparency.
    FillBgra(noAlpha, {5, 5, 5, 0});
    const FrameRef destination = MakeFrame(MF::kPixelFormat_BGRA_4444_8u, 2, 2);
    ASSERT_EQ(Manip::CopyFrame(noAlpha, destination, 4), 0);
    EXPECT_EQ(PixelAt(destination, 1, 1), (Bgra{5, 5, 5, 255}));
}
TEST(CopyRect, ScalingOneDirectionKeepsFlatColourAndRowsInPlace)
{
    // Halving only the width must neither blend rows nor darken a flat colour.
    const FrameRef source = MakeFrame(MF::kPixelFormat_BGRA_4444_8u, 64, 32);
    // Red rises by 4 from row to row, from 0 to 124, while blue and green are flat. Blending
    // neighbouring rows or shifting them would change red, and wrong weights across the width
    // would change the other two.
    for (std::int32_t y = 0; y < 32; ++y)
        for (std::int32_t x = 0; x < 64; ++x)
            SetPixel(source, x, y, {100, 100, 4 * y, 255});
    for (const noxmediatypes::RenderQuality quality :
         {noxmediatypes::kRenderQuality_Draft, noxmediatypes::kRenderQuality_High})
    {
        const FrameRef destination = MakeFrame(MF::kPixelFormat_BGRA_4444_8u, 32, 32);
        ASSERT_EQ(Manip::CopyFrame(source, destination, quality), 0);
        // The first row, one inside and the last, with red values of 0, 20 and 124. The comparison
        // is exact, for both qualities.
        for (const std::int32_t y : {0, 5, 31})
            EXPECT_EQ(PixelAt(destination, 7, y), (Bgra{100, 100, 4 * y, 255})) << "row " << y;
    }
}

} // namespace
