// Peaks and files of the imported audio source: the background generation that the queue steps, the on-demand
// peaks that reads add, and what the back end asks of the source as the owner of its peak file.
#include "ML/Inc/Importer/ImportedAudioSource.h"

#include "AudioRenderer/AudioWaveformMessages.h"
#include "BackEnd/Backend.h"
#include "Core/Clock.h"
#include "Foundation/File.h"
#include "Foundation/PathUtils.h"
#include "IntakeHub/Registrations.h"
#include "ML/Inc/Importer/AudioPeakFile.h"
#include "ML/Inc/Importer/AudioSourceFileImpl.h"
#include "ML/Inc/Importer/AudioSourcePool.h"
#include "ML/Inc/Importer/ConformedAudioSourceFile.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "ML/Inc/Importer/KnownPeakFiles.h"
#include "Messaging/StationUtils.h"
#include "Source/AudioBlocks.h"
#include "Source/ImportedAudioSourceSupport.h"

#include <algorithm>
#include <chrono>

namespace ML
{
using noxcore::Result;
using noxcore::threads::RecursiveMutexLock;
using noxmediatypes::TickTime;

namespace
{
/// The shortest time between two progress notices of a generation.
constexpr std::chrono::milliseconds kPeakProgressInterval{500};

const noxcore::utility::ImmutableString& ConformedAudioStation()
{
    // Built on first use and kept for the process; the language makes this initialisation safe
    // between threads.
    static const noxcore::utility::ImmutableString sStation(IntakeHub::kConformedAudioStationName);
    return sStation;
}

void Post(const noxcore::utility::ImmutableString& inStation, const ZEP::Message& inMessage)
{
    ZEP::StationUtils::PostMessageToUIThread(inStation, inMessage, false);
}
} // namespace

ImportedAudioSource::~ImportedAudioSource()
{
    // An exception that left a destructor would end the process, so everything that can throw
    // stays inside.
    try
    {
        // The source leaves the pool before its files are touched, under the same identity, rate,
        // settings and layout that describe it there.
        AudioSourcePool::Create()->RemoveAudioSource(*this, mDocumentID, mStreamIndex, mFrameRate, mDuration,
                                                     mContentStateID, mSettings, mChannelLayout);
        const RecursiveMutexLock lock(mPeakMutex, "ImportedAudioSource::~ImportedAudioSource");
        // Must come before the file is closed or deleted: on-demand peaks added since the last
        // save are written here.
        SaveOnDemandPeaks();
        if (mDeletePeakFileAtDestruction && mPeakFile)
        {
            // Closed first, so that the deletion does not meet our own open handle. With a
            // reservation, mPeakFile is the temporary file and the empty one at mPeakPath has to
            // go separately.
            mPeakFile->ClosePeakFile();
            mPeakFile->Delete();
            if (mOwnsReservation)
                ZEP::File::Delete(mPeakPath);
        }
    }
    catch (...)
    {
        // The source goes in any case; what could not be saved is made again by a later source.
    }
}

bool ImportedAudioSource::HasNoPeakFile() const
{
    return GetSuppressPeakFileGeneration() || mPluginPeaks;
}

// Processing

bool ImportedAudioSource::NeedsProcessing()
{
    const RecursiveMutexLock lock(mSourceMutex, "ImportedAudioSource::NeedsProcessing");
    // Test and set happen under one lock, so of two callers asking for the same content one gets
    // true. The answer stays false until GenerateBlock or FinishProcessing resets the mark.
    if (mContentStateID == mQueuedContentState)
        return false;
    mQueuedContentState = mContentStateID;
    return true;
}

bool ImportedAudioSource::IsProcessingComplete(bool inAcceptOnDemand)
{
    if (HasNoPeakFile())
        return true;
    {
        const RecursiveMutexLock lock(mPeakMutex, "ImportedAudioSource::IsProcessingComplete");
        // On-demand peaks leave nothing for the queue to do, however many blocks are still
        // missing: reads fill them.
        if (!mAutomaticPeaks && !mBlockFlags.empty())
            return true;
    }
    // With inAcceptOnDemand the answer is true whatever the state of the file; ProcessStep passes
    // false to learn whether a generation is due.
    return inAcceptOnDemand || mPeakFileValid.load();
}

// Does at most one block per call and is called again while it returns kProcessStep_More. The
// first working call also begins the generation, and the call whose block reaches the end finishes
// it. An abort returns before anything is touched; FinishProcessing then releases the buffers and
// decides what becomes of the file.
std::int32_t ImportedAudioSource::ProcessStep(bool inAbort, const ImmutableString& inStation)
{
    if (inAbort)
        return kProcessStep_Aborted;
    ProcessingGuard guard(*this);
    // Another thread is working on this source: wait a little and ask for another call, instead of
    // touching the generation state that both would share.
    if (!guard.IsAlone())
    {
        guard.PauseWhileBusy();
        return kProcessStep_More;
    }
    if (mGenerating.load() && !mGenerationPeakFile)
        return kProcessStep_Finished;

    const ImmutableString& station = inStation.IsEmpty() ? ConformedAudioStation() : inStation;
    if (IsProcessingComplete(false))
    {
        // Reached without a generation when the file was found complete or the peaks are on
        // demand; listeners still get their finished notice and the file is registered or saved.
        FinishGeneration(station);
        return kProcessStep_Finished;
    }
    if (!mGenerating.load())
        BeginGeneration(station);
    return GenerateBlock(station);
}

void ImportedAudioSource::BeginGeneration(const ImmutableString& inStation)
{
    Post(inStation, AudioPeakGenerationStarted(mTitle));
    mGenerationRate = mFrameRate;
    mGenerationBuffer = std::make_unique<AR::AudioBuffer>(16, true);
    mGenerationBuffer->Init(mNumChannels, kAudioBlockFrames);
    {
        const RecursiveMutexLock lock(mPeakMutex, "ImportedAudioSource::BeginGeneration");
        // The generation holds its own reference, so GenerateBlock can add audio without taking
        // mPeakMutex for each block.
        mGenerationPeakFile = mPeakFile;
        // An earlier FinishProcessing may have marked the unfinished file for deletion; it is
        // about to be filled again.
        mDeletePeakFileAtDestruction = false;
    }
    // A generation always streams the whole stream from its start: what an earlier, abandoned one added goes.
    if (mGenerationPeakFile)
        mGenerationPeakFile->Clear();
    mGenerationPosition = noxmediatypes::kTime_Zero;
    mGenerationStart = noxcore::GetClock().Now();
    mLastProgress = std::chrono::nanoseconds::zero();
    bool resampled = false;
    {
        // Only the presence of a read resampler is looked up here. The generation makes its own
        // below, because reads use the other one at positions of their own.
        const std::lock_guard lock(mReadMutex);
        resampled = static_cast<bool>(mReadResampler);
    }
    if (resampled && AR::AudioResamplerFactory::IsSpecializedResamplerAvailable(mSourceRate, mGenerationRate))
    {
        mGenerationResampler =
            AR::AudioResamplerFactory::CreateSpecializedResampler(mSourceRate, mGenerationRate, mNumChannels);
        if (mGenerationResampler)
            mGenerationScratch = MakeResamplerScratch(*mGenerationResampler, mNumChannels);
    }
    // Set last, once buffer, file, position and resampler are ready: CloseFiles leaves the peak
    // file open while this is true.
    mGenerating.store(true);
}

// Reads one block, turns it into peaks and moves the position on. At the end of the stream it
// finishes the generation itself; before that it posts a progress notice when one is due and asks
// for another step.
std::int32_t ImportedAudioSource::GenerateBlock(const ImmutableString& inStation)
{
    AR::AudioBuffer& buffer = *mGenerationBuffer;
    Result read;
    if (mGenerationResampler)
        read = ReadResampled(*mSource, mSettings, mSourceRate, mGenerationRate, mGenerationPosition, kAudioBlockFrames,
                             *mGenerationResampler, *mGenerationScratch, buffer);
    else
    {
        const ZEP::InterfaceRef<AR::ISequentialAudioSource> sequential(mSource);
        // GetNextAudio carries on from where the last call stopped, so it is told to start over at
        // position zero; the other branch passes the position with each call.
        read = sequential->SupportsRandomAccess()
                   ? sequential->GetNextAudio(mSettings, buffer, mGenerationPosition == noxmediatypes::kTime_Zero)
                   : mSource->GetAudio(mSettings, buffer, mGenerationPosition, false);
    }
    // A block that could not be read has no peaks to show, not those of the block before.
    if (read < 0)
        buffer.Zero();
    if (mGenerationPeakFile)
        mGenerationPeakFile->AddAudio(buffer);

    // Moves on after a failed read too, so the generation reaches its end and later peaks keep
    // their place in time.
    mGenerationPosition = mGenerationPosition.AddFrames(kAudioBlockFrames, mGenerationRate);
    {
        const RecursiveMutexLock lock(mSourceMutex, "ImportedAudioSource::GenerateBlock");
        SetProgressTime(mGenerationPosition);
    }
    // The last block may run past the end. With blocks of 65536 frames, a stream of 100000 frames
    // stands at 65536 after one step and at 131072 after the second, which finishes it.
    if (mGenerationPosition >= mDuration)
    {
        FinishGeneration(inStation);
        return kProcessStep_Finished;
    }
    const auto elapsed = noxcore::GetClock().Now() - mGenerationStart;
    // Measured from the last notice, not in fixed slots: with steps ending at 200, 400 and 600 ms
    // the first notice goes out at 600 ms and the next at 1100 ms or later.
    if (elapsed >= mLastProgress + kPeakProgressInterval)
    {
        mLastProgress = elapsed;
        // The duration cannot be zero here, since the position, already past zero, is still below
        // it.
        const auto progress = static_cast<float>(static_cast<double>(mGenerationPosition.GetTicks()) /
                                                 static_cast<double>(mDuration.GetTicks()));
        Post(inStation, AudioPeakGenerationProgress(mTitle, progress));
    }
    {
        const RecursiveMutexLock lock(mSourceMutex, "ImportedAudioSource::GenerateBlock");
        // From here NeedsProcessing answers true again for the same content, although the
        // generation still runs.
        mQueuedContentState = Guid();
    }
    return kProcessStep_More;
}

// Leaves mGenerating alone, so both callers clear it afterwards. Calling it twice does no harm.
void ImportedAudioSource::ReleaseGeneration()
{
    mGenerationBuffer.reset();
    mGenerationPeakFile.Reset();
    mGenerationResampler.Reset();
    mGenerationScratch.reset();
}

// Has three outcomes for the file: on-demand peaks are saved as they stand, a generated file is
// committed, moved if needed and checked, and a file that was valid already is just registered.
// The notices go out in each case, after the lock is released.
void ImportedAudioSource::FinishGeneration(const ImmutableString& inStation)
{
    // Must be noted before ReleaseGeneration drops the reference it is read from.
    const bool generated = static_cast<bool>(mGenerationPeakFile);
    ReleaseGeneration();
    mGenerating.store(false);
    {
        const RecursiveMutexLock lock(mPeakMutex, "ImportedAudioSource::FinishGeneration");
        if (!mBlockFlags.empty())
        {
            // On-demand peaks are complete only once every block is read: saved as they stand.
            SaveOnDemandPeaks();
        }
        else if (generated && mPeakFile)
        {
            // An empty extra block marks the file as complete, the same sign that
            // UseExistingPeakFile looks for when it opens one.
            mPeakFile->CommitAudio({});
            const Result moved = mTemporaryPeakPath.empty() ? kResultImporterSuccess : MovePeakFileIntoPlace();
            PeakFileExtraBlock none;
            // The file counts as valid only when it is in place and opens again without complaint;
            // otherwise IsProcessingComplete keeps reporting work to do.
            mPeakFileValid.store(moved >= 0 && mPeakFile->ValidateAndOpen(none));
            if (moved < 0)
                SetErrorState(moved, GetProcessingStation());
            else if (mPeakFileValid.load())
            {
                NotePeakFileChanged();
                RegisterPeakFile();
            }
        }
        else if (mPeakFile && mPeakFileValid.load())
            RegisterPeakFile(); // found complete: nothing was written
    }
    Post(inStation, AudioPeakGenerationFinished(mTitle));
    Post(mSourceStation, AR::AudioWaveformChangedMessage(mStreamIndex));
    // CloseFiles lets a running generation go on and sets only this mark, so the file cache is
    // told now that the work is over.
    if (mFilesClosed.load())
        BE::GetBackend()->GetFileCache()->UpdateFile(mMediaPath, false);
}

void ImportedAudioSource::FinishProcessing(bool inNotify)
{
    ReleaseGeneration();
    if (inNotify)
    {
        Post(ConformedAudioStation(), AudioPeakGenerationFinished(mTitle));
        Post(mSourceStation, AR::AudioWaveformChangedMessage(mStreamIndex));
    }
    mGenerating.store(false);
    {
        // The request that queued the source ends here, also when it is let go before its first step: a later one
        // must queue the source again.
        const RecursiveMutexLock lock(mSourceMutex, "ImportedAudioSource::FinishProcessing");
        // An empty ID differs from the source's own content state, which is what lets
        // NeedsProcessing answer true.
        mQueuedContentState = Guid();
    }
    const RecursiveMutexLock lock(mPeakMutex, "ImportedAudioSource::FinishProcessing");
    // Only a file that a generation left unfinished goes with the source; a complete one, or on-demand peaks, stay.
    mDeletePeakFileAtDestruction = mPeakFile && !mPeakFileValid.load() && mBlockFlags.empty();
}

noxcore::Result ImportedAudioSource::ProcessNow(ZEP::InterfaceRef<MF::IAbort> inAbort,
                                                const ImmutableString& /*inStation*/)
{
    // Makes no peaks: it lets the abort object go and reports success. A generation advances
    // through ProcessStep.
    inAbort.Reset();
    return ZEP::kResultSuccess;
}

// Peak files (under mPeakMutex)

Result ImportedAudioSource::MovePeakFileIntoPlace()
{
    // The file has to be closed before it is moved or deleted. Both callers open it again
    // afterwards, through ValidateAndOpen.
    mPeakFile->ClosePeakFile();
    // With no temporary file there is nothing to move; the paths, the peak file object and the
    // reservation stay as they were.
    if (!ZEP::PathUtils::ExistsOnDisk(mTemporaryPeakPath))
        return kResultImporterSuccess;
    const Result result = ZEP::File::Move(mTemporaryPeakPath, mPeakPath);
    if (result < 0)
    {
        ZEP::File::Delete(mTemporaryPeakPath);
        return result;
    }
    // What is cached under this path may describe the empty reservation, so it is dropped before
    // the real file is looked up.
    KnownPeakFiles::RemovePeakFileFromCache(mPeakPath);
    mTemporaryPeakPath.clear();
    mOwnsReservation = false;
    // The old object names the temporary path, so a new one is made for the final path.
    CreatePeakFile(mPeakPath, mMediaPath, mContentStateID);
    return kResultImporterSuccess;
}

void ImportedAudioSource::SaveOnDemandPeaks()
{
    if (!mPeakFile || !mBlockFlagsChanged)
        return;
    // Flags 1, 1, 0 are saved with the file so that a later source can go on from them; 1, 1, 1 is
    // saved as an empty block, which stands for a finished file.
    const bool complete =
        std::all_of(mBlockFlags.begin(), mBlockFlags.end(), [](std::uint8_t inFlag) { return inFlag; });
    // While blocks are missing the flags go with the file, which keeps its entries in memory for the next blocks.
    mPeakFile->CommitAudio(complete ? PeakFileExtraBlock() : PeakFileExtraBlock(mBlockFlags));
    mBlockFlagsChanged = false;
    if (!mTemporaryPeakPath.empty())
    {
        const Result moved = MovePeakFileIntoPlace();
        // Runs after a failed move as well, because the move closed the file. The failure skips
        // only the notice and the registration below.
        ReloadOnDemandPeaks();
        if (moved < 0)
            return;
    }
    NotePeakFileChanged();
    RegisterPeakFile();
}

void ImportedAudioSource::ReloadOnDemandPeaks()
{
    // The peak file object now names the final path: take up what was saved there, or start the blocks over.
    PeakFileExtraBlock flags;
    // No flags means a finished file. Then mBlockFlags, all set when it was saved, can stay; a
    // record of another length cannot be matched to blocks and is refused.
    if (mPeakFile->ValidateAndOpen(flags) && (flags.empty() || flags.size() == mBlockCount))
    {
        if (!flags.empty())
            mBlockFlags = std::move(flags);
        return;
    }
    mPeakFile->Clear();
    mPeakFile->SetDuration(mDuration);
    mBlockFlags.assign(mBlockCount, 0);
}

void ImportedAudioSource::RegisterPeakFile()
{
    // Without the service the file is still used, but not registered. The key is the one
    // FindExistingPeakFile asks with, so the two must change together.
    if (const auto service = GetMediaCachePathService())
        service->RegisterCacheFile(mDocumentID, mContentStateID, mMediaPath, mStreamIndex, GetCacheKey(), mPeakPath,
                                   kCacheFileNoFlags);
}

void ImportedAudioSource::NotePeakFileChanged()
{
    if (const auto service = GetMediaCachePathService())
        service->NoteCacheFilesChanged(mDocumentID, mContentStateID);
}

bool ImportedAudioSource::AreBlocksPeaked(const TickTime& inStart, const TickTime& inEnd)
{
    const RecursiveMutexLock lock(mPeakMutex, "ImportedAudioSource::AreBlocksPeaked");
    // No record of single blocks is kept, so no block is reported as missing.
    if (mBlockFlags.empty())
        return true;
    const auto blockOf = [this](const TickTime& inTime) {
        // Times before the start count as frame 0. The shift divides by 65536, the frames in a
        // block: frame 60000 is in block 0 and frame 140000 in block 2, so that range checks
        // blocks 0 to 2.
        return static_cast<std::uint64_t>(std::max<std::int64_t>(0, TickTime::ToFrame64(inTime, mFrameRate))) >> 16;
    };
    const std::uint64_t first = blockOf(inStart);
    // The subtraction cannot wrap, since empty flags returned above. An end past the stream stops
    // at the last block, and a start past it checks nothing and gives true.
    const std::uint64_t last = std::min<std::uint64_t>(mBlockFlags.size() - 1, blockOf(inEnd));
    for (std::uint64_t block = first; block <= last; ++block)
        if (mBlockFlags[block] == 0)
            return false;
    return true;
}

// AR::IAudioSourceFile

void ImportedAudioSource::AddFilesToBackend(std::uint64_t inArgument)
{
    // Files of on-demand peaks are not announced to the back end.
    if (HasNoPeakFile() || !mAutomaticPeaks)
        return;
    UTF16String path;
    // Copies the path under the lock and releases it, so mPeakMutex is not held during the call
    // into the back end.
    GetPeakFilePath(path);
    BE::GetBackend()->GetFileCache()->AddOwnedFile(inArgument, path, static_cast<BE::IFileOwner*>(this));
}

void ImportedAudioSource::AddFilesToBackendForKey(const ImmutableString& inKey, std::uint32_t inValue)
{
    if (HasNoPeakFile() || !mAutomaticPeaks || inKey.IsEmpty())
        return;
    UTF16String path;
    GetPeakFilePath(path);
    if (!path.empty())
        BE::GetBackend()->GetFileCache()->AddFileForKey(inKey, path, inValue);
}

void ImportedAudioSource::GetFilePath(UTF16String& outPath)
{
    GetPeakFilePath(outPath);
}

void ImportedAudioSource::GetPeakFilePath(UTF16String& outPath)
{
    const RecursiveMutexLock lock(mPeakMutex, "ImportedAudioSource::GetPeakFilePath");
    outPath = mPeakPath;
}

Result ImportedAudioSource::GetFileSize(std::uint64_t& outSize)
{
    const RecursiveMutexLock lock(mPeakMutex, "ImportedAudioSource::GetFileSize");
    // Without a peak file outSize keeps the caller's value and the call still succeeds, so callers
    // should set it beforehand.
    if (mPeakFile)
        outSize = mPeakFile->GetPeakFileSize(std::uint64_t{mBlockCount} * kAudioBlockFrames);
    return kResultImporterSuccess;
}

Result ImportedAudioSource::CopyFiles(const UTF16String& /*inUnused*/, const UTF16String& inDestination)
{
    const RecursiveMutexLock lock(mPeakMutex, "ImportedAudioSource::CopyFiles");
    if (!mPeakFile)
        return kResultNoPeakFile;
    return mPeakFile->CopyTo(inDestination, Guid());
}

Result ImportedAudioSource::UpdatePeakFileGuid()
{
    if (HasNoPeakFile())
        return kResultImporterSuccess;
    const RecursiveMutexLock lock(mPeakMutex, "ImportedAudioSource::UpdatePeakFileGuid");
    return mPeakFile ? mPeakFile->UpdatePeakFileGuid(Guid()) : kResultImporterSuccess;
}

// BE::IFileOwner

void ImportedAudioSource::CloseFiles()
{
    // A running generation still writes to the file, so nothing is closed then; only the mark
    // below is set, and FinishGeneration acts on it.
    if (!mGenerating.load())
    {
        mBlockCache->Clear();
        const RecursiveMutexLock lock(mPeakMutex, "ImportedAudioSource::CloseFiles");
        if (mPeakFile)
        {
            // Has to precede the closing, or peaks that reads added since the last save would miss
            // the file.
            SaveOnDemandPeaks();
            mPeakFile->ClosePeakFile();
        }
    }
    mFilesClosed.store(true);
}

Result ImportedAudioSource::ReopenFiles()
{
    if (HasNoPeakFile())
    {
        mFilesClosed.store(false);
        return kResultImporterSuccess;
    }
    {
        const RecursiveMutexLock peakLock(mPeakMutex, "ImportedAudioSource::ReopenFiles");
        // Taken after mPeakMutex, the same order as when SetUpPeakFile calls UseExistingPeakFile;
        // the opposite order could deadlock.
        const RecursiveMutexLock sourceLock(mSourceMutex, "ImportedAudioSource::ReopenFiles");
        // The source stays as it is when its file still matches the stream, or when its present
        // content is queued and the file is yet to be made.
        if (mPeakFile && (KnownPeakFiles::DoesPeakFileMatchOriginal(mPeakPath, mNumChannels, mFrameRate, mStreamIndex,
                                                                    mDocumentID, mContentStateID) ||
                          mQueuedContentState == mContentStateID))
        {
            mFilesClosed.store(false);
            return kResultImporterSuccess;
        }
    }
    // The media changed under the source: it is set up again from the start, with a fresh block cache.
    mPeakFileValid.store(false);
    {
        const RecursiveMutexLock lock(mSourceMutex, "ImportedAudioSource::ReopenFiles");
        SetProcessedTime(noxmediatypes::kTime_Zero);
        SetProgressTime(noxmediatypes::kTime_Zero);
    }
    // Copied, so that the base is not handed a reference to the very member it sets up.
    const noxmediatypes::AudioChannelLayout layout = mChannelLayout;
    const Result result = AudioSourceImpl::Init(layout, mFrameRate, mDuration);
    if (result < 0)
        return result;
    UTF16String peakPath;
    GetPeakFilePath(peakPath);
    // The source is set up again from its own members, with the content state and document it has
    // now. Init clears the block flags and searches for a peak file anew.
    return Init({.source = mSource,
                 .settings = mSettings,
                 .peakPath = peakPath,
                 .targetRate = mFrameRate,
                 .title = mTitle,
                 .contentStateID = mContentStateID,
                 .documentID = mDocumentID,
                 .mediaPath = mMediaPath,
                 .streamIndex = mStreamIndex,
                 .sourceStation = mSourceStation,
                 .pluginPeaks = mPluginPeaks});
}

Result ImportedAudioSource::DeleteFiles()
{
    // Releases the processing first and then waits for a step in progress, so that no step still
    // uses the generation when this returns. No file is deleted here; the destructor does that for
    // files marked for it.
    ReleaseProcessing();
    {
        const ProcessingGuard guard(*this);
        guard.WaitUntilAlone();
    }
    // A generation was cut short, so its listeners get an end notice that no further step will
    // send.
    if (mGenerating.load())
        Post(ConformedAudioStation(), AudioConformationFinished(mTitle));
    return kResultImporterSuccess;
}

// AR::IPeakAudioSource

ZEP::InterfaceRef<AR::IAudioWaveformBuffer> ImportedAudioSource::GetPeakAudio(
    const MF::BinaryData& /*inSettings*/, const TickTime& inStart, const noxmediatypes::FrameRate& inPeakRate,
    std::uint32_t inCount)
{
    // Forwards to the stream, using the settings stored at set-up in place of the caller's.
    // QueryInterfaceRaw offers this interface only for streams with peaks of their own.
    const ZEP::InterfaceRef<AR::IPeakAudioSource> peaks(mSource);
    return peaks->GetPeakAudio(mSettings, inStart, inPeakRate, inCount);
}
} // namespace ML
