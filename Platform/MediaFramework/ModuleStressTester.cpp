/*
 * Keeps one process-wide function pointer in an atomic; null, the initial value, makes each query
 * answer 0.
 */
#include "MediaFramework/ModuleStressTester.h"

#include <atomic>

namespace MF::ModuleStressTester
{
namespace
{
std::atomic<StressTestFunction> sStressTest{nullptr};
static_assert(std::atomic<StressTestFunction>::is_always_lock_free, "asking must not lock");
} // namespace

StressTestFunction SetStressTest(StressTestFunction inFunction) noexcept
{
    return sStressTest.exchange(inFunction, std::memory_order_acq_rel);
}

std::int32_t DoStressTest(std::int32_t inSelector, std::intptr_t inParam1, std::intptr_t inParam2) noexcept
{
    // Loaded once into a local, so a concurrent reset to null cannot fall between test and call.
    const StressTestFunction stressTest = sStressTest.load(std::memory_order_acquire);
    return stressTest ? stressTest(inSelector, inParam1, inParam2) : 0;
}
} // namespace MF::ModuleStressTester
