// Reads into a destination frame (GetVideo, GetVideoRegion): the record the plug-in renders from, the pulldown
// road, and the alpha that every delivered picture gets.
#include "VideoReadsTestSupport.h"

#include "MediaTypes/Pulldown.h"
#include "VideoFrame/VideoFrameManipulators.h"

#include <gmock/gmock.h>

namespace VideoReadsTest
{
namespace
{
using VFTest::PixelAt;

// Reads through a plug-in that paints a pattern depending on frame, column and row. A pixel of the
// destination therefore tells which frame was rendered, and the captured records tell what the
// plug-in was asked.
class DestinationReadTest : public VideoReadsFixture
{
protected:
    void SetUp() override
    {
        // The base class comes first, since it prepares the plug-in that the next two lines
        // configure.
        VideoReadsFixture::SetUp();
        Plugin().SetPaintsFrames(true);
        // Copies the frame record, the call's parameter 2, at the time of each call. RecordOf
        // works on these copies, so the tests can look at a record after the read is over.
        Plugin().SetCapture(kImpSelGetFrame, 2, sizeof(ImporterFrameRecord));
    }

    // Fixes the arguments that these tests do not vary: no importer settings, zero for both extra
    // times and an unspecified field type.
    static noxcore::Result Read(ML::VideoImporterStream& inStream, TickTime inTime, const FrameRef& inDestination,
                                BE::VideoReadFlags inFlags = {}, nm::RenderQuality inQuality = nm::kRenderQuality_High)
    {
        return inStream.GetVideo(inTime, {}, TickTime(), TickTime(), inDestination, inQuality,
                                 nm::kFieldType_Unspecified, inFlags, 0.0);
    }

