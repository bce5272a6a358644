#pragma once
// The block arithmetic that the caching audio sources share: how many blocks a duration takes, which block and
// offset a time falls into, a new block buffer, the walk of one read through the blocks under a buffer, the read of
// a stretch of a source at another rate through a seekable resampler with its scratch buffer, and a rate in whole
// samples per second as file names and cache keys state it.
// Plain functions; any thread (a resampler and its scratch buffer are the caller's to guard).
#include "AudioRenderer/AudioBuffer.h"
#include "AudioRenderer/AudioResampler.h"
#include "AudioRenderer/AudioSource.h"
#include "ML/Inc/Importer/AudioSourceImpl.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "MediaFramework/BinaryData.h"
#include "MediaTypes/FrameRate.h"
#include "MediaTypes/TickTime.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

namespace ML
{
constexpr std::uint32_t kAudioBlockShift = 16;
static_assert(kAudioBlockFrames == 1U << kAudioBlockShift);
/// Block buffers are aligned as a disk buffer would be, so that a block can be read from a file as it is.
constexpr std::uint32_t kAudioBlockBufferAlignment = 65536;
/// Input frames beyond those the resampler asks for that a read takes, so that rounding never comes up short.
constexpr std::uint32_t kResamplerReadSlack = 5;
/// Input frames by which the resampler's count for one read may differ between phases of the rates' period.
constexpr std::uint32_t kResamplerPhaseSlack = 2;

/// Whole samples per second of a rate, truncated; 0 without a rate (or with ticks per frame that are not positive).
inline std::uint32_t WholeSamplesPerSecond(noxmediatypes::FrameRate inRate)
{
    if (inRate.IsZero() || inRate.GetTicksPerFrame() <= 0)
        return 0;
    return static_cast<std::uint32_t>(std::min<std::int64_t>(noxmediatypes::kTicksPerSecond / inRate.GetTicksPerFrame(),
                                                             std::numeric_limits<std::uint32_t>::max()));
}

/// max(1, ceil(duration / ticks per block)), in double precision as stored files were sized.
std::uint32_t BlockCountFor(const noxmediatypes::TickTime& inDuration, const noxmediatypes::FrameRate& inRate);

/// Where a time falls: the block (at most inBlockCount, which stands for "past the end") and the frame within it.
/// A time before zero falls on frame 0.
struct AudioBlockPosition
{
    std::uint32_t mBlock = 0;
    std::uint32_t mOffset = 0;
};
inline AudioBlockPosition BlockPositionAt(const noxmediatypes::TickTime& inStart,
                                          const noxmediatypes::FrameRate& inRate, std::uint32_t inBlockCount)
{
    const std::int64_t frame = std::max<std::int64_t>(0, noxmediatypes::TickTime::ToFrame64(inStart, inRate));
    return {static_cast<std::uint32_t>(std::min<std::int64_t>(frame >> kAudioBlockShift, inBlockCount)),
            static_cast<std::uint32_t>(frame & (kAudioBlockFrames - 1))};
}

/// inVisit(block) for each block, below inBlockCount, that inFrames frames from inPosition on touch; none for no
/// frames.
template <class Visit>
void ForEachBlockOf(AudioBlockPosition inPosition, std::uint32_t inFrames, std::uint32_t inBlockCount, Visit&& inVisit)
{
    if (inFrames == 0)
        return;
    const std::uint64_t last =
        inPosition.mBlock + ((std::uint64_t{inPosition.mOffset} + inFrames - 1) >> kAudioBlockShift);
    for (std::uint64_t block = inPosition.mBlock; block <= last && block < inBlockCount; ++block)
        inVisit(static_cast<std::uint32_t>(block));
}

/// A silent block of inChannels planes.
inline std::shared_ptr<AR::AudioBuffer> MakeBlockBuffer(std::uint32_t inChannels)
{
    auto block = std::make_shared<AR::AudioBuffer>(kAudioBlockBufferAlignment, true);
    block->Init(inChannels, kAudioBlockFrames);
    return block;
}

/// The walk of a read through the blocks under ioBuffer, from inOffset frames into inBlock on: inCopyBlock(block,
/// offset, frames) copies that part of a block to the start of ioOutput, a view over ioBuffer at the walk's
/// position, or answers false, and the rest of the buffer is then silent until a later block writes over it. Past
/// the last block is silence. Allocates nothing itself.
template <class CopyBlock>
void WalkBlocks(std::uint32_t inBlock, std::uint32_t inOffset, std::uint32_t inBlockCount, AR::AudioBuffer& ioBuffer,
                AR::AudioSubBuffer& ioOutput, CopyBlock&& inCopyBlock)
{
    ioOutput.Assign(ioBuffer, 0);
    for (std::uint32_t remaining = ioBuffer.GetBufferSize(); remaining != 0; ++inBlock, inOffset = 0)
    {
        if (inBlock >= inBlockCount)
        {
            ioOutput.Zero();
            return;
        }
        const std::uint32_t frames = std::min(kAudioBlockFrames - inOffset, remaining);
        if (!inCopyBlock(inBlock, inOffset, frames))
            ioOutput.Zero();
        ioOutput.ShiftOffset(frames);
        remaining -= frames;
    }
}

/// The input buffer of a seekable resampler that reads at most one block after stepping back: large enough for a
/// block and its priming at any phase, downsampling included, so that a read never makes it grow.
inline std::unique_ptr<AR::AudioBuffer> MakeResamplerScratch(AR::IAudioResamplerSpecialized& inResampler,
                                                             std::uint32_t inChannels)
{
    const std::uint32_t frames =
        inResampler.GetInputFrameCount(kAudioBlockFrames + inResampler.GetPrimingFrameCount()) + kResamplerReadSlack +
        kResamplerPhaseSlack;
    auto scratch = std::make_unique<AR::AudioBuffer>(16, true);
    scratch->Init(inChannels, frames);
    return scratch;
}

/// inFrames (at most kAudioBlockFrames) frames of inSource (at inSourceRate) from inPosition on, converted to inRate by
/// inResampler into the start of outBuffer. The read steps back by the filter's latency so that the stretch joins its
/// neighbours as one pass over the stream would; a read that would step back before the stream starts it instead, and
/// needs no priming. ioScratch is the resampler's input buffer (MakeResamplerScratch). Answers the first failure of the
/// source or the resampler, else kResultImporterSuccess.
inline noxcore::Result ReadResampled(AR::IAudioSource& inSource, const MF::BinaryData& inSettings,
                                     noxmediatypes::FrameRate inSourceRate, noxmediatypes::FrameRate inRate,
                                     const noxmediatypes::TickTime& inPosition, std::uint32_t inFrames,
                                     AR::IAudioResamplerSpecialized& inResampler, AR::AudioBuffer& ioScratch,
                                     AR::AudioBuffer& outBuffer)
{
    const std::uint32_t latency = inResampler.GetLatency();
    noxmediatypes::TickTime sourcePosition = inPosition.AddFrames(-std::int64_t{latency}, inSourceRate);
    const bool streamStart = sourcePosition < noxmediatypes::kTime_Zero;
    if (streamStart)
        sourcePosition = noxmediatypes::kTime_Zero;
    inResampler.SetOutputPosition(noxmediatypes::TickTime::ToFrame64(sourcePosition, inRate));

    const std::uint32_t priming = streamStart ? 0 : inResampler.GetPrimingFrameCount();
    ioScratch.SetUseSize(inResampler.GetInputFrameCount(inFrames + priming) + kResamplerReadSlack);
    noxcore::Result result = inSource.GetAudio(inSettings, ioScratch, sourcePosition, false);
    if (result < 0)
        return result;

    AR::AudioSubBuffer input;
    input.Init(ioScratch.GetNumChannels());
    input.Assign(ioScratch, 0);
    if (priming != 0)
    {
        // The priming output is thrown away: the stretch's own frames are written over it.
        const std::uint32_t primingInput = inResampler.GetInputFrameCount(priming);
        result = inResampler.Resample(input, outBuffer, primingInput, priming);
        if (result < 0)
            return result;
        input.ShiftOffset(primingInput);
    }
    result = inResampler.Resample(input, outBuffer, inResampler.GetInputFrameCount(inFrames), inFrames);
    return result < 0 ? result : kResultImporterSuccess;
}
} // namespace ML
