// What still needs conforming, asked of a project model built over real clips: tones that ffmpeg makes, opened
// through the FFmpeg plug-in, whose conformed sources the library makes as it would for the application. Expected
// answers come from the state of the sources themselves (complete, failed, queued), never from the walks.
#include "AudioRenderer/AudioSourceFile.h"
#include "BackEnd/Project/MemoryProject.h"
#include "Core/Contract.h"
#include "Foundation/ClassFactory.h"
#include "Foundation/File.h"
#include "Foundation/ThreadManager.h"
#include "IntakeHub/IntakeHub.h"
#include "ML/Inc/Importer/ConformUtils.h"
#include "ML/Inc/Importer/ConformedAudioSourceFile.h"
#include "ML/Inc/Importer/FileImporter.h"
#include "ML/Inc/Importer/ImportedAudioSource.h"
#include "ML/Inc/Importer/ImporterFactory.h"
#include "ML/Inc/Importer/PauseWorkerThreads.h"
#include "MediaFramework/MediaType.h"
#include "Messaging/MainThread.h"
#include "Support/Environment.h"
#include "Support/ScratchFolder.h"
#include "Support/Shell.h"
#include "Support/StartedLibrary.h"

#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using noxmediatypes::TickTime;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr noxmediatypes::FrameRate kProjectRate = noxmediatypes::kFrameRate_Audio48000;

/// The progress as the application would show it, as a log: "begin N", "step", "end".
class RecordingProgress final : public ZEP::Object<RecordingProgress, BE::IProgress>
{
public:
    /// inStopAtStep: the step at which the user asks to stop (0: never).
    explicit RecordingProgress(int inStopAtStep = 0) : mStopAtStep(inStopAtStep) {}

    void BeginSteps(std::uint64_t inCount) override
    {
        mLog.push_back("begin " + std::to_string(inCount));
        // Stays above zero for as long as a range lacks its end, which lets a test check that a
        // walk closed what it opened.
        ++mOpenRanges;
    }
    bool Step() override
    {
        mLog.push_back("step");
        // True at exactly one step and false again afterwards, so a test can tell whether a walk
        // went on after the stop: with 1, two steps answer true and then false. Zero matches no
        // step, because the count is raised before it is compared.
        return ++mSteps == mStopAtStep;
    }
    void EndSteps() override
    {
        mLog.push_back("end");
        --mOpenRanges;
    }

    std::vector<std::string> mLog;
    int mOpenRanges = 0;
    int mSteps = 0;

private:
    const int mStopAtStep;
};

/// The application's abort object, which throws when it is asked.
class ThrowingAbort final : public ZEP::Object<ThrowingAbort, MF::IAbort>
{
public:
    bool IsAborted() override { throw std::runtime_error("the abort object failed"); }
};

/// Every state that the library's background workers were put in, from a pause callback.
class PauseLog
{
public:
    PauseLog()
        : mID(ML::RegisterPauseCallback([this](bool inPaused) {
              const std::lock_guard lock(mMutex);
              mStates.push_back(inPaused);
          }))
    {
    }
    // The callback holds this object's address, so it is taken back before the members it writes
    // to are destroyed.
    ~PauseLog() { ML::UnregisterPauseCallback(mID); }

    /// The changes after the state reported at registration.
    std::vector<bool> Changes() const
    {
        const std::lock_guard lock(mMutex);
        // Relies on registration having reported the current state once, so there is at least one
        // entry to drop: false, true, false gives true, false, and a lone first entry gives an
        // empty list.
        return std::vector<bool>(mStates.begin() + 1, mStates.end());
    }

private:
    mutable std::mutex mMutex;
    std::vector<bool> mStates; // guarded by mMutex
    // Declared last because its initializer registers the callback, which already runs during
    // registration and needs the mutex and the list to exist by then.
    const noxcore::utility::Guid mID;
};

