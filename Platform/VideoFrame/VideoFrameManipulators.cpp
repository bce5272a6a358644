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
/// Components of a BGRA pixel, as a pointer offset; alpha is the last, after the three of colour.
constexpr std::ptrdiff_t kBGRAComponents = 4;
constexpr std::ptrdiff_t kAlphaOffset = 3;

/// Where pixel inPixel starts in a row of pixels of inSize components (or bytes). Offsets here and in PlaneView::Row
/// are products in the pointer's own type, never in 32 bits: a tall plane's rows times its row bytes can pass an int.
constexpr std::ptrdiff_t PixelOffset(std::int32_t inPixel, std::ptrdiff_t inSize = kBGRAComponents)
{
    return inPixel * inSize;
}

/// One plane of a region of a frame.
struct PlaneView
{
    std::byte* data = nullptr;
    std::ptrdiff_t rowBytes = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    std::byte* Row(std::int32_t inY) const { return data + inY * rowBytes; }
    std::uint8_t* Row8(std::int32_t inY) const { return reinterpret_cast<std::uint8_t*>(Row(inY)); }
    float* RowF(std::int32_t inY) const { return reinterpret_cast<float*>(Row(inY)); }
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
        view.data = planes->GetPlaneAddress(index) + top * view.rowBytes + PixelOffset(left, pixelBytes);
        view.width = chroma ? (outImage.width + 1) / 2 : outImage.width;
        view.height = chroma ? (outImage.height + 1) / 2 : outImage.height;
    }
    return noxcore::kResultSuccess;
}

void CopyPlaneRows(const PlaneView& inSource, const PlaneView& inDestination, std::int32_t inRowBytes)
{
    for (std::int32_t y = 0; y < inSource.height; ++y)
        std::memcpy(inDestination.Row(y), inSource.Row(y), static_cast<std::size_t>(inRowBytes));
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
        _mm_storeu_si128(reinterpret_cast<__m128i*>(outPixels + PixelOffset(x)), _mm_unpacklo_epi16(bg, ra));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(outPixels + PixelOffset(x + 4)), _mm_unpackhi_epi16(bg, ra));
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
            k.Pixel(lumaRow[x], cbRow[x / 2], crRow[x / 2], pixels + PixelOffset(x));
    }
}

/// The matrix from 8-bit R'G'B' to video-range Y'CbCr in 15-bit fixed point, in the pixels' order B, G, R, A (alpha
/// weighs nothing). Every coefficient is below 0.51, so it times a 2 x 2 block's sum fits 16-bit lanes; each row sums
/// exactly to what white and grey need (219/255 for luma, nothing for chroma), so neutral colours come out exact.
struct RGBToYUVCoefficients
{
    static constexpr int kFractionBits = 15;
    static constexpr std::int32_t kLumaBlack = 16;
    static constexpr std::int32_t kChromaZero = 128;

    using Row = std::array<std::int16_t, 4>;
    Row toY{};
    Row toCb{};
    Row toCr{};

    explicit RGBToYUVCoefficients(MatrixCoefficients inMatrix)
    {
        const double one = 1 << kFractionBits;
        const auto fixed = [&](double inValue) { return static_cast<std::int16_t>(std::lround(inValue * one)); };
        const double lumaScale = 219.0 / 255.0;
        const double chromaScale = 224.0 / 255.0;
        toY[0] = fixed(inMatrix.kb * lumaScale);
        toY[2] = fixed(inMatrix.kr * lumaScale);
        toY[1] = static_cast<std::int16_t>(fixed(lumaScale) - toY[0] - toY[2]);
        // Cb = (B' - Y') / (2 (1 - Kb)) and Cr = (R' - Y') / (2 (1 - Kr)), scaled to 224 levels.
        toCb[0] = fixed(0.5 * chromaScale);
        toCb[2] = fixed(-inMatrix.kr / (2.0 * (1.0 - inMatrix.kb)) * chromaScale);
        toCb[1] = static_cast<std::int16_t>(-toCb[0] - toCb[2]);
        toCr[2] = fixed(0.5 * chromaScale);
        toCr[0] = fixed(-inMatrix.kb / (2.0 * (1.0 - inMatrix.kr)) * chromaScale);
        toCr[1] = static_cast<std::int16_t>(-toCr[0] - toCr[2]);
    }

