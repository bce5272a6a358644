#pragma once
// The memory resource cache: a byte budget shared by everything that holds memory it could give back on request
// (a plug-in file kept open with its decoder buffers, say). A holder adds an item of its size with a callback,
// touches the item whenever it uses the memory, and removes it when it frees the memory itself.
//
// When the items together exceed the budget, the least recently touched items are taken out of the cache and
// their callbacks are called, with the item's ID, to get the memory back; the item just added or touched is never
// among them. A taken item is gone: its ID no longer names anything, and a holder that cannot give the memory back
// adds a new item.
//
// Threads: every operation may be called from any thread. Callbacks run after the cache's lock is released, on the
// executor given at construction (inline on the calling thread when there is none or it refuses work), so a
// callback may call into the cache and may take its holder's locks even when the thread that went over the budget
// holds another holder's lock. A callback may run after RemoveItem of its item has returned: a callback that names
// an object holds it weakly (ZEP::WeakRef).
#include "Core/Executor.h"
#include "Core/Export.h"
#include "Foundation/Object.h"

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace ML::PollenetSupport
{
using MemoryItemID = std::uint32_t;
/// No item: never answered by AddItem; touching or removing it does nothing.
constexpr MemoryItemID kNoMemoryItem = 0;
using MemoryReclaimCallback = std::function<void(MemoryItemID)>;

/// The budget of a new cache.
constexpr std::uint64_t kMemoryResourceDefaultBudgetBytes = std::uint64_t{2} << 30;

class NOX_PLATFORM_API MemoryResourceCache final : public ZEP::Object<MemoryResourceCache, ZEP::ZEPUnknown>
{
public:
    ZEP_CLASS_ID("{6E2B7C14-98A3-4F5D-B1C0-3D7A92E4F618}")

    explicit MemoryResourceCache(std::uint64_t inBudgetBytes = kMemoryResourceDefaultBudgetBytes,
                                 std::shared_ptr<noxcore::threads::Executor> inExecutor = {});
    ~MemoryResourceCache() override;

    /// A new item of inBytes, the most recently touched. May take older items back to keep to the budget.
    MemoryItemID AddItem(std::uint64_t inBytes, MemoryReclaimCallback inCallback);
    /// Makes the item the most recently touched.
    void TouchItem(MemoryItemID inID);
    /// Forgets the item without calling its callback.
    void RemoveItem(MemoryItemID inID);

    /// A smaller budget takes items back at once.
    void SetBudget(std::uint64_t inBudgetBytes);
    std::uint64_t GetBudget() const;
    /// The bytes of the items held now.
    std::uint64_t GetHeldBytes() const;

private:
    struct Item
    {
        MemoryItemID mID;
        std::uint64_t mBytes;
        MemoryReclaimCallback mCallback;
    };
    using ItemList = std::list<Item>;
    struct Reclaim
    {
        MemoryItemID mID;
        MemoryReclaimCallback mCallback;
    };

    /// Under mMutex: takes the least recently touched items out until the budget holds, sparing inSpared.
    std::vector<Reclaim> TakeItemsOverBudget(MemoryItemID inSpared);
    void CallBack(std::vector<Reclaim> inReclaims);

    const std::shared_ptr<noxcore::threads::Executor> mExecutor;
    mutable std::mutex mMutex;
    ItemList mItems;                                                // guarded by mMutex; least recently touched first
    std::unordered_map<MemoryItemID, ItemList::iterator> mItemByID; // guarded by mMutex
    std::uint64_t mBudget;                                          // guarded by mMutex
    std::uint64_t mHeldBytes = 0;                                   // guarded by mMutex
    MemoryItemID mLastID = kNoMemoryItem;                           // guarded by mMutex
};

/// The process-wide cache, made on first use and kept for the process; its callbacks run on the IO-bound executor.
NOX_PLATFORM_API ZEP::InterfaceRef<MemoryResourceCache> GetMemoryResourceCache();
} // namespace ML::PollenetSupport
