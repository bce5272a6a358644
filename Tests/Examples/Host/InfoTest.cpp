// `intakehub info`: what the library reads of real files of every format the shipped importer opens, judged by
// ffprobe; the same answers from the state records in a later process; files that do not open; and file names.
#include "HostRunner.h"

#include <boost/json.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
namespace json = boost::json;
using HostTests::HostTest;
using HostTests::Outcome;
using HostTests::Quoted;
using ::testing::HasSubstr;

constexpr std::int64_t kTicksPerSecond = 254016000000;

constexpr const char* kVideo = "-f lavfi -i testsrc=size=160x120:rate=25:duration=2";
constexpr const char* kNTSCVideo = "-f lavfi -i testsrc=size=176x144:rate=30000/1001:duration=2";
constexpr const char* kTone = "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=2";
constexpr const char* kPicture = "-f lavfi -i testsrc=size=64x48 -frames:v 1";

struct Format
{
    const char* mName;
    std::string mArguments;
};

std::vector<Format> Formats()
{
    const std::string movie = std::string(kVideo) + " " + kTone;
    const std::string ntsc = std::string(kNTSCVideo) + " " + kTone;
    return {
        {"clip.mp4", movie + " -c:v libx264 -preset ultrafast -c:a aac -ac 2"},
        {"clip.mov", ntsc + " -c:v libx264 -preset ultrafast -c:a pcm_s16le"},
        {"clip.mxf", movie + " -c:v mpeg2video -c:a pcm_s16le"},
        {"clip.mkv", movie + " -c:v mpeg4 -c:a flac -ac 2"},
        {"clip.avi", movie + " -c:v mpeg4 -c:a mp3 -ar 44100"},
        {"clip.mpg", movie + " -c:v mpeg2video -c:a mp2"},
        {"clip.ts", ntsc + " -c:v mpeg2video -c:a mp2"},
        {"tone.wav", std::string(kTone) + " -c:a pcm_s16le -ar 44100"},
        {"tone.aiff", std::string(kTone) + " -c:a pcm_s24be -ac 2"},
        {"tone.mp3", std::string(kTone) + " -c:a mp3 -ar 44100 -ac 2"},
        {"tone.m4a", std::string(kTone) + " -c:a aac -ac 2"},
        {"tone.flac", std::string(kTone) + " -c:a flac -ar 96000 -ac 6"},
        {"tone.ogg", std::string(kTone) + " -c:a libvorbis -ac 2"},
        {"still.png", std::string(kPicture) + " -pix_fmt rgba"},
        {"still.jpg", kPicture},
        {"still.tif", kPicture},
    };
}

class InfoTest : public HostTest
{
protected:
    /// The lines of `info --json`, by the path each names.
    static std::map<std::string, json::object> ByPath(const std::string& inOutput)
    {
        std::map<std::string, json::object> lines;
        std::istringstream stream(inOutput);
        for (std::string line; std::getline(stream, line);)
        {
            json::object object = json::parse(line).as_object();
            lines.emplace(std::string(object.at("path").as_string()), std::move(object));
        }
        return lines;
    }

    /// ffprobe's answers for the first stream of a kind ("v:0", "a:0"), by name. Of two answers of one name
    /// (a stream's duration, then the file's), the first that is known.
    std::map<std::string, std::string> Probe(const fs::path& inFile, const char* inStream, const char* inEntries)
    {
        std::map<std::string, std::string> values;
        const Outcome probed =
            Run("ffprobe -v error -count_frames -select_streams " + std::string(inStream) + " -show_entries " +
                inEntries + " -of default=noprint_wrappers=1 " + Quoted(inFile.string()));
        std::istringstream lines(probed.mOutput);
        for (std::string line; std::getline(lines, line);)
            if (const std::size_t equals = line.find('='); equals != std::string::npos)
            {
                std::string& value = values[line.substr(0, equals)];
                if (value.empty() || value == "N/A")
                    value = line.substr(equals + 1);
            }
        return values;
    }
};

