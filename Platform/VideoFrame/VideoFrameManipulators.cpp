#include "VideoFrame/VideoFrameManipulators.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace VF::VideoFrameManipulators
{
namespace
{
using noxmediatypes::PixelFormat;
namespace Prop = noxmediatypes::PixelProperty;

constexpr std::uint8_t kOpaque8 = 255;

/// One plane of a region of a frame.
struct PlaneView
{
    std::byte* data = nullptr;
    std::ptrdiff_t rowBytes = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    std::uint8_t* Row8(std::int32_t inY) const { return reinterpret_cast<std::uint8_t*>(data + inY * rowBytes); }
    float* RowF(std::int32_t inY) const { return reinterpret_cast<float*>(data + inY * rowBytes); }
};

/// A region of a frame: its format, size and planes.
struct Image
{
    PixelFormat format;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t planeCount = 0;
    std::array<PlaneView, 3> planes;
    std::int32_t bytesPerPixel = 0; // of the first plane
};

bool IsYUV(const PixelFormat& inFormat)
{
    return inFormat.GetLayout() == Prop::kLayoutYUV420Planar;
}

bool Contains(const MF::VideoFrameRect& inOuter, const MF::VideoFrameRect& inInner)
{
    return !inInner.IsEmpty() && inInner.left >= inOuter.left && inInner.top >= inOuter.top &&
           inInner.right <= inOuter.right && inInner.bottom <= inOuter.bottom;
}

/// The planes of inRect of a frame; kResultBadRect when the rectangle does not fit the frame or its format.
Result ImageOf(const FrameRef& inFrame, const MF::VideoFrameRect& inRect, Image& outImage)
{
    const ZEP::InterfaceRef<IVideoFramePlanes> planes(inFrame);
    if (!planes)
        return kResultUnsupportedPixelFormat;
    if (!Contains(inFrame->GetBounds(), inRect))
        return kResultBadRect;
    outImage.format = inFrame->GetPixelFormat();
    outImage.width = inRect.Width();
    outImage.height = inRect.Height();
    outImage.planeCount = std::min<std::uint32_t>(planes->GetPlaneCount(), 3);
    const std::int32_t fullWidth = inFrame->GetBounds().Width();
    outImage.bytesPerPixel = fullWidth > 0 ? static_cast<std::int32_t>(planes->GetRowBytes(0) / fullWidth) : 0;
    if (outImage.format == MF::kPixelFormat_BGRA_4444_8u)
        outImage.bytesPerPixel = 4;
    else if (outImage.format == MF::kPixelFormat_BGRA_4444_32f)
        outImage.bytesPerPixel = 16;
    else if (IsYUV(outImage.format))
        outImage.bytesPerPixel = 1;
    else
        outImage.bytesPerPixel = kCustomFormatBytesPerPixel;
    const bool subsampled = IsYUV(outImage.format);
    if (subsampled && (inRect.left % 2 != 0 || inRect.top % 2 != 0))
        return kResultBadRect;
    for (std::uint32_t index = 0; index < outImage.planeCount; ++index)
    {
        const bool chroma = subsampled && index > 0;
        const std::int32_t left = chroma ? inRect.left / 2 : inRect.left;
        const std::int32_t top = chroma ? inRect.top / 2 : inRect.top;
        const std::int32_t pixelBytes = index == 0 ? outImage.bytesPerPixel : 1;
        PlaneView& view = outImage.planes[index];
        view.rowBytes = planes->GetRowBytes(index);
        view.data = planes->GetPlaneAddress(index) + top * view.rowBytes + left * pixelBytes;
        view.width = chroma ? (outImage.width + 1) / 2 : outImage.width;
        view.height = chroma ? (outImage.height + 1) / 2 : outImage.height;
    }
    return noxcore::kResultSuccess;
}

void CopyPlaneRows(const PlaneView& inSource, const PlaneView& inDestination, std::int32_t inRowBytes)
{
    for (std::int32_t y = 0; y < inSource.height; ++y)
        std::memcpy(inDestination.data + y * inDestination.rowBytes, inSource.data + y * inSource.rowBytes,
                    static_cast<std::size_t>(inRowBytes));
}

// ---- conversions between formats, same size --------------------------------------------------------------------

struct MatrixCoefficients
{
    double kr;
    double kb;
};

MatrixCoefficients CoefficientsOf(noxmediatypes::ColorMatrix inMatrix)
{
    return inMatrix == noxmediatypes::ColorMatrix::BT709 ? MatrixCoefficients{0.2126, 0.0722}
                                                         : MatrixCoefficients{0.299, 0.114};
}

std::uint8_t ClampToByte(double inValue)
{
    return static_cast<std::uint8_t>(std::clamp(std::lround(inValue), 0L, 255L));
}

/// The matrix from video-range Y'CbCr to R'G'B' in 13-bit fixed point: small enough that a sample times a
/// coefficient fits 16-bit lanes, fine enough that a pixel is within 0.03 of its exact value before rounding.
/// Done here rather than by libyuv, whose 6-bit tables cap the blue coefficient at 2.0 and so miss BT.709's 2.1124
/// by up to thirteen levels.
struct YUVToRGBCoefficients
{
    static constexpr int kFractionBits = 13;
    // Rounds to nearest once the fraction is shifted out.
    static constexpr std::int32_t kHalf = 1 << (kFractionBits - 1);

    std::int16_t luma = 0; // per level of Y - 16
    std::int16_t crToR = 0;
    std::int16_t cbToB = 0;
    std::int16_t cbToG = 0;
    std::int16_t crToG = 0;

    explicit YUVToRGBCoefficients(MatrixCoefficients inMatrix)
    {
        const double one = 1 << kFractionBits;
        const double kg = 1.0 - inMatrix.kr - inMatrix.kb;
        const double chromaScale = 255.0 / 224.0;
        const double crR = 2.0 * (1.0 - inMatrix.kr) * chromaScale;
        const double cbB = 2.0 * (1.0 - inMatrix.kb) * chromaScale;
        const auto fixed = [&](double inValue) { return static_cast<std::int16_t>(std::lround(inValue * one)); };
        luma = fixed(255.0 / 219.0);
        crToR = fixed(crR);
        cbToB = fixed(cbB);
        cbToG = fixed(-cbB * inMatrix.kb / kg);
        crToG = fixed(-crR * inMatrix.kr / kg);
    }

    static std::uint8_t ToByte(std::int32_t inFixed)
    {
        return static_cast<std::uint8_t>(std::clamp((inFixed + kHalf) >> kFractionBits, 0, 255));
    }

    /// One pixel, B, G, R, A; the vector loop below computes exactly this.
    void Pixel(std::uint8_t inY, std::uint8_t inCb, std::uint8_t inCr, std::uint8_t* outPixel) const
    {
        const std::int32_t y = (inY - 16) * luma;
        const std::int32_t cb = inCb - 128;
        const std::int32_t cr = inCr - 128;
        outPixel[0] = ToByte(y + cb * cbToB);
        outPixel[1] = ToByte(y + cb * cbToG + cr * crToG);
        outPixel[2] = ToByte(y + cr * crToR);
        outPixel[3] = kOpaque8;
    }
};

const YUVToRGBCoefficients& CoefficientsFor(noxmediatypes::ColorMatrix inMatrix)
{
    static const YUVToRGBCoefficients sBT601(CoefficientsOf(noxmediatypes::ColorMatrix::BT601));
    static const YUVToRGBCoefficients sBT709(CoefficientsOf(noxmediatypes::ColorMatrix::BT709));
    return inMatrix == noxmediatypes::ColorMatrix::BT709 ? sBT709 : sBT601;
}

#if defined(__SSE2__)
/// Eight pixels of one row from eight luma and four chroma samples each; the sums of YUVToRGBCoefficients::Pixel
/// as pairs of 16-bit products, saturated to bytes as its clamp does. Answers the pixels done.
std::int32_t YUVRowToBGRA8Vector(const YUVToRGBCoefficients& inK, const std::uint8_t* inLuma, const std::uint8_t* inCb,
                                 const std::uint8_t* inCr, std::uint8_t* outPixels, std::int32_t inWidth)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i lumaBlack = _mm_set1_epi16(16);
    const __m128i chromaZero = _mm_set1_epi16(128);
    const __m128i half = _mm_set1_epi32(YUVToRGBCoefficients::kHalf);
    const __m128i toB =
        _mm_set_epi16(inK.cbToB, inK.luma, inK.cbToB, inK.luma, inK.cbToB, inK.luma, inK.cbToB, inK.luma);
    const __m128i toR =
        _mm_set_epi16(inK.crToR, inK.luma, inK.crToR, inK.luma, inK.crToR, inK.luma, inK.crToR, inK.luma);
    const __m128i toGLuma =
        _mm_set_epi16(inK.cbToG, inK.luma, inK.cbToG, inK.luma, inK.cbToG, inK.luma, inK.cbToG, inK.luma);
    const __m128i toGCr = _mm_set1_epi32(static_cast<std::uint16_t>(inK.crToG));
    const __m128i opaque = _mm_set1_epi8(static_cast<char>(kOpaque8));
    // Two lanes of four pixels: (luma, chroma) pairs times (coefficient, coefficient), rounded and shifted.
    const auto channel = [&](__m128i inLumaWords, __m128i inChromaWords, __m128i inCoefficients, __m128i inExtraLow,
                             __m128i inExtraHigh) {
        __m128i low = _mm_madd_epi16(_mm_unpacklo_epi16(inLumaWords, inChromaWords), inCoefficients);
        __m128i high = _mm_madd_epi16(_mm_unpackhi_epi16(inLumaWords, inChromaWords), inCoefficients);
        low = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(low, inExtraLow), half), YUVToRGBCoefficients::kFractionBits);
        high =
            _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(high, inExtraHigh), half), YUVToRGBCoefficients::kFractionBits);
        const __m128i words = _mm_packs_epi32(low, high);
        return _mm_packus_epi16(words, words);
    };
    std::int32_t x = 0;
    for (; x + 8 <= inWidth; x += 8)
    {
        std::int64_t lumaBytes = 0;
        std::int32_t cbBytes = 0;
        std::int32_t crBytes = 0;
        std::memcpy(&lumaBytes, inLuma + x, 8);
        std::memcpy(&cbBytes, inCb + x / 2, 4);
        std::memcpy(&crBytes, inCr + x / 2, 4);
        const __m128i y = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_cvtsi64_si128(lumaBytes), zero), lumaBlack);
        // Each chroma sample serves two neighbouring pixels.
        const __m128i cbPairs = _mm_unpacklo_epi8(_mm_cvtsi32_si128(cbBytes), _mm_cvtsi32_si128(cbBytes));
        const __m128i crPairs = _mm_unpacklo_epi8(_mm_cvtsi32_si128(crBytes), _mm_cvtsi32_si128(crBytes));
        const __m128i cb = _mm_sub_epi16(_mm_unpacklo_epi8(cbPairs, zero), chromaZero);
        const __m128i cr = _mm_sub_epi16(_mm_unpacklo_epi8(crPairs, zero), chromaZero);
        const __m128i crG = _mm_madd_epi16(_mm_unpacklo_epi16(cr, zero), toGCr);
        const __m128i crGHigh = _mm_madd_epi16(_mm_unpackhi_epi16(cr, zero), toGCr);
        const __m128i b = channel(y, cb, toB, zero, zero);
        const __m128i g = channel(y, cb, toGLuma, crG, crGHigh);
        const __m128i r = channel(y, cr, toR, zero, zero);
        const __m128i bg = _mm_unpacklo_epi8(b, g);
        const __m128i ra = _mm_unpacklo_epi8(r, opaque);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(outPixels + 4 * x), _mm_unpacklo_epi16(bg, ra));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(outPixels + 4 * x + 16), _mm_unpackhi_epi16(bg, ra));
    }
    return x;
}
#endif

