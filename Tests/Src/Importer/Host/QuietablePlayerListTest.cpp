/*
 * Exercises the single registered player list through the free functions that set it, get it and
 * stop its players. A counting list records its own stops and adds to a counter owned by the test
 * when it is destroyed, so a test can tell a replaced list from a leaked one. The registration
 * outlives a test body, so the fixture clears it after each test.
 */
#include "ML/Inc/Importer/QuietablePlayerList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
class CountingPlayerList final : public ZEP::Object<CountingPlayerList, ML::IQuietablePlayerList>
{
public:
    explicit CountingPlayerList(std::atomic<int>& inDestroyed) : mDestroyed(inDestroyed) {}
    ~CountingPlayerList() override { ++mDestroyed; }
    void StopAllPlayers() override { ++mStops; }

    std::atomic<int> mStops{0};

private:
    // Held by reference so that the count can be read once the list is gone; the counter must
    // therefore outlive the list, and each test clears the registration while its counters are in
    // scope.
    std::atomic<int>& mDestroyed;
};

class QuietablePlayerListTest : public ::testing::Test
{
protected:
    void TearDown() override { ML::SetQuietablePlayerListSingleton({}); }
};
} // namespace

TEST_F(QuietablePlayerListTest, StopsTheRegisteredListOnly)
{
    ML::StopAllPlayers(); // nothing registered: no effect, no fault
    EXPECT_FALSE(ML::GetQuietablePlayerListSingleton());

    std::atomic<int> destroyed{0};
    const auto list = ZEP::MakeObject<CountingPlayerList>(destroyed);
    ML::SetQuietablePlayerListSingleton(list);
    ML::StopAllPlayers();
    ML::StopAllPlayers();
    EXPECT_EQ(list->mStops, 2);
    EXPECT_EQ(ML::GetQuietablePlayerListSingleton(), list);

    ML::SetQuietablePlayerListSingleton({});
    EXPECT_FALSE(ML::GetQuietablePlayerListSingleton());
    ML::StopAllPlayers();
    // The test's own reference keeps the list alive after it is unregistered; a third stop would
    // show here.
    EXPECT_EQ(list->mStops, 2);
}

TEST_F(QuietablePlayerListTest, ReplacingReleasesThePreviousListOnce)
{
    std::atomic<int> firstDestroyed{0};
    std::atomic<int> secondDestroyed{0};
    ML::SetQuietablePlayerListSingleton(ZEP::MakeObject<CountingPlayerList>(firstDestroyed));
    ML::SetQuietablePlayerListSingleton(ZEP::MakeObject<CountingPlayerList>(secondDestroyed));
    EXPECT_EQ(firstDestroyed, 1);
    EXPECT_EQ(secondDestroyed, 0);
    ML::SetQuietablePlayerListSingleton({});
    EXPECT_EQ(firstDestroyed, 1);
    EXPECT_EQ(secondDestroyed, 1);
}

// A player list replaced on one thread while another stops the players must neither be used after its release
// nor be released twice (run under the thread sanitizer).
TEST_F(QuietablePlayerListTest, ReplacementRacingWithStopIsSafe)
{
    std::atomic<int> destroyed{0};
    std::atomic<bool> done{false};
    std::thread stopper([&] {
        while (!done)
            ML::StopAllPlayers();
    });
    constexpr int kReplacements = 2000;
    for (int i = 0; i < kReplacements; ++i)
        ML::SetQuietablePlayerListSingleton(ZEP::MakeObject<CountingPlayerList>(destroyed));
    done = true;
    stopper.join();
    ML::SetQuietablePlayerListSingleton({});
    // Of 2000 lists, 1999 go when their successor is set and the last when the slot is cleared;
    // fewer means a leak, more a double release.
    EXPECT_EQ(destroyed, kReplacements);
}
