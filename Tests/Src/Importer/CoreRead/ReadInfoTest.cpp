// Reading one stream group's file information through the scripted plug-in: what is refused, what streams come of
// it, and what the streams are told.
#include "ReadingImporter.h"

#include "Core/DebugDatabase.h"
#include "Foundation/MixHash.h"
#include "Foundation/PathUtils.h"
#include "Importer/Host/UsageReporting.h"
#include "MainModule/MainModule.h"
#include "MediaLayer/UsageLogger.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

namespace
{
using CoreReadTests::ReadingTest;
using noxmediatypes::TickTime;

// Scripts the plug-in's answer to kImpSelGetFileInfo, makes an importer over it, reads one or more
// stream groups and checks the result, the streams and the calls the plug-in received. What a read
// should see has to be scripted before that read. Tests whose cases script different files call
// RestartScript first in each case, while the others keep one script and vary the request, the
// subclass's answers or a single field. Debug settings and feature switches live outside the
// fixture, so the tests that change them put them back themselves.
constexpr noxcore::Result kSucceeded = ML::kResultImporterSuccess;
// A type that is neither video nor audio, for which an importer must have no streams.
constexpr noxcore::utility::Guid kOtherMediaType =
    noxcore::utility::Guid::FromString("{0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9}");

/// A debug setting switched on for the scope.
class DebugFlag
{
public:
    explicit DebugFlag(const char16_t* inName) : mName(inName)
    {
        noxcore::debug::DebugDatabase::Instance().SetEntry(mName, u"true");
    }
    // Removes the entry outright; a text the setting had before the scope is not restored.
    ~DebugFlag() { noxcore::debug::DebugDatabase::Instance().RemoveEntry(mName); }

private:
    // Only the pointer is kept, so the name must outlive this object, as a string literal does.
    const char16_t* mName;
};

// A file that is accepted must give exactly one stream in one group; a refused one must leave no
// stream, no group and no file name behind.
TEST_F(ReadingTest, FileInformationOutOfBoundsMakesNoStreams)
{
    static constexpr char16_t kMediaFileName[] = u"clip.tst";
    struct Case
    {
        const char* mName;
        std::function<void()> mScript;
        noxcore::Result mResult;
    };
    // Width and area are limited separately. 32768 x 8192 is 268435456 pixels and passes; 32769 x
    // 1 is tiny but too wide; 16385 x 16385 has sides well within the width limit, but its
    // 268468225 pixels are 32769 more than the largest frame has. The scripts are stored as
    // functions because each may run only after the restart in the loop.
    const Case cases[] = {
        {"the largest frame", [&] { ScriptVideo(32768, 8192); }, kSucceeded},
        {"one column too wide", [&] { ScriptVideo(32769, 1); }, ML::kResultBadHeader},
        {"an area too large", [&] { ScriptVideo(16385, 16385); }, ML::kResultBadHeader},
        {"a negative width", [&] { ScriptVideo(-1, 480); }, ML::kResultBadHeader},
        // Both negative: the area alone would pass, and the audio beside it would be made.
        {"a negative width and height",
         [&] {
             // The product is +307200, far below the largest area, so the sign of each side has to
             // be checked by itself.
             ScriptVideo(-640, -480);
             ScriptAudio(2);
         },
         ML::kResultBadHeader},
        {"no width", [&] { ScriptVideo(0, 480); }, ML::kResultBadFrameSize},
        {"video without length", [&] { ScriptVideo(640, 480, 0); }, ML::kResultUnreadableFile},
        {"video of open length",
         [&] {
             // The length is 0 as in the refused case above; only the duration kind makes it
             // acceptable.
             ScriptVideo(640, 480, 0);
             SetInfo<std::uint8_t>(offsetof(imFileInfoRec8, durationKind), kImpDurationUnknown);
         },
         kSucceeded},
        {"a still image",
         [&] {
             // A still has no length of its own, so the same 0 is accepted once isStill is set.
             ScriptVideo(640, 480, 0);
             SetInfo<std::uint8_t>(offsetof(imFileInfoRec8, isStill), 1);
         },
         kSucceeded},
        {"32 channels", [&] { ScriptAudio(32); }, kSucceeded},
        {"33 channels", [&] { ScriptAudio(33); }, ML::kResultTooManyAudioChannels},
        {"a negative channel count", [&] { ScriptAudio(-2); }, ML::kResultTooManyAudioChannels},
        {"neither video nor audio", [] {}, ML::kResultNoMedia},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.mName);
        // Clears what the previous case scripted, so that, for example, its video does not turn up
        // beside this case's audio.
        RestartScript();
        each.mScript();
        // Scripted for refused files too, so that an empty name after a refusal shows that the
        // importer did not keep it, not that the plug-in gave none. The size takes in the
        // terminating zero.
        Plugin().AddWrite(kImpSelGetFileInfo, 2, offsetof(imFileInfoRec8, mediaFileName), kMediaFileName,
                          sizeof kMediaFileName);
        const auto importer = MakeImporter();
        const std::int32_t result = importer->Read();
        EXPECT_EQ(result, each.mResult);
        EXPECT_EQ(importer->GetFilenameForStream(0), noxcore::Succeeded(result) ? kMediaFileName : u"");
        const std::uint64_t streams =
            importer->GetStreamCount(MF::kMediaType_Video) + importer->GetStreamCount(MF::kMediaType_Audio);
        // No accepted case scripts both video and audio, so the sum is 1 whichever of them it has.
        EXPECT_EQ(streams, noxcore::Succeeded(result) ? 1u : 0u);
        EXPECT_EQ(importer->GetStreamGroupCount(), noxcore::Succeeded(result) ? 1u : 0u);
    }
}

