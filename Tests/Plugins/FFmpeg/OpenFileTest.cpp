// Opening files in the FFmpeg importer: what it reports of each format, checked against ffprobe; damaged files;
// names the system allows; quieting and reopening; and the content state of a path.
#include "PluginCaller.h"

#include "Core/Text.h"
#include "Plugin/ImporterPlugin.h"
#include "PluginSupport/SDKString.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using FFmpegImporterTests::PluginCaller;

/// A field of a packed record as a value of its own: the test macros bind what they compare to references, which
/// an unaligned field cannot take.
template <class T>
T Value(T inValue)
{
    return inValue;
}

// Collects the standard output of a shell command. The exit status is dropped, so callers notice a
// failure by an empty answer or a file that was not made.
std::string RunCommand(const std::string& inCommand)
{
    std::string output;
    if (FILE* pipe = popen(inCommand.c_str(), "r"))
    {
        char buffer[4096];
        while (const std::size_t read = fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, read);
        pclose(pipe);
    }
    return output;
}

// Relies on the shell's own lookup. The name goes into the command unquoted and has to be a plain
// word.
bool HasTool(const std::string& inName)
{
    return std::system(("command -v " + inName + " >/dev/null 2>&1").c_str()) == 0;
}

// Inside single quotes the shell takes everything literally except the quote itself. That one is
// written as a closing quote, an escaped quote and an opening quote, so it's.wav becomes
// 'it'\''s.wav'.
std::string Quoted(const fs::path& inPath)
{
    std::string quoted = "'";
    for (const char letter : inPath.string())
        quoted += letter == '\'' ? std::string("'\\''") : std::string(1, letter);
    return quoted + "'";
}

/// ffprobe's answers for the first stream of a kind, as key=value lines.
std::map<std::string, std::string> Probe(const fs::path& inFile, const char* inStream, const char* inEntries)
{
    // Counting frames makes ffprobe go through the stream, so nb_read_frames is what is really
    // there and not what a header claims. A line is split at its first equals sign, and the first
    // value of a repeated key is kept. A key that ffprobe did not give makes at() throw in the
    // test.
    std::map<std::string, std::string> values;
    std::istringstream lines(RunCommand(std::string("ffprobe -v error -count_frames -select_streams ") + inStream +
                                        " -show_entries stream=" + inEntries + " -of default=noprint_wrappers=1 " +
                                        Quoted(inFile)));
    for (std::string line; std::getline(lines, line);)
        if (const std::size_t equals = line.find('='); equals != std::string::npos)
            values.emplace(line.substr(0, equals), line.substr(equals + 1));
    return values;
}

// The length of the container as a whole, for formats that give none for the single stream. Text
// after the first line is cut off.
std::string FormatDuration(const fs::path& inFile)
{
    std::string text =
        RunCommand("ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 " + Quoted(inFile));
    return text.substr(0, text.find('\n'));
}

// ffprobe writes rates as fractions: "25/1" gives 25 and "30000/1001" about 29.97. Text without a
// slash is read as a plain number.
double RateOf(const std::string& inFraction)
{
    const std::size_t slash = inFraction.find('/');
    if (slash == std::string::npos)
        return std::atof(inFraction.c_str());
    return std::atof(inFraction.substr(0, slash).c_str()) / std::atof(inFraction.substr(slash + 1).c_str());
}

/// One opened file of the plug-in, closed when it goes.
struct OpenedFile
{
    // A plain set of values without a destructor: the fixture's TearDown closes each entry that
    // still has private data.
    std::int32_t mResult = kImpErrOther;
    std::int64_t mFileReference = -1;
    void* mPrivateData = nullptr;
};

