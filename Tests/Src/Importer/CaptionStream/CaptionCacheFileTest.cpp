/*
 * Checks that a caption list can be saved to the media cache and loaded back by its key, found
 * again after its file has moved, and refused when the file is absent or damaged. The fixture
 * points INTAKEHUB_HOME at a scratch folder and replaces the function that identifies media, so
 * the media path needs no real file behind it. Key, mList and CacheFolder tie the tests together:
 * the key carries the list's hash, and the folder joined with the name made from the key is where
 * a saved file is looked for. Both the environment variable and the identity function are
 * process-wide, so TearDown puts them back.
 */
#include "ML/Inc/Importer/CaptionCacheFile.h"

#include "BackEnd/Backend.h"
#include "BackEnd/MediaCacheSettings.h"
#include "Foundation/ClassFactory.h"
#include "Foundation/PathUtils.h"
#include "MediaLayer/DocumentIDFunction.h"
#include "MediaLayer/MediaCachePathService.h"
#include "Support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace
{
namespace fs = std::filesystem;
using noxcaptioning::Caption;
using noxcaptioning::CaptionList;
using noxcore::utility::Guid;
using noxcore::utility::UTF16to8;
using noxcore::utility::UTF8to16;
using noxmediatypes::kTicksPerSecond;

constexpr Guid kDocumentID = Guid::FromString("{11111111-2222-3333-4444-555555555555}");
constexpr Guid kContentState = Guid::FromString("{66666666-7777-8888-9999-AAAAAAAAAAAA}");
constexpr auto kFormat = noxcaptioning::MakeTrackFormat(noxcaptioning::kStreamFormat_CEA608, 1);

// Ignores the path and answers the same pair for whatever it is asked, which lets a test register
// a file under kDocumentID and kContentState and have a later load match it.
std::int32_t FixedIdentity(const UTF16String&, bool, Guid& outDocumentID, Guid& outContentState)
{
    outDocumentID = kDocumentID;
    outContentState = kContentState;
    return 0;
}

Caption MakeCaption(std::int64_t inBeginSeconds, std::int64_t inEndSeconds, const char16_t* inText)
{
    Caption caption{.begin = noxmediatypes::TickTime{inBeginSeconds * kTicksPerSecond},
                    .end = noxmediatypes::TickTime{inEndSeconds * kTicksPerSecond}};
    caption.blocks.push_back({.x = 0, .y = 8000, .lines = {{.spans = {{.text = inText}}}}});
    return caption;
}

class CaptionCacheFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The value is copied into a string because the setenv that follows may invalidate the
        // pointer getenv returned. An unset variable leaves mPreviousHome empty, which TearDown
        // tells apart from one set to empty text.
        if (const char* home = std::getenv("INTAKEHUB_HOME"))
            mPreviousHome = home;
        ::setenv("INTAKEHUB_HOME", mHome.Path().c_str(), 1);
        ML::RegisterMediaCachePathServiceClass();
        // Must be read before the next line replaces it, or TearDown would restore FixedIdentity.
        mPreviousIdentity = ML::MLFoundation::GetRegisteredDocumentIDAndContentStateFunction();
        ML::MLFoundation::RegisterGetDocumentIDAndContentStateFromPathFunction(&FixedIdentity);
    }

    void TearDown() override
    {
        ML::MLFoundation::RegisterGetDocumentIDAndContentStateFromPathFunction(mPreviousIdentity);
        if (mPreviousHome)
            ::setenv("INTAKEHUB_HOME", mPreviousHome->c_str(), 1);
        else
            ::unsetenv("INTAKEHUB_HOME");
    }

    // Built anew on each call. Repeated calls agree because no test changes mList, and the tests
    // rely on that when they save, name and load with separate keys.
    ML::CaptionCacheKey Key() const
    {
        return {.mMediaPath = u"/media/clip.final.mov",
                .mFormat = kFormat,
                .mListHash = mList.CalculateHash(kFormat, false)};
    }

    static fs::path CacheFolder()
    {
        UTF16String folder;
        // EXPECT rather than ASSERT, since a googletest ASSERT needs a function that returns void.
        EXPECT_GE(BE::GetBackend()->GetMediaCacheSettings()->GetAudioCacheFolder(folder), 0);
        return UTF16to8(folder);
    }

    TestSupport::ScratchFolder mHome{"caption-cache"};
    std::optional<std::string> mPreviousHome;
    ML::MLFoundation::GetDocumentIDAndContentStateFromPathFunction mPreviousIdentity = nullptr;
    // The two captions overlap from 11 s to 12 s, and the second holds a percent sign and a line
    // break, so the round trip covers more than plain text.
    CaptionList mList{{MakeCaption(10, 12, u"Hello"), MakeCaption(11, 20, u"100% sure\nsecond line")}};
};