// When the plug-in answers kImpErrRetryWithoutSettings, the importer drops the settings and asks a
// second time. The settings pointer in each captured record tells the two calls apart: set in the
// first, null in the second.
TEST_F(ReadingTest, APluginThatRefusesTheSettingsIsAskedOnceMoreWithout)
{
    struct Case
    {
        const char* mName;
        bool mRefusesAgain;
        noxcore::Result mResult;
    };
    for (const Case& each :
         {Case{"then reads", false, kSucceeded}, Case{"refuses again", true, ML::kResultRetryWithoutSettings}})
    {
        SCOPED_TRACE(each.mName);
        RestartScript();
        ScriptVideo(640, 480);
        // SetResult makes the refusal the standing answer, so the second call meets it as well.
        // QueueResult gives it to one call only, after which the normal answer returns and the
        // read succeeds.
        if (each.mRefusesAgain)
            Plugin().SetResult(kImpSelGetFileInfo, kImpErrRetryWithoutSettings);
        else
            Plugin().QueueResult(kImpSelGetFileInfo, kImpErrRetryWithoutSettings);
        // The capture has to reach to the end of the settings pointer, the last field the test
        // looks at.
        Plugin().SetCapture(kImpSelGetFileInfo, 2, offsetof(imFileInfoRec8, settings) + sizeof(void*));
        const auto importer = MakeImporter();
        Plugin().ForgetCalls();

        MF::BinaryData settings = MF::BinaryData::FromText("saved settings");
        ML::ReadInfoOutcome outcome;
        EXPECT_EQ(importer->Read(ML::ReadInfoRequest{}, settings, outcome), each.mResult);
        // The caller's own settings are emptied in both cases, even when the second attempt fails.
        EXPECT_TRUE(settings.IsEmpty());

        std::vector<std::uint64_t> lent;
        for (const ScriptedPluginCall& call : Plugin().CallDetails())
            if (call.selector == kImpSelGetFileInfo)
            {
                // The pointer is taken as a number and only compared with zero. It was lent for
                // the call, so it must not be followed now.
                std::uint64_t pointer = 0;
                std::memcpy(&pointer, call.captured + offsetof(imFileInfoRec8, settings), sizeof pointer);
                lent.push_back(pointer);
            }
        // Exactly two calls in both cases: a second refusal ends the read and does not start a
        // third attempt.
        ASSERT_EQ(lent.size(), 2u);
        EXPECT_NE(lent[0], 0u);
        EXPECT_EQ(lent[1], 0u);
    }
}

