/*
 * Writes a decoded FFmpeg picture into a frame whose memory the caller supplies. Convert chooses
 * the route by the target's pixel format: a plain plane copy, one libswscale pass straight into
 * the target, or a pass into 8-bit scratch rows that are then widened to float. Scale does the
 * libswscale work with a context it keeps for the next picture, together with the colour settings
 * last applied. Context, settings and scratch rows outlive a call, so calls on one converter must
 * not overlap.
 */
#include "FrameConverter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace FFmpegImporter
{
namespace
{
/// Rows of the scratch frame start on this boundary, as the host's rows do.
constexpr std::size_t kRowAlignment = 64;
// Maps bytes to the range 0 to 1: 0 gives 0.0, 255 gives 1.0 and 51 about 0.2.
constexpr float kByteToUnit = 1.0F / 255.0F;

bool IsCodedAsRGB(const VideoFacts& inVideo)
{
    const AVPixFmtDescriptor* pixels = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(inVideo.mNativeFormat));
    // Alpha counts as RGB here even for YUV with alpha, because the three-plane YUV frames have no
    // place for it and BGRA does. An unknown pixel format has no descriptor and counts as YUV.
    return pixels != nullptr && (pixels->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_ALPHA)) != 0;
}

std::uint32_t YUVCodeOf(const VideoFacts& inVideo)
{
    return inVideo.mIsBT709 ? kPixelCodeYUV709 : kPixelCodeYUV601;
}

/// libswscale's matrix of a picture: its own, else the stream's.
int MatrixOf(const AVFrame& inPicture, const VideoFacts& inVideo)
{
    switch (inPicture.colorspace)
    {
    case AVCOL_SPC_UNSPECIFIED:
    case AVCOL_SPC_RESERVED:
        return inVideo.mIsBT709 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    default:
        // Passed on unchanged, because libswscale numbers its matrices like FFmpeg's colour
        // spaces: BT.709 is 1 in both.
        return inPicture.colorspace;
    }
}

bool IsFullRange(const AVFrame& inPicture, const VideoFacts& inVideo)
{
    // A range stated by the picture wins over the stream's; the stream answers just for silent
    // pictures.
    if (inPicture.color_range == AVCOL_RANGE_UNSPECIFIED)
        return inVideo.mIsFullRange;
    return inPicture.color_range == AVCOL_RANGE_JPEG;
}

/// The picture is the host's YUV as it stands: planar 4:2:0, 8 bits, video range.
bool IsHostYUV(const AVFrame& inPicture, const VideoFacts& inVideo)
{
    return inPicture.format == AV_PIX_FMT_YUV420P && !IsFullRange(inPicture, inVideo);
}

void CopyPlanes(const AVFrame& inPicture, const ImpCPix& inTarget)
{
    for (std::uint32_t plane = 0; plane < 3; ++plane)
    {
        // Chroma planes have half the size, rounded up so that an odd last column or row keeps its
        // colour: a width of 5 has 3 chroma samples.
        const int width = plane == 0 ? inTarget.width : (inTarget.width + 1) / 2;
        const int height = plane == 0 ? inTarget.height : (inTarget.height + 1) / 2;
        // Source and target rows may be padded differently, so rows are copied one by one with
        // both strides.
        av_image_copy_plane(reinterpret_cast<std::uint8_t*>(inTarget.planeAddress[plane]),
                            inTarget.planeRowBytes[plane], inPicture.data[plane], inPicture.linesize[plane], width,
                            height);
    }
}
} // namespace

std::vector<std::uint32_t> DeliveredPixelCodes(const VideoFacts& inVideo)
{
    // The order is a contract: the first code is the one ChooseCode falls back to when the host
    // asks for a format that is not in the list.
    if (IsCodedAsRGB(inVideo))
        return {kPixelCodeBGRA, kPixelCodeBGRAFloat, YUVCodeOf(inVideo)};
    return {YUVCodeOf(inVideo), kPixelCodeBGRA, kPixelCodeBGRAFloat};
}

FrameConverter::~FrameConverter()
{
    // Null for a converter that has not scaled anything yet, which sws_freeContext accepts.
    sws_freeContext(mContext);
}

