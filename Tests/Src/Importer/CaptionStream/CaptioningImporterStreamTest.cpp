/*
 * Exercises a video stream whose pictures are captions: its duration, the message that announces a
 * scan, the frames it gives with open captions off and on, its stored record, and its use from two
 * threads. Most tests start from StreamWithCaptions, which reads kRecord for the geometry and then
 * hands over one caption from 10 s to 12 s, so a request at 11 s falls inside it and one at 13 s
 * or 40 s after it. Captions enter through SetScannedCaptions or, when a record is read, from the
 * cache file under the scratch home. The home variable, the identity function and the open
 * captions switch are process-wide and are reset after each test.
 */
#include "ML/Inc/Importer/CaptioningImporterStream.h"

#include "Core/DebugDatabase.h"
#include "MediaLayer/DocumentIDFunction.h"
#include "MediaLayer/MediaCachePathService.h"
#include "Messaging/Listener.h"
#include "Messaging/StationUtils.h"
#include "Support/ScratchFolder.h"
#include "VideoFrame/VideoFrame.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace
{
namespace serialization = noxcore::serialization;
using noxcaptioning::Caption;
using noxcaptioning::CaptionList;
using noxcore::utility::Guid;
using noxmediatypes::TickTime;

constexpr std::int64_t kSecond = noxmediatypes::kTicksPerSecond;
constexpr auto kFormat = noxcaptioning::MakeTrackFormat(noxcaptioning::kStreamFormat_CEA608, 1);
constexpr Guid kContentState = Guid::FromString("{66666666-7777-8888-9999-AAAAAAAAAAAA}");

// Gives each path the same identity, so a cache file written for "/media/clip.mov" is found again
// although no such media exists.
std::int32_t FixedIdentity(const UTF16String&, bool, Guid& outDocumentID, Guid& outContentState)
{
    outDocumentID = Guid::FromString("{11111111-2222-3333-4444-555555555555}");
    outContentState = kContentState;
    return 0;
}

TickTime Seconds(std::int64_t inSeconds)
{
    return TickTime{inSeconds * kSecond};
}

Caption MakeCaption(std::int64_t inBegin, std::int64_t inEnd, const char16_t* inText)
{
    Caption caption{.begin = Seconds(inBegin), .end = Seconds(inEnd)};
    caption.blocks.push_back({.x = 0, .y = 8000, .lines = {{.spans = {{.text = inText}}}}});
    return caption;
}

// The list is const behind a shared pointer: a new scan result is a new list, and one already
// handed out is not edited.
std::shared_ptr<const CaptionList> MakeList(std::vector<Caption> inCaptions)
{
    return std::make_shared<const CaptionList>(std::move(inCaptions));
}

/// A 640x360 square-pixel stream at 25 frames a second, as its record gives it.
constexpr const char* kRecord = R"({"classID":"{52147027-0A97-43EA-B5D1-17F1BD38662F}",
    "mFrameRate":{"ticksperframe":10160640000},"mDuration":{"ticks":0},
    "mFrameRect":{"mLeft":0,"mTop":0,"mRight":640,"mBottom":360},
    "mPixelAspectRatio":{"numerator":1,"denominator":1},"mOriginalFilePath":"/media/clip.mov"})";

// The defaults equal the frame size in kRecord, so a test that passes no size asks for the
// stream's own size.
BE::FrameFormat BGRAFormat(std::int32_t inWidth = 640, std::int32_t inHeight = 360)
{
    return {.mPixelFormat = noxmediatypes::kPixelFormat_BGRA_4444_8u,
            .mFrameRect = {0, 0, inWidth, inHeight},
            .mPixelAspectRatio = noxmediatypes::kPixelAspectRatio_Square,
            .mFieldType = noxmediatypes::kFieldType_Progressive,
            .mRenderQuality = noxmediatypes::kRenderQuality_High};
}

