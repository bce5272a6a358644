// Reading the XMP of a path, and the services around XMP files: formats, dates, IDs, part names.
#include "Core/Contract.h"
#include "Core/GeneralResults.h"
#include "Core/Localizer.h"
#include "Foundation/File.h"
#include "Foundation/MixHash.h"
#include "Foundation/PathUtils.h"
#include "Importer/Core/GrowingFileManager.h"
#include "Importer/Metadata/MetadataQueueState.h"
#include "ML/Inc/Importer/CustomMetadata.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "MainModule/MainModule.h"
#include "PluginSupport/SDKErrors.h"
#include "XMP/Files/XMPFiles.h"
#include "XMP/Metadata/NamespaceDefinitions.h"
#include "XMP/XMP.h"

#include <ctime>
#include <optional>
#include <string_view>

namespace ML::MetadataManager
{
namespace
{
using noxcore::Result;
using noxcore::threads::RecursiveMutex;
using noxcore::threads::RecursiveMutexLock;
using noxcore::utility::Guid;

constexpr XMP_OptionBits kOpenToDetect =
    kXMPFiles_OpenForRead | kXMPFiles_OpenOnlyXMP | kXMPFiles_OpenUseSmartHandler | kXMPFiles_OpenLimitedScanning;
constexpr XMP_OptionBits kOpenToRead =
    kXMPFiles_OpenForRead | kXMPFiles_OpenUseSmartHandler | kXMPFiles_OpenLimitedScanning;

constexpr char kWholeDocumentPart[] = "/";
constexpr char kMetadataPart[] = "/metadata";
constexpr char kContentPart[] = "/content";
constexpr char kDocumentIDProperty[] = "DocumentID";
constexpr char kInstanceIDProperty[] = "InstanceID";
constexpr char kHistoryProperty[] = "History";
constexpr char kNewestEventInstanceID[] = "History[last()]/stEvt:instanceID";
constexpr char16_t kSidecarExtension[] = u".xmp";

/// Shown when a file's structure is damaged: its metadata is then neither read nor written. %1 is the file's name.
constexpr char kInconsistentFileText[] =
    "$$$/Stratum/MediaLayer/IntakeHub/InconsistentFileError=File importer detected an inconsistency in the file "
    "structure of %1.  Reading and writing this file's metadata (XMP) has been disabled.";
constexpr std::u16string_view kInconsistentFileName = u"%1";

// Tags of the hashed IDs: they are part of every stored ID and never change.
constexpr char kDocumentIDHashTag[] = "This is a hash for XMP document ID.";
constexpr char kContentStateHashTag[] = "This is a hash for XMP content state ID.";

/// A file's date counts from half a minute before it was changed, so that a change within that half minute still
/// reads as later than a packet made from the file.
constexpr std::int32_t kDateMarginSeconds = 30;

struct FormatCacheEntry
{
    XMP_FileFormat mFormat = kXMP_UnknownFile;
    std::uint64_t mModificationTime = 0;
};

struct FormatCache
{
    RecursiveMutex mMutex;
    std::map<UTF16String, FormatCacheEntry> mEntries; // guarded by mMutex
};

/// Never destroyed, like the queue's state.
FormatCache& TheFormatCache()
{
    static FormatCache& sCache = *new FormatCache;
    return sCache;
}

/// Nanoseconds since 1970 of the file's last change; 0 when nothing is at the path.
std::uint64_t ModificationTimeOf(const UTF16String& inPath)
{
    ZEP::PathUtils::FileTimes times;
    if (noxcore::Failed(ZEP::PathUtils::GetFileTimes(inPath, times)))
        return 0;
    return static_cast<std::uint64_t>(times.modified.seconds) * 1000000000u + times.modified.nanoseconds;
}

/// The object model raises XMP_Error alone; anything else is a fault in it, reported without stopping the caller.
void ReportUnexpectedException()
{
    try
    {
        noxcore::contract::ReportViolation(noxcore::contract::ContractKind::Output,
                                           "XMP Should not throw non-XMP Errors", __FILE__, __PRETTY_FUNCTION__,
                                           __LINE__);
    }
    catch (const noxcore::contract::ContractError&)
    {
    }
}

/// The format that the file handlers see in the file; none when the file could not be read at all (a descriptor
/// limit, a file that went away), which says nothing lasting about the file.
std::optional<XMP_FileFormat> DoGetXMPFormat(const std::string& inPath)
{
    try
    {
        SXMPFiles file;
        if (!file.OpenFile(inPath, kXMP_UnknownFile, kOpenToDetect))
            return kXMP_UnknownFile;
        XMP_FileFormat format = kXMP_UnknownFile;
        file.GetFileInfo(nullptr, nullptr, &format, nullptr);
        return format;
    }
    catch (const XMP_Error&)
    {
        return std::nullopt;
    }
    catch (...)
    {
        ReportUnexpectedException();
        return std::nullopt;
    }
}

void TakeMarginOff(XMPDate& ioDate)
{
    if (ioDate.second >= kDateMarginSeconds)
    {
        ioDate.second -= kDateMarginSeconds;
    }
    else if (ioDate.minute != 0)
    {
        ioDate.second += kDateMarginSeconds;
        ioDate.minute -= 1;
    }
    else if (ioDate.hour != 0)
    {
        ioDate.second += kDateMarginSeconds;
        ioDate.minute = 59;
        ioDate.hour -= 1;
    }
    else if (ioDate.day != 0)
    {
        // The month is kept: the date stays comparable with itself, which is all that it is used for.
        ioDate.second += kDateMarginSeconds;
        ioDate.minute = 59;
        ioDate.hour = 23;
        ioDate.day -= 1;
    }
    else
    {
        ioDate.second = 0;
    }
}

/// The file system's modification time of a file or folder, as local time with its zone.
XMPDate DateFromFileSystem(const UTF16String& inPath)
{
    ZEP::PathUtils::FileTimes times;
    if (noxcore::Failed(ZEP::PathUtils::GetFileTimes(inPath, times)))
        return {};
    const std::time_t seconds = static_cast<std::time_t>(times.modified.seconds);
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr)
        return {};
    XMPDate date;
    date.year = local.tm_year + 1900;
    date.month = local.tm_mon + 1;
    date.day = local.tm_mday;
    date.hour = local.tm_hour;
    date.minute = local.tm_min;
    date.second = local.tm_sec;
    long offsetMinutes = local.tm_gmtoff / 60;
    date.tzSign = offsetMinutes > 0 ? kXMP_TimeEastOfUTC : (offsetMinutes < 0 ? kXMP_TimeWestOfUTC : kXMP_TimeIsUTC);
    if (offsetMinutes < 0)
        offsetMinutes = -offsetMinutes;
    date.tzHour = static_cast<std::int32_t>(offsetMinutes / 60);
    date.tzMinute = static_cast<std::int32_t>(offsetMinutes % 60);
    return date;
}

std::int64_t CreationTimeOf(const ZEP::PathUtils::FileTimes& inTimes)
{
    if (inTimes.hasBirthTime)
        return inTimes.birth.seconds * 1000000000 + inTimes.birth.nanoseconds;
    // Without a birth time the file's creation is its device and inode, which a new file does not share.
    return static_cast<std::int64_t>(inTimes.inode ^ (inTimes.device << 40));
}

/// A write queued for the path, copied out so that the disk is asked without the queue lock.
struct PendingWrite
{
    MF::BinaryData mXMPData;
    std::optional<XMPDate> mExpectedDate;
};

/// Waits until no other read takes the path's XMP from disk. Then, when inConsultPending and a write is queued for
/// the path, answers a copy of it; otherwise claims the path for this read (ReadClaimRelease ends the claim).
std::optional<PendingWrite> WaitAndClaim(const UTF16String& inPath, bool inConsultPending)
{
    RecursiveMutex& queueLock = detail::QueueLock();
    queueLock.Lock("ReadMetadata");
    std::unique_lock<RecursiveMutex> lock(queueLock, std::adopt_lock);
    detail::ReadFinished().wait(lock, [&] { return detail::PathsBeingRead().count(inPath) == 0; });
    if (inConsultPending)
    {
        const auto pending = detail::PendingXMPData().find(inPath);
        if (pending != detail::PendingXMPData().end())
        {
            PendingWrite copy{pending->second, std::nullopt};
            const auto expected = detail::ExpectedDates().find(inPath);
            if (expected != detail::ExpectedDates().end())
                copy.mExpectedDate = expected->second;
            return copy;
        }
    }
    detail::PathsBeingRead().insert(inPath);
    return std::nullopt;
}

/// Ends a read's claim on its path, however the read ends.
class ReadClaimRelease
{
public:
    explicit ReadClaimRelease(const UTF16String& inPath) : mPath(inPath) {}
    ~ReadClaimRelease()
    {
        const RecursiveMutexLock lock(detail::QueueLock(), "ReadMetadata");
        detail::PathsBeingRead().erase(mPath);
        detail::ReadFinished().notify_all();
    }
    ReadClaimRelease(const ReadClaimRelease&) = delete;
    ReadClaimRelease& operator=(const ReadClaimRelease&) = delete;

private:
    const UTF16String& mPath;
};

/// What the disk read found.
struct DiskRead
{
    SXMPMeta mXMP;
    Result mResult = noxcore::kResultSuccess;
    bool mWritable = false;
    bool mUsesSidecar = false;
};

bool IsUnreadable(XMP_Int32 inErrorID)
{
    switch (inErrorID)
    {
    case kXMPErr_BadFileFormat:
    case kXMPErr_NoFile:
    case kXMPErr_FilePermission:
    case kXMPErr_BadXML:
    case kXMPErr_BadRDF:
    case kXMPErr_BadXMP:
    case kXMPErr_BadUnicode:
        return true;
    default:
        return false;
    }
}

/// Tells the user that the file's metadata is left alone because its structure is damaged.
void WarnOfInconsistentFile(const UTF16String& inPath)
{
    UTF16String text = noxcore::config::Localize(kInconsistentFileText);
    if (const std::size_t at = text.find(kInconsistentFileName); at != UTF16String::npos)
        text.replace(at, kInconsistentFileName.size(), ZEP::PathUtils::GetFullFilePart(inPath));
    SDKErrors::SetSDKWarningString(text);
}

/// Fills the read from the path's custom provider, or from the file. Errors of the object model are swallowed, with
/// what was read so far kept, except those that mean the file or its packet cannot be read at all.
void ReadFromProviderOrFile(const UTF16String& inPath, DiskRead& ioRead)
{
    try
    {
        MF::BinaryData provided;
        if (CustomMetadata::TemporaryReadMetadataForPath(inPath, provided))
        {
            const std::string packet = provided.AsText();
            ioRead.mXMP.ParseFromBuffer(packet.data(), packet.size());
            bool readOnly = false;
            CustomMetadata::TemporaryGetReadOnlyStatusForPath(inPath, readOnly);
            ioRead.mWritable = !readOnly;
            return;
        }

        SXMPFiles file;
        if (!file.OpenFile(noxcore::utility::UTF16to8(inPath), kXMP_UnknownFile, kOpenToRead))
        {
            ioRead.mResult = ML::kResultUnsupported;
            return;
        }
        file.GetXMP(&ioRead.mXMP);
        XMP_OptionBits handlerFlags = 0;
        if (file.GetFileInfo(nullptr, nullptr, nullptr, &handlerFlags))
        {
            // A compositing application that runs without a user interface leaves files as they are.
            const bool leavesFilesAlone =
                CFM::GetApplicationType() == CFM::kApplicationTypeMaravex && CFM::GetIsHeadless();
            ioRead.mWritable = (handlerFlags & kXMPFiles_CanInjectXMP) != 0 &&
                               (handlerFlags & kXMPFiles_CanExpand) != 0 && !leavesFilesAlone;
            ioRead.mUsesSidecar = (handlerFlags & kXMPFiles_UsesSidecarXMP) != 0;
        }
        file.CloseFile(kXMPFiles_NoOptions);
    }
    catch (const XMP_Error& error)
    {
        // A file that is damaged, missing or closed to us has no XMP to give, and neither has a damaged packet: read
        // as empty, it would be replaced by the IDs that a read writes back. Anything else gives what was read.
        if (IsUnreadable(error.GetID()))
            ioRead.mResult = ML::kResultUnsupported;
        if (error.GetID() == kXMPErr_BadFileFormat)
            WarnOfInconsistentFile(inPath);
    }
    catch (...)
    {
    }
}

/// Whether the file that would take the IDs can be opened for writing: the media file, or its sidecar.
/// outFolderReadOnly is set when a sidecar could not be made in the file's read-only folder.
bool CanWriteIDTarget(const UTF16String& inPath, bool inUsesSidecar, bool& outFolderReadOnly)
{
    UTF16String target = inPath;
    if (inUsesSidecar)
    {
        const UTF16String beside = inPath + kSidecarExtension;
        target = ZEP::PathUtils::ExistsOnDisk(beside)
                     ? beside
                     : ZEP::PathUtils::GetDrivePart(inPath) + ZEP::PathUtils::GetDirectoryPart(inPath) +
                           ZEP::PathUtils::GetFilePart(inPath) + kSidecarExtension;
    }
    bool canWrite = true;
    if (ZEP::PathUtils::ExistsOnDisk(target))
    {
        ZEP::File file;
        canWrite = noxcore::Succeeded(
            file.Create(target, ZEP::FileAccessFlags::kWrite, ZEP::FileShareModeFlags::kExclusive,
                        ZEP::FileCreateDispositionFlags::kOpenExisting, ZEP::FileAttributesFlags::kNormal, false));
    }
    if (canWrite && inUsesSidecar && ZEP::PathUtils::IsReadOnly(ZEP::PathUtils::GetFullDirectoryPart(inPath)))
    {
        canWrite = false;
        outFolderReadOnly = true;
    }
    return canWrite;
}

bool HasContentChangeID(const SXMPDocOps& inDocument)
{
    std::string changeID;
    return inDocument.GetPartChangeID(kContentPart, &changeID) && !changeID.empty();
}

/// Queues a read's new IDs for writing into the file, unless a write of the path is pending already: that write
/// carries the caller's newer metadata and must not be replaced by the packet read before it.
Result QueueIDWriteBack(const UTF16String& inPath, const MF::BinaryData& inXMPData, const XMPDate& inFileDate)
{
    if (!IsWritableXMPFormat(GetXMPFormat(inPath)))
        return noxcore::kResultBusy;
    const RecursiveMutexLock lock(detail::QueueLock(), "ReadMetadata");
    if (detail::PendingXMPData().count(inPath) != 0)
        return noxcore::kResultSuccess;
    return detail::QueueAcceptedWrite(inPath, inXMPData, nullptr, nullptr, detail::GetReadCompletionRoutine(),
                                      kRetryWithoutLimit, &inFileDate, nullptr, nullptr);
}

Result ReadFromDisk(const UTF16String& inPath, bool inAllowIDWrite, MF::BinaryData& outXMPData, bool* outWritable,
                    bool* outNoContentState)
{
    // Taken before the read: a write of IDs made from this read must lose against any change that comes after.
    const XMPDate fileDate = GetFileXMPDate(inPath);
    XMPDate now;
    SXMPUtils::CurrentDateTime(&now);
    XMPDate knownFileDate = fileDate; // a date in the future counts as none
    if (detail::IsZeroDate(fileDate) || detail::IsZeroDate(now) || SXMPUtils::CompareDateTime(fileDate, now) > 0)
        knownFileDate = XMPDate{};

    DiskRead read;
    ReadFromProviderOrFile(inPath, read);
    const bool mayWrite = inAllowIDWrite && read.mWritable && !ZEP::PathUtils::IsReadOnly(inPath);
    if (outWritable)
        *outWritable = read.mWritable;
    if (noxcore::Failed(read.mResult))
        return read.mResult;

    detail::IDWriteBack plan;
    try
    {
        const std::string path = noxcore::utility::UTF16to8(inPath);
        SXMPDocOps document;
        document.OpenXMP(&read.mXMP, "", path, detail::IsZeroDate(knownFileDate) ? nullptr : &knownFileDate);

        // A file that is still being written has no content state that would last.
        const bool growing = GrowingFileManager::Instance().IsGrowingFile(inPath);
        const bool contentUnknown = document.IsDirty() || growing || !HasContentChangeID(document);
        std::string documentID;
        read.mXMP.GetProperty(kXMP_NS_XMP_MM, kDocumentIDProperty, &documentID, nullptr);
        const bool needsIDs = documentID.empty() || contentUnknown;

        bool folderReadOnly = false;
        plan = detail::DecideIDWriteBack(needsIDs, mayWrite, growing,
                                         [&] { return CanWriteIDTarget(inPath, read.mUsesSidecar, folderReadOnly); });
        if (folderReadOnly)
        {
            read.mWritable = false;
            if (outWritable)
                *outWritable = false;
        }
        if (plan.mQueue || plan.mStamp)
        {
            document.EnsureIDsExist(kXMP_NoOptions);
            document.NoteChange(kWholeDocumentPart);
            document.PrepareForSave("", kXMP_NoOptions);
            if (plan.mStamp)
            {
                // IDs that the same file always yields, so that repeated reads agree.
                Guid documentGuid;
                Guid stateGuid;
                ComputeXMPDocumentAndStateIDs(inPath, &fileDate, &documentGuid, &stateGuid);
                StampDocumentIDs(read.mXMP, documentGuid, stateGuid);
            }
        }
        if (outNoContentState)
            *outNoContentState = needsIDs ? false : contentUnknown;

        std::string serialized;
        read.mXMP.SerializeToBuffer(&serialized, kXMP_NoOptions, 0);
        outXMPData = MF::BinaryData::FromText(serialized);
    }
    catch (const XMP_Error&)
    {
        return ML::kResultUnsupported; // the packet that was read cannot be given back whole
    }

    if (plan.mQueue)
    {
        if (outXMPData.IsEmpty() || !read.mWritable || ZEP::PathUtils::IsReadOnly(inPath))
            return noxcore::kResultBusy;
        return QueueIDWriteBack(inPath, outXMPData, knownFileDate);
    }
    return outXMPData.IsEmpty() ? noxcore::kResultBusy : noxcore::kResultSuccess;
}
} // namespace