/// Ticks a frame of a rate that ffprobe writes as "30000/1001".
std::int64_t TicksPerFrame(const std::string& inFraction)
{
    const std::size_t slash = inFraction.find('/');
    const double frames = std::atof(inFraction.substr(0, slash).c_str());
    const double seconds = slash == std::string::npos ? 1.0 : std::atof(inFraction.substr(slash + 1).c_str());
    return std::llround(static_cast<double>(kTicksPerSecond) * seconds / frames);
}

std::int64_t Number(const json::object& inObject, const char* inKey)
{
    return inObject.at(inKey).to_number<std::int64_t>();
}

/// A count of frames or samples in a length that ffprobe gives in seconds ("2.037551"), at inRate a second.
std::int64_t CountIn(const std::string& inSeconds, double inRate)
{
    return std::llround(std::atof(inSeconds.c_str()) * inRate);
}

TEST_F(InfoTest, AgreesWithFFprobeOnEveryFormatAndAgainFromTheRecordsInANewProcess)
{
    std::string files;
    for (const Format& format : Formats())
        files += " " + Quoted(Make(format.mName, format.mArguments).string());

    const Outcome first = Run("HOST info --json" + files);
    ASSERT_EQ(first.mStatus, 0) << first.mErrors;
    const auto lines = ByPath(first.mOutput);
    for (const Format& format : Formats())
    {
        SCOPED_TRACE(format.mName);
        const fs::path file = mScratch / format.mName;
        ASSERT_EQ(lines.count(file.string()), 1u);
        const json::object& info = lines.at(file.string());
        EXPECT_EQ(Number(info, "startTicks"), 0) << "no file here carries a start time";
        const json::array& video = info.at("video").as_array();
        const json::array& audio = info.at("audio").as_array();

        // The display size: MXF stores MPEG-2's 160 x 120 as 160 x 128, which is not what a viewer shows.
        const auto pictures = Probe(file, "v:0", "stream=width,height,r_frame_rate,duration,nb_read_frames");
        ASSERT_EQ(video.size(), pictures.empty() ? 0u : 1u);
        if (!video.empty())
        {
            const json::object& stream = video[0].as_object();
            EXPECT_EQ(std::to_string(Number(stream, "width")), pictures.at("width"));
            EXPECT_EQ(std::to_string(Number(stream, "height")), pictures.at("height"));
            if (fs::path(format.mName).stem() == "still")
            {
                EXPECT_EQ(Number(stream, "ticksPerFrame"), 0) << "a still image has no rate";
                EXPECT_EQ(Number(stream, "frames"), 0);
            }
            else
            {
                const std::int64_t ticks = TicksPerFrame(pictures.at("r_frame_rate"));
                EXPECT_EQ(Number(stream, "ticksPerFrame"), ticks);
                // The length that the container gives, else (Matroska keeps none per stream) the frames counted.
                const std::string& duration = pictures.at("duration");
                const std::int64_t frames =
                    duration != "N/A"
                        ? CountIn(duration, static_cast<double>(kTicksPerSecond) / static_cast<double>(ticks))
                        : std::atoll(pictures.at("nb_read_frames").c_str());
                EXPECT_EQ(Number(stream, "frames"), frames);
            }
        }

        // The audio's own length, also beside video that lasts longer (the NTSC movies) or shorter (the MPEG ones).
        const auto sound = Probe(file, "a:0", "stream=sample_rate,channels,duration:format=duration");
        ASSERT_EQ(audio.size(), sound.count("sample_rate")) << "one audio stream where ffprobe finds one";
        if (!audio.empty())
        {
            const json::object& stream = audio[0].as_object();
            const std::int64_t rate = std::atoll(sound.at("sample_rate").c_str());
            EXPECT_EQ(Number(stream, "rate"), rate);
            EXPECT_EQ(std::to_string(Number(stream, "channels")), sound.at("channels"));
            EXPECT_EQ(Number(stream, "samples"), CountIn(sound.at("duration"), static_cast<double>(rate)));
        }
    }

    // A later process restores each file from its record and must describe it the same.
    const Outcome second = Run("HOST info --json" + files);
    ASSERT_EQ(second.mStatus, 0) << second.mErrors;
    EXPECT_EQ(second.mOutput, first.mOutput);
}