    /// Rounds a row times the summed components of 1, 2 or 4 pixels (inShiftForPixels 0, 1 or 2) to a byte
    /// around inLevel; the vector loops below compute exactly this.
    static std::uint8_t ToByte(const Row& inRow, const std::int32_t* inSums, std::int32_t inLevel, int inShiftForPixels)
    {
        const int shift = kFractionBits + inShiftForPixels;
        const std::int32_t sum = inRow[0] * inSums[0] + inRow[1] * inSums[1] + inRow[2] * inSums[2];
        return static_cast<std::uint8_t>(
            std::clamp(((inLevel << shift) + sum + (1 << (shift - 1))) >> shift, std::int32_t{0}, std::int32_t{255}));
    }
};

const RGBToYUVCoefficients& RGBToYUVCoefficientsFor(noxmediatypes::ColorMatrix inMatrix)
{
    static const RGBToYUVCoefficients sBT601(CoefficientsOf(noxmediatypes::ColorMatrix::BT601));
    static const RGBToYUVCoefficients sBT709(CoefficientsOf(noxmediatypes::ColorMatrix::BT709));
    return inMatrix == noxmediatypes::ColorMatrix::BT709 ? sBT709 : sBT601;
}

#if defined(__SSE2__)
/// Four 32-bit sums from two vectors of pairwise products [a0 a1 b0 b1] [c0 c1 d0 d1]: a0 + a1, b0 + b1, ...
__m128i AddNeighbours(__m128i inLow, __m128i inHigh)
{
    const __m128 low = _mm_castsi128_ps(inLow);
    const __m128 high = _mm_castsi128_ps(inHigh);
    return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0))),
                         _mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1))));
}

__m128i RowVector(const RGBToYUVCoefficients::Row& inRow)
{
    return _mm_set_epi16(0, inRow[2], inRow[1], inRow[0], 0, inRow[2], inRow[1], inRow[0]);
}

/// Luma of eight pixels at a time, as RGBToYUVCoefficients::ToByte for one pixel. Answers the pixels done.
std::int32_t LumaRowVector(const RGBToYUVCoefficients& inK, const std::uint8_t* inPixels, std::uint8_t* outLuma,
                           std::int32_t inWidth)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i toY = RowVector(inK.toY);
    const int shift = RGBToYUVCoefficients::kFractionBits;
    const __m128i offset = _mm_set1_epi32((RGBToYUVCoefficients::kLumaBlack << shift) + (1 << (shift - 1)));
    const auto fourLumas = [&](__m128i inFourPixels) {
        const __m128i low = _mm_madd_epi16(_mm_unpacklo_epi8(inFourPixels, zero), toY);
        const __m128i high = _mm_madd_epi16(_mm_unpackhi_epi8(inFourPixels, zero), toY);
        return _mm_srai_epi32(_mm_add_epi32(AddNeighbours(low, high), offset), shift);
    };
    std::int32_t x = 0;
    for (; x + 8 <= inWidth; x += 8)
    {
        const __m128i first = fourLumas(_mm_loadu_si128(reinterpret_cast<const __m128i*>(inPixels + PixelOffset(x))));
        const __m128i second =
            fourLumas(_mm_loadu_si128(reinterpret_cast<const __m128i*>(inPixels + PixelOffset(x + 4))));
        const __m128i words = _mm_packs_epi32(first, second);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(outLuma + x), _mm_packus_epi16(words, words));
    }
    return x;
}