/// One clip of the project: its master clip, its medium and the audio source that the project plays it through.
struct Clip
{
    ZEP::InterfaceRef<BE::MemoryMasterClip> masterClip;
    ZEP::InterfaceRef<BE::MemoryMedia> media;
    // The same object that the medium lists as its audio source, so processing it directly changes
    // what the walks find through the master clip.
    ZEP::InterfaceRef<AR::IAudioSourceFile> source;
    // The medium's media info seen through another interface: setting it pending here makes the
    // medium in the project pending.
    ZEP::InterfaceRef<ML::Importer> importer;
};

// Makes small projects in memory whose clips have real files behind them. The library is started
// once for the whole suite, while the folder, the factory and the kept master clips belong to one
// test.
class ConformDecisionsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { sLibrary.Start("conform-decisions-home"); }
    static void TearDownTestSuite() { sLibrary.Stop(); }

    void SetUp() override
    {
        // The skip leaves SetUp at once and the test body does not run, but TearDown still does;
        // it copes because no master clip has been kept by then.
        if (!fs::exists(INTAKEHUB_PLUGIN_DIR "/FFmpegImporter.so") || !TestSupport::RunQuietly("command -v ffmpeg"))
            GTEST_SKIP() << "needs the FFmpeg plug-in and the ffmpeg tool";
        mFactory = ZEP::CreateClassInstanceRef<ML::IMediaInfoFactory>(ML::kImporterFactoryClassID);
        ASSERT_TRUE(mFactory);
    }

    void TearDown() override
    {
        // Switched back here as well, in case a test ended while conforming was suppressed;
        // otherwise the clips of later tests would get imported sources in place of conformed
        // ones.
        ML::SuppressAudioConforming(false);
        // Sequences nested in each other hold each other: let go of every content.
        for (const auto& masterClip : mMasterClips)
            masterClip->ClearContent();
    }

    /// A second of a 44.1 kHz tone, opened; its audio source at the project's 48 kHz: a conformed source that
    /// resamples, unless conforming is suppressed.
    Clip MakeClip(const std::string& inName, BE::MediaState inState = BE::MediaState::Ready)
    {
        const std::string path = mFolder.Prefix() + inName + ".wav";
        // Each clip gets a frequency of its own, 310 Hz for the first and 320 Hz for the second,
        // so that no two files of a test hold the same audio. The path is in single quotes because
        // some names contain spaces; a name with a single quote would break the command.
        EXPECT_TRUE(TestSupport::RunQuietly(
            "ffmpeg -y -bitexact -f lavfi -i sine=frequency=" + std::to_string(300 + 10 * ++mClipCount) +
            ":sample_rate=44100:duration=1 -ac 2 -c:a pcm_s16le '" + path + "'"))
            << path;
        ZEP::InterfaceRef<BE::IMediaInfo> info;
        bool oneGroup = false;
        MF::BinaryData settings;
        BE::DependencyMap information;
        EXPECT_GE(mFactory->CreateMediaInfo(noxcore::utility::UTF8to16(path), noxmediatypes::kFrameRate_Zero,
                                            noxmediatypes::kFrameRate_Zero, ML::ParamRect(),
                                            noxmediatypes::kPixelAspectRatio_Unknown, false, oneGroup, info, settings,
                                            information, true, false),
                  0)
            << path;
        const ZEP::InterfaceRef<ML::FileImporter> importer(info);
        ZEP::InterfaceRef<MF::ISource> source;
        // Whether this gives a conformed or an imported source is settled here, by the suppression
        // in force at this moment. A test therefore needs to suppress conforming only around
        // MakeClip.
        EXPECT_GE(importer->CreateSourceForStream(MF::kMediaType_Audio, 0, {}, kProjectRate, {}, source), 0);

        Clip clip;
        clip.media = ZEP::MakeObject<BE::MemoryMedia>(
            BE::MemoryMedia::Fields{.displayPath = noxcore::utility::UTF8to16(path),
                                    .mediaInfo = info,
                                    .audioSources = {ZEP::InterfaceRef<AR::IAudioSource>(source)},
                                    .state = inState});
        clip.masterClip = Keep(BE::MemoryMasterClip::ForMedia(noxcore::utility::UTF8to16(inName), clip.media));
        clip.source = ZEP::InterfaceRef<AR::IAudioSourceFile>(source);
        clip.importer = ZEP::InterfaceRef<ML::Importer>(info);
        return clip;
    }

    /// A clip whose conform is done.
    Clip MakeConformedClip(const std::string& inName)
    {
        Clip clip = MakeClip(inName);
        EXPECT_EQ(clip.source->ProcessNow({}, {}), noxcore::kResultSuccess);
        return clip;
    }

    // Remembers the master clip so that TearDown can empty it, and hands the same reference back
    // so that the call can wrap the creation. A master clip made without it would keep a cycle of
    // nested sequences alive.
    ZEP::InterfaceRef<BE::MemoryMasterClip> Keep(ZEP::InterfaceRef<BE::MemoryMasterClip> inMasterClip)
    {
        mMasterClips.push_back(inMasterClip);
        return inMasterClip;
    }

    ZEP::InterfaceRef<BE::MemoryMasterClip> Nest(const ZEP::InterfaceRef<BE::MemorySequence>& inSequence)
    {
        return Keep(BE::MemoryMasterClip::ForSequence(ZEP::InterfaceRef<BE::ISequence>(inSequence)));
    }

    static ZEP::InterfaceRef<BE::MemorySequence> MakeSequence()
    {
        return ZEP::MakeObject<BE::MemorySequence>(u"Edit", noxmediatypes::kFrameRate_VideoPAL);
    }

    /// Appends a second-long item of inMasterClip to the track.
    static void Append(const ZEP::InterfaceRef<BE::MemoryTrack>& inTrack,
                       const ZEP::InterfaceRef<BE::MemoryMasterClip>& inMasterClip)
    {
        // The number of items already on the track is the start in seconds, so the third item
        // begins at 2 s. Items of any length count, so a clip after a one-tick transition begins
        // at 1 s.
        const auto start =
            TickTime(static_cast<std::int64_t>(inTrack->GetTrackItems().size()) * noxmediatypes::kTicksPerSecond);
        inTrack->AddClip(ZEP::InterfaceRef<BE::IMasterClip>(inMasterClip), start,
                         start + TickTime(noxmediatypes::kTicksPerSecond));
    }

    // Leaves the abort object out; the test that needs one fills in the request itself.
    static ML::ConformRequest Now(const ZEP::InterfaceRef<RecordingProgress>& inProgress = {})
    {
        return {.conformNow = true, .progress = ZEP::InterfaceRef<BE::IProgress>(inProgress)};
    }

    /// The form that NeedsConform takes (a memory master clip would fit each of its forms).
    static ZEP::InterfaceRef<BE::IMasterClip> AsMasterClip(const ZEP::InterfaceRef<BE::MemoryMasterClip>& inMasterClip)
    {
        return ZEP::InterfaceRef<BE::IMasterClip>(inMasterClip);
    }

    static bool IsComplete(const Clip& inClip) { return inClip.source->IsProcessingComplete(false); }

    static inline TestSupport::StartedLibrary sLibrary;
    TestSupport::ScratchFolder mFolder{"conform-decisions"};
    ZEP::InterfaceRef<ML::IMediaInfoFactory> mFactory;
    std::vector<ZEP::InterfaceRef<BE::MemoryMasterClip>> mMasterClips;
    int mClipCount = 0;
};

