// Building one chunk of a waveform: kChunkPeaks points reduced from peak-file entries (the peak route, once a point
// spans a whole entry) or from the source's prefetched audio (the audio route), and kept in the chunk cache.
#include "ML/Inc/Importer/AudioWaveform.h"

#include "AudioRenderer/AudioWaveformQueue.h"
#include "ML/Inc/Importer/ImportedAudioSource.h"
#include "Source/AudioWaveformBuild.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <vector>

namespace ML
{
using noxcore::Result;
using noxmediatypes::FrameRate;
using noxmediatypes::TickTime;

namespace
{
/// Sample frames of one peak-file entry.
constexpr std::int64_t kFramesPerEntry = AudioPeakFile::kFramesPerPeak;
/// Entries that the peak route reads at a time, so that a coarse point over a long source stays within bounds.
constexpr std::int64_t kEntriesPerRead = 65536;
/// A synthetic source longer than this is reduced from its own peaks; a shorter one is read.
constexpr std::int64_t kSyntheticPeakRouteTicks = std::int64_t{300} * noxmediatypes::kTicksPerSecond;
/// The channels the scratch buffer is first made for.
constexpr std::uint32_t kScratchInitialChannels = 6;
constexpr std::uint32_t kScratchAlignment = 16;

/// The one buffer into which every waveform of the process reads audio. It is never freed or shrunk, so that a
/// build allocates nothing for audio; one build at a time holds it.
struct ScratchBuffer
{
    std::mutex mutex;
    std::unique_ptr<AR::AudioBuffer> buffer; // guarded by mutex
    std::uint32_t channels = 0;              // guarded by mutex: the capacity
};

ScratchBuffer& Scratch()
{
    static auto* const sScratch = new ScratchBuffer(); // kept for the process
    return *sScratch;
}

/// The scratch buffer, with room for inChannels channels; the caller holds its mutex.
AR::AudioBuffer& ScratchFor(ScratchBuffer& ioScratch, std::uint32_t inChannels)
{
    if (!ioScratch.buffer)
    {
        ioScratch.buffer = std::make_unique<AR::AudioBuffer>(kScratchAlignment, true);
        ioScratch.buffer->Init(kScratchInitialChannels, AudioWaveform::kReadFrames);
        ioScratch.channels = kScratchInitialChannels;
    }
    if (inChannels > ioScratch.channels)
    {
        ioScratch.buffer->Init(inChannels, AudioWaveform::kReadFrames);
        ioScratch.channels = inChannels;
    }
    return *ioScratch.buffer;
}

/// The source channel behind each delivered channel vector.
struct ChannelMap
{
    std::uint32_t vectors = 0;
    std::int32_t selected = -1;

    std::uint32_t SourceOf(std::uint32_t inVector) const
    {
        return selected >= 0 ? static_cast<std::uint32_t>(selected) : inVector;
    }
};

/// The extremes gathered for each point of a chunk and each delivered channel, written into the chunk at the end.
class ChunkPeaks
{
public:
    explicit ChunkPeaks(std::uint32_t inVectors) : mRanges(inVectors) {}

    AR::AudioPeakRange& At(std::uint32_t inVector, std::uint32_t inPoint) { return mRanges[inVector][inPoint]; }

    /// Peak-file entries are already quantized: their extremes are gathered as they are.
    void AddEntry(std::uint32_t inVector, std::uint32_t inPoint, const AR::AudioPeak& inEntry)
    {
        EntryRange& range = mEntries[inVector][inPoint];
        range.maximum = std::max(range.maximum, inEntry.mMaximum);
        range.minimum = std::min(range.minimum, inEntry.mMinimum);
        range.any = true;
    }

    void WriteSamples(AR::IAudioWaveformBuffer& ioChunk)
    {
        std::vector<AR::AudioChannelPeaks>& out = ioChunk.GetChannelPeaks();
        for (std::size_t vector = 0; vector < std::min(out.size(), mRanges.size()); ++vector)
            for (std::size_t point = 0; point < std::min<std::size_t>(out[vector].size(), AudioWaveform::kChunkPeaks);
                 ++point)
                out[vector][point] = AR::MakeAudioPeak(mRanges[vector][point]);
    }

    void WriteEntries(AR::IAudioWaveformBuffer& ioChunk)
    {
        std::vector<AR::AudioChannelPeaks>& out = ioChunk.GetChannelPeaks();
        for (std::size_t vector = 0; vector < std::min(out.size(), mEntries.size()); ++vector)
            for (std::size_t point = 0; point < std::min<std::size_t>(out[vector].size(), AudioWaveform::kChunkPeaks);
                 ++point)
            {
                const EntryRange& range = mEntries[vector][point];
                out[vector][point] = range.any ? AR::AudioPeak{range.maximum, range.minimum} : AR::AudioPeak{};
            }
    }

