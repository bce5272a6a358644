// The conformed audio file of a file-backed source: finding a complete one, making a new one beside its final
// place, moving it there, and what the back end and the open-file manager ask of its owner. The reads are in
// AudioSourceFileImpl_Reads.cpp.
#include "ML/Inc/Importer/AudioSourceFileImpl.h"

#include "BackEnd/Backend.h"
#include "Core/GeneralResults.h"
#include "Foundation/PathUtils.h"
#include "ML/Inc/Importer/AudioPeakFile.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "ML/Inc/Importer/KnownPeakFiles.h"
#include "MediaFramework/FileManager.h"
#include "Source/AudioBlocks.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdio>

namespace ML
{
namespace
{
using noxcore::Failed;
using noxcore::Result;
using noxcore::Succeeded;
using noxcore::threads::RecursiveMutexLock;
using noxmediatypes::FrameRate;
using noxmediatypes::TickTime;
using ZEP::File;
namespace PathUtils = ZEP::PathUtils;

// Manages a pair of files for one audio source: the conformed audio and, beside it under the same
// name, a peak file that tells which audio the pair was made for. Init looks for a complete pair
// and otherwise has CreateFile choose a final name and start both files under a temporary one.
// Blocks are counted as they are written; CommitFiles then moves the pair into place, or
// DiscardTemporaryFiles drops it. Paths, read handles and progress are guarded by separate
// recursive mutexes, and the path mutex may be taken inside a handle's, so it must be released
// before a handle is opened or closed.
constexpr char16_t kFileExtension[] = u".cfa";
// Has as many letters as the audio extension, which lets PeakPathFromFilePath and
// FilePathFromPeakPath turn one path into the other by swapping the last three characters.
constexpr char16_t kPeakExtension[] = u".pek";
/// Names tried for a unique file before the search gives up: the plain name and name_1 to name_10000.
constexpr std::uint32_t kUniqueNameAttempts = 10001;
/// Block buffers are aligned for the volume's efficient transfer size, within these bounds.
constexpr std::uint32_t kSmallestDiskBufferSize = 16;
// Both bounds are powers of two, so rounding a clamped size up to a power of two cannot take it
// past this one.
constexpr std::uint32_t kLargestDiskBufferSize = 65536;

/// The efficient transfer size of the volume that holds inPath's folder, as a power of two within the bounds.
Result EfficientDiskBufferSize(const UTF16String& inPath, std::uint32_t& outSize)
{
    struct statvfs info
    {
    };
    const std::string folder = noxcore::utility::UTF16to8(PathUtils::GetFullDirectoryPart(inPath));
    // A bare file name has no folder part, so the current directory is asked instead; statvfs
    // would fail on an empty path.
    if (::statvfs(folder.empty() ? "." : folder.c_str(), &info) != 0)
        return noxcore::kResultFileNotFound;
    const auto size = static_cast<std::uint32_t>(
        std::clamp<unsigned long>(info.f_bsize, kSmallestDiskBufferSize, kLargestDiskBufferSize));
    // A transfer size of 4096 stays 4096, while 5000 becomes 8192. The clamp comes first, so the
    // rounding starts from at least 16.
    outSize = std::bit_ceil(size);
    return noxcore::kResultSuccess;
}

/// A name beside inPath that nothing uses, keeping its folder and its extension: "Take 1 48000.tmp-1234-5.cfa".
UTF16String TemporaryPathFor(const UTF16String& inPath)
{
    // Shared by all sources in the process: the counter keeps their names apart, and the process
    // ID in the suffix keeps them apart from those of other running processes.
    static std::atomic<std::uint64_t> sCounter{0};
    const UTF16String stem = PathUtils::GetFullDirectoryPart(inPath) + PathUtils::GetFilePart(inPath);
    for (;;)
    {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".tmp-%d-%llu", static_cast<int>(::getpid()),
                      static_cast<unsigned long long>(sCounter.fetch_add(1)));
        UTF16String candidate = stem + noxcore::utility::AsciiToUTF16(suffix) + PathUtils::GetExtensionPart(inPath);
        // The peak file's name must be free as well, since both temporaries share one stem. A
        // taken candidate is dropped and the next pass draws a new counter value.
        if (!PathUtils::ExistsOnDisk(candidate) && !PathUtils::ExistsOnDisk(PeakPathFromFilePath(candidate)))
            return candidate;
    }
}

/// Reserves the file's whole space without changing its size: a full disk shows now, not halfway through, and the
/// size still tells whether the file is complete.
Result ReserveSpace(const File& inFile, std::uint64_t inBytes)
{
    // An empty file needs no reservation, and fallocate rejects a length of zero, so that case
    // succeeds without the call.
    if (inBytes == 0 ||
        ::fallocate(inFile.GetPlatformFileHandle(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(inBytes)) == 0)
        return noxcore::kResultSuccess;
    // A file system that cannot reserve still takes the writes.
    return errno == EOPNOTSUPP || errno == ENOSYS ? noxcore::kResultSuccess : noxcore::kResultFileWriteFailed;
}

bool IsPeakFileComplete(const UTF16String& inPeakPath)
{
    // A header that cannot be read counts as incomplete, so a missing or empty peak file, such as
    // a name reservation, does not pass.
    PeakFileHeaderInfo info;
    return AudioPeakFile::ReadPeakHeaderFromPath(inPeakPath, info) && info.complete;
}

bool SizeOf(const UTF16String& inPath, std::uint64_t& outSize)
{
    // The size is zeroed first, so a caller that reuses its variable does not see an earlier
    // file's size after a failure. An empty path is a plain false.
    outSize = 0;
    return !inPath.empty() && Succeeded(File::SizeOnDisk(inPath, outSize));
}

/// Deletes a file of the library's own and forgets what the known peak files remembered of it.
void DeletePeakFileAt(const UTF16String& inPeakPath)
{
    File::Delete(inPeakPath);
    // Without this, a later lookup could still be answered from what was remembered about the
    // deleted file.
    KnownPeakFiles::RemovePeakFileFromCache(inPeakPath);
}
} // namespace

UTF16String MakeLegalFileName(const UTF16String& inName)
{
    if (inName.empty())
        return inName;
    UTF16String legal = PathUtils::RemoveIllegalFileNameCharacters(inName);
    // The limit applies to the name alone, counted in UTF-16 units after illegal characters are
    // gone. FileName adds the sample rate and the extension afterwards, so the finished file name
    // is longer than this.
    if (legal.size() > kMaximumLegalFileNameLength)
        legal.resize(kMaximumLegalFileNameLength);
    return legal;
}

UTF16String PeakPathFromFilePath(const UTF16String& inFilePath)
{
    if (inFilePath.size() < 3)
        return inFilePath;
    // Replaces the last three characters whatever they are, so the path must end in a three-letter
    // extension: "Take 1 48000.cfa" gives "Take 1 48000.pek". Paths shorter than three characters
    // come back unchanged.
    return inFilePath.substr(0, inFilePath.size() - 3) + u"pek";
}

UTF16String FilePathFromPeakPath(const UTF16String& inPeakPath)
{
    if (inPeakPath.size() < 3)
        return inPeakPath;
    return inPeakPath.substr(0, inPeakPath.size() - 3) + u"cfa";
}

std::uint64_t ConformedFileSize(std::uint32_t inBlockCount, std::uint32_t inChannelCount)
{
    // The block count is widened first so that the multiplication runs in 64 bits. Three stereo
    // blocks make 3 * 2 = 6 channel runs of kConformedBlockChannelBytes each. A finished file has
    // exactly this size, and IsCompleteSize and ValidateExistingFile accept no other.
    return std::uint64_t{inBlockCount} * inChannelCount * kConformedBlockChannelBytes;
}

AudioSourceFileImpl::AudioSourceFileImpl() = default;

AudioSourceFileImpl::~AudioSourceFileImpl()
{
    // Closing through CloseReadFile also takes each open handle off the file manager's list;
    // handles that were never opened are skipped there.
    for (std::uint32_t number = 0; number < kReadHandleCount; ++number)
        CloseReadFile(number);
}

Result AudioSourceFileImpl::QueryInterface(const noxcore::utility::Guid& inID, void** outInterface) noexcept
{
    const Result result = QueryInterfaceRaw(inID, outInterface);
    // The raw query hands out a pointer without counting it; the reference that the caller must
    // release is added here, and only on success.
    if (Succeeded(result))
        AddRef();
    return result;
}

Result AudioSourceFileImpl::QueryInterfaceRaw(const noxcore::utility::Guid& inID, void** outInterface) noexcept
{
    // The base class answers first, and only IDs it does not know are compared below. Each cast
    // picks the matching base subobject, whose address can differ from that of the whole object.
    if (Succeeded(AudioSourceImpl::QueryInterfaceRaw(inID, outInterface)))
        return noxcore::kResultSuccess;
    if (inID == BE::IFileOwner::kIID)
        *outInterface = static_cast<BE::IFileOwner*>(this);
    else if (inID == MF::IOpenFileOwner::kIID)
        *outInterface = static_cast<MF::IOpenFileOwner*>(this);
    else if (inID == kClassID)
        *outInterface = this;
    else
        return ZEP::kResultNoInterface;
    return noxcore::kResultSuccess;
}

// Hooks: what a file-backed source is without a subclass's knowledge of its media.

void AudioSourceFileImpl::GetDocumentID(noxcore::utility::Guid& outID)
{
    // A null document ID by default. It is passed on when a peak file is compared with the
    // original audio.
    outID = {};
}

void AudioSourceFileImpl::GetIdentityGuid(noxcore::utility::Guid& outID)
{
    // A null identity by default, which makes FindExistingFile skip its search by content among
    // the known peak files.
    outID = {};
}

Result AudioSourceFileImpl::FillUnprocessedBlock(std::uint64_t, AR::AudioBuffer& ioBuffer)
{
    // Audio that has not been conformed yet is heard as silence unless a subclass can supply it.
    ioBuffer.Zero();
    return noxcore::kResultSuccess;
}

bool AudioSourceFileImpl::ShouldPreallocate()
{
    // With true, PreallocateFiles creates the audio file, reserves its space and opens it for
    // prefetching. With false, it stops once the paths are set and the peak file object is made.
    return true;
}

void AudioSourceFileImpl::GetInstanceString(UTF16String& outInstance)
{
    outInstance.clear();
}

void AudioSourceFileImpl::MarkFilesForDeletion() {}

Result AudioSourceFileImpl::GetCacheDirectory(std::int32_t inAttempt, UTF16String& outDirectory)
{
    // There is one folder to offer, for attempt 0. The failure for any later attempt is what ends
    // the folder search in CreateFile, so an override that offers more folders must also fail at
    // some point.
    if (inAttempt != 0)
        return kResultAudioFileFailed;
    return BE::GetBackend()->GetMediaCacheSettings()->GetFolder(BE::MediaCacheFolderKind::RenderedAudio, outDirectory);
}

Result AudioSourceFileImpl::GetCacheFilePaths(UTF16String&, UTF16String&)
{
    // Failure means that no registered pair exists, and FindExistingFile moves on to its next
    // place.
    return kResultAudioFileFailed;
}

void AudioSourceFileImpl::RegisterCacheFiles() {}

bool AudioSourceFileImpl::IsWritingUnderWay()
{
    // While this is false, QueueProcessing sets the written count back to zero each time it adds
    // the source to the queue.
    return false;
}

noxcore::utility::Guid AudioSourceFileImpl::GetQueueGroup()
{
    noxcore::utility::Guid identity;
    GetIdentityGuid(identity);
    // Sources with equal identities get the same group; with the default hook that is the null
    // one.
    return identity;
}

// Set-up

Result AudioSourceFileImpl::Init(const noxmediatypes::AudioChannelLayout& inLayout, const FrameRate& inRate,
                                 const TickTime& inDuration, const UTF16String& inStoredPath, const UTF16String& inName,
                                 bool inUnique)
{
    // The base set-up comes first because the search below compares files against the channel
    // count, frame rate and block count of this source.
    const Result initialized = AudioSourceImpl::Init(inLayout, inRate, inDuration);
    if (Failed(initialized))
    {
        SetErrorState(initialized, GetProcessingStation());
        return initialized;
    }
    mName = inName;

    ExistingFile found;
    if (Succeeded(FindExistingFile(inStoredPath, found)))
    {
        UTF16String instance;
        GetInstanceString(instance);
        noxcore::utility::Guid identity;
        GetIdentityGuid(identity);
        // The peak file object is made for the pair that was found, before the source is declared
        // complete.
        CreatePeakFile(found.peakPath, instance, identity);
        std::uint32_t bufferSize = 0;
        if (Succeeded(EfficientDiskBufferSize(found.filePath, bufferSize)))
        {
            mDiskBufferSize = bufferSize;
            // An empty temporary path marks the pair as final: GetWritePath then gives the file
            // itself, and CommitFiles and DiscardTemporaryFiles have nothing to do.
            SetFilePaths(found.filePath, {});
            mBlockCache->SetSize(mBlockCount);
            // A complete file counts as fully written, so progress jumps to the last block without
            // any conform.
            SetBlocksWritten(mBlockCount);
            SetProcessingComplete();
            RegisterCacheFiles();
            return kResultImporterSuccess;
        }
        // A pair was found but its volume could not be queried. Asking for a unique name keeps
        // ReserveUniqueName from taking over a plain name that is already in use.
        inUnique = true;
    }
    // A new file is made: until a conform finishes it, it is not worth keeping.
    MarkFilesForDeletion();
    return CreateFile(inStoredPath, inName, inUnique);
}

Result AudioSourceFileImpl::FindExistingFile(const UTF16String& inStoredPath, ExistingFile& outFound)
{
    std::uint64_t size = 0;
    // Three places are tried in order: the stored path, the pair named by GetCacheFilePaths, and
    // the known peak files. An empty file is passed over without looking at its peak file.
    if (SizeOf(inStoredPath, size) && size != 0 &&
        Succeeded(ValidateExistingFile(inStoredPath, size, outFound.peakPath)))
    {
        outFound.filePath = inStoredPath;
        return noxcore::kResultSuccess;
    }

    UTF16String registeredFile;
    UTF16String registeredPeak;
    Result result = GetCacheFilePaths(registeredFile, registeredPeak);
    if (Succeeded(result))
    {
        // Having registered paths is not yet a find. The result goes back to failure here, so that
        // a missing or empty registered file cannot leave the success of GetCacheFilePaths to be
        // returned below.
        result = kResultAudioFileFailed;
        if (SizeOf(registeredFile, size) && size != 0 &&
            Succeeded(result = ValidateExistingFile(registeredFile, size, outFound.peakPath)))
        {
            outFound.filePath = registeredFile;
            return noxcore::kResultSuccess;
        }
    }

    // A peak file known to have been made for this audio, with a complete file beside it. A null identity tells
    // no audio apart, so it finds nothing here.
    noxcore::utility::Guid identity;
    GetIdentityGuid(identity);
    if (identity.IsNull())
        return result;
    const UTF16String knownPeak =
        KnownPeakFiles::FindPathByContentStateID(mNumChannels, mFrameRate, GetStreamIndex(), identity);
    if (knownPeak.empty())
        return result;
    const UTF16String knownFile = FilePathFromPeakPath(knownPeak);
    // The lookup has already matched the peak file to this audio by identity, so what remains to
    // check is that both files are whole.
    if (!IsCompleteSize(knownFile) || !IsPeakFileComplete(knownPeak))
        return kResultAudioFileFailed;
    outFound = {knownFile, knownPeak};
    return noxcore::kResultSuccess;
}

Result AudioSourceFileImpl::ValidateExistingFile(const UTF16String& inPath, std::uint64_t inSize,
                                                 UTF16String& outPeakPath)
{
    if (inPath.empty())
        return kResultAudioFileFailed;
    const UTF16String peakPath = PeakPathFromFilePath(inPath);
    noxcore::utility::Guid document;
    GetDocumentID(document);
    noxcore::utility::Guid identity;
    GetIdentityGuid(identity);
    // Only beside a complete peak file made for this audio: a ".cfa" whose peak file was not committed with it
    // may be a mixture of two runs.
    if (!KnownPeakFiles::DoesPeakFileMatchOriginal(peakPath, mNumChannels, mFrameRate, GetStreamIndex(), document,
                                                   identity) ||
        !IsPeakFileComplete(peakPath))
        return kResultAudioFileFailed;
    // The size must match exactly. For 10 blocks of stereo that is 20 *
    // kConformedBlockChannelBytes; a file that stopped after 9 blocks has 18 and is refused.
    if (inSize != ConformedFileSize(mBlockCount, mNumChannels) || !PathUtils::ExistsOnDisk(inPath))
        return kResultAudioFileFailed;
    // Written only once every check has passed, so a refused file leaves the caller's peak path as
    // it was.
    outPeakPath = peakPath;
    return noxcore::kResultSuccess;
}

bool AudioSourceFileImpl::IsCompleteSize(const UTF16String& inPath)
{
    std::uint64_t size = 0;
    // Works as a test of completeness because ReserveSpace leaves the size alone: a file that is
    // only reserved or partly written is still shorter.
    return SizeOf(inPath, size) && size == ConformedFileSize(mBlockCount, mNumChannels);
}

UTF16String AudioSourceFileImpl::FileName(const UTF16String& inDirectory, const UTF16String& inName) const
{
    // The directory is joined as it is, so it must end in a separator. "Take 1" at 48000 samples
    // per second becomes "Take 1 48000.cfa", which keeps conforms of one clip at different rates
    // apart.
    return inDirectory + MakeLegalFileName(inName) + u" " +
           noxcore::utility::FormatUnsigned(WholeSamplesPerSecond(mFrameRate)) + kFileExtension;
}

Result AudioSourceFileImpl::CreateFile(const UTF16String& inStoredPath, const UTF16String& inName, bool inUnique)
{
    // The cache is sized before any file exists, with one place for each block of the source.
    mBlockCache->SetSize(mBlockCount);

    UTF16String instance;
    GetInstanceString(instance);
    // Starts as a failure so that the folder search below runs unless the stored file is
    // successfully begun again.
    Result result = kResultAudioFileFailed;
    // The stored file is this source's own (made for its media) but not complete: it is made again in its place.
    if (!inStoredPath.empty() && !PathUtils::IsReadOnly(PathUtils::GetFullDirectoryPart(inStoredPath)) &&
        PathUtils::ExistsOnDisk(inStoredPath) &&
        KnownPeakFiles::DoesPeakFileMatchInstanceString(PeakPathFromFilePath(inStoredPath), mNumChannels, mFrameRate,
                                                        GetStreamIndex(), instance))
    {
        // The pair is about to be replaced, so what was remembered of the old peak file must not
        // be found any more.
        KnownPeakFiles::RemovePeakFileFromCache(PeakPathFromFilePath(inStoredPath));
        result = PreallocateFiles(inStoredPath);
    }

    if (Failed(result))
    {
        UTF16String directory;
        result = GetCacheDirectory(0, directory);
        bool made = false;
        // Tries one folder after another until a file is made or GetCacheDirectory runs out.
        // Folder 0 was fetched above, so the counter starts at 1, the number of the next one to
        // ask for.
        for (std::int32_t attempt = 1; Succeeded(result) && !made; ++attempt)
        {
            if (!PathUtils::IsReadOnly(directory))
            {
                UTF16String path;
                result = ReserveUniqueName(FileName(directory, inName), inUnique, path);
                if (Succeeded(result))
                    result = PreallocateFiles(path);
                made = Succeeded(result);
            }
            if (!made)
                result = GetCacheDirectory(attempt, directory);
        }
        if (!made)
        {
            SetErrorState(result, GetProcessingStation());
            return result;
        }
    }

    UTF16String filePath;
    GetFilePath(filePath);
    std::uint32_t bufferSize = 0;
    // The final path is queried, not the temporary one; both lie in the same folder and therefore
    // give the same answer.
    if (Failed(EfficientDiskBufferSize(filePath, bufferSize)))
    {
        SetErrorState(kResultConformFileNotCreated, GetProcessingStation());
        return kResultConformFileNotCreated;
    }
    mDiskBufferSize = bufferSize;
    return kResultImporterSuccess;
}

Result AudioSourceFileImpl::ReserveUniqueName(const UTF16String& inPath, bool inUnique, UTF16String& outPath)
{
    const UTF16String basePeak = PeakPathFromFilePath(inPath);
    const UTF16String stem = PathUtils::GetFullDirectoryPart(basePeak) + PathUtils::GetFilePart(basePeak);
    UTF16String instance;
    GetInstanceString(instance);
    for (std::uint32_t attempt = 0; attempt < kUniqueNameAttempts; ++attempt)
    {
        // Attempt 0 is the plain name and later ones add a number: "Take 1 48000.pek", then "Take
        // 1 48000_1.pek", then "Take 1 48000_2.pek".
        const UTF16String peak =
            attempt == 0 ? basePeak : stem + u"_" + noxcore::utility::FormatUnsigned(attempt) + kPeakExtension;
        const UTF16String file = FilePathFromPeakPath(peak);
        // Without a unique name, the plain one may be taken over when its files are this source's own; a file
        // that is another's is never replaced.
        PeakFileHeaderInfo header;
        // The old pair stays where it is for now. The new audio is written under a temporary name,
        // and CommitFiles puts it in place of the old.
        if (!inUnique && attempt == 0 && PathUtils::ExistsOnDisk(file) &&
            AudioPeakFile::ReadPeakHeaderFromPath(peak, header) &&
            KnownPeakFiles::DoesPeakFileMatchInstanceString(peak, mNumChannels, mFrameRate, GetStreamIndex(), instance))
        {
            KnownPeakFiles::RemovePeakFileFromCache(peak);
            outPath = file;
            return noxcore::kResultSuccess;
        }
        // Either file is enough to make a name taken, so a lone peak file, which may be another
        // source's reservation, also moves the search on.
        if (PathUtils::ExistsOnDisk(peak) || PathUtils::ExistsOnDisk(file))
            continue;
        // An empty peak file reserves the name, in this process and in every other.
        File reservation;
        // The check above and this call are separate steps, and another process may take the name
        // in between. Creating only a new file then fails, and the loop goes on to the next
        // number.
        if (Succeeded(reservation.Create(peak, ZEP::FileAccessFlags::kReadWrite, ZEP::FileShareModeFlags::kExclusive,
                                         ZEP::FileCreateDispositionFlags::kCreateNew,
                                         ZEP::FileAttributesFlags::kNormal)))
        {
            // The handle need not stay open, since it is the existence of the empty file that
            // holds the name. CommitFiles later replaces it with the real peak file, and
            // DiscardTemporaryFiles removes it.
            reservation.Close();
            outPath = file;
            return noxcore::kResultSuccess;
        }
    }
    return kResultConformFileNotCreated;
}

Result AudioSourceFileImpl::PreallocateFiles(const UTF16String& inPath)
{
    const UTF16String temporary = TemporaryPathFor(inPath);
    // The paths must be set before OpenReadFile runs below, because it asks GetWritePath which
    // file to open, and that must be the temporary one.
    SetFilePaths(inPath, temporary);
    UTF16String instance;
    GetInstanceString(instance);
    noxcore::utility::Guid identity;
    GetIdentityGuid(identity);
    CreatePeakFile(PeakPathFromFilePath(temporary), instance, identity);
    if (!ShouldPreallocate())
        return noxcore::kResultSuccess;

    File created;
    bool ready =
        Succeeded(created.Create(temporary, ZEP::FileAccessFlags::kWrite, ZEP::FileShareModeFlags::kShareReadWrite,
                                 ZEP::FileCreateDispositionFlags::kCreateNew, ZEP::FileAttributesFlags::kNormal));
    // Each step runs only if those before it succeeded. The read handle opens while the write
    // handle is still open, which the shared read and write mode of both allows.
    ready = ready && Succeeded(ReserveSpace(created, ConformedFileSize(mBlockCount, mNumChannels))) &&
            Succeeded(mPeakFile->Preallocate(std::uint64_t{mBlockCount} * kAudioBlockFrames, false)) &&
            Succeeded(OpenReadFile(kReadHandle_Prefetch));
    created.Close();
    if (ready)
        return noxcore::kResultSuccess;

    // Undoes the attempt: the read handle is closed before its file is deleted, and the temporary
    // path is cleared so that nothing later treats it as a file to commit. The final path stays
    // set.
    CloseReadFile(kReadHandle_Prefetch);
    File::Delete(temporary);
    DeletePeakFileAt(PeakPathFromFilePath(temporary));
    SetFilePaths(inPath, {});
    return kResultConformFileNotCreated;
}

void AudioSourceFileImpl::SetFilePaths(const UTF16String& inFilePath, const UTF16String& inTemporaryPath)
{
    // Both paths change under one lock, so a reader that copies the two together, as CommitFiles
    // does, cannot get one old and one new.
    const RecursiveMutexLock lock(mPathMutex, "AudioSourceFileImpl::SetFilePaths");
    mFilePath = inFilePath;
    mTemporaryPath = inTemporaryPath;
}

// Read handles

Result AudioSourceFileImpl::OpenReadFile(std::uint32_t inNumber)
{
    // The number must be below kReadHandleCount; it is used as an index directly.
    ReadFile& handle = mReadFiles[inNumber];
    const RecursiveMutexLock lock(handle.mutex, "AudioSourceFileImpl::OpenReadFile");
    Result result = noxcore::kResultSuccess;
    if (!handle.file.IsOpen())
    {
        // While a new file is being made this is the temporary path, afterwards the final one. A
        // handle that is already open keeps its file, so CommitFiles has to close the handles
        // before the path change takes effect.
        const UTF16String path = GetWritePath();
        result = handle.file.Create(path, ZEP::FileAccessFlags::kRead, ZEP::FileShareModeFlags::kShareReadWrite,
                                    ZEP::FileCreateDispositionFlags::kOpenExisting,
                                    ZEP::FileAttributesFlags::kSequentialScan);
        if (Succeeded(result))
            MF::FileManager::RegisterOpenFile(ZEP::InterfaceRef<AudioSourceFileImpl>(this), path, inNumber, 1);
    }
    // Runs on every successful call, including those that find the handle already open, so the
    // file manager hears of each use.
    if (handle.file.IsOpen())
        MF::FileManager::TouchOpenFile(this, inNumber);
    return result;
}

Result AudioSourceFileImpl::CloseReadFile(std::uint32_t inNumber)
{
    ReadFile& handle = mReadFiles[inNumber];
    const RecursiveMutexLock lock(handle.mutex, "AudioSourceFileImpl::CloseReadFile");
    // A closed handle is reported as a failure, which callers that only want it closed can ignore.
    // Stopping here also keeps unregistering paired with the registration made on opening.
    if (!handle.file.IsOpen())
        return kResultAudioFileFailed;
    handle.file.Close();
    MF::FileManager::UnregisterOpenFile(this, inNumber);
    return noxcore::kResultSuccess;
}

Result AudioSourceFileImpl::OpenFiles()
{
    OpenReadFile(kReadHandle_Prefetch);
    // The synchronous handle alone decides the result; the prefetch handle is opened on a
    // best-effort basis.
    return OpenReadFile(kReadHandle_Synchronous);
}

Result AudioSourceFileImpl::RequestClose(std::uint32_t inFileNumber)
{
    if (inFileNumber >= kReadHandleCount)
        return kResultAudioFileFailed;
    // A handle in use is never closed under its reader.
    const noxcore::threads::RecursiveMutexTryLock lock(mReadFiles[inFileNumber].mutex,
                                                       "AudioSourceFileImpl::RequestClose");
    if (!lock.IsLocked())
        return kResultAudioFileFailed;
    // CloseReadFile locks the same mutex again while the try-lock is held, which works because the
    // mutex is recursive.
    return CloseReadFile(inFileNumber);
}

// Progress

TickTime AudioSourceFileImpl::TicksPerBlock() const
{
    // Without a usable rate a block has no finite length. The maximum time stands for that and
    // avoids a division by zero.
    if (mFrameRate.IsZero() || mFrameRate.GetTicksPerFrame() <= 0)
        return noxmediatypes::kTime_Max;
    const double ticksPerSecond = static_cast<double>(noxmediatypes::kTicksPerSecond);
    const double framesPerSecond = ticksPerSecond / static_cast<double>(mFrameRate.GetTicksPerFrame());
    // Comes to the ticks per frame times kAudioBlockFrames, calculated in doubles and cut to whole
    // ticks.
    return TickTime(static_cast<std::int64_t>(ticksPerSecond / (framesPerSecond / kAudioBlockFrames)));
}

void AudioSourceFileImpl::SetBlocksWritten(std::uint32_t inBlocks)
{
    const RecursiveMutexLock lock(mSourceMutex, "AudioSourceFileImpl::SetBlocksWritten");
    // The release order lets a reader that loads the count with acquire also see the writes made
    // before it was raised.
    mBlocksWritten.store(inBlocks, std::memory_order_release);
    const TickTime perBlock = TicksPerBlock();
    // Zero is handled first because the overflow test divides by the block count. The test then
    // compares without multiplying: with a block length of kTime_Max, one block gives kTime_Max
    // exactly, and two exceed the limit and are held at kTime_Max.
    const TickTime done = inBlocks == 0 ? noxmediatypes::kTime_Zero
                          : perBlock.GetTicks() > noxmediatypes::kTime_Max.GetTicks() / inBlocks
                              ? noxmediatypes::kTime_Max
                              : TickTime(perBlock.GetTicks() * inBlocks);
    SetProgressTime(done);
    SetProcessedTime(done);
}

void AudioSourceFileImpl::AdvanceBlocksWritten()
{
    // Held across both the load and the store, so two calls starting from 4 end at 6 and not at 5.
    // SetBlocksWritten takes the same recursive mutex again, and under it the relaxed load is
    // enough.
    const RecursiveMutexLock lock(mSourceMutex, "AudioSourceFileImpl::AdvanceBlocksWritten");
    SetBlocksWritten(mBlocksWritten.load(std::memory_order_relaxed) + 1);
}

void AudioSourceFileImpl::ResetProgress()
{
    // The handles are closed too, so the next read opens whatever file is current by then.
    SetBlocksWritten(0);
    CloseReadFile(kReadHandle_Prefetch);
    CloseReadFile(kReadHandle_Synchronous);
}

bool AudioSourceFileImpl::QueueProcessing()
{
    const RecursiveMutexLock lock(mSourceMutex, "AudioSourceFileImpl::QueueProcessing");
    const bool added = AudioSourceImpl::QueueProcessing();
    // Queued again, the source starts over; a conform still under way keeps the count of what it has written.
    if (added && !IsWritingUnderWay())
    {
        mBlocksWritten.store(0, std::memory_order_release);
        SetProcessedTime(noxmediatypes::kTime_Zero);
    }
    return added;
}

bool AudioSourceFileImpl::IsProcessingComplete(bool inAcceptOnDemand)
{
    // A caller that accepts on-demand audio is satisfied before the file is finished; others wait
    // for the file itself.
    return mComplete.load() || (inAcceptOnDemand && mOnDemand.load());
}

void AudioSourceFileImpl::SetProcessingComplete()
{
    // Blocks made on demand give way to the file's.
    if (mOnDemand.load() && mBlockCache)
        mBlockCache->Clear();
    mComplete = true;
}

// Finishing a new file

UTF16String AudioSourceFileImpl::GetTemporaryPath()
{
    const RecursiveMutexLock lock(mPathMutex, "AudioSourceFileImpl::GetTemporaryPath");
    return mTemporaryPath;
}

UTF16String AudioSourceFileImpl::GetWritePath()
{
    const RecursiveMutexLock lock(mPathMutex, "AudioSourceFileImpl::GetWritePath");
    return mTemporaryPath.empty() ? mFilePath : mTemporaryPath;
}

Result AudioSourceFileImpl::CommitFiles()
{
    UTF16String temporary;
    UTF16String filePath;
    {
        // The paths are copied and the lock is released before the handles are closed, since
        // opening a handle takes its own mutex first and this one second.
        const RecursiveMutexLock lock(mPathMutex, "AudioSourceFileImpl::CommitFiles");
        temporary = mTemporaryPath;
        filePath = mFilePath;
    }
    // No temporary path means the files are already in place, so a repeated commit succeeds
    // without doing anything.
    if (temporary.empty())
        return noxcore::kResultSuccess;
    if (filePath.empty())
        return kResultAudioFileFailed;
    // Named with its class so that a subclass's override is not called. The handles must be closed
    // here so that they can be opened and registered again under the final path.
    AudioSourceFileImpl::CloseFiles();

    // The ".cfa" first: a crash between the two renames leaves the new audio beside the old (or no) peak file,
    // which does not vouch for it; never a new peak file beside old audio.
    const UTF16String temporaryPeak = PeakPathFromFilePath(temporary);
    const UTF16String finalPeak = PeakPathFromFilePath(filePath);
    Result result = File::Move(temporary, filePath);
    if (Succeeded(result))
    {
        // Clears away the old peak file or the empty reservation before the new one takes its
        // name.
        DeletePeakFileAt(finalPeak);
        result = File::Move(temporaryPeak, finalPeak);
        KnownPeakFiles::RemovePeakFileFromCache(temporaryPeak);
        // Both names are forgotten: nothing is left at the temporary one, and the final one now
        // holds different content.
        KnownPeakFiles::RemovePeakFileFromCache(finalPeak);
    }
    // The temporary path is still set at this point, so DiscardTemporaryFiles can clear up what
    // remains.
    if (Failed(result))
        return result;

    // Must come before the handles are opened, or GetWritePath would still name the file that has
    // just been moved away.
    SetFilePaths(filePath, {});
    OpenReadFile(kReadHandle_Prefetch);
    result = OpenReadFile(kReadHandle_Synchronous);
    if (Failed(result))
        return result;
    UTF16String instance;
    GetInstanceString(instance);
    noxcore::utility::Guid identity;
    GetIdentityGuid(identity);
    // The peak file object was made for the temporary path, so a new one is set up at the final
    // path.
    CreatePeakFile(finalPeak, instance, identity);
    // The peak file's commit reports no failure: its validity is the proof that it was written whole.
    return mPeakFile->IsValid() ? noxcore::kResultSuccess : noxcore::kResultFileWriteFailed;
}

void AudioSourceFileImpl::DiscardTemporaryFiles()
{
    const UTF16String temporary = GetTemporaryPath();
    if (temporary.empty())
        return;
    // The handles were opened on the temporary file, so they are closed before it is deleted.
    CloseReadFile(kReadHandle_Prefetch);
    CloseReadFile(kReadHandle_Synchronous);
    DeletePeakFileAt(PeakPathFromFilePath(temporary));
    File::Delete(temporary);
    // The empty peak file that reserved the final name; a peak file with content there is not a reservation.
    UTF16String reservation;
    GetPeakFilePath(reservation);
    std::uint64_t size = 0;
    if (SizeOf(reservation, size) && size == 0)
        DeletePeakFileAt(reservation);
    UTF16String filePath;
    GetFilePath(filePath);
    // The final path is kept and only the temporary one is cleared, which also makes a second call
    // return at once.
    SetFilePaths(filePath, {});
}

// Writes one block at the file's current position, one channel's run after another, and returns
// how many channels failed. Zero means the block is whole.
std::uint32_t AudioSourceFileImpl::WriteBlock(File& ioFile, const AR::AudioBuffer& inBlock, std::uint32_t inChannels,
                                              bool inStopAtFirstFailure)
{
    std::uint32_t failed = 0;
    for (std::uint32_t channel = 0; channel < inChannels; ++channel)
    {
        std::uint64_t written = 0;
        // A short write counts as a failure even if the call itself succeeds, because the file
        // would then lack part of the channel.
        if (Succeeded(ioFile.Write(inBlock[channel], kConformedBlockChannelBytes, written)) &&
            written == kConformedBlockChannelBytes)
            continue;
        ++failed;
        // If the third of six channels fails, stopping here returns 1 and leaves the last three
        // unwritten. Otherwise they are still tried and any further failures are added.
        if (inStopAtFirstFailure)
            break;
    }
    return failed;
}

// The owner's files

void AudioSourceFileImpl::GetFilePath(UTF16String& outPath)
{
    const RecursiveMutexLock lock(mPathMutex, "AudioSourceFileImpl::GetFilePath");
    // Gives the final path even while the audio is still in the temporary file; GetWritePath gives
    // the one in use.
    outPath = mFilePath;
}

void AudioSourceFileImpl::GetPeakFilePath(UTF16String& outPath)
{
    UTF16String filePath;
    GetFilePath(filePath);
    // Follows the final path as well, so during a conform this names the reserved or old peak file
    // and not the one being written.
    outPath = PathUtils::GetFullDirectoryPart(filePath) + PathUtils::GetFilePart(filePath) + kPeakExtension;
}

void AudioSourceFileImpl::AddFilesToBackend(std::uint64_t inArgument)
{
    const auto fileCache = BE::GetBackend()->GetFileCache();
    UTF16String path;
    GetFilePath(path);
    // The audio and the peak file are added under the same argument and owner, so the back end
    // knows the pair as belonging together.
    fileCache->AddOwnedFile(inArgument, path, this);
    GetPeakFilePath(path);
    fileCache->AddOwnedFile(inArgument, path, this);
}

void AudioSourceFileImpl::AddFilesToBackendForKey(const noxcore::utility::ImmutableString& inKey, std::uint32_t inValue)
{
    const auto fileCache = BE::GetBackend()->GetFileCache();
    // An empty key adds neither file.
    if (inKey.IsEmpty())
        return;
    UTF16String path;
    GetFilePath(path);
    fileCache->AddFileForKey(inKey, path, inValue);
    GetPeakFilePath(path);
    fileCache->AddFileForKey(inKey, path, inValue);
}

Result AudioSourceFileImpl::GetFileSize(std::uint64_t& outSize)
{
    // Calculated from the block count instead of read from disk, so the answer is the finished
    // size even while the file is being written.
    outSize = ConformedFileSize(mBlockCount, mNumChannels);
    if (mPeakFile)
        outSize += mPeakFile->GetPeakFileSize(std::uint64_t{mBlockCount} * kAudioBlockFrames);
    return kResultImporterSuccess;
}

Result AudioSourceFileImpl::CopyFiles(const UTF16String&, const UTF16String& inDestination)
{
    // Checked before anything is copied, so a source without a peak file leaves nothing at the
    // destination.
    if (!mPeakFile)
        return kResultNoPeakFile;
    UTF16String filePath;
    GetFilePath(filePath);
    const Result copied = File::Copy(filePath, inDestination);
    if (Failed(copied))
        return copied;
    noxcore::utility::Guid identity;
    GetIdentityGuid(identity);
    const UTF16String peakDestination =
        PathUtils::GetFullDirectoryPart(inDestination) +
        PathUtils::RemoveIllegalFileNameCharacters(PathUtils::GetFilePart(inDestination)) + kPeakExtension;
    const Result result = mPeakFile->CopyTo(peakDestination, identity);
    // A copy of the audio without its peak file could not be recognized later, so the two are
    // copied together or not at all.
    if (Failed(result))
        File::Delete(inDestination);
    return result;
}

Result AudioSourceFileImpl::UpdatePeakFileGuid()
{
    noxcore::utility::Guid identity;
    GetIdentityGuid(identity);
    if (!mPeakFile)
        return kResultNoPeakFile;
    return mPeakFile->UpdatePeakFileGuid(identity);
}

bool AudioSourceFileImpl::GetPeakFileInfoForFile(const UTF16String& inFilePath, noxcore::utility::Guid& outIdentity)
{
    // More than four characters means that something stands before the extension: "a.cfa" is
    // looked up, a bare ".cfa" is not.
    return inFilePath.size() > 4 && KnownPeakFiles::GetPeakFileInfo(PeakPathFromFilePath(inFilePath), outIdentity);
}

void AudioSourceFileImpl::CloseFiles()
{
    // Cached blocks are dropped along with the handles, so later reads cannot mix them with the
    // content of another file.
    mBlockCache->Clear();
    CloseReadFile(kReadHandle_Prefetch);
    CloseReadFile(kReadHandle_Synchronous);
    if (mPeakFile)
        mPeakFile->ClosePeakFile();
}

Result AudioSourceFileImpl::ReopenFiles()
{
    {
        ReadFile& prefetch = mReadFiles[kReadHandle_Prefetch];
        const RecursiveMutexLock lock(prefetch.mutex, "AudioSourceFileImpl::ReopenFiles");
        // Nothing to do if the file is already open, or if no block has been written and there is
        // nothing to read yet. The lock covers just this check and is released before OpenReadFile
        // takes it again.
        if (prefetch.file.IsOpen() || GetBlocksWritten() == 0)
            return kResultImporterSuccess;
    }
    const Result opened = OpenReadFile(kReadHandle_Prefetch);
    UTF16String peakPath;
    GetPeakFilePath(peakPath);
    noxcore::utility::Guid document;
    GetDocumentID(document);
    noxcore::utility::Guid identity;
    GetIdentityGuid(identity);
    // Opening is not enough: the peak file must still match this audio, since the files may have
    // been replaced while they were closed.
    if (Succeeded(opened) && mPeakFile &&
        KnownPeakFiles::DoesPeakFileMatchOriginal(peakPath, mNumChannels, mFrameRate, GetStreamIndex(), document,
                                                  identity))
        return opened;

    // The file is stale: it is made afresh, with a new, empty cache.
    {
        const RecursiveMutexLock lock(mSourceMutex, "AudioSourceFileImpl::ReopenFiles");
        // Completion and progress are withdrawn before the set-up is repeated, so the old file no
        // longer counts as finished.
        mComplete = false;
        SetBlocksWritten(0);
    }
    const noxmediatypes::AudioChannelLayout layout = mChannelLayout;
    const Result initialized = AudioSourceImpl::Init(layout, mFrameRate, mDuration);
    if (Failed(initialized))
        return initialized;
    UTF16String filePath;
    GetFilePath(filePath);
    // The current path is offered for remaking in place. If that is not possible, the unique flag
    // makes the new file take an unused name.
    return CreateFile(filePath, mName, true);
}

Result AudioSourceFileImpl::DeleteFiles()
{
    AudioSourceFileImpl::CloseFiles();
    // The source stops counting as complete before its file goes, and it stays that way even if
    // the deletion fails.
    mComplete = false;
    mBlocksWritten.store(0, std::memory_order_release);
    UTF16String filePath;
    GetFilePath(filePath);
    const Result deleted = File::Delete(filePath);
    // A file that is already gone counts as deleted. Any other failure returns before the peak
    // file is touched, so the pair stays together.
    if (Failed(deleted) && deleted != noxcore::kResultFileNotFound)
        return kResultAudioFileFailed;
    // A source whose set-up failed has no peak file.
    if (mPeakFile)
        mPeakFile->Delete();
    return kResultImporterSuccess;
}
} // namespace ML
