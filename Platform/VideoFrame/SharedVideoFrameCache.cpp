/*
 * Keeps frames by identifier under one mutex, with static forms that forward to the shared
 * instance. An entry in `mEntries` has a matching node in `mRecency`, which the lifetime walk
 * follows, and a key in `mEvictionOrder`, which the budget walk follows; `Insert`, `Retrieve` and
 * `RemoveLocked` keep the three in step. Pins live apart in `mDependencies`, so they can exist
 * without an entry. The methods ending in `Locked` expect the caller to hold the mutex.
 */
#include "VideoFrame/SharedVideoFrameCache.h"

#include <algorithm>

namespace VF
{
ZEP::InterfaceRef<SharedVideoFrameCache> SharedVideoFrameCache::Instance()
{
    // Held for the whole process, so that frames stay cached between users; the frames it still holds are released
    // at exit, which runs no code but their own.
    static const ZEP::InterfaceRef<SharedVideoFrameCache> sCache = ZEP::MakeObject<SharedVideoFrameCache>();
    return sCache;
}

void SharedVideoFrameCache::InsertIntoCache(const FrameRef& inFrame, const Guid& inID, std::uint32_t inPriority)
{
    Instance()->Insert(inFrame, inID, inPriority);
}

SharedVideoFrameCache::FrameRef SharedVideoFrameCache::RetrieveFromCache(const Guid& inID)
{
    return Instance()->Retrieve(inID);
}

void SharedVideoFrameCache::RegisterDependencyOnFrame(const Guid& inID)
{
    Instance()->RegisterDependency(inID);
}

void SharedVideoFrameCache::UnregisterDependencyOnFrame(const Guid& inID)
{
    Instance()->UnregisterDependency(inID);
}

void SharedVideoFrameCache::ExpireFromCache(const Guid& inID)
{
    Instance()->Expire(inID);
}

void SharedVideoFrameCache::ExpireAllFramesFromCache()
{
    Instance()->ExpireAll();
}

// Each operation collects the frames that leave in `released`, declared before the lock so that they are released
// after it is unlocked: a frame's last release may run any amount of code.
void SharedVideoFrameCache::Insert(const FrameRef& inFrame, const Guid& inID, std::uint32_t inPriority)
{
    const std::size_t bytes = inFrame->GetByteSize();
    std::vector<FrameRef> released;
    std::lock_guard lock(mMutex);
    ExpireStaleLocked(released);
    // Checked after the stale walk, so an unpinned frame that outlived its lifetime does not block
    // its replacement. A duplicate returns before `MakeReadOnly`, leaving the caller's frame as it
    // was.
    if (mEntries.contains(inID))
        return;
    // Shared from now on: no holder may change it.
    inFrame->MakeReadOnly();
    Entry entry{.frame = inFrame,
                .bytes = bytes,
                .priority = inPriority,
                .lastUse = noxcore::GetClock().Now(),
                .useSequence = ++mUseSequence};
    entry.recency = mRecency.insert(mRecency.end(), inID);
    mEvictionOrder.insert(EvictionKeyOf(inID, entry));
    mEntries.emplace(inID, std::move(entry));
    mByteCount += bytes;
    // The new frame can be the one to go: with a budget of 100, 90 bytes held at priority 10 and
    // 20 inserted at priority 5, the count is 110 and the newcomer is evicted first.
    EvictLocked(released);
}

SharedVideoFrameCache::FrameRef SharedVideoFrameCache::Retrieve(const Guid& inID)
{
    std::vector<FrameRef> released;
    std::lock_guard lock(mMutex);
    ExpireStaleLocked(released);
    const auto found = mEntries.find(inID);
    if (found == mEntries.end())
        return {};
    Entry& entry = found->second;
    entry.lastUse = noxcore::GetClock().Now();
    // Splicing moves the node without invalidating `entry.recency`.
    mRecency.splice(mRecency.end(), mRecency, entry.recency);
    // The key contains the use sequence, so the old key must be erased before the sequence
    // changes; afterwards it could not be rebuilt.
    mEvictionOrder.erase(EvictionKeyOf(inID, entry));
    entry.useSequence = ++mUseSequence;
    mEvictionOrder.insert(EvictionKeyOf(inID, entry));
    return entry.frame;
}

void SharedVideoFrameCache::RegisterDependency(const Guid& inID)
{
    std::lock_guard lock(mMutex);
    // A first registration creates the count at zero and raises it to 1, whether or not the frame
    // is present.
    ++mDependencies[inID];
}

void SharedVideoFrameCache::UnregisterDependency(const Guid& inID)
{
    std::vector<FrameRef> released;
    std::lock_guard lock(mMutex);
    const auto pin = mDependencies.find(inID);
    if (pin == mDependencies.end())
        return;
    // With two pins the first call leaves 1 and the frame stays pinned; the second reaches 0 and
    // goes on.
    if (--pin->second > 0)
        return;
    mDependencies.erase(pin);
    const auto found = mEntries.find(inID);
    if (found != mEntries.end() && found->second.expired)
        RemoveLocked(inID, released);
    ExpireStaleLocked(released);
    // Pinned frames may have held the byte count above the budget; this one can now be evicted.
    EvictLocked(released);
}

void SharedVideoFrameCache::Expire(const Guid& inID)
{
    std::vector<FrameRef> released;
    std::lock_guard lock(mMutex);
    const auto found = mEntries.find(inID);
    if (found == mEntries.end())
        return;
    // Until its last pin goes, a marked frame stays in the map and `Retrieve` still returns it.
    if (IsPinnedLocked(inID))
        found->second.expired = true;
    else
        RemoveLocked(inID, released);
}

void SharedVideoFrameCache::ExpireAll()
{
    std::vector<FrameRef> released;
    std::lock_guard lock(mMutex);
    // A copy, because `RemoveLocked` erases nodes from `mRecency` during the loop.
    std::vector<Guid> ids(mRecency.begin(), mRecency.end());
    for (const Guid& id : ids)
    {
        if (IsPinnedLocked(id))
            mEntries.at(id).expired = true;
        else
            RemoveLocked(id, released);
    }
}

void SharedVideoFrameCache::SetBudget(std::size_t inBytes)
{
    std::vector<FrameRef> released;
    std::lock_guard lock(mMutex);
    mBudget = inBytes;
    EvictLocked(released);
}

std::size_t SharedVideoFrameCache::GetBudget() const
{
    std::lock_guard lock(mMutex);
    return mBudget;
}

void SharedVideoFrameCache::SetFrameLifetime(noxcore::Clock::Duration inLifetime)
{
    std::lock_guard lock(mMutex);
    // Drops nothing by itself; the next stale walk applies the new lifetime.
    mLifetime = inLifetime;
}

void SharedVideoFrameCache::ExpireStale()
{
    std::vector<FrameRef> released;
    std::lock_guard lock(mMutex);
    ExpireStaleLocked(released);
}

std::size_t SharedVideoFrameCache::GetByteCount() const
{
    std::lock_guard lock(mMutex);
    return mByteCount;
}

std::size_t SharedVideoFrameCache::GetFrameCount() const
{
    std::lock_guard lock(mMutex);
    return mEntries.size();
}

void SharedVideoFrameCache::RemoveLocked(const Guid& inID, std::vector<FrameRef>& outReleased)
{
    const auto found = mEntries.find(inID);
    if (found == mEntries.end())
        return;
    mByteCount -= found->second.bytes;
    mRecency.erase(found->second.recency);
    // The key is rebuilt from the entry, so this must come before the entry is erased.
    mEvictionOrder.erase(EvictionKeyOf(inID, found->second));
    outReleased.push_back(std::move(found->second.frame));
    mEntries.erase(found);
}

void SharedVideoFrameCache::ExpireStaleLocked(std::vector<FrameRef>& outReleased)
{
    const noxcore::Clock::Duration now = noxcore::GetClock().Now();
    // Least recently used first, so the walk ends at the first frame still within its lifetime. Pinned frames are
    // walked past: the walk that follows their last unpinning judges them by their last use then.
    for (auto position = mRecency.begin(); position != mRecency.end();)
    {
        // Copied and stepped past first, since removal destroys the node that holds the
        // identifier.
        const Guid id = *position++;
        // A frame exactly at the limit stays: with ten minutes, it goes only once more than ten
        // have passed.
        if (now - mEntries.at(id).lastUse <= mLifetime)
            break;
        if (!IsPinnedLocked(id))
            RemoveLocked(id, outReleased);
    }
}

void SharedVideoFrameCache::EvictLocked(std::vector<FrameRef>& outReleased)
{
    auto candidate = mEvictionOrder.begin();
    // If only pinned frames remain, the walk ends with the count still over budget.
    while (mByteCount > mBudget && candidate != mEvictionOrder.end())
    {
        const Guid id = std::get<Guid>(*candidate++);
        if (!IsPinnedLocked(id))
            RemoveLocked(id, outReleased); // erases only the element behind the candidate
    }
}

bool SharedVideoFrameCache::IsPinnedLocked(const Guid& inID) const
{
    return mDependencies.contains(inID);
}
} // namespace VF
