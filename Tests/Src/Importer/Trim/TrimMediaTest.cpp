// Trimming through the scripted plug-in: the range that reaches the plug-in in trim units, where the plug-in's
// answer moves it, which answers refuse, the record of an importer restored from its state record, the results of
// a trim, and ranges that the units cannot hold. The expected units are counted here from the scripted stream: 25
// frames a second, one unit a frame, 8 seconds long.
#include "Src/Importer/File/FileImporterTestSupport.h"

#include "BackEnd/Project/MemoryProject.h"
#include "Core/GeneralResults.h"
#include "Support/ScriptedPlugin/ScriptedPluginAPI.h"

#include <boost/make_shared.hpp>

#include <cstring>
#include <filesystem>

namespace
{
using namespace FileImporterTests;
using noxmediatypes::TickTime;

// Opens a scripted clip, asks the importer whether a range can be trimmed and then trims it, and
// reads from the captured calls which records the plug-in received. OpenMedia has to come first in
// each clip test, since Check and Trim work on the importer that it stores. A second fixture turns
// the plug-in's trim capability off and trims a sequence of stills, where the importer copies
// files itself. Refusals are checked twice over: by the result, and by the plug-in not having been
// called or the files being unchanged.
constexpr std::int32_t kStreamFrames = 200;
// Expected in the private data of the check and trim records, as proof that the file was open in
// the plug-in when they were filled.
constexpr std::uint64_t kScriptedPrivateData = 0xFEED;

// Takes fractions, so a test can place a time inside a frame; Frames gives only exact frame
// borders.
TickTime Seconds(double inSeconds)
{
    return TickTime::FromSeconds(inSeconds);
}

TickTime Frames(std::int64_t inFrames)
{
    return TickTime(inFrames * (noxmediatypes::kTicksPerSecond / 25));
}

class TrimMediaTest : public FileImporterTest
{
protected:
    // The capability is set before the module is described, because the description is where the
    // module learns it. The captures keep copies of the check and trim records, which RecordsOf
    // reads back later.
    void SetUp() override
    {
        FileImporterTest::SetUp();
        // The module learns anew that the plug-in can trim.
        Plugin().SetCapability(offsetof(ImporterCapabilities, canTrim), 1);
        mModule = DescribedModule(mPluginPath, mFolder);
        WriteInfo<std::int32_t>(Plugin(), offsetof(imFileInfoRec8, vidDuration), kStreamFrames);
        Plugin().SetCapture(kImpSelCheckTrim, 1, sizeof(ImporterCheckTrimRecord));
        Plugin().SetCapture(kImpSelTrimFile, 2, sizeof(ImporterTrimRecord));
        mClip = AddFile("clip.tst");
    }

    /// The clip opened, as the project's medium.
    ZEP::InterfaceRef<BE::IMedia> OpenMedia()
    {
        // Kept in the fixture because Check and Trim call this importer. Opening the same clip a
        // second time gives an importer restored from its state record.
        mOpened = Open(mClip);
        EXPECT_GE(mOpened.mResult, 0);
        return ZEP::InterfaceRef<BE::IMedia>(ZEP::MakeObject<BE::MemoryMedia>(BE::MemoryMedia::Fields{
            .displayPath = u"clip.tst", .mediaInfo = ZEP::InterfaceRef<BE::IMediaInfo>(mOpened.mImporter)}));
    }

    // Start and duration go in as the wanted range and come back as the range that would really be
    // cut. The two flags ask for video without audio, which the captured record shows as keepVideo
    // 1 and keepAudio 0.
    bool Check(const ZEP::InterfaceRef<BE::IMedia>& inMedia, TickTime& ioStart, TickTime& ioDuration)
    {
        return mOpened.mImporter->CanBeTrimmed(mProject, inMedia, {}, true, false, ioStart, ioDuration);
    }

