// `intakehub info` in one process after another: a later process restores an unchanged file from its state record
// without opening it in the plug-in, notices a file rewritten behind its back, and mends a damaged record.
//
// Whether the plug-in opened a file shows in whether its media part was loaded: the FFmpeg importer opens files
// only through that library, which it loads on the first request that needs it. The dynamic loader reports every
// library that it loads when LD_DEBUG asks it to.
#include "HostRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using HostTests::HostTest;
using HostTests::Outcome;
using HostTests::Quoted;
using HostTests::ReadFile;
using ::testing::HasSubstr;

constexpr const char* kMediaPart = "FFmpegImporterMedia.so";

class RestoreTest : public HostTest
{
protected:
    /// Makes a WAV file of two seconds. Mono at 48000 and stereo at 24000 samples a second are the same size.
    void MakeTone(const fs::path& inFile, int inRate, int inChannels)
    {
        const Outcome made =
            Run("ffmpeg -v error -y -f lavfi -i sine=sample_rate=" + std::to_string(inRate) + ":duration=2 -ac " +
                std::to_string(inChannels) + " -c:a pcm_s16le -f wav " + Quoted(inFile.string()));
        ASSERT_EQ(made.mStatus, 0) << made.mErrors;
    }

    /// Sets the file's access and modification times to the second 1700000000 and inNanoseconds past it.
    void SetTime(const fs::path& inFile, const char* inNanoseconds)
    {
        ASSERT_EQ(Run("touch -d @1700000000." + std::string(inNanoseconds) + " " + Quoted(inFile.string())).mStatus, 0);
    }

    /// `info --json` of the file; outLoaded tells whether the plug-in's media part was loaded.
    Outcome Info(const fs::path& inFile, bool& outLoaded)
    {
        const fs::path loads = mScratch / "loads";
        Outcome outcome = Run("LD_DEBUG=files LD_DEBUG_OUTPUT=" + Quoted(loads.string()) + " HOST info --json " +
                              Quoted(inFile.string()));
        outLoaded = false;
        // The loader writes one log for each process, named after its id.
        for (const auto& entry : fs::directory_iterator(mScratch))
            if (entry.path().filename().string().rfind("loads.", 0) == 0)
            {
                outLoaded = outLoaded || ReadFile(entry.path()).find(kMediaPart) != std::string::npos;
                fs::remove(entry.path());
            }
        return outcome;
    }

    /// The importer state records in the media cache.
    std::vector<fs::path> Records()
    {
        std::vector<fs::path> records;
        const fs::path folder = mHome / "cache" / "Media Cache Files";
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error))
            if (entry.path().extension() == ".ims")
                records.push_back(entry.path());
        return records;
    }
};

TEST_F(RestoreTest, ALaterProcessRestoresAnUnchangedFileWithoutOpeningIt)
{
    const fs::path tone = mScratch / "tone.wav";
    MakeTone(tone, 48000, 1);
    bool loaded = false;
    const Outcome first = Info(tone, loaded);
    ASSERT_EQ(first.mStatus, 0) << first.mErrors;
    EXPECT_TRUE(loaded) << "the first process opens the file in the plug-in";

    const Outcome second = Info(tone, loaded);
    ASSERT_EQ(second.mStatus, 0) << second.mErrors;
    EXPECT_FALSE(loaded) << "the record alone describes an unchanged file";
    EXPECT_EQ(second.mOutput, first.mOutput);
}

TEST_F(RestoreTest, AFileRewrittenInTheSameSecondAtTheSameSizeIsReadAgain)
{
    const fs::path tone = mScratch / "tone.wav";
    const fs::path other = mScratch / "other.wav";
    MakeTone(tone, 48000, 1);
    MakeTone(other, 24000, 2);
    ASSERT_EQ(fs::file_size(tone), fs::file_size(other));
    SetTime(tone, "100000000");
    bool loaded = false;
    const Outcome first = Info(tone, loaded);
    ASSERT_EQ(first.mStatus, 0) << first.mErrors;
    EXPECT_THAT(first.mOutput, HasSubstr("\"rate\":48000,\"channels\":1"));

    // Rewritten in place (the same inode), a tenth of a second later by the clock.
    fs::copy_file(other, tone, fs::copy_options::overwrite_existing);
    SetTime(tone, "200000000");
    const Outcome second = Info(tone, loaded);
    ASSERT_EQ(second.mStatus, 0) << second.mErrors;
    EXPECT_TRUE(loaded) << "the rewritten file is opened again";
    EXPECT_THAT(second.mOutput, HasSubstr("\"rate\":24000,\"channels\":2"));
}

TEST_F(RestoreTest, ADamagedRecordIsIgnoredAndWrittenAgain)
{
    const fs::path tone = mScratch / "tone.wav";
    MakeTone(tone, 48000, 1);
    bool loaded = false;
    const Outcome first = Info(tone, loaded);
    ASSERT_EQ(first.mStatus, 0) << first.mErrors;
    ASSERT_EQ(Records().size(), 1u);
    const fs::path record = Records()[0];
    const std::string whole = ReadFile(record);

    struct Damage
    {
        const char* mWhat;
        std::string mBytes;
    };
    const Damage damages[] = {
        {"cut short", whole.substr(0, whole.size() / 2)},
        {"garbled", std::string(whole.size(), '\x7F')},
        {"empty", ""},
    };
    for (const Damage& damage : damages)
    {
        SCOPED_TRACE(damage.mWhat);
        std::ofstream(record, std::ios::binary | std::ios::trunc) << damage.mBytes;
        const Outcome damaged = Info(tone, loaded);
        ASSERT_EQ(damaged.mStatus, 0) << damaged.mErrors;
        EXPECT_EQ(damaged.mOutput, first.mOutput);
        EXPECT_TRUE(loaded) << "the file is read again";
        EXPECT_EQ(ReadFile(record), whole) << "the record is written again";

        const Outcome mended = Info(tone, loaded);
        EXPECT_EQ(mended.mOutput, first.mOutput);
        EXPECT_FALSE(loaded) << "the rewritten record serves the next process";
    }
}
} // namespace
