// Frames from the FFmpeg importer spoken to through its entry point, with the host's suites: the formats it lists,
// frames after the file was quieted and reopened, frames rendered into a frame of the host's at another size and
// in float, and several files decoded on several threads at once. Every picture is judged by ffmpeg's own decode.
#include "PluginCaller.h"

#include "IntakeHub/IntakeHub.h"
#include "Plugin/ImporterPlugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using FFmpegImporterTests::PluginCaller;

// The tick rate divides by 25 without a remainder: 254016000000 / 25 = 10160640000. Frame n of a
// 25 fps clip therefore starts at exactly n times that value, and a requested time cannot fall
// just short of its frame through rounding.
constexpr std::int64_t kTicksPerSecond = 254016000000;
constexpr std::int64_t kTicksPerFrameAt25 = kTicksPerSecond / 25;

// The first letter goes into the lowest byte, so "BGRA" becomes 0x41524742. Taking an array of
// five characters makes a literal that is not four letters long fail to compile.
constexpr std::uint32_t Code(const char (&inCode)[5])
{
    // The casts come before the shifts so that the shifts work on unsigned values; shifting the
    // fourth letter by 24 bits as an int could run into the sign bit.
    return static_cast<std::uint32_t>(inCode[0]) | static_cast<std::uint32_t>(inCode[1]) << 8 |
           static_cast<std::uint32_t>(inCode[2]) << 16 | static_cast<std::uint32_t>(inCode[3]) << 24;
}

// Returns what the shell command writes to its standard output. The exit status is dropped and a
// pipe that cannot be opened gives an empty string, so a failed command shows up later as missing
// frames or a missing clip.
std::string RunCommand(const std::string& inCommand)
{
    std::string output;
    if (FILE* pipe = popen(inCommand.c_str(), "r"))
    {
        char buffer[1 << 16];
        // The count is passed on to append because raw pictures contain zero bytes, at which a C
        // string would end.
        while (const std::size_t read = fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, read);
        pclose(pipe);
    }
    return output;
}

/// ffmpeg's sequential decode of a clip: every picture once, raw, in the pixel format, with a filter chain.
std::vector<std::string> FFmpegFrames(const fs::path& inClip, const std::string& inPixelFormat,
                                      std::size_t inFrameBytes, const std::string& inFilter = "")
{
    // With passthrough ffmpeg neither repeats nor drops pictures to hold a steady rate, so the
    // n-th entry of the result is the n-th decoded picture. The path stands in single quotes and
    // must not contain one itself.
    const std::string bytes =
        RunCommand("ffmpeg -v error -i '" + inClip.string() + "' -fps_mode passthrough " +
                   (inFilter.empty() ? "" : "-vf " + inFilter + " ") + "-f rawvideo -pix_fmt " + inPixelFormat + " -");
    std::vector<std::string> frames;
    // The raw output has no separators and is cut by size alone: a 320x240 yuv420p picture takes
    // 320 * 240 * 3 / 2 = 115200 bytes. An incomplete picture at the end is left out. The size
    // must not be zero, or the loop would not advance.
    for (std::size_t at = 0; at + inFrameBytes <= bytes.size(); at += inFrameBytes)
        frames.push_back(bytes.substr(at, inFrameBytes));
    return frames;
}

/// A frame handle's pixels, rows without their padding, planes back to back.
std::string PixelsOf(ImpCPixHandle inFrame, std::size_t inBytesPerPixel = 1)
{
    // The handle is a pointer to a pointer, hence the two dereferences.
    const ImpCPix& frame = **inFrame;
    std::string pixels;
    for (std::uint32_t plane = 0; plane < frame.planeCount; ++plane)
    {
        // Planes after the first hold chroma at half size, rounded up: 320x240 gives 160x120, and
        // a width of 5 gives 3. Such frames count one byte per sample; inBytesPerPixel matters for
        // frames of a single plane.
        const std::int32_t width = plane == 0 ? frame.width : (frame.width + 1) / 2;
        const std::int32_t height = plane == 0 ? frame.height : (frame.height + 1) / 2;
        const char* row = reinterpret_cast<const char*>(frame.planeAddress[plane]);
        // The pointer moves on by the plane's row bytes while just the visible part is copied.
        // ffmpeg's raw output has no padding, so without this the two could not be compared byte
        // for byte.
        for (std::int32_t line = 0; line < height; ++line, row += frame.planeRowBytes[plane])
            pixels.append(row, static_cast<std::size_t>(width) * (frame.planeCount == 1 ? inBytesPerPixel : 1));
    }
    return pixels;
}

