// The waveform object, its requests and its generations: how a request for a range at a resolution turns into
// peak durations and chunks, and how cached chunks are delivered into a buffer. Chunks are built in
// AudioWaveform_Chunks.cpp.
#include "ML/Inc/Importer/AudioWaveform.h"

#include "AudioRenderer/AudioWaveformMessages.h"
#include "AudioRenderer/AudioWaveformQueue.h"
#include "MediaFramework/ISource.h"
#include "Messaging/StationUtils.h"
#include "Source/AudioWaveformBuild.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace ML
{
using noxcore::Result;
using noxcore::threads::RecursiveMutexLock;
using noxmediatypes::FrameRate;
using noxmediatypes::TickTime;

namespace
{
/// How far beyond the last requested chunk a request that needs audio asks for it: two chunks, then one read.
constexpr std::uint64_t kNeededChunksAhead = 2;
/// The most audio one prefetch of the waveform queue reads: eight blocks, so that what it reads is still cached
/// when the request runs again.
constexpr std::int64_t kPrefetchWindowFrames = std::int64_t{8} * kAudioBlockFrames;
/// The most points one request may ask for: the valid count of a buffer is 32 bits.
constexpr std::uint64_t kMostPeaks = std::numeric_limits<std::uint32_t>::max();

/// Channel counts of the synthetic source's channel types, by type.
constexpr std::uint32_t kChannelsOfType[] = {1, 2, 6, 32, 4, 8};

void PostUpdate(AR::IAudioWaveformBuffer& inBuffer)
{
    const noxcore::utility::ImmutableString station = inBuffer.GetStation();
    if (!station.IsEmpty())
        ZEP::StationUtils::PostMessageToUIThread(station, AR::AudioWaveformUpdate(inBuffer.GetID()), false);
}

/// Silence in the peaks of every channel vector from the valid count up to inCount.
void Silence(AR::IAudioWaveformBuffer& inBuffer, std::uint64_t inCount)
{
    const std::uint64_t from = inBuffer.GetValidPeakCount();
    for (AR::AudioChannelPeaks& peaks : inBuffer.GetChannelPeaks())
        if (from < std::min<std::uint64_t>(inCount, peaks.size()))
            std::fill(peaks.begin() + static_cast<std::ptrdiff_t>(from),
                      peaks.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(inCount, peaks.size())),
                      AR::AudioPeak{});
}

/// Copies inCount peaks of every channel vector that both buffers have, from inFrom of the chunk to inTo of the
/// buffer, within the lengths of both.
void CopyPeaks(AR::IAudioWaveformBuffer& inChunk, std::uint32_t inFrom, AR::IAudioWaveformBuffer& ioBuffer,
               std::uint64_t inTo, std::uint64_t inCount)
{
    std::vector<AR::AudioChannelPeaks>& from = inChunk.GetChannelPeaks();
    std::vector<AR::AudioChannelPeaks>& to = ioBuffer.GetChannelPeaks();
    for (std::size_t channel = 0; channel < std::min(from.size(), to.size()); ++channel)
    {
        const AR::AudioChannelPeaks& source = from[channel];
        AR::AudioChannelPeaks& target = to[channel];
        if (inFrom >= source.size() || inTo >= target.size())
            continue;
        const std::uint64_t count = std::min({inCount, source.size() - inFrom, target.size() - inTo});
        std::copy_n(source.begin() + inFrom, count, target.begin() + static_cast<std::ptrdiff_t>(inTo));
    }
}

/// The peak duration T (source ticks) and the display ticks per point D of a request, exact whenever the
/// arithmetic is: T = range x speed / points, D = T / speed. Zero when either is not a positive number of ticks.
struct Resolution
{
    std::int64_t peakTicks = 0;
    std::int64_t displayTicks = 0;
};

Resolution ResolutionOf(const TickTime& inStart, const TickTime& inEnd, std::uint64_t inPeakCount, double inSpeed)
{
    constexpr auto kMostTicks = static_cast<long double>(std::numeric_limits<std::int64_t>::max());
    const long double range = static_cast<long double>(inEnd.GetTicks()) - static_cast<long double>(inStart.GetTicks());
    const long double peak = std::trunc(range * inSpeed / static_cast<long double>(inPeakCount));
    if (!(peak >= 1.0L && peak < kMostTicks))
        return {};
    const long double display = std::trunc(peak / inSpeed);
    if (!(display >= 1.0L && display < kMostTicks))
        return {};
    return {static_cast<std::int64_t>(peak), static_cast<std::int64_t>(display)};
}

/// Ceiling division of ticks into frames, for a source's frame count.
std::int64_t FramesIn(std::int64_t inTicks, std::int64_t inTicksPerFrame)
{
    return inTicks <= 0 ? 0 : (inTicks - 1) / inTicksPerFrame + 1;
}
} // namespace

