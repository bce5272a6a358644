// The clip report of a file importer, with the scripted plug-in: the library's lines in their order and with their
// texts, the plug-in's text split into lines, the buffers the plug-in is given and bounded by, the data-rate
// samples, the creator lines from the importer's XMP, and the testing description.
#include "Src/Importer/File/FileImporterTestSupport.h"

#include "BackEnd/MediaAnalysis.h"
#include "IntakeHub/IntakeHub.h"
#include "ML/Inc/Importer/CreatorAtom.h"
#include "ML/Inc/Importer/MediaAnalysis.h"
#include "ML/Inc/Importer/ProjectPath.h"
#include "MediaLayer/OpenCommands.h"
#include "XMP/Files/XMPFiles.h"
#include "XMP/XMPNamespaces.h"

#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace FileImporterTests;
using noxcore::utility::UTF16to8;
using noxcore::utility::UTF8to16;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The report comes as UTF-16; as UTF-8 the lines compare with plain literals in the matchers.
// Order and empty entries are kept, since a blank line is part of the expected report.
std::vector<std::string> Narrow(const std::vector<UTF16String>& inLines)
{
    std::vector<std::string> lines;
    lines.reserve(inLines.size());
    for (const UTF16String& line : inLines)
        lines.push_back(UTF16to8(line));
    return lines;
}

// The tests that script the plug-in do so before OpenClip, so that its answers are in place when
// the importer asks for the file information. OpenClip then leaves the path in mClipPath for the
// first line of the report, and Report and AnalysisCalls look at what the host produced and what
// it handed to the plug-in.
class ReportTest : public FileImporterTest
{
public:
    /// The plug-in's analysis text, written into whatever buffer the host hands it.
    void ScriptAnalysisText(const std::string& inText)
    {
        Plugin().SetResult(kImpSelAnalysis, kImpErrNone);
        // The offset is that of the record's buffer pointer, so the bytes go to where the pointer
        // leads and not into the record itself. The length is the string's own, so zeros inside
        // the text are written too, and a caller that wants a terminator has to count it in the
        // string.
        Plugin().AddTableWrite(kImpSelAnalysis, 2, offsetof(ImporterAnalysisRecord, buffer), kScriptedEntryIsBlock, 0,
                               inText.data(), static_cast<std::uint32_t>(inText.size()));
    }

    /// The video of the default script at another rate: inScale units a second, inSampleSize units a frame.
    void ScriptVideoRate(std::int32_t inScale, std::int32_t inSampleSize)
    {
        WriteInfo<std::int32_t>(Plugin(), offsetof(imFileInfoRec8, vidScale), inScale);
        WriteInfo<std::int32_t>(Plugin(), offsetof(imFileInfoRec8, vidSampleSize), inSampleSize);
        // The clip stays 50 frames long at any rate: for 24000 and 1001 that is 50050 units, a
        // little over two seconds.
        WriteInfo<std::int32_t>(Plugin(), offsetof(imFileInfoRec8, vidDuration), 50 * inSampleSize);
    }

    /// A group of audio alone: two seconds at 48000 of 16-bit samples.
    void ScriptAudioOnly(std::int32_t inChannels)
    {
        WriteInfo<std::uint8_t>(Plugin(), offsetof(imFileInfoRec8, hasVideo), 0);
        WriteInfo<std::uint8_t>(Plugin(), offsetof(imFileInfoRec8, hasAudio), 1);
        WriteInfo<std::int32_t>(Plugin(), offsetof(imFileInfoRec8, numChannels), inChannels);
        WriteInfo<float>(Plugin(), offsetof(imFileInfoRec8, sampleRate), 48000.0f);
        WriteInfo<std::uint32_t>(Plugin(), offsetof(imFileInfoRec8, sampleType), kImpSampleType16Bit);
        // The duration counts sample frames, not bytes or single samples: 96000 / 48000 gives the
        // two seconds whatever the channel count.
        WriteInfo<std::int64_t>(Plugin(), offsetof(imFileInfoRec8, audDuration), 96000);
        // With the labels refused, the plug-in names no layout, and the importer has only
        // numChannels to describe the audio by.
        Plugin().SetResult(kImpSelGetChannelLabels, kImpErrUnsupported);
    }

