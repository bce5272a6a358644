#include "MediaFramework/FileManager.h"

#include "Core/Contract.h"
#include "Core/GeneralResults.h"
#include "Foundation/PathUtils.h"

#include <sys/resource.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace MF
{
namespace
{
using HandleKey = std::pair<const IOpenFileOwner*, std::uint32_t>;

struct OpenHandle
{
    ZEP::WeakRef<IOpenFileOwner> mOwner;
    UTF16String mNormalizedPath;
    std::uint64_t mFileCount = 1;
    std::uint64_t mLastTouch = 0; // a sequence number: a larger one was touched later
    // Raised by every registration, so that the answer to a request made of an earlier registration of the same
    // handle never removes a later one.
    std::uint64_t mGeneration = 0;
};

/// A handle to ask, copied out of the table so that the owner is called without the lock.
struct CloseCandidate
{
    HandleKey mKey;
    ZEP::WeakRef<IOpenFileOwner> mOwner;
    std::uint64_t mGeneration = 0;
};

struct ManagerState
{
    std::mutex mMutex;
    std::map<HandleKey, OpenHandle> mHandles; // guarded by mMutex
    std::uint64_t mOpenFiles = 0;             // guarded by mMutex; the sum of mFileCount
    std::uint64_t mTouchSequence = 0;         // guarded by mMutex
    std::uint64_t mGenerationSequence = 0;    // guarded by mMutex
    std::uint64_t mFixedLimit = 0;            // guarded by mMutex; 0 follows RLIMIT_NOFILE
    bool mTrimming = false;                   // guarded by mMutex; one thread closes handles at a time
};

/// Never destroyed: owners may unregister from destructors that run while the process ends.
ManagerState& State()
{
    static ManagerState& sState = *new ManagerState;
    return sState;
}

std::uint64_t LimitFromProcess()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return FileManager::kMinimumOpenFileLimit * 64;
    return std::max<std::uint64_t>(FileManager::kMinimumOpenFileLimit, limit.rlim_cur / 2);
}

std::uint64_t CurrentLimit(const ManagerState& inState)
{
    return inState.mFixedLimit != 0 ? inState.mFixedLimit : LimitFromProcess();
}

void EraseHandle(ManagerState& ioState, std::map<HandleKey, OpenHandle>::iterator inHandle)
{
    ioState.mOpenFiles -= inHandle->second.mFileCount;
    ioState.mHandles.erase(inHandle);
}

/// Forgets a handle after its owner closed it or died, unless it was registered again meanwhile.
void EraseIfUnchanged(const CloseCandidate& inCandidate)
{
    ManagerState& state = State();
    const std::lock_guard lock(state.mMutex);
    const auto handle = state.mHandles.find(inCandidate.mKey);
    if (handle != state.mHandles.end() && handle->second.mGeneration == inCandidate.mGeneration)
        EraseHandle(state, handle);
}

/// Asks the candidate's owner to close it. True when the handle is closed (or its owner is gone).
bool AskToClose(const CloseCandidate& inCandidate)
{
    const ZEP::InterfaceRef<IOpenFileOwner> owner = inCandidate.mOwner.Lock();
    bool closed = !owner;
    if (owner)
    {
        try
        {
            closed = noxcore::Succeeded(owner->RequestClose(inCandidate.mKey.second));
        }
        catch (...)
        {
            closed = false; // an owner that fails to answer keeps its handle, as a busy one does
        }
    }
    if (closed)
        EraseIfUnchanged(inCandidate);
    return closed;
}

/// Closes the least recently touched handles, other than inKeep, until the files fit the limit again or every
/// owner has been asked once.
void TrimToLimit(const HandleKey& inKeep)
{
    ManagerState& state = State();
    std::vector<std::pair<std::uint64_t, CloseCandidate>> candidates;
    std::uint64_t limit = 0;
    {
        const std::lock_guard lock(state.mMutex);
        limit = CurrentLimit(state);
        if (state.mTrimming || state.mOpenFiles <= limit)
            return;
        state.mTrimming = true;
        for (const auto& [key, handle] : state.mHandles)
            if (key != inKeep)
                candidates.push_back({handle.mLastTouch, CloseCandidate{key, handle.mOwner, handle.mGeneration}});
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const auto& inLeft, const auto& inRight) { return inLeft.first < inRight.first; });

    for (const auto& [touch, candidate] : candidates)
    {
        {
            const std::lock_guard lock(state.mMutex);
            if (state.mOpenFiles <= limit)
                break;
        }
        AskToClose(candidate);
    }
    const std::lock_guard lock(state.mMutex);
    state.mTrimming = false;
}
} // namespace

