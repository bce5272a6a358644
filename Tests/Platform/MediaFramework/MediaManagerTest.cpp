// The media manager and its maps: every entry counts against one byte budget, and the manager flushes the lowest
// priority, then the least recently used, from whichever map holds it.
#include "MediaFramework/MediaManager.h"
#include "MediaFramework/MediaMap.h"

#include <gmock/gmock.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using testing::ElementsAre;

// Only mKey takes part in the order, so two keys that differ just in mSerial are the same entry to
// the map.
struct Key
{
    std::uint32_t mKey = 0;
    std::uint64_t mSerial = 0;
};
struct ByKey
{
    bool operator()(const Key& inLeft, const Key& inRight) const { return inLeft.mKey < inRight.mKey; }
};
/// Data whose release the test can see.
using Data = std::shared_ptr<std::string>;
using Map = MF::MediaMap<Key, Data, ByKey>;

// The size is what the caller states, not what the string takes up, so byte counts in these tests
// are plain multiples of it.
constexpr std::size_t kEntryBytes = 1000;

class MediaManagerTest : public testing::Test
{
protected:
    ZEP::InterfaceRef<Map> NewMap(std::uint32_t inPriority = MF::kMediaPriority_Default)
    {
        return ZEP::MakeObject<Map>(mManager, inPriority);
    }

    // Each hit counts as a use, so this check also changes what is flushed next: the last key
    // found becomes the most recently used.
    static std::vector<std::uint32_t> Present(const ZEP::InterfaceRef<Map>& inMap,
                                              std::initializer_list<std::uint32_t> inKeys)
    {
        std::vector<std::uint32_t> present;
        Data data;
        for (std::uint32_t key : inKeys)
            if (inMap->Find(Key{.mKey = key}, data))
                present.push_back(key);
        return present;
    }

    // Ignores whether the key was new; a key already present keeps its old data.
    static void Insert(const ZEP::InterfaceRef<Map>& inMap, std::uint32_t inKey)
    {
        inMap->Insert(Key{.mKey = inKey}, std::make_shared<std::string>(std::to_string(inKey)), kEntryBytes);
    }

    const ZEP::InterfaceRef<MF::MediaManager> mManager = ZEP::MakeObject<MF::MediaManager>();
};

TEST_F(MediaManagerTest, AKeyThatIsPresentKeepsItsFirstDataAndClearForgetsEverything)
{
    const auto map = NewMap();
    const Data first = std::make_shared<std::string>("first");
    EXPECT_TRUE(map->Insert(Key{.mKey = 4}, first, kEntryBytes));
    // The different serial does not make it a new key. The refused data must not add to the byte
    // count either, which is checked below.
    EXPECT_FALSE(map->Insert(Key{.mKey = 4, .mSerial = 99}, std::make_shared<std::string>("second"), kEntryBytes));
    Data found;
    ASSERT_TRUE(map->Find(Key{.mKey = 4, .mSerial = 12345}, found)) << "keys compare by the searcher alone";
    // Compares pointers, so an equal string in another object would not pass.
    EXPECT_EQ(found, first);
    EXPECT_EQ(mManager->GetByteCount(), kEntryBytes);
    EXPECT_EQ(mManager->GetEntryCount(), 1u);

    map->Flush(77); // a serial the map never gave
    EXPECT_EQ(map->GetCount(), 1u);
    map->Clear();
    EXPECT_EQ(mManager->GetByteCount(), 0u);
    // The two owners left are first and found; a reference still held by the map would make it 3.
    EXPECT_EQ(first.use_count(), 2) << "the map let its data go";
    map->Flush(1); // cleared already
    Insert(map, 4);
    EXPECT_THAT(Present(map, {4}), ElementsAre(4)) << "a key may come again";
}