AudioWaveform::AudioWaveform() : mChunks(ZEP::MakeObject<ChunkCache>()) {}

ZEP::InterfaceRef<AR::IAudioWaveform> AudioWaveform::Create(AudioSourceRef inSource)
{
    const auto waveform = ZEP::MakeObject<AudioWaveform>();
    waveform->Init(std::move(inSource));
    return ZEP::InterfaceRef<AR::IAudioWaveform>(waveform);
}

ZEP::InterfaceRef<AR::IAudioWaveform> AudioWaveform::CreateSynthetic(ZEP::InterfaceRef<AR::IAudioSource> inSource)
{
    const auto waveform = ZEP::MakeObject<AudioWaveform>();
    waveform->InitSynthetic(std::move(inSource));
    return ZEP::InterfaceRef<AR::IAudioWaveform>(waveform);
}

void AudioWaveform::Init(AudioSourceRef inSource)
{
    if (!inSource)
        throw ZEP::NullInterfaceException();
    FrameRate rate;
    inSource->GetFrameRate(rate);
    const RecursiveMutexLock sourceLock(mSourceMutex, "AudioWaveform::Init");
    const RecursiveMutexLock generationLock(mGenerationMutex, "AudioWaveform::Init");
    mChannelCount = static_cast<std::uint32_t>(std::min<std::uint64_t>(inSource->GetNumChannels(), AR::kMaxChannels));
    mTicksPerSample = rate;
    mFileSource = std::move(inSource);
}

void AudioWaveform::InitSynthetic(ZEP::InterfaceRef<AR::IAudioSource> inSource)
{
    if (!inSource || !ZEP::InterfaceRef<AR::IAsyncAudioSource>(inSource) || !ZEP::InterfaceRef<MF::ISource>(inSource))
        throw ZEP::NullInterfaceException();
    const std::uint32_t type = inSource->GetChannelType();
    // A layout of no listed type still has its channels.
    const std::uint64_t channels =
        type < std::size(kChannelsOfType) ? kChannelsOfType[type] : inSource->GetNumChannels();
    FrameRate rate;
    inSource->GetFrameRate(rate);
    const RecursiveMutexLock sourceLock(mSourceMutex, "AudioWaveform::Init");
    const RecursiveMutexLock generationLock(mGenerationMutex, "AudioWaveform::Init");
    mChannelCount = static_cast<std::uint32_t>(std::min<std::uint64_t>(channels, AR::kMaxChannels));
    mTicksPerSample = rate;
    mSyntheticSource = std::move(inSource);
}

void AudioWaveform::ClearWaveformQueue()
{
    AR::AudioWaveformQueue::Clear();
}

void AudioWaveform::ShutdownWaveformQueue()
{
    AR::AudioWaveformQueue::Shutdown();
}

// AR::IAudioWaveform

void AudioWaveform::SetSpeed(double inSpeed)
{
    if (inSpeed != 0.0)
        mSpeed.store(inSpeed);
}

void AudioWaveform::SetChannel(std::int32_t inChannel)
{
    if (inChannel < static_cast<std::int64_t>(mChannelCount))
        mSelectedChannel.store(inChannel);
}

// AR::IAudioWaveformGenerator

std::uint32_t AudioWaveform::DeliveredChannels(std::int32_t inSelectedChannel) const
{
    return inSelectedChannel >= 0 ? 1 : mChannelCount;
}

void AudioWaveform::PrepareBuffer(AR::IAudioWaveformBuffer& inBuffer, std::uint64_t inPeakCount) const
{
    inBuffer.GetChannelPeaks().assign(DeliveredChannels(mSelectedChannel.load()),
                                      AR::AudioChannelPeaks(static_cast<std::size_t>(inPeakCount)));
    inBuffer.SetValidPeakCount(0);
}

ZEP::InterfaceRef<AR::IAudioWaveformBuffer> AudioWaveform::CreateBuffer(
    std::uint64_t inPeakCount, const noxcore::utility::ImmutableString& inStation)
{
    ZEP::InterfaceRef<AR::IAudioWaveformBuffer> buffer = AR::AudioWaveformQueue::CreateAudioWaveformBuffer(inPeakCount);
    if (!buffer)
        throw ZEP::NullInterfaceException();
    buffer->SetStation(inStation);
    PrepareBuffer(*buffer, std::min(inPeakCount, kMostPeaks));
    return buffer;
}

void AudioWaveform::RequestWaveform(const TickTime& inStart, const TickTime& inEnd,
                                    ZEP::InterfaceRef<AR::IAudioWaveformBuffer> inBuffer, bool inReserved)
{
    RequestWaveformWithGate(inStart, inEnd, std::move(inBuffer), {}, inReserved);
}