// One folder of clips serves the whole suite, while each test gets a fixture of its own with its
// own PluginCaller. Files go through Open, which notes them so that TearDown can close them;
// frames that SourceVideo returns belong to the test, which disposes of them through mFrames.
class FrameReadTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The suites a plug-in makes frames through are the library's.
        IntakeHub::Initialize();
        // mkdtemp writes the final name over the X letters, so it needs a string it may change. If
        // it fails, sFolder stays null and the first assertion of SetUp stops the tests.
        std::string folder = (fs::temp_directory_path() / "ffmpeg-frames-XXXXXX").string();
        if (mkdtemp(folder.data()))
            sFolder = new fs::path(folder);
    }
    static void TearDownTestSuite()
    {
        if (sFolder)
            fs::remove_all(*sFolder);
        // Deleting a null pointer does nothing, so a run whose folder could not be made passes
        // through here too. Setting it to null keeps a repeated run from finding the old pointer.
        delete sFolder;
        sFolder = nullptr;
        IntakeHub::Shutdown();
    }

    // Init is sent before any other selector. A failed assertion here skips the test body but not
    // TearDown, which therefore has to cope with a set-up that stopped halfway.
    void SetUp() override
    {
        ASSERT_NE(sFolder, nullptr);
        ASSERT_TRUE(mPlugin.IsLoaded()) << mPlugin.LoadError();
        ImporterCapabilities capabilities{};
        ASSERT_EQ(mPlugin.Call(kImpSelInit, &capabilities), kImpInitCacheable);
        const void* suite = nullptr;
        ASSERT_EQ(mPlugin.Suites()->acquireSuite(kCPixSuiteName, kCPixSuiteVersion, &suite), 0);
        mFrames = static_cast<const CPixSuite*>(suite);
    }
    void TearDown() override
    {
        // The references are bound to the stored pairs because the plug-in is handed their
        // address. Files are closed while the suite is still held.
        for (auto& [reference, privateData] : mOpened)
            mPlugin.Call(kImpSelCloseFile, &reference, privateData);
        // mFrames is still null when SetUp stopped before acquiring the suite, and then there is
        // nothing to give back.
        if (mFrames)
            mPlugin.Suites()->releaseSuite(kCPixSuiteName, kCPixSuiteVersion);
    }

    // A clip is made by the first test that asks for it and reused by name afterwards. A name must
    // therefore go with one set of arguments: a second set under the same name would be ignored.
    static fs::path Make(const std::string& inName, const std::string& inArguments)
    {
        fs::path clip = *sFolder / inName;
        if (!fs::exists(clip))
            RunCommand("ffmpeg -v error -y " + inArguments + " '" + clip.string() + "' 2>&1");
        return clip;
    }
    // Two seconds at 25 fps make 50 pictures. Up to three B-frames in a row make the decoding
    // order differ from the display order, and key frames are at most 12 pictures apart, so a read
    // in the middle has to start at an earlier picture.
    static fs::path SmallH264()
    {
        return Make("small.mp4", "-f lavfi -i testsrc=size=320x240:rate=25:duration=2 -c:v libx264 -pix_fmt yuv420p "
                                 "-bf 3 -g 12");
    }

    /// Opens the clip's first stream group; its private data.
    void* Open(const fs::path& inClip)
    {
        // The record holds a bare pointer to the characters. Each string sits in its own
        // allocation, so the pointer stays good when mPaths grows, until the fixture goes.
        const std::u16string& path = *mPaths.emplace_back(std::make_unique<std::u16string>(inClip.u16string()));
        ImporterOpenRecord record{};
        record.path = path.c_str();
        record.fileReference = -1;
        std::int64_t reference = -1;
        // An EXPECT, since the ASSERT macros return without a value and cannot stand in a function
        // that returns one.
        EXPECT_EQ(mPlugin.Call(kImpSelOpenFile, &reference, &record), kImpErrNone);
        void* const privateData = record.privateData; // by value: the packed field takes no reference
        mOpened.emplace_back(reference, privateData);
        return privateData;
    }

    /// kImpSelGetSourceVideo at a time, in a pixel format at the stream's size; the handle, or null.
    ImpCPixHandle SourceVideo(void* inFile, std::int64_t inTicks, std::uint32_t inPixelFormat,
                              std::int32_t* outResult = nullptr)
    {
        // Zero for width and height asks for the stream's own size, so the result can be held
        // against ffmpeg's unscaled pictures.
        const ImporterFrameFormatRequest request{.width = 0, .height = 0, .pixelFormat = inPixelFormat};
        ImpCPixHandle frame = nullptr;
        ImporterSourceVideoRecord record{};
        record.privateData = inFile;
        record.time = inTicks;
        record.formats = &request;
        record.formatCount = 1;
        record.outFrame = &frame;
        record.renderQuality = kImpRenderQualityHigh;
        // This is not the reference that Open noted: the file is identified by the private data in
        // the record.
        std::int64_t reference = 0;
        const std::int32_t result = mPlugin.Call(kImpSelGetSourceVideo, &reference, &record);
        // Handed out separately because the null return does not say which error occurred; the
        // test of a quieted file needs the code.
        if (outResult)
            *outResult = result;
        return result == kImpErrNone ? frame : nullptr;
    }

    // Asks for index 0, 1, 2 and so on until the call fails or yields no format. The order is
    // kept, as the tests check which format comes first.
    std::vector<std::uint32_t> PixelFormats(void* inFile)
    {
        std::vector<std::uint32_t> codes;
        for (std::intptr_t index = 0;; ++index)
        {
            // The format is preset to the bad value, so a call that succeeds without filling it in
            // ends the list instead of looping on. The index itself travels in the pointer
            // argument, not the address of a variable.
            ImporterPixelFormatRecord record{.privateData = inFile, .pixelFormat = kImpPixelFormatBad};
            if (mPlugin.Call(kImpSelPixelFormatByIndex, reinterpret_cast<void*>(index), &record) != kImpErrNone ||
                record.pixelFormat == kImpPixelFormatBad)
                return codes;
            codes.push_back(record.pixelFormat);
        }
    }

    static fs::path* sFolder;
    PluginCaller mPlugin;
    const CPixSuite* mFrames = nullptr;
    // Owns the paths whose characters were handed to the plug-in in open records.
    std::vector<std::unique_ptr<std::u16string>> mPaths;
    // File reference and private data of each file that Open handed out, for TearDown.
    std::vector<std::pair<std::int64_t, void*>> mOpened;
};