    std::int32_t Trim(const ZEP::InterfaceRef<BE::IMedia>& inMedia, TickTime inStart, TickTime inDuration,
                      ML::MediaProgressCallback inProgress = nullptr, void* inContext = nullptr,
                      const UTF16String& inDestination = {})
    {
        // Without a destination the trim goes to one fixed name in the media folder, so repeated
        // trims in a test share that file.
        const UTF16String destination =
            inDestination.empty() ? noxcore::utility::UTF8to16(mMediaFolder + "trimmed.tst") : inDestination;
        return mOpened.mImporter->TrimMediaFile(mProject, inMedia, destination, inStart, inDuration, {}, true, false,
                                                inProgress, inContext);
    }

    // Gives the captured records of one selector in call order. Calls whose capture is smaller
    // than the record are left out, so a test should check the count before it indexes the result.
    template <class Record>
    std::vector<Record> RecordsOf(std::int32_t inSelector) const
    {
        std::vector<Record> records;
        for (const ScriptedPluginCall& call : mPlugin->CallDetails())
            if (call.selector == inSelector && call.capturedSize >= sizeof(Record))
            {
                Record record{};
                // The capture is plain bytes, so they are copied into a real record rather than
                // read through a cast pointer.
                std::memcpy(&record, call.captured, sizeof record);
                records.push_back(record);
            }
        return records;
    }

    // Scripts the plug-in's side of a check: a new start and duration in trim units, written into
    // the record that it was given. The writes stay scripted until the plug-in is reset.
    void ScriptCheckMovesTo(std::int32_t inTrimIn, std::int32_t inDuration)
    {
        Plugin().AddWrite(kImpSelCheckTrim, 1, offsetof(ImporterCheckTrimRecord, newTrimIn), &inTrimIn,
                          sizeof inTrimIn);
        Plugin().AddWrite(kImpSelCheckTrim, 1, offsetof(ImporterCheckTrimRecord, newDuration), &inDuration,
                          sizeof inDuration);
    }

