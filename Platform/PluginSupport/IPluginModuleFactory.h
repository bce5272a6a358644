#pragma once
// A module factory recognises the plug-in libraries of one kind and makes a module for each. A factory is
// registered with the plug-in support library (RegisterPluginModuleFactory), which from then on offers every
// plug-in library that it finds to it: ProbeLibrary, then, once the module has described itself, RegisterModule.
#include "Core/Result.h"
#include "Foundation/Object.h"
#include "PluginSupport/IPluginModule.h"
#include "PluginSupport/PluginImpl.h"

#include <cstdint>

namespace ML
{
/// Kinds of library that ProbeLibrary reports.
enum class PluginKind : std::uint32_t
{
    NotAPlugin = 0,
    Importer = 2,
};

struct IPluginModuleFactory : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IPluginModuleFactory, ZEP::ZEPUnknown, "{2D8E4F6A-7B9C-4D1E-8F20-3A4B5C6D7E8F}")

    /// Makes a new module for inLibrary.
    virtual noxcore::Result CreateModule(ZEP::InterfaceRef<IPluginModule>& outModule,
                                         const ZEP::InterfaceRef<IPluginLibrary>& inLibrary) = 0;
    /// Makes a module when inLibrary is a plug-in of this factory's kind (outKind says which); otherwise leaves
    /// outModule empty and sets outKind to PluginKind::NotAPlugin.
    virtual noxcore::Result ProbeLibrary(ZEP::InterfaceRef<IPluginModule>& outModule,
                                         const ZEP::InterfaceRef<IPluginLibrary>& inLibrary, PluginKind& outKind) = 0;
    /// Takes a module that has described itself into use. False when the factory refused it: its plug-in failed
    /// to initialise, so that nothing of it may be used.
    virtual bool RegisterModule(const ZEP::InterfaceRef<IPluginModule>& inModule) = 0;
    /// The factory's object itself, with a reference added.
    virtual void GetMainInterface(ZEP::InterfaceRef<ZEP::ZEPUnknown>& outInterface) = 0;
    /// Whether files of inFileType can have their metadata written.
    virtual bool ImporterCanWriteMetaData(std::uint32_t inFileType) = 0;
};
} // namespace ML