TEST_F(ConformDecisionsTest, AClipNeedsConformUntilItsFileIsCompleteAndAConformOnTheSpotRunsWithTheWorkersPaused)
{
    const Clip clip = MakeClip("tone");
    // Checked first, because with any other kind of source the questions below would be answered
    // with no for a different reason.
    ASSERT_TRUE(ZEP::InterfaceRef<ML::ConformedAudioSourceFile>(clip.source)) << "the clip must be conformed";
    // Only one tick long: the answer depends on the clip's source, not on how much of it the item
    // uses.
    const auto trackItem =
        ZEP::MakeObject<BE::MemoryTrackItem>(TickTime(), TickTime(1), AsMasterClip(clip.masterClip),
                                             ZEP::InterfaceRef<BE::IClip>(ZEP::MakeObject<BE::MemoryClip>(TickTime())));
    const ZEP::InterfaceRef<BE::IChildClip> childClip(trackItem);
    EXPECT_TRUE(ML::ConformUtils::NeedsConform(AsMasterClip(clip.masterClip), {}));
    EXPECT_TRUE(ML::ConformUtils::NeedsConform(childClip, {}));
    EXPECT_FALSE(IsComplete(clip)) << "asking conforms nothing";

    // Made after the clip, so that the log holds only the pauses of the conform below.
    const PauseLog pauses;
    const auto progress = ZEP::MakeObject<RecordingProgress>();
    // With conformNow the answer tells what is left to do afterwards, so a conform that succeeds
    // turns the yes from above into a no.
    EXPECT_FALSE(ML::ConformUtils::NeedsConform(AsMasterClip(clip.masterClip), Now(progress)));
    EXPECT_TRUE(IsComplete(clip));
    // Paused once before the conform and resumed once after it.
    EXPECT_THAT(pauses.Changes(), ElementsAre(true, false));
    EXPECT_THAT(progress->mLog, ElementsAre("step")) << "one step for the one source conformed, nothing else";

    UTF16String path;
    clip.source->GetFilePath(path);
    EXPECT_TRUE(fs::exists(noxcore::utility::UTF16to8(path)));
    EXPECT_FALSE(ML::ConformUtils::NeedsConform(AsMasterClip(clip.masterClip), {}));
    EXPECT_FALSE(ML::ConformUtils::NeedsConform(childClip, {}));
}

