#include "Core/QueueOnlyOnce.h"

namespace noxcore::threads
{
QueueOnlyOnce::QueueOnlyOnce(Token, Work inWork, std::shared_ptr<Executor> inExecutor, std::uint32_t inDelayMs)
    : mWork(std::move(inWork)), mExecutor(std::move(inExecutor)), mDelayMs(inDelayMs)
{
}

std::shared_ptr<QueueOnlyOnce> QueueOnlyOnce::Create(Work inWork, std::shared_ptr<Executor> inExecutor,
                                                     std::uint32_t inDelayMs)
{
    return std::make_shared<QueueOnlyOnce>(Token{}, std::move(inWork), std::move(inExecutor), inDelayMs);
}

void QueueOnlyOnce::Schedule()
{
    std::uint32_t idle = 0;
    if (!mExecutor || !mPending.compare_exchange_strong(idle, 1, std::memory_order_acq_rel))
        return;
    std::weak_ptr<QueueOnlyOnce> weak = weak_from_this();
    // A refused post (the executor is shut down) must not leave the mark set, or no later request would ever post.
    if (!mExecutor->Post([weak] { RunScheduled(weak); }, mDelayMs))
        mPending.store(0, std::memory_order_release);
}

void QueueOnlyOnce::RunScheduled(const std::weak_ptr<QueueOnlyOnce>& inScheduler)
{
    const std::shared_ptr<QueueOnlyOnce> scheduler = inScheduler.lock();
    if (!scheduler)
        return;
    scheduler->mPending.exchange(0, std::memory_order_acq_rel);
    if (scheduler->mWork)
        scheduler->mWork();
}
} // namespace noxcore::threads