fs::path* FrameReadTest::sFolder = nullptr;

// The small clip gets no colour tag and is expected as I420; the larger one is tagged bt709 and is
// expected as H420. A PNG is stored as RGB, so BGRA leads there and the YUV format moves to the
// end.
TEST_F(FrameReadTest, ListsTheStreamsOwnFormatFirstWithTheMatrixItHas)
{
    const fs::path standard = SmallH264();
    const fs::path high = Make("hd.mkv", "-f lavfi -i testsrc=size=1280x720:rate=25:duration=0.2 -c:v libx264 "
                                         "-pix_fmt yuv420p -colorspace bt709");
    const fs::path picture = Make("still.png", "-f lavfi -i testsrc=size=64x48 -frames:v 1");
    EXPECT_EQ(PixelFormats(Open(standard)), (std::vector{Code("I420"), Code("BGRA"), Code("BGRf")}));
    EXPECT_EQ(PixelFormats(Open(high)), (std::vector{Code("H420"), Code("BGRA"), Code("BGRf")}));
    EXPECT_EQ(PixelFormats(Open(picture)), (std::vector{Code("BGRA"), Code("BGRf"), Code("I420")}));
}

TEST_F(FrameReadTest, AQuietedFileDecodesRightAfterItIsReopened)
{
    const fs::path clip = SmallH264();
    const std::vector<std::string> expected = FFmpegFrames(clip, "yuv420p", 320 * 240 * 3 / 2);
    ASSERT_EQ(expected.size(), 50U);
    void* file = Open(clip);

    const ImpCPixHandle before = SourceVideo(file, 30 * kTicksPerFrameAt25, Code("I420"));
    ASSERT_NE(before, nullptr);
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both pictures of 115200 bytes
    // when they differ.
    EXPECT_TRUE(PixelsOf(before) == expected[30]);
    mFrames->DisposeCPix(before);

    std::int64_t reference = 0;
    ASSERT_EQ(mPlugin.Call(kImpSelQuietFile, &reference, file), kImpErrNone);
    std::int32_t quietResult = kImpErrNone;
    // After the quiet, a read has to fail with the error for a closed file and must not hand out a
    // picture.
    EXPECT_EQ(SourceVideo(file, 0, Code("I420"), &quietResult), nullptr);
    EXPECT_EQ(quietResult, kImpErrFileNotOpen);

    const std::u16string path = clip.u16string();
    // The old private data in the record marks this as a reopening. The reads below go on using
    // the same pointer.
    ImporterOpenRecord reopen{.path = path.c_str(), .fileReference = -1, .privateData = file};
    ASSERT_EQ(mPlugin.Call(kImpSelOpenFile, &reference, &reopen), kImpErrNone);
    // The order moves forward, then to the last picture, then back to the first, so the reopened
    // file has to seek both ways.
    for (const int frame : {10, 49, 0})
    {
        const ImpCPixHandle after = SourceVideo(file, frame * kTicksPerFrameAt25, Code("I420"));
        ASSERT_NE(after, nullptr) << "frame " << frame;
        EXPECT_TRUE(PixelsOf(after) == expected[static_cast<std::size_t>(frame)]) << "frame " << frame;
        mFrames->DisposeCPix(after);
    }
}