/// 8-bit R'G'B' from video-range Y'CbCr, chroma shared by each 2 x 2 block.
void YUVToBGRA8(const Image& inSource, const Image& inDestination)
{
    const YUVToRGBCoefficients& k = CoefficientsFor(noxmediatypes::GetColorMatrix(inSource.format));
    const PlaneView& yPlane = inSource.planes[0];
    const PlaneView& cbPlane = inSource.planes[1];
    const PlaneView& crPlane = inSource.planes[2];
    const PlaneView& out = inDestination.planes[0];
    for (std::int32_t y = 0; y < inSource.height; ++y)
    {
        const std::uint8_t* lumaRow = yPlane.Row8(y);
        const std::uint8_t* cbRow = cbPlane.Row8(y / 2);
        const std::uint8_t* crRow = crPlane.Row8(y / 2);
        std::uint8_t* pixels = out.Row8(y);
        std::int32_t x = 0;
#if defined(__SSE2__)
        x = YUVRowToBGRA8Vector(k, lumaRow, cbRow, crRow, pixels, inSource.width);
#endif
        for (; x < inSource.width; ++x)
            k.Pixel(lumaRow[x], cbRow[x / 2], crRow[x / 2], pixels + 4 * x);
    }
}

/// Video-range Y'CbCr from 8-bit R'G'B'; each chroma sample from the average of its (up to) four pixels.
void BGRA8ToYUV(const Image& inSource, const Image& inDestination)
{
    const MatrixCoefficients c = CoefficientsOf(noxmediatypes::GetColorMatrix(inDestination.format));
    const double kg = 1.0 - c.kr - c.kb;
    const PlaneView& s = inSource.planes[0];
    const PlaneView& yPlane = inDestination.planes[0];
    for (std::int32_t y = 0; y < inSource.height; ++y)
    {
        const std::uint8_t* row = s.Row8(y);
        std::uint8_t* out = yPlane.Row8(y);
        for (std::int32_t x = 0; x < inSource.width; ++x)
        {
            const double luma = c.kr * row[4 * x + 2] + kg * row[4 * x + 1] + c.kb * row[4 * x];
            out[x] = ClampToByte(16.0 + luma * 219.0 / 255.0);
        }
    }
    const PlaneView& cb = inDestination.planes[1];
    const PlaneView& cr = inDestination.planes[2];
    for (std::int32_t cy = 0; cy < cb.height; ++cy)
        for (std::int32_t cx = 0; cx < cb.width; ++cx)
        {
            double r = 0, g = 0, b = 0;
            int count = 0;
            for (std::int32_t y = 2 * cy; y < std::min(2 * cy + 2, inSource.height); ++y)
                for (std::int32_t x = 2 * cx; x < std::min(2 * cx + 2, inSource.width); ++x)
                {
                    const std::uint8_t* pixel = s.Row8(y) + 4 * x;
                    b += pixel[0];
                    g += pixel[1];
                    r += pixel[2];
                    ++count;
                }
            r /= count;
            g /= count;
            b /= count;
            const double luma = c.kr * r + kg * g + c.kb * b;
            cb.Row8(cy)[cx] = ClampToByte(128.0 + (b - luma) / (2.0 * (1.0 - c.kb)) * 224.0 / 255.0);
            cr.Row8(cy)[cx] = ClampToByte(128.0 + (r - luma) / (2.0 * (1.0 - c.kr)) * 224.0 / 255.0);
        }
}

