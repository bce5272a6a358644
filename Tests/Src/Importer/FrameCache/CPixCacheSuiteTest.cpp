// The frame suites as a plug-in uses them: acquired through the suite record that the scripted plug-in is handed,
// with the callback instance ID of a file importer that the plug-in opened. Expected pixels are the ones the test
// wrote itself.
#include "Src/Importer/File/FileImporterTestSupport.h"

#include "Core/Trace.h"
#include "Importer/Host/CPixCacheSuite.h"
#include "IntakeHub/IntakeHub.h"
#include "MediaFramework/MediaManager.h"
#include "PluginSupport/PollenetSupport.h"
#include "PluginSupport/SDKString.h"
#include "VideoFrame/CPix.h"
#include "VideoFrame/SharedVideoFrameCache.h"

#include <gmock/gmock.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace FileImporterTests;
using testing::HasSubstr;

// Registers the frame suites, opens a file through the scripted plug-in and calls the suites'
// function tables with that importer's ID. A test makes a frame, marks one pixel, adds the frame
// under some key and asks for it back; the mark tells which frame came. Frames go three ways: into
// the shared cache under a key of stream, frame number, format and extra data, into the importer's
// raw frames under a number, or under a Guid that needs no importer. The shared cache outlives a
// test, so the fixture empties it first, and the handles a test gathers are disposed at its end.
constexpr std::uint32_t kBGRA = 0x41524742; // "BGRA" in memory order
constexpr std::int32_t kOK = 0;
constexpr const char* kFrameID = "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";
constexpr const char* kNilFrameID = "00000000-0000-0000-0000-000000000000";

using Pixel = std::array<std::uint8_t, 4>;

// Finds the pixel through the record's own row bytes, not through width times four, so rows with
// padding work too. With rows of 2880 bytes, pixel (3, 2) starts at 2 * 2880 + 3 * 4 = 5772. The
// coordinates are not checked and have to lie inside the frame, which must have four bytes to a
// pixel.
Pixel PixelOf(ImpCPixHandle inFrame, std::int32_t inX, std::int32_t inY)
{
    const ImpCPix& record = **inFrame;
    const auto* row = reinterpret_cast<const std::uint8_t*>(record.planeAddress[0]) +
                      static_cast<std::ptrdiff_t>(inY) * record.planeRowBytes[0];
    Pixel pixel;
    std::memcpy(pixel.data(), row + static_cast<std::ptrdiff_t>(inX) * 4, 4);
    return pixel;
}

// Uses the same address arithmetic as PixelOf, so a pixel set here is read back there from the
// same place. The same limits hold for the coordinates and the pixel size.
void SetPixelOf(ImpCPixHandle inFrame, std::int32_t inX, std::int32_t inY, const Pixel& inPixel)
{
    const ImpCPix& record = **inFrame;
    auto* row = reinterpret_cast<std::uint8_t*>(record.planeAddress[0]) +
                static_cast<std::ptrdiff_t>(inY) * record.planeRowBytes[0];
    std::memcpy(row + static_cast<std::ptrdiff_t>(inX) * 4, inPixel.data(), 4);
}

// Keeps one importer open for the whole test, together with its ID and the suite tables that the
// plug-in acquired.
class CPixCacheSuiteTest : public FileImporterTest
{
protected:
    void SetUp() override
    {
        FileImporterTest::SetUp();
        // Both suites have to be registered before the plug-in acquires them further down, or
        // there would be no tables to find.
        ASSERT_EQ(ML::RegisterCPixCacheSuite(), 0);
        ASSERT_EQ(ML::RegisterCPixSuite(), 0);
        // Every test's file has the same content state, so its frames would meet those of the test before.
        VF::SharedVideoFrameCache::ExpireAllFramesFromCache();
        const Opened opened = Open(AddFile("clip.tst"));
        // Only a negative result counts as a failed open; a positive one is accepted.
        ASSERT_GE(opened.mResult, 0);
        mImporter = opened.mImporter;
        mImporterID = mImporter->GetCallbackInstanceID();
        mCache = Plugin().AcquireSuite<CPixCacheSuite>(kCPixCacheSuiteName, kCPixCacheSuiteVersion);
        mCacheV1 = Plugin().AcquireSuite<CPixCacheSuiteV1>(kCPixCacheSuiteName, kCPixCacheSuiteVersion1);
        mFrames = Plugin().AcquireSuite<CPixSuite>(kCPixSuiteName, kCPixSuiteVersion);
        ASSERT_TRUE(mCache && mCacheV1 && mFrames);
    }