TEST_F(InfoTest, PrintsWhatAnEditorNeedsToKnow)
{
    Make("clip.mov", std::string(kNTSCVideo) + " " + kTone + " -c:v mpeg4 -c:a pcm_s16le -ac 2");
    Make("still.png", kPicture);
    const Outcome outcome = Run("cd '" + mScratch.string() + "' && HOST info clip.mov still.png");
    ASSERT_EQ(outcome.mStatus, 0) << outcome.mErrors;
    EXPECT_THAT(outcome.mOutput, HasSubstr("clip.mov\n  importer: "));
    EXPECT_THAT(outcome.mOutput, HasSubstr("  stream groups: 1\n    group 0: video 0, audio 0\n"));
    // 60 frames of 30000/1001 a second last 2.002 seconds; the sound beside them keeps its own two seconds.
    EXPECT_THAT(outcome.mOutput, HasSubstr("  video 0: 176 x 144, pixel aspect 1:1"));
    EXPECT_THAT(outcome.mOutput, HasSubstr(", 29.97 fps (8475667200 ticks a frame), 60 frames, 2.002 s, "));
    EXPECT_THAT(outcome.mOutput, HasSubstr("  audio 0: 2 channels, 48000 Hz, 96000 samples, 2.000 s\n"));
    EXPECT_THAT(outcome.mOutput, HasSubstr("still.png\n"));
    EXPECT_THAT(outcome.mOutput, HasSubstr("  video 0: 64 x 48, pixel aspect 1:1"));
    EXPECT_THAT(outcome.mOutput, HasSubstr(", a still image, progressive"));
    EXPECT_EQ(outcome.mErrors, "");
}

/// A copy of the first inBytes bytes of inFile.
void CutShort(const fs::path& inFile, const fs::path& inCopy, std::uintmax_t inBytes)
{
    fs::copy_file(inFile, inCopy, fs::copy_options::overwrite_existing);
    fs::resize_file(inCopy, inBytes);
}

