// The video stream of an importer: set-up from the plug-in's file information, the clamping of times, its record
// in the importer state and its frames in the shared frame cache.
#include "Src/Importer/Core/Instance/InstanceTestSupport.h"

#include "Core/Serialization.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "ML/Inc/Importer/VideoImporterStream.h"
#include "PluginSupport/SDKString.h"
#include "Support/ScratchFolder.h"
#include "VideoFrame/SharedVideoFrameCache.h"
#include "VideoFrame/VideoFrame.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <filesystem>
#include <fstream>

namespace
{
namespace nm = noxmediatypes;
namespace serialization = noxcore::serialization;
using ML::VideoImporterStream;
using nm::TickTime;
using noxcore::utility::Guid;

// One frame at 30000/1001 in ticks: 254016000000 ticks a second x 1001 / 30000 = 8475667200, with
// no remainder. The expected times below are whole multiples of it, so they can be compared
// exactly.
constexpr std::int64_t kNTSCTicks = 8475667200;
constexpr std::int64_t kPALTicks = nm::kTicksPerSecond / 25;
// 43200 is 12 x 3600 seconds. It is the length expected of a still image and of a file whose
// duration is unknown.
constexpr TickTime kTwelveHours{nm::kTicksPerSecond * 43200};

/// A 720x480 stream at 30000/1001 with 300 frames, progressive, as a plug-in fills the record.
imFileInfoRec8 NTSCInfo()
{
    // The braces zero the record, so a field not set below, such as isStill, durationKind or
    // codecDescription, starts at 0 and a test changes just the fields it is about.
    imFileInfoRec8 info{};
    info.hasVideo = 1;
    info.width = 720;
    info.height = 480;
    info.fieldType = kImpFieldTypeProgressive;
    info.alphaType = kImpAlphaNone;
    // The rate is vidScale / vidSampleSize, and vidDuration counts units of 1 / vidScale second.
    // One frame takes 1001 units, so 300 x 1001 units are 300 frames, or 10.01 seconds.
    info.vidScale = 30000;
    info.vidSampleSize = 1001;
    info.vidDuration = 300 * 1001;
    return info;
}

// Builds streams on one importer instance that is opened on first use and shared by the streams of
// a test. A test that scripts the plug-in does so before its first MakeStream or Instance call, so
// that the script is in place when the instance opens.
class VideoStreamTest : public InstanceTest
{
protected:
    // Both arguments are copies, so a test can go on editing its record and build a second stream
    // from it. The codec description is a handle, though: the copy names the same text, which the
    // stream releases.
    ZEP::InterfaceRef<VideoImporterStream> MakeStream(imFileInfoRec8 inInfo, ML::VideoStreamSetup inSetup = {})
    {
        auto stream = ZEP::MakeObject<VideoImporterStream>();
        // A setup that names no instance gets the fixture's, so a test fills in only the members
        // that matter to it.
        if (!inSetup.mInstance)
            inSetup.mInstance = AsInterface(Instance());
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so
        // cannot stand in a function that returns a stream.
        EXPECT_EQ(stream->Init(inInfo, inSetup), ML::kResultImporterSuccess);
        // The identity is fixed instead of random, so that a restored stream can be compared with
        // it and two streams of equal content agree on their frame identifiers.
        stream->SetContentStateID(kContentState, kContentState);
        return stream;
    }

    // Returns the member itself, not a new reference, so a test that quiets the instance acts on
    // the one its streams use.
    ZEP::InterfaceRef<ML::ImporterInstance>& Instance()
    {
        if (!mInstance)
            mInstance = MakeOpenInstance();
        return mInstance;
    }

    void TearDown() override
    {
        // The frame cache is not owned by the fixture, and the streams of these tests carry the
        // same content state. A frame left behind could therefore answer a lookup in a later test.
        // The instance goes next, while what the base class set up still stands.
        VF::SharedVideoFrameCache::ExpireAllFramesFromCache();
        mInstance.Reset();
        InstanceTest::TearDown();
    }

