// The factory's open road with the real FFmpeg plug-in, on files that ffmpeg makes: many threads asking for one
// new file at once, and numbered stills played as one clip.
#include "FactoryOpenTestSupport.h"

#include "BackEnd/VideoSource.h"
#include "Importer/Host/ImporterPool.h"
#include "IntakeHub/IntakeHub.h"
#include "ML/Inc/Importer/ImporterFactory.h"
#include "MediaFramework/MediaType.h"
#include "Support/ScratchFolder.h"
#include "Support/Shell.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;

using TestSupport::RunQuietly;

struct Opened
{
    std::int32_t mResult = 0;
    ZEP::InterfaceRef<BE::IMediaInfo> mImporter;
};

class FactoryOpenFFmpegTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        FactoryOpenTests::ProgramHome();
        ASSERT_EQ(IntakeHub::Initialize(), 0);
    }

    static void TearDownTestSuite() { IntakeHub::Shutdown(); }

    void SetUp() override
    {
        if (!fs::exists(INTAKEHUB_PLUGIN_DIR "/FFmpegImporter.so") || !RunQuietly("command -v ffmpeg"))
            GTEST_SKIP() << "needs the FFmpeg plug-in and the ffmpeg tool";
    }

    void TearDown() override { mFactory->SetOpenCallback({}); }

    /// ffmpeg's test picture: inSeconds of 25 frames a second, 320 x 240, as inName (the extension picks the
    /// container; a name with a %03d pattern gives one numbered picture per frame).
    std::string Make(const std::string& inName, double inSeconds)
    {
        std::string path = mFolder.Prefix() + inName;
        EXPECT_TRUE(RunQuietly("ffmpeg -y -f lavfi -i testsrc=size=320x240:rate=25:duration=" +
                               std::to_string(inSeconds) + " -pix_fmt yuv420p '" + path + "'"))
            << inName;
        return path;
    }

    Opened Open(const std::string& inPath, noxmediatypes::FrameRate inRate, bool inStill)
    {
        Opened opened;
        bool oneGroup = false;
        MF::BinaryData settings;
        BE::DependencyMap information;
        opened.mResult = mFactory->CreateMediaInfo(noxcore::utility::UTF8to16(inPath), inRate, inRate, {}, {}, inStill,
                                                   oneGroup, opened.mImporter, settings, information, true, false);
        return opened;
    }

    static noxmediatypes::FrameRate FirstVideoRate(const ZEP::InterfaceRef<BE::IMediaInfo>& inImporter)
    {
        const ZEP::InterfaceRef<BE::IVideoSource> video(inImporter->GetStreams(MF::kMediaType_Video, 0));
        noxmediatypes::FrameRate rate;
        if (video)
            video->GetFrameRate(rate);
        return rate;
    }

    TestSupport::ScratchFolder mFolder{"factory-ffmpeg"};
    ZEP::InterfaceRef<ML::ImporterFactory> mFactory = ML::ImporterFactory::GetInstance();
};

TEST_F(FactoryOpenFFmpegTest, ManyThreadsOpeningOnePathGetOneImporter)
{
    const std::string path = Make("clip.mp4", 1);
    constexpr std::ptrdiff_t kThreads = 12;
    // Every opener waits in the callback until all have come, so that they reach the pool at the same time.
    std::latch allCame(kThreads);
    mFactory->SetOpenCallback([&](const UTF16String&) {
        allCame.arrive_and_wait();
        return 0;
    });

    std::vector<Opened> opened(kThreads);
    std::vector<std::thread> threads;
    for (std::ptrdiff_t index = 0; index < kThreads; ++index)
        threads.emplace_back([&, index] { opened[index] = Open(path, noxmediatypes::kFrameRate_Zero, false); });
    for (std::thread& thread : threads)
        thread.join();

    ASSERT_TRUE(opened[0].mImporter);
    std::ptrdiff_t reused = 0;
    for (const Opened& each : opened)
    {
        EXPECT_GE(each.mResult, 0);
        EXPECT_EQ(each.mImporter, opened[0].mImporter);
        reused += each.mResult == 0 ? 1 : 0;
    }
    EXPECT_GE(reused, kThreads - 1) << "all but the opener were handed the pooled importer, which answers 0";
    EXPECT_EQ(ML::ImporterPool::Instance()->GetEntryCount(noxcore::utility::UTF8to16(path)), 1u);
    EXPECT_EQ(opened[0].mImporter->GetStreamCount(MF::kMediaType_Video), 1u);
    EXPECT_EQ(FirstVideoRate(opened[0].mImporter), noxmediatypes::kFrameRate_VideoPAL);
}

// Pictures carry no timecode, so the rate that the caller asks for stands.
TEST_F(FactoryOpenFFmpegTest, NumberedStillsWithoutTimecodePlayAtTheRequestedRate)
{
    Make("shot_%03d.png", 0.2); // shot_001.png to shot_005.png
    ASSERT_TRUE(fs::exists(mFolder.Prefix() + "shot_005.png"));

    const Opened sequence = Open(mFolder.Prefix() + "shot_001.png", noxmediatypes::kFrameRate_Video30, true);
    ASSERT_GE(sequence.mResult, 0);
    EXPECT_TRUE(sequence.mImporter->IsStillSequence());
    EXPECT_EQ(FirstVideoRate(sequence.mImporter), noxmediatypes::kFrameRate_Video30);
}
} // namespace
