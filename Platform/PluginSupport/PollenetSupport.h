#pragma once
// Suite support: the suites that the host offers plug-ins, and the suite record through which plug-ins reach
// them, plug-in memory and SDK strings.
//
// A suite is a table of functions registered under a name and a version; a plug-in acquires it through the suite
// record and releases it when done. Registrations last for the process: shutting suite support down leaves them
// in place, so that a host started again offers the same suites. Any thread may call.
#include "Core/Export.h"
#include "Core/Result.h"
#include "Plugin/ImporterPlugin.h"

#include <cstdint>
#include <string>

namespace ML
{
/// The one suite record of the process; its address never changes.
NOX_PLATFORM_API PluginSuiteRecord* GetPluginSuitePtr();

namespace PollenetSupport
{
/// Called on every start and shutdown of the host; they count the calls and answer 0.
NOX_PLATFORM_API noxcore::Result Initialize();
NOX_PLATFORM_API noxcore::Result Shutdown();

/// Registers inFunctions (which the caller keeps alive for the process) under inName and inVersion. Registering
/// a known name and version again replaces its table. An empty name or a null table is noxcore::kResultInvalidArgument.
NOX_PLATFORM_API noxcore::Result RegisterSuite(const std::string& inName, std::int32_t inVersion,
                                               const void* inFunctions);
/// How many acquisitions of the suite are not yet released (for diagnostics and tests).
NOX_PLATFORM_API std::int32_t GetSuiteAcquireCount(const std::string& inName, std::int32_t inVersion);
} // namespace PollenetSupport
} // namespace ML
