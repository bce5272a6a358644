/*
 * Holds what audio sources have in common: the stream's format, a cache of sample blocks by index,
 * the processing state and the peak file. Init must succeed before the block cache is used,
 * because it creates the cache and derives the block count. Processing runs either through the
 * shared queue, where QueueProcessing and ReleaseProcessing count the users, or in the caller's
 * thread, where ProcessNow repeats ProcessStep until it stops asking for more. Times, error and
 * release flag are atomics that can be polled without a lock, while mSourceMutex guards the user
 * count and the peak file. ProcessingGuard counts the threads inside a processing section, so that
 * one can tell whether it is alone.
 */
#include "ML/Inc/Importer/AudioSourceImpl.h"

#include "Core/Contract.h"
#include "ML/Inc/Importer/AudioImporterStream.h"
#include "ML/Inc/Importer/AudioPeakFile.h"
#include "ML/Inc/Importer/AudioSourceQueue.h"
#include "ML/Inc/Importer/AudioWaveform.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "Messaging/StationUtils.h"
#include "Source/AudioBlocks.h"

#include <cmath>
#include <thread>
#include <utility>

namespace ML
{
using noxcore::Result;
using noxcore::utility::ImmutableString;
using noxmediatypes::AudioChannelLayout;
using noxmediatypes::FrameRate;
using noxmediatypes::TickTime;

namespace
{
/// The channel type stored for a layout: mono, stereo and 5.1 as they are, every other layout as "other".
std::int32_t StoredChannelType(const AudioChannelLayout& inLayout)
{
    const std::int32_t type = ChannelTypeFromLayout(inLayout);
    return type == kAudioChannelType_Mono || type == kAudioChannelType_Stereo || type == kAudioChannelType_51
               ? type
               : kAudioChannelType_Other;
}
} // namespace

AudioSourceImpl::AudioSourceImpl() : mErrorState(kResultImporterSuccess), mQueue(AudioSourceQueue::Instance()) {}

AudioSourceImpl::~AudioSourceImpl()
{
    // Null when Init was never called or refused its input.
    if (mBlockCache)
        mBlockCache->Clear();
    if (mPeakFile)
        mPeakFile->ClosePeakFile();
}

Result AudioSourceImpl::Init(const AudioChannelLayout& inLayout, const FrameRate& inRate, const TickTime& inDuration)
{
    // No rate, and ticks per frame that are not positive, which no block count can be taken from.
    if (inRate.IsZero() || inRate.GetTicksPerFrame() <= 0)
        return kResultBadFrameRate;
    // Only a negative duration is refused. Zero passes and still gets one block from
    // BlockCountFor.
    if (inDuration < noxmediatypes::kTime_Zero)
        return kResultStreamNotFound;
    NOX_INPUT_CONTRACT(inLayout.size() <= AR::kMaxChannels);

    mBlockCache = ZEP::MakeObject<BlockCache>();
    mChannelType = StoredChannelType(inLayout);
    mFrameRate = inRate;
    mNumChannels = static_cast<std::uint32_t>(inLayout.size());
    mChannelLayout = inLayout;
    mDuration = inDuration;
    mBlockCount = BlockCountFor(inDuration, inRate);
    for (AR::AudioSubBuffer& scratch : mRealTimeSubBuffers)
        scratch.Init(mNumChannels);
    return kResultImporterSuccess;
}

ImmutableString AudioSourceImpl::GetProcessingStation()
{
    return {};
}

std::uint64_t AudioSourceImpl::GetStreamIndex()
{
    return 0;
}

bool AudioSourceImpl::NeedsProcessing()
{
    // The answer that lets QueueProcessing go on to the queue.
    return true;
}

noxcore::utility::Guid AudioSourceImpl::GetQueueGroup()
{
    return {};
}

void AudioSourceImpl::GetDuration(TickTime& outDuration)
{
    outDuration = mDuration;
}

void AudioSourceImpl::GetDurationType(std::uint32_t& outDurationType)
{
    outDurationType = MF::kDurationType_Fixed;
}

void AudioSourceImpl::GetFrameRate(FrameRate& outRate)
{
    outRate = mFrameRate;
}

std::uint32_t AudioSourceImpl::GetChannelType()
{
    return static_cast<std::uint32_t>(mChannelType);
}

std::uint64_t AudioSourceImpl::GetNumChannels()
{
    return mNumChannels;
}

void AudioSourceImpl::GetChannelLayout(AudioChannelLayout& outLayout)
{
    outLayout = mChannelLayout;
}

std::uint32_t AudioSourceImpl::GetSampleType()
{
    return AR::kAudioSampleType_Float32;
}

Result AudioSourceImpl::GetErrorState()
{
    return mErrorState.load();
}

void AudioSourceImpl::GetProcessedTime(TickTime& outTime)
{
    outTime = TickTime(mProcessedTicks.load());
}

void AudioSourceImpl::GetProgressTime(TickTime& outTime) const
{
    outTime = TickTime(mProgressTicks.load());
}

void AudioSourceImpl::SetProcessedTime(const TickTime& inTime)
{
    mProcessedTicks.store(inTime.GetTicks());
}

void AudioSourceImpl::SetProgressTime(const TickTime& inTime)
{
    mProgressTicks.store(inTime.GetTicks());
}

void AudioSourceImpl::SetErrorState(Result inError, const ImmutableString& inStation)
{
    // Only failure codes, which are negative, may be stored here.
    NOX_INPUT_CONTRACT_NAMED(inError < 0, "ZEP::ResultFailed(inError) == true", "ML::AudioSourceImpl::SetErrorState");
    // Stored before processing is marked complete, so that whoever sees the completion already
    // finds the error.
    mErrorState.store(inError);
    SetProcessingComplete();
    // Without a station there is nobody to notify, and the error is only kept for GetErrorState.
    if (inStation.IsEmpty())
        return;
    UTF16String path;
    GetFilePath(path);
    ZEP::StationUtils::PostMessageToUIThread(inStation, AudioSourceError(inError, std::move(path)), false);
}

void AudioSourceImpl::CreatePeakFile(const UTF16String& inPeakPath, const UTF16String& inInstanceString,
                                     const noxcore::utility::Guid& inIdentity)
{
    // Set up completely before the lock is taken and then moved in, so GetPeakFile never hands out
    // a half-initialised one. It takes the channel count and rate that Init stored, so Init has to
    // come first.
    auto peakFile = ZEP::MakeObject<AudioPeakFile>();
    peakFile->Init(inPeakPath, mNumChannels, mFrameRate, GetStreamIndex(), inIdentity, inInstanceString);
    const noxcore::threads::RecursiveMutexLock lock(mSourceMutex, "AudioSourceImpl::CreatePeakFile");
    mPeakFile = std::move(peakFile);
}

ZEP::InterfaceRef<AudioPeakFile> AudioSourceImpl::GetPeakFile() const
{
    const noxcore::threads::RecursiveMutexLock lock(mSourceMutex, "AudioSourceImpl::GetPeakFile");
    // The reference is copied under the lock and stays valid for the caller even if CreatePeakFile
    // replaces the member afterwards.
    return mPeakFile;
}

bool AudioSourceImpl::IsWaveformPending()
{
    return false;
}

void AudioSourceImpl::GetAudioWaveform(ZEP::InterfaceRef<AR::IAudioWaveform>& outWaveform)
{
    outWaveform = AudioWaveform::Create(GetRef());
}

// Processing hooks

bool AudioSourceImpl::QueueProcessing()
{
    const noxcore::threads::RecursiveMutexLock lock(mSourceMutex, "AudioSourceImpl::QueueProcessing");
    // Withdraws an earlier release, so that a source whose users had all left goes on for the new
    // one.
    mReleased.store(false);
    // Counted before the checks below, so a call that returns false has still added a user and
    // needs its ReleaseProcessing.
    ++mProcessingUsers;
    if (!NeedsProcessing())
        return false;
    const bool added = mQueue->Enqueue(GetRef(), false);
    // Only a newly queued source starts again from zero; one that was not added keeps the progress
    // it has shown.
    if (added)
        SetProgressTime(noxmediatypes::kTime_Zero);
    return added;
}

bool AudioSourceImpl::QueueProcessingFirst()
{
    // Adds no user and leaves the release flag alone, unlike QueueProcessing.
    return mQueue->Enqueue(GetRef(), true);
}

void AudioSourceImpl::PrioritizeProcessing()
{
    // A source that already has processed audio keeps its place in the queue.
    if (mProcessedTicks.load() == 0)
        mQueue->MoveToFront(GetRef());
}

bool AudioSourceImpl::IsQueued()
{
    return mQueue->IsQueued(GetRef());
}

void AudioSourceImpl::ReleaseProcessing()
{
    {
        const noxcore::threads::RecursiveMutexLock lock(mSourceMutex, "AudioSourceImpl::ReleaseProcessing");
        // A surplus release leaves the count at zero instead of wrapping it round.
        if (mProcessingUsers > 0)
            --mProcessingUsers;
        // With two users the first release leaves 1 and ends here; the second brings 0 and goes on
        // to stop the processing.
        if (mProcessingUsers != 0)
            return;
    }
    // Success means that the source was still waiting and no queue runner has it, so it has to be
    // finished here.
    if (mQueue->RemoveWaiting(GetRef()))
    {
        // Held through FinishProcessing, so a ProcessNow that starts meanwhile waits in its
        // scope's constructor until the finish is over. If one is already counted, the source is
        // left to it.
        const std::lock_guard lock(mProcessNowMutex);
        if (mProcessNowCount == 0)
            FinishProcessing(false);
    }
    // Not waiting: it runs (its runner finishes it at its next step) or was never queued. A user that came back
    // meanwhile keeps the source going.
    const noxcore::threads::RecursiveMutexLock lock(mSourceMutex, "AudioSourceImpl::ReleaseProcessing");
    if (mProcessingUsers == 0)
        mReleased.store(true);
}

bool AudioSourceImpl::IsProcessingReleased() const
{
    return mReleased.load();
}

Result AudioSourceImpl::ProcessNow(ZEP::InterfaceRef<MF::IAbort> inAbort, const ImmutableString& inStation)
{
    // Counted for the whole call, however it ends, so that ReleaseProcessing never finishes the source under it.
    struct ProcessNowScope
    {
        explicit ProcessNowScope(AudioSourceImpl& inSource) : source(inSource)
        {
            const std::lock_guard lock(source.mProcessNowMutex);
            ++source.mProcessNowCount;
        }
        ~ProcessNowScope()
        {
            const std::lock_guard lock(source.mProcessNowMutex);
            --source.mProcessNowCount;
        }
        AudioSourceImpl& source;
    };

    // Starting at More makes at least one step run, even when an abort is already pending.
    std::int32_t step = kProcessStep_More;
    {
        const ProcessNowScope scope(*this);
        while (step == kProcessStep_More)
        {
            // Asked afresh before every step and handed to it, so an abort takes effect between
            // steps and the step itself does the ending. inAbort may be null.
            const bool abort = AudioSourceQueue::IsAbortAll() || (inAbort && inAbort->IsAborted());
            step = ProcessStep(abort, inStation);
        }
    }
    inAbort.Reset();
    if (step == kProcessStep_Aborted)
        return noxcore::kResultCancelled;
    // The step tells only that it failed; the reason is read from the error state. Any outcome
    // other than aborted or failed counts as success.
    if (step == kProcessStep_Failed)
        return GetErrorState();
    return ZEP::kResultSuccess;
}

void AudioSourceImpl::FinishProcessingOnce()
{
    const ProcessingGuard guard(*this);
    // A thread that finds another one inside leaves without finishing, so overlapping calls do not
    // both finish the source.
    if (guard.IsAlone())
        FinishProcessing(true);
}

// fetch_add returns the count before the addition: the first thread sees 0 and is alone, a second
// sees 1 and is not. Counting and testing in one atomic step keeps two threads from both believing
// they are alone.
AudioSourceImpl::ProcessingGuard::ProcessingGuard(AudioSourceImpl& inSource)
    : mSource(inSource), mAlone(inSource.mBusyGuard.fetch_add(1) == 0)
{
}

AudioSourceImpl::ProcessingGuard::~ProcessingGuard()
{
    // Skipped when PauseWhileBusy has already given the entry back, which would otherwise be
    // subtracted twice.
    if (!mLeft)
        mSource.mBusyGuard.fetch_sub(1);
}

bool AudioSourceImpl::ProcessingGuard::OthersInside() const
{
    // The guard's own entry makes up 1 of the count, so this holds only while the guard has not
    // left through PauseWhileBusy.
    return mSource.mBusyGuard.load() > 1;
}

void AudioSourceImpl::ProcessingGuard::PauseWhileBusy()
{
    // The exchange gives the entry back on the first call only; further calls just sleep. The
    // count drops before the sleep, so the other thread is not kept waiting by one that is
    // pausing.
    if (!std::exchange(mLeft, true))
        mSource.mBusyGuard.fetch_sub(1);
    std::this_thread::sleep_for(kProcessingBusyPause);
}

void AudioSourceImpl::ProcessingGuard::WaitUntilAlone() const
{
    // Polls with short sleeps and has no time limit, so the others inside must be able to leave
    // without this thread.
    while (OthersInside())
        std::this_thread::sleep_for(kProcessingBusyPause);
}

// Block cache

bool AudioSourceImpl::FindBlock(std::uint32_t inIndex, AudioSourceImplData& outBlock)
{
    return mBlockCache->Find(inIndex, outBlock);
}

bool AudioSourceImpl::InsertBlock(std::uint32_t inIndex, const AudioSourceImplData& inBlock)
{
    const AR::AudioBuffer* const buffer = inBlock.mBlockBuffer.get();
    NOX_INPUT_CONTRACT(buffer != nullptr);
    // The size of the samples is what the block costs in the cache: 2 channels of 1000 frames
    // count as 8000 bytes. Widening each factor first keeps the product out of 32-bit arithmetic.
    const std::size_t bytes =
        std::size_t{buffer->GetBufferSize()} * std::size_t{buffer->GetNumChannels()} * sizeof(float);
    return mBlockCache->Insert(inIndex, inBlock, bytes, inBlock.mCacheClass);
}

// Needs a positive number of ticks per frame, which Init checks before it calls this; zero would
// divide by zero.
std::uint32_t BlockCountFor(const TickTime& inDuration, const FrameRate& inRate)
{
    const auto ticksPerBlock =
        static_cast<double>(inRate.GetTicksPerFrame() * static_cast<std::int64_t>(kAudioBlockFrames));
    // A last block that is only partly filled counts in full, so a duration of 2.5 blocks gives 3.
    const double blocks = std::ceil(static_cast<double>(inDuration.GetTicks()) / ticksPerBlock);
    // An empty source still has one block, so the count is never 0.
    return blocks < 1.0 ? 1U : static_cast<std::uint32_t>(blocks);
}
} // namespace ML