// One folder of generated files serves the suite, and each test has its own PluginCaller. Open
// keeps a record of each attempt in mOpened, Info and Close work on such a record, and TearDown
// closes what a test left open.
class OpenFileTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Leaving early keeps sFolder null, which SetUp takes as the sign to skip the test instead
        // of failing it.
        if (!HasTool("ffmpeg") || !HasTool("ffprobe"))
            return;
        std::string folder = (fs::temp_directory_path() / "ffmpeg-importer-XXXXXX").string();
        if (!mkdtemp(folder.data()))
            return;
        sFolder = new fs::path(folder);
    }
    static void TearDownTestSuite()
    {
        if (sFolder)
        {
            std::error_code ignored;
            fs::remove_all(*sFolder, ignored);
            delete sFolder;
            sFolder = nullptr;
        }
    }

    void SetUp() override
    {
        if (!sFolder)
            GTEST_SKIP() << "ffmpeg and ffprobe make and judge the files of these tests, and one is not installed";
        ASSERT_TRUE(mPlugin.IsLoaded()) << mPlugin.LoadError();
        ImporterCapabilities capabilities{};
        ASSERT_EQ(mPlugin.Call(kImpSelInit, &capabilities), kImpInitCacheable);
    }

    void TearDown() override
    {
        // An open that failed has no private data, and Close clears it, so neither kind is closed
        // here.
        for (OpenedFile& file : mOpened)
            if (file.mPrivateData)
                mPlugin.Call(kImpSelCloseFile, &file.mFileReference, file.mPrivateData);
    }

    /// Makes a file with ffmpeg (once per test program), from lavfi sources and the given output options.
    static fs::path Make(const std::string& inName, const std::string& inArguments)
    {
        // Files are found again by name, and several tests share clip.mp4 and tone.wav. A name has
        // to go with the same arguments everywhere, since the second request does not run ffmpeg.
        fs::path file = *sFolder / inName;
        if (!fs::exists(file))
            RunCommand("ffmpeg -v error -y " + inArguments + " " + Quoted(file) + " 2>&1");
        return file;
    }

    // Takes the bytes of a file name. A filesystem path converts to them by itself on this
    // platform, so callers pass either kind.
    static std::u16string HostPath(const std::string& inBytes) { return noxcore::utility::UTF8to16(inBytes); }

    OpenedFile& Open(const std::u16string& inPath, std::uint32_t inGroup = 0)
    {
        // The plug-in is given a bare pointer to the characters, so the string is kept, at a fixed
        // address, for as long as the fixture lives.
        mPaths.push_back(std::make_unique<std::u16string>(inPath));
        ImporterOpenRecord record{};
        record.path = mPaths.back()->c_str();
        record.fileReference = -1;
        record.instanceIndex = inGroup;
        // The entry is added before the call, so a refused open is recorded too. The returned
        // reference points into a vector: the next Open may move the entries, and earlier
        // references must not be used after it.
        OpenedFile& file = mOpened.emplace_back();
        file.mResult = mPlugin.Call(kImpSelOpenFile, &file.mFileReference, &record);
        file.mPrivateData = record.privateData;
        return file;
    }
    OpenedFile& Open(const fs::path& inPath, std::uint32_t inGroup = 0) { return Open(HostPath(inPath), inGroup); }

    /// The record of a group as the host reads it: zeroed, presets and host fields written, then filled.
    std::int32_t Info(const OpenedFile& inFile, std::uint32_t inGroup, imFileInfoRec8& outInfo,
                      const std::u16string& inPath = {})
    {
        outInfo = imFileInfoRec8{};
        outInfo.subType = 0x52415720; // 'RAW '
        outInfo.fieldType = kImpFieldTypeUnknown;
        outInfo.alphaType = kImpAlphaNone;
        // File and group are named by these two fields. The file's private data is enough to find
        // it, which is why the information can still be asked for after a quiet.
        outInfo.privateData = inFile.mPrivateData;
        outInfo.instanceIndex = inGroup;
        ImporterFileAccessRecord access{};
        access.fileReference = inFile.mFileReference;
        access.path = inPath.c_str();
        // The result also says whether there are further groups, so a success is not always
        // kImpErrNone. A codec description in the record is an allocated string that the caller
        // has to free before the record is filled again.
        return mPlugin.Call(kImpSelGetFileInfo, &access, &outInfo);
    }

    std::int32_t Close(OpenedFile& ioFile)
    {
        const std::int32_t result = mPlugin.Call(kImpSelCloseFile, &ioFile.mFileReference, ioFile.mPrivateData);
        // Cleared only after a success, so TearDown does not close the file twice but tries once
        // more when this close failed.
        if (result == kImpErrNone)
            ioFile.mPrivateData = nullptr;
        return result;
    }

    // Needs a path and no open file. An error becomes an empty optional, which the tests compare
    // like a value.
    std::optional<std::string> ContentState(const fs::path& inPath)
    {
        const std::u16string path = HostPath(inPath);
        ImporterContentStateRecord record{};
        record.path = path.c_str();
        if (mPlugin.Call(kImpSelQueryContentState, &record) != kImpErrNone)
            return std::nullopt;
        return std::string(record.contentState);
    }

    /// How many of this process's descriptors are open on inPath.
    static int DescriptorsOn(const fs::path& inPath)
    {
        // Each entry of the folder is a link to what the descriptor is open on. The comparison is
        // by text, so inPath has to be absolute and free of symbolic links. A link that cannot be
        // read counts as no match.
        int count = 0;
        for (const auto& entry : fs::directory_iterator("/proc/self/fd"))
        {
            std::error_code ignored;
            if (fs::read_symlink(entry.path(), ignored) == inPath)
                ++count;
        }
        return count;
    }

    static fs::path* sFolder;
    PluginCaller mPlugin;
    // Strings in allocations of their own, so that pointers to their characters survive the growth
    // of the vector.
    std::vector<std::unique_ptr<std::u16string>> mPaths;
    std::vector<OpenedFile> mOpened;
};

fs::path* OpenFileTest::sFolder = nullptr;

// Two seconds at 25 fps, that is 50 frames.
constexpr const char* kVideo = "-f lavfi -i testsrc=size=160x120:rate=25:duration=2";
// A rate that is no whole number, to show that the importer keeps it as a fraction and does not
// round it to 30.
constexpr const char* kNTSCVideo = "-f lavfi -i testsrc=size=176x144:rate=30000/1001:duration=2";
// Two seconds at 48000 Hz, that is 96000 samples before any resampling by the output options.
constexpr const char* kTone = "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=2";

struct FormatCase
{
    // The extension also tells ffmpeg which container to write.
    const char* mName;
    // Points into a string that FormatCases keeps for the whole run.
    const char* mArguments;
    bool mHasVideo;
    bool mHasAudio;
    bool mIsStill;
    /// Frames the header may miss by: containers without frame counts give their length as a time.
    int mFrameSlack;
};

// Puts the inputs in front of the output options, since ffmpeg applies options to the file that
// follows them.
std::string Arguments(const std::string& inInputs, const std::string& inOutput)
{
    return inInputs + " " + inOutput;
}