void BGRA8ToFloat(const Image& inSource, const Image& inDestination)
{
    for (std::int32_t y = 0; y < inSource.height; ++y)
    {
        const std::uint8_t* in = inSource.planes[0].Row8(y);
        float* out = inDestination.planes[0].RowF(y);
        for (std::int32_t i = 0; i < 4 * inSource.width; ++i)
            out[i] = static_cast<float>(in[i]) / 255.0f;
    }
}

void FloatToBGRA8(const Image& inSource, const Image& inDestination)
{
    for (std::int32_t y = 0; y < inSource.height; ++y)
    {
        const float* in = inSource.planes[0].RowF(y);
        std::uint8_t* out = inDestination.planes[0].Row8(y);
        for (std::int32_t i = 0; i < 4 * inSource.width; ++i)
            out[i] = ClampToByte(static_cast<double>(in[i]) * 255.0);
    }
}

/// A scratch frame for a step of a conversion.
Result MakeScratch(const PixelFormat& inFormat, std::int32_t inWidth, std::int32_t inHeight, FrameRef& outFrame,
                   Image& outImage)
{
    const Result result =
        CreateVideoFrame(inFormat, inWidth, inHeight, noxmediatypes::kPixelAspectRatio_Square, false, true, outFrame);
    if (noxcore::Failed(result))
        return result;
    return ImageOf(outFrame, outFrame->GetBounds(), outImage);
}

