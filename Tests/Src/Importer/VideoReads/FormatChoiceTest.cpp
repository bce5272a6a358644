// The frame format in which a stream has the plug-in deliver a request: the plug-in's lists of pixel formats and
// preferred sizes, the settling of a request, and the plug-in's own choice, asked once per settled request.
#include "VideoReadsTestSupport.h"

#include <gmock/gmock.h>

namespace VideoReadsTest
{
namespace
{
// Character codes with the first character in the lowest byte: 0x42 'B', 0x47 'G', 0x52 'R', 0x41
// 'A'. In the same way 0x30323449 reads I, 4, 2, 0.
constexpr std::uint32_t kCodeBGRA = 0x41524742;
constexpr std::uint32_t kCodeI420 = 0x30323449;

// Scripts the plug-in's answers ahead of time as queues that are used up call by call. ScriptLists
// therefore has to run before MakeStream, and the order of the queued entries is the order of the
// lists.
class FormatChoiceTest : public VideoReadsFixture
{
protected:
    /// The plug-in lists BGRA then I420, and for BGRA the full, half and quarter sizes.
    void ScriptLists()
    {
        // Each entry needs a pair: the result that the call returns and the bytes it writes into
        // the caller's record. A missing half would shift the later answers against each other.
        for (const std::uint32_t code : {kCodeBGRA, kCodeI420})
        {
            Plugin().QueueResult(kImpSelPixelFormatByIndex, kImpErrNone);
            Plugin().QueueWrite(kImpSelPixelFormatByIndex, 2, offsetof(ImporterPixelFormatRecord, pixelFormat), &code,
                                sizeof code);
        }
        // Width and height lie side by side in each row and are written in one piece from the
        // offset of width on, so the record must keep height directly after width.
        const std::uint32_t sizes[][2] = {{kWidth, kHeight}, {kWidth / 2, kHeight / 2}, {kWidth / 4, kHeight / 4}};
        for (std::size_t index = 0; index < 3; ++index)
        {
            // The first two sizes announce that another follows. The third returns the plain
            // success code, which still delivers a size but ends the list, so three sizes are
            // expected in all.
            Plugin().QueueResult(kImpSelPreferredFrameSizeByIndex,
                                 index < 2 ? kImpPreferredFrameSizeMoreFollow : kImpErrNone);
            Plugin().QueueWrite(kImpSelPreferredFrameSizeByIndex, 1, offsetof(ImporterPreferredFrameSizeRecord, width),
                                sizes[index], sizeof sizes[index]);
        }
    }