const std::vector<FormatCase>& FormatCases()
{
    // Built once, at the first call, and shared by the tests, some of which pick entries by index:
    // 0 is the H.264 movie, 7 the WAV, 8 the AIFF and 14 the JPEG. Inserting a row in the middle
    // changes what those tests open.
    static const std::vector<FormatCase> sCases = [] {
        const std::string movie = std::string(kVideo) + " " + kTone;
        const std::string ntsc = std::string(kNTSCVideo) + " " + kTone;
        // Static because the cases keep pointers to the characters of these strings. It must not
        // be changed after the table below is built, and its order has to match the rows there.
        static std::vector<std::string> arguments = {
            Arguments(movie, "-c:v libx264 -preset ultrafast -c:a aac -ac 2"),
            Arguments(ntsc, "-c:v libx264 -preset ultrafast -c:a pcm_s16le"),
            Arguments(movie, "-c:v mpeg2video -c:a pcm_s16le -ar 48000"),
            Arguments(movie, "-c:v mpeg4 -c:a flac -ac 2"),
            Arguments(movie, "-c:v mpeg4 -c:a mp3 -ar 44100"),
            Arguments(movie, "-c:v mpeg2video -c:a mp2"),
            Arguments(movie, "-c:v mpeg2video -c:a mp2"),
            Arguments(kTone, "-c:a pcm_s16le -ar 44100"),
            Arguments(kTone, "-c:a pcm_s24be -ac 2"),
            Arguments(kTone, "-c:a mp3 -ar 44100 -ac 2"),
            Arguments(kTone, "-c:a aac -ac 2"),
            Arguments(kTone, "-c:a flac -ar 96000 -ac 2"),
            Arguments(kTone, "-c:a libvorbis -ac 2"),
            "-f lavfi -i testsrc=size=64x48 -frames:v 1 -pix_fmt rgba",
            // Larger than FFmpeg's first look at a file, which then guesses by the name alone.
            "-f lavfi -i testsrc=size=320x240 -frames:v 1",
            "-f lavfi -i testsrc=size=64x48 -frames:v 1",
        };
        // Row n takes arguments[n]. The four containers with a slack of 1 may be one frame off;
        // the others have to match to the frame.
        return std::vector<FormatCase>{
            {"clip.mp4", arguments[0].c_str(), true, true, false, 0},
            {"clip.mov", arguments[1].c_str(), true, true, false, 0},
            {"clip.mxf", arguments[2].c_str(), true, true, false, 0},
            {"clip.mkv", arguments[3].c_str(), true, true, false, 1},
            {"clip.avi", arguments[4].c_str(), true, true, false, 1},
            {"clip.mpg", arguments[5].c_str(), true, true, false, 1},
            {"clip.ts", arguments[6].c_str(), true, true, false, 1},
            {"tone.wav", arguments[7].c_str(), false, true, false, 0},
            {"tone.aiff", arguments[8].c_str(), false, true, false, 0},
            {"tone.mp3", arguments[9].c_str(), false, true, false, 0},
            {"tone.m4a", arguments[10].c_str(), false, true, false, 0},
            {"tone.flac", arguments[11].c_str(), false, true, false, 0},
            {"tone.ogg", arguments[12].c_str(), false, true, false, 0},
            {"still.png", arguments[13].c_str(), true, false, true, 0},
            {"still.jpg", arguments[14].c_str(), true, false, true, 0},
            {"still.tif", arguments[15].c_str(), true, false, true, 0},
        };
    }();
    return sCases;
}