    /// A data-rate table of the plug-in: the size it asks for on the first call, the entries it writes on the
    /// second, and its base rate.
    void ScriptDataRateTable(std::int32_t inAskedSize, const std::vector<ImporterDataRateEntry>& inEntries,
                             std::uint32_t inBaseRate)
    {
        WriteInfo<std::uint8_t>(Plugin(), offsetof(imFileInfoRec8, hasDataRate), 1);
        Plugin().SetResult(kImpSelDataRateAnalysis, kImpErrNone);
        // The size is in bytes and signed, which lets a test ask for a negative one. It need not
        // match the entries given: a larger size leaves the tail of the host's table unwritten.
        Plugin().QueueWrite(kImpSelDataRateAnalysis, 2, offsetof(ImporterDataRateRecord, bufferSize), &inAskedSize,
                            sizeof inAskedSize);
        Plugin().AddTableWrite(kImpSelDataRateAnalysis, 2, offsetof(ImporterDataRateRecord, buffer),
                               kScriptedEntryIsBlock, 0, inEntries.data(),
                               static_cast<std::uint32_t>(inEntries.size() * sizeof(ImporterDataRateEntry)));
        Plugin().AddWrite(kImpSelDataRateAnalysis, 2, offsetof(ImporterDataRateRecord, baseRate), &inBaseRate,
                          sizeof inBaseRate);
    }

protected:
    // Opening another clip replaces mClipPath, so ClipPath() speaks of the latest one. A failed
    // open is recorded without stopping here, because the ASSERT macros work only in functions
    // that return void.
    ZEP::InterfaceRef<ML::FileImporter> OpenClip(const std::string& inName = "clip.tst")
    {
        mClipPath = AddFile(inName);
        Opened opened = Open(mClipPath);
        EXPECT_GE(opened.mResult, 0);
        return opened.mImporter;
    }

    static std::vector<std::string> Report(const ZEP::InterfaceRef<ML::FileImporter>& inImporter,
                                           const BE::AnalysisRequest& inRequest = {})
    {
        // The list starts with a stale line to show that DoAnalysis replaces the content instead
        // of appending. If the line survived, it would shift each index and break the comparisons
        // of whole lists.
        std::vector<UTF16String> lines{u"left over from an earlier report"};
        EXPECT_EQ(inImporter->DoAnalysis(inRequest, lines), ML::kResultImporterSuccess);
        return Narrow(lines);
    }

    /// The records of the plug-in's analysis calls, as it received them.
    std::vector<ImporterAnalysisRecord> AnalysisCalls() const
    {
        // This needs SetCapture for kImpSelAnalysis with the size of the whole record before the
        // report is made; the captured bytes are what is copied back here.
        std::vector<ImporterAnalysisRecord> records;
        for (const ScriptedPluginCall& call : mPlugin->CallDetails())
            if (call.selector == kImpSelAnalysis)
            {
                ImporterAnalysisRecord record;
                // The bytes are copied into a real record rather than read through a cast pointer.
                // The copy is a snapshot of the call, so the tests compare its fields and do not
                // follow the pointers in it.
                std::memcpy(&record, call.captured, sizeof record);
                records.push_back(record);
            }
        return records;
    }

    std::string ClipPath() const { return UTF16to8(mClipPath); }

    UTF16String mClipPath;
};

