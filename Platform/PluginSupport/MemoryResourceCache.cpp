/*
 * Tracks the memory that holders report and asks the least recently used ones to give theirs back
 * once the total exceeds a budget. The list runs from the oldest use to the newest, and a map
 * leads from each ID to its list node; both change together under one mutex. Adding an item or
 * setting the budget first takes the surplus items out under the lock, then runs their callbacks
 * after it is released, on the executor if that accepts the work.
 */
#include "PluginSupport/MemoryResourceCache.h"

#include "Core/Trace.h"

#include <utility>

namespace ML::PollenetSupport
{
namespace
{
// NOLINTNEXTLINE(cert-err58-cpp): no memory at load ends the process anyway
noxcore::trace::Channel sTrace("MemoryResourceCache");
} // namespace

MemoryResourceCache::MemoryResourceCache(std::uint64_t inBudgetBytes,
                                         std::shared_ptr<noxcore::threads::Executor> inExecutor)
    : mExecutor(std::move(inExecutor)), mBudget(inBudgetBytes)
{
}

MemoryResourceCache::~MemoryResourceCache() = default;

MemoryItemID MemoryResourceCache::AddItem(std::uint64_t inBytes, MemoryReclaimCallback inCallback)
{
    std::vector<Reclaim> reclaims;
    MemoryItemID id;
    {
        std::lock_guard lock(mMutex);
        // After the counter wraps, the reserved ID and IDs still in use are skipped.
        do
            id = ++mLastID;
        while (id == kNoMemoryItem || mItemByID.contains(id));
        mItems.push_back(Item{id, inBytes, std::move(inCallback)});
        mItemByID.emplace(id, std::prev(mItems.end()));
        mHeldBytes += inBytes;
        // The new item is spared, even if it exceeds the budget alone. With a budget of 100 and
        // items of 60 and 30, adding 50 makes 140; the 60 goes and 80 remains.
        reclaims = TakeItemsOverBudget(id);
    }
    CallBack(std::move(reclaims));
    return id;
}

void MemoryResourceCache::TouchItem(MemoryItemID inID)
{
    std::lock_guard lock(mMutex);
    const auto found = mItemByID.find(inID);
    // Splicing relinks the node at the newest end without copying it, so the iterator in the map
    // stays valid.
    if (found != mItemByID.end())
        mItems.splice(mItems.end(), mItems, found->second);
}

void MemoryResourceCache::RemoveItem(MemoryItemID inID)
{
    MemoryReclaimCallback released;
    {
        std::lock_guard lock(mMutex);
        // An item already taken for reclaim is no longer found, so its callback may still run
        // after this returns.
        const auto found = mItemByID.find(inID);
        if (found == mItemByID.end())
            return;
        mHeldBytes -= found->second->mBytes;
        // The callback is destroyed outside the lock: what it holds may call back into the cache as it goes.
        released = std::move(found->second->mCallback);
        mItems.erase(found->second);
        mItemByID.erase(found);
    }
}

void MemoryResourceCache::SetBudget(std::uint64_t inBudgetBytes)
{
    std::vector<Reclaim> reclaims;
    {
        std::lock_guard lock(mMutex);
        mBudget = inBudgetBytes;
        // No item has this ID, so none is spared and a budget of 0 empties the cache of every item
        // that holds bytes.
        reclaims = TakeItemsOverBudget(kNoMemoryItem);
    }
    CallBack(std::move(reclaims));
}

std::uint64_t MemoryResourceCache::GetBudget() const
{
    std::lock_guard lock(mMutex);
    return mBudget;
}

std::uint64_t MemoryResourceCache::GetHeldBytes() const
{
    std::lock_guard lock(mMutex);
    return mHeldBytes;
}

// The caller must hold mMutex. Items leave the books here, before their callbacks have freed
// anything.
std::vector<MemoryResourceCache::Reclaim> MemoryResourceCache::TakeItemsOverBudget(MemoryItemID inSpared)
{
    std::vector<Reclaim> reclaims;
    auto candidate = mItems.begin();
    while (mHeldBytes > mBudget && candidate != mItems.end())
    {
        if (candidate->mID == inSpared)
        {
            ++candidate;
            continue;
        }
        mHeldBytes -= candidate->mBytes;
        reclaims.push_back(Reclaim{candidate->mID, std::move(candidate->mCallback)});
        // The map entry goes first, since its key is read from the node that the next line
        // destroys.
        mItemByID.erase(candidate->mID);
        candidate = mItems.erase(candidate);
    }
    return reclaims;
}

void MemoryResourceCache::CallBack(std::vector<Reclaim> inReclaims)
{
    if (inReclaims.empty())
        return;
    // The shared pointer lets copies of the callable use one list of callbacks.
    auto run = [reclaims = std::make_shared<std::vector<Reclaim>>(std::move(inReclaims))] {
        for (const Reclaim& reclaim : *reclaims)
        {
            // One holder that fails to give its memory back must not keep the others from being asked.
            try
            {
                if (reclaim.mCallback)
                    reclaim.mCallback(reclaim.mID);
            }
            catch (...)
            {
                NOX_TRACE(sTrace, "the reclaim callback of memory item ", reclaim.mID, " threw");
            }
        }
    };
    // The callable is passed by copy, so it is still intact to run on this thread when there is no
    // executor or the post is refused.
    if (mExecutor && mExecutor->Post(run))
        return;
    run();
}

ZEP::InterfaceRef<MemoryResourceCache> GetMemoryResourceCache()
{
    static const ZEP::InterfaceRef<MemoryResourceCache> sCache = ZEP::MakeObject<MemoryResourceCache>(
        kMemoryResourceDefaultBudgetBytes, noxcore::threads::CreateIOBoundExecutor());
    return sCache;
}
} // namespace ML::PollenetSupport
