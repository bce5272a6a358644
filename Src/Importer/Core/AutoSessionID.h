#pragma once
// The dependency session of one plug-in call. While the session lives, the plug-in reaches a dependency registry
// through the session's callback instance ID and records there what the file it reads depends on; the registry
// starts with the caller's dependency map and hands its entries back into that map when the session ends.
//
//     AutoSessionID session(ioDependencies);
//     record.sessionID = session.GetID();
//     session.SetTracking(true);
//     ... the plug-in call ...
//     session.SetTracking(false);
//
// Ownership: the session is a scope guard on the caller's stack and must not outlive the map. The registry object
// behind it is counted and the callback-ID map holds it weakly: once the session has ended its ID names nothing,
// and only the session itself ever touches the caller's map.
// Threads: the session belongs to its caller's thread; the registry may be served from any thread.
#include "BackEnd/PluginDependencyRegistry.h"
#include "IntakeHub/Export.h"

#include <cstdint>

namespace ML
{
class INTAKEHUB_INSIDE_API AutoSessionID
{
public:
    /// Loads the registry with the map's entries and gives it a callback instance ID.
    explicit AutoSessionID(BE::DependencyMap& ioDependencies);
    /// Forgets the ID, then writes the registry's entries back into the map.
    ~AutoSessionID();
    AutoSessionID(const AutoSessionID&) = delete;
    AutoSessionID& operator=(const AutoSessionID&) = delete;

    /// The callback instance ID under which plug-ins reach the registry.
    std::uint32_t GetID() const { return mID; }
    /// On just before the plug-in call and off after it.
    void SetTracking(bool inTracking);

private:
    class Registry;

    BE::DependencyMap& mDependencies;
    ZEP::InterfaceRef<Registry> mRegistry;
    std::uint32_t mID = 0;
};
} // namespace ML