    UTF16String mClip;
    Opened mOpened;
    ZEP::InterfaceRef<BE::IProject> mProject{ZEP::MakeObject<BE::MemoryProject>(u"")};
};

TEST_F(TrimMediaTest, TheCheckGetsWholeFramesInTrimUnitsAndGivesBackWhereThePluginCuts)
{
    struct Case
    {
        const char* mName = nullptr;
        TickTime mStart;
        TickTime mDuration;
        std::int32_t mSentIn = 0;
        std::int32_t mSentDuration = 0;
        // Empty when the plug-in leaves the proposed range as it is.
        std::optional<std::pair<std::int32_t, std::int32_t>> mPluginMove;
        TickTime mStartAfter;
        TickTime mDurationAfter;
    };
    // It is the end of the range that is rounded up, not the duration. In the second case 2.3 s is
    // 57.5 frames and the end at 5.3 s is 132.5, so the range runs from 57 to 133, which is 76
    // frames. The 3 s alone would be 75 and lose the last half frame. In the last case the stream
    // has 200 frames, and 200 - 175 leaves 25.
    const Case cases[] = {
        // 1.01 s holds frame 25; 2.003 s is 50 frames and a part, so the range takes 51.
        {"kept", Seconds(1.01), Seconds(2.003), 25, 51, std::nullopt, Seconds(1.0), Seconds(2.04)},
        // 2.3 s falls inside frame 57 and 5.3 s inside frame 132: the range ends after frame 132, 76 frames on.
        {"head of a frame", Seconds(2.3), Seconds(3.0), 57, 76, std::nullopt, Frames(57), Frames(76)},
        {"moved by the plug-in", Seconds(1.01), Seconds(2.003), 25, 51, std::pair{20, 60}, Frames(20), Frames(60)},
        // 7 s and 5 s end past the stream's 8 s: the duration is cut to 1 s.
        {"cut at the end", Seconds(7.0), Seconds(5.0), 175, 25, std::nullopt, Seconds(7.0), Seconds(1.0)},
    };
    for (const Case& test : cases)
    {
        Plugin().SetResult(kImpSelCheckTrim, kImpErrNone);
        if (test.mPluginMove)
            ScriptCheckMovesTo(test.mPluginMove->first, test.mPluginMove->second);
        const ZEP::InterfaceRef<BE::IMedia> media = OpenMedia();
        // Opening makes calls of its own; cleared here, the record holds just what the check
        // sends.
        Plugin().ForgetCalls();
        TickTime start = test.mStart;
        TickTime duration = test.mDuration;
        EXPECT_TRUE(Check(media, start, duration)) << test.mName;
        EXPECT_EQ(start, test.mStartAfter) << test.mName;
        EXPECT_EQ(duration, test.mDurationAfter) << test.mName;

        const auto sent = RecordsOf<ImporterCheckTrimRecord>(kImpSelCheckTrim);
        ASSERT_EQ(sent.size(), 1u) << test.mName;
        EXPECT_EQ(sent[0].trimIn, test.mSentIn) << test.mName;
        EXPECT_EQ(sent[0].duration, test.mSentDuration) << test.mName;
        // The fields for the answer already hold the proposed range when the plug-in is called. A
        // plug-in that writes nothing therefore accepts it unchanged.
        EXPECT_EQ(sent[0].newTrimIn, test.mSentIn) << test.mName;
        EXPECT_EQ(sent[0].newDuration, test.mSentDuration) << test.mName;
        EXPECT_EQ(sent[0].keepVideo, 1) << test.mName;
        EXPECT_EQ(sent[0].keepAudio, 0) << test.mName;
        EXPECT_EQ(sent[0].scale, 25) << test.mName;
        EXPECT_EQ(sent[0].sampleSize, 1) << test.mName;
        // Clears the moved range, which would otherwise also answer the next case. The reset takes
        // the rest of the script with it, so description, openable file, duration and capture are
        // set again.
        Plugin().Reset();
        ScriptDescription(Plugin());
        ScriptOpenableFile(Plugin());
        WriteInfo<std::int32_t>(Plugin(), offsetof(imFileInfoRec8, vidDuration), kStreamFrames);
        Plugin().SetCapture(kImpSelCheckTrim, 1, sizeof(ImporterCheckTrimRecord));
    }
}

TEST_F(TrimMediaTest, APluginThatRefusesFailsOrCrashesRefusesTheTrim)
{
    const ZEP::InterfaceRef<BE::IMedia> media = OpenMedia();
    struct Case
    {
        std::int32_t mAnswer;
        std::int32_t mCrash;
        bool mTrimmable;
    };
    // The crash case answers without an error, so its refusal can only come from the crash. The
    // case after it expects a yes from the same importer, so one crash must not spoil later
    // checks.
    const Case cases[] = {{kImpErrUnsupported, kScriptedCrashNone, false},
                          {kImpErrUnknown20, kScriptedCrashNone, false},
                          {kImpErrOther, kScriptedCrashNone, false},
                          {kImpErrNone, kScriptedCrashNullWrite, false},
                          {kImpErrNone, kScriptedCrashNone, true},
                          // Answers that say nothing of the trim accept it.
                          {kImpErrOutOfMemory, kScriptedCrashNone, true}};
    for (const Case& test : cases)
    {
        Plugin().SetResult(kImpSelCheckTrim, test.mAnswer);
        // Set for every case, also to none, as this is what ends the crash of the case before.
        Plugin().SetCrash(kImpSelCheckTrim, test.mCrash);
        TickTime start = Frames(10);
        TickTime duration = Frames(20);
        EXPECT_EQ(Check(media, start, duration), test.mTrimmable) << test.mAnswer << " " << test.mCrash;
    }
}

TEST_F(TrimMediaTest, ARestoredImporterReopensItsFileBeforeTheRecordsAreFilled)
{
    // This open leaves the state record that OpenMedia restores from below.
    ASSERT_GE(Open(mClip).mResult, 0);
    Plugin().ForgetCalls();
    Plugin().SetResult(kImpSelCheckTrim, kImpErrNone);
    Plugin().SetResult(kImpSelTrimFile, kImpErrNone);
    // Restored from its state record: nothing is open in the plug-in yet.
    const ZEP::InterfaceRef<BE::IMedia> media = OpenMedia();
    // Precondition of the whole test: if the plug-in had already opened the file, the private data
    // below would prove nothing about reopening.
    ASSERT_FALSE(PluginOpenedAFile());

    TickTime start = Frames(10);
    TickTime duration = Frames(20);
    ASSERT_TRUE(Check(media, start, duration));
    // Quieted between the two calls, so the trim is tested on its own and not merely on the file
    // as the check left it.
    mOpened.mImporter->QuietFile(mClip, {});
    ASSERT_EQ(Trim(media, start, duration), 0);

    const auto checks = RecordsOf<ImporterCheckTrimRecord>(kImpSelCheckTrim);
    const auto trims = RecordsOf<ImporterTrimRecord>(kImpSelTrimFile);
    ASSERT_EQ(checks.size(), 1u);
    ASSERT_EQ(trims.size(), 1u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(checks[0].privateData), kScriptedPrivateData);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(trims[0].privateData), kScriptedPrivateData);
    // One unit is one frame in this stream, so frames 10 and 20 arrive as the same numbers.
    EXPECT_EQ(trims[0].trimIn, 10);
    EXPECT_EQ(trims[0].duration, 20);
    // Trim passed no progress callback here, yet the plug-in still receives one that it can call.
    EXPECT_NE(trims[0].progress, nullptr);
}