/// Cb and Cr of four whole 2 x 2 blocks at a time from two rows, as RGBToYUVCoefficients::ToByte for four pixels.
/// Answers the chroma samples done.
std::int32_t ChromaRowVector(const RGBToYUVCoefficients& inK, const std::uint8_t* inUpper, const std::uint8_t* inLower,
                             std::uint8_t* outCb, std::uint8_t* outCr, std::int32_t inBlocks)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i toCb = RowVector(inK.toCb);
    const __m128i toCr = RowVector(inK.toCr);
    const int shift = RGBToYUVCoefficients::kFractionBits + 2;
    const __m128i offset = _mm_set1_epi32((RGBToYUVCoefficients::kChromaZero << shift) + (1 << (shift - 1)));
    // The B, G, R, A sums of two blocks side by side from four pixels of each row.
    const auto twoBlocks = [&](std::int32_t inPixel) {
        const __m128i upper = _mm_loadu_si128(reinterpret_cast<const __m128i*>(inUpper + PixelOffset(inPixel)));
        const __m128i lower = _mm_loadu_si128(reinterpret_cast<const __m128i*>(inLower + PixelOffset(inPixel)));
        const __m128i left = _mm_add_epi16(_mm_unpacklo_epi8(upper, zero), _mm_unpacklo_epi8(lower, zero));
        const __m128i right = _mm_add_epi16(_mm_unpackhi_epi8(upper, zero), _mm_unpackhi_epi8(lower, zero));
        return _mm_unpacklo_epi64(_mm_add_epi16(left, _mm_srli_si128(left, 8)),
                                  _mm_add_epi16(right, _mm_srli_si128(right, 8)));
    };
    const auto toBytes = [&](__m128i inFirst, __m128i inSecond, __m128i inRow) {
        const __m128i sums =
            _mm_add_epi32(AddNeighbours(_mm_madd_epi16(inFirst, inRow), _mm_madd_epi16(inSecond, inRow)), offset);
        const __m128i words = _mm_packs_epi32(_mm_srai_epi32(sums, shift), zero);
        return _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
    };
    std::int32_t block = 0;
    for (; block + 4 <= inBlocks; block += 4)
    {
        const __m128i first = twoBlocks(2 * block);
        const __m128i second = twoBlocks(2 * block + 4);
        const std::int32_t cb = toBytes(first, second, toCb);
        const std::int32_t cr = toBytes(first, second, toCr);
        std::memcpy(outCb + block, &cb, 4);
        std::memcpy(outCr + block, &cr, 4);
    }
    return block;
}
#endif

/// Video-range Y'CbCr from 8-bit R'G'B'; each chroma sample from the sum of its (up to) four pixels.
void BGRA8ToYUV(const Image& inSource, const Image& inDestination)
{
    const RGBToYUVCoefficients& k = RGBToYUVCoefficientsFor(noxmediatypes::GetColorMatrix(inDestination.format));
    const PlaneView& s = inSource.planes[0];
    const PlaneView& yPlane = inDestination.planes[0];
    for (std::int32_t y = 0; y < inSource.height; ++y)
    {
        const std::uint8_t* row = s.Row8(y);
        std::uint8_t* out = yPlane.Row8(y);
        std::int32_t x = 0;
#if defined(__SSE2__)
        x = LumaRowVector(k, row, out, inSource.width);
#endif
        for (; x < inSource.width; ++x)
        {
            const std::uint8_t* pixel = row + PixelOffset(x);
            const std::int32_t components[3] = {pixel[0], pixel[1], pixel[2]};
            out[x] = RGBToYUVCoefficients::ToByte(k.toY, components, RGBToYUVCoefficients::kLumaBlack, 0);
        }
    }
    const PlaneView& cb = inDestination.planes[1];
    const PlaneView& cr = inDestination.planes[2];
    const std::int32_t wholeBlocks = inSource.width / 2;
    for (std::int32_t cy = 0; cy < cb.height; ++cy)
    {
        const std::int32_t rows = std::min(2, inSource.height - 2 * cy);
        const std::uint8_t* upper = s.Row8(2 * cy);
        const std::uint8_t* lower = s.Row8(2 * cy + rows - 1);
        std::int32_t cx = 0;
#if defined(__SSE2__)
        if (rows == 2)
            cx = ChromaRowVector(k, upper, lower, cb.Row8(cy), cr.Row8(cy), wholeBlocks);
#endif
        for (; cx < cb.width; ++cx)
        {
            const std::int32_t columns = cx < wholeBlocks ? 2 : 1;
            std::int32_t sums[3] = {0, 0, 0};
            for (std::int32_t y = 0; y < rows; ++y)
                for (std::int32_t x = 2 * cx; x < 2 * cx + columns; ++x)
                    for (int c = 0; c < 3; ++c)
                        sums[c] += s.Row8(2 * cy + y)[PixelOffset(x) + c];
            const int shiftForPixels = (rows - 1) + (columns - 1);
            cb.Row8(cy)[cx] =
                RGBToYUVCoefficients::ToByte(k.toCb, sums, RGBToYUVCoefficients::kChromaZero, shiftForPixels);
            cr.Row8(cy)[cx] =
                RGBToYUVCoefficients::ToByte(k.toCr, sums, RGBToYUVCoefficients::kChromaZero, shiftForPixels);
        }
    }
}

