#pragma once
// What the write queue and the read by path share: the queue lock and the bookkeeping that both consult. Internal
// to the metadata manager's sources.
#include "Core/RecursiveMutex.h"
#include "Core/Result.h"
#include "Core/Text.h"
#include "ML/Inc/Importer/MetadataManager.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <optional>
#include <set>

namespace ML::MetadataManager::detail
{
/// Guards everything below. Held only for bookkeeping: never while a file is read or written, a provider or the
/// file manager is called, or a completion runs. The format cache's mutex may be taken while it is held, never the
/// reverse.
noxcore::threads::RecursiveMutex& QueueLock();

/// The packet of the newest write accepted for each path, until that write ends; guarded by QueueLock().
std::map<UTF16String, MF::BinaryData>& PendingXMPData();
/// The expected date of that write, when it has one; guarded by QueueLock().
std::map<UTF16String, XMPDate>& ExpectedDates();
/// Paths whose XMP a read is taking from disk right now, and the condition signalled when one ends; guarded by
/// QueueLock().
std::set<UTF16String>& PathsBeingRead();
std::condition_variable_any& ReadFinished();

/// The routine that completes the writes that reads start; read and set under QueueLock().
WriteMetadataCompletionRoutine GetReadCompletionRoutine();

/// Queues a write whose format has been checked already. Called with QueueLock() held or not.
noxcore::Result QueueAcceptedWrite(const UTF16String& inPath, const MF::BinaryData& inXMPData,
                                   const noxcore::utility::Guid* inDocumentID, const noxcore::utility::Guid* inStateID,
                                   WriteMetadataCompletionRoutine inCompletion, std::int32_t inRetryLimit,
                                   const XMPDate* inExpectedDate, std::int32_t* outRequestID,
                                   const std::vector<noxmetadata::Path>* inParts);

bool IsZeroDate(const XMPDate& inDate);
/// The file is newer than the packet was made for: its date is unknown or later than inExpected.
bool IsLaterThanExpected(const XMPDate& inFileDate, const XMPDate& inExpected);

/// What a read does about a packet that lacks IDs: queue new IDs for writing into the file, or stamp computed IDs
/// into the returned packet only.
struct IDWriteBack
{
    bool mQueue = false;
    bool mStamp = false;
};
/// inTargetWritable is asked only for a file that may be written and is not growing. A growing file is being
/// recorded: nothing is written into it, its IDs are stamped.
INTAKEHUB_INSIDE_API IDWriteBack DecideIDWriteBack(bool inNeedsIDs, bool inMayWrite, bool inGrowing,
                                                   const std::function<bool()>& inTargetWritable);
} // namespace ML::MetadataManager::detail
