// Conforms in processes of their own, as an editor and a second editor (or a render process) on one machine make
// them: two processes conform one media at the same time, both mid-conform together, and a third process started
// afterwards reuses what they left without reading the stream. The processes share only the disk: the media cache
// and its index in INTAKEHUB_HOME.
#include "ConformTestSupport.h"
#include "Support/ChildProcess.h"

#include <unistd.h>

#include <chrono>
#include <thread>

namespace
{
using namespace ConformTest;
namespace Rate = noxmediatypes;
namespace fs = std::filesystem;

constexpr const char* kChildHomeVariable = "INTAKEHUB_CONFORM_CHILD_HOME";
constexpr const char* kChildMediaVariable = "INTAKEHUB_CONFORM_CHILD_MEDIA";
constexpr const char* kChildRoleVariable = "INTAKEHUB_CONFORM_CHILD_ROLE";
constexpr const char* kChildTestName = "ConformChildProcess.ConformsOrReusesTheParentsMedia";
constexpr std::uint32_t kMediaTag = 77;
constexpr std::uint32_t kChannels = 2;
constexpr std::size_t kFrames = 3 * kBlock + 1234;

/// The media that every process of the test describes alike: the identity comes from the tag, not from the run.
Media SharedMedia(const std::string& inPath)
{
    noxcore::utility::Guid document{};
    document.data1 = 0xD0C00000 + kMediaTag;
    noxcore::utility::Guid state{};
    state.data1 = 0x57A70000 + kMediaTag;
    return {noxcore::utility::UTF8to16(inPath), u"clip.wav", document, state};
}

/// Waits, at most a while, until inPath exists.
bool WaitForFile(const fs::path& inPath)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(inPath))
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

/// The side of a child process: the parent's home and media, and what the child is to do.
class ConformChildProcess : public ConformFixture
{
protected:
    void SetUp() override
    {
        const std::optional<std::string> parentHome = TestSupport::GetEnvironment(kChildHomeVariable);
        if (!parentHome)
            GTEST_SKIP() << "run by ConformProcessesTest in a process of its own";
        mParentHome = *parentHome;
        TestSupport::SetEnvironment("INTAKEHUB_HOME", mParentHome.string());
        ML::RegisterMediaCachePathServiceClass();
        ZEP::StationRegistry::RegisterStation(noxcore::utility::ImmutableString(u"ML.Station.ConformedAudio"));
        ZEP::StationRegistry::RegisterStation(kSourceStation);
    }

    fs::path mParentHome;
};

TEST_F(ConformChildProcess, ConformsOrReusesTheParentsMedia)
{
    const std::string role = TestSupport::GetEnvironment(kChildRoleVariable).value_or("");
    const Media media = SharedMedia(TestSupport::GetEnvironment(kChildMediaVariable).value_or(""));
    const Signal samples = Ramp(kChannels, kFrames);
    const auto stream = ZEP::MakeObject<KnownStream>(samples, Rate::kFrameRate_Audio48000);
    const auto source = Conformed(stream, media, Rate::kFrameRate_Audio48000);

    if (role == "reuse")
    {
        EXPECT_TRUE(FileOf(source)->IsProcessingComplete(false)) << "a complete conform of an earlier run is found";
        ASSERT_EQ(FileOf(source)->ProcessNow({}, {}), noxcore::kResultSuccess);
        EXPECT_EQ(stream->ReadCount(), 0) << "nothing is decoded again";
    }
    else
    {
        // One block in, this process waits until the other is mid-conform too, so that the two overlap.
        const auto impl = ZEP::InterfaceRef<ML::ConformedAudioSourceFile>(source);
        ASSERT_EQ(impl->ProcessStep(false, {}), ML::kProcessStep_More);
        std::ofstream(mParentHome / ("started-" + role)) << "started";
        ASSERT_TRUE(WaitForFile(mParentHome / ("started-" + std::string(role == "one" ? "two" : "one"))));
        ASSERT_EQ(FileOf(source)->ProcessNow({}, {}), noxcore::kResultSuccess);
    }
    EXPECT_EQ(ReadThroughSource(*source, Rate::kFrameRate_Audio48000, 0, kFrames, kChannels), samples);
    const Signal onDisk = ReadConformedFile(FilePath(source), kChannels);
    ASSERT_EQ(onDisk[0].size(), 4u * kBlock);
    for (std::uint32_t channel = 0; channel < kChannels; ++channel)
        EXPECT_TRUE(std::equal(samples[channel].begin(), samples[channel].end(), onDisk[channel].begin()));
    std::ofstream(mParentHome / ("done-" + role)) << FilePath(source);
}

class ConformProcessesTest : public ConformFixture
{
protected:
    /// Starts this program again for the child's test, with the role given.
    pid_t StartChild(const std::string& inRole, const std::string& inMediaPath)
    {
        const pid_t child = TestSupport::StartThisProgramAgain("conform-process", kChildTestName,
                                                               {{kChildHomeVariable, mHome.Path().string()},
                                                                {kChildMediaVariable, inMediaPath},
                                                                {kChildRoleVariable, inRole}});
        EXPECT_GT(child, 0);
        return child;
    }

    static bool EndedWell(pid_t inChild) { return TestSupport::WaitForChild(inChild) == 0; }

    std::string Done(const std::string& inRole) const
    {
        std::ifstream file(mHome.Path() / ("done-" + inRole));
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
};

TEST_F(ConformProcessesTest, TwoProcessesConformingOneFileBothEndWithTheRightAudioAndAThirdReusesIt)
{
    const Media media = MakeMedia("media", "clip.wav", kMediaTag);
    const std::string mediaPath = noxcore::utility::UTF16to8(media.path);

    const pid_t one = StartChild("one", mediaPath);
    const pid_t two = StartChild("two", mediaPath);
    EXPECT_TRUE(EndedWell(one));
    EXPECT_TRUE(EndedWell(two));
    ASSERT_FALSE(Done("one").empty()) << "the first process ran its test";
    ASSERT_FALSE(Done("two").empty()) << "the second process ran its test";
    EXPECT_NE(Done("one"), Done("two")) << "neither took over the other's file while it was written";

    // Only finished files are left: two ".cfa" of the whole size with their peak files, and no temporary.
    const std::uint64_t complete = ML::ConformedFileSize(4, kChannels);
    std::size_t conformed = 0;
    for (const auto& entry : fs::recursive_directory_iterator(mHome.Path()))
    {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
        if (entry.path().extension() != ".cfa")
            continue;
        ++conformed;
        EXPECT_EQ(fs::file_size(entry.path()), complete) << name;
        EXPECT_TRUE(fs::exists(fs::path(entry.path()).replace_extension(".pek"))) << name;
    }
    EXPECT_EQ(conformed, 2u);

    EXPECT_TRUE(EndedWell(StartChild("reuse", mediaPath)));
    EXPECT_FALSE(Done("reuse").empty()) << "the third process ran its test";
}
} // namespace
