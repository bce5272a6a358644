#pragma once
// The media manager: keeps the memory of the media framework's caches (MF::MediaMap and its kind) within one byte
// budget for the process. Each cache registers every entry it keeps, with its size in bytes and a priority, tells
// the manager when an entry is used and when it lets an entry go. While the registered bytes exceed the budget, the
// manager asks the caches to flush entries: the lowest priority first, among equal priorities the least recently
// used.
//
//     const ZEP::InterfaceRef<MF::MediaManager> manager = MF::GetMediaManager();
//     manager->RegisterEntry(serial, bytes, MF::kMediaPriority_Default, 0, identity, self);  // under the cache's lock
//     ...                                                                               // the cache's lock released
//     manager->KeepToBudget();
//
// Ownership: caches are held weakly, through their reference broker: being registered keeps nothing alive, and the
// entries of a cache that died are dropped unasked. A cache forgets its entries before it dies.
//
// Threads: any thread may call. One mutex guards the entries; it is a leaf lock, so a cache may call the manager
// while it holds its own lock. Caches are asked to flush only from KeepToBudget, with no lock of the manager held;
// KeepToBudget must therefore be called with no cache lock held.
#include "Core/Export.h"
#include "Core/Guid.h"
#include "Foundation/Object.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

namespace MF
{
/// A cache that the media manager may ask to give memory back.
struct IMediaMap : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IMediaMap, ZEP::ZEPUnknown, "{1eb06a45-ce3b-41f5-bf45-4143f19eda2b}")

    /// Drops the entry registered under inSerial; a serial that the cache does not hold is ignored. Called from any
    /// thread, with no lock of the manager held.
    virtual void Flush(std::uint64_t inSerial) = 0;
    /// The identity that the manager gave the cache; with a serial it names one entry.
    virtual noxcore::utility::Guid GetIdentity() const = 0;
    virtual ZEP::InterfaceRef<IMediaMap> GetRef() = 0;
};

/// Priorities of registered entries: a lower one is flushed first.
constexpr std::uint32_t kMediaPriority_Default = 5;

/// The budget the process-wide manager starts with.
constexpr std::size_t kMediaManagerDefaultBudgetBytes = std::size_t{1} << 30;

class NOX_PLATFORM_API MediaManager final : public ZEP::Object<MediaManager, ZEP::ZEPUnknown>
{
public:
    ZEP_CLASS_ID("{6C1D4B0E-93F2-4A57-B8E1-2D7F05C9A364}")

    using Guid = noxcore::utility::Guid;

    /// A new identity for a cache; no two caches share one.
    static Guid NewIdentity();

    /// Registers an entry of the cache inIdentity, whose broker inCache resolves to it. An entry registered already
    /// takes the new size and priority and counts as used. inFlags is kept for the caches' own use and means nothing
    /// here. Never flushes: the caller calls KeepToBudget once its own lock is released.
    void RegisterEntry(std::uint64_t inSerial, std::size_t inBytes, std::uint32_t inPriority, std::uint32_t inFlags,
                       const Guid& inIdentity, const ZEP::InterfaceRef<ZEP::ReferenceBroker>& inCache);
    /// Marks the entry as just used; unknown entries are ignored.
    void UseEntry(std::uint64_t inSerial, const Guid& inIdentity);
    /// Forgets the entry; unknown entries are ignored.
    void ForgetEntry(std::uint64_t inSerial, const Guid& inIdentity);

    /// While the registered bytes exceed the budget, takes the next entry in flush order out of the manager and asks
    /// its cache to flush it. Entries whose cache died are dropped.
    void KeepToBudget();

    /// Changes the budget and flushes down to it (so call it with no cache lock held).
    void SetBudget(std::size_t inBytes);
    std::size_t GetBudget() const;
    std::size_t GetByteCount() const;
    std::size_t GetEntryCount() const;

    MediaManager() = default;

private:
    using EntryKey = std::pair<Guid, std::uint64_t>; // identity, serial
    /// Flush order: priority, then the use sequence number (smaller is less recent).
    using OrderKey = std::tuple<std::uint32_t, std::uint64_t, EntryKey>;

    struct Entry
    {
        std::size_t bytes = 0;
        std::uint32_t priority = kMediaPriority_Default;
        std::uint32_t flags = 0;
        std::uint64_t lastUse = 0;
        ZEP::InterfaceRef<ZEP::ReferenceBroker> cache;
    };

    void EraseLocked(std::map<EntryKey, Entry>::iterator inEntry);

    mutable std::mutex mMutex;
    std::map<EntryKey, Entry> mEntries;                    // guarded by mMutex
    std::set<OrderKey> mFlushOrder;                        // guarded by mMutex; an element for each entry
    std::size_t mByteCount = 0;                            // guarded by mMutex
    std::size_t mBudget = kMediaManagerDefaultBudgetBytes; // guarded by mMutex
    std::uint64_t mUseSequence = 0;                        // guarded by mMutex
};

/// The process-wide manager, made on first use and kept until the process ends.
NOX_PLATFORM_API ZEP::InterfaceRef<MediaManager> GetMediaManager();
} // namespace MF
