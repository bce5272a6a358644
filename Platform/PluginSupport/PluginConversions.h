#pragma once
// Conversions between the host's types and the codings of plug-in records. Pure functions; any thread.
#include "Core/Export.h"
#include "Core/Guid.h"
#include "MediaTypes/FrameRate.h"
#include "MediaTypes/VideoFrameTypes.h"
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

/// A field type in the plug-in coding (kImpFieldType*); any type but progressive, upper or lower first is
/// kImpFieldTypeUnknown.
NOX_PLATFORM_API std::int8_t BEToSDKFieldType(noxmediatypes::FieldType inFieldType);
/// An alpha type with its matte colour (0x00BBGGRR) in the plug-in coding (kImpAlpha*): premultiplied over black or
/// over white has a kind of its own, over any other colour it is kImpAlphaPremultipliedMatte (the record then
/// carries the colour). An unknown type is kImpAlphaNone.
NOX_PLATFORM_API std::uint8_t BEToSDKAlphaType(noxmediatypes::AlphaChannel inAlpha, std::uint32_t inMatteColor);
} // namespace ML
