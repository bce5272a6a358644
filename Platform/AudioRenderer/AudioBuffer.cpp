/*
 * Lays out planar float samples, one aligned plane per channel, either in one owned block or over
 * memory held elsewhere. Init and SetUseSize go through Allocate when the owned block or the
 * planes are too small. Present switches a buffer to borrowed planes, and both the window and the
 * shell are built on it. The window keeps its own copy of the base pointers and presents them
 * again, shifted, whenever its offset changes.
 */
#include "AudioRenderer/AudioBuffer.h"

#include "Core/Contract.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>

namespace AR
{
namespace
{
constexpr std::size_t kMinAlignment = 16;
constexpr std::size_t kMaxAlignment = 65536;

std::size_t PlaneAlignment(std::uint32_t inRequested)
{
    // Clamping first keeps the result in range, as both limits are powers of two: 0 gives 16, 24
    // gives 32, 70000 gives 65536.
    return std::bit_ceil(std::clamp<std::size_t>(inRequested, kMinAlignment, kMaxAlignment));
}

std::size_t PlaneStride(std::uint32_t inFrames, std::size_t inAlignment)
{
    // Widened before multiplying so that large frame counts do not wrap in 32 bits. With 10 frames
    // at alignment 16, 40 bytes round up to a stride of 48.
    const std::size_t bytes = static_cast<std::size_t>(inFrames) * sizeof(float);
    return (bytes + inAlignment - 1) / inAlignment * inAlignment;
}
} // namespace

// Aligned new must be paired with a delete given the same alignment, so the deleter carries it
// along with the block.
void AudioBuffer::AlignedDelete::operator()(std::byte* inMemory) const
{
    ::operator delete[](inMemory, std::align_val_t(alignment));
}

AudioBuffer::AudioBuffer(std::uint32_t inAlignment, bool inClearOnInit)
    : mAlignment(PlaneAlignment(inAlignment)), mClearOnInit(inClearOnInit), mStorage(nullptr, {mAlignment})
{
}

AudioBuffer::~AudioBuffer() = default;

void AudioBuffer::Init(std::uint32_t inChannels, std::uint32_t inFrames)
{
    NOX_INPUT_CONTRACT(inChannels <= kMaxChannels);
    // Borrowed planes never count as fitting, so Init on a window or shell allocates a block of
    // its own.
    const bool fits = mOwnsPlanes && PlaneStride(inFrames, mAlignment) * inChannels <= mStorageBytes;
    if (fits)
    {
        // Reuse the memory, laid out afresh for the new shape.
        const std::size_t stride = inChannels ? mStorageBytes / inChannels / mAlignment * mAlignment : 0;
        mPlanes.fill(nullptr);
        for (std::uint32_t channel = 0; channel < inChannels; ++channel)
            mPlanes[channel] = reinterpret_cast<float*>(mStorage.get() + channel * stride);
        mNumChannels = inChannels;
        // The whole block is shared out, not just what was asked for: 524288 bytes set up for 2
        // channels of 65536 frames become 131072 frames when reused for one channel.
        mAllocatedFrames = inChannels ? static_cast<std::uint32_t>(std::min<std::size_t>(
                                            stride / sizeof(float), std::numeric_limits<std::uint32_t>::max()))
                                      : 0;
        mUseFrames = inFrames;
        if (mClearOnInit)
            Zero();
    }
    else
        Allocate(inChannels, inFrames, 0);
}

// The new block is filled before any member changes, so the old planes are still there to copy
// from and a throwing allocation leaves the buffer as it was. inKeepFrames must not exceed
// inFrames, or the length cleared below would wrap.
void AudioBuffer::Allocate(std::uint32_t inChannels, std::uint32_t inFrames, std::uint32_t inKeepFrames)
{
    const std::size_t stride = PlaneStride(inFrames, mAlignment);
    const std::size_t bytes = stride * inChannels;
    std::unique_ptr<std::byte[], AlignedDelete> storage(
        bytes ? static_cast<std::byte*>(::operator new[](bytes, std::align_val_t(mAlignment))) : nullptr, {mAlignment});
    std::array<float*, kMaxChannels> planes{};
    for (std::uint32_t channel = 0; channel < inChannels; ++channel)
    {
        planes[channel] = reinterpret_cast<float*>(storage.get() + channel * stride);
        const std::uint32_t kept = channel < mNumChannels ? std::min(inKeepFrames, mUseFrames) : 0;
        if (kept)
            std::memcpy(planes[channel], mPlanes[channel], kept * sizeof(float));
        if (mClearOnInit)
            std::memset(planes[channel] + kept, 0, (inFrames - kept) * sizeof(float));
    }
    mStorage = std::move(storage);
    mStorageBytes = bytes;
    mPlanes = planes;
    mNumChannels = inChannels;
    mUseFrames = inFrames;
    mAllocatedFrames = inFrames;
    mOwnsPlanes = true;
}

void AudioBuffer::SetUseSize(std::uint32_t inFrames)
{
    if (inFrames <= mAllocatedFrames)
    {
        mUseFrames = inFrames;
        return;
    }
    if (mOwnsPlanes)
        Allocate(mNumChannels, inFrames, mUseFrames);
    else
        mUseFrames = mAllocatedFrames;
}

float* AudioBuffer::operator[](std::uint32_t inChannel) const
{
    NOX_INPUT_CONTRACT(inChannel < mNumChannels);
    return mPlanes[inChannel];
}

void AudioBuffer::Zero()
{
    for (std::uint32_t channel = 0; channel < mNumChannels; ++channel)
        if (mUseFrames)
            std::memset(mPlanes[channel], 0, mUseFrames * sizeof(float));
}

std::uint32_t AudioBuffer::CopyFrom(const AudioBuffer& inSource, std::uint32_t inFrames)
{
    const std::uint32_t frames = std::min({inFrames, mUseFrames, inSource.mUseFrames});
    const std::uint32_t channels = std::min(mNumChannels, inSource.mNumChannels);
    // memmove, because a window and its base can overlap in memory.
    if (frames)
        for (std::uint32_t channel = 0; channel < channels; ++channel)
            std::memmove(mPlanes[channel], inSource.mPlanes[channel], frames * sizeof(float));
    return frames;
}

void AudioBuffer::Complete() {}

void AudioBuffer::Present(std::uint32_t inChannels, float* const* inPlanes, std::uint32_t inFrames)
{
    NOX_INPUT_CONTRACT(inChannels <= kMaxChannels);
    mStorage.reset();
    mStorageBytes = 0;
    mOwnsPlanes = false;
    // Clears the entries before copying, so inPlanes must not point at this buffer's own plane
    // array.
    mPlanes.fill(nullptr);
    std::copy_n(inPlanes, inChannels, mPlanes.begin());
    mNumChannels = inChannels;
    mUseFrames = inFrames;
    mAllocatedFrames = inFrames;
}

void AudioSubBuffer::Init(std::uint32_t inChannels)
{
    NOX_INPUT_CONTRACT(inChannels <= kMaxChannels);
    mMaxChannels = inChannels;
    mBaseChannels = 0;
    mBaseFrames = 0;
    mOffset = 0;
    Show();
}

void AudioSubBuffer::Assign(AudioBuffer& inBuffer, std::uint32_t inStartFrame)
{
    // Pointers and length are captured here; a later size change of inBuffer is not seen until the
    // next Assign.
    mBaseChannels = std::min(mMaxChannels, inBuffer.GetNumChannels());
    std::copy_n(inBuffer.GetFloatBuffers(), mBaseChannels, mBasePlanes.begin());
    mBaseFrames = inBuffer.GetBufferSize();
    mOffset = std::min(inStartFrame, mBaseFrames);
    Show();
}

void AudioSubBuffer::ShiftOffset(std::uint32_t inFrames)
{
    // Limiting the step to what is left keeps mOffset within mBaseFrames, so the subtraction in
    // Show cannot wrap. From 65526 of 65536, a shift of 20 stops at 65536 and shows 0 frames.
    mOffset += std::min(inFrames, mBaseFrames - mOffset);
    Show();
}

void AudioSubBuffer::Show()
{
    std::array<float*, kMaxChannels> planes{};
    for (std::uint32_t channel = 0; channel < mBaseChannels; ++channel)
        planes[channel] = mBasePlanes[channel] + mOffset;
    // This also resets the frames in use, so a shorter SetUseSize on the window lasts only until
    // the next Assign or shift.
    Present(mBaseChannels, planes.data(), mBaseFrames - mOffset);
}

AudioBufferShell::AudioBufferShell(std::uint32_t inChannels, float* const* inPlanes, std::uint32_t inFrames)
{
    Present(inChannels, inPlanes, inFrames);
}
} // namespace AR
