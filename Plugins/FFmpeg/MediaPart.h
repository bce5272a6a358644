#pragma once
// The media part of the FFmpeg importer: a library of its own (MediaEntry.cpp, MediaFile.cpp, FileInfo.cpp,
// FileTypes.cpp) that links FFmpeg's libraries and reads media. The importer's entry point loads it on the first
// request that needs it and keeps it loaded; loading FFmpeg with all that it links takes longer than restoring a
// whole project of clips from their state records, which needs no demuxer.
//
// It lies in the folder kMediaPartFolder beside the importer, where the host's search for plug-ins does not look.
#include "Plugin/ImporterPlugin.h"

#include <cstdint>

/// The media part's one entry: the selectors of the file-type list and of opened files, with the entry point's
/// arguments.
IMP_EXPORT int32_t FFmpegImporterMediaCall(int32_t inSelector, ImporterCallRecord* inRecord, void* inParam1,
                                           void* inParam2);

namespace FFmpegImporter
{
constexpr const char* kMediaPartFolder = "FFmpegImporter";
constexpr const char* kMediaPartName = "FFmpegImporterMedia.so";
constexpr const char* kMediaPartEntryName = "FFmpegImporterMediaCall";

/// Passes a request to the media part, loading it first when this is the first. kImpErrOther when it cannot be
/// loaded. Any thread.
std::int32_t CallMediaPart(std::int32_t inSelector, ImporterCallRecord* inRecord, void* inParam1, void* inParam2);
} // namespace FFmpegImporter