    void TearDown() override
    {
        // Frames go first, while the suite table and the host behind it are still up; then the
        // importer is released, and the base fixture comes last.
        for (ImpCPixHandle handle : mHandles)
            mFrames->DisposeCPix(handle);
        mImporter.Reset();
        FileImporterTest::TearDown();
    }

    /// A frame the plug-in made, with one marked pixel; disposed at the end of the test.
    ImpCPixHandle NewFrame(const Pixel& inMark, std::int32_t inWidth = kFrameWidth,
                           std::int32_t inHeight = kFrameHeight)
    {
        // Stays null if the frame cannot be made. The result is checked with EXPECT because an
        // ASSERT may only stand in a function that returns nothing.
        ImpCPixHandle handle = nullptr;
        EXPECT_EQ(mFrames->NewCPix(kBGRA, inWidth, inHeight, &handle), kOK);
        // The mark sits at column 3 of row 2, so a frame has to be at least 4 wide and 3 high.
        SetPixelOf(handle, 3, 2, inMark);
        mHandles.push_back(handle);
        return handle;
    }

    /// Keeps a handle that the host gave, to be disposed at the end.
    ImpCPixHandle Keep(ImpCPixHandle inHandle)
    {
        // A miss may leave a null handle, which must not reach the list of handles to dispose. The
        // handle is returned so that a check can keep it and read its pixel in one expression.
        if (inHandle)
            mHandles.push_back(inHandle);
        return inHandle;
    }

    ZEP::InterfaceRef<ML::FileImporter> mImporter;
    // The number by which the suites find the importer; calls with an unknown one are refused.
    std::uint32_t mImporterID = 0;
    const CPixCacheSuite* mCache = nullptr;
    const CPixCacheSuiteV1* mCacheV1 = nullptr;
    const CPixSuite* mFrames = nullptr;
    // Each handle to dispose, listed once. Adding the same handle again would dispose it twice.
    std::vector<ImpCPixHandle> mHandles;
};

TEST_F(CPixCacheSuiteTest, AFrameComesBackForTheFirstFormatThatHitsAndForNoOtherKey)
{
    const Pixel mark{10, 20, 30, 255};
    const std::string data = "per-frame";
    // Only the first four bytes, "per-", take part in the key, since the size passed is 4.
    ASSERT_EQ(mCache->AddFrameToCache(mImporterID, 0, NewFrame(mark), 7, data.data(), 4), kOK);

    // The requests are tried in order. No frame of 360 x 240 was added, so the first misses and
    // the second hits; the third is used alone further down.
    const std::array<FrameFormatRequest, 3> formats{FrameFormatRequest{360, 240, kBGRA},
                                                    FrameFormatRequest{kFrameWidth, kFrameHeight, kBGRA},
                                                    FrameFormatRequest{0, 0, kBGRA}};
    ImpCPixHandle found = nullptr;
    ASSERT_EQ(mCache->GetFrameFromCache(mImporterID, 0, 7, 3, formats.data(), &found, data.data(), 4), kOK);
    EXPECT_EQ(PixelOf(Keep(found), 3, 2), mark) << "the frame of the second request";
    EXPECT_EQ((**found).width, kFrameWidth);

    ImpCPixHandle native = nullptr; // a size of 0 x 0 asks for the stream's own
    EXPECT_EQ(mCache->GetFrameFromCache(mImporterID, 0, 7, 1, &formats[2], &native, data.data(), 4), kOK);
    EXPECT_EQ(PixelOf(Keep(native), 3, 2), mark);

    // Anything else that takes part in the key misses, and leaves the out handle alone.
    ImpCPixHandle untouched = nullptr;
    EXPECT_EQ(mCache->GetFrameFromCache(mImporterID, 0, 8, 3, formats.data(), &untouched, data.data(), 4),
              kSuiteErrInternal);
    // Same frame number and formats, but five bytes of data: "per-f" is another key than "per-".
    EXPECT_EQ(mCache->GetFrameFromCache(mImporterID, 0, 7, 3, formats.data(), &untouched, data.data(), 5),
              kSuiteErrInternal);
    // With a count of 1 only the 360 x 240 request is seen, so the hit that the second one gave
    // above does not happen.
    EXPECT_EQ(mCache->GetFrameFromCache(mImporterID, 0, 7, 1, formats.data(), &untouched, data.data(), 4),
              kSuiteErrInternal);
    EXPECT_EQ(untouched, nullptr);
}