/// Same size, any two standard formats. YUV and float reach each other through 8-bit BGRA.
Result ConvertImage(const Image& inSource, const Image& inDestination)
{
    const PixelFormat from = inSource.format;
    const PixelFormat to = inDestination.format;
    if (from == to)
    {
        for (std::uint32_t index = 0; index < inSource.planeCount; ++index)
            CopyPlaneRows(inSource.planes[index], inDestination.planes[index],
                          inSource.planes[index].width * (index == 0 ? inSource.bytesPerPixel : 1));
        return noxcore::kResultSuccess;
    }
    if (from == MF::kPixelFormat_BGRA_4444_8u)
    {
        if (to == MF::kPixelFormat_BGRA_4444_32f)
            BGRA8ToFloat(inSource, inDestination);
        else
            BGRA8ToYUV(inSource, inDestination);
        return noxcore::kResultSuccess;
    }
    if (IsYUV(from) && to == MF::kPixelFormat_BGRA_4444_8u)
    {
        YUVToBGRA8(inSource, inDestination);
        return noxcore::kResultSuccess;
    }
    if (from == MF::kPixelFormat_BGRA_4444_32f && to == MF::kPixelFormat_BGRA_4444_8u)
    {
        FloatToBGRA8(inSource, inDestination);
        return noxcore::kResultSuccess;
    }
    FrameRef hubFrame;
    Image hub;
    const Result result = MakeScratch(MF::kPixelFormat_BGRA_4444_8u, inSource.width, inSource.height, hubFrame, hub);
    if (noxcore::Failed(result))
        return result;
    ConvertImage(inSource, hub);
    return ConvertImage(hub, inDestination);
}