namespace detail
{
IDWriteBack DecideIDWriteBack(bool inNeedsIDs, bool inMayWrite, bool inGrowing,
                              const std::function<bool()>& inTargetWritable)
{
    if (!inNeedsIDs)
        return {};
    if (inMayWrite && !inGrowing && inTargetWritable())
        return {.mQueue = true, .mStamp = false};
    return {.mQueue = false, .mStamp = true};
}
} // namespace detail

XMP_FileFormat GetXMPFormat(const UTF16String& inPath)
{
    FormatCache& cache = TheFormatCache();
    {
        const RecursiveMutexLock lock(cache.mMutex, "MetadataManager::GetXMPFormat");
        const auto entry = cache.mEntries.find(inPath);
        if (entry != cache.mEntries.end())
        {
            if (entry->second.mModificationTime == ModificationTimeOf(inPath))
                return entry->second.mFormat;
            cache.mEntries.erase(entry);
        }
    }
    // Detected without the mutex: two threads may detect one file at once, and the first entry stored wins. The
    // answer is kept under the modification time that it was found at, and only when the file was read and did not
    // change meanwhile: a write under way or a passing failure to open must not stick to the file.
    const std::uint64_t modificationTime = ModificationTimeOf(inPath);
    const std::optional<XMP_FileFormat> format = DoGetXMPFormat(noxcore::utility::UTF16to8(inPath));
    if (format && modificationTime != 0 && ModificationTimeOf(inPath) == modificationTime)
    {
        const RecursiveMutexLock lock(cache.mMutex, "MetadataManager::GetXMPFormat");
        cache.mEntries.try_emplace(inPath, FormatCacheEntry{*format, modificationTime});
    }
    return format.value_or(kXMP_UnknownFile);
}

