#pragma once
// MF::IVideoFrame: one decoded picture with what describes it (bounds, pixel format, pixel aspect ratio, field
// order, alpha meaning and alpha bounds). The video frame library (Platform/VideoFrame) makes and converts frames;
// streams, caches and plug-in handles pass them around as counted references.
//
// Ownership and threads: a frame is written by the one thread that made it, or that took a writeable copy
// (VF::MakeWriteableVideoFrame), until it is made read-only. From then on it never changes and any thread may read
// it; the shared frame cache makes every frame it keeps read-only. Changing a read-only frame violates the input
// contract "!IsReadOnly()".
#include "Foundation/Object.h"
#include "MediaTypes/PixelAspectRatio.h"
#include "MediaTypes/PixelFormat.h"
#include "MediaTypes/VideoFrameTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace MF
{
using noxmediatypes::kPixelFormat_Any;
using noxmediatypes::kPixelFormat_BGRA_4444_32f;
using noxmediatypes::kPixelFormat_BGRA_4444_8u;
using noxmediatypes::kPixelFormat_Invalid;
using noxmediatypes::kPixelFormat_YUV_420_Planar_8u_601;
using noxmediatypes::kPixelFormat_YUV_420_Planar_8u_709;

/// A rectangle of pixels: left and top inside, right and bottom just outside.
struct VideoFrameRect
{
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    constexpr std::int32_t Width() const { return right - left; }
    constexpr std::int32_t Height() const { return bottom - top; }
    constexpr bool IsEmpty() const { return Width() <= 0 || Height() <= 0; }
    constexpr bool operator==(const VideoFrameRect&) const = default;
};

/// Alpha bounds that were never worked out.
constexpr VideoFrameRect kVideoFrameRect_Invalid{-1, -1, -1, -1};

struct IVideoFrame : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IVideoFrame, ZEP::ZEPUnknown, "{6F0C2E51-7B3A-4D8E-9A61-3C5B2F17D4E8}")

    /// (0, 0, width, height).
    virtual VideoFrameRect GetBounds() const = 0;
    virtual noxmediatypes::PixelFormat GetPixelFormat() const = 0;

    virtual noxmediatypes::PixelAspectRatio GetPixelAspectRatio() const = 0;
    virtual void SetPixelAspectRatio(const noxmediatypes::PixelAspectRatio& inRatio) = 0;

    virtual noxmediatypes::FieldType GetFieldType() const = 0;
    virtual void SetFieldType(noxmediatypes::FieldType inFieldType) = 0;

    virtual noxmediatypes::AlphaChannel GetAlphaType() const = 0;
    virtual void SetAlphaType(noxmediatypes::AlphaChannel inAlphaType) = 0;
    /// The pixels carry an alpha channel (a property of the frame, not of its alpha type).
    virtual bool HasAlpha() const = 0;

    /// The smallest rectangle outside which the picture is transparent, when one was set; false otherwise.
    virtual bool GetAlphaBounds(VideoFrameRect& outBounds) const = 0;
    virtual void SetAlphaBounds(const VideoFrameRect& inBounds) = 0;

    /// A stored-inverted alpha channel has already been turned the right way up. Pixel copies of the whole
    /// picture carry the mark, so that an inversion is applied once to a picture however many frames it passes.
    virtual bool IsAlphaInversionApplied() const = 0;
    virtual void SetAlphaInversionApplied(bool inApplied) = 0;

    virtual bool IsReadOnly() const = 0;
    /// Once read-only, always read-only.
    virtual void MakeReadOnly() = 0;

    /// A marker text drawn into frames while debugging, naming who made them; empty by default.
    virtual std::string GetDogEarText() const = 0;
    virtual void SetDogEarText(const std::string& inText) = 0;

    /// Bytes of pixel memory the frame holds, for memory budgets.
    virtual std::size_t GetByteSize() const = 0;
};
} // namespace MF