TEST_F(MediaManagerTest, FlushesTheLowestPriorityThenTheLeastRecentlyUsedAcrossMaps)
{
    const auto low = NewMap(2);
    const auto normal = NewMap();
    // Room for four entries, which 1, 2, 10 and 3 fill exactly. Adding 4 pushes out 10 for its
    // lower priority, though 2 is older; adding 5 then pushes out 2, because looking up 1 had
    // renewed it.
    mManager->SetBudget(4 * kEntryBytes);
    Insert(normal, 1);
    Insert(normal, 2);
    Insert(low, 10);
    Insert(normal, 3);
    EXPECT_THAT(Present(normal, {1}), ElementsAre(1)); // 2 is now the least recently used of priority 5
    Insert(normal, 4);
    EXPECT_THAT(Present(low, {10}), ElementsAre()) << "the lower priority goes first, however recent";
    Insert(normal, 5);
    EXPECT_THAT(Present(normal, {1, 2, 3, 4, 5}), ElementsAre(1, 3, 4, 5));
    EXPECT_EQ(mManager->GetByteCount(), 4 * kEntryBytes);

    // Lowering the budget flushes at once, without waiting for an insert. The check before touched
    // 1, 3, 4 and 5 in that order, so 5 is the one that stays.
    mManager->SetBudget(kEntryBytes);
    EXPECT_THAT(Present(normal, {1, 2, 3, 4, 5}), ElementsAre(5));
}

TEST_F(MediaManagerTest, AMapThatGoesTakesItsEntriesOutOfTheBudget)
{
    auto map = NewMap();
    Insert(map, 1);
    Insert(map, 2);
    ASSERT_EQ(mManager->GetByteCount(), 2 * kEntryBytes);
    // Drops the only reference. The map has to take its 2000 bytes out of the manager as it is
    // destroyed, as nobody calls Clear.
    map.Reset();
    EXPECT_EQ(mManager->GetByteCount(), 0u);
    EXPECT_EQ(mManager->GetEntryCount(), 0u);
}

TEST_F(MediaManagerTest, ManyThreadsOnManyMapsStayWithinTheBudget)
{
    // Four maps with 32 keys each could hold 128 entries, so a budget of 16 keeps the threads
    // flushing one another's data.
    mManager->SetBudget(16 * kEntryBytes);
    constexpr int kMaps = 4;
    constexpr int kWorkers = 4;
    std::vector<ZEP::InterfaceRef<Map>> maps;
    maps.reserve(kMaps);
    for (int index = 0; index < kMaps; ++index)
        maps.push_back(NewMap());
    std::atomic<int> wrongData{0};
    std::vector<std::thread> threads;
    threads.reserve(kWorkers);
    for (int worker = 0; worker < kWorkers; ++worker)
        threads.emplace_back([&, worker] {
            for (std::uint32_t round = 0; round < 500; ++round)
            {
                const auto& map = maps[(round + static_cast<std::uint32_t>(worker)) % maps.size()];
                // Since 7 and 32 have no common factor, a worker goes through all 32 keys in every
                // 32 rounds. Worker 1 in round 2, for example, uses map 3 and key 15.
                const std::uint32_t key = (round * 7 + static_cast<std::uint32_t>(worker)) % 32;
                Insert(map, key);
                Data found;
                // Another thread may have flushed or cleared the key since the insert, so a miss
                // is fine and only a wrong text counts. The shared pointer keeps the string alive
                // even if the entry goes meanwhile.
                if (map->Find(Key{.mKey = key}, found) && *found != std::to_string(key))
                    ++wrongData;
                if (round % 97 == 0)
                    map->Clear();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrongData.load(), 0);
    // Checked after all threads are joined, when no insert can be halfway through.
    EXPECT_LE(mManager->GetByteCount(), mManager->GetBudget());
    std::size_t held = 0;
    for (const auto& map : maps)
        held += map->GetCount();
    EXPECT_EQ(mManager->GetEntryCount(), held) << "the manager counts exactly what the maps hold";
}
} // namespace