void CacheXMPFormat(const UTF16String& inPath, XMP_FileFormat inFormat)
{
    const std::uint64_t modificationTime = ModificationTimeOf(inPath);
    FormatCache& cache = TheFormatCache();
    const RecursiveMutexLock lock(cache.mMutex, "MetadataManager::CacheXMPFormat");
    cache.mEntries.try_emplace(inPath, FormatCacheEntry{inFormat, modificationTime});
}

void EraseCachedXMPFormat(const UTF16String& inPath)
{
    FormatCache& cache = TheFormatCache();
    const RecursiveMutexLock lock(cache.mMutex, "MetadataManager::EraseCachedXMPFormat");
    cache.mEntries.erase(inPath);
}

bool IsWritableXMPFormat(XMP_FileFormat inFormat)
{
    if (inFormat == kXMP_UnknownFile)
        return false;
    try
    {
        return SXMPFiles::GetFormatInfo(inFormat, nullptr);
    }
    catch (const XMP_Error&)
    {
        return false;
    }
}

bool PathSupportsXMP(const UTF16String& inPath)
{
    return IsWritableXMPFormat(GetXMPFormat(inPath));
}

bool GetAssociatedFiles(const UTF16String& inPath, std::vector<UTF16String>& ioFiles)
{
    bool answer = false;
    try
    {
        const XMP_FileFormat format = GetXMPFormat(inPath);
        std::vector<std::string> resources;
        answer = SXMPFiles::GetAssociatedResources(noxcore::utility::UTF16to8(inPath), &resources, format,
                                                   kXMPFiles_ForceGivenHandler);
        for (const std::string& resource : resources)
            ioFiles.push_back(noxcore::utility::UTF8to16(resource));
    }
    catch (...)
    {
    }
    return answer;
}