// ---- scaling, same format ---------------------------------------------------------------------------------------

/// The source samples, and their weights, that make up one destination sample along an axis.
struct Taps
{
    std::int32_t first = 0;
    std::vector<float> weights;
};

/// Box (area) weights when shrinking at a filtered quality, else bilinear weights between the two nearest samples.
std::vector<Taps> TapsFor(std::int32_t inSource, std::int32_t inDestination, bool inBox)
{
    std::vector<Taps> taps(static_cast<std::size_t>(inDestination));
    const double scale = static_cast<double>(inSource) / inDestination;
    for (std::int32_t d = 0; d < inDestination; ++d)
    {
        Taps& tap = taps[static_cast<std::size_t>(d)];
        if (inBox && scale > 1.0)
        {
            const double start = d * scale;
            const double end = std::min((d + 1) * scale, static_cast<double>(inSource));
            tap.first = static_cast<std::int32_t>(start);
            for (std::int32_t sample = tap.first; sample < end; ++sample)
                tap.weights.push_back(static_cast<float>(
                    (std::min(end, sample + 1.0) - std::max(start, double(sample))) / (end - start)));
            continue;
        }
        const double center = std::clamp((d + 0.5) * scale - 0.5, 0.0, inSource - 1.0);
        tap.first = static_cast<std::int32_t>(center);
        const auto fraction = static_cast<float>(center - tap.first);
        tap.weights.push_back(1.0f - fraction);
        if (tap.first + 1 < inSource && fraction > 0.0f)
            tap.weights.push_back(fraction);
    }
    return taps;
}

template <class Component>
Component StoreComponent(float inValue)
{
    if constexpr (std::is_same_v<Component, std::uint8_t>)
        return static_cast<std::uint8_t>(std::clamp(std::lround(inValue), 0L, 255L));
    else
        return inValue;
}

/// Resamples one plane of inChannels interleaved components: across first, into rows of floats, then down.
template <class Component>
void ScalePlane(const PlaneView& inSource, const PlaneView& inDestination, std::int32_t inChannels, bool inBox)
{
    const std::vector<Taps> across = TapsFor(inSource.width, inDestination.width, inBox);
    const std::vector<Taps> down = TapsFor(inSource.height, inDestination.height, inBox);
    const std::size_t rowValues = static_cast<std::size_t>(inDestination.width) * inChannels;
    std::vector<float> rows(rowValues * static_cast<std::size_t>(inSource.height));
    for (std::int32_t y = 0; y < inSource.height; ++y)
    {
        const auto* in = reinterpret_cast<const Component*>(inSource.data + y * inSource.rowBytes);
        float* out = rows.data() + rowValues * static_cast<std::size_t>(y);
        for (std::int32_t x = 0; x < inDestination.width; ++x)
        {
            const Taps& tap = across[static_cast<std::size_t>(x)];
            for (std::int32_t c = 0; c < inChannels; ++c)
            {
                float sum = 0.0f;
                for (std::size_t i = 0; i < tap.weights.size(); ++i)
                    sum += tap.weights[i] *
                           static_cast<float>(in[(tap.first + static_cast<std::int32_t>(i)) * inChannels + c]);
                out[x * inChannels + c] = sum;
            }
        }
    }
    for (std::int32_t y = 0; y < inDestination.height; ++y)
    {
        const Taps& tap = down[static_cast<std::size_t>(y)];
        auto* out = reinterpret_cast<Component*>(inDestination.data + y * inDestination.rowBytes);
        for (std::size_t i = 0; i < rowValues; ++i)
        {
            float sum = 0.0f;
            for (std::size_t t = 0; t < tap.weights.size(); ++t)
                sum += tap.weights[t] *
                       rows[rowValues * static_cast<std::size_t>(tap.first + static_cast<std::int32_t>(t)) + i];
            out[i] = StoreComponent<Component>(sum);
        }
    }
}

