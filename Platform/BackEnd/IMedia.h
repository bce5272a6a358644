#pragma once
#include "BackEnd/MediaInfo.h"
#include "Core/Text.h"
#include "Foundation/Object.h"
#include "MediaTypes/TickTime.h"

namespace BE
{
/// A media item of the project model, as the application hands it to services that tell it about its asset.
/// Services here only hold it for the length of a call. Any thread.
struct IMedia : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IMedia, ZEP::ZEPUnknown, "{42D773CA-9272-4C15-B2B3-7545DD3CF6A4}")

    /// The opened medium; empty while it is offline.
    virtual ZEP::InterfaceRef<IMediaInfo> GetMediaInfo() const = 0;
    /// The medium's path as shown to a user.
    virtual UTF16String GetDisplayPath() const = 0;
    /// Where the medium's own time begins (its start timecode as ticks).
    virtual noxmediatypes::TickTime GetStartTime() const = 0;
    /// The medium's video is a still image: any stretch of it may be used.
    virtual bool IsStillVideo() const = 0;
};
} // namespace BE
