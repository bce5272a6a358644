#include "MediaTypes/PixelAspectRatio.h"

#include <cstdio>
#include <numeric>
#include <string>

namespace noxmediatypes
{
void PixelAspectRatio::SetValue(std::int32_t inNumerator, std::int32_t inDenominator)
{
    if (inDenominator == 0 || inNumerator <= 0 || inDenominator < 0)
    {
        *this = kPixelAspectRatio_Unknown;
        return;
    }
    const std::int32_t divisor = std::gcd(inNumerator, inDenominator);
    mNumerator = inNumerator / divisor;
    mDenominator = inDenominator / divisor;
}

UTF16String PixelAspectRatio::GetDisplayString() const
{
    if (*this == kPixelAspectRatio_Any)
        return u"Any";
    if (!IsValid())
        return u"Unknown";
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", AsDouble());
    std::string shown(text);
    // Trailing zeros go, but one digit stays after the point: "1.0", "0.9091", "1.5".
    while (shown.size() > 1 && shown.back() == '0' && shown[shown.size() - 2] != '.')
        shown.pop_back();
    return noxcore::utility::AsciiToUTF16(shown);
}

bool PixelAspectRatio::operator==(const PixelAspectRatio& inOther) const
{
    if (!IsValid() || !inOther.IsValid())
        return mNumerator == inOther.mNumerator && mDenominator == inOther.mDenominator;
    return static_cast<std::int64_t>(mNumerator) * inOther.mDenominator ==
           static_cast<std::int64_t>(inOther.mNumerator) * mDenominator;
}
} // namespace noxmediatypes
