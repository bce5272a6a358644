#include "IntakeHub/FileOpenExclusion.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using IntakeHub::FileOpenExclusion;

// Many threads taking one path: the exclusion must never let two of them in at once, must hand the path on after
// each release (three or more competing), and must keep a released holder's gate alive for the waiters still at it
// (the address sanitizer sees a gate freed too early; the thread sanitizer sees the unguarded counter race).
TEST(FileOpenExclusionTest, OnePathHasOneHolderAtATime)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 300;
    int inside = 0; // touched only while holding the exclusion
    std::atomic<int> overlaps{0};
    std::atomic<int> entries{0};

    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round)
            {
                const FileOpenExclusion exclusion(u"/media/clip.mov");
                if (++inside != 1)
                    ++overlaps;
                std::this_thread::yield();
                --inside;
                ++entries;
            }
        });
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(entries, kThreads * kRounds);
}

TEST(FileOpenExclusionTest, AWaiterGetsThePathOnlyAfterTheHolderLeaves)
{
    std::atomic<bool> released{false};
    std::atomic<bool> sawRelease{false};
    std::thread waiter;
    {
        const FileOpenExclusion holder(u"/media/clip.mov");
        waiter = std::thread([&] {
            const FileOpenExclusion exclusion(u"/media/clip.mov");
            sawRelease = released.load();
        });
        for (int i = 0; i < 1000; ++i)
            std::this_thread::yield();
        released = true;
    }
    waiter.join();
    EXPECT_TRUE(sawRelease);
}

// Paths are compared as given: case and separators make other paths, which one thread may hold together.
TEST(FileOpenExclusionTest, DifferentPathsAreIndependent)
{
    const FileOpenExclusion first(u"/media/clip.mov");
    const FileOpenExclusion otherCase(u"/media/Clip.mov");
    const FileOpenExclusion otherSeparators(u"/media//clip.mov");
    const FileOpenExclusion otherFile(u"/media/other.mov");
    SUCCEED();
}
