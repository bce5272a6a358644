#pragma once
// Sequences: groups of video and audio tracks, each a list of track items in time order, and the sequence's
// markers.
#include "BackEnd/Project/Clip.h"
#include "BackEnd/Project/Marker.h"
#include "Core/Guid.h"
#include "Core/Text.h"
#include "Foundation/Object.h"
#include "MediaTypes/FrameRate.h"
#include "MediaTypes/TickTime.h"

#include <cstdint>
#include <vector>

namespace BE
{
struct IProjectItem;

/// What a track item is.
enum class TrackItemType : std::int32_t
{
    Clip = 1,
    Transition = 2,
};

/// One item of a track: [start, end] in the sequence's time. Any thread.
struct ITrackItem : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(ITrackItem, ZEP::ZEPUnknown, "{4B8E2D6F-7A1C-4F3E-B5D9-0C6A2E8F1B57}")

    virtual TrackItemType GetItemType() const = 0;
    virtual noxmediatypes::TickTime GetStart() const = 0;
    virtual noxmediatypes::TickTime GetEnd() const = 0;
    /// The transitions attached at the item's head and tail; empty when there is none.
    virtual ZEP::InterfaceRef<ITrackItem> GetHeadTransition() const = 0;
    virtual ZEP::InterfaceRef<ITrackItem> GetTailTransition() const = 0;
};

/// Offered through lookup by a track item of type Clip.
struct IClipTrackItem : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IClipTrackItem, ZEP::ZEPUnknown, "{E8035A1F-A95C-40F6-AD36-065DDF89F4D2}")

    virtual ZEP::InterfaceRef<IChildClip> GetChildClip() const = 0;
};

struct ITrack : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(ITrack, ZEP::ZEPUnknown, "{9C3A5E71-2B8D-4F06-A4C7-5E1D9B3F6A82}")

    /// The items in time order.
    virtual std::vector<ZEP::InterfaceRef<ITrackItem>> GetTrackItems() const = 0;
};

/// Offered through lookup by an audio track: whether the track is left out of what is heard.
struct ITrackState : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(ITrackState, ZEP::ZEPUnknown, "{1F6B9D3C-5E2A-4A78-8B0F-6C4E2A9D7B15}")

    virtual bool IsMuted() const = 0;
    virtual bool IsDisabled() const = 0;
};

struct ITrackGroup : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(ITrackGroup, ZEP::ZEPUnknown, "{7D2F4A9B-6C1E-4B3D-9E85-2A0C8F6B4D19}")

    virtual std::vector<ZEP::InterfaceRef<ITrack>> GetTracks() const = 0;
};

/// A sequence. Its values (IProperties, through lookup) hold "Seq.Metadata" and "Seq.IgnoreMarkersAndIngredients".
/// Any thread.
struct ISequence : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(ISequence, ZEP::ZEPUnknown, "{3E9A7C15-4D2B-4F8E-A1B6-8C5D0E2F9A64}")

    virtual UTF16String GetName() const = 0;
    virtual noxmediatypes::FrameRate GetFrameRate() const = 0;
    /// The tracks of MF::kMediaType_Video or MF::kMediaType_Audio; empty for another type.
    virtual ZEP::InterfaceRef<ITrackGroup> GetTrackGroup(const noxcore::utility::Guid& inMediaType) const = 0;
    /// All the sequence's markers (a list that may be empty).
    virtual ZEP::InterfaceRef<IMarkers> GetMarkers() const = 0;
    /// What renders the sequence's content of a media type: for MF::kMediaType_Audio an IAudioRenderable
    /// (BackEnd/AudioRenderable.h); empty for a type that it does not render.
    virtual ZEP::InterfaceRef<ZEP::ZEPUnknown> GetRenderable(const noxcore::utility::Guid& inMediaType) = 0;
    /// From the start to the end of the last track item of any type.
    virtual noxmediatypes::TickTime GetDuration() const = 0;
};

/// A project. Its values (IProperties, through lookup) hold "Project.OriginalProjectPath".
struct IProject : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IProject, ZEP::ZEPUnknown, "{A4C1E8F2-7B3D-4E59-9F06-1D8B5C2A7E30}")

    /// Where the project is saved; empty for one never saved.
    virtual UTF16String GetPath() const = 0;
    /// The bin that holds every other item (BackEnd/Project/ProjectItems.h).
    virtual ZEP::InterfaceRef<IProjectItem> GetRootItem() const = 0;
};
} // namespace BE
