// Creation, identity, cache files and the owner's operations of the conformed source. The conform itself is in
// ConformedAudioSourceFile_Conform.cpp.
#include "ML/Inc/Importer/ConformedAudioSourceFile.h"

#include "AudioRenderer/AudioWaveformMessages.h"
#include "BackEnd/Backend.h"
#include "Core/Contract.h"
#include "Foundation/ClassFactory.h"
#include "Foundation/PathUtils.h"
#include "IntakeHub/Registrations.h"
#include "ML/Inc/Importer/AudioPeakFile.h"
#include "ML/Inc/Importer/AudioSourcePool.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "ML/Inc/Importer/KnownPeakFiles.h"
#include "MediaLayer/MediaCachePathService.h"
#include "Messaging/StationUtils.h"
#include "Source/ConformedAudioSourceFile_Conform.h"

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

// Reads one yes/no setting. The value starts out as inDefault, so a read that stores nothing
// leaves the caller's default as the answer.
bool ReadBoolPreference(std::string_view inName, bool inDefault)
{
    BE::SerializeableValue<bool> value(inDefault);
    BE::ReadPreference(*BE::GetBackend()->GetPreferences(), inName, value);
    return value.Get();
}

ZEP::InterfaceRef<IMediaCachePathService> MediaCachePaths()
{
    return ZEP::CreateClassInstanceRef<IMediaCachePathService>(kMediaCachePathServiceClassID);
}
} // namespace

// Attaches to the file at inExistingPath: the false handed to Init says that no new file is to be
// made. An error code from Init is not returned, so the caller gets an object either way and has
// to look at its error state.
ZEP::InterfaceRef<AR::IAudioSource> ConformedAudioSourceFile::Create(
    const UTF16String& inExistingPath, ZEP::InterfaceRef<AR::IAudioSource> inSource, const MF::BinaryData& inSettings,
    const FrameRate& inFrameRate, const UTF16String& inTitle, const Guid& inContentStateID, const Guid& inDocumentID,
    const UTF16String& inMediaPath, std::uint64_t inStreamIndex, const ImmutableString& inSourceStation)
{
    const ZEP::InterfaceRef<ConformedAudioSourceFile> object(new ConformedAudioSourceFile());
    // A failure stands in the object's error state.
    object->Init(inExistingPath, false, std::move(inSource), inSettings, inFrameRate, inTitle, inContentStateID,
                 inDocumentID, inMediaPath, inStreamIndex, inSourceStation);
    return ZEP::InterfaceRef<AR::IAudioSource>(object);
}

// Makes a source with a file of its own: the path stays empty and the true asks the base class for
// a unique one. As in the other overload, an error code from Init shows only in the object's error
// state.
ZEP::InterfaceRef<AR::IAudioSource> ConformedAudioSourceFile::Create(
    ZEP::InterfaceRef<AR::IAudioSource> inSource, const MF::BinaryData& inSettings, const FrameRate& inFrameRate,
    const UTF16String& inTitle, const Guid& inContentStateID, const Guid& inDocumentID, const UTF16String& inMediaPath,
    std::uint64_t inStreamIndex, const ImmutableString& inSourceStation)
{
    const ZEP::InterfaceRef<ConformedAudioSourceFile> object(new ConformedAudioSourceFile());
    object->Init({}, true, std::move(inSource), inSettings, inFrameRate, inTitle, inContentStateID, inDocumentID,
                 inMediaPath, inStreamIndex, inSourceStation);
    return ZEP::InterfaceRef<AR::IAudioSource>(object);
}

void ConformedAudioSourceFile::PostInitStarted()
{
    ZEP::StationUtils::PostMessageToUIThread(ImmutableString(IntakeHub::kConformedAudioStationName),
                                             AudioConformationInitStarted(), false);
}

void ConformedAudioSourceFile::PostInitEnded()
{
    ZEP::StationUtils::PostMessageToUIThread(ImmutableString(IntakeHub::kConformedAudioStationName),
                                             AudioConformationInitEnded(), false);
}

ConformedAudioSourceFile::ConformedAudioSourceFile() = default;

