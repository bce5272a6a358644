// The metadata write queue: one pending write per path, committed on a one-thread executor.
#include "Core/Executor.h"
#include "Core/GeneralResults.h"
#include "Foundation/PathUtils.h"
#include "Importer/Metadata/MetadataQueueState.h"
#include "IntakeHub/IntakeHub.h"
#include "ML/Inc/Importer/CustomMetadata.h"
#include "MediaFramework/FileManager.h"
#include "Messaging/MainThread.h"
#include "XMP/Files/XMPFiles.h"
#include "XMP/XMP.h"

#include <memory>
#include <new>
#include <utility>

namespace ML::MetadataManager
{
namespace
{
using noxcore::Result;
using noxcore::threads::RecursiveMutex;
using noxcore::threads::RecursiveMutexLock;

/// Retries of busy writes are batched: one pass a second at most, however many writes wait.
constexpr std::uint32_t kRetryDelayMs = 1000;
/// The part of a document that a write changes when it names no properties.
constexpr char kMetadataPart[] = "/metadata";
constexpr XMP_OptionBits kOpenForUpdate =
    kXMPFiles_OpenForUpdate | kXMPFiles_OpenUseSmartHandler | kXMPFiles_OpenLimitedScanning;

/// One queued write. Owned by the queue: it is in the pending map or in the work of one running pass.
struct WriteRequest
{
    UTF16String mPath; // as the caller gave it; the key of every map
    MF::BinaryData mXMPData;
    noxcore::utility::Guid mDocumentID; // carried for the caller; the commit does not read them
    noxcore::utility::Guid mStateID;
    WriteMetadataCompletionRoutine mCompletion; // may be empty
    std::int32_t mRetryLimit = kRetryWithoutLimit;
    std::int32_t mAttempts = 0; // commits that reached the file
    XMPDate mExpectedDate{};    // all zero: no check
    std::int32_t mRequestID = 0;
    bool mAbandoned = false; // the file must not be written at all; never retried
    std::vector<noxmetadata::Path> mParts;
};
using RequestMap = std::map<UTF16String, std::unique_ptr<WriteRequest>>;

struct QueueState
{
    RecursiveMutex mQueueLock;
    // All guarded by mQueueLock.
    RequestMap mPendingWrites;
    std::map<UTF16String, MF::BinaryData> mPendingXMPData;
    std::map<UTF16String, XMPDate> mExpectedDates;
    std::map<UTF16String, std::uint32_t> mUnquietCounts;
    UTF16String mCommittingPath; // empty when no commit runs
    std::condition_variable_any mCommitFinished;
    bool mPassScheduled = false; // a pass is posted and has not yet taken the pending map
    std::shared_ptr<noxcore::threads::Executor> mWriteExecutor;
    // Raised by Terminate: a pass that began before it drops what it holds instead of putting it back.
    std::uint64_t mEpoch = 0;
    WriteMetadataCompletionRoutine mReadCompletionRoutine;
    std::set<UTF16String> mPathsBeingRead;
    std::condition_variable_any mReadFinished;
};

/// Never destroyed: a pass may still be running on the executor's thread while the process ends.
QueueState& State()
{
    static QueueState& sState = *new QueueState;
    return sState;
}

void ProcessPendingWrites();

/// Posts a pass unless one is posted already. Called with the queue lock held.
void SchedulePass(QueueState& ioState, std::uint32_t inDelayMs)
{
    if (ioState.mPassScheduled || !ioState.mWriteExecutor)
        return;
    ioState.mPassScheduled = ioState.mWriteExecutor->Post(&ProcessPendingWrites, inDelayMs);
}

void CompleteWriteRequest(const WriteRequest& inRequest, Result inResult, std::int32_t inRequestID)
{
    if (!inRequest.mCompletion)
        return;
    ZEP::AsyncCallFromMainThread([completion = inRequest.mCompletion, path = inRequest.mPath, inResult, inRequestID] {
        completion(path, inResult, inRequestID);
    });
}

bool CanRetryWriteRequest(const WriteRequest& inRequest)
{
    if (inRequest.mAbandoned)
        return false;
    return inRequest.mRetryLimit < 0 || inRequest.mAttempts <= inRequest.mRetryLimit;
}

/// Claims a path for one commit: no unquiet period may begin on it until the claim ends, and none may run when it
/// begins.
class CommitClaim
{
public:
    explicit CommitClaim(const UTF16String& inPath)
    {
        QueueState& state = State();
        const RecursiveMutexLock lock(state.mQueueLock, "TryToCommit");
        if (state.mUnquietCounts.count(inPath) != 0)
            return;
        state.mCommittingPath = inPath;
        mResult = noxcore::kResultSuccess;
    }
    ~CommitClaim()
    {
        if (noxcore::Failed(mResult))
            return;
        QueueState& state = State();
        const RecursiveMutexLock lock(state.mQueueLock, "TryToCommit2");
        state.mCommittingPath.clear();
        state.mCommitFinished.notify_all();
    }
    CommitClaim(const CommitClaim&) = delete;
    CommitClaim& operator=(const CommitClaim&) = delete;