void BGRA8ToFloat(const Image& inSource, const Image& inDestination)
{
    static const std::array<float, 256> sLevels = [] {
        std::array<float, 256> levels{};
        for (std::size_t i = 0; i < levels.size(); ++i)
            levels[i] = static_cast<float>(i) / 255.0f;
        return levels;
    }();
    for (std::int32_t y = 0; y < inSource.height; ++y)
    {
        const std::uint8_t* in = inSource.planes[0].Row8(y);
        float* out = inDestination.planes[0].RowF(y);
        for (std::int32_t i = 0; i < 4 * inSource.width; ++i)
            out[i] = sLevels[in[i]];
    }
}

/// A float component as a byte: scaled to 255, limited to 0 to 255 (not-a-number gives 0), rounded to nearest even
/// as the vector conversion does.
std::uint8_t FloatToByte(float inValue)
{
    float scaled = inValue * 255.0f;
    scaled = scaled > 0.0f ? scaled : 0.0f;
    scaled = scaled < 255.0f ? scaled : 255.0f;
    return static_cast<std::uint8_t>(std::nearbyint(scaled));
}

void FloatToBGRA8(const Image& inSource, const Image& inDestination)
{
    for (std::int32_t y = 0; y < inSource.height; ++y)
    {
        const float* in = inSource.planes[0].RowF(y);
        std::uint8_t* out = inDestination.planes[0].Row8(y);
        std::int32_t i = 0;
#if defined(__SSE2__)
        const __m128 scale = _mm_set1_ps(255.0f);
        const __m128 top = _mm_set1_ps(255.0f);
        const __m128 bottom = _mm_setzero_ps();
        // max(x, 0) gives 0 for not-a-number, as FloatToByte does.
        const auto words = [&](std::int32_t inAt) {
            return _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_loadu_ps(in + inAt), scale), bottom), top));
        };
        for (; i + 16 <= 4 * inSource.width; i += 16)
        {
            const __m128i low = _mm_packs_epi32(words(i), words(i + 4));
            const __m128i high = _mm_packs_epi32(words(i + 8), words(i + 12));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
        }
#endif
        for (; i < 4 * inSource.width; ++i)
            out[i] = FloatToByte(in[i]);
    }
}