TEST_F(OpenFileTest, ReportsWhatFFprobeFindsInEachFormat)
{
    for (const FormatCase& format : FormatCases())
    {
        SCOPED_TRACE(format.mName);
        const fs::path file = Make(format.mName, format.mArguments);
        // Make does not report a failure of ffmpeg, for example a missing encoder, so the file is
        // checked before the importer is blamed.
        ASSERT_TRUE(fs::exists(file)) << "ffmpeg could not make the file";

        OpenedFile& opened = Open(file);
        ASSERT_EQ(opened.mResult, kImpErrNone);
        EXPECT_NE(opened.mFileReference, -1);
        imFileInfoRec8 info;
        ASSERT_EQ(Info(opened, 0, info), kImpErrNone) << "a plain file has one stream group";
        EXPECT_EQ(Value(info.hasVideo) != 0, format.mHasVideo);
        EXPECT_EQ(Value(info.hasAudio) != 0, format.mHasAudio);
        EXPECT_EQ(Value(info.isStill) != 0, format.mIsStill);

        if (format.mHasVideo)
        {
            const auto judge = Probe(file, "v:0", "width,height,avg_frame_rate,r_frame_rate,nb_read_frames");
            EXPECT_EQ(std::to_string(Value(info.width)), judge.at("width"));
            EXPECT_EQ(std::to_string(Value(info.height)), judge.at("height"));
            // Takes the text out and frees the string in the record in one step.
            const std::optional<std::string> description = ML::SDKString::FindAndDeallocate(&info.codecDescription);
            EXPECT_TRUE(description && !description->empty()) << "the codec is described";
            if (!format.mIsStill)
            {
                // Both are checked with an ASSERT since the lines below divide by them.
                ASSERT_GT(Value(info.vidScale), 0);
                ASSERT_GT(Value(info.vidSampleSize), 0);
                // The quotient is compared and not the two numbers, as 25/1 and 25000/1000 are the
                // same rate. The tolerance is tight enough to tell 30000/1001 from a rounded
                // 29.97, which differ by about 0.00003.
                EXPECT_NEAR(double(Value(info.vidScale)) / Value(info.vidSampleSize), RateOf(judge.at("r_frame_rate")),
                            1e-9);
                // Checked before the division below, which would silently drop a part of a frame.
                EXPECT_EQ(Value(info.vidDuration) % Value(info.vidSampleSize), 0) << "a whole number of frames";
                const long frames = std::atol(judge.at("nb_read_frames").c_str());
                const auto counted = Value(info.vidDuration) / Value(info.vidSampleSize);
                // For 50 counted frames a slack of 1 accepts 49 to 51, and a slack of 0 just 50.
                EXPECT_NEAR(counted, frames, format.mFrameSlack);
            }
        }
        if (format.mHasAudio)
        {
            const auto judge = Probe(file, "a:0", "sample_rate,channels,duration");
            const double rate = std::atof(judge.at("sample_rate").c_str());
            EXPECT_EQ(std::to_string(Value(info.numChannels)), judge.at("channels"));
            EXPECT_EQ(Value(info.sampleRate), float(rate));
            // Encoders pad their last packet and note a delay at the start: a few packets' worth either way.
            // Matroska keeps the length of the whole file only.
            const std::string duration = judge.at("duration") != "N/A" ? judge.at("duration") : FormatDuration(file);
            const double seconds = std::atof(duration.c_str());
            // The tolerance is a twentieth of a second: at 48000 Hz the 96000 samples may be off
            // by 2400.
            EXPECT_NEAR(double(Value(info.audDuration)), seconds * rate, 0.05 * rate);
        }
    }
}

/// Bytes that the calling thread has read from files so far.
std::int64_t BytesReadByThisThread()
{
    // The counter covers read calls of this one thread, including data served from the system's
    // cache, so a file that ffmpeg has just written counts in full. Without such a counter the
    // result is -1.
    std::ifstream counters("/proc/thread-self/io");
    std::string name;
    std::int64_t value = 0;
    // The file consists of pairs of a name with a colon and a number, so reading two items at a
    // time stays in step.
    while (counters >> name >> value)
        if (name == "rchar:")
            return value;
    return -1;
}

TEST_F(OpenFileTest, TrustsAWholeHeaderAndDecodesNothing)
{
    // Frames of noise do not compress: each is far larger than a header, so a look at the first frame shows.
    const std::string noise = "-f lavfi -i 'nullsrc=size=1280x720:rate=25:duration=0.12,geq=lum=random(1)*255:cb=128:"
                              "cr=128' -f lavfi -i sine=sample_rate=48000:duration=0.12";
    struct Case
    {
        const char* mName;
        const char* mCodings;
    };
    const Case cases[] = {
        {"noise.mov", "-c:v mjpeg -q:v 1 -c:a pcm_s16le"},
        {"noise.mp4", "-c:v mjpeg -q:v 1 -c:a aac"},
        {"noise.mkv", "-c:v mjpeg -q:v 1 -c:a pcm_s16le"},
        // Frame rate and audio length are in the header, but not where FFmpeg looks for them.
        {"noise.avi", "-c:v mjpeg -q:v 1 -c:a pcm_s16le"},
    };
    // Without the counter both readings would be -1, their difference 0, and the limit below would
    // be met without proving anything.
    ASSERT_GE(BytesReadByThisThread(), 0) << "the system counts no reads";
    for (const Case& format : cases)
    {
        SCOPED_TRACE(format.mName);
        const fs::path file = Make(format.mName, noise + " " + format.mCodings);
        const auto judge = Probe(file, "v:0", "nb_read_frames");
        // Checked first because at() would throw on a missing key and the next statement divides
        // by the value.
        ASSERT_EQ(judge.count("nb_read_frames"), 1u);
        // The whole file shared out over its frames, so it includes a little audio and header.
        // That is exact enough for a limit of half a frame.
        const std::int64_t frameSize =
            static_cast<std::int64_t>(fs::file_size(file)) / std::atol(judge.at("nb_read_frames").c_str());

        // Taken after ffmpeg and ffprobe have run, so that just the open and the information call
        // lie between the two readings.
        const std::int64_t before = BytesReadByThisThread();
        OpenedFile& opened = Open(file);
        ASSERT_EQ(opened.mResult, kImpErrNone);
        imFileInfoRec8 info;
        ASSERT_EQ(Info(opened, 0, info), kImpErrNone);
        const std::int64_t read = BytesReadByThisThread() - before;
        ML::SDKString::Deallocate(info.codecDescription);
        // Reading even the first picture would exceed half a frame, while a header stays far below
        // it.
        EXPECT_LT(read, frameSize / 2) << "the importer read media to learn what the header says";
        EXPECT_EQ(Value(info.width), 1280);
        EXPECT_EQ(Value(info.vidScale), 25);
        // 0.12 s at 25 fps is 3 frames.
        EXPECT_EQ(Value(info.vidDuration) / Value(info.vidSampleSize), 3);
        // 0.12 s is 5760 samples, and 1440 either way are accepted: the padding of an AAC packet
        // weighs more in so short a file.
        EXPECT_NEAR(double(Value(info.audDuration)), 0.12 * 48000, 0.03 * 48000);
    }
}

