// The FFmpeg importer's audio: every sample as ffmpeg's own float decode of the whole file gives it (the encoder's
// priming dropped), read in order or at any position, and the label of each channel.
#include "PluginCaller.h"

#include "Core/Text.h"
#include "Plugin/ImporterPlugin.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using FFmpegImporterTests::PluginCaller;

// Hands on a field of a record as a copy. The records are packed, and the GoogleTest macros bind
// their arguments to references, which a packed field does not allow.
template <class T>
T Value(T inValue)
{
    return inValue;
}

std::string Quoted(const fs::path& inPath)
{
    std::string quoted = "'";
    // A single quote cannot be escaped inside single quotes, so each one closes the text, adds an
    // escaped quote and opens it again: it's.wav becomes 'it'\''s.wav'.
    for (const char letter : inPath.string())
        quoted += letter == '\'' ? std::string("'\\''") : std::string(1, letter);
    return quoted + "'";
}

// Gives the standard output of the command byte for byte. The exit status is not looked at, and a
// pipe that cannot be opened gives an empty text, so a failure shows only in what came back.
std::string RunCommand(const std::string& inCommand)
{
    std::string output;
    if (FILE* pipe = popen(inCommand.c_str(), "r"))
    {
        char buffer[65536];
        while (const std::size_t read = fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, read);
        pclose(pipe);
    }
    return output;
}

/// ffmpeg's decode of the whole first audio stream: 32-bit float samples, channels interleaved.
struct Decode
{
    std::vector<float> mSamples;
    std::uint32_t mChannels = 0;

    // Whole frames only: 7 samples in 2 channels are 3 frames. Zero channels give 0 instead of a
    // division by zero.
    std::int64_t Frames() const { return mChannels ? static_cast<std::int64_t>(mSamples.size() / mChannels) : 0; }
    float At(std::int64_t inFrame, std::uint32_t inChannel) const
    {
        // Frame 3 of channel 1 in stereo is sample 3 x 2 + 1 = 7. The index is not checked, so
        // inFrame has to be below Frames().
        return mSamples[static_cast<std::size_t>(inFrame) * mChannels + inChannel];
    }
};

// The raw output has no header and so no channel count: inChannels, which the tests take from the
// plug-in, decides how the samples are split into frames.
Decode DecodeWithFFmpeg(const fs::path& inFile, std::uint32_t inChannels)
{
    const std::string bytes =
        RunCommand("ffmpeg -nostdin -v error -i " + Quoted(inFile) + " -map 0:a:0 -f f32le -acodec pcm_f32le -");
    Decode decode;
    decode.mChannels = inChannels;
    // The division drops an incomplete sample at the end. The bytes are then copied unchanged,
    // which relies on the machine's floats being little-endian like f32le.
    decode.mSamples.resize(bytes.size() / sizeof(float));
    std::memcpy(decode.mSamples.data(), bytes.data(), decode.mSamples.size() * sizeof(float));
    return decode;
}

/// Planes for one read, as the host hands them to the plug-in.
struct Planes
{
    // The 99 is neither silence nor within full scale, so a sample that the plug-in leaves
    // unwritten in fresh planes cannot pass for a right one.
    Planes(std::uint32_t inChannels, std::uint32_t inFrames)
        : mData(inChannels, std::vector<float>(inFrames, 99.0f)), mPointers(inChannels)
    {
        // The pointers lead into the vectors of mData, so mData must not be resized, and a copied
        // Planes would still point at the samples of the first.
        for (std::uint32_t channel = 0; channel < inChannels; ++channel)
            mPointers[channel] = mData[channel].data();
    }
    std::vector<std::vector<float>> mData;
    std::vector<float*> mPointers;
};

