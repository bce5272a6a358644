#include "Core/Executor.h"

#include "Core/Clock.h"
#include "Core/DropNotice.h"
#include "Core/Trace.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace noxcore::threads
{
namespace
{
// Immortal, so that threads that end after static destruction can still trace.
const trace::Channel& ExecutorTrace()
{
    static const auto* sChannel = new trace::Channel("Executor");
    return *sChannel;
}

// Runs one item; nothing that it throws leaves the thread. The item's captures are released here too, outside
// every lock of the executor.
void RunItem(Work& ioWork, const std::string& inExecutorName)
{
    try
    {
        ioWork();
    }
    catch (const std::exception& exception)
    {
        NOX_TRACE(ExecutorTrace(), "work on executor '", inExecutorName, "' threw: ", exception.what());
    }
    catch (...)
    {
        NOX_TRACE(ExecutorTrace(), "work on executor '", inExecutorName, "' threw an unknown exception");
    }
    ioWork = nullptr;
}

Clock::Duration DueTime(std::uint32_t inDelayMs)
{
    return GetClock().Now() + std::chrono::milliseconds(inDelayMs);
}
} // namespace

void ShutdownExecutor(Executor& inExecutor)
{
    inExecutor.Shutdown();
    inExecutor.ReleaseThreads();
}

// ---------------------------------------------------------------------------------------------------------------
// The pool

struct AsyncThreadedExecutor::State
{
    struct Key
    {
        Clock::Duration due;
        std::uint64_t sequence;
        auto operator<=>(const Key&) const = default; // NOLINT(modernize-use-nullptr): no pointer
    };

    struct Worker
    {
        std::thread thread;
        std::uint64_t generation = 0;
        bool busy = false; // guarded by State::mutex
    };

    State(std::uint32_t inThreadCount, std::string inName)
        : maxThreads(std::max<std::uint32_t>(inThreadCount, 1)), name(std::move(inName))
    {
    }

    const std::uint32_t maxThreads;
    const std::string name;

    std::mutex mutex;
    ClockCondition changed{mutex}; // new work, a resume or a shutdown
    std::map<Key, Work> items;     // guarded by mutex; not started, by due time and order of posting
    std::uint64_t nextSequence = 0;
    bool paused = false;
    bool shutdown = false;
    // Each shutdown starts a new generation; threads of an earlier one leave as soon as they have no item, and
    // only threads of the current one are counted.
    std::uint64_t generation = 0;
    std::uint32_t liveThreads = 0;
    std::uint32_t busyThreads = 0;
    std::vector<std::shared_ptr<Worker>> workers; // threads not yet joined or let go

    bool HasDueItem() const { return !items.empty() && items.begin()->first.due <= GetClock().Now(); }

    void SpawnAsNeeded(const std::shared_ptr<State>& inSelf)
    {
        // A thread for each waiting item, as far as the pool goes; a thread without an item takes one soon.
        while (liveThreads - busyThreads < items.size() && liveThreads < maxThreads)
        {
            auto worker = std::make_shared<Worker>();
            worker->generation = generation;
            worker->thread = std::thread([inSelf, worker] { inSelf->Loop(*worker); });
            workers.push_back(std::move(worker));
            ++liveThreads;
        }
        changed.NotifyAll();
    }

    void Loop(Worker& inWorker)
    {
        std::unique_lock lock(mutex);
        while (!shutdown && inWorker.generation == generation)
        {
            if (!paused && HasDueItem())
            {
                auto node = items.extract(items.begin());
                inWorker.busy = true;
                ++busyThreads;
                lock.unlock();
                RunItem(node.mapped(), name);
                lock.lock();
                inWorker.busy = false;
                if (inWorker.generation == generation)
                    --busyThreads;
                continue;
            }
            if (!paused && !items.empty())
                changed.WaitUntil(lock, items.begin()->first.due);
            else
                changed.Wait(lock);
        }
        if (inWorker.generation == generation)
            --liveThreads;
    }
};

AsyncThreadedExecutor::AsyncThreadedExecutor(std::uint32_t inThreadCount, std::string inName)
    : mState(std::make_shared<State>(inThreadCount, std::move(inName)))
{
}

AsyncThreadedExecutor::~AsyncThreadedExecutor()
{
    ShutdownExecutor(*this);
}

bool AsyncThreadedExecutor::Post(Work inWork, std::uint32_t inDelayMs)
{
    std::lock_guard lock(mState->mutex);
    if (mState->shutdown)
        return false;
    mState->items.emplace(State::Key{DueTime(inDelayMs), mState->nextSequence++}, std::move(inWork));
    if (!mState->paused)
        mState->SpawnAsNeeded(mState);
    return true;
}

void AsyncThreadedExecutor::Pause()
{
    std::lock_guard lock(mState->mutex);
    mState->paused = true;
}

void AsyncThreadedExecutor::Resume()
{
    std::lock_guard lock(mState->mutex);
    mState->paused = false;
    if (!mState->shutdown)
        mState->SpawnAsNeeded(mState);
}

bool AsyncThreadedExecutor::IsPaused() const
{
    std::lock_guard lock(mState->mutex);
    return mState->paused;
}

void AsyncThreadedExecutor::Shutdown()
{
    std::map<State::Key, Work> dropped;
    {
        std::lock_guard lock(mState->mutex);
        mState->shutdown = true;
        mState->paused = false;
        dropped.swap(mState->items);
        ++mState->generation;
        mState->liveThreads = 0;
        mState->busyThreads = 0;
        mState->changed.NotifyAll();
    }
    // Dropped work is released here, without the lock: its captures may post or shut down in turn.
}

void AsyncThreadedExecutor::ReleaseThreads()
{
    std::vector<std::thread> ending;
    {
        std::lock_guard lock(mState->mutex);
        auto& workers = mState->workers;
        auto earlier = std::stable_partition(workers.begin(), workers.end(), [this](const auto& inWorker) {
            return inWorker->generation == mState->generation;
        });
        for (auto it = earlier; it != workers.end(); ++it)
        {
            State::Worker& worker = **it;
            // A thread that has no item leaves at once and is joined; one inside an item (perhaps parked at a
            // gate, perhaps this very thread) is let go and ends after the item.
            if (worker.busy || worker.thread.get_id() == std::this_thread::get_id())
                worker.thread.detach();
            else
                ending.push_back(std::move(worker.thread));
        }
        workers.erase(earlier, workers.end());
    }
    for (std::thread& thread : ending)
        thread.join();
}

bool AsyncThreadedExecutor::IsShutdown() const
{
    std::lock_guard lock(mState->mutex);
    return mState->shutdown;
}

void AsyncThreadedExecutor::Startup()
{
    std::lock_guard lock(mState->mutex);
    mState->shutdown = false;
}

// ---------------------------------------------------------------------------------------------------------------
// Sub-executors

namespace
{
class SubExecutor final : public Executor
{
public:
    SubExecutor(std::shared_ptr<Executor> inParent, std::uint32_t inThreadCount)
        : mState(std::make_shared<State>(std::move(inParent), std::max<std::uint32_t>(inThreadCount, 1)))
    {
    }
    ~SubExecutor() override { Shutdown(); }

    bool Post(Work inWork, std::uint32_t inDelayMs) override
    {
        State::Key key;
        {
            std::lock_guard lock(mState->mutex);
            if (mState->shutdown)
                return false;
            key = State::Key{DueTime(inDelayMs), mState->nextSequence++};
            mState->items.emplace(key, std::move(inWork));
            mState->StartDrains(mState);
        }
        if (inDelayMs != kNoDelay && !PostTimer(key, inDelayMs))
            return false;
        return true;
    }

    void Pause() override
    {
        std::lock_guard lock(mState->mutex);
        mState->paused = true;
    }
    void Resume() override
    {
        std::lock_guard lock(mState->mutex);
        mState->paused = false;
        mState->StartDrains(mState);
    }
    bool IsPaused() const override
    {
        std::lock_guard lock(mState->mutex);
        return mState->paused;
    }
    void Shutdown() override
    {
        std::map<State::Key, Work> dropped;
        std::lock_guard lock(mState->mutex);
        mState->shutdown = true;
        mState->paused = false;
        dropped.swap(mState->items);
        // Items that run (perhaps parked at a gate) no longer count against the thread count.
        ++mState->generation;
        mState->runningItems = 0;
        // dropped is released after the lock
    }
    // The parent's threads are the parent's to release.
    void ReleaseThreads() override {}
    bool IsShutdown() const override
    {
        std::lock_guard lock(mState->mutex);
        return mState->shutdown;
    }
    void Startup() override
    {
        std::lock_guard lock(mState->mutex);
        mState->shutdown = false;
        mState->StartDrains(mState);
    }

private:
    // Items wait in one map, by due time and order of posting, until one of at most maxRunning drains, posted to
    // the parent, takes the first item that is due. A drain runs one item and posts the next drain, so the parent's
    // other work is not starved. A delayed item also posts a timer to the parent with its delay; the timer only
    // starts drains, so items keep their order however the parent's threads pick up timers.
    struct State
    {
        struct Key
        {
            Clock::Duration due{};
            std::uint64_t sequence = 0;
            auto operator<=>(const Key&) const = default; // NOLINT(modernize-use-nullptr): no pointer
        };

        State(std::shared_ptr<Executor> inParent, std::uint32_t inMaxRunning)
            : parent(std::move(inParent)), maxRunning(inMaxRunning)
        {
        }

        const std::shared_ptr<Executor> parent;
        const std::uint32_t maxRunning;

        mutable std::mutex mutex;
        std::map<Key, Work> items; // guarded by mutex
        std::uint64_t nextSequence = 0;
        std::uint32_t queuedDrains = 0; // posted to the parent, not started
        std::uint32_t runningItems = 0; // of the current generation
        std::uint64_t generation = 0;   // raised by each shutdown
        bool paused = false;
        bool shutdown = false;

        std::size_t DueCount() const
        {
            const Clock::Duration now = GetClock().Now();
            std::size_t count = 0;
            for (auto it = items.begin(); it != items.end() && it->first.due <= now; ++it)
                ++count;
            return count;
        }

        void StartDrains(const std::shared_ptr<State>& inSelf)
        {
            if (paused || shutdown)
                return;
            const std::size_t due = DueCount();
            while (runningItems + queuedDrains < maxRunning && queuedDrains < due)
            {
                ++queuedDrains;
                auto notice = std::make_shared<DropNotice>([weak = std::weak_ptr<State>(inSelf)] {
                    if (auto state = weak.lock())
                    {
                        std::lock_guard lock(state->mutex);
                        --state->queuedDrains;
                    }
                });
                if (!parent->Post([inSelf, notice] {
                        notice->MarkRun();
                        inSelf->Drain(inSelf);
                    }))
                {
                    notice->MarkRun();
                    --queuedDrains; // the parent is shut down: the items wait for a later post
                    return;
                }
            }
        }

        void Drain(const std::shared_ptr<State>& inSelf)
        {
            std::unique_lock lock(mutex);
            --queuedDrains;
            if (paused || shutdown || items.empty() || items.begin()->first.due > GetClock().Now() ||
                runningItems >= maxRunning)
                return;
            auto node = items.extract(items.begin());
            ++runningItems;
            const std::uint64_t started = generation;
            lock.unlock();
            RunItem(node.mapped(), "sub-executor");
            lock.lock();
            if (started == generation)
                --runningItems;
            StartDrains(inSelf);
        }

        void Drop(const Key& inKey)
        {
            std::map<Key, Work> dropped;
            std::lock_guard lock(mutex);
            if (auto found = items.find(inKey); found != items.end())
                dropped.insert(items.extract(found));
        }
    };

    // A timer that the parent drops at its shutdown drops the item with it: the sub-executor's work is its
    // parent's work.
    bool PostTimer(const State::Key& inKey, std::uint32_t inDelayMs)
    {
        std::weak_ptr<State> weak = mState;
        auto notice = std::make_shared<DropNotice>([weak, inKey] {
            if (auto state = weak.lock())
                state->Drop(inKey);
        });
        return mState->parent->Post(
            [weak, notice] {
                notice->MarkRun();
                if (auto state = weak.lock())
                {
                    std::lock_guard lock(state->mutex);
                    state->StartDrains(state);
                }
            },
            inDelayMs);
    }

    std::shared_ptr<State> mState;
};

std::uint32_t ProcessorCount()
{
    return std::max(1u, std::thread::hardware_concurrency());
}

// The process executors; made on first use and kept for the process.
std::mutex sProcessExecutorsMutex;
std::shared_ptr<Executor> sIOBoundExecutor;  // guarded by sProcessExecutorsMutex
std::shared_ptr<Executor> sCPUBoundExecutor; // guarded by sProcessExecutorsMutex
} // namespace

std::shared_ptr<Executor> CreateSubExecutor(std::shared_ptr<Executor> inParent, std::uint32_t inThreadCount)
{
    if (!inParent)
        return {};
    return std::make_shared<SubExecutor>(std::move(inParent), inThreadCount);
}

std::shared_ptr<Executor> CreateIOBoundExecutor()
{
    std::lock_guard lock(sProcessExecutorsMutex);
    if (!sIOBoundExecutor)
    {
        // IO-bound work mostly waits, so more threads than processors pay off.
        sIOBoundExecutor = std::make_shared<AsyncThreadedExecutor>(std::max(4u, 2 * ProcessorCount()), "IO-bound");
    }
    return sIOBoundExecutor;
}

std::shared_ptr<Executor> GetIOBoundExecutor()
{
    std::lock_guard lock(sProcessExecutorsMutex);
    return sIOBoundExecutor;
}

std::shared_ptr<Executor> CreateCPUBoundExecutor()
{
    std::lock_guard lock(sProcessExecutorsMutex);
    if (!sCPUBoundExecutor)
        sCPUBoundExecutor = std::make_shared<AsyncThreadedExecutor>(ProcessorCount(), "CPU-bound");
    return sCPUBoundExecutor;
}

std::shared_ptr<Executor> GetCPUBoundExecutor()
{
    std::lock_guard lock(sProcessExecutorsMutex);
    return sCPUBoundExecutor;
}
} // namespace noxcore::threads
