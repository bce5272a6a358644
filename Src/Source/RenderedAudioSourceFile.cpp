// Creation, identity and the render of the rendered audio source: one block of the renderable's mix per step.
#include "ML/Inc/Importer/RenderedAudioSourceFile.h"

#include "Core/Contract.h"
#include "Core/GeneralResults.h"
#include "Foundation/File.h"
#include "Foundation/MixHash.h"
#include "IntakeHub/Registrations.h"
#include "ML/Inc/Importer/AudioPeakFile.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "ML/Inc/Importer/KnownPeakFiles.h"
#include "Messaging/StationUtils.h"
#include "Source/RenderedAudioSourceMixer.h"

#include <new>
#include <string_view>
#include <vector>

namespace ML
{
namespace
{
using noxcore::Failed;
using noxcore::Result;
using noxcore::Succeeded;
using noxcore::utility::Guid;
using noxcore::utility::ImmutableString;
using noxmediatypes::FrameRate;
using noxmediatypes::TickTime;

// Mixed in ahead of the fingerprint, so that the same bytes hashed for another purpose give
// another identity. Changing it changes every computed identity.
constexpr std::string_view kIdentityTag = "RenderedAudioSourceFile";
/// Room for the fingerprint of a sequence of a few hundred clips without growing.
constexpr std::size_t kFingerprintReserve = 5000;

ImmutableString RenderedStation()
{
    return ImmutableString(IntakeHub::kRenderedAudioSourceStationName);
}

/// Every rate but one whose ticks are above those of "no rate" will do for the contract.
bool IsRateAccepted(const FrameRate& inRate)
{
    // Ticks per frame run against the rate: more ticks mean a slower rate, so "at least the zero
    // rate" becomes "at most its ticks". The zero rate itself passes here and is turned down when
    // the render starts.
    return inRate.GetTicksPerFrame() <= noxmediatypes::kFrameRate_Zero.GetTicksPerFrame();
}
} // namespace

/// What a render holds from its set-up to its end. Made once per render; the block buffer serves every block.
struct RenderedAudioSourceFile::Render
{
    explicit Render(CompilerMixer inMixer) : mixer(std::move(inMixer)) {}

