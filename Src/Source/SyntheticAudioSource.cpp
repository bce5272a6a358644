// The synthetic audio source: blocks of the importer's stream, read on demand and kept in a media-manager cache.
#include "Source/SyntheticAudioSource.h"

#include "Foundation/Exceptions.h"
#include "ML/Inc/Importer/AudioImporterStream.h"
#include "ML/Inc/Importer/AudioSourceImpl.h"
#include "ML/Inc/Importer/AudioWaveform.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "PluginSupport/AudioSupport.h"
#include "Source/AudioBlocks.h"

#include <algorithm>

namespace ML
{
using noxcore::Result;
using noxmediatypes::TickTime;

namespace
{
/// Blocks are made again from the plug-in at little cost: the media manager lets them go before file-backed ones.
constexpr std::uint32_t kSyntheticBlockPriority = 3;

// The size under which a block is entered in the cache: 1024 frames of 2 channels count as 1024 *
// 2 * 4 = 8192 bytes.
std::size_t BlockBytes(const AR::AudioBuffer& inBlock)
{
    return std::size_t{inBlock.GetBufferSize()} * inBlock.GetNumChannels() * sizeof(float);
}

// Checks the stream before the constructor runs, because the constructor's initialisers already
// dereference it.
ZEP::InterfaceRef<AR::IAudioSource> Required(ZEP::InterfaceRef<AR::IAudioSource> inSource)
{
    if (!inSource)
        throw ZEP::NullInterfaceException();
    return inSource;
}

// Turns the out-parameter call into a value, so that the const member mStreamRate can be
// initialised from it.
noxmediatypes::FrameRate RateOf(AR::IAudioSource& inSource)
{
    noxmediatypes::FrameRate rate;
    inSource.GetFrameRate(rate);
    return rate;
}
} // namespace

ZEP::InterfaceRef<AR::IAudioSource> SyntheticAudioSource::Create(ZEP::InterfaceRef<AR::IAudioSource> inSource,
                                                                 const MF::BinaryData& inSettings,
                                                                 const noxmediatypes::FrameRate& inRate)
{
    const ZEP::InterfaceRef<SyntheticAudioSource> source(
        new SyntheticAudioSource(Required(std::move(inSource)), inSettings, inRate));
    return ZEP::InterfaceRef<AR::IAudioSource>(source);
}

// Members are initialised in the order of their declaration in the class, not of this list:
// mSource must stay declared before the rate and channel type read from it, and mChannelType
// before mChannelLayout.
SyntheticAudioSource::SyntheticAudioSource(ZEP::InterfaceRef<AR::IAudioSource> inSource,
                                           const MF::BinaryData& inSettings, const noxmediatypes::FrameRate& inRate)
    : mSource(std::move(inSource)), mSettings(inSettings), mStreamRate(RateOf(*mSource)), mFrameRate(inRate),
      mChannelType(mSource->GetChannelType()),
      mChannelLayout(GetDefaultChannelLayout(static_cast<std::int32_t>(mChannelType))),
      mBlockCache(ZEP::MakeObject<BlockCache>(MF::GetMediaManager(), kSyntheticBlockPriority))
{
    // A layout that no channel type names still has its channels: without them every block would be refused by
    // the stream, and the media would play as silence.
    if (mChannelLayout.empty())
        mSource->GetChannelLayout(mChannelLayout);
    // The count is capped at AR::kMaxChannels and the layout cut to the same length, so the two
    // agree from here on. Blocks, views and the resampler are all set up with this count.
    mNumChannels = static_cast<std::uint32_t>(std::min<std::size_t>(mChannelLayout.size(), AR::kMaxChannels));
    mChannelLayout.resize(mNumChannels);
    // Settles the rate served. With equal rates, or a stream rate of zero, mFrameRate stays as
    // asked and no resampler is made; otherwise it is kept only if a resampler could be created.
    if (mStreamRate != mFrameRate && !mStreamRate.IsZero())
    {
        if (AR::AudioResamplerFactory::IsSpecializedResamplerAvailable(mStreamRate, mFrameRate))
            mReadResampler =
                AR::AudioResamplerFactory::CreateSpecializedResampler(mStreamRate, mFrameRate, mNumChannels);
        if (mReadResampler)
            mReadScratch = MakeResamplerScratch(*mReadResampler, mNumChannels);
        else
            mFrameRate = mStreamRate;
    }
    // Must follow the choice of rate, since blocks are counted in frames of the rate served: 10
    // seconds are 480000 frames at 48000 per second but 441000 at 44100. GetDuration throws for a
    // stream that is no MF::ISource, so creating the source fails then.
    TickTime duration;
    GetDuration(duration);
    mBlockCount = BlockCountFor(duration, mFrameRate);
    // Sized once here, because the real-time read uses these views without calling Init.
    for (AR::AudioSubBuffer& view : mRealTimeSubBuffers)
        view.Init(mNumChannels);
}

SyntheticAudioSource::~SyntheticAudioSource()
{
    // The cache is a reference-counted object, so dropping mBlockCache alone would leave its
    // entries in place for as long as something else held it.
    mBlockCache->Clear();
}

void SyntheticAudioSource::GetDuration(TickTime& outDuration)
{
    const ZEP::InterfaceRef<MF::ISource> source(mSource);
    if (!source)
        throw ZEP::NullInterfaceException();
    source->GetDuration(outDuration);
}

void SyntheticAudioSource::GetDurationType(std::uint32_t& outDurationType)
{
    outDurationType = MF::kDurationType_Fixed;
}

void SyntheticAudioSource::GetFrameRate(noxmediatypes::FrameRate& outRate)
{
    outRate = mFrameRate;
}

std::uint32_t SyntheticAudioSource::GetChannelType()
{
    // The stream's own type, even where the layout had to be taken from the stream or was cut to
    // the channel limit.
    return mChannelType;
}

std::uint64_t SyntheticAudioSource::GetNumChannels()
{
    return mNumChannels;
}

void SyntheticAudioSource::GetChannelLayout(noxmediatypes::AudioChannelLayout& outLayout)
{
    outLayout = mChannelLayout;
}

std::uint32_t SyntheticAudioSource::GetSampleType()
{
    return AR::kAudioSampleType_Float32;
}

void SyntheticAudioSource::GetAudioWaveform(ZEP::InterfaceRef<AR::IAudioWaveform>& outWaveform)
{
    outWaveform = AudioWaveform::CreateSynthetic(ZEP::InterfaceRef<AR::IAudioSource>(this));
}

// Writes outResult only when the block has to be read, so callers set it to success beforehand. No
// lock spans the lookup and the insertion: two threads that miss the same block at once may both
// read it, each into its own buffer.
SyntheticAudioSource::Block SyntheticAudioSource::FetchBlock(std::uint32_t inBlock, Result& outResult)
{
    Block block;
    // The key's serial stays 0 here, which does not matter to the lookup: BlockKeyOrder compares
    // block numbers only.
    if (mBlockCache->Find(BlockKey{inBlock}, block))
        return block;
    block = MakeBlockBuffer(mNumChannels);
    outResult = ReadBlock(inBlock, *block);
    // A failed read is no audio: kept, it would play as silence for good and hide the failure from every reader.
    if (noxcore::Failed(outResult))
        return {};
    mBlockCache->Insert(BlockKey{inBlock}, block, BlockBytes(*block));
    return block;
}

Result SyntheticAudioSource::ReadBlock(std::uint32_t inBlock, AR::AudioBuffer& outBlock)
{
    // Widened before the multiplication, as a 32-bit product could wrap on long media: with blocks
    // of 4096 frames, block 1048576 would start at frame 4294967296, just past the 32-bit range.
    // The start is a time at the rate served, which both paths below expect.
    const TickTime start = TickTime::FromFrames(std::int64_t{inBlock} * kAudioBlockFrames, mFrameRate);
    if (!mReadResampler)
        return mSource->GetAudio(mSettings, outBlock, start, false);
    // The resampler and its scratch buffer are shared by all readers, so resampled misses wait for
    // one another here. Cache hits and direct reads do not take this lock.
    const std::lock_guard lock(mReadMutex);
    return ReadResampled(*mSource, mSettings, mStreamRate, mFrameRate, start, kAudioBlockFrames, *mReadResampler,
                         *mReadScratch, outBlock);
}

Result SyntheticAudioSource::GetAudio(const MF::BinaryData& /*inSettings*/, AR::AudioBuffer& ioBuffer,
                                      const TickTime& inStart, bool /*inDoNotCache*/)
{
    Result result = kResultImporterSuccess;
    const AudioBlockPosition position = BlockPositionAt(inStart, mFrameRate, mBlockCount);
    // The output view takes the caller's channel count, the input view that of the source's
    // blocks.
    AR::AudioSubBuffer output;
    output.Init(ioBuffer.GetNumChannels());
    AR::AudioSubBuffer from;
    from.Init(mNumChannels);
    WalkBlocks(position.mBlock, position.mOffset, mBlockCount, ioBuffer, output,
               [&](std::uint32_t inBlock, std::uint32_t inOffset, std::uint32_t inFrames) {
                   Result read = kResultImporterSuccess;
                   const Block block = FetchBlock(inBlock, read);
                   if (!block)
                   {
                       // Keeps the first failure: if blocks 3 and 5 of one read fail differently,
                       // the answer is that of block 3.
                       if (noxcore::Succeeded(result))
                           result = read;
                       return false;
                   }
                   from.Assign(*block, inOffset);
                   output.CopyFrom(from, inFrames);
                   return true;
               });
    ioBuffer.Complete();
    return result;
}

void SyntheticAudioSource::PrefetchAudio(const TickTime& inStart, std::uint32_t inFrames)
{
    // Reads the missing blocks on the calling thread. A failure can be dropped because the block
    // is not kept: GetAudio will ask the stream again and report it, while a cached-only read
    // finds the block missing.
    ForEachBlockOf(BlockPositionAt(inStart, mFrameRate, mBlockCount), inFrames, mBlockCount,
                   [this](std::uint32_t inBlock) {
                       Result ignored = kResultImporterSuccess;
                       (void)FetchBlock(inBlock, ignored);
                   });
}

// The common body of both cached-only reads, which differ in where their views and block holder
// live. inFind gets a block number and a copy function; it must call that function while it still
// holds the block, and return false if the block is not cached.
template <class FindBlock>
Result SyntheticAudioSource::ReadCached(const TickTime& inStart, AR::AudioBuffer& ioBuffer,
                                        AR::AudioSubBuffer& ioOutput, AR::AudioSubBuffer& ioFrom, FindBlock&& inFind)
{
    Result result = kResultImporterSuccess;
    const AudioBlockPosition position = BlockPositionAt(inStart, mFrameRate, mBlockCount);
    WalkBlocks(position.mBlock, position.mOffset, mBlockCount, ioBuffer, ioOutput,
               [&](std::uint32_t inBlock, std::uint32_t inOffset, std::uint32_t inFrames) {
                   if (!inFind(inBlock, [&](AR::AudioBuffer& inFound) {
                           ioFrom.Assign(inFound, inOffset);
                           ioOutput.CopyFrom(ioFrom, inFrames);
                       }))
                   {
                       result = kResultAudioDropout;
                       // The time reported is the start of the whole read, not that of the missing
                       // block.
                       AudioSupport::ReportAudioDropout(mFrameRate, inStart);
                       return false;
                   }
                   return true;
               });
    ioBuffer.Complete();
    return result;
}

Result SyntheticAudioSource::GetPrefetchedAudio(const TickTime& inStart, AR::AudioBuffer& ioBuffer)
{
    AR::AudioSubBuffer output;
    output.Init(ioBuffer.GetNumChannels());
    AR::AudioSubBuffer from;
    from.Init(mNumChannels);
    // The holder is local to each call, so several threads can read this way at once, and its
    // share keeps the block alive during the copy.
    return ReadCached(inStart, ioBuffer, output, from, [&](std::uint32_t inBlock, auto&& inCopy) {
        Block block;
        if (!mBlockCache->Find(BlockKey{inBlock}, block))
            return false;
        inCopy(*block);
        return true;
    });
}

Result SyntheticAudioSource::GetPrefetchedAudioRealTime(const TickTime& inStart, AR::AudioBuffer& ioBuffer)
{
    // The views and the block holder are members, so that nothing here allocates.
    return ReadCached(inStart, ioBuffer, mRealTimeSubBuffers[0], mRealTimeSubBuffers[1],
                      [&](std::uint32_t inBlock, auto&& inCopy) {
                          if (!mBlockCache->Find(BlockKey{inBlock}, mRealTimeBlock))
                              return false;
                          inCopy(*mRealTimeBlock);
                          // Let go only after the copy, and before the next lookup, so that the
                          // member does not keep a block's memory in use between reads once the
                          // cache has dropped it.
                          mRealTimeBlock.reset();
                          return true;
                      });
}

ZEP::InterfaceRef<AR::IAudioWaveformBuffer> SyntheticAudioSource::GetPeakAudio(
    const MF::BinaryData& /*inSettings*/, const TickTime& inStart, const noxmediatypes::FrameRate& inPeakRate,
    std::uint32_t inCount)
{
    // Peaks bypass the block cache and the resampler: start, peak rate and count go to the stream
    // unchanged.
    const ZEP::InterfaceRef<AR::IPeakAudioSource> peaks(mSource);
    if (!peaks)
        throw ZEP::NullInterfaceException();
    return peaks->GetPeakAudio(mSettings, inStart, inPeakRate, inCount);
}
} // namespace ML
