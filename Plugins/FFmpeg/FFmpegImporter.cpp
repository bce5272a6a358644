// The FFmpeg importer: movies, audio and still images read through FFmpeg's demuxers, local files only.
//
// What it answers: initialisation (its capabilities, and that they may be cached), the version probes, the list of
// its file types, and the life of an opened file: open, the file information of each stream group, quiet, close,
// its creation date, and the content state of a path without opening it. Every other request is unsupported.
#include "ContentState.h"
#include "FileInfo.h"
#include "FileTypes.h"
#include "MediaFile.h"
#include "PathText.h"

#include "Plugin/ImporterPlugin.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/parseutils.h>
}

#include <atomic>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <new>

namespace
{
using FFmpegImporter::MediaFile;

constexpr std::uint32_t kImporterID = FFmpegImporter::FourCC("FFMP");

/// Below the importers made for one format: a file that another importer declares goes to that one first.
constexpr std::uint32_t kPriority = 0;

constexpr std::int64_t kNoFileReference = -1;

/// The opened files, by the private data handed to the host, so that a private data that is not one of them is
/// refused instead of followed. Built on first use and never destroyed: no plug-in code runs after main.
class OpenedFiles
{
public:
    static OpenedFiles& Instance()
    {
        static OpenedFiles* const sInstance = new OpenedFiles;
        return *sInstance;
    }

    void* Add(std::unique_ptr<MediaFile> inFile)
    {
        std::lock_guard lock(mMutex);
        void* const privateData = inFile.get();
        mFiles.emplace(privateData, std::move(inFile));
        return privateData;
    }

    /// The file, or null. The host serializes the calls of one file, so it is not closed while the caller uses it.
    MediaFile* Find(const void* inPrivateData)
    {
        std::lock_guard lock(mMutex);
        const auto found = mFiles.find(inPrivateData);
        return found == mFiles.end() ? nullptr : found->second.get();
    }

