/*
 * Tests how the known-peak-file lookup answers whether a peak file on disk belongs to a given
 * audio stream and media state. Peak files are written by the library's own writer or put down as
 * raw bytes, then examined by path through Matches, after which Find can look them up by state
 * alone. That order matters: Find takes no path, so a file generally has to be examined first. The
 * tests then rewrite, move, delete or register files to show when a remembered answer must give
 * way.
 */
#include "ML/Inc/Importer/KnownPeakFiles.h"

#include "Core/Text.h"
#include "Foundation/ClassFactory.h"
#include "ML/Inc/Importer/AudioPeakFile.h"
#include "MediaLayer/MediaCachePathService.h"
#include "PeakFileBytes.h"
#include "Support/Environment.h"
#include "Support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

namespace
{
using ML::KnownPeakFiles;
using noxcore::utility::Guid;
using noxmediatypes::FrameRate;

constexpr Guid kDocument = Guid::FromString("{D0C00000-0000-4000-8000-000000000001}");
constexpr Guid kState = Guid::FromString("{57A7E000-0000-4000-8000-000000000001}");
constexpr Guid kOtherState = Guid::FromString("{57A7E000-0000-4000-8000-000000000002}");
constexpr FrameRate kRate = noxmediatypes::kFrameRate_Audio48000;
constexpr const char16_t* kMedia = u"/media/day 1/Take 1.wav";

class KnownPeakFilesTest : public testing::Test
{
protected:
    // The scratch folder member is built before this body runs, so its path can go into the
    // environment here, ahead of the service registration and Initialize.
    KnownPeakFilesTest()
    {
        // The media-cache path index lives in this test's own folder.
        TestSupport::SetEnvironment("INTAKEHUB_HOME", mScratch.Path().string());
        ML::RegisterMediaCachePathServiceClass();
        KnownPeakFiles::Initialize();
    }
    ~KnownPeakFilesTest() override
    {
        // Shut down while the environment variable is still set and the scratch folder still
        // exists; the folder member is destroyed after this body.
        KnownPeakFiles::Shutdown();
        TestSupport::ClearEnvironment("INTAKEHUB_HOME");
    }

    UTF16String PathOf(const std::string& inName) const
    {
        return noxcore::utility::UTF8to16(mScratch.Prefix() + inName);
    }

    /// A complete stereo peak file at 48 kHz written by the peak file itself, for the media state inState.
    UTF16String MakePeakFile(const std::string& inName, const Guid& inState = kState,
                             const UTF16String& inInstance = kMedia) const
    {
        UTF16String path = PathOf(inName);
        auto peaks = ZEP::MakeObject<ML::AudioPeakFile>();
        // Two channels, kRate and stream 0 are the values Matches and Find ask with by default, so
        // a helper-made file differs from the question just in state or instance string.
        peaks->Init(path, 2, kRate, 0, inState, inInstance);
        AR::AudioBuffer silence;
        silence.Init(2, 1024);
        peaks->AddAudio(silence);
        peaks->CommitAudio({});
        return path;
    }

    // Asks by path, always with kDocument, two channels and kRate; a test varies the state or the
    // stream index to get a mismatch.
    static bool Matches(const UTF16String& inPath, const Guid& inState = kState, std::uint64_t inStream = 0)
    {
        return KnownPeakFiles::DoesPeakFileMatchOriginal(inPath, 2, kRate, inStream, kDocument, inState);
    }
    static UTF16String Find(const Guid& inState = kState)
    {
        return KnownPeakFiles::FindPathByContentStateID(2, kRate, 0, inState);
    }

