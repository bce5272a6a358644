#pragma once
// The frame suites that plug-ins reach through the suite record:
// - the frame-handle suite ("Cinefold CPix Suite", VF::GetCPixSuite), through which a plug-in makes and frees frames;
// - the frame-cache suite ("Cinefold CPix Cache Suite"), through which it keeps decoded frames in the caches of the
//   importer that its callback instance ID names (ML::Importer's frame-cache entry points) and, under Guids of its
//   own, in the shared frame cache (VF::SharedVideoFrameCache).
// The C header's CPixCacheSuite section says what plug-ins may rely on; the suites keep no state of their own and
// nothing of the handles they give out.
//
// Threads: the entries run on whatever thread the plug-in calls from and take no lock of their own; the importer's
// entry points and the caches do their own locking.
#include "Core/Result.h"
#include "IntakeHub/Export.h"
#include "MediaTypes/VideoFrameTypes.h"
#include "Plugin/ImporterPlugin.h"

#include <cstdint>

namespace ML
{
/// The table of version 1.
INTAKEHUB_INSIDE_API const CPixCacheSuiteV1* GetCPixCacheSuiteV1();
/// The table of versions 2 to 6.
INTAKEHUB_INSIDE_API const CPixCacheSuite* GetCPixCacheSuite();

/// Registers the version-1 table, then the later table under versions 2 to 6 in that order; answers the result of
/// the version-6 registration (the earlier ones are not looked at).
INTAKEHUB_INSIDE_API noxcore::Result RegisterCPixCacheSuite();
/// Registers the frame-handle suite under kCPixSuiteName and kCPixSuiteVersion.
INTAKEHUB_INSIDE_API noxcore::Result RegisterCPixSuite();

/// The library's render quality for a plug-in's kImpRenderQuality* value; a value without a name is draft.
INTAKEHUB_INSIDE_API noxmediatypes::RenderQuality MapPluginRenderQuality(std::int32_t inQuality);
} // namespace ML
