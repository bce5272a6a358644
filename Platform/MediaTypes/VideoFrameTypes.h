#pragma once
// Small value types that describe a video picture beside its pixel format: the order of its fields, what its alpha
// channel means, and the quality at which it is to be rendered. They are stored and hashed as 32-bit values, so each
// is a plain unsigned number with named constants.
//
// Plain values; any thread.
#include <cstdint>

namespace noxmediatypes
{
/// Field order of a picture.
using FieldType = std::uint32_t;
constexpr FieldType kFieldType_Progressive = 0;
constexpr FieldType kFieldType_UpperFirst = 1;
constexpr FieldType kFieldType_LowerFirst = 2;
constexpr FieldType kFieldType_Unknown = 3;
/// In a request: whatever the source has.
constexpr FieldType kFieldType_Unspecified = 4;

/// Meaning of a picture's alpha channel.
using AlphaChannel = std::uint32_t;
constexpr AlphaChannel kAlphaChannel_None = 0;
constexpr AlphaChannel kAlphaChannel_Straight = 1;
constexpr AlphaChannel kAlphaChannel_Premultiplied = 2;
/// An alpha channel is present but carries nothing.
constexpr AlphaChannel kAlphaChannel_Ignore = 3;

/// Quality of a render; higher is better. A reduced-size frame is made at draft quality, a native one at high.
using RenderQuality = std::uint32_t;
constexpr RenderQuality kRenderQuality_Unspecified = 0xFFFFFFFF;
constexpr RenderQuality kRenderQuality_Draft = 1;
constexpr RenderQuality kRenderQuality_Low = 2;
constexpr RenderQuality kRenderQuality_Medium = 3;
constexpr RenderQuality kRenderQuality_High = 4;
constexpr RenderQuality kRenderQuality_Maximum = 5;

/// True for the qualities at which filtering and precision matter (medium and above; unspecified is not).
constexpr bool IsFilteredQuality(RenderQuality inQuality)
{
    return static_cast<std::int32_t>(inQuality) >= static_cast<std::int32_t>(kRenderQuality_Medium);
}
} // namespace noxmediatypes
