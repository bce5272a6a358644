// Whether audio still has to be conformed: the walks down the project model to the audio sources of its media, the
// conform on the spot, and the queueing of a master clip's background conform.
#include "ConformDecisionsSupport.h"

#include "AudioRenderer/AudioSourceFile.h"
#include "BackEnd/Project/ProjectUtils.h"
#include "Core/Contract.h"
#include "ML/Inc/Importer/AudioSourceFileImpl.h"
#include "ML/Inc/Importer/ConformUtils.h"
#include "ML/Inc/Importer/PauseWorkerThreads.h"
#include "MediaFramework/MediaType.h"

namespace ML
{
namespace
{
using namespace ConformDecisions;

/// Pauses the library's background workers for its scope, so that a conform on the calling thread does not
/// compete with them; they resume however the scope is left, also when the pause itself failed part-way.
class WorkerPause
{
public:
    WorkerPause()
    {
        try
        {
            PauseWorkerThreads(true);
        }
        catch (...)
        {
            Resume();
            throw;
        }
    }
    ~WorkerPause() { Resume(); }
    WorkerPause(const WorkerPause&) = delete;
    WorkerPause& operator=(const WorkerPause&) = delete;

private:
    static void Resume() noexcept
    {
        try
        {
            PauseWorkerThreads(false);
        }
        catch (const std::exception& inError)
        {
            Trace().Write("the workers did not all resume: ", inError.what());
        }
        catch (...)
        {
            Trace().Write("the workers did not all resume");
        }
    }
};

/// Complete, and not by a failure: a failed conform marks its source complete too, yet nothing was conformed.
bool IsConformed(AR::IAudioSourceFile& inSource)
{
    return inSource.IsProcessingComplete(false) && !noxcore::Failed(inSource.GetErrorState());
}

/// One NeedsConform call: its request and the sequences that it has entered.
class ConformWalk
{
public:
    explicit ConformWalk(const ConformRequest& inRequest) : mRequest(inRequest) {}

    /// The first audio source of the master clip's medium.
    bool MasterClip(const ZEP::InterfaceRef<BE::IMasterClip>& inMasterClip)
    {
        return Source(BE::MasterClipUtils::GetAudioSource(Required(inMasterClip), 0));
    }

    bool Sequence(const ZEP::InterfaceRef<BE::ISequence>& inSequence)
    {
        if (!mSearched.Enter(Required(inSequence)))
            return false;
        const std::vector<ZEP::InterfaceRef<BE::ITrack>> tracks =
            Required(inSequence->GetTrackGroup(MF::kMediaType_Audio))->GetTracks();
        const StepRange range(mRequest.progress, tracks.size());
        for (const ZEP::InterfaceRef<BE::ITrack>& track : tracks)
            if (TrackItems(Required(track)->GetTrackItems()))
                return true;
        return false;
    }

    bool TrackItems(const std::vector<ZEP::InterfaceRef<BE::ITrackItem>>& inItems)
    {
        const StepRange range(mRequest.progress, inItems.size());
        for (const ZEP::InterfaceRef<BE::ITrackItem>& item : inItems)
            if (TrackItem(item))
                return true;
        return false;
    }

    /// A bin's items: clip items through their master clip, a sequence's clip item through its sequence, bins
    /// entered. An empty bin begins no range.
    bool Bin(const ZEP::InterfaceRef<BE::IProjectItemContainer>& inItems)
    {
        NOX_INPUT_CONTRACT_NAMED(inItems, "inItems != NULL", "ML::ConformUtils::ProjectNeedsConform");
        const std::vector<ZEP::InterfaceRef<BE::IProjectItem>> items = inItems->GetItems();
        if (items.empty())
            return false;
        const StepRange range(mRequest.progress, items.size());
        for (const ZEP::InterfaceRef<BE::IProjectItem>& item : items)
        {
            const BE::ProjectItemType type = Required(item)->GetItemType();
            if (type == BE::ProjectItemType::Bin && Bin(ZEP::InterfaceRef<BE::IProjectItemContainer>(item)))
                return true;
            if (type != BE::ProjectItemType::Clip)
                continue;
            const ZEP::InterfaceRef<BE::IMasterClip> masterClip = MasterClipOf(item);
            const ZEP::InterfaceRef<BE::ISequence> sequence = BE::MasterClipUtils::GetSequence(masterClip);
            if (sequence ? Sequence(sequence) : MasterClip(masterClip))
                return true;
        }
        return false;
    }

    /// Selected project items: clip items through their master clip only.
    bool SelectedItems(const std::vector<ZEP::InterfaceRef<BE::IProjectItem>>& inItems)
    {
        const StepRange range(mRequest.progress, inItems.size());
        for (const ZEP::InterfaceRef<BE::IProjectItem>& item : inItems)
            if (Required(item)->GetItemType() == BE::ProjectItemType::Clip && MasterClip(MasterClipOf(item)))
                return true;
        return false;
    }

private:
    static ZEP::InterfaceRef<BE::IMasterClip> MasterClipOf(const ZEP::InterfaceRef<BE::IProjectItem>& inClipItem)
    {
        return Required(ZEP::InterfaceRef<BE::IMasterClipItem>(inClipItem))->GetMasterClip();
    }