TEST_F(CPixCacheSuiteTest, TheFirstTableFindsWhatItKept)
{
    // Kept at the stream's size and found again: the first table's add and get agree on the quality of its key.
    const std::array<FrameFormatRequest, 1> native{FrameFormatRequest{kFrameWidth, kFrameHeight, kBGRA}};
    const std::array<FrameFormatRequest, 1> small{FrameFormatRequest{360, 240, kBGRA}};
    // Both frames are kept under number 4 and differ in size only. Each request below gets the
    // frame of its own size, so the second add does not replace the first.
    ASSERT_EQ(mCacheV1->AddFrameToCacheV1(mImporterID, 0, NewFrame({1, 2, 3, 255}), 4), kOK);
    ASSERT_EQ(mCacheV1->AddFrameToCacheV1(mImporterID, 0, NewFrame({4, 5, 6, 255}, 360, 240), 4), kOK);
    ImpCPixHandle found = nullptr;
    ASSERT_EQ(mCacheV1->GetFrameFromCacheV1(mImporterID, 0, 4, 1, native.data(), &found), kOK);
    EXPECT_EQ(PixelOf(Keep(found), 3, 2), (Pixel{1, 2, 3, 255}));
    ASSERT_EQ(mCacheV1->GetFrameFromCacheV1(mImporterID, 0, 4, 1, small.data(), &found), kOK);
    EXPECT_EQ(PixelOf(Keep(found), 3, 2), (Pixel{4, 5, 6, 255}));
}

