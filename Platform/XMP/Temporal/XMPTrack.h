#pragma once
// Temporal metadata: named tracks of timed markers in an XMP tree (xmpDM:Tracks), as cue points, chapters and
// speech transcripts are kept in media files and in sequences.
#include "Core/Export.h"
#include "XMP/XMPMeta.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// A time of value x sampleSize / timeScale seconds. Written as the frame count text "<value>f<timeScale>", with
/// "s<sampleSize>" after it when the sample size is not 1; a bare "<value>" counts frames of its track's rate.
struct XMPTime
{
    std::int64_t value = 0;
    std::int64_t timeScale = 1;
    std::int64_t sampleSize = 1;

    /// The time in units of 1 / inScale seconds, rounded towards zero; empty when the time does not read (a scale
    /// or sample size that is not positive) or does not fit in 64 bits.
    NOX_PLATFORM_API std::optional<std::int64_t> ToScale(std::int64_t inScale) const;

    bool operator==(const XMPTime&) const = default;
};

/// A track's frame rate: timeScale / sampleSize frames per second, written "f<timeScale>" or "f<timeScale>s<size>".
struct XMPFrameRate
{
    std::int64_t timeScale = 0;
    std::int64_t sampleSize = 1;

    bool operator==(const XMPFrameRate&) const = default;
};

/// One name/value pair of a cue point (xmpDM:cuePointParams).
struct XMPCuePointParam
{
    std::string name;
    std::string value;

    bool operator==(const XMPCuePointParam&) const = default;
};

/// One marker of a track. Texts are UTF-8; an empty text is not written and reads back empty. The probability of a
/// speech marker is kept as the text that stands in the packet.
struct XMPTemporalMetadataInfo
{
    std::string name;
    std::string comment;
    XMPTime startTime;
    XMPTime duration;
    std::string type;
    std::string location;
    std::string target;
    std::string cuePointType;
    std::vector<XMPCuePointParam> cuePointParams;
    std::string speaker;
    std::string probability;
    std::string markerID;

    bool operator==(const XMPTemporalMetadataInfo&) const = default;
};

/// One track of the tree it was found in or made in. A handle: copies name the same track, and the tree lives
/// while a handle to it lives. Its markers are read from and written to the tree directly.
///
/// A packet is untrusted: a track that is not a structure, markers that are not an array and markers whose times do
/// not read are passed over when reading, never raised. Threads: as the tree.
class NOX_PLATFORM_API XMPTrack
{
public:
    XMPTrack(const SXMPMeta& inXMP, std::size_t inIndex) : mXMP(inXMP), mIndex(inIndex) {}

    std::string GetName() const;
    std::string GetType() const;
    /// The track's rate; empty when it has none that reads.
    std::optional<XMPFrameRate> GetFrameRate() const;

    /// Appends a marker. Raises XMP_Error (kXMPErr_BadXMP) when the track's markers are not an array, and
    /// kXMPErr_BadIndex when the track is no longer in the tree.
    void AddMarker(const XMPTemporalMetadataInfo& inMarker);
    /// The markers in the track's order. A bare frame count is read at the track's rate; a marker whose start or
    /// duration does not read is left out.
    std::vector<XMPTemporalMetadataInfo> GetMarkers() const;

private:
    SXMPMeta mXMP;
    std::size_t mIndex; // in xmpDM:Tracks, from 0
};
