// The FFmpeg importer: movies, audio and still images read through FFmpeg's demuxers, local files only.
//
// What it answers: initialisation (its capabilities, and that they may be cached), the version probes, the list of
// its file types, and the life of an opened file: open, the file information of each stream group, quiet, close,
// its creation date and timecode, its frames (the pixel formats it delivers, a frame in a format near the request,
// a frame into the host's), its audio (samples at a position, the channel labels), a trim that copies packets from
// a key frame, and the content state of a path without opening it. Every other request is unsupported: the host
// settles the frame format and sizes itself.
//
// This library answers what reads no media itself: its capabilities and content states. Everything else goes to
// its media part (MediaPart.h), which links FFmpeg and is loaded on first use, so that a project whose clips are
// restored from their state records never waits for FFmpeg's libraries to load.
#include "ContentState.h"
#include "FileTypes.h"
#include "MediaPart.h"
#include "PathText.h"

#include "Plugin/ImporterPlugin.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdint>
#include <new>

namespace
{
constexpr std::uint32_t kImporterID = FFmpegImporter::FourCC("FFMP");

/// Below the importers made for one format: a file that another importer declares goes to that one first.
constexpr std::uint32_t kPriority = 0;

std::int32_t Initialize(ImporterCapabilities* ioCapabilities)
{
    if (!ioCapabilities)
        return kImpErrOther;
    // Damaged files are reported through results; FFmpeg's own messages would only reach the host's standard error.
    av_log_set_level(AV_LOG_QUIET);
    // The host presets the record; what this importer cannot do stays 0.
    ioCapabilities->importerID = kImporterID;
    ioCapabilities->priority = kPriority;
    ioCapabilities->keepLoaded = 1;
    // Trims by copying packets from a key frame, never re-encoding.
    ioCapabilities->canTrim = 1;
    // Nothing that the importer reports depends on the machine it runs on, so the host may cache it.
    return kImpInitCacheable;
}

std::int32_t QueryContentState(ImporterContentStateRecord* ioRecord)
{
    if (!ioRecord)
        return kImpErrOther;
    const auto path = FFmpegImporter::LocalFilePath(ioRecord->path);
    if (!path)
        return kImpErrUnsupported;
    return FFmpegImporter::QueryContentState(*path, ioRecord->contentState);
}

std::int32_t Dispatch(std::int32_t inSelector, ImporterCallRecord* inRecord, void* inParam1, void* inParam2)
{
    switch (inSelector)
    {
    case kImpSelInit:
        return Initialize(static_cast<ImporterCapabilities*>(inParam1));
    case kImpSelShutdown:
        return kImpErrNone;
    case kImpSelProbeVersion7:
        return kImpSupportsVersion7;
    case kImpSelProbeVersion8:
        return kImpSupportsVersion8;
    case kImpSelSubtypeNameList:
        // No file type of this importer has subtypes: the block pointer stays null.
        return kImpErrNone;
    case kImpSelQueryContentState:
        return QueryContentState(static_cast<ImporterContentStateRecord*>(inParam1));
    case kImpSelFileTypeByIndex:
    case kImpSelOpenFile:
    case kImpSelQuietFile:
    case kImpSelCloseFile:
    case kImpSelGetFileInfo:
    case kImpSelGetCreationDateTime:
    case kImpSelGetTimeInfo:
    case kImpSelPixelFormatByIndex:
    case kImpSelGetSourceVideo:
    case kImpSelGetFrame:
    case kImpSelReadAudio:
    case kImpSelGetChannelLabels:
    case kImpSelAnalysis:
    case kImpSelDataRateAnalysis:
    case kImpSelCheckTrim:
    case kImpSelTrimFile:
        return FFmpegImporter::CallMediaPart(inSelector, inRecord, inParam1, inParam2);
    default:
        return kImpErrUnsupported;
    }
}
} // namespace

IMP_DECLARE_IMPORTER_ID(kImporterID)

IMP_ENTRY_POINT xImportEntry(int32_t inSelector, ImporterCallRecord* inRecord, void* inParam1, void* inParam2)
{
    // Nothing may unwind into the host: an exception (memory running out, most likely) becomes a result.
    try
    {
        return Dispatch(inSelector, inRecord, inParam1, inParam2);
    }
    catch (const std::bad_alloc&)
    {
        return kImpErrOutOfMemory;
    }
    catch (...)
    {
        return kImpErrOther;
    }
}