TEST_F(ReportTest, AVideoClipsReportIsTheLibrarysLinesInOrderThenThePluginsLines)
{
    // The count of 17 takes in both zeros, which a plain literal would cut at the first. The text
    // up to that zero gives four lines: "\r\n" is one break, the tab turns into a space, and the
    // two final breaks leave an empty line between them and another after the last. What follows
    // the zero must not appear.
    ScriptAnalysisText(std::string("a\r\nb\tc\n\n\0ignored\0", 17));
    Plugin().SetCapture(kImpSelAnalysis, 2, sizeof(ImporterAnalysisRecord));
    const auto importer = OpenClip();
    // Each field set here shows up in a result: the pulldown as "(24p)", the pixel aspect ratio as
    // the second number in brackets (10/11, so 0.9091), and the time display in the record the
    // plug-in receives.
    const BE::AnalysisRequest request{.mShowPixelAspectRatio = true,
                                      .mPixelAspectRatio = noxmediatypes::kPixelAspectRatio_NTSC_DV,
                                      .mVideoTimeDisplay = noxmediatypes::kTimeDisplay_25Timecode,
                                      .mHasPulldown = true};

    EXPECT_THAT(Report(importer, request),
                ElementsAre("File Path: " + ClipPath(), "Type: Test ", "File Size: 5 bytes", "Image Size: 720 x 480",
                            "Frame Rate: 25.00 (24p)", "Total Duration: 00:00:02:00",
                            "Pixel Aspect Ratio: 1.0 (0.9091)", "a", "b c", "", ""));
    const std::vector<ImporterAnalysisRecord> calls = AnalysisCalls();
    // This one is fatal because calls[0] is read next.
    ASSERT_EQ(calls.size(), 1u) << "a plug-in that keeps the first buffer is asked once";
    // The plug-in writes no size of its own here, so the record shows the size the host offers
    // first.
    EXPECT_EQ(calls[0].bufferSize, kImpAnalysisFirstBufferSize);
    EXPECT_EQ(calls[0].timeFormat, noxmediatypes::kTimeDisplay_25Timecode);
    EXPECT_EQ(calls[0].settings, nullptr);
}

// The three rates are fractions of scale over sample size: 24000/1001 is 23.976..., 30000/1001 is
// 29.97... and 50/1 is exact, which still gets its two decimals.
TEST_F(ReportTest, TheFrameRateLineHasThreeDecimalsAt23976AndTwoOtherwise)
{
    struct Case
    {
        std::int32_t mScale;
        std::int32_t mSampleSize;
        const char* mLine;
    };
    for (const Case& entry : {Case{24000, 1001, "Frame Rate: 23.976"}, Case{30000, 1001, "Frame Rate: 29.97"},
                              Case{50, 1, "Frame Rate: 50.00"}})
    {
        // The rate is scripted again before each open, and each pass opens a file of its own name,
        // so a report belongs to the rate of its pass.
        ScriptVideoRate(entry.mScale, entry.mSampleSize);
        const auto lines = Report(OpenClip("clip" + std::to_string(entry.mScale) + ".tst"));
        ASSERT_GE(lines.size(), 5u);
        // The frame rate is the fifth line, after the path, the type, the file size and the image
        // size.
        EXPECT_EQ(lines[4], entry.mLine);
    }
}

// The first buffer of 32767 bytes is replaced by one of the size the plug-in asks for; a size that is not
// positive is no request for a buffer.
TEST_F(ReportTest, ThePluginGetsTheBufferItAsksForAndNoneForASizeThatIsNotPositive)
{
    struct Case
    {
        std::int32_t mAskedSize;
        // Two calls mean that the host made a new buffer and asked again; one means that it kept
        // the text of the first.
        std::size_t mCalls;
    };
    // A smaller size than the first is honoured as well as a larger one, so 100 leads to a second
    // call just as 64000 does. Asking for exactly the first size changes nothing and costs no
    // further call.
    for (const Case& entry :
         {Case{64000, 2}, Case{100, 2}, Case{kImpAnalysisFirstBufferSize, 1}, Case{0, 1}, Case{-1, 1}})
    {
        SCOPED_TRACE(entry.mAskedSize);
        // Each case starts from a reset plug-in, so the calls counted below are its own. The
        // description and the openable file are scripted again before the clip is opened.
        Plugin().Reset();
        ScriptDescription(Plugin());
        ScriptOpenableFile(Plugin());
        ScriptAnalysisText(std::string("from the plug-in\0", 17));
        // The write goes into the record of the first call and stands for the plug-in's request;
        // the host compares it with what it offered. The 17 bytes of text fit the smallest buffer,
        // 100, so the text itself is the same in each case.
        Plugin().QueueWrite(kImpSelAnalysis, 2, offsetof(ImporterAnalysisRecord, bufferSize), &entry.mAskedSize,
                            sizeof entry.mAskedSize);
        Plugin().SetCapture(kImpSelAnalysis, 2, sizeof(ImporterAnalysisRecord));
        const auto lines = Report(OpenClip("clip" + std::to_string(entry.mAskedSize) + ".tst"));

        const std::vector<ImporterAnalysisRecord> calls = AnalysisCalls();
        ASSERT_EQ(calls.size(), entry.mCalls);
        if (entry.mCalls == 2)
        {
            EXPECT_EQ(calls[1].bufferSize, entry.mAskedSize);
        }
        ASSERT_FALSE(lines.empty());
        // The text arrives by either route: from the second buffer when one was made, and from the
        // first when the size was refused or unchanged.
        EXPECT_EQ(lines.back(), "from the plug-in");
    }
}

