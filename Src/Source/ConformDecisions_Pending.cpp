// Media that a sequence cannot play yet: media not opened, and media whose importer is still pending. Finding it,
// and waiting until there is none.
#include "ConformDecisionsSupport.h"

#include "BackEnd/MediaInfo.h"
#include "BackEnd/Project/MediaAccess.h"
#include "Foundation/ThreadManager.h"
#include "ML/Inc/Importer/ConformUtils.h"
#include "MediaFramework/MediaType.h"
#include "Messaging/StationUtils.h"

#include <thread>

namespace ML
{
namespace
{
using namespace ConformDecisions;

/// The media types whose tracks the pending walks search, in order.
const noxcore::utility::Guid* const kPendingSearchTypes[] = {&MF::kMediaType_Audio, &MF::kMediaType_Video};

BE::MediaState StateOf(const ZEP::InterfaceRef<BE::IMedia>& inMedia)
{
    const ZEP::InterfaceRef<BE::IMediaLoading> loading(inMedia);
    return loading ? loading->GetState() : BE::MediaState::Ready;
}

bool IsImporterPending(const ZEP::InterfaceRef<BE::IMedia>& inMedia)
{
    const ZEP::InterfaceRef<BE::IMediaInfo> info = inMedia->GetMediaInfo();
    return info && info->GetIsPending();
}

/// Polls until inDone holds. On the main thread the user-interface queue is pumped first, as the notices that
/// change the state are delivered there; a sleep follows only when that was not enough.
template <class Done>
void WaitUntil(Done inDone)
{
    const bool onMainThread = ZEP::ThreadManager::CurrentThreadIsMainThread();
    while (!inDone())
    {
        if (onMainThread)
        {
            ZEP::StationUtils::FlushPostedMessagesOnUIThread();
            if (inDone())
                return;
        }
        std::this_thread::sleep_for(kPendingMediaPollInterval);
    }
}

/// Opens the medium when it is not loaded yet, then waits until its importer is no longer pending.
void WaitForMedia(const ZEP::InterfaceRef<BE::IMedia>& inMedia)
{
    if (const ZEP::InterfaceRef<BE::IMediaLoading> loading(inMedia);
        loading && loading->GetState() == BE::MediaState::NotLoaded)
    {
        loading->RequestMedia();
        WaitUntil([&] { return loading->GetState() != BE::MediaState::NotLoaded; });
    }
    // Read again after loading: the medium may only now have its importer.
    if (const ZEP::InterfaceRef<BE::IMediaInfo> info = inMedia->GetMediaInfo(); info && info->GetIsPending())
        WaitUntil([&] { return !info->GetIsPending(); });
}

class PendingWalk
{
public:
    bool ContainsPending(const ZEP::InterfaceRef<BE::ISequence>& inSequence)
    {
        if (!mSearched.Enter(Required(inSequence)))
            return false;
        for (const noxcore::utility::Guid* type : kPendingSearchTypes)
        {
            const ZEP::InterfaceRef<BE::ITrackGroup> group = inSequence->GetTrackGroup(*type);
            if (!group)
                continue;
            for (const ZEP::InterfaceRef<BE::ITrack>& track : group->GetTracks())
                for (const ZEP::InterfaceRef<BE::ITrackItem>& item : Required(track)->GetTrackItems())
                    if (ItemIsPending(item))
                        return true;
        }
        return false;
    }

    /// False as soon as the progress answers that the user asked to stop.
    bool Wait(const ZEP::InterfaceRef<BE::ISequence>& inSequence, const ZEP::InterfaceRef<BE::IProgress>& inProgress)
    {
        if (!mSearched.Enter(Required(inSequence)))
            return true;
        for (const noxcore::utility::Guid* type : kPendingSearchTypes)
        {
            const ZEP::InterfaceRef<BE::ITrackGroup> group = inSequence->GetTrackGroup(*type);
            if (!group)
                continue;
            const std::vector<ZEP::InterfaceRef<BE::ITrack>> tracks = group->GetTracks();
            const StepRange trackRange(inProgress, tracks.size());
            for (const ZEP::InterfaceRef<BE::ITrack>& track : tracks)
            {
                const std::vector<ZEP::InterfaceRef<BE::ITrackItem>> items = Required(track)->GetTrackItems();
                const StepRange itemRange(inProgress, items.size());
                for (const ZEP::InterfaceRef<BE::ITrackItem>& item : items)
                {
                    WaitForItem(item);
                    if (inProgress && inProgress->Step())
                        return false;
                }
            }
        }
        return true;
    }

private:
    /// A clip item's medium that has been opened and whose importer is pending, or a nested sequence with one. A
    /// link missing below the clip item ends only this item.
    bool ItemIsPending(const ZEP::InterfaceRef<BE::ITrackItem>& inItem)
    {
        if (Required(inItem)->GetItemType() != BE::TrackItemType::Clip)
            return false;
        const ZEP::InterfaceRef<BE::IChildClip> child =
            Required(ZEP::InterfaceRef<BE::IClipTrackItem>(inItem))->GetChildClip();
        const ZEP::InterfaceRef<BE::IMasterClip> masterClip =
            child ? child->GetMasterClip() : ZEP::InterfaceRef<BE::IMasterClip>();
        if (!masterClip)
            return false;
        switch (masterClip->GetContentType())
        {
        case BE::MasterClipContentType::Media:
        {
            const ZEP::InterfaceRef<BE::IMedia> media = masterClip->GetMedia();
            return media && StateOf(media) != BE::MediaState::NotLoaded && IsImporterPending(media);
        }
        case BE::MasterClipContentType::Sequence:
            return ContainsPending(masterClip->GetSequence());
        default:
            return false;
        }
    }

    void WaitForItem(const ZEP::InterfaceRef<BE::ITrackItem>& inItem)
    {
        if (Required(inItem)->GetItemType() != BE::TrackItemType::Clip)
            return;
        const ZEP::InterfaceRef<BE::IChildClip> child =
            Required(ZEP::InterfaceRef<BE::IClipTrackItem>(inItem))->GetChildClip();
        const ZEP::InterfaceRef<BE::IMasterClip> masterClip = Required(Required(child)->GetMasterClip());
        switch (masterClip->GetContentType())
        {
        case BE::MasterClipContentType::Media:
            if (const ZEP::InterfaceRef<BE::IMedia> media = masterClip->GetMedia())
                WaitForMedia(media);
            return;
        case BE::MasterClipContentType::Sequence:
            Wait(masterClip->GetSequence(), {}); // a nested sequence's items are not steps of the caller's
            return;
        default:
            return;
        }
    }

    SearchedSequences mSearched;
};
} // namespace

bool ConformUtils::SequenceContainsPendingMedia(const ZEP::InterfaceRef<BE::ISequence>& inSequence)
{
    return PendingWalk().ContainsPending(inSequence);
}

bool ConformUtils::WaitForPendingMedia(const ZEP::InterfaceRef<BE::ISequence>& inSequence,
                                       const ZEP::InterfaceRef<BE::IProgress>& inProgress)
{
    return PendingWalk().Wait(inSequence, inProgress);
}
} // namespace ML
