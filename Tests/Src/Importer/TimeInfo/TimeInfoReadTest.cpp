// Reading an opened file's time information: from its XMP when that holds a start, else from the plug-in, and
// again from the XMP when a restore finds that only the file's metadata changed.
#include "TimeInfoTestSupport.h"

namespace TimeInfoTests
{
namespace
{
using ::testing::Contains;
using ::testing::Not;

// Opens scripted clips and wave files with a prepared XMP, then compares the start, reels,
// drop-frame flag and raw timecode that the importer reports with frame counts turned into ticks
// by FramesAt. The sources are set up before Open, because opening reads them; one test instead
// calls the read methods directly on an importer already open. Which source was used shows in the
// values, which differ between XMP and plug-in, and in the plug-in's recorded calls. Where earlier
// opens could have left calls behind, the record is cleared first.
constexpr FrameRate kPAL = noxmediatypes::kFrameRate_VideoPAL;
constexpr FrameRate kNTSC = noxmediatypes::kFrameRate_VideoNTSC;

TEST_F(TimeInfoTest, ThePluginsTimecodeTextGivesTheStartDropFrameAndTheRawTimecode)
{
    // The drop-frame hour comes from 3600 * 30 = 108000 labels less 2 for each of the 54 minutes
    // that skip them, so 107892 frames. The hour at 25 frames a second is 3600 * 25 = 90000.
    struct Case
    {
        std::string text;
        // Zero here and in the sample size means that the record names no time base.
        std::int32_t scale;
        std::int32_t sampleSize;
        TickTime start;
        bool dropFrame;
        // Stays empty for the plain number, which has no hour, minute, second and frame fields to
        // keep, though its rate is still given.
        ML::RawTimecodeRec raw;
        FrameRate rawRate;
    };
    // One hour of 29.97 drop frame is 107892 frames; without a time base of its own the text counts the video's.
    const Case cases[] = {
        {"01;00;00;00", 30000, 1001, FramesAt(107892, kNTSC), true, {1, 0, 0, 0}, kNTSC},
        {"01:00:00:00", 0, 0, FramesAt(90000, kPAL), false, {1, 0, 0, 0}, kPAL},
        {"86400", 0, 0, FramesAt(86400, kPAL), false, {}, kPAL}, // a plain number counts frames
    };
    int file = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // ScriptTimeInfo adds writes to those already scripted, so each case starts from a cleared
        // plug-in.
        Plugin().Reset();
        ScriptOpenableFile(Plugin());
        ScriptTimeInfo(c.text, c.scale, c.sampleSize, "TAPE 7");
        const Opened opened = Open(AddFile("clip" + std::to_string(++file) + ".tst"));
        ASSERT_GE(opened.mResult, 0);

        EXPECT_EQ(opened.mImporter->GetOrigTime(), c.start);
        EXPECT_EQ(opened.mImporter->GetIsDropFrame(), c.dropFrame);
        EXPECT_FALSE(opened.mImporter->GetIsDropnessIndeterminate());
        EXPECT_EQ(opened.mImporter->GetOrigReel(), u"TAPE 7");
        ML::RawTimecodeRec raw;
        FrameRate rawRate;
        opened.mImporter->GetRawTimecode(raw, rawRate);
        EXPECT_EQ(raw, c.raw);
        EXPECT_EQ(rawRate, c.rawRate);
    }
}

TEST_F(TimeInfoTest, ARecordWithAnUnterminatedOrControlTextIsIgnored)
{
    // Fills the whole field, which leaves no room for a terminator inside it.
    const std::string unterminated(sizeof(ImporterTimeInfoRecord::origTimecode), '1');
    const std::pair<std::size_t, std::string> damages[] = {
        {offsetof(ImporterTimeInfoRecord, origTimecode), unterminated},
        {offsetof(ImporterTimeInfoRecord, logComment), "a\tcomment"},
    };
    int file = 0;
    // Each case damages one field of a record that is otherwise good. Start and reel are both
    // expected to be empty, so one bad text discards the whole record and not just its own field.
    for (const auto& [offset, text] : damages)
    {
        SCOPED_TRACE(text);
        Plugin().Reset();
        ScriptOpenableFile(Plugin());
        // The good record is scripted first and the damage after it, so that the damage is what
        // remains in the field.
        ScriptTimeInfo("01:00:00:00", 0, 0, "TAPE 7");
        // Written without a terminator of its own: the record's next byte is what follows.
        Plugin().AddWrite(kImpSelGetTimeInfo, 2, static_cast<std::uint32_t>(offset), text.data(),
                          static_cast<std::uint32_t>(text.size()));
        const Opened opened = Open(AddFile("clip" + std::to_string(++file) + ".tst"));
        ASSERT_GE(opened.mResult, 0);
        EXPECT_EQ(opened.mImporter->GetOrigTime(), noxmediatypes::kTime_Zero);
        EXPECT_EQ(opened.mImporter->GetOrigReel(), u"");
    }
}

TEST_F(TimeInfoTest, APluginErrorCountsAsNoTimeInformationAndOtherFailuresAreAnswered)
{
    const Opened opened = Open(AddFile("clip.tst"));
    ASSERT_GE(opened.mResult, 0);
    // The general error becomes 0, as if the file simply had no time information, while the
    // unsupported answer reaches the caller as a result of its own.
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {kImpErrOther, 0},
        {kImpErrUnsupported, ML::kResultUnsupported},
    };
    for (const auto& [answer, expected] : cases)
    {
        Plugin().SetResult(kImpSelGetTimeInfo, answer);
        EXPECT_EQ(opened.mImporter->ReadLegacyTimeInfo({}, kPAL, 0), expected) << answer;
    }
    // An instance other than the first reads nothing.
    Plugin().ForgetCalls();
    // Success is returned although nothing was read, so the missing call to the plug-in is the
    // only sign that the instance was skipped.
    EXPECT_EQ(opened.mImporter->ReadTimeInfo({}, kPAL, 1), ML::kResultImporterSuccess);
    EXPECT_THAT(Plugin().Calls(), Not(Contains(kImpSelGetTimeInfo)));
}

