// The conform: one block of the ".cfa" per processing step, read from the stream and resampled when the rates
// differ, and the direct read of blocks that are not conformed yet.
#include "Source/ConformedAudioSourceFile_Conform.h"

#include "AudioRenderer/AudioWaveformMessages.h"
#include "BackEnd/Backend.h"
#include "Core/GeneralResults.h"
#include "IntakeHub/Registrations.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "MediaFramework/ISource.h"
#include "Messaging/StationUtils.h"
#include "Source/AudioBlocks.h"

#include <algorithm>
#include <new>

namespace ML
{
namespace
{
using noxcore::Failed;
using noxcore::Result;
using noxcore::Succeeded;
using noxcore::utility::ImmutableString;
using noxmediatypes::FrameRate;
using noxmediatypes::TickTime;

/// Whole frames that a duration covers at a rate, the last one partly.
std::int64_t FramesCovering(TickTime inDuration, FrameRate inRate)
{
    const std::int64_t ticks = inRate.GetTicksPerFrame();
    if (ticks <= 0 || inRate.IsZero() || inDuration <= noxmediatypes::kTime_Zero)
        return 0;
    return inDuration.GetTicks() / ticks + (inDuration.GetTicks() % ticks != 0 ? 1 : 0);
}

/// Silence in every channel from inFrom to the end of the buffer.
void SilenceFrom(AR::AudioBuffer& ioBuffer, std::int64_t inFrom)
{
    const std::uint32_t frames = ioBuffer.GetBufferSize();
    const auto from = static_cast<std::uint32_t>(std::clamp<std::int64_t>(inFrom, 0, frames));
    for (std::uint32_t channel = 0; channel < ioBuffer.GetNumChannels(); ++channel)
        std::fill(ioBuffer[channel] + from, ioBuffer[channel] + frames, 0.0f);
}

void Post(const ImmutableString& inStation, const ZEP::Message& inMessage)
{
    if (!inStation.IsEmpty())
        ZEP::StationUtils::PostMessageToUIThread(inStation, inMessage, false);
}
} // namespace

// The step

std::int32_t ConformedAudioSourceFile::ProcessStep(bool inAbort, const ImmutableString& inStation)
{
    if (inAbort)
        return kProcessStep_Aborted;
    ProcessingGuard guard(*this);
    if (!guard.IsAlone())
    {
        guard.PauseWhileBusy();
        return kProcessStep_More;
    }
    const ImmutableString station =
        inStation.IsEmpty() ? ImmutableString(IntakeHub::kConformedAudioStationName) : inStation;
    // A source that failed stays failed: its files are gone and its error state says why.
    if (Failed(GetErrorState()))
        return kProcessStep_Failed;
    try
    {
        return Step(station);
    }
    catch (const std::bad_alloc&)
    {
        Fail(noxcore::kResultOutOfMemory, station);
        return Complete(kProcessStep_Failed, station);
    }
}

void ConformedAudioSourceFile::Fail(Result inError, const ImmutableString& inStation)
{
    SetErrorState(inError, inStation);
}

std::int32_t ConformedAudioSourceFile::Step(const ImmutableString& inStation)
{
    // Complete already (a file found complete at set-up, or conformed before): finish again at once.
    if (!mConforming.load() && IsProcessingComplete(false))
    {
        SetBlocksWritten(mBlockCount);
        return Complete(kProcessStep_Finished, inStation);
    }

    if (!mConforming.load())
    {
        Post(inStation, AudioConformationStarted(mTitle));
        auto conform = std::make_unique<Conform>();
        conform->reader = mSource;
        conform->sequential = ZEP::InterfaceRef<AR::ISequentialAudioSource>(mSource);
        if (!conform->sequential)
            throw ZEP::NullInterfaceException();
        ZEP::InterfaceRef<MF::ISource>(mSource)->GetDuration(conform->readerDuration);
        mSource->GetFrameRate(conform->readerRate);
        conform->channels = mNumChannels;
        conform->readerFrames = FramesCovering(conform->readerDuration, conform->readerRate);
        conform->outputFrames = FramesCovering(mDuration, mFrameRate);
        conform->block.Init(mNumChannels, kAudioBlockFrames);
        conform->peakFile = mPeakFile;
        // A conform starts over from the first block: no progress, no peaks of an earlier try.
        SetBlocksWritten(0);
        if (conform->peakFile)
            conform->peakFile->Clear();
        if (conform->readerRate != mFrameRate)
        {
            conform->resampler = AR::AudioResamplerFactory::CreateAudioResampler(noxmediatypes::kRenderQuality_High);
            if (Failed(conform->resampler->Initialize(conform->readerRate, mFrameRate, mNumChannels, false)))
                conform->resampler.Reset();
            conform->input.Init(mNumChannels, kAudioBlockFrames);
            conform->inputOffset = kAudioBlockFrames;
            conform->inputFrames = kAudioBlockFrames;
            conform->inputView.Init(mNumChannels);
            conform->outputView.Init(mNumChannels);
        }
        OpenFiles();
        const Result opened = conform->output.Create(
            GetWritePath(), ZEP::FileAccessFlags::kWrite, ZEP::FileShareModeFlags::kShareReadWrite,
            ZEP::FileCreateDispositionFlags::kOpenExisting, ZEP::FileAttributesFlags::kNormal);
        conform->started = noxcore::GetClock().Now();
        conform->lastProgress = conform->started;
        mConform = std::move(conform);
        mConforming = true;
        mDiscardFiles = false;
        if (Failed(opened))
        {
            Fail(kResultAudioBlockNotWritten, inStation);
            return Complete(kProcessStep_Failed, inStation);
        }
        if (mConform->readerRate != mFrameRate && !mConform->resampler)
        {
            Fail(kResultBadFrameRate, inStation);
            return Complete(kProcessStep_Failed, inStation);
        }
    }

    Conform& conform = *mConform;
    const std::int64_t blockStart = std::int64_t{GetBlocksWritten()} * kAudioBlockFrames;
    if (!conform.resampler)
    {
        const Result read = ReadSource(conform, conform.block);
        if (Failed(read))
        {
            Fail(kResultAudioSourceReadFailed, inStation);
            return Complete(kProcessStep_Failed, inStation);
        }
    }
    else
    {
        const Result made = ResampleBlock(conform);
        if (Failed(made))
        {
            Fail(kResultAudioSourceReadFailed, inStation);
            return Complete(kProcessStep_Failed, inStation);
        }
    }
    // Frames past the end of the stream are silence, whatever the stream or the filter gave for them.
    SilenceFrom(conform.block, conform.outputFrames - blockStart);

    const std::uint32_t failedChannels =
        WriteBlock(conform.output, conform.block, conform.channels, static_cast<bool>(conform.resampler));
    if (failedChannels != 0)
    {
        for (std::uint32_t failure = 0; failure < failedChannels; ++failure)
            Fail(kResultAudioBlockNotWritten, inStation);
        return Complete(kProcessStep_Failed, inStation);
    }
    if (conform.peakFile)
        conform.peakFile->AddAudio(conform.block);
    AdvanceBlocksWritten();
    // The conform ends only once every block is in the file.
    if (GetBlocksWritten() >= mBlockCount)
        return Complete(kProcessStep_Finished, inStation);
    PostProgressWhenDue(conform, inStation);
    return kProcessStep_More;
}

Result ConformedAudioSourceFile::ReadSource(Conform& ioConform, AR::AudioBuffer& ioBuffer)
{
    Result result = noxcore::kResultSuccess;
    if (ioConform.sequential->SupportsRandomAccess())
        result = ioConform.sequential->GetNextAudio(mSettings, ioBuffer, ioConform.sourceFrame == 0);
    else
        result = ioConform.reader->GetAudio(mSettings, ioBuffer,
                                            TickTime::FromFrames(ioConform.sourceFrame, ioConform.readerRate), false);
    SilenceFrom(ioBuffer, ioConform.readerFrames - ioConform.sourceFrame);
    ioConform.sourceFrame += ioBuffer.GetBufferSize();
    return result;
}

Result ConformedAudioSourceFile::ResampleBlock(Conform& ioConform)
{
    AR::IAudioResampler& resampler = *ioConform.resampler;
    ioConform.outputView.Assign(ioConform.block, 0);
    for (std::uint32_t filled = 0; filled < kAudioBlockFrames; filled += kConformResampleFrames)
    {
        const std::uint32_t need = resampler.GetInputFrameCount(kConformResampleFrames);
        const std::uint32_t available = ioConform.inputFrames - ioConform.inputOffset;
        Result result = noxcore::kResultSuccess;
        if (available >= need)
        {
            ioConform.inputView.Assign(ioConform.input, ioConform.inputOffset);
            result = resampler.Resample(ioConform.inputView, ioConform.outputView, need, kConformResampleFrames);
            ioConform.inputOffset += need;
        }
        else
        {
            // The rest of this read and the start of the next make the input of one call.
            ioConform.joined.Init(ioConform.channels, need);
            ioConform.inputView.Assign(ioConform.input, ioConform.inputOffset);
            ioConform.joined.CopyFrom(ioConform.inputView, available);
            std::uint32_t copied = available;
            while (copied < need)
            {
                const Result read = ReadSource(ioConform, ioConform.input);
                if (Failed(read))
                    return read;
                ioConform.inputOffset = 0;
                ioConform.inputFrames = ioConform.input.GetBufferSize();
                const std::uint32_t more = std::min(need - copied, ioConform.inputFrames);
                AR::AudioSubBuffer tail;
                tail.Init(ioConform.channels);
                tail.Assign(ioConform.joined, copied);
                tail.CopyFrom(ioConform.input, more);
                ioConform.inputOffset = more;
                copied += more;
            }
            result = resampler.Resample(ioConform.joined, ioConform.outputView, need, kConformResampleFrames);
        }
        if (Failed(result))
            return result;
        ioConform.outputView.ShiftOffset(kConformResampleFrames);
        ioConform.madeFrames += kConformResampleFrames;
    }
    return noxcore::kResultSuccess;
}

void ConformedAudioSourceFile::PostProgressWhenDue(Conform& ioConform, const ImmutableString& inStation)
{
    const noxcore::Clock::Duration now = noxcore::GetClock().Now();
    if (now - ioConform.lastProgress < kConformProgressInterval)
        return;
    ioConform.lastProgress = now;
    const double read = TickTime::FromFrames(ioConform.sourceFrame, ioConform.readerRate).GetSeconds();
    const double whole = ioConform.readerDuration.GetSeconds();
    const float progress = whole > 0.0 ? static_cast<float>(std::min(read / whole, 1.0)) : 1.0f;
    Post(inStation, AudioConformationProgress(mTitle, progress));
}

std::int32_t ConformedAudioSourceFile::Complete(std::int32_t inResult, const ImmutableString& inStation)
{
    std::int32_t result = inResult;
    if (mConform)
    {
        // The audio is on the disk before the file counts as complete.
        if (result == kProcessStep_Finished && Failed(mConform->output.Flush()))
        {
            Fail(kResultAudioBlockNotWritten, inStation);
            result = kProcessStep_Failed;
        }
        if (mConform->output.IsOpen() && Failed(mConform->output.Close()) && result == kProcessStep_Finished)
        {
            Fail(kResultAudioBlockNotWritten, inStation);
            result = kProcessStep_Failed;
        }
        mConform.reset();
    }
    SetProcessingComplete();
    mConforming = false;

    bool committed = true;
    if (result == kProcessStep_Finished)
    {
        // A failed conform writes no complete peak file and moves nothing into place.
        if (mPeakFile)
            mPeakFile->CommitAudio({});
        committed = Succeeded(CommitFiles());
        if (committed)
        {
            RegisterCacheFiles();
        }
        else
        {
            Fail(kResultAudioFileFailed, inStation);
            result = kProcessStep_Failed;
        }
    }
    // Files that could not be finished in place end with the error alone.
    if (committed)
    {
        Post(inStation, AudioConformationFinished(mTitle));
        Post(mSourceStation, AR::AudioWaveformChangedMessage(mStreamIndex));
    }
    if (mFilesClosed.load())
        BE::GetBackend()->GetFileCache()->UpdateFile(mMediaPath, false);

    if (result == kProcessStep_Failed)
    {
        // Out of the pool, so that a later request makes a new source; the files of this one are gone.
        RemoveFromPool();
        AudioSourceFileImpl::CloseFiles();
        DeleteOwnFiles();
    }
    return result;
}

void ConformedAudioSourceFile::FinishProcessing(bool inNotify)
{
    mConform.reset(); // closes the output file without flushing it
    if (inNotify)
    {
        Post(ImmutableString(IntakeHub::kConformedAudioStationName), AudioConformationFinished(mTitle));
        Post(mSourceStation, AR::AudioWaveformChangedMessage(mStreamIndex));
    }
    mConforming = false;
    // Files that are complete and in place stay for later runs; anything else is not worth keeping.
    if (!IsProcessingComplete(false) || !GetTemporaryPath().empty())
        mDiscardFiles = true;
}

// Reads of blocks not conformed yet

ConformedAudioSourceFile::DirectReader::DirectReader(FrameRate inSourceRate, FrameRate inTargetRate,
                                                     std::uint32_t inChannels)
    : mSourceRate(inSourceRate), mTargetRate(inTargetRate), mChannels(inChannels),
      mSeekable(AR::AudioResamplerFactory::CreateSpecializedResampler(inSourceRate, inTargetRate, inChannels))
{
    if (mSeekable)
        mSeekableScratch = MakeResamplerScratch(*mSeekable, inChannels);
}

Result ConformedAudioSourceFile::DirectReader::Read(AR::IAudioSource& inSource, const MF::BinaryData& inSettings,
                                                    std::uint64_t inFirstFrame, AR::AudioBuffer& ioBuffer)
{
    const std::uint32_t frames = ioBuffer.GetBufferSize();
    const TickTime position = TickTime::FromFrames(static_cast<std::int64_t>(inFirstFrame), mTargetRate);
    if (!mSeekable)
    {
        // A streaming resampler started at the block: the right time, with the filter's start-up at its head.
        const auto resampler = AR::AudioResamplerFactory::CreateAudioResampler(noxmediatypes::kRenderQuality_Draft);
        Result result = resampler->Initialize(mSourceRate, mTargetRate, mChannels, false);
        if (Failed(result))
        {
            ioBuffer.Zero();
            return result;
        }
        const std::uint32_t need = resampler->GetInputFrameCount(frames);
        mScratch.Init(mChannels, std::max(need, 1u));
        result = inSource.GetAudio(inSettings, mScratch, position, false);
        if (Failed(result))
        {
            ioBuffer.Zero();
            return result;
        }
        return resampler->Resample(mScratch, ioBuffer, need, frames);
    }

    // The block is what one pass over the stream makes: the read steps back by the filter's latency and primes.
    const Result result = ReadResampled(inSource, inSettings, mSourceRate, mTargetRate, position, frames, *mSeekable,
                                        *mSeekableScratch, ioBuffer);
    if (Failed(result))
        ioBuffer.Zero();
    return result;
}
} // namespace ML