// Scaling is done here rather than by libyuv, whose filtered scalers shift the picture by half a row and do not
// keep a flat colour when only one direction shrinks.
Result ScaleImage(const Image& inSource, const Image& inDestination, noxmediatypes::RenderQuality inQuality)
{
    if (inSource.width == inDestination.width && inSource.height == inDestination.height)
        return ConvertImage(inSource, inDestination);
    const bool box = noxmediatypes::IsFilteredQuality(inQuality);
    if (inSource.format == MF::kPixelFormat_BGRA_4444_8u)
        ScalePlane<std::uint8_t>(inSource.planes[0], inDestination.planes[0], 4, box);
    else if (inSource.format == MF::kPixelFormat_BGRA_4444_32f)
        ScalePlane<float>(inSource.planes[0], inDestination.planes[0], 4, box);
    else if (IsYUV(inSource.format))
        for (std::uint32_t plane = 0; plane < 3; ++plane)
            ScalePlane<std::uint8_t>(inSource.planes[plane], inDestination.planes[plane], 1, box);
    else
        return kResultUnsupportedPixelFormat;
    return noxcore::kResultSuccess;
}

// ---- writing a finished region into the destination -------------------------------------------------------------

void BlitChannels(const Image& inSource, const Image& inDestination, CopyChannels inChannels)
{
    const bool isBGRA = inSource.format.GetLayout() == Prop::kLayoutBGRA;
    if (!isBGRA)
    {
        if ((inChannels & kCopyColor) != 0)
            ConvertImage(inSource, inDestination);
        return;
    }
    if (inChannels == kCopyColorAndAlpha)
    {
        ConvertImage(inSource, inDestination);
        return;
    }
    const std::int32_t componentBytes = inSource.bytesPerPixel / 4;
    const PlaneView& s = inSource.planes[0];
    const PlaneView& d = inDestination.planes[0];
    for (std::int32_t y = 0; y < inSource.height; ++y)
        for (std::int32_t x = 0; x < inSource.width; ++x)
        {
            const std::byte* from = s.data + y * s.rowBytes + x * inSource.bytesPerPixel;
            std::byte* to = d.data + y * d.rowBytes + x * inSource.bytesPerPixel;
            if ((inChannels & kCopyColor) != 0)
                std::memcpy(to, from, static_cast<std::size_t>(3 * componentBytes));
            if ((inChannels & kCopyAlpha) != 0)
                std::memcpy(to + 3 * componentBytes, from + 3 * componentBytes,
                            static_cast<std::size_t>(componentBytes));
        }
}

/// Calls inVisit(alpha pointer) for each pixel of a BGRA frame; the pointer is to a byte or a float.
template <class Visit>
void ForEachAlpha(const Image& inImage, Visit&& inVisit)
{
    for (std::int32_t y = 0; y < inImage.height; ++y)
        for (std::int32_t x = 0; x < inImage.width; ++x)
        {
            if (inImage.format == MF::kPixelFormat_BGRA_4444_8u)
                inVisit(x, y, inImage.planes[0].Row8(y) + 4 * x + 3, static_cast<float*>(nullptr));
            else
                inVisit(x, y, static_cast<std::uint8_t*>(nullptr), inImage.planes[0].RowF(y) + 4 * x + 3);
        }
}

/// The frame's whole image when it is writeable and carries an alpha channel the library can reach.
Result WriteableAlphaImage(const FrameRef& inFrame, Image& outImage, bool& outHasAlpha)
{
    outHasAlpha = false;
    if (inFrame->IsReadOnly())
        return kResultFrameReadOnly;
    const PixelFormat format = inFrame->GetPixelFormat();
    if (!inFrame->HasAlpha() || (format != MF::kPixelFormat_BGRA_4444_8u && format != MF::kPixelFormat_BGRA_4444_32f))
        return noxcore::kResultSuccess;
    outHasAlpha = true;
    return ImageOf(inFrame, inFrame->GetBounds(), outImage);
}

/// Replaces each row of one parity with the average of its neighbours of the other parity.
void InterpolateRows(const PlaneView& inPlane, std::int32_t inRowBytesUsed, bool inFloat, std::int32_t inFirstRow)
{
    for (std::int32_t y = inFirstRow; y < inPlane.height; y += 2)
    {
        const std::int32_t above = y - 1 >= 0 ? y - 1 : y + 1;
        const std::int32_t below = y + 1 < inPlane.height ? y + 1 : y - 1;
        if (above < 0 || above >= inPlane.height)
            continue; // a single row has nothing to interpolate from
        if (inFloat)
            for (std::int32_t i = 0; i < inRowBytesUsed / 4; ++i)
                inPlane.RowF(y)[i] = (inPlane.RowF(above)[i] + inPlane.RowF(below)[i]) * 0.5f;
        else
            for (std::int32_t i = 0; i < inRowBytesUsed; ++i)
                inPlane.Row8(y)[i] =
                    static_cast<std::uint8_t>((inPlane.Row8(above)[i] + inPlane.Row8(below)[i] + 1) / 2);
    }
}