void FileManager::RegisterWeakOwner(const IOpenFileOwner* inOwner, const ZEP::WeakRef<IOpenFileOwner>& inWeakOwner,
                                    const UTF16String& inPath, std::uint32_t inFileNumber, std::uint32_t inFileCount)
{
    NOX_INPUT_CONTRACT(inOwner != NULL); // NOLINT(modernize-use-nullptr): the report names it so
    NOX_INPUT_CONTRACT(!inWeakOwner.IsEmpty());
    const HandleKey key{inOwner, inFileNumber};
    UTF16String normalizedPath = ZEP::PathUtils::ToNormalizedPath(inPath);
    {
        ManagerState& state = State();
        const std::lock_guard lock(state.mMutex);
        const auto [found, isNew] = state.mHandles.try_emplace(key);
        OpenHandle& handle = found->second;
        if (!isNew)
            state.mOpenFiles -= handle.mFileCount;
        handle.mOwner = inWeakOwner;
        handle.mNormalizedPath = std::move(normalizedPath);
        handle.mFileCount = std::max<std::uint32_t>(1, inFileCount);
        handle.mLastTouch = ++state.mTouchSequence;
        handle.mGeneration = ++state.mGenerationSequence;
        state.mOpenFiles += handle.mFileCount;
    }
    TrimToLimit(key);
}

void FileManager::TouchOpenFile(const IOpenFileOwner* inOwner, std::uint32_t inFileNumber)
{
    ManagerState& state = State();
    const std::lock_guard lock(state.mMutex);
    const auto handle = state.mHandles.find({inOwner, inFileNumber});
    if (handle != state.mHandles.end())
        handle->second.mLastTouch = ++state.mTouchSequence;
}

void FileManager::UnregisterOpenFile(const IOpenFileOwner* inOwner, std::uint32_t inFileNumber)
{
    ManagerState& state = State();
    const std::lock_guard lock(state.mMutex);
    const auto handle = state.mHandles.find({inOwner, inFileNumber});
    if (handle != state.mHandles.end())
        EraseHandle(state, handle);
}

noxcore::Result FileManager::TryToCloseFileWithoutBlocking(const UTF16String& inPath)
{
    const UTF16String normalizedPath = ZEP::PathUtils::ToNormalizedPath(inPath);
    std::vector<CloseCandidate> candidates;
    {
        ManagerState& state = State();
        const std::lock_guard lock(state.mMutex);
        for (const auto& [key, handle] : state.mHandles)
            if (handle.mNormalizedPath == normalizedPath)
                candidates.push_back(CloseCandidate{key, handle.mOwner, handle.mGeneration});
    }
    bool allClosed = true;
    for (const CloseCandidate& candidate : candidates)
        allClosed = AskToClose(candidate) && allClosed;
    return allClosed ? noxcore::kResultSuccess : noxcore::kResultBusy;
}

std::uint64_t FileManager::GetOpenFileCount()
{
    ManagerState& state = State();
    const std::lock_guard lock(state.mMutex);
    return state.mOpenFiles;
}

std::uint64_t FileManager::GetOpenFileLimit()
{
    ManagerState& state = State();
    const std::lock_guard lock(state.mMutex);
    return CurrentLimit(state);
}

void FileManager::SetOpenFileLimit(std::uint64_t inLimit)
{
    ManagerState& state = State();
    const std::lock_guard lock(state.mMutex);
    state.mFixedLimit = inLimit;
}
} // namespace MF
