#pragma once
// The file-manager suite ("Importer File Manager Suite"), for plug-ins whose files change while they are open: a
// plug-in tells how many files a stream group of its importer now spans, asks the host to look at a path again, and
// asks how often a growing file should be looked at. The C header's section of the suite says what plug-ins may
// rely on.
//
// Threads: the entries run on the plug-in's thread and take no lock. The file-count change runs later on the
// CPU-bound executor, and a refresh on the back end's file-cache executor.
#include "Core/Result.h"
#include "Core/Text.h"
#include "IntakeHub/Export.h"
#include "Plugin/ImporterPlugin.h"

#include <cstdint>

namespace ML
{
/// How many seconds apart growing files are looked at when the preferences name no interval.
constexpr std::int32_t kDefaultGrowingFileRefreshSeconds = 60;

/// The delay with which the suite's RefreshFile has the file cache look at a path.
constexpr std::uint32_t kSuiteRefreshDelayMs = 0;

INTAKEHUB_INSIDE_API const ImporterFileManagerSuite* GetImporterFileManagerSuite();
/// Registers the table under version 2, then version 3; answers the result of the version-3 registration.
INTAKEHUB_INSIDE_API noxcore::Result RegisterFileManagerSuite();

/// Has the back end's file cache refresh what it knows of inPath, on the cache's executor, inDelayMs from now
/// (every medium opened from the path looks at the file again). Throws ZEP::NullInterfaceException without a back
/// end or file cache.
INTAKEHUB_INSIDE_API void RefreshCachedFile(const UTF16String& inPath, std::uint32_t inDelayMs);
} // namespace ML