/// Counts the pixels whose alpha is not 0.
std::size_t VisiblePixels(const ZEP::InterfaceRef<MF::IVideoFrame>& inFrame)
{
    // Two interfaces of the same frame object are needed: one gives the address of the pixels, the
    // other the plane's size and row length.
    const ZEP::InterfaceRef<VF::IVideoFrameMemoryAccess> memory(inFrame);
    const ZEP::InterfaceRef<VF::IVideoFramePlanes> planes(inFrame);
    std::size_t visible = 0;
    for (std::int32_t y = 0; y < planes->GetPlaneHeight(0); ++y)
    {
        // Rows are stepped by GetRowBytes and not by width * 4, since a row may end in padding.
        const auto* row = reinterpret_cast<const std::uint8_t*>(memory->GetBaseAddress()) + y * planes->GetRowBytes(0);
        for (std::int32_t x = 0; x < planes->GetPlaneWidth(0); ++x)
            visible += row[x * 4 + 3] != 0;
    }
    return visible;
}

class FinishedListener final : public ZEP::Listener
{
public:
    void HandleMessage(const ZEP::Message& inMessage) override
    {
        // MessageCast gives null for messages of other types, so whatever else reaches the station
        // is passed over and mSources counts finished scans.
        if (const auto* finished = ZEP::MessageCast<BE::CaptionScanningFinishedMessage>(inMessage))
            mSources.push_back(finished->mSource);
    }
    std::vector<ZEP::InterfaceRef<BE::ICaptioningSource>> mSources;
};

class CaptioningImporterStreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const char* home = std::getenv("INTAKEHUB_HOME"))
            mPreviousHome = home;
        ::setenv("INTAKEHUB_HOME", mHome.Path().c_str(), 1);
        ML::RegisterMediaCachePathServiceClass();
        mPreviousIdentity = ML::MLFoundation::GetRegisteredDocumentIDAndContentStateFunction();
        ML::MLFoundation::RegisterGetDocumentIDAndContentStateFromPathFunction(&FixedIdentity);
        // Delivers what earlier tests left in the queue, so that it does not arrive while this
        // test is listening.
        ZEP::StationUtils::FlushPostedMessagesOnUIThread();
    }

    void TearDown() override
    {
        // Done here and not at the end of the tests that turn it on, because a failed ASSERT
        // leaves a test early and the next one would then start with captions drawn.
        SetOpenCaptions(false);
        ZEP::StationUtils::FlushPostedMessagesOnUIThread();
        ML::MLFoundation::RegisterGetDocumentIDAndContentStateFromPathFunction(mPreviousIdentity);
        if (mPreviousHome)
            ::setenv("INTAKEHUB_HOME", mPreviousHome->c_str(), 1);
        else
            ::unsetenv("INTAKEHUB_HOME");
    }

    static void SetOpenCaptions(bool inOn)
    {
        noxcore::debug::DebugDatabase::Instance().SetEntry(u"RenderOpenCaptions", inOn ? u"true" : u"false");
    }

    static ZEP::InterfaceRef<ML::CaptioningImporterStream> ReadStream(const serialization::Variant& inRecord)
    {
        auto stream = ZEP::MakeObject<ML::CaptioningImporterStream>();
        stream->ReadStreamInfo(inRecord);
        return stream;
    }

    // The record passed here is kRecord, without a caption hash, so the list comes from
    // SetScannedCaptions. The invalid times mean that no scanned span is given and the captions
    // alone set the duration.
    static ZEP::InterfaceRef<ML::CaptioningImporterStream> StreamWithCaptions()
    {
        auto stream = ReadStream(serialization::JSONParse(kRecord));
        stream->SetScannedCaptions(kFormat, MakeList({MakeCaption(10, 12, u"HELLO THERE")}),
                                   noxmediatypes::kTime_Invalid, noxmediatypes::kTime_Invalid);
        return stream;
    }

    TestSupport::ScratchFolder mHome{"caption-stream"};
    std::optional<std::string> mPreviousHome;
    ML::MLFoundation::GetDocumentIDAndContentStateFromPathFunction mPreviousIdentity = nullptr;
};

