#pragma once
// Markers of a sequence: a named, commented range of time with a type, optionally a web link and a cue point.
#include "Core/Guid.h"
#include "Core/Text.h"
#include "Foundation/Object.h"
#include "MediaTypes/TickTime.h"

#include <utility>
#include <vector>

namespace BE
{
/// One marker. Its times are in the sequence's time. Any thread; the answers are copies.
struct IMarker : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IMarker, ZEP::ZEPUnknown, "{0E7C5D44-6A0B-4F35-9D61-5C3B2E8F1A09}")

    virtual UTF16String GetName() const = 0;
    /// The name that a marker of a text-bearing type (a chapter, a caption) carries with its type; may be empty.
    virtual UTF16String GetTextName() const = 0;
    virtual UTF16String GetComment() const = 0;
    virtual noxmediatypes::TickTime GetStart() const = 0;
    virtual noxmediatypes::TickTime GetDuration() const = 0;
    /// The marker's type as text ("Comment", "Chapter", "WebLink", ...).
    virtual UTF16String GetMarkerType() const = 0;
    virtual noxcore::utility::Guid GetGuid() const = 0;

    virtual bool IsWebLinkEnabled() const = 0;
    virtual UTF16String GetWebLinkURL() const = 0;
    /// The frame of a web page that the link opens in.
    virtual UTF16String GetWebLinkFrameTarget() const = 0;

    /// Whether the marker is a cue point; its data come through ICuePointMarker.
    virtual bool IsCuePointEnabled() const = 0;
};

/// The cue point of a marker, offered through lookup by a marker that can carry one.
struct ICuePointMarker : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(ICuePointMarker, ZEP::ZEPUnknown, "{B3F2A7C1-4D8E-4E9A-8C5B-7A1D3E6F2B40}")

    /// A navigation cue point (else an event).
    virtual bool IsNavigation() const = 0;
    /// (name, value) pairs in the cue point's order.
    virtual std::vector<std::pair<UTF16String, UTF16String>> GetParameters() const = 0;
};

/// The markers of a sequence, in their order.
struct IMarkers : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IMarkers, ZEP::ZEPUnknown, "{5D9B1E3A-2C7F-4A6B-B0E8-9F4C2D1A7E36}")

    virtual std::vector<ZEP::InterfaceRef<IMarker>> GetMarkers() const = 0;
};
} // namespace BE