// The plug-in reports further groups, several sequences and a title in both rounds. With the
// feature off the read still succeeds, but none of the three is passed on.
TEST_F(ReadingTest, FurtherSequencesAreAnnouncedOnlyWhileTheFeatureIsOn)
{
    for (const bool featureOn : {true, false})
    {
        SCOPED_TRACE(featureOn);
        RestartScript();
        ScriptVideo(640, 480);
        // This code is not a failure: a read that gets it still returns success, and the outcome
        // carries the news of more groups.
        Plugin().SetResult(kImpSelGetFileInfo, kImpErrMoreStreamGroups);
        SetInfo<std::uint8_t>(offsetof(imFileInfoRec8, severalSequences), 1);
        const char16_t title[] = u"Angle 1";
        Plugin().AddWrite(kImpSelGetFileInfo, 2, offsetof(imFileInfoRec8, title), title, sizeof title);
        CFM::SetFeatureEnabled(CFM::Feature::MultipleSequences, featureOn);
        const auto importer = MakeImporter();

        MF::BinaryData settings;
        ML::ReadInfoOutcome outcome;
        const std::int32_t result = importer->Read(ML::ReadInfoRequest{}, settings, outcome);
        // Switched on again before the checks, which leaves it on for later tests. It also means
        // that the empty title below comes from what the read kept, not from the switch being off
        // when the title is asked for.
        CFM::SetFeatureEnabled(CFM::Feature::MultipleSequences, true);
        EXPECT_EQ(result, kSucceeded);
        EXPECT_EQ(outcome.mMoreGroups, featureOn);
        EXPECT_EQ(outcome.mSeveralSequences, featureOn);
        EXPECT_EQ(importer->GetTitle(0), featureOn ? u"Angle 1" : u"");
    }
}

// Two groups of one file must never share cached frames, neither by their content state nor, while the file
// grows, by the name under which its frames are cached.
TEST_F(ReadingTest, EachGroupHasAContentStateAndFrameCacheNameOfItsOwn)
{
    ScriptVideo(640, 480);
    const auto importer = MakeImporter(2);
    ASSERT_EQ(importer->Read(0), kSucceeded);
    ASSERT_EQ(importer->Read(1), kSucceeded);
    const auto first = importer->Video(0);
    const auto second = importer->Video(1);
    ASSERT_TRUE(first && second);

    // The state of a group after the first is a hash of this label, the importer's content state
    // and the group index as a 64-bit value. Label, order and width all enter the result, so
    // changing one of them changes the state of every such group.
    ZEP::MixHash expected;
    expected.MixInText("StreamIndex plus ContentState");
    expected.MixInGuid(importer->mContentState);
    expected.MixInValue<std::uint64_t>(1);
    // The first group keeps the importer's content state as it is, without any mixing.
    EXPECT_EQ(first->GetContentStateID(), importer->mContentState);
    EXPECT_EQ(second->GetContentStateID(), ZEP::MixHashToGuid(expected));

    for (const bool growing : {false, true})
    {
        SCOPED_TRACE(growing);
        SetInfo<std::uint8_t>(offsetof(imFileInfoRec8, isGrowing), growing ? 1 : 0);
        // A new importer for each round, so that its reads start from the growing flag just
        // scripted and not from streams made earlier.
        const auto again = MakeImporter(2);
        ASSERT_EQ(again->Read(0), kSucceeded);
        ASSERT_EQ(again->Read(1), kSucceeded);
        EXPECT_EQ(again->IsNotGrowing(), !growing);
        noxcore::utility::Guid firstFrame;
        noxcore::utility::Guid secondFrame;
        // Both streams are asked for the same time with the same empty arguments, so only the
        // group can make the two names differ.
        again->Video(0)->GetIdentifierForFrame(firstFrame, noxmediatypes::kTime_Zero, {}, {});
        again->Video(1)->GetIdentifierForFrame(secondFrame, noxmediatypes::kTime_Zero, {}, {});
        EXPECT_NE(firstFrame, secondFrame);
    }
}

