/*
 * Translates frame formats and render qualities between the back end's coding and the plug-ins'
 * coding. The two descriptor functions work field by field and hand the pixel format, field type
 * and quality to helpers, while size and ratio pass through as numbers. A round trip can lose
 * detail, because values without a counterpart fall back to a general one. Nothing here keeps
 * state.
 */
#include "PluginSupport/FrameDescriptor.h"

#include "PluginSupport/PluginConversions.h"
#include "VideoFrame/CPix.h"

namespace ML
{
namespace
{
// Unspecified is caught first and gets the descriptor's own code; the other types take the general
// conversion.
std::int32_t BEToSDKDescriptorFieldType(noxmediatypes::FieldType inFieldType)
{
    return inFieldType == noxmediatypes::kFieldType_Unspecified ? kImpFieldTypeUnspecified
                                                                : BEToSDKFieldType(inFieldType);
}

noxmediatypes::FieldType SDKToBEDescriptorFieldType(std::int32_t inFieldType)
{
    switch (inFieldType)
    {
    case kImpFieldTypeProgressive:
        return noxmediatypes::kFieldType_Progressive;
    case kImpFieldTypeUpperFirst:
        return noxmediatypes::kFieldType_UpperFirst;
    case kImpFieldTypeLowerFirst:
        return noxmediatypes::kFieldType_LowerFirst;
    case kImpFieldTypeUnspecified:
        return noxmediatypes::kFieldType_Unspecified;
    // A code outside the four becomes unknown, not unspecified, so a bad value is not mistaken for
    // a field type left open.
    default:
        return noxmediatypes::kFieldType_Unknown;
    }
}
} // namespace

std::uint32_t RequestedSDKPixelFormat(const noxmediatypes::PixelFormat& inFormat)
{
    if (inFormat == noxmediatypes::kPixelFormat_Any)
        return kImpPixelFormatAny;
    // A format without a code widens the request to any format, so the caller may be given a
    // format other than the one it named.
    const VF::CfPixelFormat code = VF::BEToSDKPixelFormat(inFormat);
    return code == VF::kSDKPixelFormat_Invalid ? kImpPixelFormatAny : code;
}

// Only the size of the frame rectangle is carried over, not its position: a rectangle from 10 to
// 110 across gives width 100 and comes back as 0 to 100.
ImporterClipFrameDescriptor BEFrameFormatToSDKClipFrameDescriptor(const BE::FrameFormat& inFormat)
{
    return ImporterClipFrameDescriptor{
        .pixelFormat = RequestedSDKPixelFormat(inFormat.mPixelFormat),
        .width = inFormat.mFrameRect.Width(),
        .height = inFormat.mFrameRect.Height(),
        .pixelAspectNum = inFormat.mPixelAspectRatio.GetNumerator(),
        .pixelAspectDen = inFormat.mPixelAspectRatio.GetDenominator(),
        .fieldType = BEToSDKDescriptorFieldType(inFormat.mFieldType),
        .renderQuality = BEToSDKRenderQuality(inFormat.mRenderQuality),
    };
}

BE::FrameFormat SDKClipFrameDescriptorToBEFrameFormat(const ImporterClipFrameDescriptor& inDescriptor)
{
    return BE::FrameFormat{
        .mPixelFormat = VF::SDKToBEPixelFormat(inDescriptor.pixelFormat),
        .mFrameRect = {0, 0, inDescriptor.width, inDescriptor.height},
        .mPixelAspectRatio = {inDescriptor.pixelAspectNum, inDescriptor.pixelAspectDen},
        .mFieldType = SDKToBEDescriptorFieldType(inDescriptor.fieldType),
        .mRenderQuality = SDKToBERenderQuality(inDescriptor.renderQuality),
    };
}

std::int32_t BEToSDKRenderQuality(noxmediatypes::RenderQuality inQuality)
{
    switch (inQuality)
    {
    case noxmediatypes::kRenderQuality_Unspecified:
        return kImpRenderQualityUnspecified;
    case noxmediatypes::kRenderQuality_Low:
        return kImpRenderQualityLow;
    case noxmediatypes::kRenderQuality_Medium:
        return kImpRenderQualityMedium;
    case noxmediatypes::kRenderQuality_High:
        return kImpRenderQualityHigh;
    case noxmediatypes::kRenderQuality_Maximum:
        return kImpRenderQualityMaximum;
    // Draft has no case of its own and shares this branch with unlisted values, so a quality added
    // to the library turns into draft until it gets a case here and in the reverse function.
    default:
        return kImpRenderQualityDraft;
    }
}

noxmediatypes::RenderQuality SDKToBERenderQuality(std::int32_t inQuality)
{
    switch (inQuality)
    {
    case kImpRenderQualityUnspecified:
        return noxmediatypes::kRenderQuality_Unspecified;
    case kImpRenderQualityLow:
        return noxmediatypes::kRenderQuality_Low;
    case kImpRenderQualityMedium:
        return noxmediatypes::kRenderQuality_Medium;
    case kImpRenderQualityHigh:
        return noxmediatypes::kRenderQuality_High;
    case kImpRenderQualityMaximum:
        return noxmediatypes::kRenderQuality_Maximum;
    // Draft itself also arrives here, which makes the round trip of the listed qualities and draft
    // exact.
    default:
        return noxmediatypes::kRenderQuality_Draft;
    }
}
} // namespace ML