TEST_F(TrimMediaTest, ATrimAnswersWithTheImportersResults)
{
    const ZEP::InterfaceRef<BE::IMedia> media = OpenMedia();
    struct Case
    {
        std::int32_t mAnswer;
        std::int32_t mResult;
    };
    // Three of the errors have results of their own. The failed write stands for an error without
    // one, which ends as the general plug-in error.
    const Case cases[] = {{kImpErrNone, 0},
                          {kImpErrOutOfMemory, static_cast<std::int32_t>(0xA00701F6)},
                          {kImpErrUnknown21, static_cast<std::int32_t>(0xA00701F5)},
                          {kImpErrUnknown22, static_cast<std::int32_t>(0xA00701FB)},
                          {kImpErrFileWriteFailed, ML::kResultPluginError}};
    for (const Case& test : cases)
    {
        Plugin().SetResult(kImpSelTrimFile, test.mAnswer);
        EXPECT_EQ(Trim(media, Frames(10), Frames(20)), test.mResult) << test.mAnswer;
    }

    // A stop at the plug-in's last report keeps the file the plug-in wrote: the trim itself succeeded.
    Plugin().SetResult(kImpSelTrimFile, kImpErrNone);
    int reports = 0;
    // The lambda captures nothing, so that it converts to a plain function pointer; the counter
    // travels through the context argument instead.
    const auto stop = [](float, void* inContext) {
        ++*static_cast<int*>(inContext);
        return false;
    };
    EXPECT_EQ(Trim(media, Frames(10), Frames(20), stop, &reports), 0);
    EXPECT_EQ(reports, 1);
}

