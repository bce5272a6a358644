#pragma once
// The dependency registry of one plug-in call: named text values that a plug-in records about the file it reads
// (the other files it depends on, say) while the importer reads the file's information or settings. The importer
// loads the registry from its dependency map before the call and takes the values back into the map afterwards;
// in between the plug-in stores, reads and removes values through a suite, by the callback instance ID of the
// object that offers IPluginDependencyRegistry.
//
// Any thread may call: a plug-in may serve the suite from a thread of its own.
#include "Core/Export.h"
#include "Core/Text.h"
#include "Foundation/Object.h"

#include <map>
#include <mutex>

namespace BE
{
/// A dependency map: key to value, both UTF-16 text.
using DependencyMap = std::map<UTF16String, UTF16String>;

struct IPluginDependencyRegistry : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IPluginDependencyRegistry, ZEP::ZEPUnknown, "{3F1C9A57-6B2E-4D08-9C4A-7E15D2B8A903}")

    /// Stores inValue under inKey, replacing what the key held.
    virtual void SetRegisteredValue(const UTF16String& inKey, const UTF16String& inValue) = 0;
    /// The value of inKey; empty when the key is absent.
    virtual UTF16String GetRegisteredValue(const UTF16String& inKey) const = 0;
    /// Forgets inKey; an absent key is no error.
    virtual void RemoveRegisteredValue(const UTF16String& inKey) = 0;
};

namespace Utils
{
/// The registry itself. An object that offers it derives from it and from the object model, which supplies the
/// reference counting:
///
///     class Session final : public ZEP::Object<Session, BE::Utils::PluginDependencyRegistry> { ... };
class NOX_PLATFORM_API PluginDependencyRegistry : public IPluginDependencyRegistry
{
public:
    /// Loads entries: with inReplace the registry holds exactly inDependencies afterwards; without it the entries
    /// are added and replace those of equal keys.
    void SetDependencies(const DependencyMap& inDependencies, bool inReplace);
    /// Puts every entry of the registry into outDependencies, which then holds exactly them.
    void GetDependencies(DependencyMap& outDependencies) const;

    /// Whether a plug-in call is under way: the importer switches it on just before the call and off after it.
    /// The registry serves its values either way; the flag tells a reader whether more may still arrive.
    void SetTrackingFlag(bool inTracking);
    bool GetTrackingFlag() const;

    void SetRegisteredValue(const UTF16String& inKey, const UTF16String& inValue) override;
    UTF16String GetRegisteredValue(const UTF16String& inKey) const override;
    void RemoveRegisteredValue(const UTF16String& inKey) override;

protected:
    PluginDependencyRegistry();
    ~PluginDependencyRegistry() override;

private:
    mutable std::mutex mMutex;
    DependencyMap mValues;  // guarded by mMutex
    bool mTracking = false; // guarded by mMutex
};
} // namespace Utils
} // namespace BE