// One file, a still with two audio channels, is read under three requests. The audio is dropped
// only when the request is for one still that is not synthetic; a synthetic still or a count of 5
// keeps it.
TEST_F(ReadingTest, TheAudioBesideASingleStillIsLeftOut)
{
    ScriptVideo(640, 480, 0);
    SetInfo<std::uint8_t>(offsetof(imFileInfoRec8, isStill), 1);
    ScriptAudio(2);
    struct Case
    {
        const char* mName;
        bool mSynthetic;
        std::int32_t mStillCount;
        std::uint64_t mAudioStreams;
    };
    for (const Case& each : {Case{"a single still", false, 1, 0}, Case{"a synthetic still", true, 1, 1},
                             Case{"numbered stills", false, 5, 1}})
    {
        SCOPED_TRACE(each.mName);
        const auto importer = MakeImporter();
        MF::BinaryData settings;
        ML::ReadInfoOutcome outcome;
        ASSERT_EQ(importer->Read(ML::ReadInfoRequest{.mSynthetic = each.mSynthetic, .mStillCount = each.mStillCount},
                                 settings, outcome),
                  kSucceeded);
        EXPECT_EQ(importer->GetStreamCount(MF::kMediaType_Audio), each.mAudioStreams);
        EXPECT_EQ(importer->GetStreamCount(MF::kMediaType_Video), 1u);
        // An index past the last stream and an unknown media type both give an empty reference.
        EXPECT_FALSE(importer->GetStreams(MF::kMediaType_Video, 1));
        EXPECT_FALSE(importer->GetStreams(kOtherMediaType, 0));
        // With five numbered stills the importer no longer counts as a still, although the plug-in
        // still sets isStill.
        EXPECT_EQ(importer->IsStill(), each.mStillCount <= 1);
        // Both start at 7, so that an index the call left unwritten would not pass for 0.
        std::uint64_t audio = 7;
        std::uint64_t video = 7;
        importer->GetStreamGroupIndices(0, audio, video);
        EXPECT_EQ(audio, each.mAudioStreams == 1 ? 0u : ML::kStreamIndexNone);
        EXPECT_EQ(video, 0u);
    }
}