TEST_F(ConformDecisionsTest, ClipsWithoutAConformedSourceNeverNeedConform)
{
    ML::SuppressAudioConforming(true);
    const Clip imported = MakeClip("imported");
    ML::SuppressAudioConforming(false);
    ASSERT_TRUE(ZEP::InterfaceRef<ML::ImportedAudioSource>(imported.source));
    const auto silentMedia = ZEP::MakeObject<BE::MemoryMedia>(BE::MemoryMedia::Fields{.displayPath = u"title"});

    const ZEP::InterfaceRef<BE::MemoryMasterClip> cases[] = {
        imported.masterClip,                                          // an imported source
        Keep(BE::MemoryMasterClip::ForMedia(u"silent", silentMedia)), // a medium without audio
        Keep(BE::MemoryMasterClip::WithoutContent(u"title")),         // no medium at all
        Nest(MakeSequence()),                                         // a sequence, asked as a clip
    };
    for (const auto& masterClip : cases)
    {
        SCOPED_TRACE(noxcore::utility::UTF16to8(masterClip->GetName()));
        EXPECT_FALSE(ML::ConformUtils::NeedsConform(AsMasterClip(masterClip), Now()));
    }
    EXPECT_FALSE(imported.source->IsQueued()) << "nothing was queued for the imported source";
    // A null clip is an error here, whereas InitiateAsyncConform accepts an empty reference.
    EXPECT_THROW(ML::ConformUtils::NeedsConform(ZEP::InterfaceRef<BE::IMasterClip>(), {}), ZEP::NullInterfaceException);
}

TEST_F(ConformDecisionsTest, AConformThatFailsOnTheSpotStillNeedsConform)
{
    const Clip clip = MakeClip("failing");
    // The faults count for the calling thread only. They reach this conform because one done on
    // the spot runs on the thread that asks; the library's workers are not affected.
    ZEP::FileFaults::FailOnThisThread(1, true); // the disk gives out as the conform begins
    // The answer is stored and checked later, so that the faults are off again before any
    // assertion can leave the test; left armed, they would hit the tests that follow on this
    // thread.
    const bool needed = ML::ConformUtils::NeedsConform(AsMasterClip(clip.masterClip), Now());
    const std::uint64_t fileOperations = ZEP::FileFaults::CountOnThisThread();
    ZEP::FileFaults::FailOnThisThread(0);

    ASSERT_GT(fileOperations, 0u) << "the conform reached the disk";
    ASSERT_TRUE(noxcore::Failed(clip.source->GetErrorState())) << "the conform failed";
    EXPECT_TRUE(needed);
    EXPECT_TRUE(ML::ConformUtils::NeedsConform(AsMasterClip(clip.masterClip), {})) << "and it is still not conformed";
}

