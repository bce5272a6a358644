#include "BackEnd/Project/ProjectUtils.h"

namespace
{
ZEP::InterfaceRef<BE::IChildClip> ChildClipOf(const ZEP::InterfaceRef<BE::ITrackItem>& inItem)
{
    if (!inItem || inItem->GetItemType() != BE::TrackItemType::Clip)
        return {};
    const ZEP::InterfaceRef<BE::IClipTrackItem> clipItem(inItem);
    return clipItem ? clipItem->GetChildClip() : ZEP::InterfaceRef<BE::IChildClip>();
}
} // namespace

namespace BE::TrackItemUtils
{
ZEP::InterfaceRef<IMasterClip> GetMasterClip(const ZEP::InterfaceRef<ITrackItem>& inItem)
{
    const ZEP::InterfaceRef<IChildClip> child = ChildClipOf(inItem);
    return child ? child->GetMasterClip() : ZEP::InterfaceRef<IMasterClip>();
}

ZEP::InterfaceRef<IClip> GetClip(const ZEP::InterfaceRef<ITrackItem>& inItem)
{
    const ZEP::InterfaceRef<IChildClip> child = ChildClipOf(inItem);
    return child ? child->GetClip() : ZEP::InterfaceRef<IClip>();
}
} // namespace BE::TrackItemUtils

namespace BE::MasterClipUtils
{
MasterClipContentType GetContentType(const ZEP::InterfaceRef<IMasterClip>& inMasterClip)
{
    return inMasterClip ? inMasterClip->GetContentType() : MasterClipContentType::None;
}

ZEP::InterfaceRef<IMedia> GetMedia(const ZEP::InterfaceRef<IMasterClip>& inMasterClip)
{
    return inMasterClip ? inMasterClip->GetMedia() : ZEP::InterfaceRef<IMedia>();
}

ZEP::InterfaceRef<ISequence> GetSequence(const ZEP::InterfaceRef<IMasterClip>& inMasterClip)
{
    return inMasterClip ? inMasterClip->GetSequence() : ZEP::InterfaceRef<ISequence>();
}

ZEP::InterfaceRef<IMediaMetaData> GetMediaMetaData(const ZEP::InterfaceRef<IMasterClip>& inMasterClip)
{
    const ZEP::InterfaceRef<IMedia> media = GetMedia(inMasterClip);
    return media ? ZEP::InterfaceRef<IMediaMetaData>(media->GetMediaInfo()) : ZEP::InterfaceRef<IMediaMetaData>();
}

std::uint32_t GetAudioSourceCount(const ZEP::InterfaceRef<IMasterClip>& inMasterClip)
{
    const ZEP::InterfaceRef<IMediaAudioSources> audio(GetMedia(inMasterClip));
    return audio ? audio->GetAudioSourceCount() : 0;
}

ZEP::InterfaceRef<AR::IAudioSource> GetAudioSource(const ZEP::InterfaceRef<IMasterClip>& inMasterClip,
                                                   std::uint32_t inIndex)
{
    const ZEP::InterfaceRef<IMediaAudioSources> audio(GetMedia(inMasterClip));
    return audio ? audio->GetAudioSource(inIndex) : ZEP::InterfaceRef<AR::IAudioSource>();
}
} // namespace BE::MasterClipUtils
