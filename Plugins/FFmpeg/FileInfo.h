#pragma once
// The file-information record of one stream group, filled from what the opened file learnt.
#include "MediaFile.h"

#include "Plugin/ImporterPlugin.h"

#include <cstdint>

namespace FFmpegImporter
{
/// Fills the plug-in's fields of ioInfo for the stream group inGroup (the record's instance index), leaving the
/// host's presets where the file has nothing to say. The codec description is an SDK string made through the call
/// record's suites (none without them). kImpErrMoreStreamGroups when further groups follow, kImpErrNone for the
/// last one, kImpErrNoMedia for a group that the file does not have.
std::int32_t FillFileInfo(const MediaFile& inFile, std::uint32_t inGroup, const ImporterCallRecord* inCallRecord,
                          const ImpUTF16Char* inHostPath, imFileInfoRec8& ioInfo);
} // namespace FFmpegImporter
