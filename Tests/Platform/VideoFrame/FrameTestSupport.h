/*
 * Makes frames and gives tests direct access to their bytes: Row8 finds a row of a plane, and the
 * float and pixel helpers build on it. Coordinates are not checked, and PixelAt, SetPixel and
 * FillBgra expect 8-bit BGRA.
 */
#pragma once
// Small helpers for tests of frames: make one, read and write its pixels.
#include "VideoFrame/VideoFrame.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace VFTest
{
using FrameRef = ZEP::InterfaceRef<MF::IVideoFrame>;

inline FrameRef MakeFrame(const noxmediatypes::PixelFormat& inFormat, std::int32_t inWidth, std::int32_t inHeight,
                          bool inCarriesAlpha = true)
{
    FrameRef frame;
    // EXPECT, because ASSERT cannot be used in a function that returns a value. The false asks for
    // opaque black rather than transparent.
    EXPECT_EQ(VF::CreateVideoFrame(inFormat, inWidth, inHeight, noxmediatypes::kPixelAspectRatio_Square, false,
                                   inCarriesAlpha, frame),
              0);
    return frame;
}

// The pointer does not keep the frame alive, so the caller must hold it.
inline std::uint8_t* Row8(const FrameRef& inFrame, std::uint32_t inPlane, std::int32_t inY)
{
    const ZEP::InterfaceRef<VF::IVideoFramePlanes> planes(inFrame);
    // Steps by the stored row length, which includes padding.
    return reinterpret_cast<std::uint8_t*>(planes->GetPlaneAddress(inPlane) + inY * planes->GetRowBytes(inPlane));
}

inline float* RowF(const FrameRef& inFrame, std::int32_t inY)
{
    return reinterpret_cast<float*>(Row8(inFrame, 0, inY));
}

/// B, G, R, A of an 8-bit BGRA pixel.
using Bgra = std::array<int, 4>;
constexpr std::ptrdiff_t kBgraBytes = 4;

inline Bgra PixelAt(const FrameRef& inFrame, std::int32_t inX, std::int32_t inY)
{
    const std::uint8_t* pixel = Row8(inFrame, 0, inY) + kBgraBytes * inX;
    return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

inline void SetPixel(const FrameRef& inFrame, std::int32_t inX, std::int32_t inY, const Bgra& inValue)
{
    std::uint8_t* pixel = Row8(inFrame, 0, inY) + kBgraBytes * inX;
    // The cast keeps the low 8 bits, so 256 would become 0.
    for (int c = 0; c < 4; ++c)
        pixel[c] = static_cast<std::uint8_t>(inValue[c]);
}

inline void FillBgra(const FrameRef& inFrame, const Bgra& inValue)
{
    const MF::VideoFrameRect bounds = inFrame->GetBounds();
    for (std::int32_t y = 0; y < bounds.Height(); ++y)
        for (std::int32_t x = 0; x < bounds.Width(); ++x)
            SetPixel(inFrame, x, y, inValue);
}
} // namespace VFTest