/// A copy of the first inBytes bytes of inFile.
fs::path CutShort(const fs::path& inFile, const fs::path& inCopy, std::uintmax_t inBytes)
{
    // The cut is made on a copy, so that the original stays whole for the other tests that share
    // it. A size beyond the file's own would lengthen the copy with zeros.
    fs::copy_file(inFile, inCopy, fs::copy_options::overwrite_existing);
    fs::resize_file(inCopy, inBytes);
    return inCopy;
}

TEST_F(OpenFileTest, EachKindOfBadFileGetsItsOwnError)
{
    const fs::path movie = Make("clip.mp4", FormatCases()[0].mArguments);
    const fs::path tone = Make("tone.aiff", FormatCases()[8].mArguments);
    // The faststart flag moves the header in front of the media, so that cutting the file in half
    // removes media and leaves the header, the opposite of the plain movie.
    const fs::path fastStart =
        Make("faststart.mp4", std::string(kVideo) + " " + kTone + " -c:v mpeg4 -c:a aac -movflags +faststart");
    std::ofstream(*sFolder / "empty.mp4").close();
    std::ofstream(*sFolder / "notes.mp4") << "These are notes, not a movie.\n";
    fs::create_directories(*sFolder / "folder.mp4");
    // A named pipe that has the name of a movie; no program ever writes to it.
    mkfifo((*sFolder / "pipe.mp4").c_str(), 0600);

    struct BadFile
    {
        const char* mWhat;
        std::u16string mPath;
        std::int32_t mError;
    };
    // The damaged copies are made while this table is being built, before the first case is
    // opened. The three cut files show the difference in the expected errors: a lost header is a
    // bad header, while a whole header over missing media is an unreadable file.
    const BadFile cases[] = {
        {"a missing file", HostPath(*sFolder / "missing.mp4"), kImpErrFileReadFailed},
        {"a folder", HostPath(*sFolder / "folder.mp4"), kImpErrFileReadFailed},
        // Opening a pipe would wait for a writer that never comes.
        {"a pipe", HostPath(*sFolder / "pipe.mp4"), kImpErrFileReadFailed},
        {"an empty file", HostPath(*sFolder / "empty.mp4"), kImpErrBadHeader},
        {"a text file", HostPath(*sFolder / "notes.mp4"), kImpErrBadHeader},
        // The header of this movie is at its end and is lost with it.
        {"a movie cut before its header", HostPath(CutShort(movie, *sFolder / "cut.mp4", fs::file_size(movie) / 2)),
         kImpErrBadHeader},
        // The header is whole, but it indexes media that is no longer there.
        {"a movie cut after its header",
         HostPath(CutShort(fastStart, *sFolder / "cutfast.mp4", fs::file_size(fastStart) / 2)), kImpErrUnreadableFile},
        // Its header still counts the samples that were cut off.
        {"uncompressed audio cut short", HostPath(CutShort(tone, *sFolder / "cut.aiff", fs::file_size(tone) / 2)),
         kImpErrUnreadableFile},
        {"a URL of another protocol", u"http://localhost/clip.mp4", kImpErrUnsupported},
        {"a file URL of another machine", u"file://server/clip.mp4", kImpErrUnsupported},
        {"an empty path", u"", kImpErrUnsupported},
    };
    for (const BadFile& bad : cases)
    {
        SCOPED_TRACE(bad.mWhat);
        OpenedFile& file = Open(bad.mPath);
        // A refused open has to give back its error and leave the private data null and the
        // reference at -1. A host that looked at either would otherwise take the file as open.
        EXPECT_EQ(file.mResult, bad.mError);
        EXPECT_EQ(file.mPrivateData, nullptr);
        EXPECT_EQ(file.mFileReference, -1);
    }
}

TEST_F(OpenFileTest, RefusesStreamGroupsAndPrivateDataThatDoNotExist)
{
    const fs::path movie = Make("clip.mp4", FormatCases()[0].mArguments);
    // Groups count from 0, so index 1 asks for a second one. The same error is expected below when
    // the file is open and its information is asked for with that index.
    EXPECT_EQ(Open(movie, 1).mResult, kImpErrNoMedia) << "a plain file has one stream group";

    OpenedFile& file = Open(movie);
    ASSERT_EQ(file.mResult, kImpErrNone);
    imFileInfoRec8 info;
    EXPECT_EQ(Info(file, 1, info), kImpErrNoMedia);

    // A valid address that the plug-in did not hand out. It has to be refused by comparing it with
    // the known files, not by reading what lies behind it.
    int notAFile = 0;
    // Made by hand and not through Open, so TearDown does not try to close it.
    OpenedFile stranger{kImpErrNone, 7, &notAFile};
    EXPECT_EQ(Info(stranger, 0, info), kImpErrFileNotOpen);
    EXPECT_EQ(mPlugin.Call(kImpSelQuietFile, &stranger.mFileReference, &notAFile), kImpErrFileNotOpen);
    EXPECT_EQ(mPlugin.Call(kImpSelCloseFile, &stranger.mFileReference, &notAFile), kImpErrFileNotOpen);
}