    // The frame numbers in the order in which the plug-in was called. The record's time advances
    // by kSampleSize a frame, so a time of 3 x kSampleSize is frame 3.
    std::vector<std::int32_t> FramesRendered() const
    {
        std::vector<std::int32_t> frames;
        for (const ScriptedPluginCall& call : CallsOf(kImpSelGetFrame))
            frames.push_back(RecordOf<ImporterFrameRecord>(call).time / kSampleSize);
        return frames;
    }
};

TEST_F(DestinationReadTest, ThePluginRendersTheFrameOfTheTimeIntoTheDestination)
{
    const auto stream = MakeStream();
    const FrameRef destination = VFTest::MakeFrame(MF::kPixelFormat_BGRA_4444_8u, kWidth, kHeight);
    // One tick into frame 7 is still frame 7: the time is taken down to the start of its frame.
    ASSERT_EQ(Read(*stream, FrameTime(7) + TickTime(1), destination), 0);
    EXPECT_EQ(PixelAt(destination, 5, 3), Painted(7, 5, 3));
    // The last pixel of the last row shows that the picture fills the whole destination.
    EXPECT_EQ(PixelAt(destination, kWidth - 1, kHeight - 1), Painted(7, kWidth - 1, kHeight - 1));

    ASSERT_EQ(Read(*stream, FrameTime(500), destination, {}, nm::kRenderQuality_Draft), 0);
    EXPECT_EQ(PixelAt(destination, 0, 0), Painted(kFrames - 1, 0, 0)) << "a time past the end is the last frame";

    const auto calls = CallsOf(kImpSelGetFrame);
    // Fatal, because calls[1] is read next.
    ASSERT_EQ(calls.size(), 2u);
    // The second call is the draft read past the end, so both the clamped time and the draft flag
    // can be checked on it.
    const auto record = RecordOf<ImporterFrameRecord>(calls[1]);
    // The unary plus passes a copy of the field; without it the assertion would bind a reference
    // into the record.
    EXPECT_EQ(+record.width, kWidth);
    EXPECT_EQ(+record.height, kHeight);
    EXPECT_EQ(+record.renderWidth, kWidth);
    EXPECT_EQ(+record.scale, 30000);
    EXPECT_EQ(+record.sampleSize, kSampleSize);
    EXPECT_EQ(+record.time, (kFrames - 1) * kSampleSize);
    // Masked, so other flags in the record do not matter here.
    EXPECT_EQ(+record.flags & kImpFrameFlagDraft, kImpFrameFlagDraft);
    EXPECT_EQ(+record.privateData, reinterpret_cast<void*>(kPluginPrivateData));
    EXPECT_EQ(+record.isRegion, 0u);
    // The destination frame is still alive, but the number of live handles has to be back at the
    // fixture's starting value.
    EXPECT_EQ(VF::GetLiveCPixCount(), mLiveHandles) << "the destination's handle is freed after the call";
}

// The matrix scales by 0.5 and carries the offset 4, 2 in its third row, so element 0 is 0.5 and
// element 6 is 4. The region is given as left, top, right, bottom: {4, 2, 20, 10} is 16 wide and 8
// high. Both must reach the plug-in unchanged.
TEST_F(DestinationReadTest, ARegionReadHandsTheMatrixAndTheRegionOn)
{
    const auto stream = MakeStream();
    const FrameRef destination = VFTest::MakeFrame(MF::kPixelFormat_BGRA_4444_8u, kWidth / 2, kHeight / 2);
    const BE::RegionMatrix matrix{0.5f, 0, 0, 0, 0.5f, 0, 4, 2, 1};
    ASSERT_EQ(stream->GetVideoRegion(FrameTime(3), {}, TickTime(), TickTime(), destination, nm::kRenderQuality_High,
                                     nm::kFieldType_Unspecified, {}, 0.0, matrix, {4, 2, 20, 10}),
              0);
    // at() throws if the plug-in was not called, where an index would read past the end.
    const auto record = RecordOf<ImporterFrameRecord>(CallsOf(kImpSelGetFrame).at(0));
    EXPECT_EQ(+record.isRegion, 1u);
    EXPECT_FLOAT_EQ(record.matrix[0], 0.5f);
    EXPECT_FLOAT_EQ(record.matrix[6], 4.0f);
    EXPECT_EQ((std::array{record.regionLeft, record.regionTop, record.regionRight, record.regionBottom}),
              (std::array{4, 2, 20, 10}));
    EXPECT_EQ(+record.width, kWidth / 2) << "the plug-in renders at the destination's size";
}

TEST_F(DestinationReadTest, FramesStayRightWhenTheFileIsQuietedBetweenReads)
{
    const auto stream = MakeStream();
    const FrameRef destination = VFTest::MakeFrame(MF::kPixelFormat_BGRA_4444_8u, kWidth, kHeight);
    // Goes back and then returns to the first frame, so neither reading in order nor a leftover
    // picture of frame 12 can make the test pass.
    for (const std::int32_t frame : {12, 3, 12})
    {
        ASSERT_EQ(mInstance->QuietIfPossible(false), ML::kInstanceResultSuccess);
        // Without a file that is really closed, the read below would not have to reopen anything.
        ASSERT_TRUE(mInstance->IsFileClosed());
        ASSERT_EQ(Read(*stream, FrameTime(frame), destination), 0);
        EXPECT_EQ(PixelAt(destination, 1, 2), Painted(frame, 1, 2));
    }
    EXPECT_EQ(CountCalls(kImpSelOpenFile), 3u) << "each read reopened the quieted file";
}

// Four film frames are spread over five video frames, so film frame n starts at video position
// 1.25 x n. Film frame 2 starts at 2.5 and is split between video frames 2 and 3. Film frame 3
// starts at 3.75, yet must come from frame 4, so rounding the time down would pick the wrong
// picture.
TEST_F(DestinationReadTest, PulldownRemovalMergesTheSplitFilmFrameAndCopiesItIntoAnyDestination)
{
    imFileInfoRec8 info = StreamInfo();
    info.hasPulldown = 1;
    info.pulldownCadence = nm::kPulldownCadence_AA;
    const auto stream = MakeStream(info);
    // If the stream refused pulldown, the reads would take the ordinary road and the checks below
    // would say nothing about merging.
    ASSERT_TRUE(stream->CanRemovePulldown());
    // Film frame 2 (C) lies in video frames 2 (second field) and 3 (first field).
    const TickTime filmFrame2 = TickTime::FromFrames(2, nm::kFrameRate_23976);
    BE::VideoReadFlags flags;
    flags.mRemovePulldown = true;

    // Half as wide: the fields are merged at the stream's size, then copied back; rows stay rows.
    const FrameRef destination = VFTest::MakeFrame(MF::kPixelFormat_BGRA_4444_8u, kWidth / 2, kHeight);
    ASSERT_EQ(Read(*stream, filmFrame2, destination, flags), 0);
    // Two renders for one read, with the later video frame asked for first.
    EXPECT_THAT(FramesRendered(), testing::ElementsAre(3, 2));
    // Byte 0 of a painted pixel holds the frame number and byte 2 the row. Row 0 with a 3 and row
    // 1 with a 2 are thus the two fields interleaved.
    EXPECT_EQ(PixelAt(destination, 0, 0)[0], 3) << "upper field from the later video frame";
    EXPECT_EQ(PixelAt(destination, 0, 1)[0], 2) << "lower field from the earlier one";
    EXPECT_EQ(PixelAt(destination, 0, 4)[2], 4) << "the picture was copied into the destination";

    // Film frame 3 (D) lies whole in video frame 4.
    Plugin().ForgetCalls();
    ASSERT_EQ(Read(*stream, TickTime::FromFrames(3, nm::kFrameRate_23976), destination, flags), 0);
    EXPECT_THAT(FramesRendered(), testing::ElementsAre(4));
}

// Film frame 2 is the one that takes two renders in the test above. When the first render fails,
// the read has to stop: a second one that succeeded could replace the error and leave half a
// picture reported as good.
TEST_F(DestinationReadTest, AFailedFirstReadIsReturnedAndNoSecondReadHidesIt)
{
    imFileInfoRec8 info = StreamInfo();
    info.hasPulldown = 1;
    const auto stream = MakeStream(info);
    // Painting is turned off and the call is scripted to fail, so the plug-in delivers nothing but
    // the error.
    Plugin().SetPaintsFrames(false);
    Plugin().SetResult(kImpSelGetFrame, kImpErrBadFrameSize);
    BE::VideoReadFlags flags;
    flags.mRemovePulldown = true;
    const FrameRef destination = VFTest::MakeFrame(MF::kPixelFormat_BGRA_4444_8u, kWidth, kHeight);
    EXPECT_EQ(Read(*stream, TickTime::FromFrames(2, nm::kFrameRate_23976), destination, flags),
              ML::kResultBadFrameSize);
    EXPECT_EQ(CallsOf(kImpSelGetFrame).size(), 1u);
}

// One row: the alpha settings of the stream, the caller's flag and the alpha byte expected in the
// destination.
struct AlphaCase
{
    const char* mName;
    std::uint8_t mAlphaKind;
    std::uint8_t mInverted;
    bool mForceOpaque;
    int mExpectedAlpha;
};

// The plug-in paints kScriptedPaintAlpha each time; what arrives depends on the stream and the
// caller's flag. Inversion is the delicate case, as applying it twice gives back the painted
// value: 255 - (255 - a) = a.
TEST_F(DestinationReadTest, TheStreamsAlphaAppliesOnceToEachPicture)
{
    const AlphaCase cases[] = {
        {"straight alpha is kept", kImpAlphaStraight, 0, false, kScriptedPaintAlpha},
        {"stored-inverted alpha is turned the right way up", kImpAlphaStraight, 1, false, 255 - kScriptedPaintAlpha},
        {"a stream without alpha delivers opaque pictures", kImpAlphaNone, 0, false, 255},
        {"the caller may force opaque alpha", kImpAlphaStraight, 0, true, 255},
    };
    for (const AlphaCase& c : cases)
    {
        SCOPED_TRACE(c.mName);
        imFileInfoRec8 info = StreamInfo();
        info.alphaType = c.mAlphaKind;
        info.alphaInverted = c.mInverted;
        const auto stream = MakeStream(info);
        const FrameRef destination = VFTest::MakeFrame(MF::kPixelFormat_BGRA_4444_8u, kWidth, kHeight);
        BE::VideoReadFlags flags;
        flags.mForceOpaqueAlpha = c.mForceOpaque;
        // A destination used again holds a new picture, which needs the stream's alpha again.
        for (const std::int32_t frame : {1, 2})
        {
            // The second round reuses the destination of the first. A mark saying that its alpha
            // was already done would leave the new picture uncorrected.
            ASSERT_EQ(Read(*stream, FrameTime(frame), destination, flags), 0);
            // Byte 3 of a BGRA pixel is its alpha.
            EXPECT_EQ(PixelAt(destination, 2, 2)[3], c.mExpectedAlpha) << "frame " << frame;
        }
    }
}
} // namespace
} // namespace VideoReadsTest