std::int32_t UsedRowBytes(const Image& inImage, std::uint32_t inPlane)
{
    return inImage.planes[inPlane].width * (inPlane == 0 ? inImage.bytesPerPixel : 1);
}
/// Copying the alpha of a whole picture carries its meaning along: its alpha type and its inversion mark.
void CarryAlphaMeaning(const FrameRef& inSource, const MF::VideoFrameRect& inSourceRect, const FrameRef& inDestination,
                       const MF::VideoFrameRect& inDestinationRect, CopyChannels inChannels)
{
    const bool wholePictures = inSourceRect == inSource->GetBounds() && inDestinationRect == inDestination->GetBounds();
    if (wholePictures && (inChannels & kCopyAlpha) != 0 && inSource->HasAlpha() && inDestination->HasAlpha())
    {
        inDestination->SetAlphaType(inSource->GetAlphaType());
        inDestination->SetAlphaInversionApplied(inSource->IsAlphaInversionApplied());
    }
}
} // namespace

Result CopyRect(const FrameRef& inSource, const MF::VideoFrameRect& inSourceRect, const FrameRef& inDestination,
                const MF::VideoFrameRect& inDestinationRect, noxmediatypes::RenderQuality inQuality,
                CopyChannels inChannels)
{
    if (inDestination->IsReadOnly())
        return kResultFrameReadOnly;
    Image source;
    Image destination;
    Result result = ImageOf(inSource, inSourceRect, source);
    if (noxcore::Succeeded(result))
        result = ImageOf(inDestination, inDestinationRect, destination);
    if (noxcore::Failed(result))
        return result;

    const bool sameShape =
        source.format == destination.format && source.width == destination.width && source.height == destination.height;
    if (!sameShape &&
        (noxmediatypes::IsCustomPixelFormat(source.format) || noxmediatypes::IsCustomPixelFormat(destination.format)))
        return kResultUnsupportedPixelFormat;

    // The common case, a whole conversion at one size, writes straight into the destination. A source of BGRA
    // pixels whose alpha means nothing must not lend it to a destination whose alpha does; that case, scaling,
    // single channels and a frame copied onto itself build the region apart first.
    const bool sameSize = source.width == destination.width && source.height == destination.height;
    const bool lendsMeaninglessAlpha =
        !inSource->HasAlpha() && inDestination->HasAlpha() && source.format.GetLayout() == Prop::kLayoutBGRA;
    if (sameSize && inChannels == kCopyColorAndAlpha && !lendsMeaninglessAlpha && inSource != inDestination)
    {
        result = ConvertImage(source, destination);
        if (noxcore::Succeeded(result))
            CarryAlphaMeaning(inSource, inSourceRect, inDestination, inDestinationRect, inChannels);
        return result;
    }

    // The finished region is built apart, then written with the channels asked for.
    FrameRef convertedFrame;
    Image converted;
    result = MakeScratch(destination.format, source.width, source.height, convertedFrame, converted);
    if (noxcore::Succeeded(result))
        result = ConvertImage(source, converted);
    FrameRef scaledFrame = convertedFrame;
    Image scaled = converted;
    if (noxcore::Succeeded(result) && (source.width != destination.width || source.height != destination.height))
    {
        result = MakeScratch(destination.format, destination.width, destination.height, scaledFrame, scaled);
        if (noxcore::Succeeded(result))
            result = ScaleImage(converted, scaled, inQuality);
    }
    if (noxcore::Failed(result))
        return result;
    if (!inSource->HasAlpha() && inDestination->HasAlpha())
        OpaqueAlpha(scaledFrame);
    BlitChannels(scaled, destination, inChannels);
    CarryAlphaMeaning(inSource, inSourceRect, inDestination, inDestinationRect, inChannels);
    return noxcore::kResultSuccess;
}

Result CopyFrame(const FrameRef& inSource, const FrameRef& inDestination, noxmediatypes::RenderQuality inQuality)
{
    return CopyRect(inSource, inSource->GetBounds(), inDestination, inDestination->GetBounds(), inQuality,
                    kCopyColorAndAlpha);
}

Result OpaqueAlpha(const FrameRef& inFrame)
{
    Image image;
    bool hasAlpha = false;
    const Result result = WriteableAlphaImage(inFrame, image, hasAlpha);
    if (noxcore::Failed(result) || !hasAlpha)
        return result;
    ForEachAlpha(image, [](std::int32_t, std::int32_t, std::uint8_t* inByte, float* inFloat) {
        if (inByte)
            *inByte = kOpaque8;
        else
            *inFloat = 1.0f;
    });
    return noxcore::kResultSuccess;
}