// The test files live in one folder shared by the whole suite, while the plug-in caller, private
// data, channel count and length belong to a single test. Open fills the last three, and Read and
// Matches depend on them, so it comes first. One file is open at a time, and mPrivateData is null
// when none is.
class AudioReadTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0)
            return;
        // mkdtemp needs the six X at the end and writes the chosen name over them in place. If it
        // fails, sFolder stays null and the tests are skipped as they are without ffmpeg.
        std::string folder = (fs::temp_directory_path() / "ffmpeg-audio-XXXXXX").string();
        if (mkdtemp(folder.data()))
            sFolder = new fs::path(folder);
    }
    static void TearDownTestSuite()
    {
        if (!sFolder)
            return;
        std::error_code ignored;
        // The overload with an error code does not throw when the folder cannot be removed.
        fs::remove_all(*sFolder, ignored);
        delete sFolder;
        sFolder = nullptr;
    }

    void SetUp() override
    {
        if (!sFolder)
            GTEST_SKIP() << "ffmpeg makes and judges the files of these tests, and it is not installed";
        ASSERT_TRUE(mPlugin.IsLoaded()) << mPlugin.LoadError();
        ImporterCapabilities capabilities{};
        ASSERT_EQ(mPlugin.Call(kImpSelInit, &capabilities), kImpInitCacheable);
    }

    void TearDown() override
    {
        // Closes the file of a test that stopped at a failed ASSERT or that leaves closing to this
        // place. Tests that close a file themselves set mPrivateData to null, or it would be
        // closed twice.
        if (mPrivateData)
            mPlugin.Call(kImpSelCloseFile, &mFileReference, mPrivateData);
    }

    /// A file of a tone in each channel (a different level in each, so that channels cannot be swapped unseen),
    /// encoded with the given options; made once per test program.
    static fs::path Make(const std::string& inName, const std::string& inLayout, double inSeconds,
                         const std::string& inOptions)
    {
        fs::path file = *sFolder / inName;
        // A file is known by its name alone, so another length, layout or option needs another
        // name, or the file of an earlier test would be used.
        if (!fs::exists(file))
        {
            // A 440 Hz tone and noise are mixed into one channel, which pan then copies to every
            // channel at its own level. The double quotes keep the shell from acting on the bars,
            // and on the parentheses of 5.1(side).
            const std::string source =
                "-f lavfi -i \"sine=frequency=440:sample_rate=44100:duration=" + std::to_string(inSeconds) +
                "\" -f lavfi -i \"anoisesrc=r=44100:a=0.2:d=" + std::to_string(inSeconds) +
                "\" -filter_complex \"[0][1]amix=inputs=2," + "aformat=channel_layouts=mono,pan=" + inLayout + "|" +
                Pan(inLayout) + "\"";
            RunCommand("ffmpeg -nostdin -v error -y " + source + " " + inOptions + " " + Quoted(file) + " 2>&1");
        }
        return file;
    }

    static std::string Pan(const std::string& inLayout)
    {
        // Any layout not named here counts as six channels, which fits 5.1 and 5.1(side).
        const int channels = inLayout == "mono" ? 1 : inLayout == "stereo" ? 2 : inLayout == "7.1" ? 8 : 6;
        std::string gains;
        // For stereo this gives c0=1.000000*c0|c1=0.900000*c0. The eighth channel of 7.1 still
        // gets 0.3, so no channel is silent.
        for (int channel = 0; channel < channels; ++channel)
            gains +=
                (channel ? "|c" : "c") + std::to_string(channel) + "=" + std::to_string(1.0 - 0.1 * channel) + "*c0";
        return gains;
    }

    /// Opens the file and reads its information; the channel count and length.
    void Open(const fs::path& inFile)
    {
        // Kept in a member because reopening after kImpSelQuietFile needs the same path again.
        mPath = noxcore::utility::UTF8to16(inFile.string());
        ImporterOpenRecord record{};
        record.path = mPath.c_str();
        record.fileReference = -1;
        ASSERT_EQ(mPlugin.Call(kImpSelOpenFile, &mFileReference, &record), kImpErrNone) << inFile;
        // Stored before the next checks, so that TearDown closes the file if one of them fails.
        mPrivateData = record.privateData;
        imFileInfoRec8 info{};
        info.privateData = mPrivateData;
        ImporterFileAccessRecord access{};
        access.fileReference = mFileReference;
        ASSERT_GE(mPlugin.Call(kImpSelGetFileInfo, &access, &info), 0);
        ASSERT_EQ(Value(info.hasAudio), 1);
        mChannels = static_cast<std::uint32_t>(Value(info.numChannels));
        mLength = Value(info.audDuration);
    }

    // A position of -1 goes on where the last read ended. ioPlanes needs mChannels planes of at
    // least inFrames samples.
    std::int32_t Read(std::int64_t inPosition, Planes& ioPlanes, std::uint32_t inFrames)
    {
        ImporterAudioReadRecord record{};
        record.position = inPosition;
        record.frameCount = inFrames;
        record.buffers = ioPlanes.mPointers.data();
        record.privateData = mPrivateData;
        return mPlugin.Call(kImpSelReadAudio, &mFileReference, &record);
    }

    /// How many samples of a read differ from the decode (silence past the stream's length), with the first.
    ::testing::AssertionResult Matches(const Decode& inDecode, std::int64_t inPosition, const Planes& inPlanes,
                                       std::uint32_t inFrames) const
    {
        std::int64_t wrong = 0;
        std::string first;
        // The shorter length is the limit: it keeps At inside the decode, and from there on zeros
        // are expected.
        const std::int64_t end = std::min(mLength, inDecode.Frames());
        for (std::uint32_t channel = 0; channel < mChannels; ++channel)
            for (std::uint32_t frame = 0; frame < inFrames; ++frame)
            {
                const std::int64_t at = inPosition + frame;
                const float expected = at < end ? inDecode.At(at, channel) : 0.0f;
                const float got = inPlanes.mData[channel][frame];
                // The comparison is exact, with no tolerance. wrong++ is reached only for a sample
                // that differs, so all of these are counted and only the first is described: the
                // earliest one in the lowest channel that has any.
                if (got != expected && wrong++ == 0)
                    first = "sample " + std::to_string(at) + " of channel " + std::to_string(channel) + ": " +
                            std::to_string(got) + " for " + std::to_string(expected);
            }
        if (wrong == 0)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << wrong << " samples differ from " << inPosition << " on; first " << first;
    }

    static fs::path* sFolder;
    PluginCaller mPlugin;
    std::u16string mPath;
    std::int64_t mFileReference = -1;
    void* mPrivateData = nullptr;
    std::uint32_t mChannels = 0;
    std::int64_t mLength = 0;
};

