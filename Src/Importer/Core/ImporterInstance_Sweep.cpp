// The idle sweep of importer instances, its scheduler, its settings and the instance registry that it reads.
//
// The sweep is not periodic: every use of an instance requests one, and a run-at-most-once scheduler runs it on a
// one-thread executor after a minimum delay. So an idle file is closed by the first sweep after any later use of
// any instance, not at the moment its timeout passes.
#include "Core/Clock.h"
#include "Core/DebugDatabase.h"
#include "Core/Executor.h"
#include "Core/QueueOnlyOnce.h"
#include "Core/RecursiveMutex.h"
#include "Core/Text.h"
#include "Importer/Core/ImporterInstanceRegistry.h"
#include "MainModule/MainModule.h"

#include <algorithm>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

namespace ML
{
namespace
{
constexpr std::int32_t kDefaultCloseAlwaysTimeoutInSeconds = 300;
constexpr std::int32_t kDefaultCloseIfContentionTimeoutInSeconds = 15;
constexpr std::int32_t kDefaultNumberOfInstancesBeforeContention = 5;
/// The compositing application keeps many more plug-in files open at once.
constexpr std::int32_t kCompositingNumberOfInstancesBeforeContention = 500;
constexpr std::int32_t kDefaultMinimumDelayBetweenFlushesInSeconds = 1;
constexpr double kNanosPerSecond = 1e9;
constexpr std::uint32_t kMillisecondsPerSecond = 1000;

std::int32_t sCloseAlwaysTimeoutInSeconds = kDefaultCloseAlwaysTimeoutInSeconds;
std::int32_t sCloseIfContentionTimeoutInSeconds = kDefaultCloseIfContentionTimeoutInSeconds;
std::int32_t sNumberOfInstancesBeforeContention = kDefaultNumberOfInstancesBeforeContention;
std::int32_t sMinimumDelayBetweenFlushesInSeconds = kDefaultMinimumDelayBetweenFlushesInSeconds;
std::once_flag sSettingsRead;
/// Guards the four settings: written once by ReadSweepSettings, read by the sweep and the start.
std::mutex sSettingsMutex;

noxcore::threads::RecursiveMutex sRegistryMutex;
std::map<const ImporterInstance*, ZEP::WeakRef<ImporterInstance>> sRegistry; // guarded by sRegistryMutex

/// Guards the two sweep objects, so that a request never races with the stop that releases them. A leaf: the
/// scheduler is copied out and used after the lock is released.
std::mutex sSweeperMutex;
std::shared_ptr<noxcore::threads::Executor> sSweepExecutor;       // guarded by sSweeperMutex
std::shared_ptr<noxcore::threads::QueueOnlyOnce> sSweepScheduler; // guarded by sSweeperMutex

std::int32_t ReadSetting(std::u16string_view inName, std::int32_t inCurrent)
{
    const UTF16String text =
        noxcore::debug::DebugDatabase::Instance().GetEntry(inName, noxcore::utility::FormatInteger(inCurrent));
    const std::int64_t value = noxcore::utility::ParseDecimal(std::u16string_view(text));
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

/// Seconds since inLastUse; an instance used after the sweep read the clock counts as idle for no time at all.
double IdleSeconds(std::uint64_t inNow, std::uint64_t inLastUse)
{
    if (inLastUse >= inNow)
        return 0.0;
    return static_cast<double>(noxcore::utility::HighPrecisionTime::ConvertToNanos(inNow - inLastUse)) /
           kNanosPerSecond;
}

using SweepCollection = std::multimap<double, ZEP::InterfaceRef<ImporterInstance>>;

SweepCollection CollectRegisteredInstances()
{
    SweepCollection collection;
    const noxcore::threads::RecursiveMutexLock lock(sRegistryMutex, "SweepIdleInstances");
    const std::uint64_t now = noxcore::utility::HighPrecisionTime::GetTickCount();
    for (const auto& [address, weakInstance] : sRegistry)
    {
        ZEP::InterfaceRef<ImporterInstance> instance = weakInstance.Lock();
        if (instance)
            collection.emplace(IdleSeconds(now, instance->GetLastUseTime()), std::move(instance));
    }
    return collection;
}

/// Asks every collected instance idle for longer than inThresholdSeconds to close, and drops those entries.
/// A negative threshold counts as 0: an instance is idle at most since its last use.
void CloseIdleLongerThan(SweepCollection& ioCollection, std::int32_t inThresholdSeconds)
{
    const double threshold = static_cast<double>(std::max(inThresholdSeconds, 0));
    for (auto it = ioCollection.upper_bound(threshold); it != ioCollection.end();)
    {
        (void)it->second->CloseOpenFile(0); // a busy instance stays open until a later sweep
        it = ioCollection.erase(it);
    }
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// The registry

void InstanceRegistry::Insert(const ImporterInstance* inInstance, const ZEP::WeakRef<ImporterInstance>& inWeakInstance)
{
    const noxcore::threads::RecursiveMutexLock lock(sRegistryMutex, "InstanceRegistry::Insert");
    sRegistry.try_emplace(inInstance, inWeakInstance);
}

void InstanceRegistry::Erase(const ImporterInstance* inInstance)
{
    const noxcore::threads::RecursiveMutexLock lock(sRegistryMutex, "InstanceRegistry::Erase");
    sRegistry.erase(inInstance);
}

void InstanceRegistry::ReadSweepSettingsOnce()
{
    std::call_once(sSettingsRead, ReadSweepSettings);
}

std::size_t GetRegisteredInstanceCount()
{
    const noxcore::threads::RecursiveMutexLock lock(sRegistryMutex, "GetRegisteredInstanceCount");
    return sRegistry.size();
}

// ---------------------------------------------------------------------------------------------------------------
// Settings

void ReadSweepSettings()
{
    const std::lock_guard lock(sSettingsMutex);
    if (CFM::GetApplicationType() == CFM::kApplicationTypeMaravex)
        sNumberOfInstancesBeforeContention = kCompositingNumberOfInstancesBeforeContention;
    sCloseAlwaysTimeoutInSeconds = ReadSetting(u"CloseAlwaysTimeoutInSeconds", sCloseAlwaysTimeoutInSeconds);
    sCloseIfContentionTimeoutInSeconds =
        ReadSetting(u"CloseIfContentionTimeoutInSeconds", sCloseIfContentionTimeoutInSeconds);
    sNumberOfInstancesBeforeContention =
        ReadSetting(u"NumberOfInstancesBeforeContention", sNumberOfInstancesBeforeContention);
    sMinimumDelayBetweenFlushesInSeconds =
        ReadSetting(u"MinimumDelayBetweenFlushesInSeconds", sMinimumDelayBetweenFlushesInSeconds);
}

InstanceSweepSettings GetInstanceSweepSettings()
{
    const std::lock_guard lock(sSettingsMutex);
    return {sCloseAlwaysTimeoutInSeconds, sCloseIfContentionTimeoutInSeconds, sNumberOfInstancesBeforeContention,
            sMinimumDelayBetweenFlushesInSeconds};
}

// ---------------------------------------------------------------------------------------------------------------
// Start, stop and requests

void StartInstanceSweeper()
{
    std::shared_ptr<noxcore::threads::Executor> executor =
        noxcore::threads::CreateSubExecutor(noxcore::threads::CreateIOBoundExecutor(), 1);
    const std::int32_t delaySeconds = std::max(GetInstanceSweepSettings().mMinimumDelayBetweenFlushesInSeconds, 0);
    std::shared_ptr<noxcore::threads::QueueOnlyOnce> scheduler = noxcore::threads::QueueOnlyOnce::Create(
        SweepIdleInstances, executor, static_cast<std::uint32_t>(delaySeconds) * kMillisecondsPerSecond);
    const std::lock_guard lock(sSweeperMutex);
    sSweepExecutor = std::move(executor);
    sSweepScheduler = std::move(scheduler);
}

void StopInstanceSweeper()
{
    std::shared_ptr<noxcore::threads::QueueOnlyOnce> scheduler;
    std::shared_ptr<noxcore::threads::Executor> executor;
    {
        const std::lock_guard lock(sSweeperMutex);
        scheduler = std::move(sSweepScheduler);
        executor = sSweepExecutor; // kept, shut down, until the next start replaces it
    }
    scheduler.reset();
    if (executor)
        noxcore::threads::ShutdownExecutor(*executor);
}

void RequestInstanceSweep()
{
    std::shared_ptr<noxcore::threads::QueueOnlyOnce> scheduler;
    {
        const std::lock_guard lock(sSweeperMutex);
        scheduler = sSweepScheduler;
    }
    if (scheduler)
        scheduler->Schedule();
}

// ---------------------------------------------------------------------------------------------------------------
// The sweep

void SweepIdleInstances()
{
    const InstanceSweepSettings settings = GetInstanceSweepSettings();
    SweepCollection collection = CollectRegisteredInstances();

    CloseIdleLongerThan(collection, settings.mCloseAlwaysTimeoutInSeconds);

    const std::size_t spared = static_cast<std::size_t>(std::max(settings.mNumberOfInstancesBeforeContention, 0));
    if (collection.size() > spared)
    {
        // The most recently used are spared; the rest close once idle for the shorter timeout.
        auto firstUnspared = collection.begin();
        std::advance(firstUnspared, static_cast<std::ptrdiff_t>(spared));
        collection.erase(collection.begin(), firstUnspared);
        CloseIdleLongerThan(collection, settings.mCloseIfContentionTimeoutInSeconds);
    }
}
} // namespace ML
