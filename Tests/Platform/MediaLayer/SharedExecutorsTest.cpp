/*
 * Checks that creating and getting the deferred media processing queue give one shared object, and
 * that its second item does not start while the first is still running.
 */
#include "MediaLayer/SharedExecutors.h"
#include "Core/Gate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace
{
using namespace std::chrono_literals;

TEST(SharedExecutorsTest, DeferredMediaProcessingRunsOneItemAtATime)
{
    const auto queue = ML::CreateDeferredMediaProcessingQueue();
    ASSERT_TRUE(queue);
    EXPECT_EQ(queue, ML::GetDeferredMediaProcessingQueue());
    EXPECT_EQ(queue, ML::CreateDeferredMediaProcessingQueue()) << "a second queue was made";

    // The first item blocks on this closed gate and so occupies the queue while the test watches
    // the second.
    noxcore::threads::Gate release(false);
    std::promise<void> firstPromise, secondPromise;
    std::future<void> first = firstPromise.get_future(), second = secondPromise.get_future();
    queue->Post([&] {
        firstPromise.set_value();
        release.PassThrough();
    });
    queue->Post([&] { secondPromise.set_value(); });

    ASSERT_EQ(first.wait_for(20s), std::future_status::ready);
    // The gate opens only after this wait, so a second item that finished by now must have
    // overlapped the first.
    EXPECT_NE(second.wait_for(50ms), std::future_status::ready) << "deferred work ran beside a running item";
    release.Open();
    EXPECT_EQ(second.wait_for(20s), std::future_status::ready);
}
} // namespace