TEST_F(CPixCacheSuiteTest, QualityTakesPartInTheKeyAndAProfileOnlyWhereTheStreamFixesOne)
{
    const std::array<FrameFormatRequest, 1> native{FrameFormatRequest{kFrameWidth, kFrameHeight, kBGRA}};
    CfSDKString profile{};
    // The name has to last until the final read that passes it; it is deallocated near the end of
    // the test.
    ML::SDKString::Allocate(std::string_view("Rec. 709"), profile);
    const std::string profileData = "icc";
    constexpr std::int32_t kUnnamedQuality = 7; // counts as draft
    // Kept under quality 7, which no constant names. The draft read below finds the frame and the
    // high one does not, so the key holds the mapped quality and not the number 7.
    ASSERT_EQ(mCache->AddFrameToCacheWithQuality(mImporterID, 0, NewFrame({9, 9, 9, 255}), 2, kUnnamedQuality, nullptr,
                                                 0, &profile, profileData.data(), 3),
              kOK);
    ImpCPixHandle found = nullptr;
    // The lambda writes to the shared found handle, so a hit has to be kept before the next call
    // overwrites it.
    const auto get = [&](std::int32_t inQuality, const CfSDKString* inProfile) {
        return mCache->GetFrameFromCacheWithQuality(mImporterID, 0, 2, 1, native.data(), &found, inQuality, nullptr, 0,
                                                    inProfile, profileData.data(), 3);
    };
    EXPECT_EQ(get(kImpRenderQualityDraft, &profile), kOK);
    Keep(found);
    // Nothing is kept after this miss: found still holds the handle from the hit before, and
    // keeping it again would dispose it twice.
    EXPECT_EQ(get(kImpRenderQualityHigh, &profile), kSuiteErrInternal);
    // The stream fixes no profile, so its reads use none whatever they ask for, and so does the key of a frame kept
    // under one: the reads find it.
    EXPECT_EQ(get(kImpRenderQualityDraft, nullptr), kOK);
    Keep(found);

    // Profile data without a known name is no profile at all.
    ASSERT_EQ(mCache->AddFrameToCacheWithColorProfile(mImporterID, 0, NewFrame({7, 7, 7, 255}), 3, nullptr, 0, nullptr,
                                                      profileData.data(), 3),
              kOK);
    // Asks without any profile and still finds the frame, so the data given without a name did not
    // become part of its key.
    EXPECT_EQ(mCache->GetFrameFromCache(mImporterID, 0, 3, 1, native.data(), &found, nullptr, 0), kOK);
    EXPECT_EQ(PixelOf(Keep(found), 3, 2), (Pixel{7, 7, 7, 255}));
    ML::SDKString::Deallocate(profile);
    EXPECT_EQ(ML::MapPluginRenderQuality(kUnnamedQuality), noxmediatypes::kRenderQuality_Draft);
    EXPECT_EQ(ML::MapPluginRenderQuality(kImpRenderQualityUnspecified), noxmediatypes::kRenderQuality_Unspecified);
    EXPECT_EQ(ML::MapPluginRenderQuality(kImpRenderQualityMaximum), noxmediatypes::kRenderQuality_Maximum);
}

