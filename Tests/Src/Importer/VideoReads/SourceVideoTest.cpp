// Frames in a format of the stream's choosing (GetSourceVideo): the shared cache first, then the plug-in's
// asynchronous importer, then its source-video read; the records of both, the handles they hand over, and the
// stills of a numbered-still stream and roll/crawl pages.
#include "VideoReadsTestSupport.h"

#include "Foundation/PathUtils.h"
#include "PluginSupport/SDKString.h"

#include <gmock/gmock.h>

#include <boost/make_shared.hpp>

#include <filesystem>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace VideoReadsTest
{
namespace
{
using VFTest::PixelAt;

// The default format for Get. With the pixel format left open, the plug-in may deliver whatever it
// has; tests that look a frame up in the cache name a concrete format instead.
const BE::FrameFormat kAnyNativeFormat{.mPixelFormat = nm::kPixelFormat_Any,
                                       .mFrameRect = {0, 0, kWidth, kHeight},
                                       .mPixelAspectRatio = nm::kPixelAspectRatio_Square,
                                       .mFieldType = nm::kFieldType_Unspecified,
                                       .mRenderQuality = nm::kRenderQuality_High};

class SourceVideoTest : public VideoReadsFixture
{
protected:
    // Chooses which of the plug-in's two ways to deliver a frame are on offer. The flags in the
    // file info and the scripted plug-in must agree, so inAsync sets both.
    ZEP::InterfaceRef<ML::VideoImporterStream> MakeSourceStream(bool inAsync, bool inSourceVideo)
    {
        imFileInfoRec8 info = StreamInfo();
        info.supportsAsyncIO = inAsync ? 1 : 0;
        info.supportsGetSourceVideo = inSourceVideo ? 1 : 0;
        // The script is set before MakeStream, which opens the instance on first use, initializes
        // the stream and then forgets the calls made on the way. A test therefore counts only the
        // calls that follow this set-up.
        Plugin().SetAsyncImporter(inAsync);
        Plugin().SetCapture(kImpSelGetSourceVideo, 2, sizeof(ImporterSourceVideoRecord));
        return MakeStream(info);
    }

    // Reads without a color profile and with the cache-only flag off, so a miss in the cache goes
    // on to the plug-in. Tests that need the flag or a profile call the stream directly.
    noxcore::Result Get(ML::VideoImporterStream& inStream, TickTime inTime, FrameRef& outFrame,
                        const BE::FrameFormat& inFormat = kAnyNativeFormat, const MF::BinaryData& inSettings = {})
    {
        return inStream.GetSourceVideo(inTime, inFormat, inSettings, false, outFrame);
    }
};

TEST_F(SourceVideoTest, TheSourceVideoReadSendsTheRequestAndTakesOverTheHandle)
{
    const auto stream = MakeSourceStream(false, true);
    // Queues one handle, enough for one successful read. The second read of this test depends on
    // the queue being empty again.
    QueueDelivered({10, 20, 30, 200});
    const std::uint8_t settingsBytes[] = {1, 2, 3};
    const MF::BinaryData settings(settingsBytes, sizeof settingsBytes);
    FrameRef frame;
    ASSERT_EQ(Get(*stream, FrameTime(5), frame, kAnyNativeFormat, settings), ML::kResultImporterSuccess);
    EXPECT_EQ(PixelAt(frame, 3, 3), (Bgra{10, 20, 30, 200}));
    // The fixture counted the live handles in SetUp, before this one was made. An equal count now
    // means that the stream disposed the handle while the picture in frame stayed readable.
    EXPECT_EQ(VF::GetLiveCPixCount(), mLiveHandles) << "the delivered handle is disposed";

    const auto record = RecordOf<ImporterSourceVideoRecord>(CallsOf(kImpSelGetSourceVideo).at(0));
    // The unary plus makes a temporary copy of the field. EXPECT_EQ takes its arguments by
    // reference, and a reference cannot be bound to a field of a packed record.
    EXPECT_EQ(+record.privateData, reinterpret_cast<void*>(kPluginPrivateData));
    EXPECT_EQ(+record.time, FrameTime(5).GetTicks());
    EXPECT_EQ(+record.formatCount, 1u);
    EXPECT_EQ(+record.settingsSize, sizeof settingsBytes);
    EXPECT_EQ(+record.renderQuality, kImpRenderQualityHigh);
    EXPECT_EQ(+record.colorProfileName.key, 0u) << "no profile, no name";

    Plugin().ForgetCalls();
    // The plug-in now reports success with nothing left in its queue. Frame 6 has not been read
    // before, so no picture from an earlier read can answer for it.
    Plugin().SetResult(kImpSelGetSourceVideo, kImpErrNone);
    EXPECT_EQ(Get(*stream, FrameTime(6), frame), ML::kResultFrameNotCached)
        << "a success that hands nothing over is no frame";
    // A plug-in error keeps its meaning: it comes back as the matching result, not as the general
    // plug-in error or as a missing frame.
    Plugin().SetResult(kImpSelGetSourceVideo, kImpErrBadFrameSize);
    EXPECT_EQ(Get(*stream, FrameTime(6), frame), ML::kResultBadFrameSize);
}

TEST_F(SourceVideoTest, ACachedFrameIsAnsweredWithoutThePlugin)
{
    const auto stream = MakeSourceStream(false, true);
    const FrameRef cached = VFTest::MakeFrame(MF::kPixelFormat_BGRA_4444_8u, kWidth, kHeight);
    VFTest::FillBgra(cached, {1, 2, 3, 255});
    // The cache is filled by frame number and read by time: frame 9 is found at FrameTime(9),
    // which is 9 * 1001 / 30000 of a second. Size, pixel format and quality match the request
    // below.
    ASSERT_EQ(stream->AddFrameToCache(cached, 9, {}, {}, nm::kRenderQuality_High), ML::kResultImporterSuccess);
    FrameRef frame;
    const BE::FrameFormat format{.mPixelFormat = MF::kPixelFormat_BGRA_4444_8u,
                                 .mFrameRect = {0, 0, kWidth, kHeight},
                                 .mPixelAspectRatio = nm::kPixelAspectRatio_Square,
                                 .mFieldType = nm::kFieldType_Progressive,
                                 .mRenderQuality = nm::kRenderQuality_High};
    ASSERT_EQ(Get(*stream, FrameTime(9), frame, format), ML::kResultImporterSuccess);
    EXPECT_EQ(PixelAt(frame, 0, 0), (Bgra{1, 2, 3, 255}));
    EXPECT_TRUE(CallsOf(kImpSelGetSourceVideo).empty());
    // Frame 10 was never added, so the cache-only flag is what decides here: the miss ends the
    // request with an unsupported result.
    EXPECT_EQ(stream->GetSourceVideo(FrameTime(10), format, {}, true, frame), ML::kResultUnsupported)
        << "a cache-only request reads nothing";
}

// A cache hit is answered as it stands: what the stream does to a delivered frame must happen as the frame enters,
// and the key must be the one that a read computes.
TEST_F(SourceVideoTest, AFrameKeptInTheCacheCarriesTheStreamsAlphaAndIsFoundUnderTheProfileOfTheRead)
{
    // Built without MakeSourceStream because the alpha type must change too. Nothing is captured,
    // which is enough for a test that only checks that no call was made.
    imFileInfoRec8 info = StreamInfo();
    info.supportsGetSourceVideo = 1;
    info.alphaType = kImpAlphaNone;
    const auto stream = MakeStream(info);
    const FrameRef cached = VFTest::MakeFrame(MF::kPixelFormat_BGRA_4444_8u, kWidth, kHeight);
    // The alpha of 0x40 contradicts a stream without alpha. It must have become 255 by the time
    // the frame is read back, while the three colors stay as they are.
    VFTest::FillBgra(cached, {1, 2, 3, 0x40});
    // The stream fixes no profile, so a read under any profile uses none; so must the frame kept under one.
    const nm::ColorProfile profile{.mName = "sRGB IEC61966-2.1"};
    // The frame goes in with unspecified quality and is read at high quality below, so the hit
    // also shows that such a frame answers a high-quality read.
    ASSERT_EQ(stream->AddFrameToCache(cached, 9, {}, profile, nm::kRenderQuality_Unspecified),
              ML::kResultImporterSuccess);

    const BE::FrameFormat format{.mPixelFormat = MF::kPixelFormat_BGRA_4444_8u,
                                 .mFrameRect = {0, 0, kWidth, kHeight},
                                 .mPixelAspectRatio = nm::kPixelAspectRatio_Square,
                                 .mFieldType = nm::kFieldType_Progressive,
                                 .mRenderQuality = nm::kRenderQuality_High};
    FrameRef frame;
    ASSERT_EQ(stream->GetSourceVideo(FrameTime(9), format, {}, profile, false, frame), ML::kResultImporterSuccess);
    EXPECT_TRUE(CallsOf(kImpSelGetSourceVideo).empty()) << "found in the cache";
    EXPECT_EQ(PixelAt(frame, 5, 5), (Bgra{1, 2, 3, 255})) << "a stream without alpha keeps opaque pictures";
}

TEST_F(SourceVideoTest, TheAsynchronousImporterIsAskedFirstAndAFrameItLacksIsRead)
{
    // Both ways are on offer, so the calls recorded below show the order in which the stream tries
    // them.
    const auto stream = MakeSourceStream(true, true);
    ASSERT_EQ(stream->InitiateAsyncIO(FrameTime(500), kAnyNativeFormat, {}), 0);
    // Calls to the asynchronous importer land in the same list as the plug-in's own, with their
    // selectors shifted by a base so that the two sets stay apart.
    const auto initiate = CallsOf(kScriptedAsyncSelectorBase + kAsyncSelInitiateAsyncIO);
    ASSERT_EQ(initiate.size(), 1u);
    const auto announced = RecordOf<ImporterAsyncFrameRecord>(initiate[0]);
    EXPECT_EQ(+announced.asyncPrivateData, reinterpret_cast<void*>(kScriptedAsyncPrivateData));
    EXPECT_EQ(+announced.request.privateData, reinterpret_cast<void*>(kPluginPrivateData));
    EXPECT_EQ(+announced.request.time, FrameTime(kFrames - 1).GetTicks()) << "a time past the end is the last frame";
    // An announcement carries no place for a picture; the frame is collected later by the find
    // call.
    EXPECT_EQ(+announced.request.outFrame, nullptr);

    // The find call draws on the same queue of handles as the source-video read. The empty list of
    // source-video calls below shows which of the two took this one.
    QueueDelivered({40, 50, 60, 255});
    FrameRef frame;
    ASSERT_EQ(Get(*stream, FrameTime(2), frame), 0);
    EXPECT_EQ(PixelAt(frame, 1, 1), (Bgra{40, 50, 60, 255}));
    EXPECT_TRUE(CallsOf(kImpSelGetSourceVideo).empty());
    const auto find =
        RecordOf<ImporterSourceVideoRecord>(CallsOf(kScriptedAsyncSelectorBase + kAsyncSelFindFrame).at(0));
    // Here privateData holds the asynchronous importer's own data, whereas the request inside an
    // announcement holds the plug-in's and carries the importer's beside it.
    EXPECT_EQ(+find.privateData, reinterpret_cast<void*>(kScriptedAsyncPrivateData));
    EXPECT_EQ(VF::GetLiveCPixCount(), mLiveHandles);

    // Nothing decoded ahead: the source-video read is asked.
    Plugin().SetResult(kImpSelGetSourceVideo, kImpErrNone);
    // The queue is empty, so the find call has nothing and the source-video read succeeds without
    // a frame. The two find calls counted next are those for frames 2 and 3.
    EXPECT_EQ(Get(*stream, FrameTime(3), frame), ML::kResultFrameNotCached);
    EXPECT_EQ(CallsOf(kScriptedAsyncSelectorBase + kAsyncSelFindFrame).size(), 2u);
    EXPECT_EQ(CallsOf(kImpSelGetSourceVideo).size(), 1u);

    // The cancellation is passed on even though frame 2 has already been delivered and only the
    // last frame was ever announced.
    stream->CancelAsyncIO(FrameTime(2), kAnyNativeFormat, {});
    EXPECT_EQ(CallsOf(kScriptedAsyncSelectorBase + kAsyncSelCancelAsyncIO).size(), 1u);
}

TEST_F(SourceVideoTest, ADeliveredFrameGetsTheStreamsAlphaOnceOnEveryRoad)
{
    // A stored-inverted alpha that the source-video read put right must not be inverted back when the picture is
    // copied into a destination and fixed up there again.
    imFileInfoRec8 info = StreamInfo();
    info.supportsGetSourceVideo = 1;
    info.alphaInverted = 1;
    const auto stream = MakeStream(info);
    QueueDelivered({1, 2, 3, 0x30});
    // A float destination differs from the delivered 8-bit frame, so the picture has to be
    // converted on its way in and cannot simply be handed on.
    const FrameRef destination = VFTest::MakeFrame(MF::kPixelFormat_BGRA_4444_32f, kWidth, kHeight);
    ASSERT_EQ(stream->GetVideo(FrameTime(1), {}, TickTime(), TickTime(), destination, nm::kRenderQuality_High,
                               nm::kFieldType_Unspecified, {}, 0.0),
              0);
    EXPECT_TRUE(CallsOf(kImpSelGetFrame).empty()) << "the delivered frame was copied in";
    // Index 4 * 4 + 3 is the alpha of the fifth pixel in the row. Inverted once, 0x30 (48) becomes
    // 207, or about 0.812; inverted twice it would be back at 48, about 0.188.
    EXPECT_NEAR(VFTest::RowF(destination, 4)[4 * 4 + 3], (255 - 0x30) / 255.0f, 1e-6);
}

TEST_F(SourceVideoTest, AMissingStillShowsTheNearestEarlierStill)
{
    const std::filesystem::path folder = std::filesystem::path(mFolder) / "stills";
    std::filesystem::create_directories(folder);
    for (int still = 0; still < 4; ++still)
    {
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kWidth) * kHeight * 4, 0);
        // Red is 0, 50, 100 or 150 for stills 0 to 3, so one color value tells which file a
        // picture came from.
        for (std::size_t pixel = 0; pixel < rgba.size() / 4; ++pixel)
            rgba[4 * pixel + 3] = 255, rgba[4 * pixel] = static_cast<std::uint8_t>(50 * still); // red
        const std::string path = (folder / ("still" + std::to_string(still) + ".png")).string();
        // stbi_write_png returns 0 on failure. Its last argument is the length of a row in bytes,
        // 64 * 4 = 256.
        ASSERT_NE(stbi_write_png(path.c_str(), kWidth, kHeight, 4, rgba.data(), kWidth * 4), 0);
    }
    ML::VideoStreamSetup setup;
    setup.mNumberOfStills = 4;
    setup.mStillSequence =
        boost::make_shared<MF::StillSequence>(noxcore::utility::UTF8to16(folder.string()), u"still0.png");
    const auto stream = MakeStream(StreamInfo(), setup);
    // The files go only after the stream was set up with four stills. Frames 2 and 3 thus remain
    // within its count but have no file.
    std::filesystem::remove(folder / "still2.png");
    std::filesystem::remove(folder / "still3.png");

    FrameRef frame;
    const BE::FrameFormat format{.mPixelFormat = MF::kPixelFormat_BGRA_4444_8u,
                                 .mFrameRect = {0, 0, kWidth, kHeight},
                                 .mPixelAspectRatio = nm::kPixelAspectRatio_Square,
                                 .mRenderQuality = nm::kRenderQuality_High};
    for (const int still : {1, 2, 3})
    {
        SCOPED_TRACE(still);
        ASSERT_EQ(Get(*stream, FrameTime(still), frame, format), ML::kResultImporterSuccess);
        // Index 2 is red in BGRA order. Frame 1 finds its own file, frame 2 falls back by one
        // still and frame 3 by two, so all three show 50.
        EXPECT_EQ(PixelAt(frame, 7, 7)[2], 50) << "still 1, the last one that exists";
    }
    EXPECT_TRUE(CallsOf(kImpSelGetSourceVideo).empty()) << "stills after the first are read from their files";
}