    void UseEntries() { mEntries.resize(mRanges.size()); }

private:
    struct EntryRange
    {
        std::int16_t maximum = std::numeric_limits<std::int16_t>::min();
        std::int16_t minimum = std::numeric_limits<std::int16_t>::max();
        bool any = false;
    };

    std::vector<std::array<AR::AudioPeakRange, AudioWaveform::kChunkPeaks>> mRanges;
    std::vector<std::array<EntryRange, AudioWaveform::kChunkPeaks>> mEntries;
};
} // namespace

/// The two routes of one chunk build.
class AudioWaveform::Builder
{
public:
    Builder(AudioWaveform& inWaveform, const BuildContext& inContext, std::uint64_t inChunk,
            AR::IAudioWaveformBuffer& ioChunk, AR::AudioWaveformNeed& ioNeed)
        : mWaveform(inWaveform), mContext(inContext), mFirstPoint(inChunk * kChunkPeaks), mChunk(ioChunk),
          mNeed(ioNeed), mChannels{inWaveform.DeliveredChannels(inContext.selectedChannel), inContext.selectedChannel},
          mPeaks(mChannels.vectors)
    {
    }

    Result FromPeaks();
    Result FromAudio();

private:
    /// The span of point inPoint of the chunk in units of inUnitTicks, within the units that hold audio; false when
    /// the point lies wholly beyond the source's end.
    bool SpanOf(std::uint32_t inPoint, std::int64_t inUnitTicks, std::int64_t inUnits,
                WaveformSpan::Span& outSpan) const
    {
        outSpan = WaveformSpan::Of(mFirstPoint + inPoint, mContext.peakTicks, inUnitTicks);
        outSpan.last = std::min(outSpan.last, inUnits - 1);
        return outSpan.first <= outSpan.last;
    }

    /// Under the waveform's source mutex: kResultWaveformNoSource when it was detached meanwhile.
    Result CheckAttached() const;
    /// True (and the need noted) when a file source that is still processed has not got to inEnd yet.
    bool BeyondProgress(const TickTime& inEnd) const;

    Result ReduceEntries(std::int64_t inFirst, std::int64_t inLast);
    Result ReadEntries(std::int64_t inFirst, std::uint32_t inCount,
                       ZEP::InterfaceRef<AR::IAudioWaveformBuffer>& outEntries);
    void ReduceFrames(const AR::AudioBuffer& inFrames, std::int64_t inFirstFrame, std::int64_t inLastFrame,
                      std::uint32_t& ioPoint, WaveformSpan::Span& ioSpan, std::int64_t& ioNextFrame);