TEST_F(CPixCacheSuiteTest, BadArgumentsAreRefusedBeforeAnythingIsCached)
{
    const std::array<FrameFormatRequest, 1> native{FrameFormatRequest{kFrameWidth, kFrameHeight, kBGRA}};
    const ImpCPixHandle frame = NewFrame({1, 1, 1, 255});
    // Two ways to be a bad handle without being null: one points to a null record, the other to a
    // record that the suite did not make.
    ImpCPix* nullRecord = nullptr;
    ImpCPix foreignRecord{};
    ImpCPix* foreignPointer = &foreignRecord;
    ImpCPixHandle out = nullptr;
    constexpr std::uint32_t kNoImporter = 0xDEAD;

    struct Case
    {
        const char* mWhat;
        std::int32_t mResult;
        std::int32_t mExpected;
    };
    // The calls run here, in the order listed, while the array is filled; the loop below only
    // compares. The codes depend on the call: for an unknown importer the first table's add and
    // the reads answer a bad parameter, but the later table's add an internal error. Data with a
    // size of zero or below ends in a caught exception.
    const Case cases[] = {
        {"null handle", mCache->AddFrameToCache(mImporterID, 0, nullptr, 1, nullptr, 0), kSuiteErrBadParameter},
        {"handle to null", mCache->AddFrameToCache(mImporterID, 0, &nullRecord, 1, nullptr, 0), kSuiteErrBadParameter},
        {"foreign handle", mCache->AddFrameToCache(mImporterID, 0, &foreignPointer, 1, nullptr, 0),
         kSuiteErrBadParameter},
        {"no importer, first table", mCacheV1->AddFrameToCacheV1(kNoImporter, 0, frame, 1), kSuiteErrBadParameter},
        {"no importer", mCache->AddFrameToCache(kNoImporter, 0, frame, 1, nullptr, 0), kSuiteErrInternal},
        {"no such stream group", mCache->AddFrameToCache(mImporterID, 1, frame, 1, nullptr, 0), kSuiteErrInternal},
        {"negative stream index", mCache->AddFrameToCache(mImporterID, -1, frame, 1, nullptr, 0), kSuiteErrInternal},
        {"data without bytes", mCache->AddFrameToCache(mImporterID, 0, frame, 1, "x", 0), kSuiteErrExceptionCaught},
        {"negative data size", mCache->AddFrameToCache(mImporterID, 0, frame, 1, "x", -4), kSuiteErrExceptionCaught},
        {"null out", mCache->GetFrameFromCache(mImporterID, 0, 1, 1, native.data(), nullptr, nullptr, 0),
         kSuiteErrBadParameter},
        {"no formats", mCache->GetFrameFromCache(mImporterID, 0, 1, 0, native.data(), &out, nullptr, 0),
         kSuiteErrBadParameter},
        {"null format list", mCache->GetFrameFromCache(mImporterID, 0, 1, 1, nullptr, &out, nullptr, 0),
         kSuiteErrBadParameter},
        {"get, no importer", mCache->GetFrameFromCache(kNoImporter, 0, 1, 1, native.data(), &out, nullptr, 0),
         kSuiteErrBadParameter},
        {"raw, foreign handle", mCache->AddRawFrameToCache(mImporterID, &foreignPointer, 1), kSuiteErrBadParameter},
        {"raw, no importer", mCache->AddRawFrameToCache(kNoImporter, frame, 1), kSuiteErrBadParameter},
        {"raw, null out", mCache->GetRawFrameFromCache(mImporterID, 1, nullptr), kSuiteErrBadParameter},
        {"named, nil Guid", mCache->AddNamedFrameToCache(kNilFrameID, frame), kSuiteErrBadParameter},
        {"named, no Guid text", mCache->AddNamedFrameToCache("frame one", frame), kSuiteErrBadParameter},
        {"named, null text", mCache->GetNamedFrameFromCache(nullptr, &out), kSuiteErrBadParameter},
        {"named, foreign handle", mCache->AddNamedFrameToCache(kFrameID, &foreignPointer), kSuiteErrBadParameter},
        {"depend, nil Guid", mCache->RegisterDependencyOnFrame(kNilFrameID), kSuiteErrBadParameter},
        {"undepend, nil Guid", mCache->UnregisterDependencyOnFrame(kNilFrameID), kSuiteErrBadParameter},
        {"expire, nil Guid", mCache->ExpireNamedFrameFromCache(kNilFrameID), kSuiteErrBadParameter},
    };
    for (const Case& test : cases)
        EXPECT_EQ(test.mResult, test.mExpected) << test.mWhat;
    EXPECT_EQ(out, nullptr);
    // The fixture emptied the cache before the test, so a count of zero means that none of the
    // refused adds left a frame behind.
    EXPECT_EQ(VF::SharedVideoFrameCache::Instance()->GetFrameCount(), 0u) << "nothing was cached";
    // The refused raw adds used key 1, so a miss under that key shows that they kept nothing
    // either.
    EXPECT_EQ(mCache->GetRawFrameFromCache(mImporterID, 1, &out), kSuiteErrInternal);
}

TEST_F(CPixCacheSuiteTest, AnImporterIDThatFindsNothingIsTracedOnTheTableTwoAdd)
{
    std::vector<std::string> lines;
    // The sink writes to a local vector by reference, so it has to be taken out again before this
    // test returns.
    const noxcore::trace::TraceSink previous =
        noxcore::trace::SetTraceSink([&](std::string_view, std::string_view inLine) { lines.emplace_back(inLine); });
    // The channel is on only around the one call, so that the single line expected below can come
    // from nothing else.
    noxcore::trace::EnableChannel("CPixCacheSuite");
    EXPECT_EQ(mCache->AddFrameToCache(0xDEAD, 0, NewFrame({1, 1, 1, 255}), 12, nullptr, 0), kSuiteErrInternal);
    noxcore::trace::EnableChannel("CPixCacheSuite", false);
    noxcore::trace::SetTraceSink(previous);
    // Stops the test when there is no line, because the next check reads the first one. 0xDEAD is
    // 57005 in decimal, as the text prints it.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], HasSubstr("> <CPixCacheSuite> <1> Frame number 12 could not be cached because the "
                                    "inImporterID 57005 could not make a strong reference.\r\n"));
}