// The file holds a video and two tones, the second at 44100 Hz and reduced to one channel. Rate
// and channel count thereby show which tone a group carries.
TEST_F(OpenFileTest, GivesEachFurtherStreamAGroupOfItsOwn)
{
    const fs::path file =
        Make("two tones.mkv", std::string(kVideo) + " " + kTone +
                                  " -f lavfi -i sine=frequency=880:sample_rate=44100:duration=2 -map 0 -map 1 -map 2 "
                                  "-c:v mpeg4 -c:a flac -ac:a:1 1");
    OpenedFile& main = Open(file);
    ASSERT_EQ(main.mResult, kImpErrNone);
    imFileInfoRec8 info;
    // This result is a success that also says there is a further group. The host goes on to the
    // next index until it gets kImpErrNone.
    ASSERT_EQ(Info(main, 0, info), kImpErrMoreStreamGroups);
    EXPECT_TRUE(Value(info.hasVideo) && Value(info.hasAudio));
    EXPECT_EQ(Value(info.sampleRate), 48000.0f);
    // Freed here because the next call of Info clears the record, and the pointer with it.
    ML::SDKString::Deallocate(info.codecDescription);

    // This Open may move the entries of mOpened, so main is not used from here on.
    OpenedFile& further = Open(file, 1);
    ASSERT_EQ(further.mResult, kImpErrNone);
    ASSERT_EQ(Info(further, 1, info), kImpErrNone) << "the last group";
    EXPECT_FALSE(Value(info.hasVideo));
    EXPECT_TRUE(Value(info.hasAudio));
    EXPECT_EQ(Value(info.sampleRate), 44100.0f);
    EXPECT_EQ(Value(info.numChannels), 1);
}

// The picture is stored in the song as a video stream marked as attached. Expecting kImpErrNone
// for group 0 also shows that it is not offered as a second group.
TEST_F(OpenFileTest, CoverArtIsNoVideo)
{
    const fs::path cover = Make("cover.png", "-f lavfi -i testsrc=size=64x64 -frames:v 1");
    const fs::path song = Make("song.mp3", std::string(kTone) + " -i " + Quoted(cover) +
                                               " -map 0 -map 1 -c:a mp3 -c:v png -disposition:v attached_pic");
    OpenedFile& file = Open(song);
    ASSERT_EQ(file.mResult, kImpErrNone);
    imFileInfoRec8 info;
    ASSERT_EQ(Info(file, 0, info), kImpErrNone) << "the picture is not a group either";
    EXPECT_FALSE(Value(info.hasVideo));
    EXPECT_TRUE(Value(info.hasAudio));
}

TEST_F(OpenFileTest, OpensNamesWithSpacesForeignLettersAndTheLongestLength)
{
    const fs::path tone = Make("tone.wav", FormatCases()[7].mArguments);
    // 246 letters and the four of the extension make 250 bytes, near the 255 that Linux file
    // systems commonly allow for one name.
    const std::string longName = std::string(246, 'n') + ".wav";
    ASSERT_EQ(longName.size(), 250u);
    // The last name is not valid UTF-8. Its bytes must survive the way to UTF-16 and back, or the
    // plug-in would look for a file of another name.
    const std::string names[] = {"a tone with spaces.wav", "Grüße – 音.wav", longName,
                                 std::string("latin1 \xE9t\xE9.wav") /* not UTF-8 */};
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        const fs::path copy = *sFolder / name;
        fs::copy_file(tone, copy, fs::copy_options::overwrite_existing);
        OpenedFile& file = Open(copy);
        ASSERT_EQ(file.mResult, kImpErrNone);
        imFileInfoRec8 info;
        EXPECT_EQ(Info(file, 0, info, HostPath(copy)), kImpErrNone);
        EXPECT_EQ(Value(info.numChannels), 1);
        // The path given in the access record has to come back whole, even for the longest name.
        EXPECT_EQ(std::u16string(info.mediaFileName), HostPath(copy)) << "the group's media file is the file itself";
        EXPECT_TRUE(ContentState(copy).has_value());
    }

    // The %20 has to be turned back into spaces. The file is the copy that the first pass of the
    // loop made, so this has to come after it.
    const std::u16string url = u"file://" + HostPath(*sFolder) + u"/a%20tone%20with%20spaces.wav";
    EXPECT_EQ(Open(url).mResult, kImpErrNone) << "a file URL of this machine";
}