TEST_F(TrimMediaTest, NothingToTrimAndRangesTheUnitsCannotHoldAreRefusedWithoutAskingThePlugin)
{
    // 25 frames a second counted in thousandths of a frame: 3,000,000 frames (33 hours) are more units than 32
    // bits hold.
    WriteInfo<std::int32_t>(Plugin(), offsetof(imFileInfoRec8, vidScale), 25000);
    // 25000 / 1000 keeps 25 frames a second but makes a frame 1000 units, so the duration below is
    // multiplied by 1000 to stay at 8 seconds.
    WriteInfo<std::int32_t>(Plugin(), offsetof(imFileInfoRec8, vidSampleSize), 1000);
    WriteInfo<std::int32_t>(Plugin(), offsetof(imFileInfoRec8, vidDuration), kStreamFrames * 1000);
    const ZEP::InterfaceRef<BE::IMedia> media = OpenMedia();
    Plugin().SetResult(kImpSelTrimFile, kImpErrNone);
    Plugin().ForgetCalls();
    // 3,000,000 frames * 1000 units are 3,000,000,000, above the 2,147,483,647 that a signed
    // 32-bit value can hold.
    const TickTime tooLong = Frames(3000000);
    // A medium without media information, as opposed to no medium at all; both count as nothing to
    // trim.
    const ZEP::InterfaceRef<BE::IMedia> offline = ZEP::MakeObject<BE::MemoryMedia>(BE::MemoryMedia::Fields{});

    EXPECT_EQ(Trim({}, Frames(0), Frames(10)), ML::kResultNothingToTrim);
    EXPECT_EQ(Trim(offline, Frames(0), Frames(10)), ML::kResultNothingToTrim);
    EXPECT_EQ(Trim(media, Frames(-1), Frames(10)), noxcore::kResultInvalidArgument);
    EXPECT_EQ(Trim(media, Frames(0), -Frames(1)), noxcore::kResultInvalidArgument);
    // Refused, although the range also runs past the stream's end, where the check would cut a
    // duration that fits the units.
    EXPECT_EQ(Trim(media, Frames(0), tooLong), noxcore::kResultInvalidArgument);
    // The clip itself, by its name and through a link, is never a destination.
    const std::string link = mMediaFolder + "link.tst";
    std::filesystem::create_symlink(noxcore::utility::UTF16to8(mClip), link);
    // Kept to show that the refused trims left the clip as it was, whether it was named directly
    // or through the link.
    const std::string clipBytes = ReadText(noxcore::utility::UTF16to8(mClip));
    for (const UTF16String& destination : {mClip, noxcore::utility::UTF8to16(link)})
        EXPECT_EQ(Trim(media, Frames(0), Frames(10), nullptr, nullptr, destination),
                  noxcore::kResultFileCopyOntoItself);
    EXPECT_EQ(ReadText(noxcore::utility::UTF16to8(mClip)), clipBytes);
    // Covers all the refusals above at once, since the calls were cleared after the clip was
    // opened.
    EXPECT_EQ(CountCalls(kImpSelTrimFile), 0u);

    // The check refuses a negative start as well, also before the plug-in hears of it.
    TickTime start = Frames(-1);
    TickTime duration = Frames(10);
    EXPECT_FALSE(Check(media, start, duration));
    EXPECT_EQ(CountCalls(kImpSelCheckTrim), 0u);
}
} // namespace

namespace
{
/// Stills whose names do not count: an alphabetical sequence, in the order it was made with.
class TrimStillsTest : public TrimMediaTest
{
protected:
    // The base fixture has just described a module that can trim, so the capability is turned off
    // and the module described again before the importer is created from it.
    void SetUp() override
    {
        TrimMediaTest::SetUp();
        // A plug-in that cannot trim: the sequence is trimmed file by file.
        Plugin().SetCapability(offsetof(ImporterCapabilities, canTrim), 0);
        mModule = DescribedModule(mPluginPath, mFolder);
        // Each still contains its own name as text, so the content of a copy tells which file it
        // came from.
        for (const char16_t* name : kNames)
            AddFile(noxcore::utility::UTF16to8(name), noxcore::utility::UTF16to8(name));
        std::vector<UTF16String> names(std::begin(kNames), std::end(kNames));
        // The sequence takes its order from this list of names, not from sorting the folder.
        mSequence = boost::make_shared<MF::StillSequence>(
            noxcore::filesupport::Dir(noxcore::utility::UTF8to16(mMediaFolder)), std::move(names));
        ASSERT_EQ(mSequence->GetNumberOfFrames(), 5);
        // Both rates are 25 frames a second, the rate that Frames counts in, so Frames(n) is the
        // start of still n, counted from 0.
        mStills = ML::FileImporter::Create(mModule, static_cast<std::int32_t>(kTestFileType),
                                           noxmediatypes::kFrameRate_VideoPAL, noxmediatypes::kFrameRate_VideoPAL, {},
                                           noxmediatypes::kPixelAspectRatio_Square, mSequence, false);
        bool oneGroup = false;
        MF::BinaryData settings;
        BE::DependencyMap information;
        // Opened through the first still; the sequence passed to Create supplies the others.
        ASSERT_GE(
            mStills->Open(noxcore::utility::UTF8to16(mMediaFolder + "dawn.tst"), oneGroup, settings, information, true),
            0);
        mMedia = ZEP::MakeObject<BE::MemoryMedia>(BE::MemoryMedia::Fields{
            .displayPath = u"dawn.tst", .mediaInfo = ZEP::InterfaceRef<BE::IMediaInfo>(mStills)});
    }

