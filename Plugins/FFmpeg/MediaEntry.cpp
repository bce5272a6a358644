// The media part of the FFmpeg importer: everything that reads media through FFmpeg's demuxers. The importer's
// entry point loads this library on first use and passes these requests on: the list of file types, the life of an
// opened file (open, file information, quiet, close, creation date, timecode), its frames and its audio.
#include "Analysis.h"
#include "AudioReads.h"
#include "FileInfo.h"
#include "FileTypes.h"
#include "FrameReads.h"
#include "MediaFile.h"
#include "MediaPart.h"
#include "PathText.h"
#include "TimeInfo.h"
#include "Trim.h"

#include "Plugin/ImporterPlugin.h"

extern "C" {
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

// What quieting and closing leave in the host's file reference. NextFileReference counts up from
// 1, so it does not hand this value out.
constexpr std::int64_t kNoFileReference = -1;

/// The opened files, by the private data handed to the host, so that a private data that is not one of them is
/// refused instead of followed. Built on first use and never destroyed: no plug-in code runs after main.
class OpenedFiles
{
public:
    static OpenedFiles& Instance()
    {
        // A function-local static is built exactly once, even when two threads make the first call
        // together. Only the pointer is static, so no destructor closes files at exit.
        static OpenedFiles* const sInstance = new OpenedFiles;
        return *sInstance;
    }

    // Takes ownership of the file. Its address is both the key in the map and the private data
    // returned, and stays good until Remove.
    void* Add(std::unique_ptr<MediaFile> inFile)
    {
        std::lock_guard lock(mMutex);
        // Read before the move below, which leaves inFile empty.
        void* const privateData = inFile.get();
        mFiles.emplace(privateData, std::move(inFile));
        return privateData;
    }

    /// The file, or null. The host serializes the calls of one file, so it is not closed while the caller uses it.
    MediaFile* Find(const void* inPrivateData)
    {
        std::lock_guard lock(mMutex);
        // The lookup only compares addresses, so a stale pointer is never followed; it is simply
        // not found.
        const auto found = mFiles.find(inPrivateData);
        return found == mFiles.end() ? nullptr : found->second.get();
    }

    // Closes the file and forgets its private data. False when the private data is not in the map,
    // as on a second close.
    bool Remove(const void* inPrivateData)
    {
        // Declared outside the locked block so that it is destroyed after the mutex is released.
        // Destroying a MediaFile closes its decoders and demuxer, and under the lock that would
        // hold up lookups of other files.
        std::unique_ptr<MediaFile> closing;
        {
            std::lock_guard lock(mMutex);
            const auto found = mFiles.find(inPrivateData);
            if (found == mFiles.end())
                return false;
            // Ownership leaves the map before the erase; otherwise the erase would destroy the
            // file while the mutex is held.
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
    // The atomic increment gives concurrent opens different numbers, the first being 1.
    return ++sLast;
}

// The index counts positions in the list of available types, from 0. With three types, 0 to 2 fill
// the record and 3 answers kImpNoMoreFileTypes.
std::int32_t GetFileTypeByIndex(std::intptr_t inIndex, ImporterFileTypeRecord* outRecord)
{
    const auto types = FFmpegImporter::AvailableFileTypes();
    // Tested before the record, so that the end of the list is reported even when no record is
    // given.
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
    // Private data already in the record means a reopen; null means a first open.
    if (void* const privateData = ioRecord->privateData)
    {
        MediaFile* file = files.Find(privateData);
        if (!file)
            return kImpErrFileNotOpen;
        // Reopen does nothing while the demuxer is still open. Otherwise it opens the path again,
        // and refuses it when both the file's identity and the shape of its header differ from
        // what was learnt. The file stays in the map after a failure, so its private data can
        // still be closed.
        if (const std::int32_t result = file->Reopen(); result != kImpErrNone)
            return result;
        // The stream group stays the one chosen at the first open; the record's instanceIndex is
        // not read here. Only the callback instance is replaced.
        file->SetOpener(file->Group(), ioRecord->callbackInstanceID);
        *ioFileReference = NextFileReference();
        return kImpErrNone;
    }

    const auto path = FFmpegImporter::LocalFilePath(ioRecord->path);
    if (!path)
        return kImpErrUnsupported;
    std::unique_ptr<MediaFile> file;
    // Open hands over a file only after its streams have been read, so a failure leaves nothing to
    // close here.
    if (const std::int32_t result = MediaFile::Open(*path, file); result != kImpErrNone)
        return result;
    // Group 0 holds the best video and the best audio, and each further usable stream is a group
    // of its own. One video and three audio streams make three groups, so index 3 answers
    // kImpErrNoMedia, and the unique_ptr closes the file on return.
    if (ioRecord->instanceIndex >= file->Groups().size())
        return kImpErrNoMedia;
    file->SetOpener(ioRecord->instanceIndex, ioRecord->callbackInstanceID);
    // Set only once nothing can refuse the open any more: after a failure the record's private
    // data is still null, and the next call is again a first open. The opener has to be set before
    // this, because the move empties the pointer.
    ioRecord->privateData = files.Add(std::move(file));
    ioRecord->extraMemory = 0;
    *ioFileReference = NextFileReference();
    return kImpErrNone;
}

// Lets go of the decoders and the demuxer but keeps the file in the map, with its groups and what
// was learnt of it, so that OpenFile can reopen it by the same private data.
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

// Ends the life of the private data. No quiet is needed first, since the file's destructor does
// that itself.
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
    // The group asked about comes from the record, not from the group the file was opened for. The
    // access record is optional; without it the path is passed as null.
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
    // The last argument, 0, asks for a date and time rather than a duration. The result is in
    // microseconds since the start of 1970 UTC.
    if (av_parse_time(&microseconds, file->CreationTime()->c_str(), 0) < 0)
        return kImpErrUnsupported;

    constexpr std::int64_t kMicrosecondsPerSecond = 1000000;
    std::int64_t seconds = microseconds / kMicrosecondsPerSecond;
    std::int64_t fraction = microseconds % kMicrosecondsPerSecond;
    // Division rounds towards zero, so a time before 1970 can leave a negative remainder. -1500000
    // gives -1 s and -500000; borrowing a second makes it -2 s and 500000, the same moment with a
    // fraction from 0 up to 1 s.
    if (fraction < 0)
    {
        --seconds;
        fraction += kMicrosecondsPerSecond;
    }
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local = {};
    // Writes into the caller's own struct, where localtime would use one shared by all threads. It
    // returns null when the year does not fit.
    if (!localtime_r(&time, &local))
        return kImpErrUnsupported;
    outRecord->day = static_cast<std::uint16_t>(local.tm_mday);
    // The C library counts months from 0 and years from 1900: 11 and 123 become December 2023.
    outRecord->month = static_cast<std::uint16_t>(local.tm_mon + 1);
    outRecord->year = local.tm_year + 1900;
    outRecord->hours = local.tm_hour;
    outRecord->minutes = local.tm_min;
    // The fraction rejoins the whole seconds here: 59 and 250000 microseconds give 59.25.
    outRecord->seconds = local.tm_sec + static_cast<double>(fraction) / kMicrosecondsPerSecond;
    return kImpErrNone;
}

/// The start timecode, its tape name, or a wave file's time reference.
std::int32_t GetTimeInfo(ImporterTimeInfoRecord* ioRecord)
{
    if (!ioRecord)
        return kImpErrOther;
    const MediaFile* file = OpenedFiles::Instance().Find(ioRecord->privateData);
    if (!file)
        return kImpErrFileNotOpen;
    return FFmpegImporter::FillTimeInfo(*file, *ioRecord);
}

std::int32_t GetPixelFormatByIndex(std::intptr_t inIndex, ImporterPixelFormatRecord* ioRecord)
{
    if (!ioRecord)
        return kImpErrOther;
    const MediaFile* file = OpenedFiles::Instance().Find(ioRecord->privateData);
    if (!file)
        return kImpErrFileNotOpen;
    // The qualified name reaches the importer's function of the same name, not this wrapper, which
    // only finds the file. The index is passed on unchecked.
    return FFmpegImporter::GetPixelFormatByIndex(*file, inIndex, *ioRecord);
}

std::int32_t GetSourceVideo(ImporterSourceVideoRecord* ioRecord, const ImporterCallRecord* inCallRecord)
{
    if (!ioRecord)
        return kImpErrOther;
    MediaFile* file = OpenedFiles::Instance().Find(ioRecord->privateData);
    if (!file)
        return kImpErrFileNotOpen;
    return FFmpegImporter::GetSourceVideo(*file, inCallRecord, *ioRecord);
}

std::int32_t GetFrame(const ImporterFrameRecord* inRecord)
{
    if (!inRecord)
        return kImpErrOther;
    MediaFile* file = OpenedFiles::Instance().Find(inRecord->privateData);
    if (!file)
        return kImpErrFileNotOpen;
    return FFmpegImporter::GetFrame(*file, *inRecord);
}

std::int32_t ReadAudio(const ImporterAudioReadRecord* inRecord)
{
    if (!inRecord)
        return kImpErrOther;
    MediaFile* file = OpenedFiles::Instance().Find(inRecord->privateData);
    if (!file)
        return kImpErrFileNotOpen;
    return FFmpegImporter::ReadAudio(*file, *inRecord);
}

std::int32_t WriteAnalysis(ImporterAnalysisRecord* ioRecord)
{
    if (!ioRecord)
        return kImpErrOther;
    const MediaFile* file = OpenedFiles::Instance().Find(ioRecord->privateData);
    if (!file)
        return kImpErrFileNotOpen;
    return FFmpegImporter::WriteAnalysis(*file, *ioRecord);
}

std::int32_t FillDataRateTable(ImporterDataRateRecord* ioRecord)
{
    if (!ioRecord)
        return kImpErrOther;
    const MediaFile* file = OpenedFiles::Instance().Find(ioRecord->privateData);
    if (!file)
        return kImpErrFileNotOpen;
    return FFmpegImporter::FillDataRateTable(*file, *ioRecord);
}

std::int32_t CheckTrim(ImporterCheckTrimRecord* ioRecord)
{
    if (!ioRecord)
        return kImpErrOther;
    MediaFile* file = OpenedFiles::Instance().Find(ioRecord->privateData);
    if (!file)
        return kImpErrFileNotOpen;
    return FFmpegImporter::CheckTrim(*file, *ioRecord);
}

std::int32_t TrimFile(const ImporterFileAccessRecord* inAccess, const ImporterTrimRecord* inRecord)
{
    // Both records are needed: the file is found by the trim record's private data, while the path
    // comes from the access record.
    if (!inAccess || !inRecord)
        return kImpErrOther;
    MediaFile* file = OpenedFiles::Instance().Find(inRecord->privateData);
    if (!file)
        return kImpErrFileNotOpen;
    return FFmpegImporter::TrimFile(*file, inAccess->path, *inRecord);
}

std::int32_t GetChannelLabels(ImporterChannelLabelRecord* ioRecord)
{
    if (!ioRecord)
        return kImpErrOther;
    const MediaFile* file = OpenedFiles::Instance().Find(ioRecord->privateData);
    if (!file)
        return kImpErrFileNotOpen;
    return FFmpegImporter::GetChannelLabels(*file, *ioRecord);
}
} // namespace

// The selector alone decides what the two untyped parameters are, so each cast below has to match
// what the host passes for that selector. An unknown selector answers kImpErrUnsupported.
IMP_EXPORT int32_t FFmpegImporterMediaCall(int32_t inSelector, ImporterCallRecord* inRecord, void* inParam1,
                                           void* inParam2)
{
    // Nothing may unwind into the host: an exception (memory running out, most likely) becomes a result.
    try
    {
        switch (inSelector)
        {
        case kImpSelFileTypeByIndex:
            // The index is the pointer's own value, not something it points to, hence the
            // reinterpret_cast.
            return GetFileTypeByIndex(reinterpret_cast<std::intptr_t>(inParam1),
                                      static_cast<ImporterFileTypeRecord*>(inParam2));
        case kImpSelOpenFile:
            return OpenFile(static_cast<std::int64_t*>(inParam1), static_cast<ImporterOpenRecord*>(inParam2));
        case kImpSelQuietFile:
            // For quiet, close and creation date the second parameter is the private data itself;
            // the other requests on an opened file carry it inside a record.
            return QuietFile(static_cast<std::int64_t*>(inParam1), inParam2);
        case kImpSelCloseFile:
            return CloseFile(static_cast<std::int64_t*>(inParam1), inParam2);
        case kImpSelGetFileInfo:
            return GetFileInfo(static_cast<const ImporterFileAccessRecord*>(inParam1),
                               static_cast<imFileInfoRec8*>(inParam2), inRecord);
        case kImpSelGetCreationDateTime:
            return GetCreationDateTime(static_cast<ImporterCreationDateTimeRecord*>(inParam1), inParam2);
        case kImpSelGetTimeInfo:
            return GetTimeInfo(static_cast<ImporterTimeInfoRecord*>(inParam2));
        case kImpSelPixelFormatByIndex:
            return GetPixelFormatByIndex(reinterpret_cast<std::intptr_t>(inParam1),
                                         static_cast<ImporterPixelFormatRecord*>(inParam2));
        case kImpSelGetSourceVideo:
            return GetSourceVideo(static_cast<ImporterSourceVideoRecord*>(inParam2), inRecord);
        case kImpSelGetFrame:
            return GetFrame(static_cast<const ImporterFrameRecord*>(inParam2));
        case kImpSelReadAudio:
            return ReadAudio(static_cast<const ImporterAudioReadRecord*>(inParam2));
        case kImpSelGetChannelLabels:
            return GetChannelLabels(static_cast<ImporterChannelLabelRecord*>(inParam2));
        case kImpSelAnalysis:
            return WriteAnalysis(static_cast<ImporterAnalysisRecord*>(inParam2));
        case kImpSelDataRateAnalysis:
            return FillDataRateTable(static_cast<ImporterDataRateRecord*>(inParam2));
        case kImpSelCheckTrim:
            // The record comes in the first parameter here, unlike the other requests that take a
            // single record.
            return CheckTrim(static_cast<ImporterCheckTrimRecord*>(inParam1));
        case kImpSelTrimFile:
            return TrimFile(static_cast<const ImporterFileAccessRecord*>(inParam1),
                            static_cast<const ImporterTrimRecord*>(inParam2));
        default:
            return kImpErrUnsupported;
        }
    }
    catch (const std::bad_alloc&)
    {
        // Kept apart from the handler below so that the host can tell a lack of memory from other
        // failures.
        return kImpErrOutOfMemory;
    }
    catch (...)
    {
        return kImpErrOther;
    }
}
