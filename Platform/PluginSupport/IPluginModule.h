#pragma once
// A plug-in module: one plug-in library as the host sees it. The plug-in loader and the module's own users reach
// it through this interface; an importer module is the one kind there is.
//
// The loader asks each new module to describe itself, either by initialising the plug-in and writing what it
// learnt under a registry key (SerializeToRegistry) or, while the cache is valid, by reading it back without
// loading the plug-in (SerializeFromRegistry). Calls into the plug-in may come from any thread.
#include "Core/Result.h"
#include "Core/Text.h"
#include "Foundation/Object.h"

#include <cstdint>

namespace ZEP
{
class RegistryKey;
}

namespace ML
{
struct IPluginModule : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IPluginModule, ZEP::ZEPUnknown, "{6F2A8B1C-3D4E-4F50-A1B2-C3D4E5F60718}")

    /// Name of the registry key under which modules of this kind cache their descriptions ("Importer").
    virtual UTF16String GetRegistryKeyName() const = 0;
    /// Initialises the plug-in and writes its description under inKey. outCacheable tells whether the
    /// description may stand in for the plug-in on later starts.
    virtual noxcore::Result SerializeToRegistry(ZEP::RegistryKey& inKey, bool& outCacheable) = 0;
    /// Reads the description back from inKey; the plug-in is not loaded.
    virtual noxcore::Result SerializeFromRegistry(ZEP::RegistryKey& inKey) = 0;
    /// The module's object itself, with a reference added.
    virtual void GetMainInterface(ZEP::InterfaceRef<ZEP::ZEPUnknown>& outInterface) = 0;

    virtual bool GetSupportsVersion7() = 0;
    virtual bool GetSupportsVersion8() = 0;
    /// Calls the plug-in with a selector that needs no opened file.
    virtual std::int32_t CallImportModuleStatic(std::int32_t inSelector, void* inParam1, void* inParam2) = 0;
    /// Calls the plug-in with a selector of an opened file.
    virtual std::int32_t CallImportModuleInstance(std::int32_t inSelector, void* inParam1, void* inParam2) = 0;
    /// Calls the plug-in's open with (inB, inA) as its two parameters.
    virtual std::int32_t CallOpenFile(void* inA, void* inB) = 0;
};
} // namespace ML
