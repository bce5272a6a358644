#include "PluginSupport/PluginConversions.h"

#include <cstring>
#include <limits>
#include <numeric>

namespace ML
{
void GuidToPluginID(const noxcore::utility::Guid& inGuid, CfPluginID& outPluginID)
{
    const std::string text = inGuid.AsString(false);
    static_assert(sizeof(CfPluginID) == 37);
    std::memset(outPluginID, 0, sizeof(CfPluginID));
    std::memcpy(outPluginID, text.data(), std::min(text.size(), sizeof(CfPluginID) - 1));
}

TDB_TimeRecord ConvertFrameRateToTDB(noxmediatypes::FrameRate inRate)
{
    if (inRate.IsZero())
        return TDB_TimeRecord{0, 0, 0};
    constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max();
    // Frames per second = scale / sample size = ticks per second / ticks per frame.
    std::int64_t sampleSize = inRate.GetTicksPerFrame();
    std::int64_t scale = noxmediatypes::kTicksPerSecond;
    const std::int64_t divisor = std::gcd(sampleSize, scale);
    sampleSize /= divisor;
    scale /= divisor;
    if (scale > kLimit || sampleSize > kLimit)
    {
        // Keep the larger of the two just inside 32 bits and round the other to match.
        const std::int64_t larger = std::max(scale, sampleSize);
        const __int128 newScale = (static_cast<__int128>(scale) * kLimit + larger / 2) / larger;
        const __int128 newSampleSize = (static_cast<__int128>(sampleSize) * kLimit + larger / 2) / larger;
        scale = std::max<std::int64_t>(1, static_cast<std::int64_t>(newScale));
        sampleSize = std::max<std::int64_t>(1, static_cast<std::int64_t>(newSampleSize));
    }
    return TDB_TimeRecord{0, static_cast<std::int32_t>(scale), static_cast<std::int32_t>(sampleSize)};
}

noxmediatypes::FrameRate ConvertTDBToFrameRate(const TDB_TimeRecord& inRecord)
{
    if (inRecord.scale <= 0 || inRecord.sampleSize <= 0)
        return noxmediatypes::kFrameRate_Zero;
    const __int128 ticks =
        (static_cast<__int128>(noxmediatypes::kTicksPerSecond) * inRecord.sampleSize * 2 + inRecord.scale) /
        (2 * static_cast<__int128>(inRecord.scale));
    if (ticks <= 0 || ticks >= std::numeric_limits<std::int64_t>::max())
        return noxmediatypes::kFrameRate_Zero;
    return noxmediatypes::FrameRate(static_cast<std::int64_t>(ticks));
}
std::int8_t BEToSDKFieldType(noxmediatypes::FieldType inFieldType)
{
    switch (inFieldType)
    {
    case noxmediatypes::kFieldType_Progressive:
        return kImpFieldTypeProgressive;
    case noxmediatypes::kFieldType_UpperFirst:
        return kImpFieldTypeUpperFirst;
    case noxmediatypes::kFieldType_LowerFirst:
        return kImpFieldTypeLowerFirst;
    default:
        return kImpFieldTypeUnknown;
    }
}

std::uint8_t BEToSDKAlphaType(noxmediatypes::AlphaChannel inAlpha, std::uint32_t inMatteColor)
{
    constexpr std::uint32_t kBlack = 0x000000;
    constexpr std::uint32_t kWhite = 0xFFFFFF;
    switch (inAlpha)
    {
    case noxmediatypes::kAlphaChannel_Straight:
        return kImpAlphaStraight;
    case noxmediatypes::kAlphaChannel_Premultiplied:
        if ((inMatteColor & kWhite) == kBlack)
            return kImpAlphaPremultipliedBlack;
        if ((inMatteColor & kWhite) == kWhite)
            return kImpAlphaPremultipliedWhite;
        return kImpAlphaPremultipliedMatte;
    case noxmediatypes::kAlphaChannel_Ignore:
        return kImpAlphaIgnore;
    default:
        return kImpAlphaNone;
    }
}
} // namespace ML