    // The pixel aspect ratio is square unless a test changes it, and the field type is left open
    // for the stream to fill in.
    static BE::FrameFormat Request(MF::VideoFrameRect inRect, nm::RenderQuality inQuality,
                                   nm::PixelFormat inFormat = MF::kPixelFormat_BGRA_4444_8u)
    {
        return BE::FrameFormat{.mPixelFormat = inFormat,
                               .mFrameRect = inRect,
                               .mPixelAspectRatio = nm::kPixelAspectRatio_Square,
                               .mRenderQuality = inQuality};
    }
};

// The sizes are queued once and used up by BGRA, the first format in the list. I420 then gets no
// answer of its own and must end up with the single empty rectangle.
TEST_F(FormatChoiceTest, ListsThePluginsFormatsAndSizesAndFallsBackToBGRA)
{
    ScriptLists();
    const auto stream = MakeStream();
    std::vector<nm::PixelFormat> formats;
    stream->GetSupportedPixelFormats(formats);
    EXPECT_THAT(formats, testing::ElementsAre(MF::kPixelFormat_BGRA_4444_8u, MF::kPixelFormat_YUV_420_Planar_8u_601));
    ASSERT_EQ(stream->GetNumPreferredFrameRects(MF::kPixelFormat_BGRA_4444_8u), 3u);
    MF::VideoFrameRect rect;
    stream->GetPreferredFrameRect(rect, MF::kPixelFormat_BGRA_4444_8u, 2);
    EXPECT_EQ(rect, (MF::VideoFrameRect{0, 0, kWidth / 4, kHeight / 4}));
    EXPECT_EQ(stream->GetNumPreferredFrameRects(MF::kPixelFormat_YUV_420_Planar_8u_601), 1u)
        << "a format without sizes has only the empty one";

    // Drops what is left of the script. Opening and quieting are scripted again, since the next
    // stream needs them, but the lists are not, so this plug-in names no format and no size.
    Plugin().Reset();
    ScriptOpenAndQuiet();
    const auto silent = MakeStream();
    // The vector still holds the two formats of the first stream.
    formats.clear();
    silent->GetSupportedPixelFormats(formats);
    EXPECT_THAT(formats, testing::ElementsAre(MF::kPixelFormat_BGRA_4444_8u));
    silent->GetPreferredFrameRect(rect, MF::kPixelFormat_BGRA_4444_8u, 0);
    // The rectangle held the quarter size from before, so an empty one shows that it was
    // overwritten.
    EXPECT_EQ(rect, MF::VideoFrameRect{});
}

// A preferred size is used only at draft quality and only if it covers the request. Otherwise the
// native size is taken, and the quality is raised to 4 along with it, even when the request said
// 1.
TEST_F(FormatChoiceTest, SettlesTheRectangleByQualityAndPreferredSizes)
{
    ScriptLists();
    const auto stream = MakeStream();
    const MF::VideoFrameRect native{0, 0, kWidth, kHeight};
    const MF::VideoFrameRect half{0, 0, kWidth / 2, kHeight / 2};
    struct Case
    {
        const char* mName = nullptr;
        BE::FrameFormat mRequest;
        MF::VideoFrameRect mRect;
        nm::RenderQuality mQuality{};
    };
    // In the fourth row the request is one line higher than the half size: kHeight / 2 is less
    // than kHeight / 2 + 1, so that size is passed over. The last row is shifted by 8, 4 but has
    // the same width and height as the half size, and the answer starts at 0, 0.
    const Case cases[] = {
        {"an empty rectangle is the native one", Request({}, nm::kRenderQuality_High), native, 4},
        {"half size at draft gets the half-size decode", Request(half, 1), half, 1},
        {"half size at high quality gets the native size", Request(half, 4), native, 4},
        {"a size below the requested height is never chosen", Request({0, 0, kWidth / 2, kHeight / 2 + 1}, 1), native,
         4},
        {"the position does not matter", Request({8, 4, 8 + kWidth / 2, 4 + kHeight / 2}, 1), half, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mName);
        // A copy, because the call settles the format in place and the table is const.
        BE::FrameFormat format = c.mRequest;
        EXPECT_EQ(stream->SelectBestFrameFormat(TickTime(), format, {}), 0);
        EXPECT_EQ(format.mFrameRect, c.mRect);
        EXPECT_EQ(format.mRenderQuality, c.mQuality);
        EXPECT_EQ(format.mPixelFormat, MF::kPixelFormat_BGRA_4444_8u);
        // The request named no field type; the stream's own is filled in.
        EXPECT_EQ(format.mFieldType, nm::kFieldType_Progressive);
    }
    // kWidth / 2 pixels at twice the width cover kWidth square ones, so a comparison of the bare
    // pixel counts would be wrong here.
    BE::FrameFormat wide = Request({0, 0, kWidth / 2, kHeight}, 1);
    wide.mPixelAspectRatio = nm::kPixelAspectRatio_Anamorphic;
    stream->SelectBestFrameFormat(TickTime(), wide, {});
    EXPECT_EQ(wide.mFrameRect, native) << "twice as wide pixels ask for twice the width: the native frame";
}

// The plug-in's answer is kept under the settled request, not the one that came in. Its own choice
// may replace format and size alike, here BGRA at full size by I420 at half size.
TEST_F(FormatChoiceTest, AsksThePluginOncePerSettledRequestAndKeepsItsAnswer)
{
    ScriptLists();
    const auto stream = MakeStream();
    // The plug-in chooses I420 at half size for the first request it is asked.
    const ImporterClipFrameDescriptor chosen{.pixelFormat = kCodeI420,
                                             .width = kWidth / 2,
                                             .height = kHeight / 2,
                                             .pixelAspectNum = 1,
                                             .pixelAspectDen = 1,
                                             .fieldType = kImpFieldTypeProgressive,
                                             .renderQuality = kImpRenderQualityDraft};
    Plugin().QueueResult(kImpSelSelectFrameFormat, kImpErrNone);
    // Writes only the part of the record that holds the choice, so the request beside it stays as
    // the stream filled it in and can be checked later.
    Plugin().QueueWrite(kImpSelSelectFrameFormat, 2, offsetof(ImporterSelectFrameFormatRecord, chosen), &chosen,
                        sizeof chosen);
    Plugin().SetCapture(kImpSelSelectFrameFormat, 2, sizeof(ImporterSelectFrameFormatRecord));

    // Only one answer is queued. The second round has to get the same result without a call, which
    // the count of 1 below confirms.
    for (int round = 0; round < 2; ++round)
    {
        // Made anew in each round, since the call overwrites it with the choice.
        BE::FrameFormat format = Request({}, nm::kRenderQuality_High, nm::kPixelFormat_Any);
        EXPECT_EQ(stream->SelectBestFrameFormat(TickTime(), format, {}), 0);
        EXPECT_EQ(format.mPixelFormat, MF::kPixelFormat_YUV_420_Planar_8u_601);
        EXPECT_EQ(format.mFrameRect.Width(), kWidth / 2);
    }
    const auto asked = CallsOf(kImpSelSelectFrameFormat);
    ASSERT_EQ(asked.size(), 1u);
    const auto record = RecordOf<ImporterSelectFrameFormatRecord>(asked[0]);
    EXPECT_EQ(+record.privateData, reinterpret_cast<void*>(kPluginPrivateData));
    // The caller asked for any pixel format, but the plug-in saw BGRA: the stream had settled the
    // request before it passed it on.
    EXPECT_EQ(+record.requested.pixelFormat, kCodeBGRA) << "the request after its pixel format was settled";

    // A plug-in that does not choose leaves the stream's choice, and the answer is success.
    BE::FrameFormat other = Request({0, 0, kWidth / 2, kHeight / 2}, 1);
    EXPECT_EQ(stream->SelectBestFrameFormat(TickTime(), other, {}), 0);
    EXPECT_EQ(other.mFrameRect, (MF::VideoFrameRect{0, 0, kWidth / 2, kHeight / 2}));
    EXPECT_EQ(other.mPixelFormat, MF::kPixelFormat_BGRA_4444_8u);
    // Counts from the start of the test: one call for the two rounds and one for this request.
    EXPECT_EQ(CallsOf(kImpSelSelectFrameFormat).size(), 2u);
}
} // namespace
} // namespace VideoReadsTest