TEST_F(ConformDecisionsTest, AnExceptionDuringAConformOnTheSpotResumesTheWorkersAndClosesTheRanges)
{
    const Clip clip = MakeClip("thrown");
    const auto sequence = MakeSequence();
    Append(sequence->AddTrack(MF::kMediaType_Audio), clip.masterClip);

    const PauseLog pauses;
    const auto progress = ZEP::MakeObject<RecordingProgress>();
    // The abort object throws when the conform asks it, which is after the walk has opened its
    // ranges and paused the workers.
    const ML::ConformRequest request{.conformNow = true,
                                     .abort = ZEP::InterfaceRef<MF::IAbort>(ZEP::MakeObject<ThrowingAbort>()),
                                     .progress = ZEP::InterfaceRef<BE::IProgress>(progress)};
    EXPECT_THROW(ML::ConformUtils::NeedsConform(ZEP::InterfaceRef<BE::ISequence>(sequence), request),
                 std::runtime_error);
    EXPECT_THAT(pauses.Changes(), ElementsAre(true, false));
    // One range for the single audio track and one for its single item. No step is logged, because
    // the exception comes before the source is done, and both ends come from the stack being
    // unwound.
    EXPECT_THAT(progress->mLog, ElementsAre("begin 1", "begin 1", "end", "end"));
}

TEST_F(ConformDecisionsTest, ASequenceIsDecidedByTheClipsOfItsAudioTracksAndOfTheSequencesNestedThere)
{
    const Clip open = MakeClip("open");
    const Clip done = MakeConformedClip("done");

    // The clip that needs conforming is on a video track only: not asked for.
    const auto videoOnly = MakeSequence();
    Append(videoOnly->AddTrack(MF::kMediaType_Video), open.masterClip);
    const auto audioTrack = videoOnly->AddTrack(MF::kMediaType_Audio);
    // An item without a master clip, which the walk has to pass over to get to the clip behind it.
    audioTrack->AddItem(ZEP::MakeObject<BE::MemoryTrackItem>(TickTime(), TickTime(1))); // a transition
    Append(audioTrack, done.masterClip);
    // No, although the open clip still lacks its file: what lies on a video track does not count
    // for this question.
    EXPECT_FALSE(ML::ConformUtils::NeedsConform(ZEP::InterfaceRef<BE::ISequence>(videoOnly), {}));

    // Two levels down, behind a finished clip, on the second audio track.
    const auto inner = MakeSequence();
    Append(inner->AddTrack(MF::kMediaType_Audio), open.masterClip);
    const auto middle = MakeSequence();
    Append(middle->AddTrack(MF::kMediaType_Audio), Nest(inner));
    const auto outer = MakeSequence();
    Append(outer->AddTrack(MF::kMediaType_Audio), done.masterClip);
    const auto second = outer->AddTrack(MF::kMediaType_Audio);
    Append(second, Nest(middle));
    // The first track has nothing to do, so the yes comes from going on to the second track and
    // down through middle and inner to the open clip.
    EXPECT_TRUE(ML::ConformUtils::NeedsConform(ZEP::InterfaceRef<BE::ISequence>(outer), {}));

    const auto progress = ZEP::MakeObject<RecordingProgress>();
    EXPECT_FALSE(ML::ConformUtils::NeedsConform(ZEP::InterfaceRef<BE::ISequence>(outer), Now(progress)));
    EXPECT_TRUE(IsComplete(open));
    // The outer range covers two audio tracks. The first track opens and closes a range for its
    // finished clip without a step. The second opens five, one inside the other: its one item, the
    // track and item of middle, the track and item of inner. The one step is the conform of the
    // open clip, and six ends close those five and the outer range.
    EXPECT_THAT(progress->mLog, ElementsAre("begin 2", "begin 1", "end", "begin 1", "begin 1", "begin 1", "begin 1",
                                            "begin 1", "step", "end", "end", "end", "end", "end", "end"));

    // A selection of track items is decided as the sequence's items are.
    const auto selection = ZEP::MakeObject<BE::MemoryTrackItemSelection>(second->GetTrackItems());
    EXPECT_FALSE(ML::ConformUtils::NeedsConform(ZEP::InterfaceRef<BE::ITrackItemSelection>(selection), {}));
}

