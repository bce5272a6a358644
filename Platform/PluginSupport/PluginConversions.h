#pragma once
// Conversions between the host's types and the codings of plug-in records. Pure functions; any thread.
#include "Core/Export.h"
#include "Core/Guid.h"
#include "Plugin/ImporterPlugin.h"

namespace ML
{
/// Writes inGuid as plug-in-ID text (36 characters without braces, upper case, zero-terminated).
NOX_PLATFORM_API void GuidToPluginID(const noxcore::utility::Guid& inGuid, CfPluginID& outPluginID);
} // namespace ML
