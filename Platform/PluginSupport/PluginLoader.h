#pragma once
// The plug-in loader: finds plug-in libraries and offers each to the registered module factories.
//
// Libraries are searched in the "Plugins" folder beside libIntakeHubPlatform.so and then in every folder of
// INTAKEHUB_PLUGIN_PATH (colon-separated), each folder's shared libraries in name order. For each library the
// loader asks the factory to probe it; a module that it makes describes itself, from the registry cache while
// the cached entry is valid (same path, size and modification time, and the module said it may be cached),
// else by initialising the plug-in and writing the cache anew; then the factory registers it.
//
// A library that cannot be mapped, that makes the module throw, that crashes in the plug-in or whose plug-in
// fails to initialise (the factory refuses its module) is reported (a line on standard error, and in the scan
// report) and the scan goes on with the next one.
//
// The loader holds the modules that it made until the factory is unregistered; it never releases them at process
// exit, so that no plug-in code runs after main has returned. Any thread may call; scans are serialized.
#include "Core/Export.h"
#include "Core/Guid.h"
#include "Core/Result.h"
#include "PluginSupport/IPluginModuleFactory.h"

#include <string>
#include <vector>

namespace ML
{
/// Environment variable naming further plug-in folders, separated by ':'.
inline constexpr const char* kPluginPathVariable = "INTAKEHUB_PLUGIN_PATH";
/// Name of the plug-in folder beside the library.
inline constexpr const char* kPluginFolderName = "Plugins";

/// Why a library was not taken into use (the plug-in support family 0xA00E).
constexpr noxcore::Result kResultPluginNotLoadable = noxcore::MakeResult(0xA00E0001); // the dynamic loader refused it
constexpr noxcore::Result kResultPluginModuleThrew = noxcore::MakeResult(0xA00E0002); // its module threw
constexpr noxcore::Result kResultPluginRefused = noxcore::MakeResult(0xA00E0003); // its plug-in failed to initialise

/// A library that could not be taken into use.
struct PluginLoadProblem
{
    std::string mPath;
    noxcore::Result mResult = 0;
    std::string mMessage;
};

/// What one scan did.
struct PluginScanReport
{
    /// Libraries whose module was registered, in scan order.
    std::vector<std::string> mRegistered;
    /// Libraries that the factory did not recognise.
    std::vector<std::string> mSkipped;
    std::vector<PluginLoadProblem> mProblems;
};

/// The folders searched, in order; folders that do not exist are left out.
NOX_PLATFORM_API std::vector<std::string> GetPluginFolders();

/// Registers inFactory under inFactoryID and offers it every plug-in library found in GetPluginFolders().
/// Registering the same factory again under its ID does nothing; another factory under a known ID replaces the
/// earlier one (whose modules are released) and is offered the libraries anew. The result is 0, or
/// noxcore::kResultInvalidArgument for an empty factory.
NOX_PLATFORM_API noxcore::Result RegisterPluginModuleFactory(const noxcore::utility::Guid& inFactoryID,
                                                             const ZEP::InterfaceRef<IPluginModuleFactory>& inFactory);
/// Forgets the factory and releases the modules that the loader made for it.
NOX_PLATFORM_API void UnregisterPluginModuleFactory(const noxcore::utility::Guid& inFactoryID);
/// The report of the last scan made for the factory registered under inFactoryID (empty when none was).
NOX_PLATFORM_API PluginScanReport GetPluginScanReport(const noxcore::utility::Guid& inFactoryID);

/// Offers every library in inFolders to inFactory, as registration does, and hands the registered modules to
/// outModules. The caller holds the modules.
NOX_PLATFORM_API PluginScanReport LoadPlugins(const ZEP::InterfaceRef<IPluginModuleFactory>& inFactory,
                                              const std::vector<std::string>& inFolders,
                                              std::vector<ZEP::InterfaceRef<IPluginModule>>& outModules);
} // namespace ML
