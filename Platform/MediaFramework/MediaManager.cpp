#include "MediaFramework/MediaManager.h"

#include <utility>
#include <vector>

namespace MF
{
namespace
{
/// An entry taken out of the manager, whose cache is to be asked to flush it.
struct FlushRequest
{
    std::uint64_t serial = 0;
    ZEP::InterfaceRef<ZEP::ReferenceBroker> cache;
};

void AskToFlush(const FlushRequest& inRequest) noexcept
{
    try
    {
        if (const ZEP::InterfaceRef<IMediaMap> cache = inRequest.cache->Resolve<IMediaMap>())
            cache->Flush(inRequest.serial);
    }
    catch (...)
    {
        // The entry is no longer counted either way: a cache that cannot flush keeps its memory unaccounted until it
        // forgets the entry itself.
    }
}
} // namespace

ZEP::InterfaceRef<MediaManager> GetMediaManager()
{
    // Kept for the whole process: caches forget their entries from destructors that may run while it ends.
    static const ZEP::InterfaceRef<MediaManager>& sManager =
        *new ZEP::InterfaceRef<MediaManager>(ZEP::MakeObject<MediaManager>());
    return sManager;
}

MediaManager::Guid MediaManager::NewIdentity()
{
    return Guid::CreateUnique();
}

void MediaManager::RegisterEntry(std::uint64_t inSerial, std::size_t inBytes, std::uint32_t inPriority,
                                 std::uint32_t inFlags, const Guid& inIdentity,
                                 const ZEP::InterfaceRef<ZEP::ReferenceBroker>& inCache)
{
    const EntryKey key{inIdentity, inSerial};
    const std::lock_guard lock(mMutex);
    const auto [found, isNew] = mEntries.try_emplace(key);
    Entry& entry = found->second;
    if (!isNew)
    {
        mFlushOrder.erase({entry.priority, entry.lastUse, key});
        mByteCount -= entry.bytes;
    }
    entry =
        Entry{.bytes = inBytes, .priority = inPriority, .flags = inFlags, .lastUse = ++mUseSequence, .cache = inCache};
    mFlushOrder.insert({entry.priority, entry.lastUse, key});
    mByteCount += inBytes;
}

void MediaManager::UseEntry(std::uint64_t inSerial, const Guid& inIdentity)
{
    const EntryKey key{inIdentity, inSerial};
    const std::lock_guard lock(mMutex);
    const auto found = mEntries.find(key);
    if (found == mEntries.end())
        return;
    Entry& entry = found->second;
    mFlushOrder.erase({entry.priority, entry.lastUse, key});
    entry.lastUse = ++mUseSequence;
    mFlushOrder.insert({entry.priority, entry.lastUse, key});
}

void MediaManager::ForgetEntry(std::uint64_t inSerial, const Guid& inIdentity)
{
    const std::lock_guard lock(mMutex);
    const auto found = mEntries.find({inIdentity, inSerial});
    if (found != mEntries.end())
        EraseLocked(found);
}

void MediaManager::KeepToBudget()
{
    std::vector<FlushRequest> requests;
    {
        const std::lock_guard lock(mMutex);
        // Taken out now, so that two threads keeping to the budget never ask for the same entry and the count is
        // within the budget at once; the cache's own ForgetEntry then finds nothing.
        while (mByteCount > mBudget && !mFlushOrder.empty())
        {
            const auto found = mEntries.find(std::get<EntryKey>(*mFlushOrder.begin()));
            requests.push_back(FlushRequest{found->first.second, found->second.cache});
            EraseLocked(found);
        }
    }
    for (const FlushRequest& request : requests)
        AskToFlush(request);
}

void MediaManager::SetBudget(std::size_t inBytes)
{
    {
        const std::lock_guard lock(mMutex);
        mBudget = inBytes;
    }
    KeepToBudget();
}

std::size_t MediaManager::GetBudget() const
{
    const std::lock_guard lock(mMutex);
    return mBudget;
}

std::size_t MediaManager::GetByteCount() const
{
    const std::lock_guard lock(mMutex);
    return mByteCount;
}

std::size_t MediaManager::GetEntryCount() const
{
    const std::lock_guard lock(mMutex);
    return mEntries.size();
}

void MediaManager::EraseLocked(std::map<EntryKey, Entry>::iterator inEntry)
{
    const Entry& entry = inEntry->second;
    mFlushOrder.erase({entry.priority, entry.lastUse, inEntry->first});
    mByteCount -= entry.bytes;
    mEntries.erase(inEntry);
}
} // namespace MF