TEST_F(ReportTest, AudioAloneHasItsFormatLinesAndADurationInSamplesButNoPictureLines)
{
    ScriptAudioOnly(2);
    // The type line still reads "Test " for a ".wav" name, so that text does not come from the
    // extension.
    const auto importer = OpenClip("tone.wav");
    // Audio takes its time display from a field other than the one the video report uses. In this
    // display the last part of the time counts samples within the second: 96000 samples at 48000
    // are two seconds and no samples over, "00:00:02:00000".
    const BE::AnalysisRequest request{.mAudioTimeDisplay = noxmediatypes::kTimeDisplay_AudioSamplesTimecode};
    EXPECT_THAT(Report(importer, request),
                ElementsAre("File Path: " + ClipPath(), "Type: Test ", "File Size: 5 bytes",
                            "Source Audio Format: 48000 Hz - 16 bit - Stereo",
                            "Project Audio Format: 48000 Hz - 32 bit floating point - Stereo",
                            "Total Duration: 00:00:02:00000"));
}

// The channel type of audio without a known layout is negative; read as unsigned it named no channels at all.
TEST_F(ReportTest, AudioWithoutAKnownLayoutShowsTheStreamsOwnChannelCount)
{
    struct Case
    {
        std::int32_t mChannels;
        const char* mText;
    };
    // Only one and two channels have a word; six are written as a count like three and seven,
    // because no layout is known that would give them a name.
    for (const Case& entry :
         {Case{1, "Mono"}, Case{2, "Stereo"}, Case{6, "6 channels"}, Case{3, "3 channels"}, Case{7, "7 channels"}})
    {
        ScriptAudioOnly(entry.mChannels);
        const auto lines = Report(OpenClip("tone" + std::to_string(entry.mChannels) + ".wav"));
        // Without picture lines the source format comes fourth, directly after the path, the type
        // and the file size.
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[3], std::string("Source Audio Format: 48000 Hz - 16 bit - ") + entry.mText);
    }
}

TEST_F(ReportTest, DataRateSamplesPlaceThePluginsEntriesInFramesOfTheStream)
{
    // The stream's rate and the table's base rate agree on 24000 units a second, so an entry of
    // 1001 units lasts exactly one frame.
    ScriptVideoRate(24000, 1001);
    // Three entries asked for, two written: the third is read as the host zeroed it.
    ScriptDataRateTable(3 * sizeof(ImporterDataRateEntry), {{1001 | kImpDataRateFlag, 5000}, {1001, 3000}}, 24000);
    const auto importer = OpenClip();
    EXPECT_TRUE(importer->CanDoDataRateAnalysis());

    std::vector<BE::DataRateSample> samples;
    // The 7 is a value the script does not hold, so the 24000 at the end must have been written by
    // the call.
    std::uint32_t baseRate = 7;
    EXPECT_EQ(importer->DoDataRateAnalysis({}, 0, samples, baseRate), noxcore::kResultSuccess);
    // One frame is 254016000000 ticks a second * 1001 / 24000 = 10594584000, without a remainder.
    constexpr std::int64_t kTicks = 10594584000; // a frame at 23.976
    using noxmediatypes::TickTime;
    // Each sample starts where the durations before it end. The flag bit of the first entry comes
    // out as the last field, true, and is taken off the duration, which stays one frame. The
    // zeroed third entry becomes a sample of no length and no rate at two frames.
    EXPECT_THAT(samples, ElementsAre(BE::DataRateSample{TickTime(0), TickTime(kTicks), 5000, true},
                                     BE::DataRateSample{TickTime(kTicks), TickTime(kTicks), 3000, false},
                                     BE::DataRateSample{TickTime(2 * kTicks), TickTime(0), 0, false}));
    EXPECT_EQ(baseRate, 24000u);
}