fs::path* AudioReadTest::sFolder = nullptr;

struct FormatCase
{
    const char* mName;
    const char* mLayout;
    const char* mOptions;
};

// The test of positions picks rows 1, 4, 7 and 10, the stereo ones, by index; a row put in between
// would change what it reads.
constexpr FormatCase kFormats[] = {
    {"mono.wav", "mono", "-c:a pcm_s16le"},
    {"stereo.wav", "stereo", "-c:a pcm_s24le"},
    {"surround.wav", "5.1", "-c:a pcm_s16le"},
    {"mono.flac", "mono", "-c:a flac"},
    {"stereo.flac", "stereo", "-c:a flac -sample_fmt s32"},
    {"surround.flac", "5.1", "-c:a flac"},
    {"mono.m4a", "mono", "-c:a aac -b:a 96k"},
    {"stereo.m4a", "stereo", "-c:a aac"},
    {"surround.m4a", "5.1", "-c:a aac"},
    {"mono.mp3", "mono", "-c:a libmp3lame"},
    {"stereo.mp3", "stereo", "-c:a libmp3lame -b:a 32k"},
};

TEST_F(AudioReadTest, ReadsEachFormatInOrderAsFFmpegDecodesIt)
{
    constexpr std::uint32_t kBlock = 65536;
    for (const FormatCase& format : kFormats)
    {
        SCOPED_TRACE(format.mName);
        const fs::path file = Make(format.mName, format.mLayout, 3.3, format.mOptions);
        Open(file);
        const Decode decode = DecodeWithFFmpeg(file, mChannels);
        ASSERT_GT(decode.Frames(), 0);
        // The container's length: exact for these, but for the encoder's padding at the end of compressed audio,
        // which ffmpeg's decode of an MP4 keeps and the MP3 header counts.
        EXPECT_LT(std::abs(mLength - decode.Frames()), 2 * 1152);

        Planes planes(mChannels, kBlock);
        // 3.3 s are about 145530 samples, so four blocks are read, from 0, 65536, 131072 and
        // 196608: the third runs over the end, and the last lies wholly past it and must be
        // silent.
        for (std::int64_t position = 0; position < mLength + kBlock; position += kBlock)
        {
            ASSERT_EQ(Read(position == 0 ? 0 : -1, planes, kBlock), kImpErrNone);
            ASSERT_TRUE(Matches(decode, position, planes, kBlock));
        }
        mPlugin.Call(kImpSelCloseFile, &mFileReference, mPrivateData);
        mPrivateData = nullptr;
    }
}

TEST_F(AudioReadTest, ReadsAtAnyPositionWhatTheWholeDecodeHasThere)
{
    constexpr std::uint32_t kRead = 3000;
    for (const FormatCase& format : {kFormats[1], kFormats[4], kFormats[7], kFormats[10]})
    {
        SCOPED_TRACE(format.mName);
        // The prefix keeps these 12 s files apart from the 3.3 s ones, which Make would otherwise
        // hand back.
        const fs::path file = Make(std::string("long-") + format.mName, format.mLayout, 12.0, format.mOptions);
        Open(file);
        const Decode decode = DecodeWithFFmpeg(file, mChannels);
        // Far ahead before anything was learnt, back into the priming, across packet edges, to the end and past
        // it, back again, and on from there.
        const std::int64_t positions[] = {300000, 0,           1,           1023,           200000, mLength - 100,
                                          100000, 99000,       mLength + 5, 5000,           417000, 416999,
                                          2047,   mLength / 2, 52000,       mLength - kRead};
        Planes planes(mChannels, kRead);
        // The order matters, as each position is sought from where the reads before it ended. The
        // two reads at 417000 end at 423000, and 416999 then asks for one sample before the last
        // place sought.
        for (const std::int64_t position : positions)
        {
            SCOPED_TRACE(position);
            ASSERT_EQ(Read(position, planes, kRead), kImpErrNone);
            EXPECT_TRUE(Matches(decode, position, planes, kRead));
            // After the read at 1023, this one must give the samples from 4023 on.
            ASSERT_EQ(Read(-1, planes, kRead), kImpErrNone);
            EXPECT_TRUE(Matches(decode, position + kRead, planes, kRead)) << "going on from there";
        }
        mPlugin.Call(kImpSelCloseFile, &mFileReference, mPrivateData);
        mPrivateData = nullptr;
    }
}

