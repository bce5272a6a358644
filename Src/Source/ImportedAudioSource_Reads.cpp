// Reads of the imported audio source: whole blocks from the importer's stream, through the seekable resampler when
// the rates differ, kept in the block cache; the prefetched reads take only what the cache holds.
#include "ML/Inc/Importer/ImportedAudioSource.h"

#include "ML/Inc/Importer/AudioPeakFile.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "PluginSupport/AudioSupport.h"
#include "Source/AudioBlocks.h"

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
        result = mReadResampler ? ReadResampled(*mSource, mSettings, mSourceRate, mFrameRate, blockStart,
                                                kAudioBlockFrames, *mReadResampler, *mReadScratch, outBlock)
                                : mSource->GetAudio(mSettings, outBlock, blockStart, false);
    }
    // Whatever a failed read left in the buffer is not audio.
    if (result < 0)
        outBlock.Zero();
    return result;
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
    ForEachBlockOf(BlockPositionAt(inStart, mFrameRate, mBlockCount), inFrames, mBlockCount,
                   [this](std::uint32_t inBlock) {
                       AudioSourceImplData data;
                       FetchBlock(inBlock, true, data);
                   });
}

template <bool kRealTime>
Result ImportedAudioSource::ReadPrefetched(const TickTime& inStart, AR::AudioBuffer& ioBuffer)
{
    Result result = kResultImporterSuccess;
    std::uint32_t offset = 0;
    const std::uint32_t block = BlockAt(inStart, offset);
    // The real-time read works in the base's views, so that nothing here allocates.
    AR::AudioSubBuffer localOutput;
    AR::AudioSubBuffer localFrom;
    if constexpr (!kRealTime)
    {
        localOutput.Init(ioBuffer.GetNumChannels());
        localFrom.Init(mNumChannels);
    }
    AR::AudioSubBuffer& output = kRealTime ? mRealTimeSubBuffers[0] : localOutput;
    AR::AudioSubBuffer& from = kRealTime ? mRealTimeSubBuffers[1] : localFrom;
    WalkBlocks(block, offset, mBlockCount, ioBuffer, output,
               [&](std::uint32_t inBlock, std::uint32_t inOffset, std::uint32_t inFrames) {
                   const auto copy = [&](const AudioSourceImplData& inData) noexcept {
                       from.Assign(*inData.mBlockBuffer, inOffset);
                       output.CopyFrom(from, inFrames);
                   };
                   bool found = false;
                   if constexpr (kRealTime)
                   {
                       // Read in place, so that no reference to the block is let go on this thread.
                       found = ReadBlockRealTime(inBlock, copy);
                   }
                   else
                   {
                       AudioSourceImplData data;
                       found = FindBlock(inBlock, data);
                       if (found)
                           copy(data);
                   }
                   if (!found)
                   {
                       result = kResultAudioDropout;
                       AudioSupport::ReportAudioDropout(mFrameRate, inStart);
                   }
                   return found;
               });
    // Only the plain read tells the buffer that it is filled; the real-time reader's buffer needs no notice.
    if constexpr (!kRealTime)
        ioBuffer.Complete();
    return result;
}

Result ImportedAudioSource::GetPrefetchedAudio(const TickTime& inStart, AR::AudioBuffer& ioBuffer)
{
    return ReadPrefetched<false>(inStart, ioBuffer);
}

Result ImportedAudioSource::GetPrefetchedAudioRealTime(const TickTime& inStart, AR::AudioBuffer& ioBuffer)
{
    return ReadPrefetched<true>(inStart, ioBuffer);
}
} // namespace ML
