#pragma once
// A cache of data under keys whose memory the media manager (MediaFramework/MediaManager.h) accounts for. Every
// entry is registered with the manager under a serial of its own, with the size in bytes that its inserter gives;
// the manager may ask the map to flush any entry when memory runs short.
//
//     const auto map = ZEP::MakeObject<MF::MediaMap<Key, Data, Searcher>>();
//     map->Insert(key, data, bytes);   // false, and the first data kept, when the key is present
//     if (map->Find(key, data)) ...
//
// Keys are ordered by the Searcher, which may compare only part of a key; a key type with a member mSerial gets the
// entry's serial written into its stored copy. Serials are never reused within one map, so a key may come again
// after its entry went.
//
// Ownership: the map owns its data. The manager holds the map weakly; whoever made the map owns it.
// Threads: any thread. The map's recursive mutex guards its entries and is held while the manager is told of an
// insertion, a use or a removal; data that leaves the map is released after the mutex is unlocked, and the manager
// is asked to keep to its budget only then.
#include "Core/RecursiveMutex.h"
#include "MediaFramework/MediaManager.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace MF
{
template <class Key, class Data, class Searcher = std::less<Key>>
class MediaMap final : public ZEP::Object<MediaMap<Key, Data, Searcher>, IMediaMap, ZEP::IWeakReferenceCapable>
{
public:
    /// Entries are registered with inManager at inPriority.
    explicit MediaMap(ZEP::InterfaceRef<MediaManager> inManager = GetMediaManager(),
                      std::uint32_t inPriority = kMediaPriority_Default)
        : mManager(std::move(inManager)), mIdentity(MediaManager::NewIdentity()), mPriority(inPriority),
          mSelf(this->GetWeakReference())
    {
    }
    /// Forgets every entry towards the manager.
    ~MediaMap() override { Clear(); }

    /// Inserts inData under inKey and registers inBytes for it. When the key is present nothing changes and the
    /// answer is false.
    bool Insert(const Key& inKey, const Data& inData, std::size_t inBytes)
    {
        {
            const noxcore::threads::RecursiveMutexLock lock(mMutex, "MediaMap::Insert");
            const std::uint64_t serial = ++mSerialCounter;
            Key key = inKey;
            if constexpr (requires { key.mSerial; })
                key.mSerial = serial;
            const auto [entry, isNew] = mEntries.try_emplace(key, Slot{serial, inData});
            if (!isNew)
                return false;
            mSerials.emplace(serial, entry->first);
            mManager->RegisterEntry(serial, inBytes, mPriority, 0, mIdentity, mSelf);
        }
        mManager->KeepToBudget();
        return true;
    }

    /// Copies out the data under a key that compares equal to inKey; outData is untouched on a miss.
    bool Find(const Key& inKey, Data& outData)
    {
        const noxcore::threads::RecursiveMutexLock lock(mMutex, "MediaMap::Find");
        const auto found = mEntries.find(inKey);
        if (found == mEntries.end())
            return false;
        outData = found->second.data;
        mManager->UseEntry(found->second.serial, mIdentity);
        return true;
    }

    /// Forgets every entry towards the manager, in serial order, and drops them.
    void Clear()
    {
        // Declared before the lock, so that the data leaving is released after it is unlocked.
        std::map<Key, Slot, Searcher> leaving;
        const noxcore::threads::RecursiveMutexLock lock(mMutex, "MediaMap::Clear");
        for (const auto& [serial, key] : mSerials)
            mManager->ForgetEntry(serial, mIdentity);
        mSerials.clear();
        leaving.swap(mEntries);
    }

    std::size_t GetCount() const
    {
        const noxcore::threads::RecursiveMutexLock lock(mMutex, "MediaMap::GetCount");
        return mEntries.size();
    }

    // IMediaMap
    void Flush(std::uint64_t inSerial) override
    {
        std::vector<Data> leaving; // released after the lock, as in Clear
        const noxcore::threads::RecursiveMutexLock lock(mMutex, "MediaMap::Flush");
        const auto serial = mSerials.find(inSerial);
        if (serial == mSerials.end())
            return;
        const auto entry = mEntries.find(serial->second);
        leaving.push_back(std::move(entry->second.data));
        mEntries.erase(entry);
        mSerials.erase(serial);
        mManager->ForgetEntry(inSerial, mIdentity);
    }
    noxcore::utility::Guid GetIdentity() const override { return mIdentity; }
    ZEP::InterfaceRef<IMediaMap> GetRef() override { return ZEP::InterfaceRef<IMediaMap>(this); }

private:
    struct Slot
    {
        std::uint64_t serial = 0;
        Data data;
    };

    const ZEP::InterfaceRef<MediaManager> mManager;
    const noxcore::utility::Guid mIdentity;
    const std::uint32_t mPriority;
    const ZEP::InterfaceRef<ZEP::ReferenceBroker> mSelf;

    mutable noxcore::threads::RecursiveMutex mMutex;
    std::map<Key, Slot, Searcher> mEntries; // guarded by mMutex
    std::map<std::uint64_t, Key> mSerials;  // guarded by mMutex
    std::uint64_t mSerialCounter = 0;       // guarded by mMutex
};
} // namespace MF
