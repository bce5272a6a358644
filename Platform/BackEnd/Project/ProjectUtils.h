#pragma once
// The walks from a track item to its clips and from a master clip to what it holds, each written once.
#include "BackEnd/MediaMetaData.h"
#include "BackEnd/Project/MediaAccess.h"
#include "BackEnd/Project/Sequence.h"
#include "Core/Export.h"

namespace BE::TrackItemUtils
{
/// The master clip that a clip track item uses; empty for an item of another type or without a child clip.
NOX_PLATFORM_API ZEP::InterfaceRef<IMasterClip> GetMasterClip(const ZEP::InterfaceRef<ITrackItem>& inItem);
/// The item's own clip, with its time mapping; empty likewise.
NOX_PLATFORM_API ZEP::InterfaceRef<IClip> GetClip(const ZEP::InterfaceRef<ITrackItem>& inItem);
} // namespace BE::TrackItemUtils

namespace BE::MasterClipUtils
{
/// None for an empty master clip.
NOX_PLATFORM_API MasterClipContentType GetContentType(const ZEP::InterfaceRef<IMasterClip>& inMasterClip);
NOX_PLATFORM_API ZEP::InterfaceRef<IMedia> GetMedia(const ZEP::InterfaceRef<IMasterClip>& inMasterClip);
NOX_PLATFORM_API ZEP::InterfaceRef<ISequence> GetSequence(const ZEP::InterfaceRef<IMasterClip>& inMasterClip);
/// The metadata of the opened medium of a media clip; empty when it has none (no medium, offline, or a medium
/// whose importer keeps no metadata).
NOX_PLATFORM_API ZEP::InterfaceRef<IMediaMetaData> GetMediaMetaData(const ZEP::InterfaceRef<IMasterClip>& inMasterClip);
/// The audio sources of a media clip's medium (BackEnd/Project/MediaAccess.h): 0 and empty for a clip of another
/// kind, or a medium without audio.
NOX_PLATFORM_API std::uint32_t GetAudioSourceCount(const ZEP::InterfaceRef<IMasterClip>& inMasterClip);
NOX_PLATFORM_API ZEP::InterfaceRef<AR::IAudioSource> GetAudioSource(const ZEP::InterfaceRef<IMasterClip>& inMasterClip,
                                                                    std::uint32_t inIndex);
} // namespace BE::MasterClipUtils