TEST_F(ConformDecisionsTest, SequencesNestedInACycleAreSearchedOnceByEveryWalk)
{
    const Clip clip = MakeConformedClip("cycle");
    const auto first = MakeSequence();
    const auto second = MakeSequence();
    const auto firstAudio = first->AddTrack(MF::kMediaType_Audio);
    // The loop is first to second and back to first, with second also holding itself on video. A
    // walk that did not remember the sequences it had visited would not return.
    Append(firstAudio, Nest(second));
    Append(firstAudio, clip.masterClip);
    Append(second->AddTrack(MF::kMediaType_Audio), Nest(first));
    Append(second->AddTrack(MF::kMediaType_Video), Nest(second)); // and one nested in itself
    const ZEP::InterfaceRef<BE::ISequence> sequence(first);

    EXPECT_FALSE(ML::ConformUtils::NeedsConform(sequence, {}));
    EXPECT_FALSE(ML::ConformUtils::SequenceContainsPendingMedia(sequence));
    const auto progress = ZEP::MakeObject<RecordingProgress>();
    EXPECT_TRUE(ML::ConformUtils::WaitForPendingMedia(sequence, ZEP::InterfaceRef<BE::IProgress>(progress)));
    // The first sequence's audio track with its two items, then its video tracks (none).
    EXPECT_THAT(progress->mLog, ElementsAre("begin 1", "begin 2", "step", "step", "end", "end", "begin 0", "end"));

    clip.importer->SetIsPending(true);
    // Asked from the other end of the loop: the pending clip lies in first, so the search has to
    // pass through the nested sequence before it stops at the one it began with.
    EXPECT_TRUE(ML::ConformUtils::SequenceContainsPendingMedia(ZEP::InterfaceRef<BE::ISequence>(second)));
    clip.importer->SetIsPending(false);
}

TEST_F(ConformDecisionsTest, AProjectIsSearchedThroughItsBinsAndASelectionOnlyThroughItsOwnClipItems)
{
    const auto empty = ZEP::MakeObject<BE::MemoryProject>(u"");
    const auto progress = ZEP::MakeObject<RecordingProgress>();
    EXPECT_FALSE(ML::ConformUtils::NeedsConform(ZEP::InterfaceRef<BE::IProject>(empty), Now(progress)));
    EXPECT_THAT(progress->mLog, IsEmpty()) << "an empty root bin begins no range";

    const Clip inBin = MakeClip("in a bin");
    const Clip inSequence = MakeClip("in a sequence");
    const auto project = ZEP::MakeObject<BE::MemoryProject>(u"");
    const auto bin = project->GetRoot()->AddBin();
    // A bin inside a bin puts the clip two levels below the root, so searching only the top bins
    // would miss it.
    bin->AddBin()->AddClip(ZEP::InterfaceRef<BE::IMasterClip>(inBin.masterClip));
    const auto sequence = MakeSequence();
    Append(sequence->AddTrack(MF::kMediaType_Audio), inSequence.masterClip);
    const auto sequenceItem = project->GetRoot()->AddClip(ZEP::InterfaceRef<BE::IMasterClip>(Nest(sequence)));

    // Neither the bin nor the sequence is looked into through a selection.
    const auto selection =
        ZEP::MakeObject<BE::MemoryProjectItemSelection>(std::vector<ZEP::InterfaceRef<BE::IProjectItem>>{
            ZEP::InterfaceRef<BE::IProjectItem>(bin), ZEP::InterfaceRef<BE::IProjectItem>(sequenceItem)});
    EXPECT_FALSE(ML::ConformUtils::NeedsConform(ZEP::InterfaceRef<BE::IProjectItemSelection>(selection), Now()));
    // Needed beside the answer above, since a no could also mean that both clips had just been
    // conformed. Neither file being complete shows that they were not visited.
    EXPECT_FALSE(IsComplete(inBin) || IsComplete(inSequence));

    const ZEP::InterfaceRef<BE::IProject> asked(project);
    EXPECT_TRUE(ML::ConformUtils::NeedsConform(asked, {}));
    const auto stopAtFirst = ZEP::MakeObject<RecordingProgress>(1); // the walk goes on: the caller sees the stop
    EXPECT_FALSE(ML::ConformUtils::NeedsConform(asked, Now(stopAtFirst)));
    // One step for each of the two conforms. The first step answered with a stop, so the second
    // shows that the walk went on.
    EXPECT_EQ(stopAtFirst->mSteps, 2);
    EXPECT_EQ(stopAtFirst->mOpenRanges, 0);
    EXPECT_TRUE(IsComplete(inBin) && IsComplete(inSequence)) << "the bin's clip and the sequence's clip";

    const auto selected = ZEP::MakeObject<BE::MemoryProjectItemSelection>(
        std::vector<ZEP::InterfaceRef<BE::IProjectItem>>{ZEP::InterfaceRef<BE::IProjectItem>()});
    // A null item in a selection throws the same error as a null master clip; a null project,
    // below, breaks a contract instead.
    EXPECT_THROW(ML::ConformUtils::NeedsConform(ZEP::InterfaceRef<BE::IProjectItemSelection>(selected), {}),
                 ZEP::NullInterfaceException);
    std::string violated;
    // The callback keeps the text of the violated condition. It refers to a local variable, so the
    // previous callback has to be put back before the test ends.
    const auto previous = noxcore::contract::SetContractDialogCallback(
        [&violated](const noxcore::contract::ContractViolation& inViolation) { violated = inViolation.expression; });
    EXPECT_THROW(ML::ConformUtils::NeedsConform(ZEP::InterfaceRef<BE::IProject>(), {}),
                 noxcore::contract::ContractError);
    noxcore::contract::SetContractDialogCallback(previous);
    // This is the text of the condition as written in the library, so renaming the parameter there
    // changes it.
    EXPECT_EQ(violated, "inProject != NULL");
}