TEST_F(TimeInfoTest, TheXMPStartIsTakenWithItsReelsAndThePluginIsNotAsked)
{
    // The plug-in offers another start and another reel, so a value taken from the wrong source
    // would show.
    ScriptTimeInfo("01:00:00:00", 0, 0, "PLUGIN");
    SXMPMeta xmp = SavedDocument();
    SetTimeBase(xmp, 25, 1);
    SetTimecode(xmp, "startTimecode", "10:00:00:00");
    SetTimecode(xmp, "altTimecode", "11:00:00:00");
    xmp.SetProperty(kXMP_NS_DM, "tapeName", "XMP reel");
    xmp.SetProperty(kXMP_NS_DM, "logComment", "good take");
    const Opened opened = Open(WaveWithXMP("clip.wav", xmp));
    ASSERT_GE(opened.mResult, 0);

    // Ten hours at 25 frames a second are 10 * 3600 * 25 = 900000 frames, and the eleven of the
    // alternate start are 990000.
    EXPECT_EQ(opened.mImporter->GetOrigTime(), FramesAt(900000, kPAL));
    EXPECT_EQ(opened.mImporter->GetAltTime(), FramesAt(990000, kPAL));
    // No flag for this is set in the XMP: holding an alternate timecode is enough to turn it on.
    EXPECT_TRUE(opened.mImporter->GetUseAlternateStart());
    EXPECT_EQ(opened.mImporter->GetOrigReel(), u"XMP reel");
    EXPECT_EQ(opened.mImporter->GetLogComment(), u"good take");
    EXPECT_THAT(Plugin().Calls(), Not(Contains(kImpSelGetTimeInfo)));
}

TEST_F(TimeInfoTest, AZeroXMPStartOrOneWithoutATimeBaseLeavesTheStartToThePlugin)
{
    ScriptTimeInfo("01:00:00:00", 0, 0, "PLUGIN");
    SXMPMeta zeroStart = SavedDocument();
    SetTimeBase(zeroStart, 25, 1);
    SetTimecode(zeroStart, "startTimecode", "00:00:00:00");
    SXMPMeta noTimeBase = SavedDocument();
    SetTimecode(noTimeBase, "startTimecode", "10:00:00:00");
    // This reel must not be mixed with the plug-in's start: once the XMP start is passed over, the
    // reel is expected from the plug-in too.
    noTimeBase.SetProperty(kXMP_NS_DM, "tapeName", "XMP reel");
    // A time base that is not positive counts as none.
    SXMPMeta negativeTimeBase = noTimeBase;
    // Copied from the document above, so it has the same start and reel and differs only in this
    // time base.
    SetTimeBase(negativeTimeBase, 25, -1);

    const std::pair<const char*, const SXMPMeta*> cases[] = {
        {"zero.wav", &zeroStart}, {"untimed.wav", &noTimeBase}, {"negative.wav", &negativeTimeBase}};
    for (const auto& [name, xmp] : cases)
    {
        SCOPED_TRACE(name);
        // The request of the case before would otherwise satisfy the check that the plug-in was
        // asked.
        Plugin().ForgetCalls();
        const Opened opened = Open(WaveWithXMP(name, *xmp));
        ASSERT_GE(opened.mResult, 0);
        EXPECT_THAT(Plugin().Calls(), Contains(kImpSelGetTimeInfo));
        EXPECT_EQ(opened.mImporter->GetOrigTime(), FramesAt(90000, kPAL));
        EXPECT_EQ(opened.mImporter->GetOrigReel(), u"PLUGIN");
    }
}