/// A scratch frame for a step of a conversion. Each step writes every pixel of its scratch frame, so it is not
/// painted first.
Result MakeScratch(const PixelFormat& inFormat, std::int32_t inWidth, std::int32_t inHeight, FrameRef& outFrame,
                   Image& outImage)
{
    const Result result = CreateVideoFrameForOverwrite(inFormat, inWidth, inHeight,
                                                       noxmediatypes::kPixelAspectRatio_Square, true, outFrame);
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

// Weights are fixed point and each destination sample's weights sum to exactly one, so a flat colour stays exact.
constexpr int kWeightBits = 14;
constexpr std::int32_t kWeightOne = 1 << kWeightBits;
// 8-bit samples between the two passes keep this many fraction bits: 255 of them still fit a signed 16-bit lane.
constexpr int kBetweenPassBits = 7;
constexpr int kAcrossShift = kWeightBits - kBetweenPassBits;
constexpr int kDownShift = kWeightBits + kBetweenPassBits;

/// For each destination sample along one axis, the source samples that make it up: kCount consecutive samples
/// from first[d], with weights[d * count ...]. Every sample has the same count, a shorter set being padded with zero
/// weights and moved to stay inside the source, so no tap ever reads outside it.
struct AxisTaps
{
    std::int32_t count = 0;
    std::vector<std::int32_t> first;
    std::vector<std::int16_t> weights;

    const std::int16_t* WeightsOf(std::int32_t inSample) const
    {
        return weights.data() + static_cast<std::size_t>(inSample) * static_cast<std::size_t>(count);
    }
};

/// Box (area) weights when shrinking at a filtered quality, else bilinear weights between the two nearest samples.
/// Both sample at the centres of pixels: destination sample d covers source [d, d + 1) times the scale.
AxisTaps TapsFor(std::int32_t inSource, std::int32_t inDestination, bool inBox)
{
    struct Exact
    {
        std::int32_t first = 0;
        std::vector<double> weights;
    };
    std::vector<Exact> exact(static_cast<std::size_t>(inDestination));
    const double scale = static_cast<double>(inSource) / inDestination;
    for (std::int32_t d = 0; d < inDestination; ++d)
    {
        Exact& tap = exact[static_cast<std::size_t>(d)];
        if (inBox && scale > 1.0)
        {
            const double start = d * scale;
            const double end = std::min((d + 1) * scale, static_cast<double>(inSource));
            tap.first = std::min(static_cast<std::int32_t>(start), inSource - 1);
            for (std::int32_t sample = tap.first; sample < end && sample < inSource; ++sample)
                tap.weights.push_back((std::min(end, sample + 1.0) - std::max(start, double(sample))) / (end - start));
            continue;
        }
        const double center = std::clamp((d + 0.5) * scale - 0.5, 0.0, inSource - 1.0);
        tap.first = static_cast<std::int32_t>(center);
        const double fraction = center - tap.first;
        tap.weights.push_back(1.0 - fraction);
        if (tap.first + 1 < inSource && fraction > 0.0)
            tap.weights.push_back(fraction);
    }

    AxisTaps taps;
    for (const Exact& tap : exact)
        taps.count = std::max(taps.count, static_cast<std::int32_t>(tap.weights.size()));
    taps.first.resize(exact.size());
    taps.weights.assign(exact.size() * static_cast<std::size_t>(taps.count), 0);
    for (std::size_t d = 0; d < exact.size(); ++d)
    {
        const Exact& tap = exact[d];
        const std::int32_t first = std::min(tap.first, inSource - taps.count);
        std::int16_t* weights = taps.weights.data() + d * static_cast<std::size_t>(taps.count) + (tap.first - first);
        std::int32_t sum = 0;
        for (std::size_t i = 0; i < tap.weights.size(); ++i)
        {
            weights[i] = static_cast<std::int16_t>(std::lround(tap.weights[i] * kWeightOne));
            sum += weights[i];
        }
        // What rounding took or gave goes to the heaviest tap, where it matters least.
        std::int16_t& heaviest = *std::max_element(weights, weights + tap.weights.size());
        heaviest = static_cast<std::int16_t>(heaviest + kWeightOne - sum);
        taps.first[d] = first;
    }
    return taps;
}

/// One source row across: 8-bit components in, components with kBetweenPassBits fraction bits out.
void ScaleAcross(const AxisTaps& inTaps, const std::uint8_t* inRow, std::int16_t* outRow, std::int32_t inWidth,
                 std::int32_t inChannels)
{
    std::int32_t x = 0;
#if defined(__SSE2__)
    if (inChannels == 4)
    {
        // A pixel's four components times the weights of a pair of neighbouring taps, as 16-bit pairs.
        const __m128i zero = _mm_setzero_si128();
        const __m128i half = _mm_set1_epi32(1 << (kAcrossShift - 1));
        for (; x < inWidth; ++x)
        {
            const std::uint8_t* pixels = inRow + PixelOffset(inTaps.first[static_cast<std::size_t>(x)]);
            const std::int16_t* weights = inTaps.WeightsOf(x);
            __m128i sum = zero;
            std::int32_t i = 0;
            for (; i + 2 <= inTaps.count; i += 2)
            {
                std::int64_t bytes = 0;
                std::int32_t pair = 0;
                std::memcpy(&bytes, pixels + PixelOffset(i), 8);
                std::memcpy(&pair, weights + i, 4);
                const __m128i words = _mm_unpacklo_epi8(_mm_cvtsi64_si128(bytes), zero);
                const __m128i interleaved = _mm_unpacklo_epi16(words, _mm_unpackhi_epi64(words, words));
                sum = _mm_add_epi32(sum, _mm_madd_epi16(interleaved, _mm_set1_epi32(pair)));
            }
            if (i < inTaps.count)
            {
                std::int32_t bytes = 0;
                std::memcpy(&bytes, pixels + PixelOffset(i), 4);
                const __m128i words = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero);
                sum = _mm_add_epi32(sum, _mm_madd_epi16(words, _mm_set1_epi32(static_cast<std::uint16_t>(weights[i]))));
            }
            sum = _mm_srai_epi32(_mm_add_epi32(sum, half), kAcrossShift);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(outRow + PixelOffset(x)), _mm_packs_epi32(sum, sum));
        }
    }
#endif
    for (; x < inWidth; ++x)
    {
        const std::uint8_t* pixels = inRow + PixelOffset(inTaps.first[static_cast<std::size_t>(x)], inChannels);
        const std::int16_t* weights = inTaps.WeightsOf(x);
        for (std::int32_t c = 0; c < inChannels; ++c)
        {
            std::int32_t sum = 0;
            for (std::int32_t i = 0; i < inTaps.count; ++i)
                sum += weights[i] * pixels[PixelOffset(i, inChannels) + c];
            outRow[PixelOffset(x, inChannels) + c] =
                static_cast<std::int16_t>((sum + (1 << (kAcrossShift - 1))) >> kAcrossShift);
        }
    }
}