    /// kResultBusy while the path is in an unquiet period.
    Result GetResult() const { return mResult; }

private:
    Result mResult = noxcore::kResultBusy;
};

/// Puts the packet into the file, or hands it to the path's custom provider. Whatever fails leaves the file as it
/// was; a failure that passes by itself (the file handlers' external failure) leaves the write retryable.
Result CommitWriteRequest(WriteRequest& ioRequest)
{
    Result result = noxcore::kResultBusy;
    try
    {
        const std::string path = noxcore::utility::UTF16to8(ioRequest.mPath);
        const std::string packet = ioRequest.mXMPData.AsText();
        SXMPMeta xmp(packet.data(), packet.size());
        SXMPDocOps document;
        document.OpenXMP(&xmp, "", path);
        if (ioRequest.mParts.empty())
            document.NoteChange(kMetadataPart);
        for (const noxmetadata::Path& part : ioRequest.mParts)
            document.NoteChange(MakeMetadataPartID(part));
        document.PrepareForSave("", kXMP_NoOptions);

        bool writable = false;
        SXMPFiles::IsMetadataWritable(path, &writable, kXMP_UnknownFile, kXMPFiles_NoOptions);
        if (!ZEP::PathUtils::ExistsOnDisk(ioRequest.mPath) || ZEP::PathUtils::IsDirectory(ioRequest.mPath) || !writable)
        {
            ioRequest.mAbandoned = true;
            return noxcore::kResultFileNotFound; // not an attempt: the file was never touched
        }

        std::string serialized;
        xmp.SerializeToBuffer(&serialized, kXMP_NoOptions, 0);
        if (CustomMetadata::TemporaryWriteMetadataForPath(ioRequest.mPath, MF::BinaryData::FromText(serialized)))
        {
            result = noxcore::kResultSuccess;
        }
        else
        {
            SXMPFiles file;
            if (file.OpenFile(path, kXMP_UnknownFile, kOpenForUpdate))
            {
                file.PutXMP(xmp);
                file.CloseFile(kXMPFiles_NoOptions);
                result = noxcore::kResultSuccess;
            }
            else
            {
                ioRequest.mRetryLimit = 0; // the handlers no longer know the file's format
            }
        }
    }
    catch (const XMP_Error& error)
    {
        if (error.GetID() != kXMPErr_ExternalFailure)
            ioRequest.mRetryLimit = 0;
    }
    catch (...)
    {
        ioRequest.mRetryLimit = 0;
    }
    ++ioRequest.mAttempts;
    return result;
}

Result TryToCommit(WriteRequest& ioRequest)
{
    if (!detail::IsZeroDate(ioRequest.mExpectedDate) &&
        detail::IsLaterThanExpected(GetFileXMPDate(ioRequest.mPath), ioRequest.mExpectedDate))
    {
        // Someone changed the file after the packet was made: writing it would lose that change.
        ioRequest.mRetryLimit = 0;
        ioRequest.mAbandoned = true;
        return noxcore::kResultChangedOnDisk;
    }

    // Claimed before our own handles are closed, so that no plug-in can open the file again during the write.
    const CommitClaim claim(ioRequest.mPath);
    if (noxcore::Failed(claim.GetResult()))
        return claim.GetResult();
    const Result closed = MF::FileManager::TryToCloseFileWithoutBlocking(ioRequest.mPath);
    if (noxcore::Failed(closed))
        return closed;
    return CommitWriteRequest(ioRequest);
}

/// One pass: tries every pending write once, without the lock, then puts the busy ones back.
void ProcessPendingWrites()
{
    QueueState& state = State();
    RequestMap work;
    std::uint64_t epoch = 0;
    {
        const RecursiveMutexLock lock(state.mQueueLock, "ProcessPendingWrites");
        work.swap(state.mPendingWrites);
        state.mPassScheduled = false;
        epoch = state.mEpoch;
    }

    RequestMap finished;
    for (auto request = work.begin(); request != work.end();)
    {
        const Result result = TryToCommit(*request->second);
        if (noxcore::Failed(result) && CanRetryWriteRequest(*request->second))
        {
            ++request;
            continue;
        }
        CompleteWriteRequest(*request->second, result, request->second->mRequestID);
        finished.insert(work.extract(request++));
    }

    const bool retrySet = !work.empty();
    RequestMap superseded; // destroyed after the lock is released
    const RecursiveMutexLock lock(state.mQueueLock, "ProcessPendingWrites2");
    if (epoch != state.mEpoch)
        return; // the queue was terminated meanwhile: what this pass holds is dropped with it
    for (const auto& [path, request] : finished)
    {
        if (state.mPendingWrites.count(path) != 0)
            continue; // a newer write keeps its packet and date
        state.mPendingXMPData.erase(path);
        state.mExpectedDates.erase(path);
    }
    for (auto& [path, request] : work)
    {
        if (state.mPendingWrites.count(path) != 0)
            CompleteWriteRequest(*request, noxcore::kResultBusy, 0);
        else
            state.mPendingWrites[path] = std::move(request);
    }
    superseded.swap(work);
    if (retrySet)
        SchedulePass(state, kRetryDelayMs);
}
} // namespace

namespace detail
{
noxcore::threads::RecursiveMutex& QueueLock()
{
    return State().mQueueLock;
}
std::map<UTF16String, MF::BinaryData>& PendingXMPData()
{
    return State().mPendingXMPData;
}
std::map<UTF16String, XMPDate>& ExpectedDates()
{
    return State().mExpectedDates;
}
std::set<UTF16String>& PathsBeingRead()
{
    return State().mPathsBeingRead;
}
std::condition_variable_any& ReadFinished()
{
    return State().mReadFinished;
}

WriteMetadataCompletionRoutine GetReadCompletionRoutine()
{
    QueueState& state = State();
    const RecursiveMutexLock lock(state.mQueueLock, "GetReadCompletionRoutine");
    return state.mReadCompletionRoutine;
}

bool IsZeroDate(const XMPDate& inDate)
{
    return inDate == XMPDate{};
}

bool IsLaterThanExpected(const XMPDate& inFileDate, const XMPDate& inExpected)
{
    return IsZeroDate(inFileDate) || SXMPUtils::CompareDateTime(inFileDate, inExpected) > 0;
}

Result QueueAcceptedWrite(const UTF16String& inPath, const MF::BinaryData& inXMPData,
                          const noxcore::utility::Guid* inDocumentID, const noxcore::utility::Guid* inStateID,
                          WriteMetadataCompletionRoutine inCompletion, std::int32_t inRetryLimit,
                          const XMPDate* inExpectedDate, std::int32_t* outRequestID,
                          const std::vector<noxmetadata::Path>* inParts)
{
    QueueState& state = State();
    std::unique_ptr<WriteRequest> replaced; // destroyed after the lock is released, without its completion
    std::int32_t requestID = 0;
    {
        const RecursiveMutexLock lock(state.mQueueLock, "WriteMetadataAsync");
        requestID = IntakeHub::GetNextMetadataRequestID();
        if (!state.mWriteExecutor)
            state.mWriteExecutor = noxcore::threads::CreateSubExecutor(noxcore::threads::CreateCPUBoundExecutor(), 1);
        if (!state.mWriteExecutor)
            return noxcore::kResultBusy;

        std::unique_ptr<WriteRequest> request(new (std::nothrow) WriteRequest);
        if (!request)
            return noxcore::kResultOutOfMemory;
        request->mPath = inPath;
        request->mXMPData = inXMPData;
        if (inDocumentID)
            request->mDocumentID = *inDocumentID;
        if (inStateID)
            request->mStateID = *inStateID;
        request->mCompletion = std::move(inCompletion);
        request->mRetryLimit = inRetryLimit;
        if (inExpectedDate)
            request->mExpectedDate = *inExpectedDate;
        request->mRequestID = requestID;
        if (inParts)
            request->mParts = *inParts;

        state.mPendingXMPData[inPath] = inXMPData;
        if (!IsZeroDate(request->mExpectedDate))
            state.mExpectedDates[inPath] = request->mExpectedDate;
        else
            state.mExpectedDates.erase(inPath);
        std::unique_ptr<WriteRequest>& slot = state.mPendingWrites[inPath];
        replaced = std::move(slot);
        slot = std::move(request);
        SchedulePass(state, noxcore::threads::kNoDelay);
    }
    if (outRequestID)
        *outRequestID = requestID;
    return noxcore::kResultSuccess;
}
} // namespace detail

void Initialize() {}

void Terminate()
{
    QueueState& state = State();
    std::shared_ptr<noxcore::threads::Executor> executor;
    {
        const RecursiveMutexLock lock(state.mQueueLock, "Terminate");
        executor = state.mWriteExecutor;
    }
    // Stopped before the lock is taken again: a pass that runs now needs the lock to finish.
    if (executor)
        noxcore::threads::ShutdownExecutor(*executor);

    RequestMap dropped; // neither committed nor completed; destroyed after the lock is released
    const RecursiveMutexLock lock(state.mQueueLock, "Terminate");
    state.mWriteExecutor.reset();
    dropped.swap(state.mPendingWrites);
    state.mPendingXMPData.clear();
    state.mExpectedDates.clear();
    state.mPassScheduled = false;
    ++state.mEpoch;
}

Result WriteMetadataAsync(const UTF16String& inPath, const MF::BinaryData& inXMPData,
                          const noxcore::utility::Guid* inDocumentID, const noxcore::utility::Guid* inStateID,
                          WriteMetadataCompletionRoutine inCompletion, std::int32_t inRetryLimit,
                          const XMPDate* inExpectedDate, std::int32_t* outRequestID,
                          const std::vector<noxmetadata::Path>* inParts)
{
    if (!IsWritableXMPFormat(GetXMPFormat(inPath)))
        return noxcore::kResultBusy;
    return detail::QueueAcceptedWrite(inPath, inXMPData, inDocumentID, inStateID, std::move(inCompletion), inRetryLimit,
                                      inExpectedDate, outRequestID, inParts);
}

void FlushPendingWrites(std::function<void()> inDone)
{
    QueueState& state = State();
    std::shared_ptr<noxcore::threads::Executor> executor;
    {
        const RecursiveMutexLock lock(state.mQueueLock, "FlushPendingWrites");
        executor = state.mWriteExecutor;
    }
    // One thread: the call is handed over only after the pass has tried every write pending when it began.
    if (executor && executor->Post(&ProcessPendingWrites) &&
        executor->Post([inDone] { ZEP::AsyncCallFromMainThread(inDone); }))
        return;
    ZEP::AsyncCallFromMainThread(std::move(inDone));
}

std::uint64_t GetPendingWriteCount()
{
    QueueState& state = State();
    const RecursiveMutexLock lock(state.mQueueLock, "GetPendingWriteCount");
    return state.mPendingWrites.size();
}

void SetWriteCompletionRoutine(WriteMetadataCompletionRoutine inRoutine)
{
    QueueState& state = State();
    const RecursiveMutexLock lock(state.mQueueLock, "SetWriteCompletionRoutine");
    std::swap(state.mReadCompletionRoutine, inRoutine); // the old routine dies with inRoutine, after the lock
}

void UnquietPeriodBegin(const UTF16String& inPath)
{
    QueueState& state = State();
    state.mQueueLock.Lock("UnquietPeriodBegin");
    std::unique_lock<RecursiveMutex> lock(state.mQueueLock, std::adopt_lock);
    state.mCommitFinished.wait(lock, [&] { return state.mCommittingPath != inPath; });
    ++state.mUnquietCounts[inPath];
}

void UnquietPeriodEnd(const UTF16String& inPath)
{
    QueueState& state = State();
    const RecursiveMutexLock lock(state.mQueueLock, "UnquietPeriodEnd");
    const auto count = state.mUnquietCounts.find(inPath);
    if (count == state.mUnquietCounts.end())
        return; // an end without a begin changes nothing
    if (--count->second != 0)
        return;
    state.mUnquietCounts.erase(count);
    if (!state.mPendingWrites.empty())
        SchedulePass(state, noxcore::threads::kNoDelay);
}
} // namespace ML::MetadataManager