void AudioWaveform::RequestWaveformWithGate(const TickTime& inStart, const TickTime& inEnd,
                                            ZEP::InterfaceRef<AR::IAudioWaveformBuffer> inBuffer,
                                            ZEP::InterfaceRef<AR::IAudioWaveformWaitableGateHolder> inGate,
                                            bool inReserved)
{
    const bool hasRange = inStart < inEnd;
    if (hasRange && !inBuffer)
        throw ZEP::NullInterfaceException();
    const std::uint64_t wanted = hasRange ? inBuffer->GetPeakCount() : 0;
    const Result cached = hasRange
                              ? GenerateWaveform(inStart, inEnd, wanted, inBuffer, true, inGate, nullptr, inReserved)
                              : AR::kResultWaveformBadRequest;
    // Only chunks that are not built yet go to the queue: a request that cannot be met (a bad range, no source, a
    // pending render) would fail there the same way. A caller that waits on the gate is let through at once then.
    if (cached != AR::kResultWaveformNotCached || inBuffer->IsPending() || inBuffer->GetValidPeakCount() >= wanted)
    {
        if (inGate)
            inGate->GetGate().Open();
        return;
    }
    const auto request = AR::AudioWaveformRequest::CreateAudioWaveformRequest(
        ZEP::InterfaceRef<AR::IAudioWaveformGenerator>(this), inStart, inEnd, wanted, inBuffer, inGate);
    AR::AudioWaveformQueue::GetQueue().QueueRequest(ZEP::InterfaceRef<AR::IAudioWaveformQueueRequest>(request));
}

Result AudioWaveform::GenerateWaveform(const TickTime& inStart, const TickTime& inEnd, std::uint64_t inPeakCount,
                                       ZEP::InterfaceRef<AR::IAudioWaveformBuffer> inBuffer, bool inCacheOnly,
                                       ZEP::InterfaceRef<AR::IAudioWaveformWaitableGateHolder> /*inGate*/,
                                       AR::AudioWaveformNeed* outNeed, bool /*inReserved*/)
{
    if (!(inStart < inEnd) || inStart < noxmediatypes::kTime_Zero || inPeakCount == 0 || inPeakCount > kMostPeaks)
        return AR::kResultWaveformBadRequest;
    if (!inBuffer)
        throw ZEP::NullInterfaceException();
    if (AR::AudioWaveformQueue::IsAborted())
        return AR::kResultWaveformAborted;
    const Resolution resolution = ResolutionOf(inStart, inEnd, inPeakCount, mSpeed.load());
    if (resolution.peakTicks == 0)
        return AR::kResultWaveformBadRequest;

    BuildContext context;
    context.peakTicks = resolution.peakTicks;
    context.selectedChannel = mSelectedChannel.load();
    context.channelCount = mChannelCount;
    {
        const RecursiveMutexLock lock(mGenerationMutex, "AudioWaveform::GenerateWaveform");
        if (!mFileSource && !mSyntheticSource)
        {
            Silence(*inBuffer, inPeakCount);
            inBuffer->SetValidPeakCount(static_cast<std::uint32_t>(inPeakCount));
            PostUpdate(*inBuffer);
            return AR::kResultWaveformNoSource;
        }
        if (mFileSource && mFileSource->IsWaveformPending())
        {
            inBuffer->SetPending(true);
            return AR::kResultWaveformNoSource;
        }
        if (mFileSource)
            mFileSource->GetFrameRate(mTicksPerSample);
        else
            mSyntheticSource->GetFrameRate(mTicksPerSample);
        context.fileSource = mFileSource;
        context.syntheticSource = mSyntheticSource;
        context.ticksPerSample = mTicksPerSample.IsZero() ? 0 : mTicksPerSample.GetTicksPerFrame();
    }
    if (context.fileSource)
    {
        context.peakFile = context.fileSource->GetPeakFile();
        context.peakSource = ZEP::InterfaceRef<AR::IPeakAudioSource>(context.fileSource);
        context.prefetched = ZEP::InterfaceRef<AR::IAsyncAudioSource>(context.fileSource);
    }
    else
    {
        context.peakSource = ZEP::InterfaceRef<AR::IPeakAudioSource>(context.syntheticSource);
        context.prefetched = ZEP::InterfaceRef<AR::IAsyncAudioSource>(context.syntheticSource);
    }
    // A source without a rate has no samples; one without peaks of any kind draws as silence.
    if (context.ticksPerSample <= 0 || (!context.syntheticSource && !context.peakFile && !context.peakSource))
    {
        Silence(*inBuffer, inPeakCount);
        inBuffer->SetValidPeakCount(static_cast<std::uint32_t>(inPeakCount));
        PostUpdate(*inBuffer);
        return noxcore::kResultSuccess;
    }
    TickTime duration;
    if (context.fileSource)
        context.fileSource->GetDuration(duration);
    else
        ZEP::InterfaceRef<MF::ISource>(context.syntheticSource)->GetDuration(duration);
    context.durationTicks = duration.GetTicks();
    context.durationFrames = FramesIn(duration.GetTicks(), context.ticksPerSample);

    const std::uint64_t first = static_cast<std::uint64_t>(inStart.GetTicks() / resolution.displayTicks);
    std::uint64_t chunk = first / kChunkPeaks;
    auto offset = static_cast<std::uint32_t>(first % kChunkPeaks);
    std::uint64_t delivered = 0;
    // A reader may be reading the peaks that an earlier run of this request published: those stay as they are.
    const std::uint64_t published = inBuffer->GetValidPeakCount();
    while (delivered < inPeakCount)
    {
        if (!inBuffer->IsStillRequested())
            return AR::kResultWaveformAborted;
        const std::uint64_t count = std::min<std::uint64_t>(kChunkPeaks - offset, inPeakCount - delivered);
        if (delivered + count <= published)
        {
            delivered += count;
            ++chunk;
            offset = 0;
            continue;
        }
        AudioWaveformData built;
        const AudioWaveformDataKey key{
            .mChunkIndex = chunk, .mPeakTicks = context.peakTicks, .mSelectedChannel = context.selectedChannel};
        if (!mChunks->Find(key, built))
        {
            if (inCacheOnly)
                return AR::kResultWaveformNotCached;
            AR::AudioWaveformNeed need;
            const Result result = BuildChunk(context, chunk, built, need);
            if (result == AR::kResultWaveformAudioNotReady)
            {
                const __int128 until = static_cast<__int128>((first + inPeakCount) / kChunkPeaks + kNeededChunksAhead) *
                                           kChunkPeaks * context.peakTicks +
                                       static_cast<__int128>(kReadFrames) * context.ticksPerSample;
                need.mAudioUntil = TickTime(WaveformSpan::Limited(until));
            }
            if (outNeed)
                *outNeed = need;
            if (result < 0)
                return result;
        }
        if (AR::AudioWaveformQueue::IsAborted())
            return AR::kResultWaveformAborted;
        const std::uint64_t skipped = published > delivered ? published - delivered : 0;
        CopyPeaks(*built, offset + static_cast<std::uint32_t>(skipped), *inBuffer, delivered + skipped,
                  count - skipped);
        delivered += count;
        if (built->IsSummarized())
            inBuffer->SetSummarized();
        ++chunk;
        offset = 0;
        inBuffer->SetValidPeakCount(static_cast<std::uint32_t>(delivered));
    }
    PostUpdate(*inBuffer);
    return noxcore::kResultSuccess;
}