TEST_F(SourceVideoTest, RollCrawlPagesComeFromThePluginOnlyForATitle)
{
    BE::RollCrawlInfo layout;
    // The default file info does not mark the stream as a title, so the request fails before the
    // plug-in is asked.
    const auto plain = MakeStream();
    EXPECT_EQ(plain->GetRollCrawlInfo(layout), ML::kResultPluginError);
    EXPECT_TRUE(CallsOf(kImpSelGetRollCrawlInfo).empty());

    imFileInfoRec8 info = StreamInfo();
    info.isRollCrawl = 1;
    const auto title = MakeStream(info);
    // Written as one block from pageWidth on, so the order must follow the fields of the record:
    // 2000 is the width, 5000 the height, and the fourth value, 20, the post-roll.
    const std::int32_t page[] = {2000, 5000, 10, 20};
    Plugin().SetResult(kImpSelGetRollCrawlInfo, kImpErrNone);
    Plugin().AddWrite(kImpSelGetRollCrawlInfo, 1, offsetof(ImporterRollCrawlInfoRecord, pageWidth), page, sizeof page);
    ASSERT_EQ(title->GetRollCrawlInfo(layout), ML::kResultImporterSuccess);
    EXPECT_FALSE(layout.mIsCrawl);
    EXPECT_EQ(layout.mPageHeight, 5000);
    EXPECT_EQ(layout.mPostRollFrames, 20);

    Plugin().SetResult(kImpSelGetRollCrawlFrame, kImpErrNone);
    Plugin().SetCapture(kImpSelGetRollCrawlFrame, 1, sizeof(ImporterRollCrawlPageRecord));
    const FrameRef destination = VFTest::MakeFrame(MF::kPixelFormat_BGRA_4444_8u, kWidth, kHeight);
    ASSERT_EQ(title->GetRollCrawlPage(destination, 0, 300), ML::kResultImporterSuccess);
    const auto record = RecordOf<ImporterRollCrawlPageRecord>(CallsOf(kImpSelGetRollCrawlFrame).at(0));
    // The plug-in gets the address of the destination's own pixels and paints straight into them,
    // with no buffer between.
    EXPECT_EQ(+record.pixels, VFTest::Row8(destination, 0, 0));
    EXPECT_EQ(+record.bottom, kHeight);
    // The page offset is passed on unchanged and is not added to the rectangle: bottom stays at
    // the destination's height, 32, and does not become 332.
    EXPECT_EQ(+record.pageTop, 300);
    Plugin().SetResult(kImpSelGetRollCrawlFrame, kImpErrOther);
    EXPECT_EQ(title->GetRollCrawlPage(destination, 0, 0), ML::kResultPluginError);
}
} // namespace
} // namespace VideoReadsTest
