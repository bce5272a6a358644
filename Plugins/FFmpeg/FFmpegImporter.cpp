// The FFmpeg importer: movies, audio and still images read through FFmpeg's demuxers.
//
// What it answers so far: initialisation (its capabilities, and that they may be cached), the version probes and
// the list of its file types. Every other request is unsupported: it opens no file yet.
#include "FileTypes.h"

#include "Plugin/ImporterPlugin.h"

#include <cstdint>

namespace
{
constexpr std::uint32_t kImporterID = FFmpegImporter::FourCC("FFMP");

/// Below the importers made for one format: a file that another importer declares goes to that one first.
constexpr std::uint32_t kPriority = 0;

std::int32_t Initialize(ImporterCapabilities* ioCapabilities)
{
    if (!ioCapabilities)
        return kImpErrOther;
    // The host presets the record; what this importer cannot do yet stays 0.
    ioCapabilities->importerID = kImporterID;
    ioCapabilities->priority = kPriority;
    ioCapabilities->keepLoaded = 1;
    // Nothing that the importer reports depends on the machine it runs on, so the host may cache it.
    return kImpInitCacheable;
}

std::int32_t GetFileTypeByIndex(std::intptr_t inIndex, ImporterFileTypeRecord* outRecord)
{
    const auto types = FFmpegImporter::AvailableFileTypes();
    if (inIndex < 0 || static_cast<std::size_t>(inIndex) >= types.size())
        return kImpNoMoreFileTypes;
    if (!outRecord)
        return kImpErrOther;
    return FFmpegImporter::FillFileTypeRecord(*types[static_cast<std::size_t>(inIndex)], *outRecord) ? kImpErrNone
                                                                                                     : kImpErrOther;
}
} // namespace

IMP_DECLARE_IMPORTER_ID(kImporterID)

IMP_ENTRY_POINT xImportEntry(int32_t inSelector, ImporterCallRecord*, void* inParam1, void* inParam2)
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
    case kImpSelFileTypeByIndex:
        return GetFileTypeByIndex(reinterpret_cast<std::intptr_t>(inParam1),
                                  static_cast<ImporterFileTypeRecord*>(inParam2));
    case kImpSelSubtypeNameList:
        // No file type of this importer has subtypes: the block pointer stays null.
        return kImpErrNone;
    default:
        return kImpErrUnsupported;
    }
}