    bool Remove(const void* inPrivateData)
    {
        std::unique_ptr<MediaFile> closing;
        {
            std::lock_guard lock(mMutex);
            const auto found = mFiles.find(inPrivateData);
            if (found == mFiles.end())
                return false;
            closing = std::move(found->second);
            mFiles.erase(found);
        }
        return true; // the file closes here, outside the lock
    }

private:
    std::mutex mMutex;
    std::map<const void*, std::unique_ptr<MediaFile>> mFiles; // guarded by mMutex
};

/// A reference of the plug-in's own for each open, never -1.
std::int64_t NextFileReference()
{
    static std::atomic<std::int64_t> sLast{0};
    return ++sLast;
}

std::int32_t Initialize(ImporterCapabilities* ioCapabilities)
{
    if (!ioCapabilities)
        return kImpErrOther;
    // Damaged files are reported through results; FFmpeg's own messages would only reach the host's standard error.
    av_log_set_level(AV_LOG_QUIET);
    // The host presets the record; what this importer cannot do stays 0.
    ioCapabilities->importerID = kImporterID;
    ioCapabilities->priority = kPriority;
    ioCapabilities->keepLoaded = 1;
    // Nothing that the importer reports depends on the machine it runs on, so the host may cache it.
    return kImpInitCacheable;
}

std::int32_t GetFileTypeByIndex(std::intptr_t inIndex, ImporterFileTypeRecord* outRecord)
{
    const auto types = FFmpegImporter::AvailableFileTypes();
    if (inIndex < 0 || static_cast<std::size_t>(inIndex) >= types.size())
        return kImpNoMoreFileTypes;
    if (!outRecord)
        return kImpErrOther;
    return FFmpegImporter::FillFileTypeRecord(*types[static_cast<std::size_t>(inIndex)], *outRecord) ? kImpErrNone
                                                                                                     : kImpErrOther;
}

/// Opens a file for the record's stream group, or reopens the file of an earlier open after it was quieted.
std::int32_t OpenFile(std::int64_t* ioFileReference, ImporterOpenRecord* ioRecord)
{
    if (!ioFileReference || !ioRecord)
        return kImpErrOther;
    OpenedFiles& files = OpenedFiles::Instance();
    if (void* const privateData = ioRecord->privateData)
    {
        MediaFile* file = files.Find(privateData);
        if (!file)
            return kImpErrFileNotOpen;
        if (const std::int32_t result = file->Reopen(); result != kImpErrNone)
            return result;
        *ioFileReference = NextFileReference();
        return kImpErrNone;
    }

    const auto path = FFmpegImporter::LocalFilePath(ioRecord->path);
    if (!path)
        return kImpErrUnsupported;
    std::unique_ptr<MediaFile> file;
    if (const std::int32_t result = MediaFile::Open(*path, file); result != kImpErrNone)
        return result;
    if (ioRecord->instanceIndex >= file->Groups().size())
        return kImpErrNoMedia;
    ioRecord->privateData = files.Add(std::move(file));
    ioRecord->extraMemory = 0;
    *ioFileReference = NextFileReference();
    return kImpErrNone;
}

std::int32_t QuietFile(std::int64_t* ioFileReference, void* inPrivateData)
{
    MediaFile* file = OpenedFiles::Instance().Find(inPrivateData);
    if (!file)
        return kImpErrFileNotOpen;
    file->Quiet();
    if (ioFileReference)
        *ioFileReference = kNoFileReference;
    return kImpErrNone;
}

std::int32_t CloseFile(std::int64_t* ioFileReference, void* inPrivateData)
{
    if (!OpenedFiles::Instance().Remove(inPrivateData))
        return kImpErrFileNotOpen;
    if (ioFileReference)
        *ioFileReference = kNoFileReference;
    return kImpErrNone;
}

std::int32_t GetFileInfo(const ImporterFileAccessRecord* inAccess, imFileInfoRec8* ioInfo,
                         const ImporterCallRecord* inCallRecord)
{
    if (!ioInfo)
        return kImpErrOther;
    const MediaFile* file = OpenedFiles::Instance().Find(ioInfo->privateData);
    if (!file)
        return kImpErrFileNotOpen;
    return FFmpegImporter::FillFileInfo(*file, ioInfo->instanceIndex, inCallRecord, inAccess ? inAccess->path : nullptr,
                                        *ioInfo);
}

/// The container's creation time, in local time.
std::int32_t GetCreationDateTime(ImporterCreationDateTimeRecord* outRecord, void* inPrivateData)
{
    const MediaFile* file = OpenedFiles::Instance().Find(inPrivateData);
    if (!file)
        return kImpErrFileNotOpen;
    if (!outRecord || !file->CreationTime())
        return kImpErrUnsupported;
    std::int64_t microseconds = 0;
    if (av_parse_time(&microseconds, file->CreationTime()->c_str(), 0) < 0)
        return kImpErrUnsupported;

    constexpr std::int64_t kMicrosecondsPerSecond = 1000000;
    std::int64_t seconds = microseconds / kMicrosecondsPerSecond;
    std::int64_t fraction = microseconds % kMicrosecondsPerSecond;
    if (fraction < 0)
    {
        --seconds;
        fraction += kMicrosecondsPerSecond;
    }
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local = {};
    if (!localtime_r(&time, &local))
        return kImpErrUnsupported;
    outRecord->day = static_cast<std::uint16_t>(local.tm_mday);
    outRecord->month = static_cast<std::uint16_t>(local.tm_mon + 1);
    outRecord->year = local.tm_year + 1900;
    outRecord->hours = local.tm_hour;
    outRecord->minutes = local.tm_min;
    outRecord->seconds = local.tm_sec + static_cast<double>(fraction) / kMicrosecondsPerSecond;
    return kImpErrNone;
}

std::int32_t QueryContentState(ImporterContentStateRecord* ioRecord)
{
    if (!ioRecord)
        return kImpErrOther;
    const auto path = FFmpegImporter::LocalFilePath(ioRecord->path);
    if (!path)
        return kImpErrUnsupported;
    return FFmpegImporter::QueryContentState(*path, ioRecord->contentState);
}

std::int32_t Dispatch(std::int32_t inSelector, ImporterCallRecord* inRecord, void* inParam1, void* inParam2)
{
    switch (inSelector)
    {
    case kImpSelInit:
        return Initialize(static_cast<ImporterCapabilities*>(inParam1));
    case kImpSelShutdown:
        return kImpErrNone;
    case kImpSelProbeVersion7:
        return kImpSupportsVersion7;
    case kImpSelProbeVersion8:
        return kImpSupportsVersion8;
    case kImpSelFileTypeByIndex:
        return GetFileTypeByIndex(reinterpret_cast<std::intptr_t>(inParam1),
                                  static_cast<ImporterFileTypeRecord*>(inParam2));
    case kImpSelSubtypeNameList:
        // No file type of this importer has subtypes: the block pointer stays null.
        return kImpErrNone;
    case kImpSelOpenFile:
        return OpenFile(static_cast<std::int64_t*>(inParam1), static_cast<ImporterOpenRecord*>(inParam2));
    case kImpSelQuietFile:
        return QuietFile(static_cast<std::int64_t*>(inParam1), inParam2);
    case kImpSelCloseFile:
        return CloseFile(static_cast<std::int64_t*>(inParam1), inParam2);
    case kImpSelGetFileInfo:
        return GetFileInfo(static_cast<const ImporterFileAccessRecord*>(inParam1),
                           static_cast<imFileInfoRec8*>(inParam2), inRecord);
    case kImpSelGetCreationDateTime:
        return GetCreationDateTime(static_cast<ImporterCreationDateTimeRecord*>(inParam1), inParam2);
    case kImpSelQueryContentState:
        return QueryContentState(static_cast<ImporterContentStateRecord*>(inParam1));
    default:
        return kImpErrUnsupported;
    }
}
} // namespace

IMP_DECLARE_IMPORTER_ID(kImporterID)

IMP_ENTRY_POINT xImportEntry(int32_t inSelector, ImporterCallRecord* inRecord, void* inParam1, void* inParam2)
{
    // Nothing may unwind into the host: an exception (memory running out, most likely) becomes a result.
    try
    {
        return Dispatch(inSelector, inRecord, inParam1, inParam2);
    }
    catch (const std::bad_alloc&)
    {
        return kImpErrOutOfMemory;
    }
    catch (...)
    {
        return kImpErrOther;
    }
}
