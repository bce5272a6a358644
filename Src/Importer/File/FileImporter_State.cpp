// The file importer's state record: saving what an open learnt, and restoring an importer from it without the
// plug-in.
#include "ML/Inc/Importer/FileImporter.h"

#include "Core/DebugDatabase.h"
#include "Core/Trace.h"
#include "Foundation/MixHash.h"
#include "Foundation/PathUtils.h"
#include "Importer/File/ImporterState.h"
#include "Importer/File/ImporterStateConsistency.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "ML/Inc/Importer/MetadataManager.h"
#include "MainModule/MainModule.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>

namespace ML
{
using noxcore::utility::Guid;
using Members = ZEP::SharedObject<FileImporterMembers>;

namespace
{
constexpr std::string_view kStateKeyTag = "GetImporterStateBaseHash2";
constexpr int kTraceLevel = 6;

/// Failures that say nothing lasting about the file, so that no record may answer them again: shortages,
/// cancellations and busy states of the general family, a file that is in use or locked away, and one that could
/// not be read at all (missing, or an input error).
constexpr std::uint32_t kResultFamilyMask = 0xFFFF0000;
constexpr std::uint32_t kGeneralResultFamily = 0xA00F0000;
constexpr std::array kPassingFailures{kResultFileInUse, kResultPluginFileAccessDenied, kResultPluginFileReadFailed};

bool IsPassingFailure(std::int32_t inResult)
{
    if ((static_cast<std::uint32_t>(inResult) & kResultFamilyMask) == kGeneralResultFamily)
        return true;
    return std::find(kPassingFailures.begin(), kPassingFailures.end(), inResult) != kPassingFailures.end();
}

/// A file that this process may not read fails whatever it holds; mended permissions do not change the file's
/// state, so such a failure is not remembered either.
bool ProcessCanRead(const UTF16String& inPath)
{
    return ::access(noxcore::utility::UTF16to8(inPath).c_str(), R_OK) == 0;
}

/// The IDs that a file's XMP gets when the file carries none of its own: made from its name, creation, size and
/// date. A file rewritten in place within the same second keeps them, so they cannot tell that only its metadata
/// changed.
bool IDsAreMadeFromTheFile(const UTF16String& inPath, const FileImporterMembers& inMembers)
{
    const XMPDate date = MetadataManager::GetFileXMPDate(inPath);
    Guid documentID;
    Guid contentState;
    MetadataManager::ComputeXMPDocumentAndStateIDs(inPath, &date, &documentID, &contentState);
    return documentID == inMembers.mDocumentID && contentState == inMembers.mContentStateID;
}

/// Records that are read are touched, so that a cleaner of the cache can tell the ones in use.
void TouchAccessTime(const UTF16String& inRecordPath)
{
    static const noxcore::trace::Channel sTrace("ML.FileImporter");
    const std::array<timespec, 2> times{timespec{0, UTIME_NOW}, timespec{0, UTIME_OMIT}};
    if (::utimensat(AT_FDCWD, noxcore::utility::UTF16to8(inRecordPath).c_str(), times.data(), 0) != 0)
        sTrace.Write(
            "<", ::gettid(), "> <", sTrace.GetName(), "> <", kTraceLevel, "> ",
            "FileUtils UpdateFileAccessTime threw an exception for path: ", noxcore::utility::UTF16to8(inRecordPath));
}
} // namespace

Guid FileImporter::GetImporterStateBaseHash2(const UTF16String& inNormalizedPath, const MF::BinaryData& inSettings,
                                             noxmediatypes::FrameRate inFrameRate,
                                             const UTF16String& inModulePath) const
{
    ZEP::MixHash hash;
    hash.MixInText(kStateKeyTag);
    hash.MixInUTF16(inNormalizedPath);
    if (!inSettings.IsEmpty())
        hash.MixInData(MF::BinaryData::GetData(inSettings), MF::BinaryData::GetSize(inSettings));
    if (mStillSequence && mStillSequence->GetNumberOfFrames() > 1)
    {
        hash.MixInValue(static_cast<std::int32_t>(mStillSequence->GetNumberOfFrames()));
        hash.MixInValue(static_cast<std::int64_t>(inFrameRate.GetTicksPerFrame()));
    }
    hash.MixInUTF16(inModulePath);
    hash.MixInValue(static_cast<std::int32_t>(CFM::GetApplicationType()));
    return ZEP::MixHashToGuid(hash);
}

void FileImporter::SaveImporterStateToMediaAcceleratorDatabase(const UTF16String& inNormalizedPath,
                                                               const Guid& inStateKey, const Guid& inMediaState,
                                                               std::int32_t inOpenResult)
{
    try
    {
        const Guid fileInfoVersion = GetImporterModule()->GetFileInfoVersion();
        if (IsDeferredImporter() || GetIsPending() || fileInfoVersion.IsNull() || mUniqueMediaState ||
            inStateKey.IsNull() || inMediaState.IsNull() || IsGrowing())
            return;
        if (noxcore::Failed(inOpenResult) && (IsPassingFailure(inOpenResult) || !ProcessCanRead(inNormalizedPath)))
            return;
        const UTF16String recordPath = GetMediaCacheStatePath(inNormalizedPath, inStateKey);
        if (recordPath.empty())
            return;

        ImporterState state;
        state.mVersion = kImporterStateVersion;
        state.mFileInfoVersion = fileInfoVersion;
        state.mMediaState = inMediaState;
        state.mXMPFormat = MetadataManager::GetXMPFormat(inNormalizedPath);
        state.mOpenResult = inOpenResult;
        if (noxcore::Succeeded(inOpenResult))
        {
            {
                const Members::ReadPtr members(mMembers);
                state.mMembers = *members;
            }
            const noxcore::threads::RecursiveMutexLock lock(
                *GetMutex(), "FileImporter::SaveImporterStateToMediaAcceleratorDatabase");
            state.mFlags = GetFlags();
            state.mContents = CopyContents();
        }
        WriteImporterStateFile(recordPath, ImporterStateToJSON(state));
    }
    catch (...)
    {
        // A record that cannot be made is not made; the next open asks the plug-in again.
    }
}

bool FileImporter::RestoreImporterStateFromMediaAcceleratorDatabase(const UTF16String& inPath,
                                                                    const UTF16String& inNormalizedPath,
                                                                    const MF::BinaryData& inSettings,
                                                                    const Guid& inStateKey, Guid& outMediaState,
                                                                    std::int32_t& outResult)
{
    const Guid fileInfoVersion = GetImporterModule()->GetFileInfoVersion();
    // A simulated growing file has a new media state at every open: no record can describe it.
    if (IsDeferredImporter() || GetIsPending() || fileInfoVersion.IsNull() || mUniqueMediaState ||
        inStateKey.IsNull() || noxcore::debug::DebugDatabase::Instance().GetFlag(u"ML.SimulateGrowingFiles"))
        return false;
    const UTF16String recordPath = GetMediaCacheStatePath(inNormalizedPath, inStateKey);
    if (recordPath.empty() || !ZEP::PathUtils::ExistsOnDisk(recordPath))
        return false;

    // Everything that can be wrong with the record is found before anything of the importer changes.
    ImporterState state;
    if (!ReadImporterStateFile(recordPath, state) || state.mVersion != kImporterStateVersion ||
        state.mFileInfoVersion != fileInfoVersion)
        return false;
    const bool storedFailure = noxcore::Failed(state.mOpenResult);
    ImporterContents& contents = state.mContents;
    if (!storedFailure && !StoredStreamsAreConsistent(contents.mStreamGroups, contents.mInstances.size(),
                                                      contents.mAudioStreams.size(), contents.mVideoStreams.size()))
        return false;

    TouchAccessTime(recordPath);
    MetadataManager::CacheXMPFormat(inNormalizedPath, static_cast<XMP_FileFormat>(state.mXMPFormat));
    outMediaState = ComputeMediaState(inNormalizedPath);
    if (outMediaState != state.mMediaState)
    {
        // The format was cached for the old state of the file; the date that the media state hashes depends on it.
        MetadataManager::EraseCachedXMPFormat(inNormalizedPath);
        outMediaState = ComputeMediaState(inNormalizedPath);
    }
    const bool fileUnchanged = outMediaState == state.mMediaState;
    if (storedFailure)
    {
        if (!fileUnchanged)
            return false;
        outResult = state.mOpenResult;
        return true;
    }

    // The instances and streams are new objects of the record: they are set up before the importer takes them.
    const ZEP::InterfaceRef<IPluginModule> module = GetModule();
    const std::uint32_t fileType = GetFileType();
    const std::uint32_t callbackID = GetCallbackInstanceID();
    const std::int32_t stillFrames = mStillSequence ? mStillSequence->GetNumberOfFrames() : 0;
    for (std::size_t index = 0; index < contents.mInstances.size(); ++index)
    {
        const ZEP::InterfaceRef<IImporterInstance>& instance = contents.mInstances[index];
        instance->SetPath(inPath);
        ZEP::InterfaceRef<ImporterInstance>(instance)->Init(module, fileType, false, callbackID,
                                                            static_cast<std::uint32_t>(index), inSettings,
                                                            index == 0 ? GetMutex() : nullptr);
        const StreamGroup& group = contents.mStreamGroups[index];
        if (group.mAudioIndex != kStreamIndexNone)
            contents.mAudioStreams[group.mAudioIndex]->SetImporterInstance(instance);
        if (group.mVideoIndex != kStreamIndexNone)
            contents.mVideoStreams[group.mVideoIndex]->SetImporterInstance(instance, mStillSequence, stillFrames);
    }

    FileImporterMembers& stored = state.mMembers;
    stored.mXMPDataRead = false;
    stored.mSettingsData = inSettings;
    stored.mMediaState = outMediaState;
    stored.mInstanceString = inPath;
    stored.mNormalizedPath = inNormalizedPath;
    if (fileUnchanged)
    {
        const Members::WritePtr members(mMembers);
        *members = stored;
    }
    else
    {
        // The file changed on disk. When only its metadata was rewritten (the XMP that it carries still names the
        // same document and content), the streams of the record still describe it.
        {
            const Members::WritePtr members(mMembers);
            members->mNormalizedPath = inNormalizedPath;
        }
        ReadXMPData();
        FileImporterMembers live;
        {
            const Members::ReadPtr members(mMembers);
            live = *members;
        }
        if (live.mDocumentID != stored.mDocumentID || live.mContentStateID != stored.mContentStateID ||
            IDsAreMadeFromTheFile(inNormalizedPath, live))
            return false;
        const Members::WritePtr members(mMembers);
        stored.mFormatSupportsXMPWrite = members->mFormatSupportsXMPWrite;
        stored.mFieldType = members->mFieldType;
        stored.mPixelAspectRatio = members->mPixelAspectRatio;
        stored.mPreviewRenderOriginalHadNoAlpha = members->mPreviewRenderOriginalHadNoAlpha;
        stored.mMetadataStateMap = members->mMetadataStateMap;
        stored.mXMPDataRead = true;
        *members = stored;
    }

    {
        const noxcore::threads::RecursiveMutexLock lock(
            *GetMutex(), "FileImporter::RestoreImporterStateFromMediaAcceleratorDatabase");
        SetFlags(state.mFlags);
        SwapContents(contents);
    }

    if (!fileUnchanged)
    {
        // The rewritten metadata may carry other timecodes or reels than the record: they are read from it, as a
        // refresh does, before the record is saved again. The streams are in place, so the XMP's time base is read
        // at the video's rate.
        ReadXMPTimeInfo();
        SaveImporterStateToMediaAcceleratorDatabase(inNormalizedPath, inStateKey, outMediaState,
                                                    noxcore::kResultSuccess);
    }
    else
        CacheDocumentIDAndContentState(inNormalizedPath, stored.mDocumentID, stored.mContentStateID);
    return true;
}
} // namespace ML
