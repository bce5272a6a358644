#pragma once
// What the application asks before it plays, renders or exports: whether some audio of a clip, a sequence, a
// selection or a whole project has still to be conformed (a file-backed source, AudioSourceFileImpl.h, whose file
// is not complete), optionally conforming it on the spot; whether a sequence uses media whose importer is
// still pending, and waiting until none is; and queueing the background conform of a master clip's audio.
//
//     const ML::ConformRequest now{.conformNow = true, .progress = progress};
//     if (ML::ConformUtils::NeedsConform(sequence, now))
//         ...   // some conform failed or was stopped: the sequence's audio is not all conformed
//
// The walks go down the project model (BackEnd/Project/): bins, clip items, master clips, sequences and their
// audio tracks, to the audio sources of each medium (BackEnd/Project/MediaAccess.h). Each stops at the first
// object that answers. A sequence nested in itself, directly or through others, is searched once.
// Ownership: nothing is kept; the functions hold what they walk only while they run.
// Threads: any thread, normally the application's main thread; no lock is held. A conform on the spot runs on the
// calling thread with the library's background workers paused.
#include "BackEnd/Progress.h"
#include "BackEnd/Project/ProjectItems.h"
#include "BackEnd/Project/Sequence.h"
#include "Core/ImmutableString.h"
#include "Foundation/Object.h"
#include "IntakeHub/Export.h"
#include "MediaFramework/Abort.h"

#include <chrono>

namespace ML
{
/// How often WaitForPendingMedia looks again at media that it waits for.
constexpr std::chrono::milliseconds kPendingMediaPollInterval{50};

/// What a NeedsConform walk does with audio that is not conformed yet.
struct ConformRequest
{
    /// Conform each such source on the spot, and go on while that succeeds; otherwise answer at the first.
    bool conformNow = false;
    /// Receives the notices of a conform on the spot; empty means the source's own station.
    noxcore::utility::ImmutableString station;
    /// Polled between the blocks of a conform on the spot; may be empty.
    ZEP::InterfaceRef<MF::IAbort> abort;
    /// Given a range for each list walked and a step for each source conformed on the spot; may be empty. What the
    /// progress answers to that step does not stop the walk.
    ZEP::InterfaceRef<BE::IProgress> progress;
};

class INTAKEHUB_API ConformUtils final
{
public:
    ConformUtils() = delete;

    // True when some audio still has to be conformed: a file-backed source that is not complete, or whose conform
    // failed (also when it failed on the spot here). Sources of other kinds (imported, null) never need it.
    // A missing object that the model must hold (a clip track item without its child clip, a sequence without its
    // audio tracks, an empty item in a list) throws ZEP::NullInterfaceException; one that may be missing (a clip
    // without media, a medium without audio) answers false for that branch.
    // Each form takes its interface itself: convert a reference to an object of the model first, since such an
    // object may offer several of them.

    /// The first audio source of a media clip's medium. An empty master clip throws ZEP::NullInterfaceException.
    static bool NeedsConform(const ZEP::InterfaceRef<BE::IMasterClip>& inMasterClip, const ConformRequest& inRequest);
    /// The same for the master clip of a track item's clip. An empty child clip throws ZEP::NullInterfaceException.
    static bool NeedsConform(const ZEP::InterfaceRef<BE::IChildClip>& inChildClip, const ConformRequest& inRequest);
    /// Every clip of the sequence's audio tracks, and of the sequences nested there, to any depth.
    static bool NeedsConform(const ZEP::InterfaceRef<BE::ISequence>& inSequence, const ConformRequest& inRequest);
    /// Every selected track item, as a sequence's items are decided.
    static bool NeedsConform(const ZEP::InterfaceRef<BE::ITrackItemSelection>& inSelection,
                             const ConformRequest& inRequest);
    /// Every selected clip item, through its master clip: bins are not entered, sequences not looked into.
    static bool NeedsConform(const ZEP::InterfaceRef<BE::IProjectItemSelection>& inSelection,
                             const ConformRequest& inRequest);
    /// Every clip item in the project's bins, to any depth; a sequence's clip item through its sequence.
    static bool NeedsConform(const ZEP::InterfaceRef<BE::IProject>& inProject, const ConformRequest& inRequest);

    /// Queues the background conform (AudioSourceQueue.h) of each audio source of the master clip's medium that is
    /// neither complete nor queued. An empty master clip does nothing.
    static void InitiateAsyncConform(const ZEP::InterfaceRef<BE::IMasterClip>& inMasterClip);

    /// True when some medium that the sequence's audio or video tracks use (nested sequences included) has been
    /// opened and its importer is pending. An empty sequence throws ZEP::NullInterfaceException.
    static bool SequenceContainsPendingMedia(const ZEP::InterfaceRef<BE::ISequence>& inSequence);
    /// Goes through the media of the sequence's audio, then video tracks (nested sequences included): asks for each
    /// medium that is not loaded yet and waits until it is, then waits while its importer is pending. On the main
    /// thread it pumps the user-interface queue while it waits, since the notices that end those states arrive
    /// there. The waits have no time limit. inProgress (may be empty) gets a step after each track item; false as
    /// soon as it answers that the user asked to stop, true otherwise.
    static bool WaitForPendingMedia(const ZEP::InterfaceRef<BE::ISequence>& inSequence,
                                    const ZEP::InterfaceRef<BE::IProgress>& inProgress);
};
} // namespace ML