XMPDate GetFileXMPDate(const UTF16String& inPath)
{
    const XMP_FileFormat format = GetXMPFormat(inPath);
    if (IsWritableXMPFormat(format))
    {
        try
        {
            XMPDate date;
            if (SXMPFiles::GetFileModDate(noxcore::utility::UTF16to8(inPath), &date, format,
                                          kXMPFiles_ForceGivenHandler) &&
                !detail::IsZeroDate(date))
            {
                TakeMarginOff(date);
                return date;
            }
        }
        catch (const XMP_Error&)
        {
        }
    }
    if (!ZEP::PathUtils::ExistsOnDisk(inPath))
        return {};
    XMPDate date = DateFromFileSystem(inPath);
    if (!detail::IsZeroDate(date))
        TakeMarginOff(date);
    return date;
}

XMPDate GetFileModificationDate(const UTF16String& inPath)
{
    return GetFileXMPDate(inPath);
}

Result ComputeXMPDocumentAndStateIDs(const UTF16String& inPath, const XMPDate* inDate, Guid* outDocumentID,
                                     Guid* outStateID)
{
    const UTF16String name = noxcore::utility::FoldCase(ZEP::PathUtils::GetFullFilePart(inPath));
    ZEP::PathUtils::FileTimes times;
    ZEP::PathUtils::GetFileTimes(inPath, times);
    std::uint64_t size = 0;
    ZEP::File::SizeOnDisk(inPath, size);

    ZEP::MixHash document;
    document.MixInText(kDocumentIDHashTag);
    document.MixInUTF16(name);
    document.MixInValue(CreationTimeOf(times));

    ZEP::MixHash state;
    state.MixInText(kContentStateHashTag);
    state.MixInValue(size);
    // A growing file's date says little while it is written: the identity that its plug-in tells stands in for it.
    if (const Guid growingState = GrowingFileManager::Instance().GetGrowingFileInfo(inPath); !growingState.IsNull())
        state.MixInGuid(growingState);
    else
    {
        const XMPDate date = inDate ? *inDate : XMPDate{};
        state.MixInData(&date, sizeof date);
    }
    state.MixInUTF16(name);

    if (outDocumentID)
        *outDocumentID = ZEP::MixHashToGuid(document);
    if (outStateID)
        *outStateID = ZEP::MixHashToGuid(state);
    return noxcore::kResultSuccess;
}

