// A project of ten thousand clips (a thousand in the checked builds), as an application holds it: every clip opened
// through the importer factory and held at once, in a process that may open only 128 descriptors. Idle plug-in files
// must be quieted for the next clip to open; a restored clip must open no file at all.
#include "Support/Environment.h"
#include "Support/ScratchFolder.h"

#include "BackEnd/MediaInfo.h"
#include "BackEnd/VideoSource.h"
#include "Core/Text.h"
#include "Foundation/ClassFactory.h"
#include "IntakeHub/IntakeHub.h"
#include "ML/Inc/Importer/ImporterFactory.h"
#include "MediaFramework/FileManager.h"
#include "MediaFramework/ISource.h"
#include "MediaFramework/MediaType.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The checked builds run many times slower: a tenth of the project still needs every file quieted many times over.
constexpr int kClips = 1000;
#else
constexpr int kClips = 10000;
#endif
constexpr rlim_t kDescriptorLimit = 128;

/// Lowers the soft limit of open descriptors for a scope.
class ScopedDescriptorLimit
{
public:
    explicit ScopedDescriptorLimit(rlim_t inLimit)
    {
        ::getrlimit(RLIMIT_NOFILE, &mPrevious);
        rlimit lowered = mPrevious;
        lowered.rlim_cur = std::min(inLimit, mPrevious.rlim_max);
        mSet = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~ScopedDescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &mPrevious); }
    ScopedDescriptorLimit(const ScopedDescriptorLimit&) = delete;
    ScopedDescriptorLimit& operator=(const ScopedDescriptorLimit&) = delete;
    bool IsSet() const { return mSet; }

private:
    rlimit mPrevious{};
    bool mSet = false;
};

/// The process's descriptors that are open on a file of the folder.
int DescriptorsIn(const fs::path& inFolder)
{
    int count = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", error))
    {
        std::error_code ignored;
        if (fs::read_symlink(entry.path(), ignored).parent_path() == inFolder)
            ++count;
    }
    return count;
}

ZEP::InterfaceRef<BE::IMediaInfo> Open(ML::IMediaInfoFactory& inFactory, const fs::path& inPath,
                                       std::int32_t& outResult)
{
    ZEP::InterfaceRef<BE::IMediaInfo> media;
    bool oneGroup = false;
    MF::BinaryData settings;
    BE::DependencyMap information;
    outResult = inFactory.CreateMediaInfo(noxcore::utility::UTF8to16(inPath.string()), noxmediatypes::kFrameRate_Zero,
                                          noxmediatypes::kFrameRate_Zero, ML::ParamRect(),
                                          noxmediatypes::kPixelAspectRatio_Unknown, false, oneGroup, media, settings,
                                          information, true, false);
    return media;
}

TEST(ManyClipsTest, AProjectOfClipsIsHeldAtOnceUnderALimitOf128Descriptors)
{
    const TestSupport::ScratchFolder scratch("intakehub-clips");
    const fs::path clips = scratch.Path() / "clips";
    fs::create_directory(clips);
    const fs::path source = scratch.Path() / "source.mp4";
    const std::string make = "ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=25:duration=1 -f lavfi -i "
                             "sine=duration=1 -c:v mpeg4 -c:a aac '" +
                             source.string() + "'";
    ASSERT_EQ(std::system(make.c_str()), 0) << "ffmpeg makes the clip"; // NOLINT(concurrency-mt-unsafe)
    std::vector<fs::path> paths;
    for (int index = 0; index < kClips; ++index)
    {
        char name[32];
        std::snprintf(name, sizeof name, "clip%05d.mp4", index);
        paths.push_back(clips / name);
        fs::create_hard_link(source, paths.back());
    }

    // The records of ten thousand clips go to this test's own folder, not to the shared one of the test program.
    const TestSupport::ScopedEnvironment home("INTAKEHUB_HOME", (scratch.Path() / "home").string());
    const ScopedDescriptorLimit limit(kDescriptorLimit);
    ASSERT_TRUE(limit.IsSet());
    ASSERT_EQ(IntakeHub::Initialize(), 0);
    {
        const auto factory = ZEP::CreateClassInstanceRef<ML::IMediaInfoFactory>(ML::kImporterFactoryClassID);
        ASSERT_TRUE(factory);
        // The first round opens every clip in the plug-in; the second restores every clip from its record.
        for (const bool restoring : {false, true})
        {
            SCOPED_TRACE(restoring ? "restored from the records" : "opened through the plug-in");
            std::vector<ZEP::InterfaceRef<BE::IMediaInfo>> held;
            held.reserve(kClips);
            // Measured first before any clip of the round is open: the files of the last round are closed.
            int mostDescriptors = DescriptorsIn(clips);
            for (int index = 0; index < kClips; ++index)
            {
                std::int32_t result = 0;
                held.push_back(Open(*factory, paths[index], result));
                ASSERT_GE(result, 0) << paths[index];
                ASSERT_TRUE(held.back()) << paths[index];
                if (index % 250 == 0)
                    mostDescriptors = std::max(mostDescriptors, DescriptorsIn(clips));
            }
            EXPECT_LE(static_cast<std::uint64_t>(mostDescriptors), MF::FileManager::GetOpenFileLimit() + 1);
            if (restoring)
            {
                EXPECT_EQ(mostDescriptors, 0) << "a restored clip opens nothing until it is read";
            }

            // Held at once: an importer for each path, each still describing its clip.
            std::set<const void*> distinct;
            for (const auto& media : held)
            {
                distinct.insert(media.Get());
                ASSERT_EQ(media->GetStreamCount(MF::kMediaType_Video), 1u);
                ASSERT_EQ(media->GetStreamCount(MF::kMediaType_Audio), 1u);
            }
            EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kClips));
            for (const std::size_t index : {std::size_t{0}, held.size() / 2, held.size() - 1})
            {
                const ZEP::InterfaceRef<MF::ISource> stream = held[index]->GetStreams(MF::kMediaType_Video, 0);
                ASSERT_TRUE(stream);
                noxmediatypes::TickTime duration;
                stream->GetDuration(duration);
                EXPECT_EQ(duration, noxmediatypes::kTime_OneSecond) << paths[index];
            }
        }
    }
    IntakeHub::Shutdown();
    EXPECT_EQ(DescriptorsIn(clips), 0) << "releasing the clips closes every file";
}
} // namespace