TEST_F(CaptionCacheFileTest, NameCarriesTheMediaFilePartUnlessTheNameWouldReachTheLimit)
{
    const Guid hash = Guid::FromString("{0A1B2C3D-0000-1111-2222-333344445555}");
    const std::string guidText = hash.AsString();
    struct Case
    {
        std::string filePart;
        bool keepsFilePart;
    };
    const auto repeated = [](std::size_t inCount, const std::string& inText) {
        std::string text;
        for (std::size_t i = 0; i < inCount; ++i)
            text += inText;
        return text;
    };
    // The Guid text with braces (38) and ".ccxml" (6) take 44 bytes, the dash one more. The limit is in bytes of
    // the stored name: 105 two-byte letters are 210 bytes, too many, though only 105 characters.
    const Case cases[] = {{repeated(5, "a"), true},        {repeated(209, "a"), true},
                          {repeated(210, "a"), false},     {repeated(250, "a"), false},
                          {repeated(104, "\u00E9"), true}, {repeated(105, "\u00E9"), false}};
    // 209 letters make 209 + 1 + 38 + 6 = 254 bytes and keep the file part; 210 make 255 and lose
    // it together with the dash, leaving the Guid and extension.
    for (const Case& test : cases)
    {
        const ML::CaptionCacheKey key{.mMediaPath = UTF8to16("/media/" + test.filePart + ".mxf"), .mListHash = hash};
        const std::string expected = (test.keepsFilePart ? test.filePart + "-" : std::string()) + guidText + ".ccxml";
        EXPECT_EQ(UTF16to8(ML::GetCaptionCacheFileName(key)), expected) << test.filePart.size() << " bytes";
    }
}

TEST_F(CaptionCacheFileTest, ASavedListIsLoadedBackUnchangedFromTheMediaCacheFolder)
{
    ASSERT_TRUE(ML::SaveCaptionCache(Key(), mList));

    const fs::path file = CacheFolder() / UTF16to8(ML::GetCaptionCacheFileName(Key()));
    EXPECT_TRUE(fs::is_regular_file(file));
    // Just the last extension is cut from "clip.final.mov"; the inner dot stays in the name.
    EXPECT_EQ(file.filename().string().rfind("clip.final-", 0), 0u);

    const auto loaded = ML::LoadCaptionCache(Key());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetCaptions(), mList.GetCaptions());
    EXPECT_EQ(loaded->CalculateHash(kFormat, false), Key().mListHash);
}

TEST_F(CaptionCacheFileTest, AMovedFileIsFoundThroughItsRegistration)
{
    ASSERT_TRUE(ML::SaveCaptionCache(Key(), mList));
    const fs::path primary = CacheFolder() / UTF16to8(ML::GetCaptionCacheFileName(Key()));
    const fs::path elsewhere = mHome.Path() / "moved.ccxml";
    // With the primary place now vacant, a successful load has to come from the registration
    // below.
    fs::rename(primary, elsewhere);

    // The file written last for this media state, stream and key is the one the service answers.
    const auto service = ZEP::CreateClassInstanceRef<ML::IMediaCachePathService>(ML::kMediaCachePathServiceClassID);
    ASSERT_GE(service->RegisterCacheFile(kDocumentID, kContentState, Key().mMediaPath, kFormat, u"ccxml",
                                         UTF8to16(elsewhere.string()), ML::kCacheFileNoFlags),
              0);
    const auto loaded = ML::LoadCaptionCache(Key());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetCaptions(), mList.GetCaptions());

    // Another stream format of the same media has no file.
    auto otherKey = Key();
    // Path and list hash stay as they were, so the format alone makes this lookup fail.
    otherKey.mFormat = noxcaptioning::MakeTrackFormat(noxcaptioning::kStreamFormat_CEA608, 2);
    EXPECT_FALSE(ML::LoadCaptionCache(otherKey));
}

TEST_F(CaptionCacheFileTest, MissingEmptyOrDamagedFilesGiveNoList)
{
    EXPECT_FALSE(ML::LoadCaptionCache(Key())) << "nothing saved yet";

    ASSERT_TRUE(ML::SaveCaptionCache(Key(), mList));
    const fs::path file = CacheFolder() / UTF16to8(ML::GetCaptionCacheFileName(Key()));
    // Read once before the loop, which overwrites the same file on each pass.
    const std::string whole = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    // In order: empty, cut in half, bytes that are not XML, and a document that stops inside a
    // tag. The escape \xFF ends where it does because "g" is no hex digit; a word starting with a
    // to f would be drawn into it.
    for (const std::string& damaged : {std::string(), whole.substr(0, whole.size() / 2), std::string("\x01\xFFgarbage"),
                                       std::string("<tt xmlns=\"http://www.w3.org/ns/ttml\"><body><div><p")})
    {
        // The unnamed stream is destroyed at the end of the statement, so the bytes are flushed
        // and the file closed before the load reads it.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << damaged;
        EXPECT_FALSE(ML::LoadCaptionCache(Key())) << damaged.size() << " bytes";
    }
}
} // namespace