void StampDocumentIDs(SXMPMeta& ioXMP, const Guid& inDocumentID, const Guid& inInstanceID)
{
    ioXMP.SetProperty(kXMP_NS_XMP_MM, kDocumentIDProperty, inDocumentID.AsString());
    ioXMP.SetProperty(kXMP_NS_XMP_MM, kInstanceIDProperty, inInstanceID.AsString());
    if (ioXMP.CountArrayItems(kXMP_NS_XMP_MM, kHistoryProperty) > 0)
        ioXMP.SetProperty(kXMP_NS_XMP_MM, kNewestEventInstanceID, inInstanceID.AsString());
}

std::string MakeMetadataPartID(const noxmetadata::Path& inPath)
{
    std::string part = kMetadataPart;
    noxmetadata::NamespaceDefinition definition;
    if (noxmetadata::FindNamespaceDefinition(inPath.mNamespaceURI, definition))
        part.append("/").append(definition.mPrefix).append("/").append(inPath.mPropertyName);
    return part;
}

Result ReadMetadata(const UTF16String& inPath, bool inAllowIDWrite, MF::BinaryData& outXMPData, bool* outWritable,
                    bool* outNoContentState)
{
    const std::optional<PendingWrite> pending = WaitAndClaim(inPath, true);
    if (pending)
    {
        // The queued packet is the newest metadata, unless the file changed after it was made.
        const bool stale =
            pending->mExpectedDate && detail::IsLaterThanExpected(GetFileXMPDate(inPath), *pending->mExpectedDate);
        if (!stale)
        {
            outXMPData = pending->mXMPData;
            if (outWritable)
                *outWritable = PathSupportsXMP(inPath);
            if (outNoContentState)
                *outNoContentState = false;
            return noxcore::kResultSuccess;
        }
        WaitAndClaim(inPath, false);
    }
    const ReadClaimRelease release(inPath);
    return ReadFromDisk(inPath, inAllowIDWrite, outXMPData, outWritable, outNoContentState);
}
} // namespace ML::MetadataManager
