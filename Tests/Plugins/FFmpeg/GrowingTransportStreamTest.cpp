// Transport streams that a recorder is still writing: the FFmpeg importer reports one written to within the last
// five seconds as growing, at the length that it has reached, and no other file.
#include "PluginCaller.h"

#include "Core/Text.h"
#include "Plugin/ImporterPlugin.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using FFmpegImporterTests::PluginCaller;

/// What the importer says of a file: its result, the growing byte and the video's length in frames.
struct Reading
{
    // Starts as an error, so a reading that was not filled in cannot pass for a success.
    std::int32_t mResult = kImpErrOther;
    bool mGrowing = false;
    std::int64_t mFrames = 0;
};

// Each test makes its files in a folder of its own, because the time of the last write is what
// these tests are about and a file shared between tests would carry an old one.
class GrowingTransportStreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping leaves SetUp at once and the test body does not run, but TearDown does; mFolder
        // is then still empty, which TearDown checks before removing anything.
        if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "ffmpeg makes the files of these tests and is not installed";
        ASSERT_TRUE(mPlugin.IsLoaded()) << mPlugin.LoadError();
        ImporterCapabilities capabilities{};
        ASSERT_EQ(mPlugin.Call(kImpSelInit, &capabilities), kImpInitCacheable);
        std::string folder = (fs::temp_directory_path() / "growing-ts-XXXXXX").string();
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        mFolder = folder;
    }
    void TearDown() override
    {
        std::error_code ignored;
        if (!mFolder.empty())
            fs::remove_all(mFolder, ignored);
    }

    /// Four seconds of 25 fps video made by ffmpeg.
    fs::path Make(const std::string& inName, const std::string& inCodec)
    {
        // The extension of the name selects the container. Four seconds at 25 fps give the 100
        // frames that the tests count on.
        fs::path file = mFolder / inName;
        const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=25:duration=4 -c:v " +
                                    inCodec + " '" + file.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return file;
    }

    /// Sets the file's modification time inSeconds away from now.
    static void Touch(const fs::path& inFile, int inSeconds)
    {
        // A negative number puts the file into the past and a positive one into the future, as if
        // the writer's clock were ahead. Access and modification time are set alike.
        timespec now = {};
        clock_gettime(CLOCK_REALTIME, &now);
        now.tv_sec += inSeconds;
        const timespec times[2] = {now, now};
        ASSERT_EQ(utimensat(AT_FDCWD, inFile.c_str(), times, 0), 0);
    }

    // Opens the file, asks for its information and closes it again, so each reading starts afresh
    // with the modification time that the file has at that moment. A file that does not open
    // yields the error with no growth and no frames.
    Reading Read(const fs::path& inFile)
    {
        const std::u16string path = noxcore::utility::UTF8to16(inFile.string());
        ImporterOpenRecord open{};
        open.path = path.c_str();
        open.fileReference = -1;
        std::int64_t reference = -1;
        Reading reading;
        reading.mResult = mPlugin.Call(kImpSelOpenFile, &reference, &open);
        if (reading.mResult != kImpErrNone)
            return reading;
        imFileInfoRec8 info{};
        info.privateData = open.privateData;
        ImporterFileAccessRecord access{};
        access.fileReference = reference;
        access.path = path.c_str();
        reading.mResult = mPlugin.Call(kImpSelGetFileInfo, &access, &info);
        reading.mGrowing = info.isGrowing != 0;
        const std::int32_t sampleSize = info.vidSampleSize;
        // The duration counts in units of which one frame takes vidSampleSize, so 60060 at a
        // sample size of 1001 is 60 frames. A sample size of zero, as without video, gives 0
        // instead of a division by zero.
        reading.mFrames = sampleSize > 0 ? info.vidDuration / sampleSize : 0;
        // Reached even when the information call failed, so that an opened file does not stay
        // open.
        mPlugin.Call(kImpSelCloseFile, &reference, open.privateData);
        return reading;
    }

    PluginCaller mPlugin;
    fs::path mFolder;
};

TEST_F(GrowingTransportStreamTest, OnlyATransportStreamWrittenInTheLastFiveSecondsGrows)
{
    const fs::path stream = Make("clip.ts", "mpeg2video");
    const fs::path movie = Make("clip.mp4", "mpeg4");
    struct Case
    {
        const char* mName;
        fs::path mFile;
        int mModifiedSecondsFromNow;
        bool mGrowing;
    };
    // Four seconds lies inside the limit of five and leaves a second for the reading itself; ten
    // lies clearly outside. A time slightly ahead still counts as fresh, one a minute ahead does
    // not. The movie shows that a recent time alone is not enough.
    const Case cases[] = {
        {"a transport stream just written", stream, 0, true},
        {"one written four seconds ago", stream, -4, true},
        {"one written ten seconds ago", stream, -10, false},
        {"one whose writer's clock runs two seconds ahead", stream, 2, true},
        {"one dated a minute ahead", stream, 60, false},
        {"a movie just written", movie, 0, false},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.mName);
        Touch(each.mFile, each.mModifiedSecondsFromNow);
        const Reading reading = Read(each.mFile);
        ASSERT_EQ(reading.mResult, kImpErrNone);
        EXPECT_EQ(reading.mGrowing, each.mGrowing);
        // All six cases use complete files of four seconds, so the length has to be 100 frames
        // whether or not the file counts as growing.
        EXPECT_EQ(reading.mFrames, 100);
    }
}

TEST_F(GrowingTransportStreamTest, AStreamCutShortOpensAtTheLengthItHasReached)
{
    const fs::path whole = Make("whole.ts", "mpeg2video");
    std::ifstream input(whole, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
    // Transport stream packets are 188 bytes long. Half of a whole number of packets leaves a
    // remainder of 0 or 94 bytes, and with the 77 added below it is 77 or 171, so the cut cannot
    // fall on a packet boundary.
    const fs::path part = mFolder / "part.ts";
    // Half of the file, cut inside a packet as a writer leaves it between two writes.
    std::ofstream(part, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2 + 77));

    // The copy was written and closed by the statement above, so its own modification time makes
    // it count as growing without a call to Touch.
    const Reading reading = Read(part);
    ASSERT_EQ(reading.mResult, kImpErrNone);
    EXPECT_TRUE(reading.mGrowing);
    // Half of 100 frames would be 50, but bytes are not spread evenly over the frames, so the
    // bounds are wide. They still rule out an almost empty result and the length of the whole
    // file.
    EXPECT_GT(reading.mFrames, 20);
    EXPECT_LT(reading.mFrames, 90);
}
} // namespace
