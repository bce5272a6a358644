/*
 * Tests the fixed-size vector of media blocks together with the manager that counts their bytes
 * and flushes them over budget. The central question is what happens when a block is removed while
 * a reader is using it: a flush gives up and keeps the block, whereas a clear waits for the
 * reader. To create that moment, the test data calls a hook during copy assignment, and a helper
 * parks the reader there until released. The last test drops the choreography and lets readers,
 * inserters and clears race.
 */
#include "MediaFramework/MediaVector.h"
#include "Core/Contract.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace
{
using namespace std::chrono_literals;

// Data whose copy can be stopped half-way, so that a test can hold a reader inside the vector.
struct HeldData
{
    std::shared_ptr<int> value;

    HeldData() = default;
    explicit HeldData(int inValue) : value(std::make_shared<int>(inValue)) {}
    explicit HeldData(std::shared_ptr<int> inValue) : value(std::move(inValue)) {}
    HeldData(const HeldData&) = default;
    HeldData& operator=(const HeldData& inOther)
    {
        if (&inOther == this)
            return *this;
        // The hook runs before the value is taken, so a parked reader has no reference of its own
        // yet. Assigning empty data skips the hook, so emptying a slot that way would not be held.
        if (inOther.value && sOnCopy)
            sOnCopy();
        value = inOther.value;
        return *this;
    }

    // Shared by all instances and not locked, so it must be set before the reader thread starts
    // and cleared after it has ended.
    static inline std::function<void()> sOnCopy;
};

// Holds the next reader in its copy until Let() is called.
class ReaderHold
{
public:
    ReaderHold()
    {
        // The hook captures this object, so it must not stay installed longer than the object
        // lives. Since mLet is never lowered again, a copy made after Let() passes straight
        // through, and tests can go on calling ValueAt.
        HeldData::sOnCopy = [this] {
            std::unique_lock lock(mMutex);
            mInside = true;
            mChanged.notify_all();
            mChanged.wait(lock, [this] { return mLet; });
        };
    }
    ~ReaderHold()
    {
        Let();
        HeldData::sOnCopy = nullptr;
    }
    bool WaitInside()
    {
        std::unique_lock lock(mMutex);
        // The time limit turns a reader that never reaches its copy into a failed check instead of
        // an endless wait.
        return mChanged.wait_for(lock, 20s, [this] { return mInside; });
    }
    void Let()
    {
        const std::lock_guard lock(mMutex);
        mLet = true;
        mChanged.notify_all();
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mInside = false; // guarded by mMutex
    bool mLet = false;    // guarded by mMutex
};

using Vector = MF::MediaVector<HeldData>;
constexpr std::size_t kBytes = 1000;

class MediaVectorTest : public ::testing::Test
{
protected:
    // Declared before mVector, whose initialiser already uses it. A manager for each test also
    // makes the byte and entry counts exact.
    ZEP::InterfaceRef<MF::MediaManager> mManager = ZEP::MakeObject<MF::MediaManager>();
    ZEP::InterfaceRef<Vector> mVector = MakeVector(4);

    ZEP::InterfaceRef<Vector> MakeVector(std::uint32_t inSize)
    {
        auto vector = ZEP::MakeObject<Vector>(mManager);
        vector->SetSize(inSize);
        return vector;
    }
    int ValueAt(std::uint32_t inKey)
    {
        HeldData found;
        // -1 stands for an empty slot, so tests store values from zero up. A successful Find also
        // marks the block as recently used, which matters where the flush order is tested.
        return mVector->Find(inKey, found) ? *found.value : -1;
    }
};

TEST_F(MediaVectorTest, AnInsertIntoATakenSlotKeepsTheFirstBlock)
{
    EXPECT_TRUE(mVector->Insert(1, HeldData(10), kBytes, MF::kMediaPriority_Default));
    EXPECT_FALSE(mVector->Insert(1, HeldData(11), kBytes, MF::kMediaPriority_Default));
    EXPECT_EQ(ValueAt(1), 10);
    EXPECT_EQ(ValueAt(2), -1);
    // The refused insert must not be charged: 1000 bytes are counted, not 2000.
    EXPECT_EQ(mManager->GetByteCount(), kBytes);
}

TEST_F(MediaVectorTest, ContractsGuardSizeAndIndex)
{
    HeldData data;
    // The fixture has already set the size to 4, and it can be set only once. Zero is refused even
    // the first time.
    EXPECT_THROW(mVector->SetSize(8), noxcore::contract::ContractError);
    EXPECT_THROW(ZEP::MakeObject<Vector>(mManager)->SetSize(0), noxcore::contract::ContractError);
    // Valid keys are 0 to 3, so 4 is the first one outside. Find and Insert throw for it, while
    // the real-time read just returns false.
    EXPECT_THROW(mVector->Find(4, data), noxcore::contract::ContractError);
    EXPECT_THROW(mVector->Insert(4, HeldData(1), kBytes, 0), noxcore::contract::ContractError);
    EXPECT_FALSE(mVector->ReadRealTime(4, [](const HeldData&) noexcept {}));
}

TEST_F(MediaVectorTest, TheBudgetFlushesTheLeastRecentlyFoundAndARealTimeReadChangesNoOrder)
{
    mVector->Insert(0, HeldData(0), kBytes, MF::kMediaPriority_Default);
    mVector->Insert(1, HeldData(1), kBytes, MF::kMediaPriority_Default);
    HeldData found;
    HeldData other;
    ASSERT_TRUE(mVector->Find(0, found));
    ASSERT_TRUE(mVector->Find(1, other));                                   // block 0 is now the least recently used
    ASSERT_TRUE(mVector->ReadRealTime(0, [](const HeldData&) noexcept {})); // not told: it stays so
    // Room for one of the two blocks. Block 0 was found before block 1, and the later real-time
    // read did not refresh it, so block 0 goes.
    mManager->SetBudget(kBytes);
    EXPECT_EQ(ValueAt(0), -1);
    EXPECT_EQ(ValueAt(1), 1);
    EXPECT_EQ(*found.value, 0) << "a copy outlives its flush";

    mManager->SetBudget(2 * kBytes);
    mVector->Insert(2, HeldData(2), kBytes, MF::kMediaPriority_Default);
    // Block 2 was inserted after block 1 was last used, so without this Find block 1 would be the
    // one to go when the budget shrinks again.
    ASSERT_TRUE(mVector->Find(1, found)); // told: now block 2 is the least recent
    mManager->SetBudget(kBytes);
    EXPECT_EQ(ValueAt(1), 1);
    EXPECT_EQ(ValueAt(2), -1);
    EXPECT_EQ(mManager->GetByteCount(), kBytes);
}

TEST_F(MediaVectorTest, AFlushDuringACopyKeepsTheBlockAndItsBytesCounted)
{
    mVector->Insert(0, HeldData(7), kBytes, MF::kMediaPriority_Default);
    // Installed after the insert, because an insert that stores by assignment would stop in the
    // hook as well.
    ReaderHold hold;
    auto reader = std::async(std::launch::async, [this] { return ValueAt(0); });
    ASSERT_TRUE(hold.WaitInside());
    // Called on the thread that will release the reader, so a flush that waited for the reader
    // would never return.
    mVector->Flush(0);
    // A flush that gives up must leave the manager counting the block that it kept.
    EXPECT_EQ(mManager->GetByteCount(), kBytes);
    hold.Let();
    EXPECT_EQ(reader.get(), 7);
    EXPECT_EQ(ValueAt(0), 7);
}

TEST_F(MediaVectorTest, AFlushDuringARealTimeReadKeepsTheBlockSoThatTheReaderNeverFreesIt)
{
    // A reader that took its own reference would, after a flush, hold the last one and free the block on the audio
    // device's thread.
    std::atomic<std::thread::id> freedOn;
    // The deleter notes which thread frees the block; that thread is what the test is about.
    mVector->Insert(0,
                    HeldData(std::shared_ptr<int>(new int(7),
                                                  [&freedOn](int* inValue) {
                                                      freedOn = std::this_thread::get_id();
                                                      delete inValue;
                                                  })),
                    kBytes, MF::kMediaPriority_Default);
    std::promise<void> inside;
    std::promise<void> let;
    auto reader = std::async(std::launch::async, [&] {
        int seen = -1;
        // The callback gets the block by reference and stays inside the read until the test lets
        // it go, so the flush below meets a read in progress.
        mVector->ReadRealTime(0, [&](const HeldData& inData) noexcept {
            inside.set_value();
            let.get_future().wait();
            seen = *inData.value;
        });
        return seen;
    });
    inside.get_future().wait();
    mVector->Flush(0); // the manager wants the memory while the read is inside
    let.set_value();
    EXPECT_EQ(reader.get(), 7);
    EXPECT_EQ(ValueAt(0), 7) << "the flush gave up";
    // No reader is inside now, and the copy made by ValueAt is gone, so the slot holds the last
    // reference. This flush succeeds and the deleter runs here, on the test's thread.
    mVector->Flush(0);
    EXPECT_EQ(ValueAt(0), -1);
    EXPECT_EQ(freedOn.load(), std::this_thread::get_id());
}

TEST_F(MediaVectorTest, ClearWaitsForAReaderThatIsCopying)
{
    mVector->Insert(0, HeldData(7), kBytes, MF::kMediaPriority_Default);
    ReaderHold hold;
    auto reader = std::async(std::launch::async, [this] { return ValueAt(0); });
    ASSERT_TRUE(hold.WaitInside());
    // Needs its own thread, since Clear blocks until the reader is let go further down. Unlike a
    // flush it may not give up, as the vector has to be empty afterwards.
    auto clear = std::async(std::launch::async, [this] { mVector->Clear(); });
    EXPECT_EQ(clear.wait_for(100ms), std::future_status::timeout) << "the block would be freed under the reader";
    hold.Let();
    EXPECT_EQ(reader.get(), 7);
    clear.get();
    EXPECT_EQ(ValueAt(0), -1);
    EXPECT_EQ(mManager->GetEntryCount(), 0U);
}

TEST_F(MediaVectorTest, ReadersInsertersFlushesAndClearsRaceCleanly)
{
    constexpr std::uint32_t kSlots = 4;
    constexpr int kRounds = 2000;
    // Room for two of the four slots, so inserts keep pushing other blocks out while readers are
    // looking for them.
    mManager->SetBudget(2 * kBytes); // the manager flushes as the inserters go
    std::atomic<bool> wrong{false};
    const auto reader = [&] {
        HeldData found;
        for (int round = 0; round < kRounds; ++round)
            for (std::uint32_t key = 0; key < kSlots; ++key)
                if (mVector->Find(key, found) && *found.value != static_cast<int>(key))
                    wrong = true;
    };
    const auto inserter = [&] {
        for (int round = 0; round < kRounds; ++round)
            for (std::uint32_t key = 0; key < kSlots; ++key)
                mVector->Insert(key, HeldData(static_cast<int>(key)), kBytes, MF::kMediaPriority_Default);
    };
    std::thread threads[] = {std::thread(reader), std::thread(reader), std::thread(inserter), std::thread(inserter)};
    for (int round = 0; round < 50; ++round)
        mVector->Clear();
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(wrong);
    // Inserters may have refilled slots after the last racing Clear. With all threads joined, a
    // byte count of zero shows that inserts, flushes and clears balanced exactly.
    mVector->Clear();
    EXPECT_EQ(mManager->GetByteCount(), 0U);
}
} // namespace
