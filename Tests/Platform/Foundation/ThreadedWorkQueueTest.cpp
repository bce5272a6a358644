// The shared work queues: made on first use, one of each kind and priority, and only looked at by Retrieve.
#include "Foundation/ThreadedWorkQueue.h"

#include <gtest/gtest.h>

namespace
{
TEST(ThreadedWorkQueueTest, RetrieveMakesNoQueueAndObtainMakesOneOfEachKindAndPriority)
{
    ZEP::SharedThreadedWorkQueue& queues = ZEP::SharedThreadedWorkQueue::Instance();
    // The high-priority single-threaded queue is used by no other test of this program.
    EXPECT_FALSE(queues.RetrieveSingleThreaded(ZEP::ThreadPriorities::kHigh));
    const auto single = queues.ObtainSingleThreaded(ZEP::ThreadPriorities::kHigh);
    ASSERT_TRUE(single);
    EXPECT_EQ(queues.RetrieveSingleThreaded(ZEP::ThreadPriorities::kHigh), single);
    EXPECT_EQ(queues.ObtainSingleThreaded(ZEP::ThreadPriorities::kHigh), single);
    EXPECT_NE(queues.Obtain(ZEP::ThreadPriorities::kHigh), single) << "each kind has a queue of its own";
    EXPECT_FALSE(queues.Retrieve(static_cast<ZEP::ThreadPriorities::Type>(ZEP::ThreadPriorities::kCount)));
    EXPECT_FALSE(queues.Obtain(static_cast<ZEP::ThreadPriorities::Type>(-1)));
}
} // namespace