void AudioWaveform::Detach()
{
    AudioSourceRef file;
    ZEP::InterfaceRef<AR::IAudioSource> synthetic;
    {
        const RecursiveMutexLock sourceLock(mSourceMutex, "AudioWaveform::Detach");
        const RecursiveMutexLock generationLock(mGenerationMutex, "AudioWaveform::Detach");
        file = std::move(mFileSource);
        synthetic = std::move(mSyntheticSource);
        mFileSource.Reset();
        mSyntheticSource.Reset();
    }
    // The sources are let go outside the locks: the last reference may take the source's own locks as it dies.
}

void AudioWaveform::PrefetchAudio(const AR::AudioWaveformNeed& inNeed)
{
    ZEP::InterfaceRef<AR::IAsyncAudioSource> source;
    FrameRate rate;
    {
        const RecursiveMutexLock lock(mSourceMutex, "AudioWaveform::PrefetchAudio");
        source = mFileSource ? ZEP::InterfaceRef<AR::IAsyncAudioSource>(mFileSource)
                             : ZEP::InterfaceRef<AR::IAsyncAudioSource>(mSyntheticSource);
        const RecursiveMutexLock generationLock(mGenerationMutex, "AudioWaveform::PrefetchAudio");
        rate = mTicksPerSample;
    }
    if (!source || rate.IsZero() || rate.GetTicksPerFrame() <= 0 || !(inNeed.mAudioFrom < inNeed.mAudioUntil))
        return;
    const std::int64_t frames = FramesIn((inNeed.mAudioUntil - inNeed.mAudioFrom).GetTicks(), rate.GetTicksPerFrame());
    source->PrefetchAudio(std::max(inNeed.mAudioFrom, noxmediatypes::kTime_Zero),
                          static_cast<std::uint32_t>(std::min(frames, kPrefetchWindowFrames)));
}
} // namespace ML
