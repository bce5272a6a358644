#include "PluginSupport/AudioSupport.h"

#include <atomic>

namespace ML::AudioSupport
{
namespace
{
std::atomic<std::uint64_t> sDropouts{0};
// NOLINTNEXTLINE(cert-err58-cpp): constinit, so it is set when the library is built and nothing runs at load
constinit std::atomic<std::int64_t> sLastDropoutTicks{noxmediatypes::kTime_Invalid.GetTicks()};
static_assert(std::atomic<std::int64_t>::is_always_lock_free, "the report must not lock");
} // namespace

void Initialize() noexcept {}

void Shutdown() noexcept {}

void ReportAudioDropout(noxmediatypes::FrameRate, noxmediatypes::TickTime inTime) noexcept
{
    sLastDropoutTicks.store(inTime.GetTicks(), std::memory_order_relaxed);
    sDropouts.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t GetAudioDropoutCount() noexcept
{
    return sDropouts.load(std::memory_order_relaxed);
}

noxmediatypes::TickTime GetLastAudioDropoutTime() noexcept
{
    return noxmediatypes::TickTime(sLastDropoutTicks.load(std::memory_order_relaxed));
}
} // namespace ML::AudioSupport