ConformedAudioSourceFile::~ConformedAudioSourceFile()
{
    // Leaves the pool while the members that make up its key there are still alive.
    RemoveFromPool();
    // Set by MarkFilesForDeletion, or by FinishProcessing for files that are incomplete or still
    // temporary. Without it the files outlive the object for later runs.
    if (mDiscardFiles.load())
    {
        // Dropping the conform closes its output file, which has to happen before DeleteOwnFiles
        // removes that file.
        mConform.reset();
        if (!mConforming.load())
            AudioSourceFileImpl::CloseFiles();
        mFilesClosed = true;
        DeleteOwnFiles();
    }
}

Result ConformedAudioSourceFile::QueryInterfaceRaw(const Guid& inID, void** outInterface) noexcept
{
    return QueryWithClassID<AudioSourceFileImpl>(*this, inID, outInterface);
}

// Stores the identity first, then checks the source, and calls the base class last. The getters
// for document, content state and media path therefore answer even for an object whose rate or
// layout was refused.
Result ConformedAudioSourceFile::Init(const UTF16String& inExistingPath, bool inUnique,
                                      ZEP::InterfaceRef<AR::IAudioSource> inSource, const MF::BinaryData& inSettings,
                                      const FrameRate& inFrameRate, const UTF16String& inTitle,
                                      const Guid& inContentStateID, const Guid& inDocumentID,
                                      const UTF16String& inMediaPath, std::uint64_t inStreamIndex,
                                      const ImmutableString& inSourceStation)
{
    // Both branches make the same two checks. Only the name reported differs, to tell a new file
    // from an attached one.
    if (inUnique)
    {
        NOX_INPUT_CONTRACT_NAMED(inSource, "inSource != NULL", "ML::ConformedAudioSourceFile::Init");
        NOX_INPUT_CONTRACT_NAMED(!inSourceStation.IsEmpty(), "!inSourceStation.empty()",
                                 "ML::ConformedAudioSourceFile::Init");
    }
    else
    {
        NOX_INPUT_CONTRACT_NAMED(inSource, "inSource != NULL", "ML::ConformedAudioSourceFile::Reattach");
        NOX_INPUT_CONTRACT_NAMED(!inSourceStation.IsEmpty(), "!inSourceStation.empty()",
                                 "ML::ConformedAudioSourceFile::Reattach");
    }

    mSource = std::move(inSource);
    mSettings = inSettings;
    mMediaPath = inMediaPath;
    mStreamIndex = inStreamIndex;
    mSourceStation = inSourceStation;
    mContentStateID = inContentStateID;
    mDocumentID = inDocumentID;
    mTitle = inTitle;

    const ZEP::InterfaceRef<MF::ISource> media(mSource);
    // The duration comes from MF::ISource, so a source without that interface ends in an
    // exception, not in the error state.
    if (!media)
        throw ZEP::NullInterfaceException();
    TickTime duration;
    media->GetDuration(duration);
    noxmediatypes::AudioChannelLayout layout;
    mSource->GetChannelLayout(layout);
    FrameRate sourceRate;
    mSource->GetFrameRate(sourceRate);
    // Rates are counts of ticks: one that is not positive has no frames to make.
    if (inFrameRate.GetTicksPerFrame() <= 0 || sourceRate.GetTicksPerFrame() <= 0)
    {
        SetErrorState(kResultBadFrameRate, GetProcessingStation());
        return kResultBadFrameRate;
    }
    if (layout.empty())
    {
        SetErrorState(kResultBadAudioChannels, GetProcessingStation());
        return kResultBadAudioChannels;
    }

    // The interface is optional at this point, but a conform cannot start without it: Step throws
    // when it is absent.
    const ZEP::InterfaceRef<AR::ISequentialAudioSource> sequential(mSource);
    if (sequential)
    {
        mOnDemand = sequential->RequiresSequentialAccess();
        // Blocks that are not conformed yet need resampling only when the rates differ. An
        // on-demand source at 44100 Hz conformed to 48000 Hz gets a reader; one already at 48000
        // Hz does not, and FillUnprocessedBlock then reads it directly.
        if (mOnDemand.load() && sourceRate != inFrameRate && !sourceRate.IsZero() && !inFrameRate.IsZero())
        {
            // The same mutex under which FillUnprocessedBlock looks at and uses the reader.
            const std::lock_guard lock(mDirectReadMutex);
            mDirectReader =
                std::make_unique<DirectReader>(sourceRate, inFrameRate, static_cast<std::uint32_t>(layout.size()));
        }
    }
    // Comes last, so the base class is never set up with an empty layout or a rate that is not
    // positive.
    return AudioSourceFileImpl::Init(layout, inFrameRate, duration, inExistingPath, inTitle, inUnique);
}

