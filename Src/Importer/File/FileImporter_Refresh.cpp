// What the back end asks of a file importer about its file: look at it again after it may have changed, close it
// while it is idle, delete it, and tell what its content state is.
#include "ML/Inc/Importer/FileImporter.h"

#include "BackEnd/Backend.h"
#include "Foundation/File.h"
#include "Foundation/PathUtils.h"
#include "Importer/Host/ImporterFileManagerSuite.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "Messaging/StationUtils.h"

#include <vector>

namespace ML
{
using noxcore::utility::Guid;
using Members = ZEP::SharedObject<FileImporterMembers>;

namespace
{
/// Each round of the synchronous quiet before a delete waits this long for running periods.
constexpr std::int32_t kDeleteQuietTimeoutMs = 1000;

/// What a refresh reads of the members before it decides; taken in one check-out.
struct RefreshSnapshot
{
    UTF16String mInstanceString;
    UTF16String mNormalizedPath;
    Guid mMediaState;
    Guid mContentStateID;
    MF::BinaryData mSettingsData;
};

ZEP::InterfaceRef<BE::IFileCache> TheFileCache()
{
    const ZEP::InterfaceRef<BE::IBackend> backend = BE::GetBackend();
    return backend->GetFileCache();
}

/// Quiets every instance that can be quieted now, stopping at the first that cannot; its result, or success.
noxcore::Result QuietEachIfPossible(const std::vector<ZEP::InterfaceRef<IImporterInstance>>& inInstances)
{
    for (const ZEP::InterfaceRef<IImporterInstance>& instance : inInstances)
        if (instance)
            if (const noxcore::Result result = instance->QuietIfPossible(false); noxcore::Failed(result))
                return result;
    return kResultImporterSuccess;
}
} // namespace

noxcore::Result FileImporter::RefreshFile(const UTF16String& inPath, MF::BinaryData& ioSettings,
                                          BE::DependencyMap& ioInformation, BE::RefreshedObjectSet& ioRefreshed)
{
    // A pass that reaches the importer through several media refreshes it once.
    const ZEP::InterfaceRef<ZEP::ZEPUnknown> identity(
        static_cast<ZEP::ZEPUnknown*>(static_cast<BE::IMediaFile*>(this)));
    if (!ioRefreshed.insert(identity).second)
        return noxcore::kResultSuccess;

    RefreshSnapshot known;
    {
        const Members::ReadPtr members(mMembers, "SharedObject/FileImporter::RefreshFile1");
        known = {members->mInstanceString, members->mNormalizedPath, members->mMediaState, members->mContentStateID,
                 members->mSettingsData};
    }
    const ZEP::StationID station = GetStationID();
    if (inPath != known.mInstanceString)
        return noxcore::kResultSuccess;

    const Guid mediaState = ComputeMediaState(known.mNormalizedPath);
    if (mediaState.IsNull())
    {
        RemoveFromPool(known.mInstanceString);
        ZEP::StationUtils::PostMessageToUIThread(station, BE::MediaInfoDeletedMessage(), true);
        return kResultMediaFileMissing;
    }

    // The plug-in asked that its file stay open while the importer is used: it stays open until the reopen.
    std::optional<ImporterInstanceUnquieter> keptOpen;
    if (GetFlags().mAlwaysUnquiet)
        keptOpen.emplace(GetInstance(0));

    const bool growing = IsGrowing();
    const bool fileChanged = mediaState != known.mMediaState || growing;
    if (!fileChanged && ioSettings == known.mSettingsData)
        return noxcore::kResultSuccess;

    if (fileChanged)
    {
        Guid documentID;
        Guid contentState;
        const bool contentUnchanged = !growing && ZEP::PathUtils::ExistsOnDisk(known.mNormalizedPath) &&
                                      noxcore::Succeeded(GetDocumentIDAndContentStateFromPath(
                                          known.mNormalizedPath, ReadsMayWriteIDs(), documentID, contentState)) &&
                                      contentState == known.mContentStateID;
        if (contentUnchanged)
        {
            // Only the XMP was rewritten: the streams stay, the metadata is read again.
            {
                const Members::WritePtr members(mMembers, "SharedObject/FileImporter::RefreshFile3");
                members->mMediaState = mediaState;
                members->mSettingsData = ioSettings;
                members->mXMPDataRead = false;
            }
            ReadXMPData();
            ReadXMPTimeInfo();
            PostMetadataChanged(station);
            return noxcore::kResultSuccess;
        }
    }

    bool putOff = false;
    const noxcore::Result result =
        ReopenForRefresh(known.mInstanceString, {known.mMediaState, known.mContentStateID, known.mSettingsData},
                         fileChanged, ioSettings, ioInformation, keptOpen, putOff);
    if (noxcore::Failed(result))
        return result == kResultReopenFailed ? kResultMediaFileReopenFailed : result;
    if (putOff)
        return noxcore::kResultSuccess;
    ZEP::StationUtils::PostMessageToUIThread(station, BE::MediaInfoChangedMessage(), true);
    if (fileChanged)
        PostMetadataChanged(station);
    return noxcore::kResultSuccess;
}

noxcore::Result FileImporter::ReopenForRefresh(const UTF16String& inInstanceString, const KnownFileState& inKnown,
                                               bool inFileChanged, MF::BinaryData& ioSettings,
                                               BE::DependencyMap& ioInformation,
                                               std::optional<ImporterInstanceUnquieter>& ioKeptOpen, bool& outPutOff)
{
    const noxcore::threads::RecursiveMutexLock lock(*GetMutex(), "FileImporter::RefreshFile");
    ioKeptOpen.reset();

    const std::vector<ZEP::InterfaceRef<IImporterInstance>> instances = CopyInstances();
    noxcore::Result result = kResultImporterSuccess;
    if (TheFileCache()->IsFileBusy(inInstanceString))
        result = noxcore::kResultBusy;
    else if (!IsGrowing())
    {
        // A reader inside an unquiet period keeps its file open: the refresh waits for a later try.
        result = QuietEachIfPossible(instances);
        if (noxcore::Succeeded(result))
            DisableInstances();
    }
    if (noxcore::Failed(result))
    {
        // Nothing of the importer has changed, so the later try still sees the change.
        RefreshCachedFile(inInstanceString, kBusyRefreshRetryDelayMs);
        outPutOff = true;
        return noxcore::kResultSuccess;
    }

    const ZEP::InterfaceRef<IImporterInstance> first = NewImporterInstance();
    ZEP::InterfaceRef<ImporterInstance>(first)->Init(GetModule(), GetFileType(), false, GetCallbackInstanceID(), 0,
                                                     ioSettings, GetMutex());
    // The lists are replaced at once and their counts published with them, so that no reader sees a count that
    // the lists no longer hold. The old instances and streams go when their last holder lets them go.
    ImporterContents contents;
    contents.mInstances.push_back(first);
    SwapContents(contents);
    if (inFileChanged)
    {
        const Members::WritePtr members(mMembers, "SharedObject/FileImporter::RefreshFile2");
        members->mXMPDataRead = false;
    }

    bool oneGroup = false;
    result = Open(inInstanceString, oneGroup, ioSettings, ioInformation, true);
    if (noxcore::Failed(result))
    {
        // The open took the new media state and content state as it began: the importer keeps what it knew of
        // the file, so that the next refresh sees the change and tries again.
        const Members::WritePtr members(mMembers, "SharedObject/FileImporter::RefreshFile4");
        members->mMediaState = inKnown.mMediaState;
        members->mContentStateID = inKnown.mContentStateID;
        members->mSettingsData = inKnown.mSettingsData;
    }
    return result;
}

void FileImporter::PostMetadataChanged(const ZEP::StationID& inStation)
{
    const ZEP::InterfaceRef<BE::IMediaMetaData> metadata(static_cast<BE::IMediaMetaData*>(this));
    ZEP::StationUtils::PostMessageToUIThread(inStation, BE::MediaMetaDataChangedMessage(metadata, {0}), true);
}

void FileImporter::MakeKnownToFileCache(const UTF16String& inPath, const MF::BinaryData& inSettings)
{
    if (IsDeferredImporter())
        return;
    TheFileCache()->AddMediaFile(inPath, GetMediaFileInterface(), inSettings);
}

void FileImporter::QuietFile(const UTF16String& inPath, const MF::BinaryData& inSettings)
{
    QuietFile(inPath, inSettings, false);
}

void FileImporter::QuietFile(const UTF16String& /*inPath*/, const MF::BinaryData& /*inSettings*/, bool inOnlyIfFree)
{
    noxcore::threads::RecursiveMutex& mutex = *GetMutex();
    const bool free = mutex.TryLock("FileImporter::QuietFile");
    if (inOnlyIfFree && !free)
        return;
    {
        const noxcore::threads::RecursiveMutexLock lock(mutex, "FileImporter::QuietFile");
        Importer::QuietFile();
        // While a deferred twin works on the file, the plug-in files stay open for it.
        if (!HasDeferredTwin())
            for (const ZEP::InterfaceRef<IImporterInstance>& instance : CopyInstances())
                if (instance)
                    instance->QuietIfPossible(true);
    }
    if (free)
        mutex.Unlock();
}

noxcore::Result FileImporter::DeleteFile(const UTF16String& inPath, const MF::BinaryData& /*inSettings*/)
{
    const noxcore::threads::RecursiveMutexLock lock(*GetMutex(), "FileImporter::DeleteFile");
    if (inPath != GetInstanceString())
        return kResultImporterSuccess;

    for (const ZEP::InterfaceRef<IImporterInstance>& instance : CopyInstances())
        if (instance)
            instance->QuietSynchronous(true, kDeleteQuietTimeoutMs);
    ReleaseDeferredTwin();

    const bool pluginDeletes = Capabilities().canDelete != 0;
    if (!IsStillSequence())
    {
        // The path that was checked is the one deleted: after a save, instance 0 may name another file.
        const noxcore::Result result = DeleteOneFile(ZEP::PathUtils::ToNormalizedPath(inPath), pluginDeletes);
        if (pluginDeletes && noxcore::Succeeded(result))
            DisableInstances();
        return result;
    }

    // Each of the sequence's own files, whatever its name: numbering onwards from the path could reach files that
    // are not the sequence's.
    noxcore::Result firstFailure = kResultImporterSuccess;
    for (std::int32_t index = 0; index < mStillSequence->GetNumberOfFrames(); ++index)
    {
        UTF16String still;
        if (!mStillSequence->GenerateNthFileName(index, still))
            continue;
        const noxcore::Result result = DeleteOneFile(ZEP::PathUtils::ToNormalizedPath(still), pluginDeletes);
        if (noxcore::Failed(result) && noxcore::Succeeded(firstFailure))
            firstFailure = result;
    }
    return firstFailure;
}

noxcore::Result FileImporter::DeleteOneFile(const UTF16String& inNormalizedPath, bool inPluginDeletes)
{
    if (!inPluginDeletes)
        return ZEP::File::Delete(inNormalizedPath);
    ImporterDeleteFileRecord record{};
    record.fileType = static_cast<std::int32_t>(GetFileType());
    record.path = reinterpret_cast<const ImpUTF16Char*>(inNormalizedPath.c_str());
    const std::int32_t answer = GetImporterModule()->CallImportModuleStatic(kImpSelDeleteFile, &record, nullptr);
    return answer == kImpErrNone ? kResultImporterSuccess : ImporterResultTranslation::ImporterErrorToZEPResult(answer);
}

noxcore::Result FileImporter::GetModificationState(MF::BinaryData& outState)
{
    outState = ContentStateText();
    return ZEP::kResultSuccess;
}

noxcore::Result FileImporter::GetHashInfo(MF::BinaryData& outHashInfo) const
{
    outHashInfo = ContentStateText();
    return ZEP::kResultSuccess;
}

noxcore::Result FileImporter::GetHashInfo(const BE::ReplacedMediaInfoData& inReplaced,
                                          MF::BinaryData& outHashInfo) const
{
    outHashInfo = inReplaced.mHashInfo;
    return ZEP::kResultSuccess;
}

MF::BinaryData FileImporter::ContentStateText() const
{
    std::u16string text;
    {
        const Members::ReadPtr members(mMembers, "SharedObject/FileImporter::GetModificationState");
        text = members->mContentStateID.AsUTF16String();
    }
    // The code units as they lie in memory, two bytes each, without a terminator.
    return MF::BinaryData(text.data(), text.size() * sizeof(char16_t));
}
} // namespace ML
