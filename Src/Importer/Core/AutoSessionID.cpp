/*
 * Publishes a dependency registry under a callback instance ID for the length of one scope, then
 * copies its entries back to the caller's map.
 */
#include "Importer/Core/AutoSessionID.h"

#include "PluginSupport/CallbackInstanceID.h"

namespace ML
{
/// The registry that a plug-in reaches by the session's ID.
class AutoSessionID::Registry final
    : public ZEP::Object<Registry, BE::Utils::PluginDependencyRegistry, ZEP::IWeakReferenceCapable>
{
};

AutoSessionID::AutoSessionID(BE::DependencyMap& ioDependencies)
    : mDependencies(ioDependencies), mRegistry(ZEP::MakeObject<Registry>())
{
    // Filled before the ID exists, so that a lookup by ID finds the caller's entries already
    // there.
    mRegistry->SetDependencies(ioDependencies, true);
    mID = CreateUniqueCallbackInstanceID(ZEP::InterfaceRef<ZEP::ZEPUnknown>(mRegistry));
}

AutoSessionID::~AutoSessionID()
{
    // Removed first, so that no new lookup reaches the registry while its entries are read back.
    RemoveIDFromInstanceIDMap(mID);
    mRegistry->SetTrackingFlag(false);
    mRegistry->GetDependencies(mDependencies);
}

void AutoSessionID::SetTracking(bool inTracking)
{
    mRegistry->SetTrackingFlag(inTracking);
}
} // namespace ML