ImmutableString ConformedAudioSourceFile::GetProcessingStation()
{
    return ImmutableString(IntakeHub::kConformedAudioStationName);
}

std::uint64_t ConformedAudioSourceFile::GetStreamIndex()
{
    return mStreamIndex;
}

void ConformedAudioSourceFile::GetDocumentID(Guid& outID)
{
    outID = mDocumentID;
}

void ConformedAudioSourceFile::GetIdentityGuid(Guid& outID)
{
    outID = mContentStateID;
}

void ConformedAudioSourceFile::GetInstanceString(UTF16String& outInstance)
{
    outInstance = mMediaPath;
}

// Only sets a flag: the destructor does the deleting. A conform that starts afterwards clears the
// flag again.
void ConformedAudioSourceFile::MarkFilesForDeletion()
{
    mDiscardFiles = true;
}

// True from the first step of a conform until Complete or FinishProcessing ends it, so also
// between two steps.
bool ConformedAudioSourceFile::IsWritingUnderWay()
{
    return mConforming.load();
}

// Serves a block that is not in the conformed file yet by reading the source itself. With no
// source left, the buffer is silenced and the call fails, so old samples are not played.
Result ConformedAudioSourceFile::FillUnprocessedBlock(std::uint64_t inFirstFrame, AR::AudioBuffer& ioBuffer)
{
    // This reference keeps the source alive for the whole read, even if CopyFiles drops mSource in
    // the meantime.
    const ZEP::InterfaceRef<AR::IAudioSource> source = mSource;
    if (!source)
    {
        ioBuffer.Zero();
        return kResultAudioSourceReadFailed;
    }
    // The direct reader reuses its resampler and scratch buffers from call to call, so reads take
    // turns.
    const std::lock_guard lock(mDirectReadMutex);
    // inFirstFrame counts frames at the conformed rate, hence mFrameRate in the conversion: frame
    // 96000 at 48000 Hz asks the source for second 2.
    if (!mDirectReader)
        return source->GetAudio(mSettings, ioBuffer,
                                TickTime::FromFrames(static_cast<std::int64_t>(inFirstFrame), mFrameRate), false);
    return mDirectReader->Read(*source, mSettings, inFirstFrame, ioBuffer);
}

// Replaces the first three characters of the peak file's key with inKind. A key of three letters
// and "48000" becomes "cfa48000" for the kind "cfa".
UTF16String ConformedAudioSourceFile::CacheKey(const char16_t* inKind, const FrameRate& inRate)
{
    // The digits of the peak file's key, so that both kinds of file of one rate are found under one rate text.
    return UTF16String(inKind) + KnownPeakFiles::GetCacheKey(inRate).substr(3);
}

// Names the folder to try for a given attempt, counted from 0, and fails once there is none left.
// With side-by-side files on and the media on disk, attempt 0 is the media's own folder, attempt 1
// the audio cache folder, and attempt 2 fails. Otherwise attempt 0 is already the cache folder and
// attempt 1 fails.
Result ConformedAudioSourceFile::GetCacheDirectory(std::int32_t inAttempt, UTF16String& outDirectory)
{
    std::int32_t audioCacheAttempt = 0;
    if (ReadBoolPreference(BE::kPrefsMediaCacheFilesSideBySide, false) && ZEP::PathUtils::ExistsOnDisk(mMediaPath))
    {
        if (inAttempt == 0)
        {
            outDirectory = ZEP::PathUtils::GetDrivePart(mMediaPath) + ZEP::PathUtils::GetDirectoryPart(mMediaPath);
            return noxcore::kResultSuccess;
        }
        // The media's folder has used up attempt 0, so the cache folder moves to attempt 1.
        audioCacheAttempt = 1;
    }
    if (inAttempt != audioCacheAttempt)
        return kResultAudioFileFailed;
    UTF16String folder;
    const Result result = BE::GetBackend()->GetMediaCacheSettings()->GetAudioCacheFolder(folder);
    if (Succeeded(result))
        outDirectory = ZEP::PathUtils::AddTrailingSlash(folder);
    return result;
}