TEST_F(OpenFileTest, QuietClosesTheFileAndKeepsWhatItLearnt)
{
    // The photo is opened apart from its demuxer (see the format table), and is closed apart from it.
    for (const fs::path& movie :
         {Make("clip.mp4", FormatCases()[0].mArguments), Make("still.jpg", FormatCases()[14].mArguments)})
    {
        SCOPED_TRACE(movie.filename().string());
        OpenedFile& file = Open(movie);
        ASSERT_EQ(file.mResult, kImpErrNone);
        imFileInfoRec8 opened;
        ASSERT_EQ(Info(file, 0, opened), kImpErrNone);
        ML::SDKString::Deallocate(opened.codecDescription);
        // Exactly one descriptor: a second one would show a handle that was opened and forgotten.
        EXPECT_EQ(DescriptorsOn(movie), 1);

        // The quiet also resets the reference to -1, while the private data stays valid for the
        // information and the reopening.
        ASSERT_EQ(mPlugin.Call(kImpSelQuietFile, &file.mFileReference, file.mPrivateData), kImpErrNone);
        EXPECT_EQ(file.mFileReference, -1);
        EXPECT_EQ(DescriptorsOn(movie), 0);
        imFileInfoRec8 quiet;
        ASSERT_EQ(Info(file, 0, quiet), kImpErrNone) << "the information outlives the handles";
        ML::SDKString::Deallocate(quiet.codecDescription);
        EXPECT_EQ(Value(quiet.vidDuration), Value(opened.vidDuration));
        EXPECT_EQ(Value(quiet.audDuration), Value(opened.audDuration));

        ImporterOpenRecord reopen{};
        const std::u16string path = HostPath(movie);
        reopen.path = path.c_str();
        // The private data tells the plug-in to open this file again instead of starting a new
        // one, and the same pointer has to come back.
        reopen.privateData = file.mPrivateData;
        ASSERT_EQ(mPlugin.Call(kImpSelOpenFile, &file.mFileReference, &reopen), kImpErrNone);
        EXPECT_EQ(Value(reopen.privateData), file.mPrivateData) << "the same file, reopened";
        EXPECT_NE(file.mFileReference, -1);
        EXPECT_EQ(DescriptorsOn(movie), 1);

        // Saved beforehand, because Close clears the field after a success.
        void* const closed = file.mPrivateData;
        ASSERT_EQ(Close(file), kImpErrNone);
        EXPECT_EQ(file.mFileReference, -1);
        EXPECT_EQ(DescriptorsOn(movie), 0);
        // This pointer was valid once. It has to be refused without being read, as the memory
        // behind it may be gone.
        OpenedFile stale{kImpErrNone, -1, closed};
        EXPECT_EQ(Info(stale, 0, opened), kImpErrFileNotOpen) << "a closed file's private data is not followed";
    }
}

// What was learnt of a file describes that file only: reopened after another program saved other media over it,
// it would read the new file's packets as the old streams and deliver wrong pictures, so the reopen is refused
// (the host's refresh then opens the file anew). A rewrite of the same media reopens.
TEST_F(OpenFileTest, AReopenRefusesAFileReplacedByMediaOfAnotherShape)
{
    const fs::path original = Make("shape.mp4", FormatCases()[0].mArguments);
    struct Case
    {
        const char* mName;
        std::string mArguments; // of the replacement
        std::int32_t mReopened;
    };
    // The first replacement copies the streams unchanged and adds a title, so the file's bytes
    // differ but its media does not. The second changes the picture size and the third has no
    // video at all.
    const Case cases[] = {
        {"the same media with a new title", "-i " + Quoted(original) + " -map 0 -c copy -metadata title=edited",
         kImpErrNone},
        {"media of another frame size",
         "-f lavfi -i testsrc=size=96x64:rate=25:duration=2 " + std::string(kTone) + " -c:v libx264 -c:a aac -ac 2",
         kImpErrReopenFailed},
        {"audio alone", std::string(kTone) + " -c:a aac -ac 2", kImpErrReopenFailed},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.mName);
        const fs::path movie = *sFolder / "replaced.mp4";
        // Each case starts from the original again, since the case before it replaced the file.
        fs::copy_file(original, movie, fs::copy_options::overwrite_existing);
        OpenedFile& file = Open(movie);
        ASSERT_EQ(file.mResult, kImpErrNone);
        ASSERT_EQ(mPlugin.Call(kImpSelQuietFile, &file.mFileReference, file.mPrivateData), kImpErrNone);

        // Written under another name and then renamed over the movie, as programs do when they
        // save. The rename takes the name away again, so the check that it exists proves that
        // ffmpeg made a new file in this pass.
        const fs::path replacement = *sFolder / "replacement.mp4";
        RunCommand("ffmpeg -v error -y " + test.mArguments + " " + Quoted(replacement) + " 2>&1");
        ASSERT_TRUE(fs::exists(replacement));
        fs::rename(replacement, movie);

        ImporterOpenRecord reopen{};
        const std::u16string path = HostPath(movie);
        reopen.path = path.c_str();
        reopen.privateData = file.mPrivateData;
        EXPECT_EQ(mPlugin.Call(kImpSelOpenFile, &file.mFileReference, &reopen), test.mReopened);
        EXPECT_EQ(DescriptorsOn(movie), test.mReopened == kImpErrNone ? 1 : 0) << "a refused file is left closed";
        // A refused reopen does not end the life of the private data: the close still has to
        // succeed.
        ASSERT_EQ(Close(file), kImpErrNone);
    }
}

