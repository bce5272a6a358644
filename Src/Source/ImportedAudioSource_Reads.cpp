// Reads of the imported audio source: whole blocks from the importer's stream, through the seekable resampler when
// the rates differ, kept in the block cache; the prefetched reads take only what the cache holds.
#include "ML/Inc/Importer/ImportedAudioSource.h"

#include "Core/Contract.h"
#include "ML/Inc/Importer/AudioPeakFile.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "PluginSupport/AudioSupport.h"
#include "Source/AudioBlocks.h"
#include "Source/ImportedAudioSourceSupport.h"

#include <algorithm>

namespace ML
{
using noxcore::Result;
using noxmediatypes::TickTime;

std::uint32_t ImportedAudioSource::BlockAt(const TickTime& inStart, std::uint32_t& outOffset) const
{
    const AudioBlockPosition position = BlockPositionAt(inStart, mFrameRate, mBlockCount);
    outOffset = position.mOffset;
    return position.mBlock;
}

Result ImportedAudioSource::ReadBlock(std::uint32_t inBlock, AR::AudioBuffer& outBlock)
{
    const TickTime blockStart = TickTime::FromFrames(std::int64_t{inBlock} * kAudioBlockFrames, mFrameRate);
    Result result;
    {
        const std::lock_guard lock(mReadMutex);
        result = mReadResampler
                     ? GetResampledAudio(blockStart, kAudioBlockFrames, *mReadResampler, *mReadScratch, outBlock)
                     : mSource->GetAudio(mSettings, outBlock, blockStart, false);
    }
    // Whatever a failed read left in the buffer is not audio.
    if (result < 0)
        outBlock.Zero();
    return result;
}

Result ImportedAudioSource::GetResampledAudio(const TickTime& inPosition, std::uint32_t inFrames,
                                              AR::IAudioResamplerSpecialized& inResampler, AR::AudioBuffer& ioScratch,
                                              AR::AudioBuffer& outBuffer)
{
    // Step back by the filter's latency so that the block joins its neighbours as one pass over the stream would;
    // a read that would step back before the stream starts it instead, and needs no priming.
    const std::uint32_t latency = inResampler.GetLatency();
    TickTime sourcePosition = inPosition.AddFrames(-std::int64_t{latency}, mSourceRate);
    const bool streamStart = sourcePosition < noxmediatypes::kTime_Zero;
    if (streamStart)
        sourcePosition = noxmediatypes::kTime_Zero;
    inResampler.SetOutputPosition(TickTime::ToFrame64(sourcePosition, mFrameRate));

    const std::uint32_t priming = streamStart ? 0 : inResampler.GetPrimingFrameCount();
    ioScratch.SetUseSize(inResampler.GetInputFrameCount(inFrames + priming) + kResamplerReadSlack);
    Result result = mSource->GetAudio(mSettings, ioScratch, sourcePosition, false);
    if (result < 0)
        return result;

    AR::AudioSubBuffer input;
    input.Init(ioScratch.GetNumChannels());
    input.Assign(ioScratch, 0);
    if (priming != 0)
    {
        // The priming output is thrown away: the block's own frames are written over it.
        const std::uint32_t primingInput = inResampler.GetInputFrameCount(priming);
        result = inResampler.Resample(input, outBuffer, primingInput, priming);
        if (result < 0)
            return result;
        input.ShiftOffset(primingInput);
    }
    result = inResampler.Resample(input, outBuffer, inResampler.GetInputFrameCount(inFrames), inFrames);
    return result < 0 ? result : kResultImporterSuccess;
}

bool ImportedAudioSource::FetchBlock(std::uint32_t inBlock, bool inCache, AudioSourceImplData& outBlock)
{
    if (FindBlock(inBlock, outBlock))
        return true;
    outBlock = AudioSourceImplData{MakeBlockBuffer(mNumChannels)};
    if (ReadBlock(inBlock, *outBlock.mBlockBuffer) < 0)
        return false; // silent, uncached and unpeaked: a later read tries the stream again
    if (inCache)
        InsertBlock(inBlock, outBlock);
    AddOnDemandPeaks(inBlock, *outBlock.mBlockBuffer);
    return true;
}

void ImportedAudioSource::AddOnDemandPeaks(std::uint32_t inBlock, const AR::AudioBuffer& inBlockBuffer)
{
    const noxcore::threads::RecursiveMutexLock lock(mPeakMutex, "ImportedAudioSource::AddOnDemandPeaks");
    if (inBlock >= mBlockFlags.size() || mBlockFlags[inBlock] != 0 || !mPeakFile)
        return;
    mPeakFile->AddAudio(inBlockBuffer, std::uint64_t{inBlock} * kAudioBlockFrames);
    mBlockFlags[inBlock] = 1;
    mBlockFlagsChanged = true;
}

Result ImportedAudioSource::GetAudio(const MF::BinaryData& /*inSettings*/, AR::AudioBuffer& ioBuffer,
                                     const TickTime& inStart, bool inDoNotCache)
{
    std::uint32_t offset = 0;
    const std::uint32_t block = BlockAt(inStart, offset);
    AR::AudioSubBuffer output;
    output.Init(ioBuffer.GetNumChannels());
    AR::AudioSubBuffer from;
    from.Init(mNumChannels);
    WalkBlocks(block, offset, mBlockCount, ioBuffer, output,
               [&](std::uint32_t inBlock, std::uint32_t inOffset, std::uint32_t inFrames) {
                   AudioSourceImplData data;
                   FetchBlock(inBlock, !inDoNotCache, data); // a failed read gives a silent block
                   from.Assign(*data.mBlockBuffer, inOffset);
                   output.CopyFrom(from, inFrames);
                   return true;
               });
    ioBuffer.Complete();
    return kResultImporterSuccess;
}

void ImportedAudioSource::PrefetchAudio(const TickTime& inStart, std::uint32_t inFrames)
{
    if (inFrames == 0)
        return;
    std::uint32_t offset = 0;
    const std::uint32_t first = BlockAt(inStart, offset);
    const std::uint64_t last = first + ((std::uint64_t{offset} + inFrames - 1) >> kAudioBlockShift);
    for (std::uint64_t block = first; block <= last && block < mBlockCount; ++block)
    {
        AudioSourceImplData data;
        FetchBlock(static_cast<std::uint32_t>(block), true, data);
    }
}

Result ImportedAudioSource::GetPrefetchedAudio(const TickTime& inStart, AR::AudioBuffer& ioBuffer)
{
    Result result = kResultImporterSuccess;
    std::uint32_t offset = 0;
    const std::uint32_t block = BlockAt(inStart, offset);
    AR::AudioSubBuffer output;
    output.Init(ioBuffer.GetNumChannels());
    AR::AudioSubBuffer from;
    from.Init(mNumChannels);
    WalkBlocks(block, offset, mBlockCount, ioBuffer, output,
               [&](std::uint32_t inBlock, std::uint32_t inOffset, std::uint32_t inFrames) {
                   AudioSourceImplData data;
                   if (!FindBlock(inBlock, data))
                   {
                       result = kResultAudioDropout;
                       AudioSupport::ReportAudioDropout(mFrameRate, inStart);
                       return false;
                   }
                   from.Assign(*data.mBlockBuffer, inOffset);
                   output.CopyFrom(from, inFrames);
                   return true;
               });
    ioBuffer.Complete();
    return result;
}

Result ImportedAudioSource::GetPrefetchedAudioRealTime(const TickTime& inStart, AR::AudioBuffer& ioBuffer)
{
    // The base's views stand in for locals, so that nothing here allocates; each block is read in place, so that
    // no reference to it is let go here.
    Result result = kResultImporterSuccess;
    std::uint32_t offset = 0;
    const std::uint32_t block = BlockAt(inStart, offset);
    AR::AudioSubBuffer& output = mRealTimeSubBuffers[0];
    AR::AudioSubBuffer& from = mRealTimeSubBuffers[1];
    WalkBlocks(block, offset, mBlockCount, ioBuffer, output,
               [&](std::uint32_t inBlock, std::uint32_t inOffset, std::uint32_t inFrames) {
                   if (!ReadBlockRealTime(inBlock, [&](const AudioSourceImplData& inData) noexcept {
                           from.Assign(*inData.mBlockBuffer, inOffset);
                           output.CopyFrom(from, inFrames);
                       }))
                   {
                       result = kResultAudioDropout;
                       AudioSupport::ReportAudioDropout(mFrameRate, inStart);
                       return false;
                   }
                   return true;
               });
    return result;
}
} // namespace ML