    TestSupport::ScratchFolder mScratch{"knownpeaks"};
};

TEST_F(KnownPeakFilesTest, KnowsAFileByItsHeaderAndRemembersIt)
{
    const UTF16String path = MakePeakFile("Take 1 48000.pek");
    // The mismatching question comes first: a no for stream 1 must not spoil the yes for stream 0
    // that follows.
    EXPECT_FALSE(Matches(path, kState, 1)) << "another stream of the same media";
    EXPECT_TRUE(Matches(path)) << "the record made from the header serves every later question";
    EXPECT_FALSE(Matches(path, kState, 1));
    EXPECT_FALSE(Matches(path, kOtherState)) << "other media";
    EXPECT_EQ(Find(), path);
    EXPECT_EQ(Find(kOtherState), u"");
    Guid identity;
    EXPECT_TRUE(KnownPeakFiles::GetPeakFileInfo(path, identity));
    EXPECT_EQ(identity, kState);

    EXPECT_TRUE(KnownPeakFiles::DoesPeakFileMatchInstanceString(path, 2, kRate, 0, kMedia));
    EXPECT_FALSE(KnownPeakFiles::DoesPeakFileMatchInstanceString(path, 2, kRate, 0, u"/media/day 2/Take 1.wav"));
    EXPECT_FALSE(KnownPeakFiles::DoesPeakFileMatchInstanceString(path, 2, kRate, 0, u""));

    KnownPeakFiles::RemovePeakFileFromCache(path);
    // The file is still on disk here, so the empty answer comes from the dropped record.
    EXPECT_EQ(Find(), u"") << "forgotten until examined again";

    // Puts the record back, so that the empty answer after the rename is due to the missing file
    // and not to the removal above.
    EXPECT_TRUE(Matches(path));
    std::filesystem::rename(noxcore::utility::UTF16to8(path), noxcore::utility::UTF16to8(PathOf("moved.pek")));
    // Find has to be asked before Matches, which drops the record itself and would hide whether
    // Find notices the missing file.
    EXPECT_EQ(Find(), u"") << "a file that has gone is not answered";
    EXPECT_FALSE(Matches(path)) << "and examining the path forgets it";
    std::filesystem::rename(noxcore::utility::UTF16to8(PathOf("moved.pek")), noxcore::utility::UTF16to8(path));
    EXPECT_TRUE(Matches(path)) << "examined anew when it is back";
}

TEST_F(KnownPeakFilesTest, ADamagedFileMatchesNoStreamAndMayBeTakenOver)
{
    const UTF16String path = PathOf("damaged.pek");
    // Seven bytes end inside the second 32-bit field that PeakTest::MakeFile writes, far short of
    // the 68 bytes that precede the peak data.
    PeakTest::WriteBytes(noxcore::utility::UTF16to8(path), {0x11, 0x54, 0x23, 0x67, 8, 0, 0});
    // The second round repeats the questions after the file has been examined, so an answer kept
    // from the first round must agree with a fresh one.
    for (int round = 0; round < 2; ++round)
    {
        EXPECT_FALSE(Matches(path)) << "round " << round;
        // The opposite of the answer above for the same file: the state check refuses it, while
        // the instance check accepts it so that a writer may reuse the path.
        EXPECT_TRUE(KnownPeakFiles::DoesPeakFileMatchInstanceString(path, 2, kRate, 0, kMedia)) << "round " << round;
        EXPECT_EQ(Find(), u"") << "round " << round;
    }
    Guid identity;
    EXPECT_FALSE(KnownPeakFiles::GetPeakFileInfo(path, identity));
    EXPECT_FALSE(Matches(PathOf("absent.pek")));
}

TEST_F(KnownPeakFilesTest, RewritingMovingOrDeletingAPeakFileDropsItsRecord)
{
    const UTF16String path = MakePeakFile("Take 1 48000.pek");
    ASSERT_TRUE(Matches(path));

    // The media changed: its source writes the same path again for the new state.
    MakePeakFile("Take 1 48000.pek", kOtherState);
    // The old state is asked first, straight after the rewrite, while a stale record for kState
    // could still answer yes.
    EXPECT_FALSE(Matches(path)) << "the record of the earlier file must not outlive it";
    EXPECT_TRUE(Matches(path, kOtherState));
    EXPECT_EQ(Find(kOtherState), path);

    auto peaks = ZEP::MakeObject<ML::AudioPeakFile>();
    peaks->Init(path, 2, kRate, 0, kOtherState, kMedia);
    // The file holds kOtherState from the rewrite; stamping kState changes its identity in place,
    // so the record under kOtherState has to go as well.
    ASSERT_EQ(peaks->UpdatePeakFileGuid(kState), noxcore::kResultSuccess);
    EXPECT_TRUE(Matches(path)) << "a new identity stamped into the file";
    EXPECT_EQ(Find(kOtherState), u"");

    const UTF16String copy = PathOf("copy.pek");
    // Makes copy.pek known under kOtherState first, so the copy lands on a path that already has a
    // record to invalidate.
    ASSERT_TRUE(Matches(MakePeakFile("copy.pek", kOtherState), kOtherState));
    ASSERT_EQ(peaks->CopyTo(copy, kState), noxcore::kResultSuccess);
    EXPECT_TRUE(Matches(copy)) << "a copy onto a known path";
    EXPECT_FALSE(Matches(copy, kOtherState));

    peaks->Delete();
    EXPECT_FALSE(std::filesystem::exists(noxcore::utility::UTF16to8(path)));
    // Another writer puts a file for other media under the name: nothing of the deleted one may answer for it.
    PeakTest::WriteBytes(noxcore::utility::UTF16to8(path),
                         PeakTest::MakeFile({.identity = kOtherState, .peaks = {{{1, -1}}, {{1, -1}}}}));
    // The path was last known under kState, so a record surviving Delete would wrongly answer yes
    // here.
    EXPECT_FALSE(Matches(path));
    EXPECT_TRUE(Matches(path, kOtherState));
}

TEST_F(KnownPeakFilesTest, ForgettingOnePathKeepsAnotherFileOfTheSameStream)
{
    const UTF16String first = MakePeakFile("first.pek");
    const UTF16String second = MakePeakFile("second.pek");
    ASSERT_TRUE(Matches(first));
    ASSERT_TRUE(Matches(second));
    // Both files fit the same stream and state; second was examined last and is the one returned.
    EXPECT_EQ(Find(), second) << "the stream's latest file";

    // Removing first must not clear the stream's entry, which by now points to second.
    KnownPeakFiles::RemovePeakFileFromCache(first);
    EXPECT_EQ(Find(), second);
    EXPECT_TRUE(Matches(second));
}

TEST_F(KnownPeakFilesTest, APathRegisteredForTheStreamIsTakenAsItsOwn)
{
    // Written for other media, but registered under this stream's "pek48000" key: the service is believed.
    const UTF16String path = MakePeakFile("registered.pek", kOtherState);
    const auto service = ZEP::CreateClassInstanceRef<ML::IMediaCachePathService>(ML::kMediaCachePathServiceClassID);
    ASSERT_TRUE(service);
    // Registers under kDocument and kState, the pair Matches asks with, although the file's header
    // carries kOtherState.
    ASSERT_EQ(service->RegisterCacheFile(kDocument, kState, kMedia, 0, u"pek48000", path, ML::kCacheFileNoFlags),
              noxcore::kResultSuccess);
    // Without the registration this would be a mismatch, as for the other-state files in the tests
    // above.
    EXPECT_TRUE(Matches(path));
    EXPECT_EQ(Find(), path);
}
} // namespace