/// One destination row down from the rows across that its taps name.
void ScaleDown(const std::int16_t* inWeights, std::int32_t inCount, const std::int16_t* const* inRows,
               std::uint8_t* outRow, std::int32_t inValues)
{
    std::int32_t i = 0;
#if defined(__SSE2__)
    // Eight components at a time, the rows of a pair of taps interleaved as 16-bit pairs.
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi32(1 << (kDownShift - 1));
    for (; i + 8 <= inValues; i += 8)
    {
        __m128i low = half;
        __m128i high = half;
        std::int32_t t = 0;
        for (; t + 2 <= inCount; t += 2)
        {
            std::int32_t pair = 0;
            std::memcpy(&pair, inWeights + t, 4);
            const __m128i weights = _mm_set1_epi32(pair);
            const __m128i upper = _mm_loadu_si128(reinterpret_cast<const __m128i*>(inRows[t] + i));
            const __m128i lower = _mm_loadu_si128(reinterpret_cast<const __m128i*>(inRows[t + 1] + i));
            low = _mm_add_epi32(low, _mm_madd_epi16(_mm_unpacklo_epi16(upper, lower), weights));
            high = _mm_add_epi32(high, _mm_madd_epi16(_mm_unpackhi_epi16(upper, lower), weights));
        }
        if (t < inCount)
        {
            const __m128i weights = _mm_set1_epi32(static_cast<std::uint16_t>(inWeights[t]));
            const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(inRows[t] + i));
            low = _mm_add_epi32(low, _mm_madd_epi16(_mm_unpacklo_epi16(row, zero), weights));
            high = _mm_add_epi32(high, _mm_madd_epi16(_mm_unpackhi_epi16(row, zero), weights));
        }
        const __m128i words = _mm_packs_epi32(_mm_srai_epi32(low, kDownShift), _mm_srai_epi32(high, kDownShift));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(outRow + i), _mm_packus_epi16(words, words));
    }
#endif
    for (; i < inValues; ++i)
    {
        std::int32_t sum = 1 << (kDownShift - 1);
        for (std::int32_t t = 0; t < inCount; ++t)
            sum += inWeights[t] * inRows[t][i];
        outRow[i] = static_cast<std::uint8_t>(std::clamp(sum >> kDownShift, 0, 255));
    }
}

/// The float forms of the two passes, with the same weights (exact in float: they are multiples of a power of two).
void ScaleAcross(const AxisTaps& inTaps, const float* inRow, float* outRow, std::int32_t inWidth,
                 std::int32_t inChannels)
{
    for (std::int32_t x = 0; x < inWidth; ++x)
    {
        const float* pixels = inRow + PixelOffset(inTaps.first[static_cast<std::size_t>(x)], inChannels);
        const std::int16_t* weights = inTaps.WeightsOf(x);
        for (std::int32_t c = 0; c < inChannels; ++c)
        {
            float sum = 0.0f;
            for (std::int32_t i = 0; i < inTaps.count; ++i)
                sum += static_cast<float>(weights[i]) * pixels[PixelOffset(i, inChannels) + c];
            outRow[PixelOffset(x, inChannels) + c] = sum * (1.0f / kWeightOne);
        }
    }
}

void ScaleDown(const std::int16_t* inWeights, std::int32_t inCount, const float* const* inRows, float* outRow,
               std::int32_t inValues)
{
    for (std::int32_t i = 0; i < inValues; ++i)
    {
        float sum = 0.0f;
        for (std::int32_t t = 0; t < inCount; ++t)
            sum += static_cast<float>(inWeights[t]) * inRows[t][i];
        outRow[i] = sum * (1.0f / kWeightOne);
    }
}