TEST_F(CaptioningImporterStreamTest, DurationSpansTheCaptionsAndTheScannedSpan)
{
    const auto invalid = noxmediatypes::kTime_Invalid;
    struct Case
    {
        std::vector<Caption> captions;
        TickTime start, end, expected;
    };
    // The span runs from the earlier of scan start and first caption to the later of scan end and
    // last caption. The first case gives 20 - 5 = 15. In the second the start stays at 10 and the
    // scan end counts, 30 - 10 = 20. In the third the last end is that of the second caption, 20 -
    // 10 = 10. Without captions the scanned span is ignored and the duration is zero.
    const std::vector<Case> cases{
        {{MakeCaption(10, 20, u"a")}, Seconds(5), invalid, Seconds(15)},
        {{MakeCaption(10, 20, u"a")}, Seconds(12), Seconds(30), Seconds(20)}, // a later start does not shorten it
        {{MakeCaption(10, 12, u"a"), MakeCaption(11, 20, u"b")}, invalid, invalid, Seconds(10)},
        {{}, Seconds(5), Seconds(30), noxmediatypes::kTime_Zero},
    };
    for (const Case& test : cases)
    {
        const auto stream = ZEP::MakeObject<ML::CaptioningImporterStream>();
        stream->SetScannedCaptions(kFormat, MakeList(test.captions), test.start, test.end);
        TickTime duration;
        stream->GetDuration(duration);
        EXPECT_EQ(duration, test.expected) << test.captions.size() << " captions";
    }
}

TEST_F(CaptioningImporterStreamTest, AScanIsAnnouncedOnTheStreamsStationAndCallersGetTheList)
{
    // The three references below are interfaces of one object: the station is asked through one,
    // the list through another, and the scan result is set on the stream itself.
    const auto stream = ZEP::MakeObject<ML::CaptioningImporterStream>();
    const ZEP::InterfaceRef<BE::INotification> notification(stream);
    const ZEP::InterfaceRef<BE::ICaptioningSource> source(stream);
    ASSERT_TRUE(notification && source);
    EXPECT_TRUE(ZEP::InterfaceRef<ML::VideoImporterStream>(source)) << "the importer treats it as a video stream";

    noxcaptioning::CaptionListRef list;
    source->GetCaptionList(list);
    // Before a scan there is no list at all, which callers must tell apart from an empty one.
    EXPECT_FALSE(list);

    FinishedListener listener;
    // Added before the captions are set, so that the announcement finds a listener.
    ZEP::StationUtils::AddListener(notification->GetStationID(), &listener);
    stream->SetScannedCaptions(kFormat, MakeList({MakeCaption(1, 2, u"x")}), noxmediatypes::kTime_Invalid,
                               noxmediatypes::kTime_Invalid);
    // The announcement is posted, not sent directly; without the flush mSources would still be
    // empty at the check below.
    ZEP::StationUtils::FlushPostedMessagesOnUIThread();
    // The listener is a local object and must leave the station before it goes out of scope.
    listener.StopListening();

    ASSERT_EQ(listener.mSources.size(), 1u);
    // Both sides are ICaptioningSource pointers, so comparing addresses shows that the message
    // names this very stream.
    EXPECT_EQ(listener.mSources[0].Get(), source.Get());
    EXPECT_EQ(source->GetCaptionStreamFormat(), kFormat);
    source->GetCaptionList(list);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->GetCaptions().size(), 1u);
}

TEST_F(CaptioningImporterStreamTest, WithoutOpenCaptionsEveryFrameOfAFormatIsOneCachedTransparentFrame)
{
    const auto stream = StreamWithCaptions();
    // The field type follows the open captions switch: unspecified while nothing is drawn,
    // progressive in the next test where it is on.
    EXPECT_EQ(stream->GetFieldType(), noxmediatypes::kFieldType_Unspecified);

    ZEP::InterfaceRef<MF::IVideoFrame> first, second;
    // 11 s lies inside the caption and 40 s far past it, yet both must give the same object, since
    // with the switch off time has no effect on the picture.
    ASSERT_GE(stream->GetSourceVideo(Seconds(11), BGRAFormat(), {}, false, first), 0);
    ASSERT_GE(stream->GetSourceVideo(Seconds(40), BGRAFormat(), {}, false, second), 0);
    EXPECT_EQ(first.Get(), second.Get()) << "the second comes from the shared cache";
    EXPECT_EQ(VisiblePixels(first), 0u);

    // The frame's size is part of what identifies it, so a quarter-size request must not get the
    // cached large frame.
    ZEP::InterfaceRef<MF::IVideoFrame> smaller;
    ASSERT_GE(stream->GetSourceVideo(Seconds(11), BGRAFormat(320, 180), {}, false, smaller), 0);
    EXPECT_NE(smaller.Get(), first.Get());
}

