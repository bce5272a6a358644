// The example host's commands other than `info`: listing the importers, settings, the demo and XMP.
#include "HostRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace
{
using HostTests::HostTest;
using HostTests::Outcome;
using HostTests::ReadFile;
using ::testing::HasSubstr;
using ::testing::Not;

// SetUp gives each test a new home folder, so the first run finds no cache. Both runs share that
// home, which is what lets the second one use what the first left there.
TEST_F(HostTest, ListsTheFFmpegImporterOnANewMachineAndAgainFromTheCache)
{
    const Outcome first = Run("HOST console ML.DumpImporterList");
    ASSERT_EQ(first.mStatus, 0) << first.mErrors;
    EXPECT_THAT(first.mOutput, HasSubstr("Stratum Importer List"));
    // The listing ends its lines with CR LF whatever the platform, and the extensions line has a
    // space before it, so both are part of the expected text.
    EXPECT_THAT(first.mOutput, HasSubstr("FFmpegImporter\r\n"));
    EXPECT_THAT(first.mOutput, HasSubstr("Description 1: MPEG-4 Movie (*.mp4,*.m4v)\r\nExtensions: MP4; M4V \r\n"));
    EXPECT_THAT(first.mOutput, HasSubstr("WAV Audio (*.wav)"));
    EXPECT_THAT(first.mOutput, HasSubstr("TIFF Image (*.tif,*.tiff)"));

    // The second run describes the plug-in from what the first one cached, and must list the same.
    const Outcome second = Run("HOST console ML.DumpImporterList");
    ASSERT_EQ(second.mStatus, 0) << second.mErrors;
    // The whole text is compared, so an importer lost, added or reordered on the way through the
    // cache fails here.
    EXPECT_EQ(second.mOutput, first.mOutput);
}

TEST_F(HostTest, PassesArgumentsToTheCommand)
{
    // Any effect of the extra word proves that it reached the command: the extensions now come one
    // to a line, with a semicolon after MP4 but none after M4V, and the descriptions are gone.
    const Outcome outcome = Run("HOST console ML.DumpImporterList x");
    ASSERT_EQ(outcome.mStatus, 0) << outcome.mErrors;
    EXPECT_THAT(outcome.mOutput, HasSubstr("Extensions: MP4;\r\nM4V\r\n"));
    EXPECT_THAT(outcome.mOutput, Not(HasSubstr("Description")));
}

TEST_F(HostTest, TheDemoRuns)
{
    // INTAKEHUB_SOURCE_DIR is a string literal from the build, joined to its neighbours at compile
    // time. Run replaces HOST here as well, so the script receives the built program's path as its
    // argument.
    const Outcome outcome = Run("'" INTAKEHUB_SOURCE_DIR "/Examples/Host/demo.sh' HOST");
    ASSERT_EQ(outcome.mStatus, 0) << outcome.mErrors;
    EXPECT_THAT(outcome.mOutput, HasSubstr("FFmpegImporter"));
    EXPECT_THAT(outcome.mOutput, HasSubstr("320 x 240"));
    EXPECT_THAT(outcome.mOutput, HasSubstr("A clip brought in by IntakeHub"));
}

TEST_F(HostTest, SettingsComeBeforeTheCommand)
{
    // This shows that both settings are accepted and that the command after them still runs; what
    // the values change is not checked.
    const Outcome preference = Run("HOST --set GrowingFilesInterval=30 --set ML.SimulateGrowingFiles=true console "
                                   "ML.DumpImporterList");
    EXPECT_EQ(preference.mStatus, 0) << preference.mErrors;
    EXPECT_THAT(preference.mOutput, HasSubstr("FFmpegImporter"));
}

TEST_F(HostTest, ErrorsNameTheirSubjectAndResultAndFailTheRun)
{
    struct Case
    {
        const char* line;
        const char* error;
    };
    // One case for each way to fail: an unknown command, a value that is no number, a value that
    // is no boolean, and a setting without an equals sign.
    const Case cases[] = {
        {"HOST console ML.NoSuchCommand", "console ML.NoSuchCommand: there is no console command of that name "
                                          "0xA00F0030"},
        {"HOST --set GrowingFilesInterval=soon console ML.DumpImporterList",
         "--set GrowingFilesInterval=soon: the preference takes a whole number"},
        {"HOST --set EnableGrowingFiles=yes console ML.DumpImporterList",
         "--set EnableGrowingFiles=yes: the preference takes true or false"},
        {"HOST --set novalue console ML.DumpImporterList", "--set novalue: expected NAME=VALUE"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        const Outcome outcome = Run(c.line);
        EXPECT_EQ(outcome.mStatus, 1);
        EXPECT_THAT(outcome.mErrors, HasSubstr(c.error));
        // In the --set cases the command itself is valid and would print a list, so empty output
        // shows that a bad setting stops the run before the command.
        EXPECT_EQ(outcome.mOutput, "");
    }
}
TEST_F(HostTest, XmpWritesAPacketIntoMoviesAndWavesThatExiftoolReadsBack)
{
    const std::string folder = mScratch.string();
    // The && passes on a failure of either ffmpeg, so one status covers both files.
    const Outcome made =
        Run("ffmpeg -loglevel error -f lavfi -i testsrc=size=64x48:rate=10 -t 1 -pix_fmt yuv420p '" + folder +
            "/clip.mp4' && ffmpeg -loglevel error -f lavfi -i sine=duration=0.5 '" + folder + "/tone.wav'");
    ASSERT_EQ(made.mStatus, 0) << made.mErrors;
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the host reads it.
    std::ofstream(mScratch / "title.xmp")
        << "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title><rdf:Alt>"
           "<rdf:li xml:lang=\"x-default\">Harbour at dawn</rdf:li></rdf:Alt></dc:title></rdf:Description></rdf:RDF>"
           "</x:xmpmeta>";

    // Reading changes nothing, not even to add IDs.
    const std::string before = ReadFile(mScratch / "clip.mp4");
    const Outcome unread = Run("HOST xmp '" + folder + "/clip.mp4'");
    ASSERT_EQ(unread.mStatus, 0) << unread.mErrors;
    EXPECT_THAT(unread.mOutput, HasSubstr("<x:xmpmeta"));
    EXPECT_EQ(ReadFile(mScratch / "clip.mp4"), before);

    // A file named twice is written once, and the host does not wait for the write that the second replaced.
    const Outcome written = Run("timeout 60 HOST xmp --write '" + folder + "/title.xmp' '" + folder + "/clip.mp4' '" +
                                folder + "/tone.wav' '" + folder + "/tone.wav'");
    ASSERT_EQ(written.mStatus, 0) << written.mErrors;
    // Exiftool reads the title back independently of the host, so a mistake shared by the host's
    // own reader and writer cannot hide. With -s3 it prints the bare value and a line feed.
    for (const char* name : {"clip.mp4", "tone.wav"})
        EXPECT_EQ(Run("exiftool -s3 -XMP-dc:Title '" + folder + "/" + name + "'").mOutput, "Harbour at dawn\n") << name;

    const Outcome printed = Run("HOST xmp '" + folder + "/clip.mp4' '" + folder + "/tone.wav'");
    ASSERT_EQ(printed.mStatus, 0) << printed.mErrors;
    EXPECT_THAT(printed.mOutput, HasSubstr("Harbour at dawn"));
    // The clip was made one second long; a container broken by the inserted packet would no longer
    // report that duration.
    const Outcome probed = Run("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + folder + "/clip.mp4'");
    EXPECT_EQ(probed.mOutput, "1.000000\n") << "the write damaged the movie";
}

TEST_F(HostTest, XmpNamesEachFileItCannotDoAndGoesOnWithTheRest)
{
    // The file that must fail is named first below, so the wave after it is reached only if the
    // host goes on.
    std::ofstream(mScratch / "notes.txt") << "plain text";
    // A well-formed packet with no properties is enough, since only the outcome for each file
    // matters here.
    std::ofstream(mScratch / "title.xmp")
        << "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/>"
           "</x:xmpmeta>";
    const std::string folder = mScratch.string();
    const Outcome made = Run("ffmpeg -loglevel error -f lavfi -i sine=duration=0.2 '" + folder + "/tone.wav'");
    ASSERT_EQ(made.mStatus, 0) << made.mErrors;

    const Outcome outcome =
        Run("HOST xmp --write '" + folder + "/title.xmp' '" + folder + "/notes.txt' '" + folder + "/tone.wav'");
    // One failed file makes the whole run return 1, even though the other was done.
    EXPECT_EQ(outcome.mStatus, 1);
    EXPECT_THAT(outcome.mErrors, HasSubstr("notes.txt: the file's format cannot hold XMP"));
    EXPECT_THAT(outcome.mErrors, HasSubstr("0xA00F0001"));
    // Errors name their file, so the wave's absence from them shows that it raised none.
    EXPECT_THAT(outcome.mErrors, Not(HasSubstr("tone.wav")));

    const Outcome missing = Run("HOST xmp '" + folder + "/missing.mov'");
    EXPECT_EQ(missing.mStatus, 1);
    EXPECT_THAT(missing.mErrors, HasSubstr("missing.mov: there is no such file 0xA00F0003"));

    // The same missing file again, now for writing: it must be reported just as in reading, not
    // created.
    const Outcome notWritten = Run("HOST xmp --write '" + folder + "/title.xmp' '" + folder + "/missing.mov'");
    EXPECT_EQ(notWritten.mStatus, 1);
    EXPECT_THAT(notWritten.mErrors, HasSubstr("missing.mov: there is no such file 0xA00F0003"));
}
} // namespace
