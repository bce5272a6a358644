#pragma once
// A gate that threads pass through while it is open and wait at while it is closed.
#include "Core/Clock.h"
#include "Core/Export.h"

#include <cstdint>
#include <mutex>

namespace noxcore::threads
{
/// Open lets every thread that waits pass, even when the gate is closed again at once, and keeps the gate open until
/// Close. Timed passes follow the process clock (Core/Clock.h), so tests end them by advancing a manual clock. Not
/// re-entrant in any sense: a gate knows nothing of who closed it, and a thread that waits at a gate it closed itself
/// waits until another thread opens it. Every operation may be called from any thread.
class NOX_PLATFORM_API Gate
{
public:
    static constexpr std::int32_t kWaitForever = -1;

    explicit Gate(bool inOpen);
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

    void Open();
    void Close();
    bool IsOpen() const;

    /// Waits until the gate is open, at most inTimeoutMs milliseconds (kWaitForever: no limit). False when the
    /// time ran out with the gate closed.
    bool PassThrough(std::int32_t inTimeoutMs = kWaitForever);

private:
    mutable std::mutex mMutex;
    ClockCondition mOpened{mMutex};
    bool mOpen;                  // guarded by mMutex
    std::uint64_t mOpenings = 0; // guarded by mMutex; so that a quick Open and Close still lets waiters pass
};
} // namespace noxcore::threads