TEST_F(CaptioningImporterStreamTest, OpenCaptionsAreDrawnOnATransparentFrameWhileTheyShow)
{
    SetOpenCaptions(true);
    const auto stream = StreamWithCaptions();

    // Starts with any pixel format and a size that is not the stream's, so the checks below prove
    // that SelectBestFrameFormat replaces both with what the stream can draw.
    BE::FrameFormat format{.mPixelFormat = noxmediatypes::kPixelFormat_Any, .mFrameRect = {0, 0, 100, 100}};
    EXPECT_EQ(stream->SelectBestFrameFormat(Seconds(11), format, {}), 0);
    EXPECT_EQ(format.mPixelFormat, noxmediatypes::kPixelFormat_BGRA_4444_8u);
    EXPECT_EQ(format.mFrameRect, (MF::VideoFrameRect{0, 0, 640, 360}));
    EXPECT_EQ(format.mFieldType, noxmediatypes::kFieldType_Progressive);
    EXPECT_EQ(format.mRenderQuality, noxmediatypes::kRenderQuality_High);
    EXPECT_EQ(stream->GetFieldType(), noxmediatypes::kFieldType_Progressive);

    ZEP::InterfaceRef<MF::IVideoFrame> showing, blank;
    ASSERT_GE(stream->GetSourceVideo(Seconds(11), format, {}, false, showing), 0);
    // One second after the caption's end at 12 s, so the frame is drawn for a moment with nothing
    // to show.
    ASSERT_GE(stream->GetSourceVideo(Seconds(13), format, {}, false, blank), 0);
    const std::size_t visible = VisiblePixels(showing);
    EXPECT_GT(visible, 500u) << "the text and its box are drawn";
    // A quarter of the picture is 640 * 360 / 4 = 57600 pixels. The wide bounds leave room for
    // differences in font and box size.
    EXPECT_LT(visible, 640u * 360u / 4) << "and the rest stays transparent";
    EXPECT_EQ(VisiblePixels(blank), 0u);
}

TEST_F(CaptioningImporterStreamTest, DrawnFramesOfOtherPixelsOrRatiosAreNotTakenForEachOther)
{
    SetOpenCaptions(true);
    const auto stream = StreamWithCaptions();
    const BE::FrameFormat square = BGRAFormat();
    // Each variant differs from square in one field, so an identifier that left out that field
    // would come out equal and fail the comparison.
    BE::FrameFormat wide = square;
    wide.mPixelAspectRatio = noxmediatypes::PixelAspectRatio(4, 3);
    BE::FrameFormat floating = square;
    floating.mPixelFormat = noxmediatypes::kPixelFormat_BGRA_4444_32f;

    // The identifiers are what keep frames apart in the shared cache. The time is the same for the
    // three, so the format has to make the difference.
    Guid squareID, wideID, floatID;
    stream->GetIdentifierForFrame(squareID, Seconds(11), square, {});
    stream->GetIdentifierForFrame(wideID, Seconds(11), wide, {});
    stream->GetIdentifierForFrame(floatID, Seconds(11), floating, {});
    EXPECT_NE(squareID, wideID);
    EXPECT_NE(squareID, floatID);

    // The drawing writes 8-bit BGRA: any other pixels would be garbage.
    ZEP::InterfaceRef<MF::IVideoFrame> frame;
    // The request must fail with this specific result and leave the reference empty, so a caller
    // cannot pick up a frame of the wrong layout.
    EXPECT_EQ(stream->GetSourceVideo(Seconds(11), floating, {}, false, frame), VF::kResultUnsupportedPixelFormat);
    EXPECT_FALSE(frame);
}

