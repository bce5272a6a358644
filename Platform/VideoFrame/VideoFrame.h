#pragma once
// The video frame library's frames: pixel memory in one of the standard formats (BGRA 8-bit, BGRA 32-bit float,
// planar YUV 4:2:0), or a block of a plug-in's custom format, with the properties of MF::IVideoFrame.
//
// A frame answers three interfaces: MF::IVideoFrame (what the picture is), VF::IVideoFrameMemoryAccess (where its
// bytes are) and VF::IVideoFramePlanes (how its planes are laid out). Rows run top to bottom; every row starts on a
// 64-byte boundary; the padding at the ends of rows is zero. Pixel memory is initialised, except that of a frame made
// for overwriting (VF::CreateVideoFrameForOverwrite), which its maker writes.
//
// Threads: see MF::IVideoFrame. The memory of a read-only frame may be read from any thread and written by none.
#include "Core/Export.h"
#include "Core/Result.h"
#include "Foundation/Object.h"
#include "MediaFramework/VideoFrame.h"

#include <cstddef>
#include <cstdint>

namespace VF
{
using noxcore::Result;

// Failures of the video frame library (the 0xA012xxxx family).
constexpr Result kResultUnsupportedPixelFormat = noxcore::MakeResult(0xA0120001); // no pixel access for the format
constexpr Result kResultBadFrameSize = noxcore::MakeResult(0xA0120002);           // zero, negative or too large
constexpr Result kResultFrameReadOnly = noxcore::MakeResult(0xA0120003);          // the frame may not change
constexpr Result kResultFrameMismatch = noxcore::MakeResult(0xA0120004);          // frames that must agree do not
constexpr Result kResultBadRect = noxcore::MakeResult(0xA0120005);                // a rectangle outside the frame

/// The largest width or height of a frame.
constexpr std::int32_t kMaximumFrameDimension = 32768;

/// Where a frame's bytes are. A view of the frame itself: asking it for MF::IVideoFrame gives the frame.
struct IVideoFrameMemoryAccess : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IVideoFrameMemoryAccess, ZEP::ZEPUnknown, "{A3D51E7C-2F94-4B0A-8C6D-91E2B7F05A34}")

    /// The first byte of the first plane (the top-left pixel).
    virtual std::byte* GetBaseAddress() const = 0;
    virtual std::size_t GetByteSize() const = 0;
};

/// How a frame's planes are laid out. BGRA formats have one plane; YUV 4:2:0 has Y, then Cb, then Cr, the chroma
/// planes at half width and height (rounded up). A custom format is one plane of its rows.
struct IVideoFramePlanes : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IVideoFramePlanes, ZEP::ZEPUnknown, "{282D21CF-D8DA-4E4F-82BE-6E9C176CA796}")

    virtual std::uint32_t GetPlaneCount() const = 0;
    /// Bytes from the start of one row of the plane to the next.
    virtual std::ptrdiff_t GetRowBytes(std::uint32_t inPlane = 0) const = 0;
    virtual std::byte* GetPlaneAddress(std::uint32_t inPlane) const = 0;
    virtual std::int32_t GetPlaneWidth(std::uint32_t inPlane) const = 0;
    virtual std::int32_t GetPlaneHeight(std::uint32_t inPlane) const = 0;
};

/// Bytes per pixel of a single-plane custom format, when a plug-in does not say otherwise.
constexpr std::int32_t kCustomFormatBytesPerPixel = 4;

/// Makes a frame of the format and size. inClear makes it transparent black, else it is opaque black;
/// inCarriesAlpha says whether the pixels' alpha means anything (only BGRA formats can carry it).
/// kResultBadFrameSize for a size outside 1 to kMaximumFrameDimension; kResultUnsupportedPixelFormat for a format
/// that is neither standard nor custom.
NOX_PLATFORM_API Result CreateVideoFrame(const noxmediatypes::PixelFormat& inFormat, std::int32_t inWidth,
                                         std::int32_t inHeight, const noxmediatypes::PixelAspectRatio& inRatio,
                                         bool inClear, bool inCarriesAlpha,
                                         ZEP::InterfaceRef<MF::IVideoFrame>& outFrame);

/// As CreateVideoFrame, for a maker that writes every pixel before the frame is read or shared (a conversion's
/// destination, a step of one): the pixels are left as the memory came, which saves writing a large frame twice.
NOX_PLATFORM_API Result CreateVideoFrameForOverwrite(const noxmediatypes::PixelFormat& inFormat, std::int32_t inWidth,
                                                     std::int32_t inHeight,
                                                     const noxmediatypes::PixelAspectRatio& inRatio,
                                                     bool inCarriesAlpha, ZEP::InterfaceRef<MF::IVideoFrame>& outFrame);

/// The frame itself when it may change; otherwise a writeable copy of its pixels and every property. The render
/// quality is accepted for the callers' symmetry with conversions; a copy is exact at every quality.
NOX_PLATFORM_API ZEP::InterfaceRef<MF::IVideoFrame> MakeWriteableVideoFrame(
    const ZEP::InterfaceRef<MF::IVideoFrame>& inFrame, noxmediatypes::RenderQuality inQuality);
} // namespace VF
