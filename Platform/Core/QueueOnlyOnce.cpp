#include "Core/QueueOnlyOnce.h"

#include "Core/DropNotice.h"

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
    // A run that never starts must not leave the mark set, or no later request would ever post: neither one that
    // the executor refuses nor one that it drops unrun when it shuts down before the run is due.
    auto notice = std::make_shared<DropNotice>([weak] {
        if (const std::shared_ptr<QueueOnlyOnce> scheduler = weak.lock())
            scheduler->mPending.store(0, std::memory_order_release);
    });
    mExecutor->Post(
        [weak, notice] {
            notice->MarkRun();
            RunScheduled(weak);
        },
        mDelayMs);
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