// Looks up both files under one identity; only the kind in the key differs. If the first lookup
// fails, outPeakPath is left untouched.
Result ConformedAudioSourceFile::GetCacheFilePaths(UTF16String& outFilePath, UTF16String& outPeakPath)
{
    const auto service = MediaCachePaths();
    if (!service)
        return kResultAudioFileFailed;
    const Result result =
        service->GetCachePath(mDocumentID, mContentStateID, mStreamIndex, CacheKey(u"cfa", mFrameRate), outFilePath);
    if (Failed(result))
        return result;
    return service->GetCachePath(mDocumentID, mContentStateID, mStreamIndex, CacheKey(u"pek", mFrameRate), outPeakPath);
}

// Records the files under the keys that GetCacheFilePaths asks for, so the two must stay in step.
// Complete calls this only after CommitFiles succeeded, when the files are in place.
void ConformedAudioSourceFile::RegisterCacheFiles()
{
    const auto service = MediaCachePaths();
    if (!service)
        return;
    UTF16String path;
    GetFilePath(path);
    service->RegisterCacheFile(mDocumentID, mContentStateID, mMediaPath, mStreamIndex, CacheKey(u"cfa", mFrameRate),
                               path, kCacheFileNoFlags);
    if (!mPeakFile)
        return;
    GetPeakFilePath(path);
    service->RegisterCacheFile(mDocumentID, mContentStateID, mMediaPath, mStreamIndex, CacheKey(u"pek", mFrameRate),
                               path, kCacheFileNoFlags);
}

// Runs from the destructor, from ReleaseProcessing and after a failed conform, so it can run more
// than once for one object.
void ConformedAudioSourceFile::RemoveFromPool()
{
    AudioSourcePool::Create()->RemoveAudioSource(*this, mDocumentID, mStreamIndex, mFrameRate, mDuration,
                                                 mContentStateID, mSettings, mChannelLayout);
}

// While a temporary path is set, the files in place are left alone and only the temporary ones go.
void ConformedAudioSourceFile::DeleteOwnFiles()
{
    // Files in place are this source's own only once it finished or attached them; a temporary is always its own.
    if (GetTemporaryPath().empty())
    {
        UTF16String path;
        GetFilePath(path);
        if (!path.empty())
            ZEP::File::Delete(path);
        if (mPeakFile)
            mPeakFile->Delete();
    }
    DiscardTemporaryFiles();
}

// Out of the pool first, so that a new request does not find a source there that is being
// released.
void ConformedAudioSourceFile::ReleaseProcessing()
{
    RemoveFromPool();
    AudioSourceImpl::ReleaseProcessing();
}

// Gives up the source before copying. From then on FillUnprocessedBlock answers with silence and
// an error.
Result ConformedAudioSourceFile::CopyFiles(const UTF16String& inUnused, const UTF16String& inDestination)
{
    mSource.Reset();
    return AudioSourceFileImpl::CopyFiles(inUnused, inDestination);
}

void ConformedAudioSourceFile::CloseFiles()
{
    // The writer's file stays open under a running conform; its end tells the back end's file cache.
    if (!mConforming.load())
        AudioSourceFileImpl::CloseFiles();
    // Set even when the close was put off: Complete reads it to decide whether to update the file
    // cache for the media path.
    mFilesClosed = true;
}

Result ConformedAudioSourceFile::ReopenFiles()
{
    // Cleared so that a conform ending after this no longer updates the file cache as if the files
    // were closed.
    mFilesClosed = false;
    return AudioSourceFileImpl::ReopenFiles();
}

Result ConformedAudioSourceFile::DeleteFiles()
{
    ReleaseProcessing();
    // Held to the end: no step starts while the files go.
    const ProcessingGuard guard(*this);
    // A step already running on another thread has to leave before its files are deleted.
    guard.WaitUntilAlone();
    // Listeners were told when the conform started, so they are told of its end here too, although
    // it was cut short.
    if (mConforming.load())
        ZEP::StationUtils::PostMessageToUIThread(ImmutableString(IntakeHub::kConformedAudioStationName),
                                                 AudioConformationFinished(mTitle), false);
    return AudioSourceFileImpl::DeleteFiles();
}
} // namespace ML
