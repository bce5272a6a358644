#pragma once
// The frames of an opened file, as the host asks for them: the pixel formats the importer delivers, a frame in a
// format near the request (kImpSelGetSourceVideo), made through the host's frame-handle suite and kept in the
// host's frame cache through the frame-cache suite, and a frame rendered into a frame of the host's
// (kImpSelGetFrame).
//
// Threads: the host serializes the calls of one opened file.
#include "MediaFile.h"

#include "Plugin/ImporterPlugin.h"

#include <cstdint>

namespace FFmpegImporter
{
/// kImpSelPixelFormatByIndex: the inIndex-th delivered format. kImpErrUnsupported past the last one.
std::int32_t GetPixelFormatByIndex(const MediaFile& inFile, std::intptr_t inIndex, ImporterPixelFormatRecord& ioRecord);

/// kImpSelGetSourceVideo: the frame showing at the record's time, at the requested size (the stream's for 0 x 0) in
/// the requested pixel format when the importer delivers it, else in the stream's own. The handle passes to the
/// host; the frame is also put into the frame cache of the importer that opened the file, when the host offers the
/// cache. kImpErrNone, or the failure: kImpErrUnreadableFile for a frame that the damaged stream cannot give,
/// kImpErrBadFrameSize for a size that no frame can have.
std::int32_t GetSourceVideo(MediaFile& inFile, const ImporterCallRecord* inCallRecord,
                            ImporterSourceVideoRecord& ioRecord);

/// kImpSelGetFrame: the frame showing at the record's time, scaled into the host's destination frame.
std::int32_t GetFrame(MediaFile& inFile, const ImporterFrameRecord& inRecord);
} // namespace FFmpegImporter