TEST_F(ReportTest, DataRateIsRefusedWithoutVideoAndForANegativeTableSize)
{
    struct Case
    {
        const char* mName;
        std::function<void(ReportTest&)> mScript;
        // Tells whether the refusal comes before the plug-in is asked (no video) or after its
        // answer to the first call.
        bool mAsksPlugin;
    };
    const std::vector<Case> cases{
        {"audio alone", [](ReportTest& ioTest) { ioTest.ScriptAudioOnly(2); }, false},
        {"a negative size",
         [](ReportTest& ioTest) {
             ioTest.ScriptDataRateTable(-8, {{1, 1}}, 25);
         },
         true},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.mName);
        Plugin().Reset();
        ScriptDescription(Plugin());
        ScriptOpenableFile(Plugin());
        entry.mScript(*this);
        const auto importer = OpenClip(std::string(entry.mName) + ".tst");
        // Calls made while the clip was opened are dropped, so the count below covers the analysis
        // alone.
        Plugin().ForgetCalls();

        std::vector<BE::DataRateSample> samples;
        std::uint32_t baseRate = 7;
        EXPECT_EQ(importer->DoDataRateAnalysis({}, 0, samples, baseRate), ML::kResultDataRateRefused);
        EXPECT_TRUE(samples.empty());
        // For the negative size the count is one: the host stops after the answer with the size
        // and does not call again for the entries.
        EXPECT_EQ(CountCalls(kImpSelDataRateAnalysis), entry.mAsksPlugin ? 1u : 0u);
    }

    const auto importer = OpenClip();
    std::vector<BE::DataRateSample> samples;
    std::uint32_t baseRate = 0;
    std::vector<UTF16String> lines{u"kept"};
    // Group 1 does not exist in this clip, whose one stream group has the index 0.
    EXPECT_EQ(importer->DoDataRateAnalysis({}, 1, samples, baseRate), ML::kResultDataRateRefused);
    EXPECT_EQ(importer->DoAnalysis(BE::AnalysisRequest{.mStreamGroup = 1}, lines), ML::kResultStreamNotFound);
    // The list is emptied even when the report fails, so a caller never sees lines of an earlier
    // report beside an error.
    EXPECT_TRUE(lines.empty());
}

// These clips are real wave files, unlike those of ReportTest, because the creator lines depend on
// a packet that the library itself reads from the file.
class ReportCreatorTest : public ReportTest
{
protected:
    void SetUp() override
    {
        ReportTest::SetUp();
        // The file's packet is read through the library's metadata reads, which its start-up brings up.
        ASSERT_EQ(IntakeHub::Initialize(), 0);
        ASSERT_EQ(ML::OpenCommands::Register(u".mvp", u"Test.Document", u"\"/bin/true\" \"%1\"", u""), 0);
    }
    void TearDown() override
    {
        // The library goes down before the base fixture is taken apart, the reverse of SetUp.
        IntakeHub::Shutdown();
        ReportTest::TearDown();
    }

    /// A packet with a project path and, when inCreator, the creator atom of the program of ".mvp" files.
    static SXMPMeta Packet(bool inCreator, const UTF16String& inProjectPath)
    {
        SXMPMeta xmp;
        if (inCreator)
        {
            CreatorAtom(".mvp", "", 0, 0x43723872).WriteToXMP(xmp);
            // The text of the "Created with" line is this property.
            xmp.SetProperty(kXMP_NS_XMP, "CreatorTool", "Maker 9");
        }
        // An empty path leaves the property out altogether.
        if (!inProjectPath.empty())
            ML::EmbedProjectPath(xmp.GetInternalRef(), inProjectPath);
        return xmp;
    }

    void PutPacket(const std::string& inPath, const SXMPMeta& inXMP)
    {
        SXMPFiles file;
        ASSERT_TRUE(file.OpenFile(inPath, kXMP_UnknownFile, kXMPFiles_OpenForUpdate));
        file.PutXMP(inXMP);
        // The toolkit writes the packet into the file when it is closed; PutXMP alone only hands
        // it over.
        file.CloseFile();
    }

