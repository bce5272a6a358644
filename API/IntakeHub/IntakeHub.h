#pragma once
#include "IntakeHub/Export.h"

#include "Core/Text.h"
#include "MediaFramework/BinaryData.h"
#include "XMP/Metadata/MetadataPath.h"

#include <cstdint>
#include <functional>
#include <vector>

/// Start-up and shutdown of the library. Both are counted: each client calls Initialize once and Shutdown once
/// later; only the first start-up and the last shutdown do the work. Any thread may call them; they run under one
/// recursive host mutex, so a start-up step that starts the library again on the same thread only raises the count.
namespace IntakeHub
{
/// Brings the library up. Returns 0. The first start-up registers the importer factory with the class factory
/// (kImporterFactoryClassID), loads the importer plug-ins from the plug-in folders, registers the stations
/// "ML.Station.ConformedAudio" and "ML.Station.RenderedAudioSource", offers plug-ins the importable-file filter
/// and registers the console command "ML.DumpImporterList". What it registers stays registered after shutdown,
/// except the two stations, which the last shutdown disposes. A start-up that throws leaves the library down; the next
/// call starts again.
INTAKEHUB_API int Initialize();
/// Brings the library down when this call matches the first Initialize: the services that start-up built are
/// released, and destroyed unless someone else still holds them. Returns 0. A call without a matching Initialize
/// does nothing.
INTAKEHUB_API int Shutdown();

/// The next metadata request ID: 2 on the first call of a process, then 3, 4, ... Lock-free.
INTAKEHUB_API int GetNextMetadataRequestID();

// Metadata of any path (ML/Inc/Importer/MetadataManager.h has the whole story). Any thread may call these.

/// The end of one write: (path as given, result, request ID), called on the main thread, the queue that the
/// application pumps (ZEP::StationUtils::FlushPostedMessagesOnUIThread).
using WriteMetadataCompletionRoutine = std::function<void(const UTF16String&, int, int)>;

/// Reads the path's XMP packet. inAllowIDWrite lets the read write missing IDs back into the file; without it the
/// file is never changed. outWritable tells whether the path's XMP can be written. Negative when the file's XMP
/// cannot be read.
INTAKEHUB_API int ReadMetadataFromPath(const UTF16String& inPath, bool inAllowIDWrite, MF::BinaryData& outXMPData,
                                       bool& outWritable, bool& outNoContentState);
/// Queues the packet for writing into the file (or its sidecar), replacing a write still pending for the path,
/// which then gets no completion. 0 when queued; the completion (may be empty) reports the outcome. outRequestID
/// and inParts may be null.
INTAKEHUB_API int WriteMetadataToPath(const UTF16String& inPath, const MF::BinaryData& inXMPData,
                                      WriteMetadataCompletionRoutine inCompletion, int* outRequestID,
                                      const std::vector<noxmetadata::Path>* inParts);
/// Tries every pending write once more, then calls inDone on the main thread.
INTAKEHUB_API void FlushPendingMetadataWrites(std::function<void()> inDone);
INTAKEHUB_API std::uint64_t GetPendingMetadataWriteCount();
/// The completion of the ID writes that reads start.
INTAKEHUB_API void SetWriteMetadataCompletionRoutine(WriteMetadataCompletionRoutine inRoutine);
} // namespace IntakeHub