TEST_F(CaptioningImporterStreamTest, ARecordRestoresTheStreamAndItsCaptionsFromTheCacheFile)
{
    const auto original = StreamWithCaptions();
    // Set before the record is written, so that the restored stream can be checked for it.
    original->SetContentStateID(kContentState, {});
    serialization::Variant record;
    original->WriteStreamInfo(record);

    // A second object built from the record alone; nothing is passed to it from the original
    // directly.
    const auto restored = ReadStream(record);
    noxmediatypes::FrameRate rate;
    restored->GetFrameRate(rate);
    EXPECT_EQ(rate.GetTicksPerFrame(), 10160640000);
    MF::VideoFrameRect rect;
    restored->GetFrameRect(rect);
    EXPECT_EQ(rect, (MF::VideoFrameRect{0, 0, 640, 360}));
    EXPECT_EQ(restored->GetContentStateID(), kContentState);
    EXPECT_EQ(restored->GetCaptionStreamFormat(), kFormat);
    TickTime duration;
    restored->GetDuration(duration);
    // 12 - 10 = 2 seconds, worked out from the restored caption, as kRecord itself states a
    // duration of 0.
    EXPECT_EQ(duration, Seconds(2));
    noxcaptioning::CaptionListRef list;
    restored->GetCaptionList(list);
    ASSERT_TRUE(list);
    EXPECT_EQ(noxcaptioning::GetCaptionText(list->GetCaptions().at(0)), u"HELLO THERE");
    const std::string text = serialization::GetJSONUTF8String(record);
    // Looks at the stored text as well as the restored values, because a renamed key could still
    // pass a round trip while records saved earlier would no longer be read. kFormat is stored as
    // a plain number.
    EXPECT_NE(text.find(R"("mStreamFormat":66144)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("mOriginalFilePath":"/media/clip.mov")"), std::string::npos) << text;
}

TEST_F(CaptioningImporterStreamTest, ARecordWithoutItsCacheFileRestoresEverythingButTheList)
{
    // "mStreamStartTime" is absent: it reads as 0, which lengthens nothing that starts later.
    const auto stream = ReadStream(serialization::JSONParse(
        R"({"mFrameRect":{"mLeft":0,"mTop":0,"mRight":720,"mBottom":480},"mStreamFormat":18446744073709551615,
            "mCaptionListStateHash":"{0A1B2C3D-0000-1111-2222-333344445555}","mOriginalFilePath":"/media/gone.mov"})"));
    MF::VideoFrameRect rect;
    stream->GetFrameRect(rect);
    EXPECT_EQ(rect, (MF::VideoFrameRect{0, 0, 720, 480}));
    // The record holds 18446744073709551615, which is 64 bits of ones; the format keeps the low 32
    // of them, 0xFFFFFFFF, and reading it must not throw.
    EXPECT_EQ(static_cast<std::uint32_t>(stream->GetCaptionStreamFormat()), 0xFFFFFFFFu);
    noxcaptioning::CaptionListRef list;
    stream->GetCaptionList(list);
    // The hash names a list, but the scratch home has no file for it. That is no error: the list
    // stays null and the other fields are still read.
    EXPECT_FALSE(list);
    TickTime poster;
    stream->GetPosterFrameTime(poster);
    EXPECT_EQ(poster, noxmediatypes::kTime_Zero);

    // A value of the wrong kind is refused and changes nothing.
    EXPECT_ANY_THROW(stream->ReadStreamInfo(serialization::JSONParse(R"({"mFrameRect":"wide"})")));
    stream->GetFrameRect(rect);
    EXPECT_EQ(rect, (MF::VideoFrameRect{0, 0, 720, 480}));
}

TEST_F(CaptioningImporterStreamTest, ReadersNeverSeeAListThatIsBeingReplaced)
{
    SetOpenCaptions(true);
    const auto stream = StreamWithCaptions();
    // Atomic because the main thread writes it while the reader polls it; a plain bool would be a
    // data race.
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load())
        {
            // A fresh reference on each pass. It shares ownership of the list, so the list stays
            // alive while it is inspected even if the main thread replaces it meanwhile.
            noxcaptioning::CaptionListRef list;
            stream->GetCaptionList(list);
            if (list)
            {
                EXPECT_FALSE(list->IsEmpty());
            }
            Guid id;
            stream->GetIdentifierForFrame(id, Seconds(11), BGRAFormat(), {});
        }
    });
    // The end runs through 12, 13 and 14 s as i % 3 goes 0, 1, 2, so each list differs from the
    // one before it and the replacement is a real change.
    for (int i = 0; i < 200; ++i)
        stream->SetScannedCaptions(kFormat, MakeList({MakeCaption(10, 12 + i % 3, u"AGAIN")}),
                                   noxmediatypes::kTime_Invalid, noxmediatypes::kTime_Invalid);
    // Set before the join, as the reader loops until it sees the flag. The join has to come before
    // the test returns: the thread uses stream and done by reference, and destroying a joinable
    // std::thread ends the program.
    done = true;
    reader.join();
}
} // namespace