    // Trims inCount stills from still inFirst on. The destination names only the first copy, and
    // the copies after it count upwards from its number: shot001, shot002 and so on.
    std::int32_t TrimStills(std::int64_t inFirst, std::int64_t inCount, ML::MediaProgressCallback inProgress = nullptr,
                            void* inContext = nullptr)
    {
        return mStills->TrimMediaFile(mProject, mMedia, noxcore::utility::UTF8to16(mMediaFolder + "shot001.tst"),
                                      Frames(inFirst), Frames(inCount), {}, true, false, inProgress, inContext);
    }

    // Deliberately not in alphabetical order: sorted by name, dusk and late would come before
    // noon, and the copies would hold other contents.
    static constexpr const char16_t* kNames[] = {u"dawn.tst", u"noon.tst", u"dusk.tst", u"night.tst", u"late.tst"};
    boost::shared_ptr<MF::StillSequence> mSequence;
    ZEP::InterfaceRef<ML::FileImporter> mStills;
    ZEP::InterfaceRef<BE::IMedia> mMedia;
};

TEST_F(TrimStillsTest, CopiesTheFilesOfTheRangeByTheSequencesNames)
{
    // Stills 1 to 3, counted from 0, are noon, dusk and night; dawn before them and late after
    // them stay out.
    TickTime start = Frames(1);
    TickTime duration = Frames(3);
    ASSERT_TRUE(mStills->CanBeTrimmed(mProject, mMedia, {}, true, false, start, duration));
    // The range is accepted without asking the plug-in, which cannot trim.
    EXPECT_EQ(CountCalls(kImpSelCheckTrim), 0u);

    ASSERT_EQ(TrimStills(1, 3), 0);
    EXPECT_EQ(ReadText(mMediaFolder + "shot001.tst"), "noon.tst");
    EXPECT_EQ(ReadText(mMediaFolder + "shot002.tst"), "dusk.tst");
    EXPECT_EQ(ReadText(mMediaFolder + "shot003.tst"), "night.tst");
    EXPECT_FALSE(fs::exists(mMediaFolder + "shot004.tst"));
}

TEST_F(TrimStillsTest, AStopPartWayIsReportedAndAFileOfTheSequenceIsNeverWrittenOver)
{
    int reports = 0;
    const auto stopAtOnce = [](float, void* inContext) {
        ++*static_cast<int*>(inContext);
        return false;
    };
    // A stop here gives a cancelled result, unlike a stop at the plug-in's last report, which
    // still counts as success. Five stills were asked for, so there was work left to stop.
    EXPECT_EQ(TrimStills(0, 5, stopAtOnce, &reports), noxcore::kResultCancelled);
    EXPECT_EQ(reports, 1);
    // The copies made before the stop stay in the folder: two are there after the single report,
    // and the third was never begun.
    EXPECT_TRUE(fs::exists(mMediaFolder + "shot002.tst"));
    EXPECT_FALSE(fs::exists(mMediaFolder + "shot003.tst"));

    // The destination is itself the second still of the sequence. Copying dawn there would destroy
    // noon, which is also the next file to be copied, so the whole trim is refused and noon keeps
    // its content.
    const std::int32_t ontoItself =
        mStills->TrimMediaFile(mProject, mMedia, noxcore::utility::UTF8to16(mMediaFolder + "noon.tst"), Frames(0),
                               Frames(2), {}, true, false, nullptr, nullptr);
    EXPECT_EQ(ontoItself, noxcore::kResultFileCopyOntoItself);
    EXPECT_EQ(ReadText(mMediaFolder + "noon.tst"), "noon.tst");
}
} // namespace
