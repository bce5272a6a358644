#pragma once
// The file-registration suite ("Cinefold File Registration Suite"): a plug-in keeps named values in the dependency
// registry of the read that calls it (BackEnd/PluginDependencyRegistry.h), found by the call's callback instance
// ID. The C header's section of the suite says what plug-ins may rely on.
//
// Threads: the entries run on the plug-in's thread and take no lock; the registry locks itself.
#include "Core/Result.h"
#include "IntakeHub/Export.h"
#include "Plugin/ImporterPlugin.h"

namespace ML
{
INTAKEHUB_INSIDE_API const ImporterFileRegistrationSuite* GetFileRegistrationSuite();
/// Registers the table under version 1 and answers the registration's result.
INTAKEHUB_INSIDE_API noxcore::Result RegisterFileRegistrationSuite();
} // namespace ML