    /// A wave file with the packet (the scripted plug-in does not read the file; the library reads its packet).
    ZEP::InterfaceRef<ML::FileImporter> OpenWave(const std::string& inName, const SXMPMeta& inXMP)
    {
        const std::string path = mMediaFolder + inName;
        WriteText(path, SilentWave());
        // The packet has to be in the file before Open, since the importer's creator lines come
        // from what it read then.
        PutPacket(path, inXMP);
        mClipPath = UTF8to16(path);
        Opened opened = Open(mClipPath);
        EXPECT_GE(opened.mResult, 0);
        return opened.mImporter;
    }

    /// A mono wave of 100 silent 16-bit samples.
    static std::string SilentWave()
    {
        // 100 samples of one channel at two bytes each.
        constexpr std::uint32_t kDataSize = 200;
        std::string bytes;
        // RIFF numbers are little-endian, lowest byte first: put(48000, 4) writes 80 BB 00 00.
        const auto put = [&](std::uint32_t inValue, int inBytes) {
            for (int shift = 0; shift < 8 * inBytes; shift += 8)
                bytes.push_back(static_cast<char>((inValue >> shift) & 0xFF));
        };
        bytes += "RIFF";
        // The RIFF size counts everything after itself: "WAVE" (4), the header and body of the
        // format chunk (8 + 16), and the header and body of the data (8 + 200), 236 in all.
        put(4 + 8 + 16 + 8 + kDataSize, 4);
        bytes += "WAVEfmt ";
        put(16, 4);
        put(1, 2);         // PCM
        put(1, 2);         // channels
        put(48000, 4);     // samples a second
        put(48000 * 2, 4); // bytes a second
        put(2, 2);         // bytes a sample frame
        put(16, 2);        // bits a sample
        bytes += "data";
        put(kDataSize, 4);
        bytes.append(kDataSize, '\0');
        return bytes;
    }
};

TEST_F(ReportCreatorTest, TheCreatorAndItsProjectFollowTheLibrarysLinesOnlyWhenThePacketNamesACreator)
{
    const auto made = OpenWave("made.wav", Packet(true, u"/projects/cut.mvp"));
    // Both come from what the importer read; a packet written since is the importer's only after a refresh.
    PutPacket(mMediaFolder + "made.wav", Packet(true, {}));
    // The file now holds a packet without a project path, so the "Project" line expected below can
    // only come from the packet read at opening.
    const auto lines = Report(made);
    ASSERT_GE(lines.size(), 3u);
    // A blank line sets the creator's lines apart from the library's, and the project comes after
    // the creator.
    EXPECT_THAT(std::vector<std::string>(lines.end() - 3, lines.end()),
                ElementsAre("", "Created with: Maker 9", "Project: /projects/cut.mvp"));

    const auto withoutCreator = Report(OpenWave("plain.wav", Packet(false, u"/projects/cut.mvp")));
    EXPECT_EQ(withoutCreator.back(), "Pixel Aspect Ratio: 1.0") << "a project path alone adds nothing";
}

TEST_F(ReportTest, TheTestingInfoNamesTheModuleTheFileTypeAndTheGroups)
{
    const auto importer = OpenClip();
    // Unlike DoAnalysis, this call appends: the earlier text stays first and the description is
    // the second entry.
    std::vector<UTF16String> texts{u"earlier"};
    importer->WriteImporterTestingInfo(texts);
    ASSERT_EQ(texts.size(), 2u);
    const std::string text = UTF16to8(texts[1]);
    EXPECT_THAT(text, HasSubstr("*********** Begin Importer Testing Info ***********\n\nImporterModule path = " +
                                mPluginPath + "\n"));
    // The number is the four characters packed with the first in the highest byte: 'T' 'S' 'T' ' '
    // is 0x54535420, or 1414747168.
    EXPECT_THAT(text, HasSubstr("\nFileType =  1414747168 ['TST ']\n"));
    // The -1 stands for a group without audio; its video stream has the index 0.
    EXPECT_THAT(text, HasSubstr("\nTotal Stream Groups = 1\nStreamGroup Indecies: [A=-1 | V=0] \n"));
    EXPECT_THAT(text, HasSubstr("\nVideo Stream Group Iteration :\n\tReported codec = "));
    EXPECT_THAT(text, HasSubstr("\n\n*********** End Importer Testing Info ***********\n"));
}
} // namespace