TEST_F(OpenFileTest, ContentStateChangesWithEveryRewrite)
{
    const fs::path file = *sFolder / "state.bin";
    // Truncates and rewrites the file in place, so it stays the same file to the system. The
    // temporary stream is closed before setTime is called; a later flush would overwrite the
    // times.
    const auto write = [&](const char* inText) { std::ofstream(file, std::ios::binary | std::ios::trunc) << inText; };
    // The second is fixed and only the nanoseconds vary, so the test does not depend on the clock
    // or on how fast it runs.
    const auto setTime = [&](long inNanoseconds) {
        const timespec times[2] = {{1700000000, inNanoseconds}, {1700000000, inNanoseconds}};
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    };

    write("first");
    setTime(100000000);
    const auto first = ContentState(file);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->size(), 36u);
    EXPECT_EQ(ContentState(file), first) << "the same file keeps its state";

    write("again"); // the same size, within the same second
    setTime(200000000);
    // Both texts have five bytes and the times share their second; 0.1 s has become 0.2 s. A state
    // made of size and whole seconds would not have changed.
    const auto rewritten = ContentState(file);
    EXPECT_NE(rewritten, first);

    // Replaced by another file that has the same size and times.
    const fs::path other = *sFolder / "state.new";
    // Five bytes again, with the same times set below. What differs after the rename is the file
    // behind the name and its text, not its size or modification time.
    std::ofstream(other, std::ios::binary) << "third";
    const timespec times[2] = {{1700000000, 200000000}, {1700000000, 200000000}};
    ASSERT_EQ(utimensat(AT_FDCWD, other.c_str(), times, 0), 0);
    fs::rename(other, file);
    EXPECT_NE(ContentState(file), rewritten);

    // A path without a file is an error and has no state, rather than a state of its own.
    EXPECT_EQ(ContentState(*sFolder / "missing.bin"), std::nullopt);

    // It reads nothing of the file: not even a file that nobody may read stops it.
    fs::permissions(file, fs::perms::none);
    EXPECT_TRUE(ContentState(file).has_value());
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(OpenFileTest, GivesTheContainersCreationTimeInLocalTime)
{
    // The Z marks the time as UTC, and the half second is there to be dropped by the container.
    const fs::path movie =
        Make("dated.mov", std::string(kVideo) + " -c:v mpeg4 -metadata creation_time=2014-03-05T14:30:15.500000Z");
    OpenedFile& file = Open(movie);
    ASSERT_EQ(file.mResult, kImpErrNone);
    ImporterCreationDateTimeRecord record{};
    ASSERT_EQ(mPlugin.Call(kImpSelGetCreationDateTime, &record, file.mPrivateData), kImpErrNone);

    std::tm utc{};
    // The year counts from 1900 and the month from 0, so 114 and 2 stand for March 2014.
    utc.tm_year = 2014 - 1900;
    utc.tm_mon = 2;
    utc.tm_mday = 5;
    utc.tm_hour = 14;
    utc.tm_min = 30;
    utc.tm_sec = 15;
    // Read as UTC and then turned into the local zone of the machine, so the test holds in any
    // zone. One hour ahead of UTC, 14:30:15 has to be reported as 15:30:15.
    const std::time_t moment = timegm(&utc);
    std::tm local{};
    localtime_r(&moment, &local);
    EXPECT_EQ(Value(record.year), local.tm_year + 1900);
    EXPECT_EQ(Value(record.month), local.tm_mon + 1);
    EXPECT_EQ(Value(record.day), local.tm_mday);
    EXPECT_EQ(Value(record.hours), local.tm_hour);
    EXPECT_EQ(Value(record.minutes), local.tm_min);
    EXPECT_DOUBLE_EQ(Value(record.seconds), local.tm_sec) << "a QuickTime movie keeps whole seconds";

    // The reference named file must not be used after this Open, which may move the entries.
    OpenedFile& undated = Open(Make("tone.wav", FormatCases()[7].mArguments));
    ASSERT_EQ(undated.mResult, kImpErrNone);
    // This WAV was made without a date. The importer has to say so and not offer some other time
    // in its place.
    EXPECT_EQ(mPlugin.Call(kImpSelGetCreationDateTime, &record, undated.mPrivateData), kImpErrUnsupported);
}

TEST_F(OpenFileTest, FilesOpenOnSeveralThreadsAtOnce)
{
    const fs::path movie = Make("clip.mp4", FormatCases()[0].mArguments);
    const fs::path tone = Make("tone.wav", FormatCases()[7].mArguments);
    // Converted before the threads start, so that they share the strings for reading only.
    const std::u16string paths[] = {HostPath(movie), HostPath(tone)};
    // Counted atomically, as all four threads add to it.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    threads.reserve(4);
    for (int thread = 0; thread < 4; ++thread)
        threads.emplace_back([&, thread] {
            for (int round = 0; round < 10; ++round)
            {
                // The threads call the plug-in directly with local records, because Open adds to
                // mPaths and mOpened without a lock.
                ImporterOpenRecord record{};
                // Even and odd threads start on different files and swap each round: thread 0
                // takes the movie and then the tone, thread 1 the reverse. Two threads are thus
                // meant to be on each file at a time.
                record.path = paths[(thread + round) % 2].c_str();
                std::int64_t reference = -1;
                imFileInfoRec8 info{};
                ImporterFileAccessRecord access{};
                if (mPlugin.Call(kImpSelOpenFile, &reference, &record) != kImpErrNone)
                {
                    ++failures;
                    // Nothing was opened in this round, so there is nothing to ask or to close.
                    continue;
                }
                info.privateData = record.privateData;
                // The access record stays empty, since the file is found by its private data.
                // Movie and tone both have audio, so one check fits both.
                if (mPlugin.Call(kImpSelGetFileInfo, &access, &info) != kImpErrNone || !info.hasAudio)
                    ++failures;
                ML::SDKString::Deallocate(info.codecDescription);
                // Closed in the same round, so that opening and closing on one thread overlaps
                // with the work of the others.
                if (mPlugin.Call(kImpSelCloseFile, &reference, record.privateData) != kImpErrNone)
                    ++failures;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // Covers 4 threads of 10 rounds, 40 openings in all, and is read after the joins.
    EXPECT_EQ(failures.load(), 0);
}
} // namespace
