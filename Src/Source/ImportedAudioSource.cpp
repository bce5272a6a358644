// The imported audio source: its creation, the set-up that finds or makes its peak file, the object model and the
// process-wide switches. Reads are in ImportedAudioSource_Reads.cpp, peaks and files in ImportedAudioSource_Peaks.cpp.
#include "ML/Inc/Importer/ImportedAudioSource.h"

#include "BackEnd/Backend.h"
#include "Core/Contract.h"
#include "Core/GeneralResults.h"
#include "Core/Text.h"
#include "Foundation/Exceptions.h"
#include "Foundation/File.h"
#include "Foundation/PathUtils.h"
#include "ML/Inc/Importer/AudioPeakFile.h"
#include "ML/Inc/Importer/AudioSourceFileImpl.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "ML/Inc/Importer/KnownPeakFiles.h"
#include "Source/AudioBlocks.h"
#include "Source/ImportedAudioSourceSupport.h"

namespace ML
{
using noxcore::Result;
using noxmediatypes::FrameRate;
using noxmediatypes::TickTime;

namespace
{
bool sSuppressAudioConforming = false;
// Init reads this switch once per set-up, while HasNoPeakFile reads it anew at each call. A source
// already set up with a peak file therefore reports itself complete as soon as the switch goes on.
bool sSuppressPeakFileGeneration = false;

/// Media-cache attempts: the first folder, then the fallback.
constexpr std::int32_t kPeakFolderAttempts = 2;

bool ReadFlagPreference(std::string_view inName, bool inDefault)
{
    // The value starts out as the default, so the default stands unless the read writes something
    // over it.
    BE::SerializeableValue<bool> value(inDefault);
    BE::ReadPreference(*BE::GetBackend()->GetPreferences(), inName, value);
    return value.Get();
}

/// Makes inPath as a new, empty file of ours; fails when anything is there already.
Result CreateEmptyFile(const UTF16String& inPath)
{
    ZEP::File file;
    // kCreateNew makes the look and the creation one step, so two sources cannot both reserve the
    // same name.
    const Result result = file.Create(inPath, ZEP::FileAccessFlags::kReadWrite, ZEP::FileShareModeFlags::kExclusive,
                                      ZEP::FileCreateDispositionFlags::kCreateNew, ZEP::FileAttributesFlags::kNormal);
    return result;
}
} // namespace

void SuppressAudioConforming(bool inSuppress)
{
    sSuppressAudioConforming = inSuppress;
}

bool GetSuppressAudioConforming()
{
    return sSuppressAudioConforming;
}

void SuppressPeakFileGeneration(bool inSuppress)
{
    sSuppressPeakFileGeneration = inSuppress;
}

bool GetSuppressPeakFileGeneration()
{
    return sSuppressPeakFileGeneration;
}

Result ImportedAudioSource::Create(ZEP::InterfaceRef<AR::IAudioSource> inSource, const MF::BinaryData& inSettings,
                                   const UTF16String& inPeakPath, const FrameRate& inTargetRate,
                                   ZEP::InterfaceRef<AR::IAudioSource>& outSource, const UTF16String& inTitle,
                                   const Guid& inContentStateID, const Guid& inDocumentID,
                                   const UTF16String& inMediaPath, std::uint64_t inStreamIndex,
                                   const ImmutableString& inSourceStation, bool inPluginPeaks)
{
    // The creation reference goes at the end of this scope: a source that failed its set-up is destroyed at once.
    const ZEP::InterfaceRef<ImportedAudioSource> source(new ImportedAudioSource());
    const Result result = source->Init({.source = std::move(inSource),
                                        .settings = inSettings,
                                        .peakPath = inPeakPath,
                                        .targetRate = inTargetRate,
                                        .title = inTitle,
                                        .contentStateID = inContentStateID,
                                        .documentID = inDocumentID,
                                        .mediaPath = inMediaPath,
                                        .streamIndex = inStreamIndex,
                                        .sourceStation = inSourceStation,
                                        .pluginPeaks = inPluginPeaks});
    // outSource is written on success alone; after a failure the caller still has what was in it.
    if (result >= 0)
        outSource = ZEP::InterfaceRef<AR::IAudioSource>(static_cast<AR::IAudioSource*>(source.Get()));
    return result;
}

Result ImportedAudioSource::Create(ZEP::InterfaceRef<AR::IAudioSource> inSource, const MF::BinaryData& inSettings,
                                   const FrameRate& inTargetRate, ZEP::InterfaceRef<AR::IAudioSource>& outSource,
                                   const UTF16String& inTitle, const Guid& inContentStateID, const Guid& inDocumentID,
                                   const UTF16String& inMediaPath, std::uint64_t inStreamIndex,
                                   const ImmutableString& inSourceStation, bool inPluginPeaks)
{
    // The empty peak path leaves mTemporaryPeakPath empty too, so SetUpPeakFile skips
    // CreatePeakFileBeside: the source takes an existing file that matches or makes one in a
    // media-cache folder.
    return Create(std::move(inSource), inSettings, UTF16String(), inTargetRate, outSource, inTitle, inContentStateID,
                  inDocumentID, inMediaPath, inStreamIndex, inSourceStation, inPluginPeaks);
}

Result ImportedAudioSource::QueryInterface(const Guid& inID, void** outInterface) noexcept
{
    const Result result = QueryInterfaceRaw(inID, outInterface);
    // QueryInterfaceRaw hands out the pointer uncounted; the reference the caller must release is
    // added here, on success only.
    if (result >= 0)
        AddRef();
    return result;
}

Result ImportedAudioSource::QueryInterfaceRaw(const Guid& inID, void** outInterface) noexcept
{
    // Both ids are answered through the same base, so two queries for ZEPUnknown give equal
    // addresses.
    if (inID == BE::IFileOwner::kIID || inID == ZEP::ZEPUnknown::kIID)
    {
        *outInterface = static_cast<BE::IFileOwner*>(this);
        return ZEP::kResultSuccess;
    }
    // Gives the concrete object, not an interface: the caller must read the pointer as an
    // ImportedAudioSource.
    if (inID == kClassID)
    {
        *outInterface = this;
        return ZEP::kResultSuccess;
    }
    if (inID == AR::IPeakAudioSource::kIID)
    {
        // GetPeakAudio forwards to the same interface of the wrapped stream, so it is offered only
        // when the creator said that the stream supplies its own peaks.
        if (!mPluginPeaks)
            return ZEP::kResultNoInterface;
        *outInterface = static_cast<AR::IPeakAudioSource*>(this);
        return ZEP::kResultSuccess;
    }
    return AudioSourceImpl::QueryInterfaceRaw(inID, outInterface);
}

// Runs at creation and again from ReopenFiles, so it must reset what an earlier run left. The
// order matters: the identifiers are stored first because the search for a peak file compares
// them, and the base is set up before the resampler and the peak file because both use its rate,
// channels and block count.
Result ImportedAudioSource::Init(const InitArguments& inArguments)
{
    NOX_INPUT_CONTRACT_NAMED(inArguments.source, "inSource != NULL", "ML::ImportedAudioSource::Init");
    NOX_INPUT_CONTRACT_NAMED(!inArguments.sourceStation.IsEmpty(), "!inSourceStation.empty()",
                             "ML::ImportedAudioSource::Init");

    mSource = inArguments.source;
    mTitle = inArguments.title;
    mMediaPath = inArguments.mediaPath;
    mStreamIndex = inArguments.streamIndex;
    mContentStateID = inArguments.contentStateID;
    mDocumentID = inArguments.documentID;
    mSourceStation = inArguments.sourceStation;
    mPluginPeaks = inArguments.pluginPeaks;
    {
        const noxcore::threads::RecursiveMutexLock lock(mPeakMutex, "ImportedAudioSource::Init");
        mPeakPath = inArguments.peakPath;
        // A non-empty temporary path is what lets SetUpPeakFile try a file beside the wanted one,
        // and what later tells the finishing code that a move is due.
        mTemporaryPeakPath = mPeakPath.empty() ? UTF16String() : TemporaryPeakPathFor(mPeakPath);
        // Empty flags mean that no on-demand record is kept; flags left from an earlier set-up
        // would make blocks of the old file count as peaked.
        mBlockFlags.clear();
        mBlockFlagsChanged = false;
    }

    const ZEP::InterfaceRef<MF::ISource> stream(mSource);
    TickTime duration;
    stream->GetDuration(duration);
    noxmediatypes::AudioChannelLayout layout;
    mSource->GetChannelLayout(layout);
    // The base gets the target rate, not the stream's, so times and blocks from here on count
    // frames at the target rate.
    Result result = AudioSourceImpl::Init(layout, inArguments.targetRate, duration);
    if (result < 0)
    {
        SetErrorState(result, GetProcessingStation());
        return result;
    }
    mSettings = inArguments.settings;
    {
        const noxcore::threads::RecursiveMutexLock lock(mSourceMutex, "ImportedAudioSource::Init");
        // The whole length counts as processed at once. What moves later is the progress time,
        // which GenerateBlock advances as peaks are made.
        SetProcessedTime(mDuration);
    }

    mSource->GetFrameRate(mSourceRate);
    // A stream at 44100 Hz asked for at 48000 Hz needs the resampler; one already at 48000 Hz is
    // read as it is and gets none.
    if (mSourceRate != mFrameRate)
    {
        if (!AR::AudioResamplerFactory::IsSpecializedResamplerAvailable(mSourceRate, mFrameRate))
            return kResultSourceUnavailable;
        result = SetUpReadResampler();
        if (result < 0)
            return result;
    }

    // Chooses the mode for this set-up: true has the queue generate the peaks in one background
    // pass, false has reads add them block by block.
    mAutomaticPeaks = ReadFlagPreference(BE::kPrefsAutoPeakGeneration, true);
    // When this is skipped, result still holds the success of the steps above, and the source
    // works without a peak file.
    if (!GetSuppressPeakFileGeneration() && !mPluginPeaks)
        result = SetUpPeakFile();
    if (result >= 0)
        mBlockCache->SetSize(mBlockCount);
    return result;
}

Result ImportedAudioSource::SetUpReadResampler()
{
    auto resampler = AR::AudioResamplerFactory::CreateSpecializedResampler(mSourceRate, mFrameRate, mNumChannels);
    if (!resampler)
        return kResultSourceUnavailable; // no channels, or more than a buffer holds
    auto scratch = MakeResamplerScratch(*resampler, mNumChannels);
    // Both objects are made before the lock is taken and swapped in together under it, so a holder
    // of mReadMutex cannot meet a resampler with the scratch of another.
    const std::lock_guard lock(mReadMutex);
    mReadResampler = std::move(resampler);
    mReadScratch = std::move(scratch);
    return kResultImporterSuccess;
}

UTF16String ImportedAudioSource::GetCacheKey() const
{
    // The key depends on the target rate alone; document, content state and stream are passed to
    // the path service separately.
    return KnownPeakFiles::GetCacheKey(mFrameRate);
}

// Tries the cheapest way first: a file that exists, then a new one at the path asked for, then a
// new one in a media-cache folder. The lock is held throughout, since each way may change
// mPeakPath, mPeakFile and the block flags.
Result ImportedAudioSource::SetUpPeakFile()
{
    const noxcore::threads::RecursiveMutexLock lock(mPeakMutex, "ImportedAudioSource::SetUpPeakFile");
    if (FindExistingPeakFile())
    {
        UseExistingPeakFile();
        return kResultImporterSuccess;
    }
    // A failure here is not final: a read-only folder, or a file at that path that did not match,
    // sends the set-up on to the media cache.
    if (!mTemporaryPeakPath.empty() && CreatePeakFileBeside() >= 0)
        return kResultImporterSuccess;
    const Result result = CreatePeakFileInMediaCache();
    // kResultSourceUnavailable goes back to the caller without being put in the error state here;
    // the failed attempts before it were recorded in the loop.
    if (result < 0 && result != kResultSourceUnavailable)
        SetErrorState(result, GetProcessingStation());
    return result;
}

// Looks at the path asked for, then at the registered one, then among the known files. The later
// two replace mPeakPath when they succeed, so after true it names the file to open; after false it
// is unchanged.
bool ImportedAudioSource::FindExistingPeakFile()
{
    const auto matches = [this](const UTF16String& inPath) {
        return KnownPeakFiles::DoesPeakFileMatchOriginal(inPath, mNumChannels, mFrameRate, mStreamIndex, mDocumentID,
                                                         mContentStateID);
    };
    if (!mPeakPath.empty() && ZEP::PathUtils::ExistsOnDisk(mPeakPath) && matches(mPeakPath))
        return true;

    UTF16String registered;
    const auto service = GetMediaCachePathService();
    // A registered path is still checked against the stream, because the registration alone does
    // not show that the file there matches.
    if (service && service->GetCachePath(mDocumentID, mContentStateID, mStreamIndex, GetCacheKey(), registered) >= 0 &&
        matches(registered))
    {
        mPeakPath = registered;
        return true;
    }
    // This search passes no document ID, so a file made for the same content under another
    // document may serve.
    const UTF16String known =
        KnownPeakFiles::FindPathByContentStateID(mNumChannels, mFrameRate, mStreamIndex, mContentStateID);
    if (known.empty())
        return false;
    mPeakPath = known;
    return true;
}

void ImportedAudioSource::UseExistingPeakFile()
{
    mTemporaryPeakPath.clear(); // the file is in its place already
    CreatePeakFile(mPeakPath, mMediaPath, mContentStateID);
    PeakFileExtraBlock flags;
    bool valid = mPeakFile->ValidateAndOpen(flags);
    if (mAutomaticPeaks && !flags.empty())
    {
        // Made with on-demand peaks: the background generation rebuilds it in one pass.
        valid = false;
        flags.clear();
        mPeakFile->Clear();
    }
    // False together with automatic peaks is what makes IsProcessingComplete send the source
    // through a generation, which clears the file before filling it.
    mPeakFileValid.store(valid);
    if (!valid && mAutomaticPeaks)
        return;

    {
        const noxcore::threads::RecursiveMutexLock lock(mSourceMutex, "ImportedAudioSource::UseExistingPeakFile");
        SetProgressTime(mDuration);
    }
    RegisterPeakFile();
    if (valid && flags.empty())
        return; // finished: every block is peaked
    // Only on-demand peaks get this far; with automatic peaks each case has returned above. A
    // stream of 10 blocks whose file brings 8 flags starts over with 10 zeros, while a record of
    // 10 flags is taken up as it is.
    if (!valid || flags.size() != mBlockCount)
    {
        // No usable record of what is peaked (a file of another length, or none): start over, block by block.
        mPeakFile->Clear();
        flags.assign(mBlockCount, 0);
    }
    mPeakFile->SetDuration(mDuration);
    mBlockFlags = std::move(flags);
}

Result ImportedAudioSource::CreatePeakFileBeside()
{
    if (ZEP::PathUtils::IsReadOnly(ZEP::PathUtils::GetFullDirectoryPart(mTemporaryPeakPath)))
        return noxcore::kResultFileAccessDenied;
    // The final name is reserved by an empty file; the peaks are filled in beside it and moved onto it when done.
    Result result = CreateEmptyFile(mPeakPath);
    // This also fails when a file that did not match is at the path, so that file is not
    // overwritten.
    if (result < 0)
        return result;
    CreatePeakFile(mTemporaryPeakPath, mMediaPath, mContentStateID);
    result = PreallocatePeakFile();
    if (result < 0)
    {
        // The reservation is undone, so no empty file stays behind under the final name when the
        // set-up moves on.
        mPeakFile.Reset();
        ZEP::File::Delete(mPeakPath);
        SetErrorState(result, GetProcessingStation());
        return result;
    }
    // From now on two files belong to the source. The destructor uses this to remove the empty one
    // as well, and the move onto the final name clears it.
    mOwnsReservation = true;
    return result;
}

Result ImportedAudioSource::CreatePeakFileInMediaCache()
{
    Result result = kResultSourceUnavailable;
    for (std::int32_t attempt = 0; attempt < kPeakFolderAttempts; ++attempt)
    {
        UTF16String folder;
        result = GetPeakFileFolder(attempt, folder);
        if (result < 0)
            return result;
        // A title "Interview" at 48000 Hz gives "Interview 48000.pek"; the rate keeps files of one
        // title at different rates apart.
        const UTF16String name = folder + MakeLegalFileName(mTitle) + u" " +
                                 noxcore::utility::FormatUnsigned(WholeSamplesPerSecond(mFrameRate)) + u".pek";
        result = CreateUniqueEmptyFile(name, mPeakPath);
        if (result >= 0)
        {
            // The name was free and is now ours, so the file is filled in place and no move
            // follows.
            mTemporaryPeakPath.clear();
            CreatePeakFile(mPeakPath, mMediaPath, mContentStateID);
            result = PreallocatePeakFile();
            if (result >= 0)
            {
                // Registered before any peak is in it, under the same key that
                // FindExistingPeakFile asks for.
                RegisterPeakFile();
                return result;
            }
            mPeakFile.Reset();
            ZEP::File::Delete(mPeakPath);
        }
        SetErrorState(result, GetProcessingStation());
    }
    return result;
}

// With side-by-side files on and the media on disk, attempt 0 gives the media's folder and attempt
// 1 the audio cache. Otherwise attempt 0 gives the audio cache and attempt 1 fails, which ends the
// caller's loop.
Result ImportedAudioSource::GetPeakFileFolder(std::int32_t inAttempt, UTF16String& outFolder)
{
    const bool besideMedia =
        ReadFlagPreference(BE::kPrefsMediaCacheFilesSideBySide, false) && ZEP::PathUtils::ExistsOnDisk(mMediaPath);
    if (besideMedia && inAttempt == 0)
    {
        outFolder = ZEP::PathUtils::GetDrivePart(mMediaPath) + ZEP::PathUtils::GetDirectoryPart(mMediaPath);
        return kResultImporterSuccess;
    }
    if (inAttempt == (besideMedia ? 1 : 0))
    {
        UTF16String folder;
        const Result result = BE::GetBackend()->GetMediaCacheSettings()->GetAudioCacheFolder(folder);
        if (result < 0)
            return result;
        outFolder = ZEP::PathUtils::AddTrailingSlash(folder);
        return kResultImporterSuccess;
    }
    return kResultSourceUnavailable;
}

Result ImportedAudioSource::PreallocatePeakFile()
{
    // The size is counted in whole blocks, so a partly filled last block gets full room. The count
    // is widened to 64 bits before the multiplication, so a long stream does not wrap.
    const Result result = mPeakFile->Preallocate(std::uint64_t{mBlockCount} * kAudioBlockFrames,
                                                 /*inHoldEntriesInMemory=*/!mAutomaticPeaks);
    if (result >= 0 && !mAutomaticPeaks)
    {
        // One zero per block: nothing is peaked yet. The flags being non-empty is also what marks
        // the source as on-demand elsewhere.
        mBlockFlags.assign(mBlockCount, 0);
        mPeakFile->SetDuration(mDuration);
    }
    return result;
}
} // namespace ML