// What the plug-in leaves open is asked of the subclass, and its certain answers reach the video stream in full:
// the plug-in coding of field order and alpha must carry the subclass's values there and back.
TEST_F(ReadingTest, WhatThePluginLeavesOpenComesFromTheSubclass)
{
    ScriptVideo(640, 480);
    // A depth of 32 bits has room for an alpha channel, so alpha is among the things left open.
    SetInfo<std::int16_t>(offsetof(imFileInfoRec8, depth), 32);
    for (const bool uncertain : {false, true})
    {
        SCOPED_TRACE(uncertain);
        const auto importer = MakeImporter();
        importer->mAnswers = {.mResult = ML::kResultImporterSuccess,
                              .mPixelAspectRatio = noxmediatypes::kPixelAspectRatio_NTSC_DV,
                              .mFieldType = noxmediatypes::kFieldType_LowerFirst,
                              .mAlpha = noxmediatypes::kAlphaChannel_Premultiplied,
                              .mMatteColor = 0x336699,
                              .mInverted = true,
                              .mUncertain = uncertain};
        ASSERT_EQ(importer->Read(), kSucceeded);
        // One question each for the pixel aspect ratio, the field type and the alpha.
        EXPECT_EQ(importer->mAnswers.mCalls, 3);
        const auto video = importer->Video(0);
        noxmediatypes::PixelAspectRatio ratio;
        video->GetPixelAspectRatio(ratio);
        EXPECT_EQ(ratio, noxmediatypes::kPixelAspectRatio_NTSC_DV);
        EXPECT_EQ(video->IsPixelAspectRatioUncertain(), uncertain);
        EXPECT_EQ(video->GetFieldType(), noxmediatypes::kFieldType_LowerFirst);
        // Unlike the ratio and the alpha, the field type is reported as certain even when the
        // subclass was unsure.
        EXPECT_EQ(video->IsFieldTypeUncertain(), false);
        EXPECT_EQ(video->IsAlphaInfoUncertain(), uncertain);
        // For an uncertain answer only the flag is checked, not the alpha values.
        if (!uncertain)
        {
            EXPECT_EQ(video->GetFrameAlphaType(), noxmediatypes::kAlphaChannel_Premultiplied);
            // The three bytes 33, 66 and 99 all differ, so a colour whose bytes were swapped on
            // the way would be noticed.
            EXPECT_EQ(video->GetFrameAlphaMatteColor(), 0x336699u);
            EXPECT_TRUE(video->GetFrameAlphaInverted());
        }
    }

    // What the caller already knows is not asked.
    const auto importer = MakeImporter();
    // The subclass now declines to answer. The read must succeed all the same, and the ratio and
    // field type checked below can come only from the request.
    importer->mAnswers.mResult = ML::kResultUnsupported;
    MF::BinaryData settings;
    ML::ReadInfoOutcome outcome;
    ASSERT_EQ(importer->Read(ML::ReadInfoRequest{.mKnownPixelAspectRatio = noxmediatypes::kPixelAspectRatio_PAL_DV,
                                                 .mKnownFieldType = noxmediatypes::kFieldType_UpperFirst},
                             settings, outcome),
              kSucceeded);
    EXPECT_EQ(importer->mAnswers.mCalls, 1); // the alpha only
    noxmediatypes::PixelAspectRatio ratio;
    importer->Video(0)->GetPixelAspectRatio(ratio);
    EXPECT_EQ(ratio, noxmediatypes::kPixelAspectRatio_PAL_DV);
    EXPECT_EQ(importer->Video(0)->GetFieldType(), noxmediatypes::kFieldType_UpperFirst);
}

// A simulated growing file reveals a second more at each read; lengths that cannot be divided out give nothing
// rather than a fault.
TEST_F(ReadingTest, ASimulatedGrowingFileRevealsASecondPerRead)
{
    // Held for the whole test, since the setting has to be on at both reads of each case.
    const DebugFlag simulate(u"ML.SimulateGrowingFiles");
    struct Case
    {
        const char* mName;
        std::function<void()> mScript;
        const char* mMediaType;
        TickTime mFirst;
        TickTime mSecond;
    };
    const TickTime oneSecond = noxmediatypes::kTime_OneSecond;
    const TickTime none = noxmediatypes::kTime_Zero;
    // At 25 frames a second, 250 frames are ten seconds, so the reads show one second and then
    // two. 37 frames are 1.48 seconds: the first read shows one second, and the second stops at
    // the real end, not at two. 480000 audio samples at 48000 a second are again ten seconds. A
    // zero sample size or sample rate would be a divisor of zero and must give a length of zero.
    const Case cases[] = {
        {"ten seconds of video", [&] { ScriptVideo(640, 480, 250); }, "video", oneSecond, oneSecond * 2},
        {"video of one and a half seconds", [&] { ScriptVideo(640, 480, 37); }, "video", oneSecond,
         TickTime::FromFrames(37, noxmediatypes::kFrameRate_VideoPAL)},
        {"video without a sample size",
         [&] {
             ScriptVideo(640, 480, 250);
             SetInfo<std::int32_t>(offsetof(imFileInfoRec8, vidSampleSize), 0);
         },
         "video", none, none},
        {"video shorter than a frame",
         [&] {
             ScriptVideo(640, 480, 5);
             // A length of 5 in steps of 10 holds no whole frame, so nothing can be revealed at
             // either read.
             SetInfo<std::int32_t>(offsetof(imFileInfoRec8, vidSampleSize), 10);
         },
         "video", none, none},
        {"ten seconds of audio", [&] { ScriptAudio(2, 48000.0f, 480000); }, "audio", oneSecond, oneSecond * 2},
        {"audio without a sample rate", [&] { ScriptAudio(2, 0.0f, 480000); }, "audio", none, none},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.mName);
        RestartScript();
        each.mScript();
        // Compared as std::string because == on two character pointers would compare addresses,
        // not text.
        const auto mediaType = std::string(each.mMediaType) == "video" ? MF::kMediaType_Video : MF::kMediaType_Audio;
        const auto importer = MakeImporter();
        ASSERT_EQ(importer->Read(), kSucceeded);
        // The script never sets isGrowing; the debug setting alone makes the importer report a
        // growing file.
        EXPECT_FALSE(importer->IsNotGrowing());
        EXPECT_EQ(DurationOf(importer->GetStreams(mediaType, 0)), each.mFirst);
        ASSERT_EQ(importer->Read(), kSucceeded);
        // The second read adds a stream of its own, so its longer duration is found at index 1
        // while index 0 belongs to the first read.
        EXPECT_EQ(DurationOf(importer->GetStreams(mediaType, 1)), each.mSecond);
    }
}