TEST_F(CPixCacheSuiteTest, RawFramesKeepTheFirstUnderAKeyAndGoWhenTheFileIsQuieted)
{
    const ImpCPixHandle first = NewFrame({1, 2, 3, 4});
    ASSERT_EQ(mCache->AddRawFrameToCache(mImporterID, first, 5), kOK);
    // Adding under a key in use answers success but changes nothing, so a caller cannot tell from
    // the result that its frame was not taken.
    ASSERT_EQ(mCache->AddRawFrameToCache(mImporterID, NewFrame({9, 9, 9, 9}), 5), kOK);
    ImpCPixHandle found = nullptr;
    ASSERT_EQ(mCache->GetRawFrameFromCache(mImporterID, 5, &found), kOK);
    EXPECT_EQ(PixelOf(Keep(found), 3, 2), (Pixel{1, 2, 3, 4})) << "the first frame stays";
    // The found handle is a second one onto the same pixels, so a write through either would show
    // in both.
    EXPECT_EQ((**found).planeAddress[0], (**first).planeAddress[0]) << "the same pixels, not a copy";

    // Quieting the file drops the importer's raw frames. Handles already given out stay valid and
    // are still disposed at the end.
    mImporter->QuietFile();
    ImpCPixHandle untouched = nullptr;
    EXPECT_EQ(mCache->GetRawFrameFromCache(mImporterID, 5, &untouched), kSuiteErrInternal);
    EXPECT_EQ(untouched, nullptr);
    EXPECT_EQ(mCache->AddRawFrameToCache(mImporterID, NewFrame({9, 9, 9, 9}), 5), kOK) << "the key may come again";
    ASSERT_EQ(mCache->GetRawFrameFromCache(mImporterID, 5, &found), kOK);
    EXPECT_EQ(PixelOf(Keep(found), 3, 2), (Pixel{9, 9, 9, 9}));
}

TEST_F(CPixCacheSuiteTest, TheMediaManagerReclaimsRawFramesWithinItsBudget)
{
    const ZEP::InterfaceRef<MF::MediaManager> manager = MF::GetMediaManager();
    const std::size_t previousBudget = manager->GetBudget();
    // Measured from a real frame, since row padding can make it larger than width times height
    // times four.
    const std::size_t frameBytes = VF::GetVideoFrameFromCPix(NewFrame({0, 0, 0, 0}))->GetByteSize();
    // Leaves room for two more frames on top of what the manager counts now, so the third add goes
    // over the budget.
    manager->SetBudget(manager->GetByteCount() + 2 * frameBytes);
    for (std::int32_t key = 1; key <= 3; ++key)
    {
        // The key is also the first byte of the mark, which lets the loop at the end tell from a
        // pixel whose frame it got.
        ASSERT_EQ(mCache->AddRawFrameToCache(mImporterID, NewFrame({static_cast<std::uint8_t>(key), 0, 0, 255}), key),
                  kOK);
        if (key == 2)
        {
            ImpCPixHandle used = nullptr; // 1 is now used more recently than 2
            // A read counts as a use. After it the order from oldest to newest is 2, 1, so when
            // frame 3 needs room, frame 2 goes.
            ASSERT_EQ(mCache->GetRawFrameFromCache(mImporterID, 1, &used), kOK);
            Keep(used);
        }
    }
    std::vector<std::int32_t> kept;
    for (std::int32_t key = 1; key <= 3; ++key)
    {
        ImpCPixHandle found = nullptr;
        // Reads the byte of the mark and not the loop's key, so a frame found under the wrong key
        // would show in the list.
        if (mCache->GetRawFrameFromCache(mImporterID, key, &found) == kOK)
            kept.push_back(PixelOf(Keep(found), 3, 2)[0]);
    }
    EXPECT_THAT(kept, testing::ElementsAre(1, 3)) << "the least recently used went";
    EXPECT_LE(manager->GetByteCount(), manager->GetBudget());
    mImporter.Reset();
    // The manager is not the fixture's own, so its budget has to be put back for the tests after
    // this one.
    manager->SetBudget(previousBudget);
}

