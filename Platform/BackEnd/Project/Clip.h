#pragma once
// Clips: a master clip is an item of a project whose content is a medium or a sequence; a clip is a use of that
// content with its own time mapping; a track item holds a child clip, which names both.
#include "BackEnd/IMedia.h"
#include "Core/Text.h"
#include "Foundation/Object.h"
#include "MediaTypes/TickTime.h"

#include <cstdint>

namespace BE
{
struct ISequence;

/// What a master clip holds.
enum class MasterClipContentType : std::int32_t
{
    None = 0,
    Media = 1,
    Sequence = 2,
};

/// A project's clip. Its values (IProperties, through lookup) hold "Seq.Metadata" for a clip without media. Any
/// thread.
struct IMasterClip : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IMasterClip, ZEP::ZEPUnknown, "{8F1C2B7D-3E5A-4D90-A6B2-1C9E7F3D5A48}")

    virtual UTF16String GetName() const = 0;
    virtual MasterClipContentType GetContentType() const = 0;
    /// The medium of a media clip; empty otherwise.
    virtual ZEP::InterfaceRef<IMedia> GetMedia() const = 0;
    /// The sequence of a sequence clip; empty otherwise.
    virtual ZEP::InterfaceRef<ISequence> GetSequence() const = 0;
};

/// A use of a master clip's content. The time mapping takes a time relative to the start of the track item to the
/// content's own (source) time: source = in point + relative x speed. Speed is a positive ratio.
struct IClip : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IClip, ZEP::ZEPUnknown, "{2A6D4F81-9B3C-4E17-8D5A-6F0B1C7E9D23}")

    virtual noxmediatypes::TickTime GetInPoint() const = 0;
    virtual noxmediatypes::TickTime ToSourceTime(noxmediatypes::TickTime inRelative) const = 0;
    /// The inverse of ToSourceTime, rounded down to a tick.
    virtual noxmediatypes::TickTime ToRelativeTime(noxmediatypes::TickTime inSource) const = 0;
};

/// The clip of one track item and the master clip that it uses.
struct IChildClip : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IChildClip, ZEP::ZEPUnknown, "{C7E0A3B5-1F2D-4C68-9A4E-3B8D6F1C0E72}")

    virtual ZEP::InterfaceRef<IClip> GetClip() const = 0;
    virtual ZEP::InterfaceRef<IMasterClip> GetMasterClip() const = 0;
};
} // namespace BE
