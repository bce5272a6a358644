#pragma once
// A run-at-most-once scheduler: a burst of requests gives one run of the work, after a delay.
#include "Core/Executor.h"
#include "Core/Export.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace noxcore::threads
{
/// Schedule posts one run of the work to the executor, with the delay, unless a run is already on its way. A run
/// clears the pending mark before it calls the work, so a request made while the work runs posts the next run.
/// Always owned by a shared pointer: posted runs hold it weakly, and a run that finds it released does nothing, so
/// releasing the scheduler cancels what it had posted. A run that the executor refuses, or drops unrun at its
/// shutdown, clears the mark too, so the first request after a start-up posts again. Schedule may be called from any
/// thread.
class NOX_PLATFORM_API QueueOnlyOnce final : public std::enable_shared_from_this<QueueOnlyOnce>
{
public:
    static std::shared_ptr<QueueOnlyOnce> Create(Work inWork, std::shared_ptr<Executor> inExecutor,
                                                 std::uint32_t inDelayMs);

    void Schedule();

    std::uint32_t GetDelayMs() const { return mDelayMs; }

private:
    struct Token
    {
    };

public:
    QueueOnlyOnce(Token, Work inWork, std::shared_ptr<Executor> inExecutor, std::uint32_t inDelayMs);

private:
    static void RunScheduled(const std::weak_ptr<QueueOnlyOnce>& inScheduler);

    std::atomic<std::uint32_t> mPending{0}; // 1 while a run is posted and has not started
    Work mWork;
    std::shared_ptr<Executor> mExecutor;
    std::uint32_t mDelayMs;
};
} // namespace noxcore::threads