TEST_F(ConformDecisionsTest, InitiateAsyncConformQueuesOnlyTheSourcesThatAreNeitherCompleteNorQueued)
{
    const Clip open = MakeClip("queued");
    const Clip done = MakeConformedClip("complete");
    // The finished source comes first, so a walk that stopped at the first complete source would
    // not queue the open one.
    const auto media = ZEP::MakeObject<BE::MemoryMedia>(
        BE::MemoryMedia::Fields{.audioSources = {ZEP::InterfaceRef<AR::IAudioSource>(done.source),
                                                 ZEP::InterfaceRef<AR::IAudioSource>(open.source)}});
    const auto masterClip = Keep(BE::MemoryMasterClip::ForMedia(u"two streams", media));

    ML::PauseWorkerThreads(true); // so that the queued conform waits where the test can see it
    ML::ConformUtils::InitiateAsyncConform(ZEP::InterfaceRef<BE::IMasterClip>(masterClip));
    // An empty reference is accepted and does nothing.
    ML::ConformUtils::InitiateAsyncConform({});
    EXPECT_TRUE(open.source->IsQueued());
    EXPECT_FALSE(done.source->IsQueued());
    // Resumed before the wait below; with the workers still paused the queued conform would not
    // run, and the loop would use up its whole deadline.
    ML::PauseWorkerThreads(false);

    // The limit turns a stuck queue into a failed check after 30 seconds and keeps the test from
    // hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!IsComplete(open) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(IsComplete(open)) << "the queue conformed it";
    open.source->ReleaseProcessing();
}

