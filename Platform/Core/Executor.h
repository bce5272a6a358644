#pragma once
// Executors: where background work runs.
//
// The library starts no threads of its own; it posts work to executors. An AsyncThreadedExecutor owns a pool of
// threads, started as work needs them. A sub-executor owns no thread: it runs its work on its parent's threads, at
// most a given number of items at a time, so a one-thread sub-executor runs its items one after another, in order.
// The process keeps two pools: the IO-bound executor, for work that mostly waits on files, and the CPU-bound
// executor, for work that computes.
//
// Lifecycle of every executor: running -> (Pause / Resume) -> Shutdown -> ReleaseThreads -> (Startup -> running).
// Shutting down works while paused and never waits for an item that is running, even one parked at a gate for as
// long as its owner likes; such an item ends on its own and its thread ends after it. Startup makes a shut-down
// executor take work again.
#include "Core/Export.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace noxcore::threads
{
/// One item of work. What it captures lives until the item has run or has been dropped.
using Work = std::function<void()>;

/// The delay of ordinary work.
constexpr std::uint32_t kNoDelay = 0;

/// Shared by its users through std::shared_ptr. Every operation may be called from any thread, work items included.
/// Items run in the order in which they became due (post time plus delay, measured on the process clock); items due
/// at the same time run in the order of posting. An item that throws is caught and traced; the thread goes on.
class NOX_PLATFORM_API Executor
{
public:
    virtual ~Executor() = default;

    /// Queues inWork to run once inDelayMs milliseconds of the process clock have passed. False, and the work is
    /// dropped, when the executor is shut down.
    virtual bool Post(Work inWork, std::uint32_t inDelayMs = kNoDelay) = 0;

    /// Holds back every item that has not started; items that run go on to their end. Delays go on elapsing.
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual bool IsPaused() const = 0;

    /// The first of the two shut-down operations: refuses new work, drops every item that has not started (queued
    /// or delayed) and lifts a pause. Does not wait for running items.
    virtual void Shutdown() = 0;
    /// The second: gives up the threads. Idle threads are joined; a thread inside an item is let go and ends after
    /// the item returns. Does not wait for running items either.
    virtual void ReleaseThreads() = 0;
    virtual bool IsShutdown() const = 0;

    /// Makes a shut-down executor take work again; does nothing to one that runs.
    virtual void Startup() = 0;
};

/// Shuts an executor down the one way the library does it everywhere: Shutdown, then ReleaseThreads.
NOX_PLATFORM_API void ShutdownExecutor(Executor& inExecutor);

/// An executor with a pool of up to inThreadCount threads (at least one), started as queued work needs them and kept
/// until shutdown. Its destruction shuts it down.
class NOX_PLATFORM_API AsyncThreadedExecutor final : public Executor
{
public:
    explicit AsyncThreadedExecutor(std::uint32_t inThreadCount, std::string inName = {});
    ~AsyncThreadedExecutor() override;
    AsyncThreadedExecutor(const AsyncThreadedExecutor&) = delete;
    AsyncThreadedExecutor& operator=(const AsyncThreadedExecutor&) = delete;

    bool Post(Work inWork, std::uint32_t inDelayMs = kNoDelay) override;
    void Pause() override;
    void Resume() override;
    bool IsPaused() const override;
    void Shutdown() override;
    void ReleaseThreads() override;
    bool IsShutdown() const override;
    void Startup() override;

    struct State;

private:
    std::shared_ptr<State> mState; // shared with the pool's threads, which may outlive the executor
};

/// An executor that runs its items on inParent's threads, at most inThreadCount (at least one) at a time. It has a
/// pause and a shutdown of its own; pausing or shutting down the parent holds back its items as well. Its
/// destruction shuts it down.
NOX_PLATFORM_API std::shared_ptr<Executor> CreateSubExecutor(std::shared_ptr<Executor> inParent,
                                                             std::uint32_t inThreadCount);

/// The process-wide IO-bound executor, made on first use and kept for the process.
NOX_PLATFORM_API std::shared_ptr<Executor> CreateIOBoundExecutor();
/// The IO-bound executor when it has been made, else empty.
NOX_PLATFORM_API std::shared_ptr<Executor> GetIOBoundExecutor();
/// The process-wide CPU-bound executor (one thread per processor), made on first use and kept for the process.
NOX_PLATFORM_API std::shared_ptr<Executor> CreateCPUBoundExecutor();
/// The CPU-bound executor when it has been made, else empty.
NOX_PLATFORM_API std::shared_ptr<Executor> GetCPUBoundExecutor();
} // namespace noxcore::threads
