#pragma once
// Conversions between the host's types and the codings of plug-in records. Pure functions; any thread.
#include "Core/Export.h"
#include "Core/Guid.h"
#include "MediaTypes/FrameRate.h"
#include "Plugin/ImporterPlugin.h"

namespace ML
{
/// Writes inGuid as plug-in-ID text (36 characters without braces, upper case, zero-terminated).
NOX_PLATFORM_API void GuidToPluginID(const noxcore::utility::Guid& inGuid, CfPluginID& outPluginID);

/// A frame rate as a time record {0, time scale, sample size}: the exact ratio when both fit in 32 bits (30000 and
/// 1001 for NTSC), else the nearest one that does. No rate gives {0, 0, 0}.
NOX_PLATFORM_API TDB_TimeRecord ConvertFrameRateToTDB(noxmediatypes::FrameRate inRate);
/// The frame rate of a time record, rounded to the nearest tick; a scale or sample size that is not positive gives
/// no rate.
NOX_PLATFORM_API noxmediatypes::FrameRate ConvertTDBToFrameRate(const TDB_TimeRecord& inRecord);
} // namespace ML