std::int32_t FrameConverter::Convert(const AVFrame& inPicture, const VideoFacts& inVideo, const ImpCPix& inTarget)
{
    std::uint8_t* planes[3] = {};
    int rowBytes[3] = {};
    // Planes the target does not have stay null with a row size of 0; a BGRA frame fills just the
    // first slot.
    for (std::uint32_t plane = 0; plane < 3 && plane < inTarget.planeCount; ++plane)
    {
        planes[plane] = reinterpret_cast<std::uint8_t*>(inTarget.planeAddress[plane]);
        rowBytes[plane] = inTarget.planeRowBytes[plane];
    }
    // A frame without a first plane has nothing to draw into.
    if (planes[0] == nullptr)
        return kImpErrUnsupported;
    const bool sameSize = inTarget.width == inPicture.width && inTarget.height == inPicture.height;
    switch (inTarget.pixelFormat)
    {
    case kPixelCodeYUV601:
    case kPixelCodeYUV709:
        // Y, U and V each need a plane of their own.
        if (inTarget.planeCount < 3)
            return kImpErrUnsupported;
        if (sameSize && IsHostYUV(inPicture, inVideo))
        {
            CopyPlanes(inPicture, inTarget);
            return kImpErrNone;
        }
        // The target's matrix follows the requested pixel code and not the stream, so a BT.601
        // stream scaled into a BT.709 frame has its colours converted.
        return Scale(inPicture, inVideo, AV_PIX_FMT_YUV420P, inTarget.pixelFormat == kPixelCodeYUV709, planes, rowBytes,
                     inTarget.width, inTarget.height);
    case kPixelCodeBGRA:
        return Scale(inPicture, inVideo, AV_PIX_FMT_BGRA, inVideo.mIsBT709, planes, rowBytes, inTarget.width,
                     inTarget.height);
    case kPixelCodeBGRAFloat:
    {
        // Rounds the row up to the next multiple of 64 bytes: a width of 100 needs 400 bytes and
        // gets (400 + 63) / 64 * 64 = 448.
        const std::size_t scratchRowBytes =
            (static_cast<std::size_t>(inTarget.width) * 4 + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
        // The vector keeps its capacity, so further frames of the same size need no new
        // allocation.
        mScratch.resize(scratchRowBytes * static_cast<std::size_t>(inTarget.height));
        std::uint8_t* scratch[3] = {mScratch.data(), nullptr, nullptr};
        const int scratchRows[3] = {static_cast<int>(scratchRowBytes), 0, 0};
        if (const std::int32_t result = Scale(inPicture, inVideo, AV_PIX_FMT_BGRA, inVideo.mIsBT709, scratch,
                                              scratchRows, inTarget.width, inTarget.height);
            result != kImpErrNone)
            return result;
        for (std::int32_t row = 0; row < inTarget.height; ++row)
        {
            const std::uint8_t* from = mScratch.data() + scratchRowBytes * static_cast<std::size_t>(row);
            // Row sizes are in bytes, so the row is found on the byte pointer before the cast to
            // float.
            auto* to = reinterpret_cast<float*>(planes[0] + static_cast<std::ptrdiff_t>(rowBytes[0]) * row);
            // Four values a pixel, in unchanged order: blue, green, red, alpha.
            for (std::int32_t value = 0; value < inTarget.width * 4; ++value)
                to[value] = static_cast<float>(from[value]) * kByteToUnit;
        }
        return kImpErrNone;
    }
    default:
        return kImpErrUnsupported;
    }
}

std::int32_t FrameConverter::Scale(const AVFrame& inPicture, const VideoFacts& inVideo, int inFormat, bool inIsBT709,
                                   std::uint8_t* const inPlanes[3], const int inRowBytes[3], std::int32_t inWidth,
                                   std::int32_t inHeight)
{
    // Bicubic, as FFmpeg's own tools scale; pictures of one size convert without scaling whatever the flags.
    SwsContext* context = sws_getCachedContext(
        mContext, inPicture.width, inPicture.height, static_cast<AVPixelFormat>(inPicture.format), inWidth, inHeight,
        static_cast<AVPixelFormat>(inFormat), SWS_BICUBIC, nullptr, nullptr, nullptr);
    // The cached context is freed when another one replaces it.
    const bool isNew = context != mContext;
    // Stored before the null check: the old context may already be freed, and the destructor must
    // not free it a second time.
    mContext = context;
    if (!context)
        return kImpErrOutOfMemory;
    // Source matrix, source range, target matrix, target range. BGRA is written in full range (1),
    // YUV in video range (0).
    const int details[4] = {MatrixOf(inPicture, inVideo), IsFullRange(inPicture, inVideo) ? 1 : 0,
                            inIsBT709 ? SWS_CS_ITU709 : SWS_CS_ITU601, inFormat == AV_PIX_FMT_BGRA ? 1 : 0};
    if (isNew || !std::equal(std::begin(details), std::end(details), std::begin(mDetails)))
    {
        // Contrast and saturation are 16.16 fixed point, so 1 << 16 is 1.0; with a brightness of 0
        // the picture is left unadjusted.
        constexpr int kUnity = 1 << 16;
        sws_setColorspaceDetails(context, sws_getCoefficients(details[0]), details[1], sws_getCoefficients(details[2]),
                                 details[3], 0, kUnity, kUnity);
        std::copy(std::begin(details), std::end(details), std::begin(mDetails));
    }
    const int scaled =
        sws_scale(mContext, inPicture.data, inPicture.linesize, 0, inPicture.height, inPlanes, inRowBytes);
    // sws_scale answers with the number of rows written, so zero counts as a failure just like a
    // negative error.
    return scaled > 0 ? kImpErrNone : kImpErrOutOfMemory;
}
} // namespace FFmpegImporter