TEST_F(FrameReadTest, RendersIntoTheHostsFrameAtItsSizeAndInFloat)
{
    const fs::path clip = SmallH264();
    // The scaling is left to ffmpeg's bicubic filter, so the picture drawn into the smaller frame
    // is judged against an outside result.
    const std::vector<std::string> scaled =
        FFmpegFrames(clip, "bgra", std::size_t{160} * 120 * 4, "scale=160:120:flags=bicubic");
    const std::vector<std::string> whole = FFmpegFrames(clip, "bgra", std::size_t{320} * 240 * 4);
    ASSERT_EQ(scaled.size(), 50U);
    void* file = Open(clip);

    ImpCPixHandle small = nullptr;
    // Here the frame is made by the test and passed as the destination; the importer draws into
    // it, and the test still owns and disposes of it.
    ASSERT_EQ(mFrames->NewCPix(Code("BGRA"), 160, 120, &small), 0);
    ImporterFrameRecord record{.width = 160, .height = 120, .destination = small, .privateData = file};
    record.pixelFormat = Code("BGRA");
    // Time counts in units of sampleSize / scale, here 1/25 s, so 17 means 0.68 s and picture 17.
    // The float read below asks for the same picture in ticks.
    record.scale = 25;
    record.sampleSize = 1;
    record.time = 17;
    std::int64_t reference = 0;
    ASSERT_EQ(mPlugin.Call(kImpSelGetFrame, &reference, &record), kImpErrNone);
    const std::string pixels = PixelsOf(small, 4);
    std::size_t largest = 0;
    // The bytes are read as unsigned before subtracting; as signed characters 200 would count as
    // -56. A difference of up to 2 levels out of 255 is accepted, which leaves room for rounding
    // in scaling and colour conversion.
    for (std::size_t at = 0; at < pixels.size(); ++at)
        largest = std::max<std::size_t>(
            largest, std::abs(static_cast<unsigned char>(pixels[at]) - static_cast<unsigned char>(scaled[17][at])));
    EXPECT_LE(largest, 2U);
    mFrames->DisposeCPix(small);

    const ImpCPixHandle floats = SourceVideo(file, 17 * kTicksPerFrameAt25, Code("BGRf"));
    ASSERT_NE(floats, nullptr);
    const std::string values = PixelsOf(floats, sizeof(float) * 4);
    // One float answers each byte of ffmpeg's BGRA picture: 320 * 240 * 4 = 307200 values. The
    // check also keeps the loop below within both strings.
    ASSERT_EQ(values.size(), whole[17].size() * sizeof(float));
    float worst = 0;
    for (std::size_t at = 0; at < whole[17].size(); ++at)
    {
        float value = 0;
        // Copied out with memcpy, since a string of characters may not be read through a float
        // pointer.
        std::memcpy(&value, values.data() + at * sizeof(float), sizeof value);
        // Float samples run from 0 to 1 where bytes run from 0 to 255, so byte 51 stands against
        // 0.2. The limit below is the same two levels as above.
        worst =
            std::max(worst, std::abs(value - static_cast<float>(static_cast<unsigned char>(whole[17][at])) / 255.0F));
    }
    EXPECT_LE(worst, 2.0F / 255.0F);
    mFrames->DisposeCPix(floats);
}