/// Resamples one plane of inChannels interleaved components: each source row across once, into a ring that holds
/// the rows the current destination row needs, then down. Taps move forward only, so no row is made twice.
template <class Component, class BetweenPasses>
void ScalePlane(const PlaneView& inSource, const PlaneView& inDestination, std::int32_t inChannels, bool inBox)
{
    const AxisTaps across = TapsFor(inSource.width, inDestination.width, inBox);
    const AxisTaps down = TapsFor(inSource.height, inDestination.height, inBox);
    const std::size_t rowValues = static_cast<std::size_t>(inDestination.width) * static_cast<std::size_t>(inChannels);
    std::vector<BetweenPasses> ring(rowValues * static_cast<std::size_t>(down.count));
    std::vector<std::int32_t> ringRow(static_cast<std::size_t>(down.count), -1);
    std::vector<const BetweenPasses*> rows(static_cast<std::size_t>(down.count));
    for (std::int32_t y = 0; y < inDestination.height; ++y)
    {
        for (std::int32_t t = 0; t < down.count; ++t)
        {
            const std::int32_t sourceRow = down.first[static_cast<std::size_t>(y)] + t;
            const auto slot = static_cast<std::size_t>(sourceRow % down.count);
            BetweenPasses* row = ring.data() + slot * rowValues;
            if (ringRow[slot] != sourceRow)
            {
                ScaleAcross(across, reinterpret_cast<const Component*>(inSource.Row(sourceRow)), row,
                            inDestination.width, inChannels);
                ringRow[slot] = sourceRow;
            }
            rows[static_cast<std::size_t>(t)] = row;
        }
        ScaleDown(down.WeightsOf(y), down.count, rows.data(), reinterpret_cast<Component*>(inDestination.Row(y)),
                  static_cast<std::int32_t>(rowValues));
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
        ScalePlane<std::uint8_t, std::int16_t>(inSource.planes[0], inDestination.planes[0], 4, box);
    else if (inSource.format == MF::kPixelFormat_BGRA_4444_32f)
        ScalePlane<float, float>(inSource.planes[0], inDestination.planes[0], 4, box);
    else if (IsYUV(inSource.format))
        for (std::uint32_t plane = 0; plane < 3; ++plane)
            ScalePlane<std::uint8_t, std::int16_t>(inSource.planes[plane], inDestination.planes[plane], 1, box);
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
    const std::ptrdiff_t componentBytes = inSource.bytesPerPixel / kBGRAComponents;
    const std::ptrdiff_t alphaAt = kAlphaOffset * componentBytes;
    const PlaneView& s = inSource.planes[0];
    const PlaneView& d = inDestination.planes[0];
    for (std::int32_t y = 0; y < inSource.height; ++y)
        for (std::int32_t x = 0; x < inSource.width; ++x)
        {
            const std::byte* from = s.Row(y) + PixelOffset(x, inSource.bytesPerPixel);
            std::byte* to = d.Row(y) + PixelOffset(x, inSource.bytesPerPixel);
            if ((inChannels & kCopyColor) != 0)
                std::memcpy(to, from, static_cast<std::size_t>(alphaAt));
            if ((inChannels & kCopyAlpha) != 0)
                std::memcpy(to + alphaAt, from + alphaAt, static_cast<std::size_t>(componentBytes));
        }
}

/// Calls inVisit(x, y, alpha) for each pixel of a BGRA frame, alpha being a reference to the pixel's alpha
/// component in the frame's own type (a byte or a float): the visitor is generic over that type.
template <class Visit>
void ForEachAlpha(const Image& inImage, Visit&& inVisit)
{
    const bool isFloat = inImage.format != MF::kPixelFormat_BGRA_4444_8u;
    for (std::int32_t y = 0; y < inImage.height; ++y)
    {
        std::uint8_t* const bytes = inImage.planes[0].Row8(y);
        float* const floats = inImage.planes[0].RowF(y);
        for (std::int32_t x = 0; x < inImage.width; ++x)
        {
            const std::ptrdiff_t at = PixelOffset(x) + kAlphaOffset;
            if (isFloat)
                inVisit(x, y, floats[at]);
            else
                inVisit(x, y, bytes[at]);
        }
    }
}

/// Full opacity in a component type.
template <class Component>
constexpr Component kOpaqueAlpha = std::is_floating_point_v<Component> ? Component(1) : Component(kOpaque8);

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

/// Replaces every alpha value a of a writeable frame by inRewrite(a, opaque), in the frame's own component type; a
/// frame without alpha is left as it is.
template <class Rewrite>
Result RewriteAlpha(const FrameRef& inFrame, Rewrite&& inRewrite)
{
    Image image;
    bool hasAlpha = false;
    const Result result = WriteableAlphaImage(inFrame, image, hasAlpha);
    if (noxcore::Failed(result) || !hasAlpha)
        return result;
    ForEachAlpha(image, [&](std::int32_t, std::int32_t, auto& ioAlpha) {
        using Component = std::remove_reference_t<decltype(ioAlpha)>;
        ioAlpha = static_cast<Component>(inRewrite(ioAlpha, kOpaqueAlpha<Component>));
    });
    return noxcore::kResultSuccess;
}

#if defined(__SSE2__)
/// Sets the alpha of a row of 8-bit BGRA pixels to opaque, four pixels at a time; answers the pixels done. Alpha is
/// the last byte of a pixel, the high byte of its little-endian word, so one OR sets it and leaves the colour.
std::int32_t OpaqueRow8Vector(std::uint8_t* ioPixels, std::int32_t inWidth)
{
    const __m128i alpha = _mm_set1_epi32(static_cast<std::int32_t>(std::uint32_t{kOpaque8} << 24));
    std::int32_t x = 0;
    for (; x + 4 <= inWidth; x += 4)
    {
        auto* pixels = reinterpret_cast<__m128i*>(ioPixels + PixelOffset(x));
        _mm_storeu_si128(pixels, _mm_or_si128(_mm_loadu_si128(pixels), alpha));
    }
    return x;
}
#endif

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

    // A whole copy of every channel writes straight into the destination. A source of BGRA pixels whose alpha means
    // nothing must not lend it to a destination whose alpha does; that case, single channels and a frame copied onto
    // itself build the region apart first.
    const bool sameSize = source.width == destination.width && source.height == destination.height;
    const bool lendsMeaninglessAlpha =
        !inSource->HasAlpha() && inDestination->HasAlpha() && source.format.GetLayout() == Prop::kLayoutBGRA;
    const bool direct = inChannels == kCopyColorAndAlpha && !lendsMeaninglessAlpha && inSource != inDestination;
    if (sameSize && direct)
    {
        result = ConvertImage(source, destination);
        if (noxcore::Succeeded(result))
            CarryAlphaMeaning(inSource, inSourceRect, inDestination, inDestinationRect, inChannels);
        return result;
    }

    // Scaling happens in the destination's format, so the source is converted first unless it is already in it.
    FrameRef convertedFrame;
    Image converted = source;
    if (sameSize || source.format != destination.format)
    {
        result = MakeScratch(destination.format, source.width, source.height, convertedFrame, converted);
        if (noxcore::Succeeded(result))
            result = ConvertImage(source, converted);
    }
    FrameRef scaledFrame = convertedFrame;
    Image scaled = converted;
    if (noxcore::Succeeded(result) && !sameSize)
    {
        if (direct)
        {
            result = ScaleImage(converted, destination, inQuality);
            if (noxcore::Succeeded(result))
                CarryAlphaMeaning(inSource, inSourceRect, inDestination, inDestinationRect, inChannels);
            return result;
        }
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
    if (inFrame->GetPixelFormat() != MF::kPixelFormat_BGRA_4444_8u)
        return RewriteAlpha(inFrame, [](auto, auto inOpaque) { return inOpaque; });
    // Every 8-bit frame of a stream without alpha passes here once, so whole pixels are set at a time.
    Image image;
    bool hasAlpha = false;
    const Result result = WriteableAlphaImage(inFrame, image, hasAlpha);
    if (noxcore::Failed(result) || !hasAlpha)
        return result;
    for (std::int32_t y = 0; y < image.height; ++y)
    {
        std::uint8_t* const row = image.planes[0].Row8(y);
        std::int32_t x = 0;
#if defined(__SSE2__)
        x = OpaqueRow8Vector(row, image.width);
#endif
        for (; x < image.width; ++x)
            row[PixelOffset(x) + kAlphaOffset] = kOpaque8;
    }
    return noxcore::kResultSuccess;
}

Result InvertAlpha(const FrameRef& inFrame)
{
    return RewriteAlpha(inFrame, [](auto inAlpha, auto inOpaque) { return inOpaque - inAlpha; });
}

MF::VideoFrameRect CalculateAlphaBounds(const FrameRef& inFrame)
{
    const PixelFormat format = inFrame->GetPixelFormat();
    Image image;
    if (!inFrame->HasAlpha() || (format != MF::kPixelFormat_BGRA_4444_8u && format != MF::kPixelFormat_BGRA_4444_32f) ||
        noxcore::Failed(ImageOf(inFrame, inFrame->GetBounds(), image)))
        return inFrame->GetBounds();
    MF::VideoFrameRect bounds{image.width, image.height, 0, 0};
    ForEachAlpha(image, [&](std::int32_t inX, std::int32_t inY, const auto& inAlpha) {
        if (inAlpha <= 0)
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
            std::memcpy(to.Row(y), from.Row(y), static_cast<std::size_t>(UsedRowBytes(target, index)));
    }
    outMerged = merged;
    return noxcore::kResultSuccess;
}
} // namespace VF::VideoFrameManipulators