// The importer has a single instance, so 1 is the first index past the end. Each entry point has
// to reject it before it reaches the plug-in.
TEST_F(ReadingTest, IndexesThatNameNoInstanceAreRefusedWithoutAPluginCall)
{
    const auto importer = MakeImporter();
    Plugin().ForgetCalls();
    EXPECT_EQ(importer->Read(1), ML::kResultStreamNotFound);
    std::int64_t date = 0;
    std::int64_t timeOfDay = 0;
    // Unlike the two reads, this call answers a bad index with kResultBusy.
    EXPECT_EQ(importer->GetFileAttributes(1, date, timeOfDay), noxcore::kResultBusy);
    MF::BinaryData settings;
    BE::DependencyMap dependencies;
    UTF16String path;
    EXPECT_EQ(importer->ReadPrefs(settings, dependencies, 1, 0, {}, path), ML::kResultStreamNotFound);
    EXPECT_THAT(Plugin().Calls(), ::testing::IsEmpty());
    EXPECT_EQ(importer->GetStreamGroupCount(), 0u);
}

TEST_F(ReadingTest, AFileReadTwiceIsReportedOnce)
{
    noxcore::debug::DebugDatabase::Instance().SetEntry(ML::kUsageLoggingSetting, u"true");
    const std::string logPath = noxcore::utility::UTF16to8(ML::GetUsageLogPath());
    // A log left by an earlier run could already hold matching lines, so the count starts from no
    // file at all.
    std::remove(logPath.c_str());
    // The usage table lives for the process: a path of this run alone.
    const UTF16String path = noxcore::utility::UTF8to16(mFolder + "/reported.tst");
    // The four bytes are the ASCII characters of avc1, the text looked for in the log below.
    constexpr std::uint32_t kAVC1 = 0x61766331;
    ScriptVideo(640, 480);
    SetInfo(offsetof(imFileInfoRec8, subType), kAVC1);

    // Each read uses a new importer, so the memory that the path was already reported cannot lie
    // in the importer.
    for (int read = 0; read < 2; ++read)
        EXPECT_EQ(MakeImporter(1, path)->Read(), kSucceeded);
    noxcore::debug::DebugDatabase::Instance().RemoveEntry(ML::kUsageLoggingSetting);

    std::ifstream log(logPath);
    // The log names a file by a key made from its normalized path, so the key is built here the
    // same way to find its lines.
    const std::string key = ML::UsageRecordKey(ZEP::PathUtils::ToNormalizedPath(path)).AsString();
    int reports = 0;
    bool namesTheCodec = false;
    for (std::string line; std::getline(log, line);)
    {
        // Counts lines that hold the key, at most one for each line, so a second report would make
        // the count 2.
        reports += line.find(key) != std::string::npos ? 1 : 0;
        namesTheCodec = namesTheCodec || line.find("\"avc1\"") != std::string::npos;
    }
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(namesTheCodec);
}
} // namespace
