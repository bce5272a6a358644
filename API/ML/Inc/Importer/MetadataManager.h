#pragma once
// The metadata manager: XMP of any path. Reads answer from a write still queued for the path, from a custom
// metadata provider (ML/Inc/Importer/CustomMetadata.h) or from the file through the XMP file handlers; writes are
// queued and committed in the background, one pending write per path.
//
// Writes commit on a one-thread executor over the CPU-bound executor, made by the first accepted write. A commit
// never runs while the path is in an unquiet period (a plug-in has the file open), asks the library's own holders of
// the file to close it first, refuses to overwrite a file that changed on disk after the packet was made, and is
// tried again once a second while the file stays busy. Completion routines run on the main thread (the queue that
// the application pumps). Every operation may be called from any thread.
#include "IntakeHub/Export.h"

#include "Core/Guid.h"
#include "Core/Result.h"
#include "Core/Text.h"
#include "MediaFramework/BinaryData.h"
#include "XMP/Files/XMPFileFormat.h"
#include "XMP/Metadata/MetadataPath.h"
#include "XMP/XMPDateTime.h"
#include "XMP/XMPMeta.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ML::MetadataManager
{
/// The end of one write: (path as given, result, request ID). A write replaced by a newer one for the same path
/// before it was tried gets no call; one superseded while it was being tried gets kResultBusy and the ID 0.
using WriteMetadataCompletionRoutine = std::function<void(const UTF16String&, std::int32_t, std::int32_t)>;

/// Means that a write accepts any retry: it is tried again for as long as the file stays busy.
constexpr std::int32_t kRetryWithoutLimit = -1;

/// Start-up hook; the executor is made by the first write.
INTAKEHUB_API void Initialize();
/// Stops the write executor (without waiting for a pass that runs) and forgets every pending write without
/// completing it. A later write starts the queue afresh.
INTAKEHUB_API void Terminate();

// The write queue.

/// Queues inXMPData for inPath, replacing a write pending for the path. inExpectedDate (may be null or all zero)
/// is the newest date the file may have when the write commits; a later one abandons the write with
/// kResultChangedOnDisk. kResultBusy, and nothing queued, when the file handlers cannot write the path's format.
/// outRequestID (may be null) receives the write's ID, which is never 0. inParts (may be null) names the properties
/// that changed, so that only their change IDs move; the whole packet is written either way.
INTAKEHUB_API noxcore::Result WriteMetadataAsync(const UTF16String& inPath, const MF::BinaryData& inXMPData,
                                                 const noxcore::utility::Guid* inDocumentID,
                                                 const noxcore::utility::Guid* inStateID,
                                                 WriteMetadataCompletionRoutine inCompletion, std::int32_t inRetryLimit,
                                                 const XMPDate* inExpectedDate, std::int32_t* outRequestID,
                                                 const std::vector<noxmetadata::Path>* inParts);
/// Runs a pass over the pending writes and then inDone on the main thread. Writes that stay busy may still be
/// pending when inDone runs. Without a queue inDone goes to the main thread at once.
INTAKEHUB_API void FlushPendingWrites(std::function<void()> inDone);
/// The writes waiting for a pass; a write being tried is not counted until it is put back for a retry.
INTAKEHUB_API std::uint64_t GetPendingWriteCount();
/// The routine that completes the writes of identifiers that reads start.
INTAKEHUB_API void SetWriteCompletionRoutine(WriteMetadataCompletionRoutine inRoutine);

/// Brackets every time a plug-in holds the file open. Begin waits while the path's XMP is being written; while a
/// path has a period, no write to it commits. Each Begin is matched by exactly one End.
INTAKEHUB_API void UnquietPeriodBegin(const UTF16String& inPath);
INTAKEHUB_API void UnquietPeriodEnd(const UTF16String& inPath);

// Reads by path and the services around XMP files.

/// Reads the path's packet into outXMPData. When it lacks a document ID or a content state, IDs are added: with
/// inAllowIDWrite and a writable file, new ones that are queued for writing back (the result is then the queue's);
/// otherwise IDs computed from the file, in the returned packet only, the same on every read of the unchanged file.
/// outWritable (may be null): whether the path's XMP can be written. outNoContentState (may be null): false after
/// every successful read. kResultUnsupported when the file cannot be read, leaving outXMPData untouched.
INTAKEHUB_API noxcore::Result ReadMetadata(const UTF16String& inPath, bool inAllowIDWrite, MF::BinaryData& outXMPData,
                                           bool* outWritable, bool* outNoContentState);

/// The path's format (kXMP_UnknownFile when the handlers do not know it), detected once per modification time.
INTAKEHUB_API XMP_FileFormat GetXMPFormat(const UTF16String& inPath);
/// Stores a format for the path with its current modification time, unless the path has an entry already.
INTAKEHUB_API void CacheXMPFormat(const UTF16String& inPath, XMP_FileFormat inFormat);
INTAKEHUB_API void EraseCachedXMPFormat(const UTF16String& inPath);
/// The file handlers can write the format.
INTAKEHUB_API bool IsWritableXMPFormat(XMP_FileFormat inFormat);
INTAKEHUB_API bool PathSupportsXMP(const UTF16String& inPath);
/// Appends the files that hold the media's XMP (the media file, its sidecar) to ioFiles.
INTAKEHUB_API bool GetAssociatedFiles(const UTF16String& inPath, std::vector<UTF16String>& ioFiles);

/// The file's modification date, 30 seconds early so that a write in the same half minute counts as later; all
/// zero when nothing is at the path.
INTAKEHUB_API XMPDate GetFileXMPDate(const UTF16String& inPath);
INTAKEHUB_API XMPDate GetFileModificationDate(const UTF16String& inPath);
/// The IDs of a file whose XMP holds none: from its name, creation time, size and inDate. Always kResultSuccess.
INTAKEHUB_API noxcore::Result ComputeXMPDocumentAndStateIDs(const UTF16String& inPath, const XMPDate* inDate,
                                                            noxcore::utility::Guid* outDocumentID,
                                                            noxcore::utility::Guid* outStateID);
/// Writes the document ID and the instance ID (also into the newest history event) into ioXMP.
INTAKEHUB_API void StampDocumentIDs(SXMPMeta& ioXMP, const noxcore::utility::Guid& inDocumentID,
                                    const noxcore::utility::Guid& inInstanceID);
/// "/metadata/prefix/name" of a property in a known namespace, else "/metadata".
INTAKEHUB_API std::string MakeMetadataPartID(const noxmetadata::Path& inPath);
} // namespace ML::MetadataManager
