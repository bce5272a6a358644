#include "VideoFrame/VideoFrame.h"

#include "Core/Contract.h"
#include "Core/GeneralResults.h"

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

namespace VF
{
namespace
{
using noxmediatypes::PixelFormat;
namespace Prop = noxmediatypes::PixelProperty;

constexpr std::size_t kRowAlignment = 64;
constexpr std::uint8_t kVideoBlack = 16;
constexpr std::uint8_t kChromaZero = 128;

struct PlaneLayout
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bytesPerPixel = 0;
    std::size_t rowBytes = 0;
    std::size_t offset = 0;
};

std::size_t AlignRow(std::size_t inBytes)
{
    return (inBytes + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
}

/// The planes of a format at a size; empty when the library cannot lay the format out.
std::vector<PlaneLayout> LayOut(const PixelFormat& inFormat, std::int32_t inWidth, std::int32_t inHeight)
{
    std::vector<PlaneLayout> planes;
    auto add = [&](std::int32_t inPlaneWidth, std::int32_t inPlaneHeight, std::int32_t inBytesPerPixel) {
        PlaneLayout plane{inPlaneWidth, inPlaneHeight, inBytesPerPixel,
                          AlignRow(static_cast<std::size_t>(inPlaneWidth) * inBytesPerPixel), 0};
        if (!planes.empty())
            plane.offset = planes.back().offset + planes.back().rowBytes * planes.back().height;
        planes.push_back(plane);
    };
    if (inFormat == MF::kPixelFormat_BGRA_4444_8u)
        add(inWidth, inHeight, 4);
    else if (inFormat == MF::kPixelFormat_BGRA_4444_32f)
        add(inWidth, inHeight, 16);
    else if (inFormat.GetLayout() == Prop::kLayoutYUV420Planar && noxmediatypes::IsStandardPixelFormat(inFormat))
    {
        add(inWidth, inHeight, 1);
        add((inWidth + 1) / 2, (inHeight + 1) / 2, 1);
        add((inWidth + 1) / 2, (inHeight + 1) / 2, 1);
    }
    else if (noxmediatypes::IsCustomPixelFormat(inFormat))
        add(inWidth, inHeight, kCustomFormatBytesPerPixel);
    return planes;
}

/// What a new frame's pixels are before anyone writes them.
enum class InitialPixels
{
    kOpaqueBlack,
    kTransparentBlack,
    kUnwritten, // for a maker that writes every pixel itself
};

/// Pixel memory of frames that went, kept for the next frames of the same size. A picture of HD size or more is a
/// mapping of its own, whose page faults on the first write and unmapping after the last cost a frame read more than
/// its decoding; frames read in turn are of one size, so a few blocks kept are enough. A new frame writes every byte
/// of its block before anyone reads it, so nothing of an earlier frame shows. AddressSanitizer builds keep none, so
/// that a read of a frame that went is still caught.
class PixelBlocks
{
public:
    static PixelBlocks& Instance()
    {
        // Never destroyed: frames may go while static objects are destroyed at exit.
        static PixelBlocks* const blocks = new PixelBlocks;
        return *blocks;
    }

    std::byte* Take(std::size_t inByteSize)
    {
        {
            const std::lock_guard lock(mMutex);
            for (std::size_t i = 0; i < mCount; ++i)
            {
                if (mKept[i].byteSize == inByteSize)
                {
                    std::byte* const block = mKept[i].block;
                    mKeptBytes -= inByteSize;
                    mKept[i] = mKept[--mCount];
                    return block;
                }
            }
        }
        return static_cast<std::byte*>(::operator new[](inByteSize, std::align_val_t(kRowAlignment)));
    }

    void Give(std::byte* inBlock, std::size_t inByteSize)
    {
        if constexpr (kKeepsBlocks)
        {
            const std::lock_guard lock(mMutex);
            if (mCount < kKeptBlocks && mKeptBytes + inByteSize <= kKeptBytes)
            {
                mKept[mCount++] = {inBlock, inByteSize};
                mKeptBytes += inByteSize;
                return;
            }
        }
        ::operator delete[](inBlock, std::align_val_t(kRowAlignment));
    }

private:
    PixelBlocks() = default;

#if defined(__SANITIZE_ADDRESS__)
    static constexpr bool kKeepsBlocks = false;
#else
    static constexpr bool kKeepsBlocks = true;
#endif
    static constexpr std::size_t kKeptBlocks = 4;
    static constexpr std::size_t kKeptBytes = std::size_t{64} << 20;

    struct Kept
    {
        std::byte* block = nullptr;
        std::size_t byteSize = 0;
    };
    std::mutex mMutex;
    std::array<Kept, kKeptBlocks> mKept{}; // guarded by mMutex, as are the two counts
    std::size_t mCount = 0;
    std::size_t mKeptBytes = 0;
};

struct PixelBlockDelete
{
    std::size_t byteSize = 0;
    void operator()(std::byte* inBlock) const { PixelBlocks::Instance().Give(inBlock, byteSize); }
};

class VideoFrame final : public ZEP::Object<VideoFrame, MF::IVideoFrame, IVideoFrameMemoryAccess, IVideoFramePlanes>
{
public:
    /// The pixel memory is allocated, not yet written: the maker writes every byte once (Paint or CopyFrom).
    VideoFrame(const PixelFormat& inFormat, std::int32_t inWidth, std::int32_t inHeight,
               std::vector<PlaneLayout> inPlanes, bool inCarriesAlpha)
        : mFormat(inFormat), mWidth(inWidth), mHeight(inHeight), mPlanes(std::move(inPlanes)),
          mCarriesAlpha(inCarriesAlpha)
    {
        mByteSize = mPlanes.back().offset + mPlanes.back().rowBytes * mPlanes.back().height;
        mMemory = std::unique_ptr<std::byte[], PixelBlockDelete>(PixelBlocks::Instance().Take(mByteSize),
                                                                 PixelBlockDelete{mByteSize});
    }

    /// Writes every byte of the frame once: black pixels (alpha 0 or full for BGRA), or for kPixelsUnwritten only
    /// the padding at the ends of rows. Padding is always zero.
    void Paint(InitialPixels inPixels)
    {
        if (inPixels == InitialPixels::kTransparentBlack && mFormat.GetLayout() != Prop::kLayoutYUV420Planar)
        {
            std::memset(mMemory.get(), 0, mByteSize); // zero bytes are transparent black in BGRA, 8-bit or float
            return;
        }
        for (std::uint32_t index = 0; index < mPlanes.size(); ++index)
        {
            const PlaneLayout& plane = mPlanes[index];
            std::byte* const first = GetPlaneAddress(index);
            const std::size_t usedBytes = static_cast<std::size_t>(plane.width) * plane.bytesPerPixel;
            if (inPixels == InitialPixels::kUnwritten)
            {
                for (std::int32_t y = 0; y < plane.height; ++y)
                    std::memset(first + y * plane.rowBytes + usedBytes, 0, plane.rowBytes - usedBytes);
                continue;
            }
            PaintRow(first, index, usedBytes);
            for (std::int32_t y = 1; y < plane.height; ++y)
                std::memcpy(first + y * plane.rowBytes, first, plane.rowBytes);
        }
    }

    // MF::IVideoFrame
    MF::VideoFrameRect GetBounds() const override { return {0, 0, mWidth, mHeight}; }
    PixelFormat GetPixelFormat() const override { return mFormat; }
    noxmediatypes::PixelAspectRatio GetPixelAspectRatio() const override { return mRatio; }
    void SetPixelAspectRatio(const noxmediatypes::PixelAspectRatio& inRatio) override
    {
        RequireWriteable();
        mRatio = inRatio;
    }
    noxmediatypes::FieldType GetFieldType() const override { return mFieldType; }
    void SetFieldType(noxmediatypes::FieldType inFieldType) override
    {
        RequireWriteable();
        mFieldType = inFieldType;
    }
    noxmediatypes::AlphaChannel GetAlphaType() const override { return mAlphaType; }
    void SetAlphaType(noxmediatypes::AlphaChannel inAlphaType) override
    {
        RequireWriteable();
        mAlphaType = inAlphaType;
    }
    bool HasAlpha() const override { return mCarriesAlpha; }
    bool GetAlphaBounds(MF::VideoFrameRect& outBounds) const override
    {
        if (!mHasAlphaBounds)
            return false;
        outBounds = mAlphaBounds;
        return true;
    }
    void SetAlphaBounds(const MF::VideoFrameRect& inBounds) override
    {
        RequireWriteable();
        mAlphaBounds = inBounds;
        mHasAlphaBounds = true;
    }
    bool IsAlphaInversionApplied() const override { return mAlphaInversionApplied; }
    void SetAlphaInversionApplied(bool inApplied) override
    {
        RequireWriteable();
        mAlphaInversionApplied = inApplied;
    }
    bool IsReadOnly() const override { return mReadOnly.load(std::memory_order_acquire); }
    void MakeReadOnly() override { mReadOnly.store(true, std::memory_order_release); }
    std::string GetDogEarText() const override { return mDogEarText; }
    void SetDogEarText(const std::string& inText) override
    {
        RequireWriteable();
        mDogEarText = inText;
    }
    std::size_t GetByteSize() const override { return mByteSize; }

    // IVideoFrameMemoryAccess
    std::byte* GetBaseAddress() const override { return mMemory.get(); }

    // IVideoFramePlanes
    std::uint32_t GetPlaneCount() const override { return static_cast<std::uint32_t>(mPlanes.size()); }
    std::ptrdiff_t GetRowBytes(std::uint32_t inPlane) const override
    {
        return inPlane < mPlanes.size() ? static_cast<std::ptrdiff_t>(mPlanes[inPlane].rowBytes) : 0;
    }
    std::byte* GetPlaneAddress(std::uint32_t inPlane) const override
    {
        return inPlane < mPlanes.size() ? mMemory.get() + mPlanes[inPlane].offset : nullptr;
    }
    std::int32_t GetPlaneWidth(std::uint32_t inPlane) const override
    {
        return inPlane < mPlanes.size() ? mPlanes[inPlane].width : 0;
    }
    std::int32_t GetPlaneHeight(std::uint32_t inPlane) const override
    {
        return inPlane < mPlanes.size() ? mPlanes[inPlane].height : 0;
    }

    /// Every property of inSource except read-only, and its pixels (same format and size).
    void CopyFrom(MF::IVideoFrame& inSource, const IVideoFrameMemoryAccess& inSourceMemory)
    {
        mRatio = inSource.GetPixelAspectRatio();
        mFieldType = inSource.GetFieldType();
        mAlphaType = inSource.GetAlphaType();
        mHasAlphaBounds = inSource.GetAlphaBounds(mAlphaBounds);
        mAlphaInversionApplied = inSource.IsAlphaInversionApplied();
        mDogEarText = inSource.GetDogEarText();
        std::memcpy(mMemory.get(), inSourceMemory.GetBaseAddress(), mByteSize);
    }

private:
    void RequireWriteable() const { NOX_INPUT_CONTRACT(!IsReadOnly()); }

    /// One row of opaque black of plane inPlane, and its padding zeroed.
    void PaintRow(std::byte* outRow, std::uint32_t inPlane, std::size_t inUsedBytes) const
    {
        std::memset(outRow + inUsedBytes, 0, mPlanes[inPlane].rowBytes - inUsedBytes);
        if (mFormat == MF::kPixelFormat_BGRA_4444_8u)
        {
            const std::array<std::uint8_t, 4> pixel{0, 0, 0, 255};
            for (std::size_t at = 0; at < inUsedBytes; at += pixel.size())
                std::memcpy(outRow + at, pixel.data(), pixel.size());
        }
        else if (mFormat == MF::kPixelFormat_BGRA_4444_32f)
        {
            const std::array<float, 4> pixel{0.0f, 0.0f, 0.0f, 1.0f};
            for (std::size_t at = 0; at < inUsedBytes; at += sizeof(pixel))
                std::memcpy(outRow + at, pixel.data(), sizeof(pixel));
        }
        else if (mFormat.GetLayout() == Prop::kLayoutYUV420Planar)
            std::memset(outRow, inPlane == 0 ? kVideoBlack : kChromaZero, inUsedBytes);
        else
            std::memset(outRow, 0, inUsedBytes);
    }

    const PixelFormat mFormat;
    const std::int32_t mWidth;
    const std::int32_t mHeight;
    const std::vector<PlaneLayout> mPlanes;
    const bool mCarriesAlpha;
    std::size_t mByteSize = 0;
    std::unique_ptr<std::byte[], PixelBlockDelete> mMemory;

    // Written only while the frame is writeable (one thread), read by any thread afterwards.
    noxmediatypes::PixelAspectRatio mRatio = noxmediatypes::kPixelAspectRatio_Square;
    noxmediatypes::FieldType mFieldType = noxmediatypes::kFieldType_Progressive;
    noxmediatypes::AlphaChannel mAlphaType = noxmediatypes::kAlphaChannel_None;
    MF::VideoFrameRect mAlphaBounds = MF::kVideoFrameRect_Invalid;
    bool mHasAlphaBounds = false;
    bool mAlphaInversionApplied = false;
    std::string mDogEarText;
    std::atomic<bool> mReadOnly{false};
};

Result MakeFrame(const PixelFormat& inFormat, std::int32_t inWidth, std::int32_t inHeight, bool inCarriesAlpha,
                 ZEP::InterfaceRef<VideoFrame>& outFrame)
{
    if (inWidth < 1 || inHeight < 1 || inWidth > kMaximumFrameDimension || inHeight > kMaximumFrameDimension)
        return kResultBadFrameSize;
    std::vector<PlaneLayout> planes = LayOut(inFormat, inWidth, inHeight);
    if (planes.empty())
        return kResultUnsupportedPixelFormat;
    const bool carriesAlpha = inCarriesAlpha && (inFormat.properties & Prop::kHasAlpha) != 0;
    try
    {
        outFrame = ZEP::MakeObject<VideoFrame>(inFormat, inWidth, inHeight, std::move(planes), carriesAlpha);
    }
    catch (const std::bad_alloc&)
    {
        return noxcore::kResultOutOfMemory;
    }
    return noxcore::kResultSuccess;
}

/// A new frame's properties and pixels, as the two ways of making one give them.
Result MakePaintedFrame(const noxmediatypes::PixelFormat& inFormat, std::int32_t inWidth, std::int32_t inHeight,
                        const noxmediatypes::PixelAspectRatio& inRatio, InitialPixels inPixels, bool inCarriesAlpha,
                        ZEP::InterfaceRef<MF::IVideoFrame>& outFrame)
{
    ZEP::InterfaceRef<VideoFrame> frame;
    const Result result = MakeFrame(inFormat, inWidth, inHeight, inCarriesAlpha, frame);
    if (noxcore::Failed(result))
        return result;
    frame->Paint(inPixels);
    frame->SetPixelAspectRatio(inRatio);
    if (frame->HasAlpha())
        frame->SetAlphaType(noxmediatypes::kAlphaChannel_Straight);
    outFrame = frame;
    return noxcore::kResultSuccess;
}
} // namespace

Result CreateVideoFrame(const noxmediatypes::PixelFormat& inFormat, std::int32_t inWidth, std::int32_t inHeight,
                        const noxmediatypes::PixelAspectRatio& inRatio, bool inClear, bool inCarriesAlpha,
                        ZEP::InterfaceRef<MF::IVideoFrame>& outFrame)
{
    return MakePaintedFrame(inFormat, inWidth, inHeight, inRatio,
                            inClear ? InitialPixels::kTransparentBlack : InitialPixels::kOpaqueBlack, inCarriesAlpha,
                            outFrame);
}

Result CreateVideoFrameForOverwrite(const noxmediatypes::PixelFormat& inFormat, std::int32_t inWidth,
                                    std::int32_t inHeight, const noxmediatypes::PixelAspectRatio& inRatio,
                                    bool inCarriesAlpha, ZEP::InterfaceRef<MF::IVideoFrame>& outFrame)
{
    return MakePaintedFrame(inFormat, inWidth, inHeight, inRatio, InitialPixels::kUnwritten, inCarriesAlpha, outFrame);
}

ZEP::InterfaceRef<MF::IVideoFrame> MakeWriteableVideoFrame(const ZEP::InterfaceRef<MF::IVideoFrame>& inFrame,
                                                           noxmediatypes::RenderQuality /*inQuality*/)
{
    if (!inFrame->IsReadOnly())
        return inFrame;
    const ZEP::InterfaceRef<IVideoFrameMemoryAccess> memory(inFrame);
    const MF::VideoFrameRect bounds = inFrame->GetBounds();
    ZEP::InterfaceRef<VideoFrame> copy;
    // A frame of this library always offers its memory; dereferencing an empty view throws for any other.
    if (noxcore::Failed(
            MakeFrame(inFrame->GetPixelFormat(), bounds.Width(), bounds.Height(), inFrame->HasAlpha(), copy)) ||
        copy->GetByteSize() != memory->GetByteSize())
        throw std::bad_alloc();
    copy->CopyFrom(*inFrame, *memory);
    return copy;
}
} // namespace VF