TEST_F(InfoTest, NamesEachFileThatDoesNotOpenAndGoesOnWithTheRest)
{
    const fs::path movie = Make("clip.mp4", std::string(kVideo) + " " + kTone + " -c:v mpeg4 -c:a aac");
    const fs::path fastStart =
        Make("faststart.mp4", std::string(kVideo) + " " + kTone + " -c:v mpeg4 -c:a aac -movflags +faststart");
    CutShort(movie, mScratch / "cut.mp4", fs::file_size(movie) / 2);
    CutShort(fastStart, mScratch / "cutfast.mp4", fs::file_size(fastStart) / 2);
    const fs::path tone = Make("tone.aiff", std::string(kTone) + " -c:a pcm_s16be");
    CutShort(tone, mScratch / "cut.aiff", fs::file_size(tone) / 2);
    std::ofstream(mScratch / "empty.mp4").close();
    std::ofstream(mScratch / "notes.mp4") << "These are notes, not a movie.\n";
    std::ofstream(mScratch / "notes.txt") << "These are notes.\n";
    fs::create_directory(mScratch / "folder.mov");

    struct Case
    {
        const char* mName;
        const char* mError;
    };
    const Case cases[] = {
        {"missing.mp4", "there is no such file 0xA00F0003"},
        {"folder.mov", "this is a folder, not a media file 0xA00F0003"},
        {"empty.mp4", "the file is empty 0xA0070065"},
        {"notes.mp4", "the file is not media of a kind that its importer reads, or its header is damaged 0xA0070065"},
        // The header of this movie is at its end and is lost with it.
        {"cut.mp4", "the file is not media of a kind that its importer reads, or its header is damaged 0xA0070065"},
        // The header is whole, but it indexes media that is no longer there.
        {"cutfast.mp4", "the file is cut short or damaged: its media cannot be read 0xA0070066"},
        // The header still counts the samples that were cut off.
        {"cut.aiff", "the file is cut short or damaged: its media cannot be read 0xA0070066"},
        {"notes.txt", "no importer opens files of this kind 0xA0070064"},
    };
    std::string line = "cd '" + mScratch.string() + "' && HOST info";
    for (const Case& bad : cases)
        line += std::string(" ") + bad.mName;
    line += " clip.mp4";

    // The second run meets the failure records of the first and must answer the same.
    for (const char* run : {"first run", "second run"})
    {
        SCOPED_TRACE(run);
        const Outcome outcome = Run(line);
        EXPECT_EQ(outcome.mStatus, 1);
        EXPECT_THAT(outcome.mOutput, HasSubstr("clip.mp4\n  importer: ")) << "the good file is still done";
        std::istringstream errors(outcome.mErrors);
        for (const Case& bad : cases)
        {
            std::string error;
            std::getline(errors, error);
            EXPECT_EQ(error, std::string("intakehub: ") + bad.mName + ": " + bad.mError);
        }
        std::string rest;
        std::getline(errors, rest);
        EXPECT_EQ(rest, "") << "one line for each file";
    }

    // Mended files open: a failure that was recorded does not outlive the file it was about.
    for (const char* name : {"empty.mp4", "cut.mp4", "cutfast.mp4"})
        fs::copy_file(movie, mScratch / name, fs::copy_options::overwrite_existing);
    const Outcome mended = Run("cd '" + mScratch.string() + "' && HOST info empty.mp4 cut.mp4 cutfast.mp4");
    EXPECT_EQ(mended.mStatus, 0) << mended.mErrors;
    EXPECT_THAT(mended.mOutput, HasSubstr("cutfast.mp4\n  importer: "));
}

TEST_F(InfoTest, OpensNamesWithSpacesForeignLettersQuotesAndTheLongestLength)
{
    const fs::path tone = Make("tone.wav", std::string(kTone) + " -c:a pcm_s16le");
    const std::string longName = std::string(246, 'n') + ".wav";
    ASSERT_EQ(longName.size(), 250u);
    const std::string names[] = {"a tone with spaces.wav", "Grüße – 音.wav", "say \"hi\" \\ 'there'.wav", longName};
    std::string files;
    for (const std::string& name : names)
    {
        fs::copy_file(tone, mScratch / name);
        files += " " + Quoted((mScratch / name).string());
    }
    for (const char* run : {"first run", "second run"})
    {
        SCOPED_TRACE(run);
        const Outcome outcome = Run("HOST info --json" + files);
        ASSERT_EQ(outcome.mStatus, 0) << outcome.mErrors;
        const auto lines = ByPath(outcome.mOutput);
        for (const std::string& name : names)
        {
            SCOPED_TRACE(name);
            ASSERT_EQ(lines.count((mScratch / name).string()), 1u) << "the name comes back as it was given";
            const json::array& audio = lines.at((mScratch / name).string()).at("audio").as_array();
            ASSERT_EQ(audio.size(), 1u);
            EXPECT_EQ(Number(audio[0].as_object(), "rate"), 48000);
        }
    }

    // A name that is not UTF-8, as an older file system may hold: its bytes come back as the escapes that stand
    // for them.
    const std::string latin1 = "latin1 \xE9t\xE9.wav";
    fs::copy_file(tone, mScratch / latin1);
    for (const char* run : {"first run", "second run"})
    {
        SCOPED_TRACE(run);
        const Outcome outcome = Run("HOST info --json " + Quoted((mScratch / latin1).string()));
        ASSERT_EQ(outcome.mStatus, 0) << outcome.mErrors;
        EXPECT_THAT(outcome.mOutput, HasSubstr("/latin1 \\udce9t\\udce9.wav\",\"startTicks\":"));
    }
}
} // namespace
