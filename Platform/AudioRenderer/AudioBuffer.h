#pragma once
// Planar audio buffers: one plane of 32-bit float samples per channel, all planes of one buffer the same length.
//
//     AR::AudioBuffer block(16, true);
//     block.Init(2, 65536);          // two silent planes of 65,536 frames
//     AR::AudioSubBuffer rest;
//     rest.Init(2);
//     rest.Assign(block, 65526);     // a window over the last 10 frames
//     rest.CopyFrom(source, 10);
//
// AudioBuffer owns its planes. AudioSubBuffer is a window over another buffer and AudioBufferShell a buffer over
// planes that someone else owns; both own no samples, cost nothing to move about (Assign, ShiftOffset allocate
// nothing) and stay valid only while the memory under them is neither freed nor reallocated.
//
// Threads: a buffer has no lock. Any thread may use it, one at a time; readers may share a buffer that nobody writes.
#include "Core/Export.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace AR
{
/// The most channels a buffer holds: the largest channel layout of the system has 32.
constexpr std::uint32_t kMaxChannels = 32;

/// The sample type of every buffer of this library, in the audio renderer's numbering: 32-bit float.
constexpr std::uint32_t kAudioSampleType_Float32 = 6;

class NOX_PLATFORM_API AudioBuffer
{
public:
    /// An empty buffer. Each plane starts on an inAlignment-byte boundary (a power of two from 16 to 65,536; other
    /// values are rounded up into that range), so that a volume's efficient disk buffer size can be given and
    /// planes can be read from disk as they are. With inClearOnInit, Init and growth fill new samples with silence.
    explicit AudioBuffer(std::uint32_t inAlignment = 16, bool inClearOnInit = true);
    virtual ~AudioBuffer();
    AudioBuffer(const AudioBuffer&) = delete;
    AudioBuffer& operator=(const AudioBuffer&) = delete;

    /// inChannels planes of inFrames frames; the memory already held is reused when it is large enough. More than
    /// kMaxChannels channels is an input contract violation. A window or shell becomes a buffer of its own.
    void Init(std::uint32_t inChannels, std::uint32_t inFrames);

    std::uint32_t GetNumChannels() const { return mNumChannels; }
    /// The frames in use: what reads, copies and Zero work on.
    std::uint32_t GetBufferSize() const { return mUseFrames; }
    /// The frames each plane can hold without reallocating.
    std::uint32_t GetAllocatedSize() const { return mAllocatedFrames; }

    /// Changes the frames in use. A buffer that owns its planes grows to fit a larger size, keeping the samples
    /// it had (windows over it must then be assigned again); a window or a shell stops at the memory it shows.
    void SetUseSize(std::uint32_t inFrames);

    /// Channel inChannel's samples; a channel that does not exist is an input contract violation.
    float* operator[](std::uint32_t inChannel) const;
    /// One sample pointer for each channel, in channel order: the form plug-ins are handed.
    float* const* GetFloatBuffers() const { return mPlanes.data(); }

    /// Silence over the frames in use.
    void Zero();
    /// Copies the first inFrames frames of inSource to the start of this buffer, channel for channel. Stops at the
    /// shorter of the two buffers and at the fewer channels; returns the frames copied.
    std::uint32_t CopyFrom(const AudioBuffer& inSource, std::uint32_t inFrames);

    /// Called once by whoever has just filled the buffer for a reader. A buffer that a renderer waits on overrides
    /// it; a plain buffer needs no notice.
    virtual void Complete();

protected:
    /// Shows memory that this buffer does not own; releases the planes it owned.
    void Present(std::uint32_t inChannels, float* const* inPlanes, std::uint32_t inFrames);

private:
    struct AlignedDelete
    {
        std::size_t alignment;
        void operator()(std::byte* inMemory) const;
    };

    void Allocate(std::uint32_t inChannels, std::uint32_t inFrames, std::uint32_t inKeepFrames);

    std::size_t mAlignment;
    bool mClearOnInit;
    std::uint32_t mNumChannels = 0;
    std::uint32_t mUseFrames = 0;
    std::uint32_t mAllocatedFrames = 0;
    bool mOwnsPlanes = true;
    std::array<float*, kMaxChannels> mPlanes{};
    std::unique_ptr<std::byte[], AlignedDelete> mStorage;
    std::size_t mStorageBytes = 0;
};

/// A window over another buffer, from a start frame to that buffer's end: the walk of a read through a block, or
/// the unread rest of an input buffer. Init once for the channel count; Assign and ShiftOffset then allocate nothing.
class NOX_PLATFORM_API AudioSubBuffer : public AudioBuffer
{
public:
    AudioSubBuffer() = default;

    /// The most channels the window shows; a buffer with fewer shows its own count.
    void Init(std::uint32_t inChannels);
    /// Shows inBuffer from inStartFrame on (a start past its end shows nothing).
    void Assign(AudioBuffer& inBuffer, std::uint32_t inStartFrame);
    /// Moves the start on by inFrames, at most to the end of the buffer.
    void ShiftOffset(std::uint32_t inFrames);
    /// The start within the assigned buffer.
    std::uint32_t GetOffset() const { return mOffset; }

private:
    void Show();

    std::uint32_t mMaxChannels = 0;
    std::uint32_t mOffset = 0;
    std::uint32_t mBaseFrames = 0;
    std::uint32_t mBaseChannels = 0;
    std::array<float*, kMaxChannels> mBasePlanes{};
};

/// A buffer over planes that the caller owns and keeps alive, such as a shared scratch buffer lent to one user.
class NOX_PLATFORM_API AudioBufferShell : public AudioBuffer
{
public:
    /// inChannels planes of inFrames frames at inPlanes; more than kMaxChannels is an input contract violation.
    AudioBufferShell(std::uint32_t inChannels, float* const* inPlanes, std::uint32_t inFrames);
};
} // namespace AR