TEST_F(TimeInfoTest, AWholeNumberTimeBaseOnAnNTSCStreamIsReadAtTheNTSCRate)
{
    // The video runs at 30000 / 1001 frames a second, while the XMP below claims a plain 30 / 1.
    // The start has to follow the video: 108000 frames then last 3603.6 seconds, where 30 frames a
    // second would make them 3600.
    WriteInfo<std::int32_t>(Plugin(), offsetof(imFileInfoRec8, vidScale), 30000);
    WriteInfo<std::int32_t>(Plugin(), offsetof(imFileInfoRec8, vidSampleSize), 1001);
    SXMPMeta xmp = SavedDocument();
    SetTimeBase(xmp, 30, 1);
    SetTimecode(xmp, "startTimecode", "01:00:00:00", "2997NonDropTimecode");
    const Opened opened = Open(WaveWithXMP("ntsc.wav", xmp));
    ASSERT_GE(opened.mResult, 0);
    // 108000 labels of non-drop timecode, each a frame of 29.97 video, not of 30.
    EXPECT_EQ(opened.mImporter->GetOrigTime(), FramesAt(108000, kNTSC));
}

TEST_F(TimeInfoTest, ABextTimeReferenceCountsSamplesOfTheXMPSampleRate)
{
    // The plug-in answers without an error but with an empty text, so a reference that is ignored
    // ends in a zero start.
    ScriptTimeInfo("", 0, 0);
    struct Case
    {
        const char* name = nullptr;
        std::int64_t reference = 0;
        const char* sampleRate = nullptr;
        TickTime start; // zero: ignored, and the plug-in (which has nothing) is asked
    };
    // The first reference is 48000 samples at 48000 a second, hence one second. The same count at
    // 500 a second would be 96 seconds, yet it is expected to be dropped because of its rate.
    const Case cases[] = {
        {"second.wav", 48000, "48000", noxmediatypes::kTime_OneSecond},
        {"slow.wav", 48000, "500", noxmediatypes::kTime_Zero},      // below the rates that references use
        {"huge.wav", INT64_MAX, "1000", noxmediatypes::kTime_Zero}, // beyond the ticks of a time
        {"digits.wav", 48000, "48k", noxmediatypes::kTime_Zero},    // no sample rate, no audio stream
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SXMPMeta xmp = SavedDocument();
        xmp.SetProperty(kXMP_NS_BWF, "timeReference", std::to_string(c.reference));
        xmp.SetProperty(kXMP_NS_DM, "audioSampleRate", c.sampleRate);
        Plugin().ForgetCalls();
        const Opened opened = Open(WaveWithXMP(c.name, xmp));
        ASSERT_GE(opened.mResult, 0);
        EXPECT_EQ(opened.mImporter->GetOrigTime(), c.start);
        const std::vector<std::int32_t> calls = Plugin().Calls();
        // One comparison covers both directions: the plug-in is asked when the reference was
        // ignored and is left alone when it was used.
        EXPECT_EQ(std::count(calls.begin(), calls.end(), kImpSelGetTimeInfo) > 0, c.start == noxmediatypes::kTime_Zero);
    }
}

TEST_F(TimeInfoTest, ARestoreAfterAMetadataOnlyChangeTakesTheNewTimecodes)
{
    SXMPMeta xmp = SavedDocument();
    SetTimeBase(xmp, 25, 1);
    SetTimecode(xmp, "startTimecode", "10:00:00:00");
    xmp.SetProperty(kXMP_NS_DM, "tapeName", "first");
    const UTF16String path = WaveWithXMP("clip.wav", xmp);
    ASSERT_GE(Open(path).mResult, 0);

    // Only the metadata changes: the document and its content keep their IDs, the file its streams.
    SetTimecode(xmp, "startTimecode", "12:00:00:00");
    xmp.SetProperty(kXMP_NS_DM, "tapeName", "second");
    PutXMP(path, xmp);
    // The plug-in now reports another content state than at the first open, so the restore meets a
    // file that has changed.
    TellContentState(Plugin(), kSecondContentState);
    Plugin().ForgetCalls();

    const Opened restored = Open(path);
    ASSERT_GE(restored.mResult, 0);
    // An importer that opened the file anew would also show the new timecode. Only without an open
    // call do the values below prove that a restore took them from the XMP.
    ASSERT_THAT(Plugin().Calls(), Not(Contains(kImpSelOpenFile)));
    // Twelve hours at 25 frames a second: 12 * 3600 * 25 = 1080000 frames.
    EXPECT_EQ(restored.mImporter->GetOrigTime(), FramesAt(1080000, kPAL));
    EXPECT_EQ(restored.mImporter->GetOrigReel(), u"second");

    // The record saved again says so too.
    Plugin().ForgetCalls();
    const Opened again = Open(path);
    ASSERT_THAT(Plugin().Calls(), Not(Contains(kImpSelOpenFile)));
    EXPECT_EQ(again.mImporter->GetOrigTime(), FramesAt(1080000, kPAL));
}
} // namespace
} // namespace TimeInfoTests
