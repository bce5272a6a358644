#pragma once
// The shape of one pixel as width / height (10/11 for NTSC DV, 1/1 square). Two reserved values say what is not a
// ratio: kPixelAspectRatio_Unknown (nothing known yet) and kPixelAspectRatio_Any (a request that takes whatever the
// source has). Its 8 bytes (numerator, then denominator, 32-bit each) are what identifiers hash.
//
// Plain value; any thread.
#include "Core/Export.h"
#include "Core/Text.h"

#include <cstdint>

namespace noxmediatypes
{
class PixelAspectRatio
{
public:
    constexpr PixelAspectRatio() = default;
    constexpr PixelAspectRatio(std::int32_t inNumerator, std::int32_t inDenominator)
        : mNumerator(inNumerator), mDenominator(inDenominator)
    {
    }

    /// Stores the ratio reduced to lowest terms; a denominator of 0 makes it unknown.
    NOX_PLATFORM_API void SetValue(std::int32_t inNumerator, std::int32_t inDenominator);

    constexpr std::int32_t GetNumerator() const { return mNumerator; }
    constexpr std::int32_t GetDenominator() const { return mDenominator; }
    /// A real ratio: positive numerator and denominator.
    constexpr bool IsValid() const { return mNumerator > 0 && mDenominator > 0; }
    /// 0.0 when not valid.
    constexpr double AsDouble() const
    {
        return IsValid() ? static_cast<double>(mNumerator) / static_cast<double>(mDenominator) : 0.0;
    }

    /// "1.0", "0.9091", "Unknown", "Any".
    NOX_PLATFORM_API UTF16String GetDisplayString() const;

    /// Equal when they stand for the same ratio (20/22 equals 10/11); the reserved values equal only themselves.
    NOX_PLATFORM_API bool operator==(const PixelAspectRatio& inOther) const;

private:
    std::int32_t mNumerator = 0;
    std::int32_t mDenominator = 0;
};
static_assert(sizeof(PixelAspectRatio) == 8);

constexpr PixelAspectRatio kPixelAspectRatio_Unknown{0, 0};
constexpr PixelAspectRatio kPixelAspectRatio_Any{-1, -1};
constexpr PixelAspectRatio kPixelAspectRatio_Square{1, 1};
constexpr PixelAspectRatio kPixelAspectRatio_NTSC_DV{10, 11};
constexpr PixelAspectRatio kPixelAspectRatio_NTSC_Widescreen{40, 33};
constexpr PixelAspectRatio kPixelAspectRatio_PAL_DV{59, 54};
constexpr PixelAspectRatio kPixelAspectRatio_PAL_Widescreen{118, 81};
constexpr PixelAspectRatio kPixelAspectRatio_Anamorphic{2, 1};
constexpr PixelAspectRatio kPixelAspectRatio_HDAnamorphic1080{4, 3};
} // namespace noxmediatypes
