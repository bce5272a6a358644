#pragma once
// The process-wide cache of decoded frames, shared by every importer and by plug-ins. A frame is kept under a
// 16-byte identifier that its producer computes from everything that makes two frames interchangeable.
//
// What it keeps to:
// - A byte budget. After an insertion, frames are evicted until the kept bytes fit: the lowest priority first,
//   among equal priorities the least recently used. A frame that something depends on is never evicted.
// - Insertion under an identifier that is present keeps the frame already there.
// - Dependencies: RegisterDependencyOnFrame pins a frame (present or still to come) until the matching
//   UnregisterDependencyOnFrame. Pins are counted.
// - Expiry: ExpireFromCache drops a frame now, or, while something depends on it, as soon as the last dependency
//   goes. A frame that was not retrieved or inserted for longer than the frame lifetime is dropped too; one that
//   something depends on is judged again when the last dependency goes, so a use in between keeps it.
//   Time is the process clock (Core/Clock.h), so tests move it by hand.
// Frames are made read-only when they enter.
//
// Threads: every operation may be called from any thread. One mutex guards the entries; frames leaving the cache
// are released after it is unlocked. Costs: an insertion, a retrieval and an eviction are logarithmic in the number
// of frames (plus the frames depended on that an eviction passes over).
#include "Core/Clock.h"
#include "Core/Export.h"
#include "Core/Guid.h"
#include "Foundation/Object.h"
#include "MediaFramework/VideoFrame.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <set>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace VF
{
/// The priority that every frame of a stream or a plug-in is inserted with.
constexpr std::uint32_t kFrameCachePriority_Default = 10;

/// The budget a new cache starts with.
constexpr std::size_t kFrameCacheDefaultBudgetBytes = std::size_t{512} << 20;
/// How long an unused frame stays, unless changed.
constexpr noxcore::Clock::Duration kFrameCacheDefaultLifetime = std::chrono::minutes(10);

class NOX_PLATFORM_API SharedVideoFrameCache final : public ZEP::Object<SharedVideoFrameCache, ZEP::ZEPUnknown>
{
public:
    ZEP_CLASS_ID("{D61A3F08-5C2E-4B7D-A9E4-0F83B15C72D6}")

    using FrameRef = ZEP::InterfaceRef<MF::IVideoFrame>;
    using Guid = noxcore::utility::Guid;

    /// The process-wide cache, made on first use and kept until the process ends. The static forms go to it.
    static ZEP::InterfaceRef<SharedVideoFrameCache> Instance();

    static void InsertIntoCache(const FrameRef& inFrame, const Guid& inID, std::uint32_t inPriority);
    /// The frame under inID, or empty. A hit counts as a use.
    static FrameRef RetrieveFromCache(const Guid& inID);
    static void RegisterDependencyOnFrame(const Guid& inID);
    static void UnregisterDependencyOnFrame(const Guid& inID);
    static void ExpireFromCache(const Guid& inID);
    /// Every frame expires (those depended on when their last dependency goes).
    static void ExpireAllFramesFromCache();

    void Insert(const FrameRef& inFrame, const Guid& inID, std::uint32_t inPriority);
    FrameRef Retrieve(const Guid& inID);
    void RegisterDependency(const Guid& inID);
    void UnregisterDependency(const Guid& inID);
    void Expire(const Guid& inID);
    void ExpireAll();

    /// Changes the budget and evicts down to it.
    void SetBudget(std::size_t inBytes);
    std::size_t GetBudget() const;
    void SetFrameLifetime(noxcore::Clock::Duration inLifetime);
    /// Drops frames that outlived their lifetime; every other operation does so too.
    void ExpireStale();

    std::size_t GetByteCount() const;
    std::size_t GetFrameCount() const;

    SharedVideoFrameCache() = default;

private:
    struct Entry
    {
        FrameRef frame;
        std::size_t bytes = 0;
        std::uint32_t priority = 0;
        noxcore::Clock::Duration lastUse{};
        std::uint64_t useSequence = 0; // a larger one was used later
        bool expired = false;          // by request, while something depends on it
        std::list<Guid>::iterator recency;
    };
    /// Eviction order: priority, then the use sequence.
    using EvictionKey = std::tuple<std::uint32_t, std::uint64_t, Guid>;
    static EvictionKey EvictionKeyOf(const Guid& inID, const Entry& inEntry)
    {
        return {inEntry.priority, inEntry.useSequence, inID};
    }

    // Each takes frames that leave into outReleased, to be released after the mutex is unlocked.
    void RemoveLocked(const Guid& inID, std::vector<FrameRef>& outReleased);
    void ExpireStaleLocked(std::vector<FrameRef>& outReleased);
    void EvictLocked(std::vector<FrameRef>& outReleased);
    bool IsPinnedLocked(const Guid& inID) const;

    mutable std::mutex mMutex;
    std::unordered_map<Guid, Entry> mEntries;                        // guarded by mMutex
    std::unordered_map<Guid, std::uint32_t> mDependencies;           // guarded by mMutex; pins by identifier
    std::list<Guid> mRecency;                                        // guarded by mMutex; least recent first
    std::set<EvictionKey> mEvictionOrder;                            // guarded by mMutex; one for each entry
    std::uint64_t mUseSequence = 0;                                  // guarded by mMutex
    std::size_t mByteCount = 0;                                      // guarded by mMutex
    std::size_t mBudget = kFrameCacheDefaultBudgetBytes;             // guarded by mMutex
    noxcore::Clock::Duration mLifetime = kFrameCacheDefaultLifetime; // guarded by mMutex
};
} // namespace VF
