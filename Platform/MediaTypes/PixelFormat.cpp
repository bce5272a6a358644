#include "MediaTypes/PixelFormat.h"

#include <algorithm>

namespace noxmediatypes
{
namespace
{
constexpr unsigned char kCustomMarkPlugin = '@';
constexpr unsigned char kCustomMarkPrivate = '_';

/// Order of preference among agreeing formats; a larger score is nearer.
int Nearness(const PixelFormat& inCandidate, PixelFormatProperties inRequested, RenderQuality inQuality)
{
    using namespace PixelProperty;
    int score = 0;
    const PixelFormatProperties requestedDepth = inRequested & kDepthMask;
    if (requestedDepth == kDepthAny)
    {
        const bool wantsFloat = inQuality != kRenderQuality_Unspecified && inQuality >= kRenderQuality_High;
        if ((inCandidate.GetDepth() == kDepth32f) == wantsFloat)
            score += 8;
    }
    else if (inCandidate.GetDepth() == requestedDepth)
        score += 8;
    if ((inRequested & kMatrixMask) == 0 || (inCandidate.properties & inRequested & kMatrixMask) != 0 ||
        (inCandidate.properties & kMatrixMask) == 0)
        score += 4;
    if ((inRequested & kRangeMask) == 0 || (inCandidate.properties & inRequested & kRangeMask) != 0)
        score += 2;
    return score;
}
} // namespace

const std::vector<PixelFormat>& GetStandardPixelFormats()
{
    static const std::vector<PixelFormat> sFormats{kPixelFormat_BGRA_4444_8u, kPixelFormat_BGRA_4444_32f,
                                                   kPixelFormat_YUV_420_Planar_8u_601,
                                                   kPixelFormat_YUV_420_Planar_8u_709};
    return sFormats;
}

bool IsStandardPixelFormat(const PixelFormat& inFormat)
{
    const auto& standard = GetStandardPixelFormats();
    return std::find(standard.begin(), standard.end(), inFormat) != standard.end();
}

bool IsCustomPixelFormat(const PixelFormat& inFormat)
{
    if (inFormat.fourCC == kFourCC_Any || inFormat.fourCC == kFourCC_Invalid)
        return false;
    const auto first = static_cast<unsigned char>(inFormat.fourCC & 0xFF);
    return first == kCustomMarkPlugin || first == kCustomMarkPrivate;
}

ColorMatrix GetColorMatrix(const PixelFormat& inFormat)
{
    if (inFormat.GetLayout() == PixelProperty::kLayoutYUV420Planar &&
        (inFormat.properties & PixelProperty::kMatrixMask) == PixelProperty::kMatrixBT709)
        return ColorMatrix::BT709;
    return ColorMatrix::BT601;
}

PixelFormat SelectNearestSourcePixelFormat(const std::vector<PixelFormat>& inAvailable,
                                           PixelFormatProperties inRequestedProperties, RenderQuality inQuality)
{
    const PixelFormatProperties requestedLayout = inRequestedProperties & PixelProperty::kLayoutMask;
    PixelFormat best = kPixelFormat_Invalid;
    int bestScore = -1;
    for (const PixelFormat& candidate : inAvailable)
    {
        if (IsCustomPixelFormat(candidate) || candidate == kPixelFormat_Invalid || candidate.fourCC == kFourCC_Any)
            continue;
        if (requestedLayout != PixelProperty::kLayoutAny && candidate.GetLayout() != requestedLayout)
            continue;
        const int score = Nearness(candidate, inRequestedProperties, inQuality);
        if (score > bestScore)
        {
            best = candidate;
            bestScore = score;
        }
    }
    return best;
}

PixelFormat SelectNearestPixelFormat(const std::vector<PixelFormat>& inPreferred, const PixelFormat& inFallback,
                                     const std::vector<PixelFormat>& inAvailable, RenderQuality inQuality,
                                     bool inExactOnly)
{
    for (const PixelFormat& preferred : inPreferred)
        if (std::find(inAvailable.begin(), inAvailable.end(), preferred) != inAvailable.end())
            return preferred;
    if (inExactOnly)
        return inFallback;
    if (!inPreferred.empty())
    {
        const PixelFormat nearest =
            SelectNearestSourcePixelFormat(inAvailable, inPreferred.front().properties, inQuality);
        if (nearest != kPixelFormat_Invalid)
            return nearest;
    }
    for (const PixelFormat& available : inAvailable)
        if (IsStandardPixelFormat(available))
            return available;
    return inFallback;
}
} // namespace noxmediatypes