    /// A clip item of a track: the medium's audio, or the nested sequence.
    bool TrackItem(const ZEP::InterfaceRef<BE::ITrackItem>& inItem)
    {
        if (Required(inItem)->GetItemType() != BE::TrackItemType::Clip)
            return false;
        const ZEP::InterfaceRef<BE::IChildClip> child =
            Required(ZEP::InterfaceRef<BE::IClipTrackItem>(inItem))->GetChildClip();
        const ZEP::InterfaceRef<BE::IMasterClip> masterClip = Required(Required(child)->GetMasterClip());
        switch (masterClip->GetContentType())
        {
        case BE::MasterClipContentType::Media:
            return MasterClip(masterClip);
        case BE::MasterClipContentType::Sequence:
            return Sequence(masterClip->GetSequence());
        default:
            return false;
        }
    }

    /// Only a file-backed source (conformed or rendered) can need conforming; imported, null and synthetic sources
    /// never do.
    bool Source(const ZEP::InterfaceRef<AR::IAudioSource>& inSource)
    {
        const ZEP::InterfaceRef<AudioSourceFileImpl> source(inSource);
        if (!source || IsConformed(*source))
            return false;
        if (!mRequest.conformNow)
            return true;
        return !ConformOnTheSpot(*source);
    }

    /// True when the source is conformed now.
    bool ConformOnTheSpot(AudioSourceFileImpl& ioSource)
    {
        noxcore::Result result;
        {
            const WorkerPause pause;
            result = ioSource.ProcessNow(mRequest.abort, mRequest.station);
        }
        if (mRequest.progress)
            mRequest.progress->Step(); // a stop asked for here is the caller's to see: the walk goes on
        return !noxcore::Failed(result) && IsConformed(ioSource);
    }

    const ConformRequest& mRequest;
    SearchedSequences mSearched;
};
} // namespace

bool ConformUtils::NeedsConform(const ZEP::InterfaceRef<BE::IMasterClip>& inMasterClip, const ConformRequest& inRequest)
{
    return ConformWalk(inRequest).MasterClip(inMasterClip);
}

bool ConformUtils::NeedsConform(const ZEP::InterfaceRef<BE::IChildClip>& inChildClip, const ConformRequest& inRequest)
{
    const ZEP::InterfaceRef<BE::IMasterClip> masterClip = Required(inChildClip)->GetMasterClip();
    return masterClip && ConformWalk(inRequest).MasterClip(masterClip);
}

bool ConformUtils::NeedsConform(const ZEP::InterfaceRef<BE::ISequence>& inSequence, const ConformRequest& inRequest)
{
    return ConformWalk(inRequest).Sequence(inSequence);
}

bool ConformUtils::NeedsConform(const ZEP::InterfaceRef<BE::ITrackItemSelection>& inSelection,
                                const ConformRequest& inRequest)
{
    NOX_INPUT_CONTRACT_NAMED(inSelection, "inSelection != NULL", "ML::ConformUtils::NeedsConform");
    return ConformWalk(inRequest).TrackItems(inSelection->GetSelectedTrackItems());
}

bool ConformUtils::NeedsConform(const ZEP::InterfaceRef<BE::IProjectItemSelection>& inSelection,
                                const ConformRequest& inRequest)
{
    NOX_INPUT_CONTRACT_NAMED(inSelection, "inSelection != NULL", "ML::ConformUtils::NeedsConform");
    return ConformWalk(inRequest).SelectedItems(inSelection->GetSelectedItems());
}

bool ConformUtils::NeedsConform(const ZEP::InterfaceRef<BE::IProject>& inProject, const ConformRequest& inRequest)
{
    NOX_INPUT_CONTRACT_NAMED(inProject, "inProject != NULL", "ML::ConformUtils::NeedsConform");
    return ConformWalk(inRequest).Bin(ZEP::InterfaceRef<BE::IProjectItemContainer>(inProject->GetRootItem()));
}

void ConformUtils::InitiateAsyncConform(const ZEP::InterfaceRef<BE::IMasterClip>& inMasterClip)
{
    if (!inMasterClip)
        return;
    // The count is asked again for each index: the medium may gain or lose streams meanwhile.
    for (std::uint32_t index = 0; index < BE::MasterClipUtils::GetAudioSourceCount(inMasterClip); ++index)
    {
        const ZEP::InterfaceRef<AR::IAudioSourceFile> source(BE::MasterClipUtils::GetAudioSource(inMasterClip, index));
        if (source && !source->IsProcessingComplete(false) && !source->IsQueued())
            source->QueueProcessing();
    }
}
} // namespace ML
