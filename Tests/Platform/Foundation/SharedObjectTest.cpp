// The shared-object holder: a write through a holder whose record another holder shares gives the writer a copy of
// its own under the same lock, and a holder without a record reports the contract that it broke.
#include "Foundation/SharedObject.h"
#include "Core/Contract.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <vector>

namespace
{
struct Record
{
    std::string mText = "first";
};

using Holder = ZEP::SharedObject<Record>;

/// Whether another thread can take the mutex now; a recursive mutex cannot be probed from its owner.
bool FreeForOthers(noxcore::threads::RecursiveMutex& inMutex)
{
    return std::async(std::launch::async,
                      [&] {
                          const noxcore::threads::RecursiveMutexTryLock probe(inMutex);
                          return probe.IsLocked();
                      })
        .get();
}

TEST(SharedObjectTest, AWriteToASharedRecordLeavesTheOtherHolderReadingTheOldOne)
{
    noxcore::threads::RecursiveMutex mutex;
    Holder original;
    original.Allocate(mutex);
    const Holder copy(original);
    const Record* shared = &copy.Get();
    ASSERT_EQ(&original.Get(), shared) << "a copy shares the record";

    {
        const Holder::ReadPtr reader(copy, "reader");
        {
            const Holder::WritePtr writer(original, "SharedObject/Test::Write1");
            writer->mText = "second";
            EXPECT_FALSE(FreeForOthers(mutex)) << "the private copy locks with the shared one's mutex";
        }
        EXPECT_EQ(reader->mText, "first") << "a reader that checked out before the copy keeps the old record";
        EXPECT_FALSE(FreeForOthers(mutex)) << "the reader still holds its check-out";
    }
    EXPECT_TRUE(FreeForOthers(mutex)) << "every check-out was checked in";
    EXPECT_EQ(original.Get().mText, "second");
    EXPECT_NE(&original.Get(), shared);
    EXPECT_EQ(&copy.Get(), shared);

    // The writer's record is its own now: a second write changes it in place.
    const Record* own = &original.Get();
    {
        const Holder::WritePtr writer(original, "SharedObject/Test::Write2");
        writer->mText = "third";
    }
    EXPECT_EQ(&original.Get(), own);
    EXPECT_EQ(copy.Get().mText, "first");
}

TEST(SharedObjectTest, AHolderWithoutARecordReportsTheContractItBroke)
{
    std::vector<std::string> reported;
    const noxcore::contract::ContractDialogCallback previous = noxcore::contract::SetContractDialogCallback(
        [&](const noxcore::contract::ContractViolation& inViolation) { reported.push_back(inViolation.expression); });

    noxcore::threads::RecursiveMutex mutex;
    Holder empty;
    const Holder& constEmpty = empty;
    EXPECT_THROW(empty.Get(), noxcore::contract::ContractError);
    EXPECT_THROW(constEmpty.Get(), noxcore::contract::ContractError);
    EXPECT_THROW(constEmpty.CheckOut("read"), noxcore::contract::ContractError);
    EXPECT_THROW(empty.CheckOut("write"), noxcore::contract::ContractError);
    EXPECT_THROW(empty.CheckIn(), noxcore::contract::ContractError);
    empty.Allocate(mutex);
    EXPECT_THROW(empty.Allocate(mutex), noxcore::contract::ContractError);
    noxcore::contract::SetContractDialogCallback(previous);

    EXPECT_EQ(reported, (std::vector<std::string>{"mTag != NULL", "mTag != NULL", "mTag != NULL", "mTag != NULL",
                                                  "mTag != NULL", "mTag == NULL"}));
    EXPECT_EQ(empty.Get().mText, "first") << "the refused second allocation left the first record";
}
} // namespace