TEST_F(AudioReadTest, GoesOnReadingAfterTheFileWasQuieted)
{
    const fs::path file = Make("quiet.m4a", "stereo", 3.0, "-c:a aac");
    Open(file);
    const Decode decode = DecodeWithFFmpeg(file, mChannels);
    Planes planes(mChannels, 4096);
    ASSERT_EQ(Read(40000, planes, 4096), kImpErrNone);

    ASSERT_EQ(mPlugin.Call(kImpSelQuietFile, &mFileReference, mPrivateData), kImpErrNone);
    ImporterOpenRecord reopen{};
    reopen.path = mPath.c_str();
    reopen.privateData = mPrivateData;
    // The record carries the private data of the quieted file, so this call resumes that file and
    // does not start a new one.
    ASSERT_EQ(mPlugin.Call(kImpSelOpenFile, &mFileReference, &reopen), kImpErrNone);

    // The place reached before the quieting has to survive it: 40000 + 4096 = 44096.
    ASSERT_EQ(Read(-1, planes, 4096), kImpErrNone);
    EXPECT_TRUE(Matches(decode, 44096, planes, 4096));
    ASSERT_EQ(Read(100, planes, 4096), kImpErrNone);
    EXPECT_TRUE(Matches(decode, 100, planes, 4096));
}

TEST_F(AudioReadTest, LabelsEachChannelFromItsLayout)
{
    // A discrete label is this base plus the index of the channel, so channel 6 is expected as
    // kDiscrete + 6.
    constexpr std::uint32_t kDiscrete = kImpChannelLabelDiscrete0;
    const struct
    {
        const char* mName;
        const char* mLayout;
        const char* mOptions;
        std::vector<std::uint32_t> mLabels;
    } cases[] = {
        {"mono-labels.wav", "mono", "", {kImpChannelLabelMono}},
        {"stereo-labels.mp3", "stereo", "-c:a libmp3lame", {kImpChannelLabelLeft, kImpChannelLabelRight}},
        {"back51-labels.wav",
         "5.1",
         "",
         {kImpChannelLabelLeft, kImpChannelLabelRight, kImpChannelLabelCenter, kImpChannelLabelLowFrequency,
          kImpChannelLabelLeftSurround, kImpChannelLabelRightSurround}},
        {"side51-labels.flac",
         "5.1(side)",
         "-c:a flac",
         {kImpChannelLabelLeft, kImpChannelLabelRight, kImpChannelLabelCenter, kImpChannelLabelLowFrequency,
          kImpChannelLabelLeftSurround, kImpChannelLabelRightSurround}},
        // The side pair of 7.1 has no names left: the surrounds went to the back pair.
        {"71-labels.wav",
         "7.1",
         "",
         {kImpChannelLabelLeft, kImpChannelLabelRight, kImpChannelLabelCenter, kImpChannelLabelLowFrequency,
          kImpChannelLabelLeftSurround, kImpChannelLabelRightSurround, kDiscrete + 6, kDiscrete + 7}},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.mName);
        Open(Make(entry.mName, entry.mLayout, 0.5, entry.mOptions));
        // The count is settled first, because the loop below reads one label for each channel that
        // the plug-in reported.
        ASSERT_EQ(mChannels, entry.mLabels.size());
        ImporterChannelLabelRecord record{};
        record.privateData = mPrivateData;
        ASSERT_EQ(mPlugin.Call(kImpSelGetChannelLabels, &mFileReference, &record), kImpErrNone);
        std::vector<std::uint32_t> labels;
        for (std::uint32_t channel = 0; channel < mChannels; ++channel)
            labels.push_back(record.labels[channel]);
        EXPECT_EQ(labels, entry.mLabels);
        mPlugin.Call(kImpSelCloseFile, &mFileReference, mPrivateData);
        mPrivateData = nullptr;
    }
}
} // namespace