    static constexpr Guid kContentState = Guid::FromString("{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}");
    ZEP::InterfaceRef<ML::ImporterInstance> mInstance;
};

// One row of the timing table: an edit to the NTSC record and the setup, and the four answers
// expected of the stream built from them.
struct TimingCase
{
    const char* mName = nullptr;
    // A plain function pointer, so the lambdas in the table can capture nothing. Whatever a row
    // needs has to come through the two arguments.
    void (*mEdit)(imFileInfoRec8&, ML::VideoStreamSetup&) = nullptr;
    std::int64_t mTicksPerFrame = 0; // 0: no rate
    TickTime mDuration;
    // The rows expect 0 for a known length, 1 for a still image and 5 for an open length.
    std::uint32_t mDurationType = 0;
    nm::FieldType mFieldType{};
};

// Each row starts from a fresh record and a fresh setup, so no edit carries over into the next
// row.
TEST_F(VideoStreamTest, TakesRateLengthAndDurationTypeFromTheRecord)
{
    const TimingCase cases[] = {
        {"ordinary", [](imFileInfoRec8&, ML::VideoStreamSetup&) {}, kNTSCTicks, TickTime(300 * kNTSCTicks), 0, 0},
        {"numbered stills take the target rate whatever the record holds",
         [](imFileInfoRec8&, ML::VideoStreamSetup& ioSetup) {
             // The record still says 300 frames at 30000/1001, but the stills win on both counts:
             // 3 frames at 25 a second, which is 3 x kPALTicks.
             ioSetup.mNumberOfStills = 3;
             ioSetup.mTargetVideoFrameRate = nm::kFrameRate_VideoPAL;
         },
         kPALTicks, TickTime(3 * kPALTicks), 0, 0},
        {"a still image is twelve hours without a rate, progressive where unknown",
         [](imFileInfoRec8& ioInfo, ML::VideoStreamSetup&) {
             // The record keeps its valid 30000/1001, so the missing rate in the expectation comes
             // from isStill alone.
             ioInfo.isStill = 1;
             ioInfo.fieldType = kImpFieldTypeUnknown;
         },
         0, kTwelveHours, 1, nm::kFieldType_Progressive},
        {"no duration is twelve hours of open length",
         [](imFileInfoRec8& ioInfo, ML::VideoStreamSetup&) { ioInfo.durationKind = kImpDurationUnknown; }, kNTSCTicks,
         kTwelveHours, 5, 0},
        {"an open length keeps the reported duration",
         [](imFileInfoRec8& ioInfo, ML::VideoStreamSetup&) { ioInfo.durationKind = kImpDurationOpenEnded; }, kNTSCTicks,
         TickTime(300 * kNTSCTicks), 5, 0},
        {"a sample size of 0 is never divided by",
         [](imFileInfoRec8& ioInfo, ML::VideoStreamSetup&) { ioInfo.vidSampleSize = 0; }, 0, nm::kTime_Zero, 0, 0},
        {"a negative scale and sample size give no rate",
         [](imFileInfoRec8& ioInfo, ML::VideoStreamSetup&) {
             // Both signs are negative, so the quotient alone would look like a valid rate of
             // 30000. The duration adds the extreme case: INT32_MIN negated or divided by -1 does
             // not fit in 32 bits.
             ioInfo.vidScale = -30000;
             ioInfo.vidSampleSize = -1;
             ioInfo.vidDuration = INT32_MIN;
         },
         0, nm::kTime_Zero, 0, 0},
        {"a negative duration is no length",
         [](imFileInfoRec8& ioInfo, ML::VideoStreamSetup&) { ioInfo.vidDuration = -5000; }, kNTSCTicks, nm::kTime_Zero,
         0, 0},
    };
    for (const TimingCase& c : cases)
    {
        SCOPED_TRACE(c.mName);
        imFileInfoRec8 info = NTSCInfo();
        ML::VideoStreamSetup setup;
        c.mEdit(info, setup);
        const auto stream = MakeStream(info, setup);
        nm::FrameRate rate;
        stream->GetFrameRate(rate);
        // A row's 0 stands for the zero rate constant, so it is translated here instead of being
        // made into a rate of 0 ticks.
        EXPECT_EQ(rate, c.mTicksPerFrame ? nm::FrameRate(c.mTicksPerFrame) : nm::kFrameRate_Zero);
        TickTime duration;
        stream->GetDuration(duration);
        EXPECT_EQ(duration, c.mDuration);
        // 99 is in none of the rows, so a getter that left its argument alone would fail each of
        // them.
        std::uint32_t durationType = 99;
        stream->GetDurationType(durationType);
        EXPECT_EQ(durationType, c.mDurationType);
        EXPECT_EQ(stream->GetFieldType(), c.mFieldType);
    }
}

// Init has to check the size before it stores anything. The stream is asked afterwards for its
// rectangle and its instance, and it must have neither.
TEST_F(VideoStreamTest, RefusesANegativeFrameSizeBeforeChangingAnything)
{
    for (const auto& [width, height] : {std::pair{-1, 480}, std::pair{720, -1}})
    {
        imFileInfoRec8 info = NTSCInfo();
        info.width = width;
        info.height = height;
        // Made by hand, because MakeStream expects Init to succeed.
        auto stream = ZEP::MakeObject<VideoImporterStream>();
        EXPECT_EQ(stream->Init(info, {.mInstance = AsInterface(Instance())}), ML::kResultBadHeader);
        // The rectangle starts non-empty, so the comparison with an empty one shows that the
        // getter wrote it.
        MF::VideoFrameRect rect{1, 1, 1, 1};
        stream->GetFrameRect(rect);
        EXPECT_EQ(rect, MF::VideoFrameRect{});
        // Init was handed a valid instance. The exception shows that the refused call did not keep
        // it.
        EXPECT_THROW(stream->IsContinuousTime(), ZEP::NullInterfaceException);
    }
}

// The matte colour is packed with red in the lowest byte: 0x33 << 16 | 0x22 << 8 | 0x11 =
// 0x332211. The record carries these three colours in each row, but only the kind with a matte of
// its own uses them; black and white bring fixed colours and the other kinds give 0.
TEST_F(VideoStreamTest, MapsAlphaKindsAndMatteColours)
{
    struct AlphaCase
    {
        std::uint8_t mKind;
        nm::AlphaChannel mType;
        std::uint32_t mMatte;
    };
    // The last two rows use bare numbers: 7 is treated as alpha to ignore, while 8 falls back to
    // no alpha.
    const AlphaCase cases[] = {{0, 0, 0},
                               {kImpAlphaStraight, 1, 0},
                               {kImpAlphaPremultipliedBlack, 2, 0x000000},
                               {kImpAlphaPremultipliedWhite, 2, 0xFFFFFF},
                               {kImpAlphaPremultipliedMatte, 2, 0x332211}, // red 0x11, green 0x22, blue 0x33
                               {kImpAlphaNone, 0, 0},
                               {kImpAlphaIgnore, 3, 0},
                               {7, 3, 0},
                               {8, 0, 0}};
    for (const AlphaCase& c : cases)
    {
        // The cast makes the trace print a number; a std::uint8_t would be streamed as a
        // character.
        SCOPED_TRACE(static_cast<int>(c.mKind));
        imFileInfoRec8 info = NTSCInfo();
        info.alphaType = c.mKind;
        info.matteRed = 0x11;
        info.matteGreen = 0x22;
        info.matteBlue = 0x33;
        const auto stream = MakeStream(info);
        EXPECT_EQ(stream->GetFrameAlphaType(), c.mType);
        EXPECT_EQ(stream->GetFrameAlphaMatteColor(), c.mMatte);
        EXPECT_EQ(stream->GetFrameAlphaIgnored(), c.mType == nm::kAlphaChannel_Ignore);
    }
}

// The record claims pulldown both times. Only the rate differs, so the second stream shows that a
// claim at 25 frames a second is dropped together with its cadence.
TEST_F(VideoStreamTest, PulldownHoldsOnlyAtNTSC)
{
    imFileInfoRec8 info = NTSCInfo();
    info.hasPulldown = 1;
    info.pulldownCadence = 3;
    const auto ntsc = MakeStream(info);
    EXPECT_TRUE(ntsc->CanRemovePulldown());
    EXPECT_EQ(ntsc->GetPulldownCadence(), 3);

    info.vidScale = 25;
    info.vidSampleSize = 1;
    const auto pal = MakeStream(info);
    EXPECT_FALSE(pal->CanRemovePulldown());
    EXPECT_EQ(pal->GetPulldownCadence(), 0);
}

TEST_F(VideoStreamTest, ReadsFlagsAndTakesTheCodecDescriptionOutOfTheRecord)
{
    imFileInfoRec8 info = NTSCInfo();
    info.fieldType = kImpFieldTypeUnknown;
    // The field order has no flag here. Its uncertainty below has to come from the unknown field
    // type, and the alpha, which has neither cause, has to stay certain.
    info.uncertainty = kImpUncertainPixelAspect | kImpUncertainColorProfile;
    info.isRollCrawl = 1;
    info.supportsAsyncIO = 1;
    info.posterFrame = 12;
    ML::SDKString::Allocate(std::string_view("Motion JPEG"), info.codecDescription);
    // Keeps the handle for a look-up after the stream has taken the text. Find then has to come
    // back empty: the text was released, not merely copied.
    const CfSDKString handed = info.codecDescription;
    const auto stream = MakeStream(info);

    UTF16String description;
    stream->GetCodecDescription(description);
    EXPECT_EQ(description, u"Motion JPEG");
    EXPECT_FALSE(ML::SDKString::Find(&handed)) << "the stream releases the plug-in's text";
    EXPECT_TRUE(stream->IsPixelAspectRatioUncertain());
    EXPECT_TRUE(stream->IsFieldTypeUncertain()) << "an unknown field order is uncertain";
    EXPECT_FALSE(stream->IsAlphaInfoUncertain());
    EXPECT_TRUE(stream->ColorProfileIsUncertain());
    EXPECT_TRUE(stream->IsRollCrawl());
    EXPECT_TRUE(stream->SupportsAsyncIO());
    TickTime poster;
    stream->GetPosterFrameTime(poster);
    // The poster is given as a frame number and answered as a time: 12 x 8475667200 = 101708006400
    // ticks.
    EXPECT_EQ(poster, TickTime(12 * kNTSCTicks));
}

TEST_F(VideoStreamTest, AnswersItsInterfacesAndNoOther)
{
    const auto stream = MakeStream(NTSCInfo());
    for (const Guid& id : {MF::ISource::kIID, BE::IVideoSource::kIID, BE::IRollCrawlVideoSource::kIID,
                           BE::IAsyncVideoSource::kIID, ML::kVideoImporterStreamClassID, ZEP::ZEPUnknown::kIID})
    {
        void* found = nullptr;
        EXPECT_EQ(stream->QueryInterface(id, &found), 0);
        // Stops the test before the Release below would go through a null pointer.
        ASSERT_NE(found, nullptr);
        // A successful query adds a reference for the caller. Without this Release the stream
        // would outlive the test.
        static_cast<ZEP::ZEPUnknown*>(found)->Release();
    }
    void* found = reinterpret_cast<void*>(1);
    EXPECT_EQ(stream->QueryInterface(ML::IImporterInstance::kIID, &found), ZEP::kResultNoInterface);
}

// Ten frames are numbered 0 to 9, so frame 20 is clamped to frame 9 and frame 3 is kept. There is
// no clamp at the lower end: -5 comes back as -5. The timed compressed formats are exempt and keep
// a time past the end.
TEST_F(VideoStreamTest, ClampsTimesToTheLastFrame)
{
    imFileInfoRec8 info = NTSCInfo();
    info.vidDuration = 10 * 1001;
    const auto stream = MakeStream(info);
    const TickTime frame9(9 * kNTSCTicks);
    EXPECT_EQ(stream->ClampTime(TickTime(20 * kNTSCTicks), nm::kPixelFormat_Any), frame9);
    EXPECT_EQ(stream->ClampTime(TickTime(3 * kNTSCTicks), nm::kPixelFormat_Any), TickTime(3 * kNTSCTicks));
    EXPECT_EQ(stream->ClampTime(TickTime(-5), nm::kPixelFormat_Any), TickTime(-5));
    for (const VF::CfPixelFormat code : {ML::kSDKPixelFormat_TimedCompressed0, ML::kSDKPixelFormat_TimedCompressed2})
        EXPECT_EQ(stream->ClampTime(TickTime(20 * kNTSCTicks), VF::SDKToBEPixelFormat(code)),
                  TickTime(20 * kNTSCTicks));
    // Turning a time into a frame number clamps first, so frame 20 gives 9 here too.
    EXPECT_EQ(stream->TimeToFrame(TickTime(20 * kNTSCTicks), nm::kPixelFormat_Any), 9);

    // 500 units are less than the 1001 of one frame, so the count of whole frames is 0 and the
    // clamp must give time zero, not frame -1.
    info.vidDuration = 500; // half a frame: no last frame to clamp to
    EXPECT_EQ(MakeStream(info)->ClampTime(TickTime(4 * kNTSCTicks), nm::kPixelFormat_Any), nm::kTime_Zero);

    info.isStill = 1;
    EXPECT_EQ(MakeStream(info)->ClampTime(TickTime(4 * kNTSCTicks), nm::kPixelFormat_Any), nm::kTime_Zero);
}

TEST_F(VideoStreamTest, AContinuousTimePluginNumbersFramesInMilliseconds)
{
    // Set ahead of MakeStream, which opens the instance, so that the capability is there from the
    // start.
    Plugin().SetCapability(offsetof(ImporterCapabilities, canDoContinuousTime), 1);
    const auto stream = MakeStream(NTSCInfo());
    EXPECT_TRUE(stream->IsContinuousTime());
    // Two frames last 2 x 1001 / 30000 s = 66.73 ms. The expected 66 shows that the number is cut
    // off, not rounded to 67.
    EXPECT_EQ(stream->TimeToFrame(TickTime(2 * kNTSCTicks), nm::kPixelFormat_Any), 66); // 2 x 33.37 ms
    EXPECT_FALSE(stream->IsLargeMovieStream());
}

// The unquieter is an opaque owner: nothing is called on it, and only its lifetime counts. While
// it exists the instance answers busy to a request to quiet; once it is gone the same request
// succeeds.
TEST_F(VideoStreamTest, ASourceUnquieterKeepsTheFileOpenWhileItLives)
{
    const auto stream = MakeStream(NTSCInfo());
    bool handled = false;
    std::shared_ptr<void> unquieter;
    stream->CreateSourceUnquieter(unquieter, false, false, handled);
    EXPECT_TRUE(handled);
    ASSERT_TRUE(unquieter);
    EXPECT_EQ(Instance()->QuietIfPossible(false), ML::kInstanceErrorBusy);
    unquieter.reset();
    // This call also sets the scene for the next step, which needs the file to be quiet already.
    EXPECT_TRUE(noxcore::Succeeded(Instance()->QuietIfPossible(false)));

    // A quiet file that may not be reopened gives no unquieter.
    stream->CreateSourceUnquieter(unquieter, true, false, handled);
    EXPECT_TRUE(handled);
    // A handled request can still hand back nothing, so a caller has to test the pointer as well
    // as the flag.
    EXPECT_FALSE(unquieter);
}

// ----------------------------------------------------------------------------------------------------------------
// The record

std::string RecordText(VideoImporterStream& inStream)
{
    serialization::Variant object;
    inStream.WriteStreamInfo(object);
    return serialization::GetJSONUTF8String(object);
}

// Writes a stream's record, reads it into a blank stream and writes it again. Equal texts show
// that no written field was lost. The inputs are mostly non-default values, because a lost field
// that held its default would go unnoticed.
TEST_F(VideoStreamTest, ARestoredStreamWritesTheSameRecordAndAnswersTheSame)
{
    imFileInfoRec8 info = NTSCInfo();
    info.alphaType = kImpAlphaPremultipliedMatte;
    info.matteRed = 0x10;
    info.matteGreen = 0x20;
    info.matteBlue = 0x30;
    info.fieldType = kImpFieldTypeLowerFirst;
    info.hasPulldown = 1;
    info.pulldownCadence = 0xFFFFFFFF; // -1
    info.posterFrame = 4;
    ML::SDKString::Allocate(std::string_view("Résumé codec"), info.codecDescription);
    const auto original = MakeStream(info, {.mPixelAspectRatio = nm::kPixelAspectRatio_NTSC_DV,
                                            .mTargetVideoFrameRate = nm::kFrameRate_VideoNTSC,
                                            .mTargetFrameSize = {0, 0, 1920, 1080},
                                            .mStreamIndex = 2});
    const std::string text = RecordText(*original);
    // The cadence is -1 in 32 bits. The record stores it widened with its sign as an unsigned
    // 64-bit number, 2^64 - 1, and the restored stream has to read that back as -1.
    EXPECT_NE(text.find("\"mPulldownCadence\":18446744073709551615"), std::string::npos) << text;
    EXPECT_NE(text.find("\"classID\":\"{9986FB57-E57D-4444-9ACF-1E2BDD7FB278}\""), std::string::npos) << text;

    auto restored = ZEP::MakeObject<VideoImporterStream>();
    restored->ReadStreamInfo(serialization::JSONParse(text.c_str()));
    EXPECT_EQ(RecordText(*restored), text);
    EXPECT_EQ(restored->GetPulldownCadence(), -1);
    // Blue 0x30, green 0x20 and red 0x10, with red in the lowest byte.
    EXPECT_EQ(restored->GetFrameAlphaMatteColor(), 0x302010u);
    EXPECT_EQ(restored->GetContentStateID(), kContentState);
    EXPECT_EQ(restored->GetStreamIndex(), 2u);

    // The frame cache identity is the content state again, so a restored stream finds the frames of the first.
    const BE::FrameFormat format{.mPixelFormat = nm::kPixelFormat_BGRA_4444_8u, .mFrameRect = {0, 0, 720, 480}};
    Guid before, after;
    original->GetIdentifierForFrame(before, TickTime(kNTSCTicks), format, {});
    // Reading a record brings no instance along, so one is attached before the restored stream is
    // asked for an identifier.
    restored->SetImporterInstance(AsInterface(Instance()), {}, 0);
    restored->GetIdentifierForFrame(after, TickTime(kNTSCTicks), format, {});
    EXPECT_EQ(after, before);
}

// Reading an object without members must succeed and leave the stream as if newly made. The rate
// and the rectangle start with other values here, so the getters have to overwrite them.
TEST_F(VideoStreamTest, AnEmptyRecordRestoresTheInitialValues)
{
    auto stream = ZEP::MakeObject<VideoImporterStream>();
    stream->ReadStreamInfo(serialization::NewObject());
    nm::FrameRate rate(1);
    stream->GetFrameRate(rate);
    EXPECT_EQ(rate, nm::kFrameRate_Zero);
    MF::VideoFrameRect rect{1, 1, 1, 1};
    stream->GetFrameRect(rect);
    EXPECT_EQ(rect, MF::VideoFrameRect{});
    std::vector<nm::PixelFormat> formats;
    stream->GetSupportedPixelFormats(formats);
    EXPECT_TRUE(formats.empty());
    EXPECT_FALSE(stream->HasFixedColorProfiles());
    EXPECT_TRUE(stream->GetContentStateID().IsNull());

    const std::string text = RecordText(*stream);
    // An empty list is written as an empty array, not left out of the record.
    EXPECT_NE(text.find("\"mPixelTypes\":[]"), std::string::npos) << text;
}

// Reading must be all or nothing. Each text opens with a valid frame rate of 5 ticks and has its
// damage further on, so a reader that stored fields as it went would have changed the rate before
// it threw. The record text taken beforehand would reveal that.
TEST_F(VideoStreamTest, ADamagedRecordChangesNothing)
{
    const auto stream = MakeStream(NTSCInfo());
    const std::string before = RecordText(*stream);
    const char* damaged[] = {
        R"({"mFrameRate":{"ticksperframe":5},"mPreferredFrameRects":[[{"fourcc":1}]]})",
        R"({"mFrameRate":{"ticksperframe":5},"mFieldTypeUncertain":"yes"})",
        R"({"mFrameRate":{"ticksperframe":5},"mFixedColorProfiles":[{"mName":"p","mData":"0g"}]})",
    };
    for (const char* text : damaged)
    {
        SCOPED_TRACE(text);
        EXPECT_ANY_THROW(stream->ReadStreamInfo(serialization::JSONParse(text)));
        EXPECT_EQ(RecordText(*stream), before);
    }
}

// A code holds its first character in the lowest byte: 1095911234 is 0x41524742, whose bytes from
// the lowest up are B, G, R, A. The code that starts with '@' goes to the custom list. A missing
// "properties" member becomes 0x3C000, while a stored 0 stays 0.
TEST_F(VideoStreamTest, StoredPixelFormatsWithoutPropertiesTakeAnyColour)
{
    auto stream = ZEP::MakeObject<VideoImporterStream>();
    stream->ReadStreamInfo(serialization::JSONParse(
        R"({"mPixelTypes":[{"fourcc":1095911234},{"fourcc":808734016,"properties":0}]})")); // "BGRA", "@M40"
    std::vector<nm::PixelFormat> standard, custom;
    stream->GetSupportedPixelFormats(standard);
    stream->GetSupportedCustomPixelFormats(custom);
    ASSERT_EQ(standard.size(), 1u);
    EXPECT_EQ(standard[0], (nm::PixelFormat{nm::MakeFourCC('B', 'G', 'R', 'A'), 0x3C000}));
    ASSERT_FALSE(custom.empty());
    // The stored format is looked for at the end, so other custom formats may stand in front of
    // it.
    EXPECT_EQ(custom.back(), (nm::PixelFormat{nm::MakeFourCC('@', 'M', '4', '0'), 0}));
}

// ----------------------------------------------------------------------------------------------------------------
// Frame cache identifiers

ZEP::InterfaceRef<MF::IVideoFrame> MakeFrame(std::int32_t inWidth, std::int32_t inHeight,
                                             nm::PixelAspectRatio inRatio = nm::kPixelAspectRatio_Square)
{
    ZEP::InterfaceRef<MF::IVideoFrame> frame;
    EXPECT_EQ(VF::CreateVideoFrame(nm::kPixelFormat_BGRA_4444_8u, inWidth, inHeight, inRatio, true, false, frame), 0);
    return frame;
}

// Adds frame 7 and asks for it with rectangle and field type left out and the pixel aspect ratio
// set to any. The stream has to fill such gaps in the same way for adding and for asking, or the
// two identifiers would differ.
TEST_F(VideoStreamTest, AFrameIsFoundByARequestThatLeavesItsPropertiesOpen)
{
    imFileInfoRec8 info = NTSCInfo();
    info.fieldType = kImpFieldTypeUpperFirst;
    const auto stream = MakeStream(info, {.mPixelAspectRatio = nm::kPixelAspectRatio_Square});
    const auto frame = MakeFrame(720, 480);
    ASSERT_EQ(stream->AddFrameToCache(frame, 7, {}, {}, nm::kRenderQuality_Unspecified), ML::kResultImporterSuccess);

    const BE::FrameFormat open{.mPixelFormat = nm::kPixelFormat_BGRA_4444_8u,
                               .mPixelAspectRatio = nm::kPixelAspectRatio_Any};
    ZEP::InterfaceRef<MF::IVideoFrame> found;
    ASSERT_EQ(stream->GetFrameFromCache(found, 7, open, {}, {}), ML::kResultImporterSuccess);
    // The cached frame can be handed to several callers, so it must not be writable.
    EXPECT_TRUE(found->IsReadOnly());
    EXPECT_EQ(found->GetFieldType(), nm::kFieldType_UpperFirst) << "the kept frame carries the stream's fields";

    // Filled in beforehand to show that a miss leaves the caller's frame as it was.
    ZEP::InterfaceRef<MF::IVideoFrame> untouched = frame;
    EXPECT_EQ(stream->GetFrameFromCache(untouched, 8, open, {}, {}), ML::kResultFrameNotCached);
    EXPECT_EQ(untouched, frame);
    // Frame 7 is in the cache, but importer settings are part of the identifier, so the same frame
    // under other settings is a miss.
    EXPECT_EQ(stream->GetFrameFromCache(untouched, 7, open, MF::BinaryData::FromText("other settings"), {}),
              ML::kResultFrameNotCached);
    EXPECT_THROW(stream->AddFrameToCache({}, 1, {}, {}, nm::kRenderQuality_High), ZEP::NullInterfaceException);
}

// 360x240 is half of 720x480 each way. Added without a quality, such a frame must not pass for a
// full-quality one, so the request at high quality misses and the one that names no quality finds
// it.
TEST_F(VideoStreamTest, AReducedFrameIsKeyedAtDraftQuality)
{
    const auto stream = MakeStream(NTSCInfo(), {.mPixelAspectRatio = nm::kPixelAspectRatio_Square});
    ASSERT_EQ(stream->AddFrameToCache(MakeFrame(360, 240), 3, {}, {}, nm::kRenderQuality_Unspecified),
              ML::kResultImporterSuccess);
    const BE::FrameFormat small{.mPixelFormat = nm::kPixelFormat_BGRA_4444_8u,
                                .mFrameRect = {0, 0, 360, 240},
                                .mPixelAspectRatio = nm::kPixelAspectRatio_Square,
                                .mFieldType = nm::kFieldType_Progressive};
    ZEP::InterfaceRef<MF::IVideoFrame> found;
    BE::FrameFormat high = small;
    high.mRenderQuality = nm::kRenderQuality_High;
    EXPECT_EQ(stream->GetFrameFromCache(found, 3, high, {}, {}), ML::kResultFrameNotCached);
    EXPECT_EQ(stream->GetFrameFromCache(found, 3, small, {}, {}), ML::kResultImporterSuccess);
}

// A still shows the same picture at any time. Added as frame 40 and asked for as frame 0, it must
// be a single entry.
TEST_F(VideoStreamTest, AStillImageCachesEveryFrameAsTimeZero)
{
    imFileInfoRec8 info = NTSCInfo();
    info.isStill = 1;
    const auto stream = MakeStream(info, {.mPixelAspectRatio = nm::kPixelAspectRatio_Square});
    ASSERT_EQ(stream->AddFrameToCache(MakeFrame(720, 480), 40, {}, {}, nm::kRenderQuality_High),
              ML::kResultImporterSuccess);
    ZEP::InterfaceRef<MF::IVideoFrame> found;
    EXPECT_EQ(stream->GetFrameFromCache(found, 0, {.mPixelFormat = nm::kPixelFormat_BGRA_4444_8u}, {}, {}),
              ML::kResultImporterSuccess);
}

// Needs no fixture, since the identifier is computed from the arguments alone. Each check changes
// one argument against the same base.
TEST(VideoSourceFrameCacheTest, IdentifiersTellApartWhatMakesFramesDiffer)
{
    using ML::VideoSourceFrameCache::GetIdentifierForFrame;
    const Guid stream = Guid::FromString("{11111111-2222-3333-4444-555555555555}");
    const BE::FrameFormat format{.mPixelFormat = nm::kPixelFormat_BGRA_4444_8u, .mFrameRect = {0, 0, 100, 100}};
    BE::FrameFormat moved = format;
    // Still 100x100, shifted 10 to the right, so only the position differs.
    moved.mFrameRect = {10, 0, 110, 100};
    const nm::ColorProfile unnamed{"", MF::BinaryData::FromText("data")};
    // A name without data. Together with the unnamed profile above it shows that the name decides
    // whether a profile counts.
    const nm::ColorProfile named{"sRGB", {}};
    const MF::BinaryData settings = MF::BinaryData::FromText("s");

    const Guid base = GetIdentifierForFrame(5, format, {}, {}, stream);
    EXPECT_EQ(GetIdentifierForFrame(5, format, {}, unnamed, stream), base) << "a nameless profile adds nothing";
    EXPECT_NE(GetIdentifierForFrame(5, moved, {}, {}, stream), base) << "the rectangle's position counts";
    EXPECT_NE(GetIdentifierForFrame(6, format, {}, {}, stream), base);
    EXPECT_NE(GetIdentifierForFrame(5, format, settings, {}, stream), base);
    EXPECT_NE(GetIdentifierForFrame(5, format, {}, named, stream), base);
    EXPECT_NE(GetIdentifierForFrame(5, format, {}, {}, Guid()), base);

    // The longer overload for requests. Only one flag and the last value vary; the other arguments
    // are held still, so a difference can come from nothing else.
    const auto request = [&](bool inFlag, double inValue) {
        return GetIdentifierForFrame(5, format, {}, stream, nm::kTime_Zero, nm::kTime_Zero, 4, 0, inFlag, false, false,
                                     inValue);
    };
    EXPECT_EQ(request(false, 1.0), request(false, 1.0));
    EXPECT_NE(request(true, 1.0), request(false, 1.0));
    EXPECT_NE(request(false, 2.0), request(false, 1.0));
    // Frame, format and stream are the same as for the base, yet the identifier of a request must
    // not collide with that of a frame.
    EXPECT_NE(request(false, 1.0), base);
}

// The sequence is built while the three files exist, and one is then removed behind its back. The
// identifier has to change, so that a picture cached while the file was there is not served once
// it is missing.
TEST_F(VideoStreamTest, AMissingStillFileChangesTheRequestIdentifier)
{
    TestSupport::ScratchFolder folder("video-stream");
    for (const char* name : {"shot001.png", "shot002.png", "shot003.png"})
        std::ofstream(folder.Prefix() + name) << "x";
    auto sequence = boost::make_shared<MF::StillSequence>(noxcore::utility::UTF8to16(folder.Prefix()), u"shot001.png");
    ASSERT_EQ(sequence->GetNumberOfFrames(), 3);
    const auto stream = MakeStream(
        NTSCInfo(),
        {.mTargetVideoFrameRate = nm::kFrameRate_VideoPAL, .mNumberOfStills = 3, .mStillSequence = sequence});
    ASSERT_TRUE(stream->IsNumberedStills());

    const BE::FrameFormat format{.mPixelFormat = nm::kPixelFormat_BGRA_4444_8u};
    // Frames count from 0 and last kPALTicks each, so request(1) falls on the second still,
    // shot002.png, and request(2) on shot003.png.
    const auto request = [&](std::int64_t inFrame) {
        Guid id;
        stream->GetIdentifierForRequest(id, TickTime(inFrame * kPALTicks), format, {}, nm::kTime_Zero, nm::kTime_Zero,
                                        4, 0, false, false, false, 0.0);
        return id;
    };
    const Guid present = request(1);
    std::filesystem::remove(folder.Path() / "shot002.png");
    const Guid missing = request(1);
    EXPECT_NE(missing, present);
    // The identifier for a missing file has to be stable, or repeated requests would never match
    // each other.
    EXPECT_EQ(request(1), missing);
    EXPECT_NE(request(2), missing);
}
} // namespace