TEST_F(FrameReadTest, SeveralFilesDecodeOnSeveralThreadsAtOnce)
{
    const fs::path first = SmallH264();
    const fs::path second = Make("mpeg2.ts", "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -c:v mpeg2video "
                                             "-bf 2 -g 12");
    // Indexed with the file's number modulo 2: files 0 and 2 come from the first clip, files 1 and
    // 3 from the second.
    const std::vector<std::string> expected[] = {FFmpegFrames(first, "yuv420p", 320 * 240 * 3 / 2),
                                                 FFmpegFrames(second, "yuv420p", 320 * 240 * 3 / 2)};
    ASSERT_EQ(expected[0].size(), 50U);
    ASSERT_EQ(expected[1].size(), 50U);
    // Two files of each clip: reads of one clip's files go on side by side, each file from where it stands.
    void* files[] = {Open(first), Open(second), Open(first), Open(second)};
    // Each thread writes to the entry of its own index, so no lock is needed, and the entries are
    // read after the joins.
    std::vector<std::string> failures[4];
    std::vector<std::thread> threads;
    threads.reserve(4);
    for (int index = 0; index < 4; ++index)
        threads.emplace_back([&, index] {
            // Jumps to the last picture and back, then a run of three neighbours, then the start
            // again. The last entry differs by thread: 40, 39, 38 and 37.
            for (const int frame : {49, 3, 22, 23, 24, 0, 11, 40 - index})
            {
                // SourceVideo can be used from the threads because it works on local records and
                // changes no member of the fixture, unlike Open, which adds to two vectors.
                const ImpCPixHandle read = SourceVideo(files[index], frame * kTicksPerFrameAt25, Code("I420"));
                if (!read || PixelsOf(read) != expected[index % 2][static_cast<std::size_t>(frame)])
                    failures[index].push_back("frame " + std::to_string(frame));
                if (read)
                    mFrames->DisposeCPix(read);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // The message is built only when the check fails, so front() is not called on an empty vector.
    for (int index = 0; index < 4; ++index)
        EXPECT_TRUE(failures[index].empty()) << "file " << index << ": " << failures[index].front();
}
} // namespace