    AudioWaveform& mWaveform;
    const BuildContext& mContext;
    const std::uint64_t mFirstPoint;
    AR::IAudioWaveformBuffer& mChunk;
    AR::AudioWaveformNeed& mNeed;
    const ChannelMap mChannels;
    ChunkPeaks mPeaks;
};

Result AudioWaveform::Builder::CheckAttached() const
{
    const noxcore::threads::RecursiveMutexLock lock(mWaveform.mSourceMutex, "AudioWaveform::BuildChunk");
    return mWaveform.mFileSource || mWaveform.mSyntheticSource ? noxcore::kResultSuccess : AR::kResultWaveformNoSource;
}

bool AudioWaveform::Builder::BeyondProgress(const TickTime& inEnd) const
{
    if (!mContext.fileSource || mContext.fileSource->IsProcessingComplete(false))
        return false;
    TickTime progress;
    mContext.fileSource->GetProgressTime(progress);
    if (inEnd <= progress)
        return false;
    mNeed.mAwaitsProcessing = true;
    return true;
}

Result AudioWaveform::Builder::FromPeaks()
{
    constexpr std::int64_t kUnit = kFramesPerEntry;
    const std::int64_t entryTicks = mContext.ticksPerSample * kUnit;
    const std::int64_t entries = (mContext.durationFrames + kUnit - 1) / kUnit; // those that hold audio
    WaveformSpan::Span first;
    if (!SpanOf(0, entryTicks, entries, first))
    {
        mPeaks.UseEntries();
        mPeaks.WriteEntries(mChunk);
        return noxcore::kResultSuccess; // beyond the end: silence
    }
    WaveformSpan::Span last = first;
    for (std::uint32_t point = kChunkPeaks; point-- > 0;)
        if (SpanOf(point, entryTicks, entries, last))
            break;
    if (const Result attached = CheckAttached(); attached < 0)
        return attached;
    if (BeyondProgress(TickTime::FromFrames((last.last + 1) * kUnit, FrameRate(mContext.ticksPerSample))))
        return AR::kResultWaveformBeyondProgress;
    mPeaks.UseEntries();
    for (std::int64_t from = first.first; from <= last.last; from += kEntriesPerRead)
        if (const Result reduced = ReduceEntries(from, std::min(last.last, from + kEntriesPerRead - 1)); reduced < 0)
            return reduced;
    mPeaks.WriteEntries(mChunk);
    return noxcore::kResultSuccess;
}

Result AudioWaveform::Builder::ReadEntries(std::int64_t inFirst, std::uint32_t inCount,
                                           ZEP::InterfaceRef<AR::IAudioWaveformBuffer>& outEntries)
{
    if (mContext.peakFile)
    {
        // A peak file numbers its entries in 32 bits; entries past that hold nothing it could answer.
        if (inFirst > std::numeric_limits<std::uint32_t>::max())
            return noxcore::kResultSuccess;
        outEntries = mContext.peakFile->GetWaveform(static_cast<std::uint32_t>(inFirst), inCount);
    }
    else
    {
        const FrameRate entryRate(mContext.ticksPerSample * kFramesPerEntry);
        outEntries = mContext.peakSource->GetPeakAudio(
            {}, TickTime::FromFrames(inFirst * kFramesPerEntry, FrameRate(mContext.ticksPerSample)), entryRate,
            inCount);
    }
    if (!outEntries)
        throw ZEP::NullInterfaceException();
    return noxcore::kResultSuccess;
}

Result AudioWaveform::Builder::ReduceEntries(std::int64_t inFirst, std::int64_t inLast)
{
    const std::int64_t entries = (mContext.durationFrames + kFramesPerEntry - 1) / kFramesPerEntry;
    const std::int64_t entryTicks = mContext.ticksPerSample * kFramesPerEntry;
    ZEP::InterfaceRef<AR::IAudioWaveformBuffer> read;
    if (const Result result = ReadEntries(inFirst, static_cast<std::uint32_t>(inLast - inFirst + 1), read); result < 0)
        return result;
    if (!read)
        return noxcore::kResultSuccess;
    const std::vector<AR::AudioChannelPeaks>& channels = read->GetChannelPeaks();
    for (std::uint32_t point = 0; point < kChunkPeaks; ++point)
    {
        WaveformSpan::Span span;
        if (!SpanOf(point, entryTicks, entries, span) || span.last < inFirst || span.first > inLast)
            continue;
        const std::int64_t from = std::max(span.first, inFirst) - inFirst;
        const std::int64_t to = std::min(span.last, inLast) - inFirst;
        for (std::uint32_t vector = 0; vector < mChannels.vectors; ++vector)
        {
            const std::uint32_t channel = mChannels.SourceOf(vector);
            if (channel >= channels.size())
                continue;
            const AR::AudioChannelPeaks& peaks = channels[channel];
            for (std::int64_t entry = from; entry <= to && entry < static_cast<std::int64_t>(peaks.size()); ++entry)
                mPeaks.AddEntry(vector, point, peaks[static_cast<std::size_t>(entry)]);
        }
    }
    return noxcore::kResultSuccess;
}

Result AudioWaveform::Builder::FromAudio()
{
    const std::int64_t frameTicks = mContext.ticksPerSample;
    const FrameRate rate(frameTicks);
    WaveformSpan::Span span;
    std::uint32_t point = 0;
    if (!SpanOf(point, frameTicks, mContext.durationFrames, span))
    {
        mPeaks.WriteSamples(mChunk);
        return noxcore::kResultSuccess; // beyond the end: silence
    }
    WaveformSpan::Span lastSpan = span;
    for (std::uint32_t last = kChunkPeaks; last-- > 0;)
        if (SpanOf(last, frameTicks, mContext.durationFrames, lastSpan))
            break;

    ScratchBuffer& scratch = Scratch();
    const std::lock_guard scratchLock(scratch.mutex);
    AR::AudioBuffer& buffer = ScratchFor(scratch, std::max(mContext.channelCount, 1U));
    AR::AudioBufferShell shell(std::max(mContext.channelCount, 1U), buffer.GetFloatBuffers(),
                               buffer.GetAllocatedSize());
    std::int64_t next = span.first;
    for (std::int64_t position = span.first; position <= lastSpan.last && point < kChunkPeaks; position += kReadFrames)
    {
        if (AR::AudioWaveformQueue::IsAborted())
            return AR::kResultWaveformAborted;
        const auto frames =
            static_cast<std::uint32_t>(std::min<std::int64_t>(kReadFrames, lastSpan.last + 1 - position));
        if (const Result attached = CheckAttached(); attached < 0)
            return attached;
        if (BeyondProgress(TickTime::FromFrames(position + frames, rate)))
            return AR::kResultWaveformNoSource;
        shell.SetUseSize(frames);
        const TickTime start = TickTime::FromFrames(position, rate);
        if (mContext.prefetched->GetPrefetchedAudio(start, shell) < 0)
        {
            mNeed.mAudioFrom = start;
            return AR::kResultWaveformAudioNotReady;
        }
        ReduceFrames(shell, position, position + frames - 1, point, span, next);
    }
    mPeaks.WriteSamples(mChunk);
    return noxcore::kResultSuccess;
}

void AudioWaveform::Builder::ReduceFrames(const AR::AudioBuffer& inFrames, std::int64_t inFirstFrame,
                                          std::int64_t inLastFrame, std::uint32_t& ioPoint, WaveformSpan::Span& ioSpan,
                                          std::int64_t& ioNextFrame)
{
    while (ioPoint < kChunkPeaks && ioNextFrame <= inLastFrame)
    {
        const std::int64_t runEnd = std::min(ioSpan.last, inLastFrame);
        const auto offset = static_cast<std::uint32_t>(ioNextFrame - inFirstFrame);
        const auto count = static_cast<std::uint32_t>(runEnd - ioNextFrame + 1);
        for (std::uint32_t vector = 0; vector < mChannels.vectors; ++vector)
        {
            const std::uint32_t channel = mChannels.SourceOf(vector);
            if (channel < inFrames.GetNumChannels())
                mPeaks.At(vector, ioPoint).Gather(inFrames[channel] + offset, count);
        }
        if (runEnd < ioSpan.last)
        {
            ioNextFrame = runEnd + 1; // the point goes on in the next read
            continue;
        }
        // The point is complete. The next one starts at the frame that the boundary cuts (shared by both) or at the
        // one after; one that lies beyond the end of the audio stays silent, as do all after it.
        if (++ioPoint == kChunkPeaks || !SpanOf(ioPoint, mContext.ticksPerSample, mContext.durationFrames, ioSpan))
        {
            ioPoint = kChunkPeaks;
            return;
        }
        ioNextFrame = ioSpan.first;
    }
}

Result AudioWaveform::BuildChunk(const BuildContext& inContext, std::uint64_t inChunk,
                                 ZEP::InterfaceRef<AR::IAudioWaveformBuffer>& outChunk, AR::AudioWaveformNeed& ioNeed)
{
    if (AR::AudioWaveformQueue::IsAborted())
        return AR::kResultWaveformAborted;
    const ZEP::InterfaceRef<AR::IAudioWaveformBuffer> chunk =
        AR::AudioWaveformQueue::CreateAudioWaveformBuffer(kChunkPeaks);
    if (!chunk)
        throw ZEP::NullInterfaceException();
    chunk->GetChannelPeaks().assign(DeliveredChannels(inContext.selectedChannel), AR::AudioChannelPeaks(kChunkPeaks));
    if (inContext.peakTicks >= inContext.ticksPerSample)
        chunk->SetSummarized();

    // Points that span a whole peak-file entry are reduced from entries when the source has them.
    const bool spansEntries = inContext.peakTicks >= inContext.ticksPerSample * kFramesPerEntry;
    const bool longSynthetic =
        inContext.syntheticSource && inContext.peakSource && inContext.durationTicks > kSyntheticPeakRouteTicks;
    const bool hasPeaks = inContext.peakFile || (inContext.fileSource && inContext.peakSource) || longSynthetic;
    Builder builder(*this, inContext, inChunk, *chunk, ioNeed);
    const Result built = spansEntries && hasPeaks ? builder.FromPeaks() : builder.FromAudio();
    if (built < 0)
        return built;
    chunk->SetValidPeakCount(kChunkPeaks);

    // An imported source whose peaks are made on demand may not have them all yet: such a chunk is delivered, but
    // built again next time.
    const TickTime chunkStart(
        WaveformSpan::Limited(static_cast<__int128>(inChunk) * kChunkPeaks * inContext.peakTicks));
    const TickTime chunkEnd(
        WaveformSpan::Limited(static_cast<__int128>(inChunk + 1) * kChunkPeaks * inContext.peakTicks));
    const ZEP::InterfaceRef<ImportedAudioSource> imported(inContext.fileSource);
    if (!imported || imported->AreBlocksPeaked(chunkStart, chunkEnd))
    {
        const std::size_t bytes = std::size_t{kChunkPeaks} * chunk->GetChannelPeaks().size() * sizeof(AR::AudioPeak);
        mChunks->Insert(
            {.mChunkIndex = inChunk, .mPeakTicks = inContext.peakTicks, .mSelectedChannel = inContext.selectedChannel},
            chunk, bytes);
    }
    outChunk = chunk;
    return noxcore::kResultSuccess;
}
} // namespace ML
