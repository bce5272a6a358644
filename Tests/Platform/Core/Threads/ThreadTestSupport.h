#pragma once
// What the thread tests share: a manual clock installed for each test, and bounded waits that fail a test instead
// of hanging it. Nothing here sleeps.
#include "Core/Clock.h"
#include "Core/Executor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

namespace threadtest
{
using namespace std::chrono_literals;

// Long enough for a loaded machine under a sanitizer; a correct test never waits this long.
constexpr auto kPatience = 20s;

class ManualClockTest : public ::testing::Test
{
protected:
    void Advance(std::chrono::milliseconds inStep) { mClock.Advance(inStep); }

    noxcore::ManualClock mClock;
    noxcore::ScopedClock mInstalled{mClock};
};

inline bool IsReady(std::future<void>& inFuture)
{
    return inFuture.wait_for(0s) == std::future_status::ready;
}

inline bool Arrives(std::future<void>& inFuture)
{
    return inFuture.wait_for(kPatience) == std::future_status::ready;
}

// Posts an empty item and waits until it has run: on a one-thread executor, everything due before it has run too.
inline bool RunsThrough(noxcore::threads::Executor& inExecutor)
{
    auto probe = std::make_shared<std::promise<void>>();
    std::future<void> ran = probe->get_future();
    if (!inExecutor.Post([probe] { probe->set_value(); }))
        return false;
    return Arrives(ran);
}
} // namespace threadtest
