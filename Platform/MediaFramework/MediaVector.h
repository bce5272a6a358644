#pragma once
// A cache of data under the indices 0..n-1 (the blocks of an audio source) that works without a lock, and whose
// memory the media manager (MediaFramework/MediaManager.h) accounts for: every stored entry is registered with the
// manager under its index, which may ask the vector to flush it when memory runs short.
//
//     const auto blocks = ZEP::MakeObject<MF::MediaVector<Block>>();
//     blocks->SetSize(count);                                  // once, before the vector is shared
//     blocks->Insert(7, block, bytes, MF::kMediaPriority_Default);  // dropped when slot 7 is taken or busy
//     if (blocks->Find(7, block)) ...                          // a copy: the caller keeps it however long it likes
//     blocks->ReadRealTime(7, [&](const Block& inBlock) noexcept { ... });  // in place, while the slot is held
//
// Each slot has one atomic state word, and every reader, inserter, flush or clear announces itself there with an
// atomic addition before it looks at the slot (see BlockState). A reader copies only a slot that holds data and that
// nobody is storing or flushing; a store or a flush changes only a slot that nobody else works on (a flush also waits
// for no reader: it gives up and leaves the entry in place). Clear is the one operation that waits: it holds late
// visitors off, and then waits for the readers, stores and flushes already inside to leave.
//
// Ownership: the vector owns its copies of the data; the manager holds the vector weakly. Whoever made the vector
// owns it and clears it before letting it go (the destructor clears it too).
// Threads: Find, ReadRealTime, Insert, Flush and Clear from any thread at the same time. SetSize before sharing.
// ReadRealTime neither allocates, nor locks, nor calls the manager, nor takes a copy whose release could free the
// data there: it is the read of the audio device's thread.
#include "Core/Contract.h"
#include "MediaFramework/MediaManager.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace MF
{
/// The bits of a slot's state word.
namespace BlockState
{
constexpr std::uint32_t kPresent = 0x80000000;    // the slot holds data
constexpr std::uint32_t kFlushOne = 0x01000000;   // one flush or clear working on the slot (bits 24 to 30)
constexpr std::uint32_t kInsertOne = 0x00010000;  // one insertion in progress (bits 16 to 23)
constexpr std::uint32_t kReaderOne = 0x00000001;  // one reader in progress (bits 0 to 15)
constexpr std::uint32_t kWorkerMask = 0x7FFF0000; // insertions and flushes
constexpr std::uint32_t kReaderMask = 0x0000FFFF; // readers

/// Data that a reader may copy: present, and nobody storing or flushing.
constexpr bool IsReadable(std::uint32_t inState)
{
    return (inState & (kPresent | kWorkerMask)) == kPresent;
}
/// A slot that a store may fill: empty and nobody storing or flushing; readers do not matter, they skip it.
constexpr bool IsFillable(std::uint32_t inState)
{
    return (inState & (kPresent | kWorkerMask)) == 0;
}
/// A slot that a flush may empty: readable, and no reader inside.
constexpr bool IsFlushable(std::uint32_t inState)
{
    return IsReadable(inState) && (inState & kReaderMask) == 0;
}
} // namespace BlockState

template <class Data>
class MediaVector final : public ZEP::Object<MediaVector<Data>, IMediaMap, ZEP::IWeakReferenceCapable>
{
public:
    /// Entries are registered with inManager; a missing manager throws ZEP::NullInterfaceException.
    explicit MediaVector(ZEP::InterfaceRef<MediaManager> inManager = GetMediaManager())
        : mManager(RequireManager(std::move(inManager))), mIdentity(MediaManager::NewIdentity()),
          mSelf(this->GetWeakReference())
    {
    }
    /// Forgets every entry towards the manager.
    ~MediaVector() override { Clear(); }

    /// inSize empty slots; once, and not with 0.
    void SetSize(std::uint32_t inSize)
    {
        NOX_INPUT_CONTRACT(mSize == 0);
        NOX_INPUT_CONTRACT(inSize > 0);
        mSlots = std::make_unique<Slot[]>(inSize);
        mSize = inSize;
    }
    std::uint32_t GetSize() const { return mSize; }

    /// Copies out the data of slot inKey and tells the manager that it was used; outData is untouched on a miss.
    bool Find(std::uint32_t inKey, Data& outData)
    {
        NOX_INPUT_CONTRACT(inKey < mSize);
        if (!ReadRealTime(inKey, [&outData](const Data& inData) noexcept { outData = inData; }))
            return false;
        mManager->UseEntry(inKey, mIdentity);
        return true;
    }

    /// Calls inRead with the data of slot inKey in place, while the slot is held as read: no flush or clear can
    /// drop the data meanwhile, and since the caller takes no copy of its own, no release of the data ever happens
    /// on the caller's thread. inRead must be short and must not throw. The manager is not told (the prefetch that
    /// precedes a real-time read goes through Find, which keeps the entry fresh). False, without a call, when the
    /// slot is empty or busy; a key out of range finds nothing.
    template <class Read>
    bool ReadRealTime(std::uint32_t inKey, Read&& inRead) noexcept
    {
        if (inKey >= mSize)
            return false;
        Slot& slot = mSlots[inKey];
        const std::uint32_t before = slot.state.fetch_add(BlockState::kReaderOne, std::memory_order_acquire);
        const bool found = BlockState::IsReadable(before);
        if (found)
            inRead(static_cast<const Data&>(slot.data));
        slot.state.fetch_sub(BlockState::kReaderOne, std::memory_order_release);
        return found;
    }

    /// Stores inData in slot inKey and registers inBytes for it at inPriority (a lower one is flushed first). A slot
    /// that is taken, or that someone stores into or flushes at this moment, keeps what it has: false, and the
    /// caller goes on with its own copy.
    bool Insert(std::uint32_t inKey, const Data& inData, std::size_t inBytes, std::uint32_t inPriority)
    {
        NOX_INPUT_CONTRACT(inKey < mSize);
        Slot& slot = mSlots[inKey];
        const std::uint32_t before = slot.state.fetch_add(BlockState::kInsertOne, std::memory_order_acquire);
        const bool stored = BlockState::IsFillable(before);
        if (stored)
        {
            slot.data = inData;
            slot.bytes = inBytes;
            slot.priority = inPriority;
            slot.state.fetch_add(BlockState::kPresent, std::memory_order_release);
            mManager->RegisterEntry(inKey, inBytes, inPriority, 0, mIdentity, mSelf);
        }
        slot.state.fetch_sub(BlockState::kInsertOne, std::memory_order_release);
        if (stored)
            mManager->KeepToBudget();
        return stored;
    }

    /// Empties every slot, telling the manager of each entry. Waits for readers and stores already inside a slot;
    /// those that come later find it busy. Copies that readers took stay valid.
    void Clear()
    {
        // One clear at a time: each then waits only for visitors and flushes, which never wait themselves.
        const std::lock_guard lock(mClearMutex);
        for (std::uint32_t key = 0; key < mSize; ++key)
        {
            Slot& slot = mSlots[key];
            slot.state.fetch_add(BlockState::kFlushOne, std::memory_order_acquire);
            while ((slot.state.load(std::memory_order_acquire) & ~BlockState::kPresent) != BlockState::kFlushOne)
                std::this_thread::yield();
            if ((slot.state.load(std::memory_order_acquire) & BlockState::kPresent) != 0)
            {
                mManager->ForgetEntry(key, mIdentity);
                ReleaseSlot(slot);
            }
            slot.state.fetch_sub(BlockState::kFlushOne, std::memory_order_release);
        }
    }

    // IMediaMap
    /// The manager wants the memory of entry inSerial back. A slot that a reader is copying, or that is being stored
    /// or cleared, stays as it is and is registered again, so that the manager goes on counting its bytes.
    void Flush(std::uint64_t inSerial) override
    {
        if (inSerial >= mSize)
            return;
        Slot& slot = mSlots[inSerial];
        const std::uint32_t before = slot.state.fetch_add(BlockState::kFlushOne, std::memory_order_acquire);
        bool kept = false;
        std::size_t bytes = 0;
        std::uint32_t priority = 0;
        if (BlockState::IsFlushable(before))
            ReleaseSlot(slot);
        else if (BlockState::IsReadable(before))
        {
            kept = true;
            bytes = slot.bytes;
            priority = slot.priority;
        }
        slot.state.fetch_sub(BlockState::kFlushOne, std::memory_order_release);
        if (kept)
            mManager->RegisterEntry(inSerial, bytes, priority, 0, mIdentity, mSelf);
    }
    noxcore::utility::Guid GetIdentity() const override { return mIdentity; }
    ZEP::InterfaceRef<IMediaMap> GetRef() override { return ZEP::InterfaceRef<IMediaMap>(this); }

private:
    struct Slot
    {
        Data data{};
        std::size_t bytes = 0;      // written by the store that filled the slot
        std::uint32_t priority = 0; // likewise
        std::atomic<std::uint32_t> state{0};
    };

    static ZEP::InterfaceRef<MediaManager> RequireManager(ZEP::InterfaceRef<MediaManager> inManager)
    {
        if (!inManager)
            throw ZEP::NullInterfaceException();
        return inManager;
    }

    /// Called by the one flush or clear that owns the slot: drops the data and clears kPresent.
    static void ReleaseSlot(Slot& ioSlot)
    {
        Data leaving = std::exchange(ioSlot.data, Data{});
        ioSlot.state.fetch_sub(BlockState::kPresent, std::memory_order_release);
    }

    const ZEP::InterfaceRef<MediaManager> mManager;
    const noxcore::utility::Guid mIdentity;
    const ZEP::InterfaceRef<ZEP::ReferenceBroker> mSelf;
    std::mutex mClearMutex;         // held by Clear only
    std::unique_ptr<Slot[]> mSlots; // set once by SetSize; each slot guarded by its own state word
    std::uint32_t mSize = 0;        // set once by SetSize
};
} // namespace MF