TEST_F(CPixCacheSuiteTest, NamedFramesAreSharedAndLiveWhileDependedOn)
{
    // Starts as an address that is no frame, so that the null below shows the call wrote it. This
    // differs from the other reads, which report an error on a miss and leave the handle alone.
    // The value must not be followed or kept.
    ImpCPixHandle found = reinterpret_cast<ImpCPixHandle>(&found);
    EXPECT_EQ(mCache->GetNamedFrameFromCache(kFrameID, &found), kOK);
    EXPECT_EQ(found, nullptr) << "a miss answers 0 with no frame";

    ASSERT_EQ(mCache->AddNamedFrameToCache(kFrameID, NewFrame({5, 6, 7, 8})), kOK);
    // Registered before the expiry is asked for; the frame then survives that request until the
    // dependency is given back.
    ASSERT_EQ(mCache->RegisterDependencyOnFrame(kFrameID), kOK);
    ASSERT_EQ(mCache->ExpireNamedFrameFromCache(kFrameID), kOK);
    ASSERT_EQ(mCache->GetNamedFrameFromCache("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", &found), kOK);
    ASSERT_NE(found, nullptr) << "still depended on; the Guid reads without braces and in any case";
    EXPECT_EQ(PixelOf(Keep(found), 3, 2), (Pixel{5, 6, 7, 8}));
    // The expiry asked for earlier takes effect here, without a second request, as the last
    // dependency goes.
    ASSERT_EQ(mCache->UnregisterDependencyOnFrame(kFrameID), kOK);
    EXPECT_EQ(mCache->GetNamedFrameFromCache(kFrameID, &found), kOK);
    EXPECT_EQ(found, nullptr) << "expired when the last dependency went";

    ASSERT_EQ(mCache->AddNamedFrameToCache(kFrameID, NewFrame({5, 6, 7, 8})), kOK);
    // No dependency is registered at this point, so the frame goes at once.
    EXPECT_EQ(mCache->ExpireAllFramesFromCache(), kOK);
    EXPECT_EQ(mCache->GetNamedFrameFromCache(kFrameID, &found), kOK);
    EXPECT_EQ(found, nullptr);
}

// Uses no fixture and registers no suite itself, so that the suites are expected from the start-up
// alone.
TEST(FrameSuitesStartUpTest, StartUpOffersBothFrameSuitesAtEveryVersion)
{
    ASSERT_EQ(IntakeHub::Initialize(), 0);
    const PluginSuiteRecord* record = ML::GetPluginSuitePtr();
    // Acquires a suite and releases it again at once, so that each success is balanced. The
    // pointer is returned after the release and is good for comparing only, not for calling. An
    // answer of 0 with a null table counts as not offered.
    const auto offered = [&](const char* inName, std::int32_t inVersion) {
        const void* suite = nullptr;
        const bool found = record->acquireSuite(inName, inVersion, &suite) == 0 && suite != nullptr;
        if (found)
            record->releaseSuite(inName, inVersion);
        return found ? suite : nullptr;
    };
    EXPECT_EQ(offered(kCPixCacheSuiteName, 1), ML::GetCPixCacheSuiteV1());
    // Versions 2 to 6 share one table, while version 1 has its own and version 7 is refused.
    for (std::int32_t version = 2; version <= 6; ++version)
        EXPECT_EQ(offered(kCPixCacheSuiteName, version), ML::GetCPixCacheSuite()) << version;
    EXPECT_EQ(offered(kCPixCacheSuiteName, 7), nullptr);
    EXPECT_EQ(offered(kCPixSuiteName, kCPixSuiteVersion), &VF::GetCPixSuite());
    EXPECT_EQ(IntakeHub::Shutdown(), 0);
}
} // namespace