Result InvertAlpha(const FrameRef& inFrame)
{
    Image image;
    bool hasAlpha = false;
    const Result result = WriteableAlphaImage(inFrame, image, hasAlpha);
    if (noxcore::Failed(result) || !hasAlpha)
        return result;
    ForEachAlpha(image, [](std::int32_t, std::int32_t, std::uint8_t* inByte, float* inFloat) {
        if (inByte)
            *inByte = static_cast<std::uint8_t>(kOpaque8 - *inByte);
        else
            *inFloat = 1.0f - *inFloat;
    });
    return noxcore::kResultSuccess;
}

MF::VideoFrameRect CalculateAlphaBounds(const FrameRef& inFrame)
{
    const PixelFormat format = inFrame->GetPixelFormat();
    Image image;
    if (!inFrame->HasAlpha() || (format != MF::kPixelFormat_BGRA_4444_8u && format != MF::kPixelFormat_BGRA_4444_32f) ||
        noxcore::Failed(ImageOf(inFrame, inFrame->GetBounds(), image)))
        return inFrame->GetBounds();
    MF::VideoFrameRect bounds{image.width, image.height, 0, 0};
    ForEachAlpha(image, [&](std::int32_t inX, std::int32_t inY, std::uint8_t* inByte, float* inFloat) {
        if (inByte ? *inByte == 0 : *inFloat <= 0.0f)
            return;
        bounds.left = std::min(bounds.left, inX);
        bounds.top = std::min(bounds.top, inY);
        bounds.right = std::max(bounds.right, inX + 1);
        bounds.bottom = std::max(bounds.bottom, inY + 1);
    });
    return bounds.IsEmpty() ? MF::VideoFrameRect{} : bounds;
}

Result DeinterlaceVideoFrame(const FrameRef& inFrame, DeinterlaceMode /*inMode*/)
{
    const noxmediatypes::FieldType fieldType = inFrame->GetFieldType();
    if (fieldType != noxmediatypes::kFieldType_UpperFirst && fieldType != noxmediatypes::kFieldType_LowerFirst)
        return noxcore::kResultSuccess;
    if (inFrame->IsReadOnly())
        return kResultFrameReadOnly;
    Image image;
    const Result result = ImageOf(inFrame, inFrame->GetBounds(), image);
    if (noxcore::Failed(result))
        return result;
    if (noxmediatypes::IsCustomPixelFormat(image.format))
        return kResultUnsupportedPixelFormat;
    // The upper field is the even rows; the rows of the other field are rebuilt.
    const std::int32_t rebuiltParity = fieldType == noxmediatypes::kFieldType_UpperFirst ? 1 : 0;
    const bool isFloat = image.format == MF::kPixelFormat_BGRA_4444_32f;
    for (std::uint32_t index = 0; index < image.planeCount; ++index)
        InterpolateRows(image.planes[index], UsedRowBytes(image, index), isFloat, rebuiltParity);
    inFrame->SetFieldType(noxmediatypes::kFieldType_Progressive);
    return noxcore::kResultSuccess;
}

Result MergePulldownFrames(const FrameRef& inCurrent, const FrameRef& inPrevious, FrameRef& outMerged)
{
    if (inCurrent->GetPixelFormat() != inPrevious->GetPixelFormat() ||
        inCurrent->GetBounds() != inPrevious->GetBounds())
        return kResultFrameMismatch;
    FrameRef merged = MakeWriteableVideoFrame(inCurrent, noxmediatypes::kRenderQuality_High);
    Image target;
    Image earlier;
    Result result = ImageOf(merged, merged->GetBounds(), target);
    if (noxcore::Succeeded(result))
        result = ImageOf(inPrevious, inPrevious->GetBounds(), earlier);
    if (noxcore::Failed(result))
        return result;
    // The second field comes from the earlier video frame: the odd rows unless the lower field leads.
    const std::int32_t earlierParity = inCurrent->GetFieldType() == noxmediatypes::kFieldType_LowerFirst ? 0 : 1;
    for (std::uint32_t index = 0; index < target.planeCount; ++index)
    {
        const PlaneView& to = target.planes[index];
        const PlaneView& from = earlier.planes[index];
        for (std::int32_t y = earlierParity; y < to.height; y += 2)
            std::memcpy(to.data + y * to.rowBytes, from.data + y * from.rowBytes,
                        static_cast<std::size_t>(UsedRowBytes(target, index)));
    }
    outMerged = merged;
    return noxcore::kResultSuccess;
}
} // namespace VF::VideoFrameManipulators