    CompilerMixer mixer;
    std::uint32_t channels = 0;
    AR::AudioBuffer block{16, true};
    // May be null; the render then goes on without peaks.
    ZEP::InterfaceRef<AudioPeakFile> peakFile;
    ZEP::File output;
};

// Creation

ZEP::InterfaceRef<AR::IAudioSourceFile> RenderedAudioSourceFile::Create(
    ZEP::InterfaceRef<BE::IAudioRenderable> inGenerator, const TickTime& inDuration, const TickTime& inStart,
    const FrameRate& inRate, const UTF16String& inName)
{
    const ZEP::InterfaceRef<RenderedAudioSourceFile> source(new RenderedAudioSourceFile());
    return Made(source, source->Init(Reattach::No, {}, inName, std::move(inGenerator), inDuration, inStart, inRate));
}

// The start is always zero here, so the identity is that of a render from the beginning of the
// renderable.
ZEP::InterfaceRef<AR::IAudioSourceFile> RenderedAudioSourceFile::CreateReattach(
    const UTF16String& inPath, const UTF16String& inName, ZEP::InterfaceRef<BE::IAudioRenderable> inGenerator,
    const TickTime& inDuration, const FrameRate& inRate)
{
    const ZEP::InterfaceRef<RenderedAudioSourceFile> source(new RenderedAudioSourceFile());
    return Made(source, source->Init(Reattach::ByIdentity, inPath, inName, std::move(inGenerator), inDuration,
                                     noxmediatypes::kTime_Zero, inRate));
}

// Differs from CreateReattach in the identity: the one stored in the peak file is taken when it
// can be read.
ZEP::InterfaceRef<AR::IAudioSourceFile> RenderedAudioSourceFile::CreateReattachTrustFile(
    const UTF16String& inPath, const UTF16String& inName, ZEP::InterfaceRef<BE::IAudioRenderable> inGenerator,
    const TickTime& inDuration, const FrameRate& inRate)
{
    const ZEP::InterfaceRef<RenderedAudioSourceFile> source(new RenderedAudioSourceFile());
    return Made(source, source->Init(Reattach::TrustingTheFile, inPath, inName, std::move(inGenerator), inDuration,
                                     noxmediatypes::kTime_Zero, inRate));
}

// Turns a failed Init into an empty reference; the caller's own reference then releases the
// half-made source.
ZEP::InterfaceRef<AR::IAudioSourceFile> RenderedAudioSourceFile::Made(
    const ZEP::InterfaceRef<RenderedAudioSourceFile>& inSource, Result inResult)
{
    if (Failed(inResult))
        return {};
    return ZEP::InterfaceRef<AR::IAudioSourceFile>(inSource);
}

RenderedAudioSourceFile::RenderedAudioSourceFile() = default;

RenderedAudioSourceFile::~RenderedAudioSourceFile()
{
    // The render holds the output file, so it is let go before the temporary files are discarded.
    mRender.reset();
    DiscardTemporaryFiles();
}

Result RenderedAudioSourceFile::QueryInterfaceRaw(const Guid& inID, void** outInterface) noexcept
{
    return QueryWithClassID<AudioSourceFileImpl>(*this, inID, outInterface);
}

// Hashes the tag, the renderable's fingerprint and the start and duration in ticks. The same mix
// taken from another start or at another length is therefore another render, while name and frame
// rate play no part. Without a renderable the identity is empty.
Guid RenderedAudioSourceFile::RenderIdentity(const ZEP::InterfaceRef<BE::IAudioRenderable>& inGenerator,
                                             const TickTime& inStart, const TickTime& inDuration)
{
    if (!inGenerator)
        return {};
    ZEP::MixHash hash;
    hash.MixInText(kIdentityTag);
    std::vector<std::uint8_t> fingerprint;
    fingerprint.reserve(kFingerprintReserve);
    inGenerator->GetFingerprint(fingerprint, 0);
    if (!fingerprint.empty())
        hash.MixInData(fingerprint.data(), fingerprint.size());
    hash.MixInValue(inStart.GetTicks());
    hash.MixInValue(inDuration.GetTicks());
    return ZEP::MixHashToGuid(hash);
}

Result RenderedAudioSourceFile::Init(Reattach inReattach, const UTF16String& inPath, const UTF16String& inName,
                                     ZEP::InterfaceRef<BE::IAudioRenderable> inGenerator, const TickTime& inDuration,
                                     const TickTime& inStart, const FrameRate& inRate)
{
    // The three cases check the same two inputs and differ only in the function named in the
    // report.
    switch (inReattach)
    {
    case Reattach::No:
        NOX_INPUT_CONTRACT_NAMED(inGenerator, "inAudioGenerator != NULL", "ML::RenderedAudioSourceFile::Init");
        NOX_INPUT_CONTRACT_NAMED(IsRateAccepted(inRate), "inFrameRate >= noxmediatypes::kFrameRate_Zero",
                                 "ML::RenderedAudioSourceFile::Init");
        break;
    case Reattach::ByIdentity:
        NOX_INPUT_CONTRACT_NAMED(inGenerator, "inAudioGenerator != NULL", "ML::RenderedAudioSourceFile::Reattach");
        NOX_INPUT_CONTRACT_NAMED(IsRateAccepted(inRate), "inFrameRate >= noxmediatypes::kFrameRate_Zero",
                                 "ML::RenderedAudioSourceFile::Reattach");
        break;
    case Reattach::TrustingTheFile:
        NOX_INPUT_CONTRACT_NAMED(inGenerator, "inAudioGenerator != NULL",
                                 "ML::RenderedAudioSourceFile::ReattachTrustFile");
        NOX_INPUT_CONTRACT_NAMED(IsRateAccepted(inRate), "inFrameRate >= noxmediatypes::kFrameRate_Zero",
                                 "ML::RenderedAudioSourceFile::ReattachTrustFile");
        break;
    }

    mStart = inStart;
    // The argument is empty after this move, so everything below uses mGenerator.
    mGenerator = std::move(inGenerator);
    mIdentity = RenderIdentity(mGenerator, mStart, inDuration);
    // The stored identity replaces the computed one, so a file stays accepted although its
    // renderable now has another fingerprint. If the header cannot be read, the computed identity
    // stands.
    if (inReattach == Reattach::TrustingTheFile)
    {
        Guid stored;
        if (GetPeakFileInfoForFile(inPath, stored))
            mIdentity = stored;
    }
    // A new render gets a name that no other file has: renders of other content never replace one another.
    return AudioSourceFileImpl::Init(mGenerator->GetRenderChannelLayout(), inRate, inDuration, inPath, inName, true);
}

// Hooks

ImmutableString RenderedAudioSourceFile::GetProcessingStation()
{
    return RenderedStation();
}

void RenderedAudioSourceFile::GetIdentityGuid(Guid& outID)
{
    outID = mIdentity;
}

bool RenderedAudioSourceFile::ShouldPreallocate()
{
    return false;
}

bool RenderedAudioSourceFile::IsWritingUnderWay()
{
    // True from a successful set-up until EndRender or FinishProcessing.
    return mStarted.load();
}

void RenderedAudioSourceFile::RegisterCacheFiles()
{
    // Examining the finished peak file records it under its identity, where a later source of this render looks.
    UTF16String peakPath;
    GetPeakFilePath(peakPath);
    // The answer is not needed, only the record. The file is found later under the same channel
    // count, frame rate, stream index and identity.
    KnownPeakFiles::DoesPeakFileMatchOriginal(peakPath, mNumChannels, mFrameRate, GetStreamIndex(), {}, mIdentity);
}

void RenderedAudioSourceFile::Post(const ImmutableString& inStation, const ZEP::Message& inMessage)
{
    ZEP::StationUtils::PostMessageToUIThread(inStation, inMessage, false);
}

// The render

std::int32_t RenderedAudioSourceFile::ProcessStep(bool inAbort, const ImmutableString& inStation)
{
    // Only one thread may step the render at a time. Another one pauses and is told that there is
    // more to do, so it comes back without having touched mRender.
    ProcessingGuard guard(*this);
    if (!guard.IsAlone())
    {
        guard.PauseWhileBusy();
        return kProcessStep_More;
    }
    const ImmutableString station = inStation.IsEmpty() ? RenderedStation() : inStation;

    // Asked before the abort flag, so aborting a source that is already complete still reports its
    // real outcome.
    if (IsProcessingComplete(false))
    {
        // A failed render stays failed; a complete one is whole in its file, also after being queued again, which
        // set the count of blocks back.
        if (Failed(GetErrorState()))
            return kProcessStep_Failed;
        SetBlocksWritten(mBlockCount);
        Post(station, RenderedAudioSourceProcessingFinished(mGenerator));
        return kProcessStep_Finished;
    }
    if (inAbort)
    {
        // Works before the first step too, because EndRender accepts that there is no render yet.
        ResetProgress();
        return EndRender(kProcessStep_Aborted, station);
    }
    // Running out of memory, in the set-up or in a later block, ends the render as failed. Other
    // exceptions pass through to the caller.
    try
    {
        return Step(station);
    }
    catch (const std::bad_alloc&)
    {
        SetErrorState(noxcore::kResultOutOfMemory, station);
        return EndRender(kProcessStep_Failed, station);
    }
}

std::int32_t RenderedAudioSourceFile::Step(const ImmutableString& inStation)
{
    // The first step sets up and then goes straight on to render the first block.
    if (!mStarted.load())
    {
        // Posted before the checks, so a set-up that fails still gives listeners a start followed
        // by a finish.
        Post(inStation, RenderedAudioSourceProcessingStarted(mGenerator));
        FrameRate rate;
        GetFrameRate(rate);
        if (rate.IsZero())
        {
            // Said in the error state too, so that the render is never taken for a success.
            SetErrorState(kResultBadFrameRate, inStation);
            return EndRender(kProcessStep_Failed, inStation);
        }
        const Result setUp = SetUpRender(inStation);
        // A cancelled start is not an error: no error state is set, and a later step can set up
        // again.
        if (setUp == noxcore::kResultCancelled)
            return EndRender(kProcessStep_Aborted, inStation);
        if (Failed(setUp))
        {
            SetErrorState(kResultAudioBlockNotWritten, inStation);
            return EndRender(kProcessStep_Failed, inStation);
        }
    }

    // Present whenever mStarted is true, since both are set at the end of the set-up and cleared
    // together.
    Render& render = *mRender;
    if (Failed(render.mixer.GetNextBuffer(render.block)))
    {
        SetErrorState(kResultAudioSourceReadFailed, inStation);
        return EndRender(kProcessStep_Failed, inStation);
    }
    // The block is written before its peaks are added and before it is counted, so the count never
    // includes a block that failed to reach the file.
    if (WriteBlock(render.output, render.block, render.channels, true) != 0)
    {
        SetErrorState(kResultAudioBlockNotWritten, inStation);
        return EndRender(kProcessStep_Failed, inStation);
    }
    if (render.peakFile)
        render.peakFile->AddAudio(render.block);
    AdvanceBlocksWritten();
    // With four blocks, the first three steps post 0.25, 0.5 and 0.75; the fourth ends the render
    // and posts the finish instead of a progress of 1.
    const std::uint32_t written = GetBlocksWritten();
    if (written >= mBlockCount)
        return EndRender(kProcessStep_Finished, inStation);
    Post(inStation, RenderedAudioSourceProcessingProgress(mGenerator, static_cast<float>(written) /
                                                                          static_cast<float>(mBlockCount)));
    return kProcessStep_More;
}

// Builds the render in a local pointer and moves it into mRender only once the mixer runs and the
// file exists. A failure on the way destroys it and leaves mRender and mStarted as they were.
Result RenderedAudioSourceFile::SetUpRender(const ImmutableString& inStation)
{
    FrameRate rate;
    GetFrameRate(rate);
    auto render = std::make_unique<Render>(CompilerMixer(mGenerator, rate, mGenerator->GetRenderChannelLayout(), mStart,
                                                         noxmediatypes::kRenderQuality_High));
    // Started first, so that a mixer that fails or is cancelled leaves the progress, the peaks and
    // the file on disk untouched.
    const Result started = render->mixer.Start(kAudioBlockFrames, {}, inStation);
    if (Failed(started))
        return started;
    render->channels = static_cast<std::uint32_t>(GetNumChannels());
    render->block.Init(render->channels, kAudioBlockFrames);
    render->peakFile = mPeakFile;
    // A render starts over from the first block: no progress and no peaks of an earlier try.
    SetBlocksWritten(0);
    if (render->peakFile)
        render->peakFile->Clear();
    // The file being written is the one that reads open: the temporary file of a new render.
    const Result created =
        render->output.Create(GetWritePath(), ZEP::FileAccessFlags::kWrite, ZEP::FileShareModeFlags::kShareReadWrite,
                              ZEP::FileCreateDispositionFlags::kCreateAlways, ZEP::FileAttributesFlags::kNormal);
    if (Failed(created))
        return created;
    mRender = std::move(render);
    // Opens the source's files after the output has been created, while it is still open for
    // writing; this is why the output shares both reading and writing.
    OpenFiles();
    mStarted = true;
    return noxcore::kResultSuccess;
}

// The way out for a finished, failed or aborted render. The result may still turn from finished to
// failed here, when the last writes or the commit go wrong. An abort skips completion, commit and
// message, so the source can be rendered again from the first block.
std::int32_t RenderedAudioSourceFile::EndRender(std::int32_t inResult, const ImmutableString& inStation)
{
    std::int32_t result = inResult;
    if (mRender)
    {
        // The audio is on the disk before the file counts as complete.
        if (result == kProcessStep_Finished && (Failed(mRender->output.Flush()) || Failed(mRender->output.Close())))
        {
            SetErrorState(kResultAudioBlockNotWritten, inStation);
            result = kProcessStep_Failed;
        }
        // Lets go of the output file before the files are committed or discarded below.
        mRender.reset();
    }
    if (result != kProcessStep_Aborted)
    {
        // Set for a failed render as well: later steps then find it complete, see the error state
        // and answer failed without rendering again.
        SetProcessingComplete();
        if (result == kProcessStep_Finished)
        {
            // The peaks are committed before the files are, and the files before
            // RegisterCacheFiles, which needs the finished peak file at its path.
            if (mPeakFile)
                mPeakFile->CommitAudio({});
            if (Succeeded(CommitFiles()))
            {
                RegisterCacheFiles();
            }
            else
            {
                SetErrorState(kResultAudioFileFailed, inStation);
                // The changed result makes the discard below apply to a failed commit too.
                result = kProcessStep_Failed;
            }
        }
        // A failed render leaves no file that could pass for it.
        if (result == kProcessStep_Failed)
            DiscardTemporaryFiles();
        // Posted for failures as well as successes, so a listener learns the outcome from the
        // error state and not from the message alone.
        Post(inStation, RenderedAudioSourceProcessingFinished(mGenerator));
    }
    // Cleared after an abort too; otherwise the next step would skip the set-up and use a render
    // that is gone.
    mStarted = false;
    return result;
}

// Drops the render without flushing or committing, and does not mark the source complete. If it is
// stepped again while incomplete, the render starts over from the first block.
void RenderedAudioSourceFile::FinishProcessing(bool inNotify)
{
    mRender.reset();
    if (inNotify)
        Post(RenderedStation(), RenderedAudioSourceProcessingFinished(mGenerator));
    mStarted = false;
}
} // namespace ML
