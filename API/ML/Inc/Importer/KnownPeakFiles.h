#pragma once
// The process-wide memory of which ".pek" files (AudioPeakFile.h) have been looked at and for which audio stream
// they were made, so that a source reuses an existing peak file instead of reducing its audio again.
//
//     if (ML::KnownPeakFiles::DoesPeakFileMatchOriginal(peakPath, 2, rate, 0, documentID, contentState))
//         ... the file at peakPath was made for this stream: validate and open it ...
//
// A stream is known by its lookup key: a hash of the media's content-state ID, the channel count, the rate and the
// stream index. A path is examined once: by the media-cache path service (a path registered there for the stream
// is taken as made for it) or else by reading its header. Later questions about the path answer from memory, until
// the file disappears or the path is forgotten; AudioPeakFile forgets a path whenever it writes, moves or deletes
// the file, so a record never outlives the file it describes.
//
// Start-up calls Initialize and shutdown calls Shutdown. Any thread may call; one recursive mutex guards the
// records, and the slow work (the service, the header read) is done without it.
#include "Core/Guid.h"
#include "Core/Text.h"
#include "IntakeHub/Export.h"
#include "MediaTypes/FrameRate.h"

#include <cstdint>

namespace ML
{
class INTAKEHUB_API KnownPeakFiles
{
public:
    /// Nothing to set up: the records start empty.
    static void Initialize();
    /// Forgets every path.
    static void Shutdown();

    /// True when the peak file at inPath was made for the stream: the same content state, channel count, rate and
    /// stream index. False when no file is there, and for a file whose header cannot be read.
    static bool DoesPeakFileMatchOriginal(const UTF16String& inPath, std::uint32_t inChannelCount,
                                          noxmediatypes::FrameRate inFrameRate, std::uint64_t inStreamIndex,
                                          const noxcore::utility::Guid& inDocumentID,
                                          const noxcore::utility::Guid& inContentStateID);
    /// True when the file at inPath may be taken over by the owner of inInstanceString: it was made for that
    /// instance string with the same channel count, rate and stream index, or its header cannot be read (a damaged
    /// file belongs to nobody). False for an empty instance string and when no file is there.
    static bool DoesPeakFileMatchInstanceString(const UTF16String& inPath, std::uint32_t inChannelCount,
                                                noxmediatypes::FrameRate inFrameRate, std::uint64_t inStreamIndex,
                                                const UTF16String& inInstanceString);
    /// The path of a known, readable peak file made for the stream that still exists; empty when there is none.
    static UTF16String FindPathByContentStateID(std::uint32_t inChannelCount, noxmediatypes::FrameRate inFrameRate,
                                                std::uint64_t inStreamIndex,
                                                const noxcore::utility::Guid& inContentStateID);
    /// Reads the header at inPath: true for a valid header, complete or not, with the identity it holds.
    static bool GetPeakFileInfo(const UTF16String& inPath, noxcore::utility::Guid& outIdentity);
    /// Forgets the path, and the stream's entry when it names this path.
    static void RemovePeakFileFromCache(const UTF16String& inPath);

    /// The media-cache key of a peak file at a rate: "pek" and the whole samples per second ("pek48000"; "pek0"
    /// when there is no rate).
    static UTF16String GetCacheKey(noxmediatypes::FrameRate inFrameRate);
    /// The lookup key of a stream.
    static noxcore::utility::Guid GetLookupKey(const noxcore::utility::Guid& inContentStateID,
                                               std::uint32_t inChannelCount, noxmediatypes::FrameRate inFrameRate,
                                               std::uint64_t inStreamIndex);
};
} // namespace ML
