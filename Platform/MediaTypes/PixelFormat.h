#pragma once
// Pixel formats: a four-character code that names the memory layout, with a property word that says what the
// pixels are (component depth, layout, alpha, colour matrix and range). Two formats are the same format when both
// parts are equal. A property word in a request may leave parts open: layout 0 takes any layout, and several matrix
// or range bits take any of them.
//
// The library's own frames come in three families: BGRA with 8-bit components, BGRA with 32-bit float components
// (0.0 to 1.0) and planar YUV 4:2:0 in video range under the BT.601 or BT.709 matrix. Codes whose first byte is '@'
// or '_' belong to a plug-in: their pixels are opaque to the library (see IsCustomPixelFormat).
//
// Plain values; any thread.
#include "Core/Export.h"
#include "MediaTypes/VideoFrameTypes.h"

#include <compare>
#include <cstdint>
#include <vector>

namespace noxmediatypes
{
/// The four bytes of a code in memory order, the first character in the low byte ("BGRA" reads B first).
constexpr std::uint32_t MakeFourCC(char inA, char inB, char inC, char inD)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(inA)) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(inB)) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(inC)) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(inD)) << 24;
}

using PixelFormatProperties = std::uint32_t;

/// The parts of a property word.
namespace PixelProperty
{
constexpr PixelFormatProperties kDepthMask = 0x0000000F;
constexpr PixelFormatProperties kDepthAny = 0;
constexpr PixelFormatProperties kDepth8u = 1;
constexpr PixelFormatProperties kDepth32f = 3;

constexpr PixelFormatProperties kHasAlpha = 0x00000010;

constexpr PixelFormatProperties kLayoutMask = 0x00000380;
constexpr unsigned kLayoutShift = 7;
constexpr PixelFormatProperties kLayoutAny = 0;
constexpr PixelFormatProperties kLayoutYUV420Planar = 1u << kLayoutShift;
constexpr PixelFormatProperties kLayoutBGRA = 3u << kLayoutShift;

constexpr PixelFormatProperties kMatrixBT601 = 0x00004000;
constexpr PixelFormatProperties kMatrixBT709 = 0x00008000;
constexpr PixelFormatProperties kMatrixMask = kMatrixBT601 | kMatrixBT709;
constexpr PixelFormatProperties kRangeVideo = 0x00010000;
constexpr PixelFormatProperties kRangeFull = 0x00020000;
constexpr PixelFormatProperties kRangeMask = kRangeVideo | kRangeFull;

/// Any matrix and any range: the colour part of a request that takes whatever comes.
constexpr PixelFormatProperties kAnyColor = kMatrixMask | kRangeMask;
} // namespace PixelProperty

/// The matrix between R'G'B' and Y'CbCr.
enum class ColorMatrix : std::uint32_t
{
    BT601,
    BT709
};

/// Video range puts black at 16 and white at 235 (chroma 16 to 240); full range uses 0 to 255.
enum class ColorRange : std::uint32_t
{
    Video,
    Full
};

struct PixelFormat
{
    std::uint32_t fourCC = 0;
    PixelFormatProperties properties = 0;

    constexpr bool operator==(const PixelFormat&) const = default;
    /// By code, then by properties, both unsigned.
    constexpr auto operator<=>(const PixelFormat&) const = default;

    constexpr PixelFormatProperties GetDepth() const { return properties & PixelProperty::kDepthMask; }
    constexpr PixelFormatProperties GetLayout() const { return properties & PixelProperty::kLayoutMask; }
};
static_assert(sizeof(PixelFormat) == 8);

constexpr std::uint32_t kFourCC_Any = 0;
constexpr std::uint32_t kFourCC_Invalid = 0xFFFFFFFF;

/// A request that takes the source's format; its properties may still narrow the choice.
constexpr PixelFormat kPixelFormat_Any{kFourCC_Any, PixelProperty::kAnyColor};
/// No format: the answer of a choice that found nothing.
constexpr PixelFormat kPixelFormat_Invalid{kFourCC_Invalid, 0};

constexpr PixelFormat kPixelFormat_BGRA_4444_8u{MakeFourCC('B', 'G', 'R', 'A'),
                                                PixelProperty::kDepth8u | PixelProperty::kHasAlpha |
                                                    PixelProperty::kLayoutBGRA | PixelProperty::kRangeFull};
constexpr PixelFormat kPixelFormat_BGRA_4444_32f{MakeFourCC('B', 'G', 'R', 'f'),
                                                 PixelProperty::kDepth32f | PixelProperty::kHasAlpha |
                                                     PixelProperty::kLayoutBGRA | PixelProperty::kRangeFull};
constexpr PixelFormat kPixelFormat_YUV_420_Planar_8u_601{MakeFourCC('I', '4', '2', '0'),
                                                         PixelProperty::kDepth8u | PixelProperty::kLayoutYUV420Planar |
                                                             PixelProperty::kMatrixBT601 | PixelProperty::kRangeVideo};
constexpr PixelFormat kPixelFormat_YUV_420_Planar_8u_709{MakeFourCC('H', '4', '2', '0'),
                                                         PixelProperty::kDepth8u | PixelProperty::kLayoutYUV420Planar |
                                                             PixelProperty::kMatrixBT709 | PixelProperty::kRangeVideo};

/// The formats whose pixels the library reads and writes, in the order a choice prefers them.
NOX_PLATFORM_API const std::vector<PixelFormat>& GetStandardPixelFormats();

/// One of GetStandardPixelFormats.
NOX_PLATFORM_API bool IsStandardPixelFormat(const PixelFormat& inFormat);
/// A plug-in's own code (first byte '@' or '_').
NOX_PLATFORM_API bool IsCustomPixelFormat(const PixelFormat& inFormat);

/// The matrix of a YUV format; BT.601 for anything else.
NOX_PLATFORM_API ColorMatrix GetColorMatrix(const PixelFormat& inFormat);

/// Of the formats a source delivers, the one nearest to the requested properties: the layout must agree (or be
/// open in the request); then an agreeing depth, an agreeing matrix and an agreeing range count, in that order. When
/// the request leaves the depth open, high quality prefers float components and lower quality 8-bit ones. Ties go
/// to the source's earlier format. Custom formats are never chosen this way. kPixelFormat_Invalid when nothing
/// agrees.
NOX_PLATFORM_API PixelFormat SelectNearestSourcePixelFormat(const std::vector<PixelFormat>& inAvailable,
                                                            PixelFormatProperties inRequestedProperties,
                                                            RenderQuality inQuality);

/// The first preferred format that is available. Unless inExactOnly, then the available format nearest to the
/// first preferred one (as SelectNearestSourcePixelFormat), else the first available standard format. inFallback
/// when none of these gives a format.
NOX_PLATFORM_API PixelFormat SelectNearestPixelFormat(const std::vector<PixelFormat>& inPreferred,
                                                      const PixelFormat& inFallback,
                                                      const std::vector<PixelFormat>& inAvailable,
                                                      RenderQuality inQuality, bool inExactOnly);
} // namespace noxmediatypes
