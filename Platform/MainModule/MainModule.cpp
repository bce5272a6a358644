/*
 * Keeps the application type, the headless flag and the feature switches as process-wide atomics.
 * Each call is atomic by itself; two calls together are not.
 */
#include "MainModule/MainModule.h"

#include <array>
#include <atomic>

namespace CFM
{
namespace
{
std::atomic<std::int32_t> sApplicationType{kApplicationTypeCinefold};
std::atomic<bool> sIsHeadless{false};

// Indexed by Feature::Type, so the entries must follow its order.
constexpr std::array<bool, Feature::kFeatureCount> kFeatureDefaults = {
    true, // MultipleSequences
};

/// The switches, set to their defaults on first use.
std::array<std::atomic<bool>, Feature::kFeatureCount>& FeatureSwitches()
{
    static std::array<std::atomic<bool>, Feature::kFeatureCount> sSwitches;
    // A local static is initialised once while other threads wait, so no caller reads a switch
    // before its default is stored.
    static const bool sInitialised = [] {
        for (std::size_t i = 0; i < sSwitches.size(); ++i)
            sSwitches[i].store(kFeatureDefaults[i]);
        return true;
    }();
    (void)sInitialised;
    return sSwitches;
}
} // namespace

std::int32_t GetApplicationType()
{
    return sApplicationType.load();
}

void SetApplicationType(std::int32_t inType)
{
    sApplicationType.store(inType);
}

bool GetIsHeadless()
{
    return sIsHeadless.load();
}

void SetIsHeadless(bool inHeadless)
{
    sIsHeadless.store(inHeadless);
}

bool IsFeatureEnabled(Feature::Type inFeature)
{
    // The range test comes before the index; an unknown feature reads as off.
    return inFeature < Feature::kFeatureCount && FeatureSwitches()[inFeature].load();
}

void SetFeatureEnabled(Feature::Type inFeature, bool inEnabled)
{
    if (inFeature < Feature::kFeatureCount)
        FeatureSwitches()[inFeature].store(inEnabled);
}
} // namespace CFM