TEST_F(ConformDecisionsTest, WaitingOnTheMainThreadRequestsMediaAndPumpsTheQueueUntilNothingIsPending)
{
    // The handler below answers through calls posted to the main thread, which is the thread that
    // waits. The wait therefore has to run the queue itself, or the answer would not arrive.
    ASSERT_TRUE(ZEP::ThreadManager::CurrentThreadIsMainThread());
    Clip late = MakeClip("late", BE::MediaState::NotLoaded);
    late.importer->SetIsPending(true);
    // The application opens the medium when asked, and finishes its importer later, through notices.
    late.media->SetRequestHandler([&late] {
        // Two notices, the second posted from within the first. In between, the medium is ready
        // while its importer is still pending, so a wait that looked only at the state, or ran the
        // queue just once, would end too early.
        ZEP::AsyncCallFromMainThread([&late] {
            late.media->SetState(BE::MediaState::Ready);
            ZEP::AsyncCallFromMainThread([&late] { late.importer->SetIsPending(false); });
        });
    });
    const Clip other = MakeClip("other", BE::MediaState::NotLoaded);
    // Would answer at once if asked, but the stopped wait below must not get as far as asking.
    other.media->SetRequestHandler([&other] { other.media->SetState(BE::MediaState::Ready); });

    const auto nested = MakeSequence();
    Append(nested->AddTrack(MF::kMediaType_Video), late.masterClip);
    const auto sequence = MakeSequence();
    Append(sequence->AddTrack(MF::kMediaType_Video), Nest(nested));
    const ZEP::InterfaceRef<BE::ISequence> asked(sequence);

    // The importer is already marked pending here, yet the mark counts only once the medium is
    // ready.
    EXPECT_FALSE(ML::ConformUtils::SequenceContainsPendingMedia(asked)) << "a medium not opened yet is not pending";
    late.media->SetState(BE::MediaState::Ready);
    EXPECT_TRUE(ML::ConformUtils::SequenceContainsPendingMedia(asked)) << "through a nested sequence on video";
    // Put back, so that the wait has to request the medium itself and go through both notices.
    late.media->SetState(BE::MediaState::NotLoaded);

    EXPECT_TRUE(ML::ConformUtils::WaitForPendingMedia(asked, {}));
    // One request is enough, however often the wait looks at the medium before it is ready.
    EXPECT_EQ(late.media->GetRequestCount(), 1u);
    EXPECT_EQ(late.media->GetState(), BE::MediaState::Ready);
    EXPECT_FALSE(late.importer->GetIsPending());
    EXPECT_FALSE(ML::ConformUtils::SequenceContainsPendingMedia(asked));

    // A stop asked for at the first item ends the wait before the second.
    const auto stopping = MakeSequence();
    const auto track = stopping->AddTrack(MF::kMediaType_Audio);
    // This medium is ready by now, so its item is finished at once and the stop comes at the very
    // first step.
    Append(track, late.masterClip);
    Append(track, other.masterClip);
    const auto progress = ZEP::MakeObject<RecordingProgress>(1);
    // Here a stop ends the walk and makes the answer false, unlike NeedsConform, which carries on
    // to the end.
    EXPECT_FALSE(ML::ConformUtils::WaitForPendingMedia(ZEP::InterfaceRef<BE::ISequence>(stopping),
                                                       ZEP::InterfaceRef<BE::IProgress>(progress)));
    EXPECT_EQ(other.media->GetRequestCount(), 0u);
    // The range announces two items but logs a single step, and both ranges are still closed on
    // the way out.
    EXPECT_THAT(progress->mLog, ElementsAre("begin 1", "begin 2", "step", "end", "end"));
}

TEST_F(ConformDecisionsTest, WaitingOnAnotherThreadPollsUntilTheMediumIsReady)
{
    const Clip clip = MakeClip("elsewhere", BE::MediaState::NotLoaded);
    const auto sequence = MakeSequence();
    Append(sequence->AddTrack(MF::kMediaType_Audio), clip.masterClip);

    // A promise can be fulfilled only once, so a second request would throw in the waiting thread
    // and not pass unnoticed.
    std::promise<void> requested;
    clip.media->SetRequestHandler([&requested] { requested.set_value(); });
    // Written by the waiting thread and read only after the join, so it needs no lock.
    bool answered = false;
    std::thread waiter(
        [&] { answered = ML::ConformUtils::WaitForPendingMedia(ZEP::InterfaceRef<BE::ISequence>(sequence), {}); });
    // A timeout is recorded but does not end the test: leaving here would destroy a thread that is
    // still joinable, and that terminates the program. Setting the state and joining therefore
    // happen in either case.
    EXPECT_EQ(requested.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    clip.media->SetState(BE::MediaState::Ready); // as the application does, from its own thread
    waiter.join();
    EXPECT_TRUE(answered);
    EXPECT_EQ(clip.media->GetRequestCount(), 1u);
}
} // namespace
