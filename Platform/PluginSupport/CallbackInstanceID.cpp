#include "PluginSupport/CallbackInstanceID.h"

#include <mutex>
#include <unordered_map>

namespace ML
{
namespace
{
struct Holder
{
    ZEP::WeakRef<ZEP::ZEPUnknown> mWeak;
    ZEP::InterfaceRef<ZEP::ZEPUnknown> mStrong; // only for objects that offer no weak references
};

/// Built on first use and never destroyed: objects held strongly are not released after main has returned.
struct InstanceMap
{
    std::mutex mMutex;
    std::uint32_t mLastID = 0;                          // guarded by mMutex
    std::unordered_map<std::uint32_t, Holder> mHolders; // guarded by mMutex
};

InstanceMap& TheMap()
{
    static InstanceMap* const sMap = new InstanceMap;
    return *sMap;
}
} // namespace

std::uint32_t CreateUniqueCallbackInstanceID(const ZEP::InterfaceRef<ZEP::ZEPUnknown>& inObject)
{
    if (!inObject)
        return 0;
    Holder holder;
    holder.mWeak = ZEP::WeakRef<ZEP::ZEPUnknown>(inObject);
    if (holder.mWeak.IsEmpty())
        holder.mStrong = inObject;

    InstanceMap& map = TheMap();
    std::lock_guard lock(map.mMutex);
    // After the counter wraps, IDs still held are skipped; 0 is never handed out.
    do
        ++map.mLastID;
    while (map.mLastID == 0 || map.mHolders.contains(map.mLastID));
    map.mHolders.emplace(map.mLastID, std::move(holder));
    return map.mLastID;
}

ZEP::InterfaceRef<ZEP::ZEPUnknown> GetRefFromCallbackInstanceID(std::uint32_t inID)
{
    InstanceMap& map = TheMap();
    std::unique_lock lock(map.mMutex);
    const auto found = map.mHolders.find(inID);
    if (found == map.mHolders.end())
        return {};
    if (found->second.mStrong)
        return found->second.mStrong;
    const ZEP::WeakRef<ZEP::ZEPUnknown> weak = found->second.mWeak;
    lock.unlock();
    return weak.Lock();
}

void RemoveIDFromInstanceIDMap(std::uint32_t inID)
{
    Holder removed;
    InstanceMap& map = TheMap();
    {
        std::lock_guard lock(map.mMutex);
        const auto found = map.mHolders.find(inID);
        if (found == map.mHolders.end())
            return;
        removed = std::move(found->second);
        map.mHolders.erase(found);
    }
    // A strongly held object may die here, outside the lock.
}
} // namespace ML
