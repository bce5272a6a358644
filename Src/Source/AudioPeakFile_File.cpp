// The peak file on disk: its header, preallocation, commits, validation, copies and identity stamps.
#include "ML/Inc/Importer/AudioPeakFile.h"

#include "AudioPeakFileFormat.h"
#include "Core/GeneralResults.h"
#include "Foundation/MixHash.h"
#include "Foundation/PathUtils.h"
#include "ML/Inc/Importer/KnownPeakFiles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ML
{
namespace
{
/// Room for the streamed entries of a whole stream, which come to no more than the file holds. Made at once, it keeps
/// a vector from moving as it grows: while it moves, the old and the new one are both held, and the old ones stay
/// behind in the allocator, which for an hour of audio is megabytes a channel. The room is a hint: a length that
/// claims more than memory holds gets none, and the entries grow as they come.
void ReserveEntries(std::vector<AR::AudioPeak>& ioEntries, std::uint64_t inCount)
{
    try
    {
        ioEntries.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(inCount, ioEntries.max_size())));
    }
    catch (const std::bad_alloc&)
    {
    }
    catch (const std::length_error&)
    {
    }
}

using noxcore::Failed;
using noxcore::Result;
using noxcore::Succeeded;
using noxcore::threads::RecursiveMutexLock;
using noxcore::utility::Guid;

constexpr const char* kLockTagCommit = "AudioPeakFile::CommitAudio";
constexpr const char* kLockTagPreallocate = "AudioPeakFile::Preallocate";
constexpr const char* kLockTagReadHeader = "AudioPeakFile::ReadPeakHeader";
constexpr const char* kLockTagValidate = "AudioPeakFile::InternalValidateExistingPeakFile";
constexpr const char* kLockTagOpen = "AudioPeakFile::OpenPeakFile";
constexpr const char* kLockTagClear = "AudioPeakFile::Clear";

constexpr std::string_view kInstanceStringHashSeed = "PeakFile InstanceString Hash";

/// The largest ticks per frame that a stored rate may give: beyond it the quotient no longer fits.
constexpr double kLargestTicksPerFrame = 9.0e18;

double EncodeSampleRate(noxmediatypes::FrameRate inRate)
{
    if (inRate.IsZero())
        return 0.0;
    return static_cast<double>(noxmediatypes::kTicksPerSecond) / static_cast<double>(inRate.GetTicksPerFrame());
}

/// The rate of a stored sample rate, rounded to the nearest tick so that every rate that was written reads back
/// as itself. False for a value that no writer stores (negative, NaN, infinite, or beyond the tick range).
bool DecodeSampleRate(double inSampleRate, noxmediatypes::FrameRate& outRate)
{
    if (inSampleRate == 0.0)
    {
        outRate = noxmediatypes::kFrameRate_Zero;
        return true;
    }
    if (!(inSampleRate > 0.0) || !std::isfinite(inSampleRate))
        return false;
    const double ticks = static_cast<double>(noxmediatypes::kTicksPerSecond) / inSampleRate;
    if (!(ticks >= 0.5 && ticks < kLargestTicksPerFrame))
        return false;
    outRate = noxmediatypes::FrameRate(std::llround(ticks));
    return true;
}

/// What a header read found. The values read are handed back even when the header is not valid.
struct HeaderReading
{
    bool valid = false;
    PeakFileHeaderInfo info;
    std::uint64_t dataSize = 0;
    PeakFileExtraBlock extraBlock;
};

/// Reads the header from the start of the file and, with inReadExtraBlock, the extra block after the data. Every
/// size is checked against the file before anything is allocated for it.
HeaderReading ReadHeader(ZEP::File& ioFile, bool inReadExtraBlock)
{
    HeaderReading reading;
    std::uint64_t fileSize = 0;
    std::array<std::uint8_t, kPeakFileHeaderSize> bytes{};
    std::uint64_t got = 0;
    if (Failed(ioFile.SizeOnDisk(fileSize)) || Failed(ioFile.SetFilePointer(0, ZEP::FileSeekMethod::kFromBeginning)) ||
        Failed(ioFile.Read(bytes.data(), bytes.size(), got)) || got != bytes.size())
        return reading;

    PeakFileHeader header{};
    std::memcpy(&header, bytes.data(), sizeof header);
    if (header.magic != kPeakFileMagic)
        return reading;
    reading.info.channelCount = header.channelCount;
    reading.info.streamIndex = header.streamIndex;
    if (!DecodeSampleRate(header.sampleRate, reading.info.frameRate))
        return reading;

    std::uint32_t completeFlag = 0;
    std::uint32_t extraSize = 0;
    switch (header.version)
    {
    case kPeakFileVersionTextIdentity:
    {
        PeakFileHeaderV5 old{};
        std::memcpy(&old, bytes.data(), sizeof old);
        if (!Guid::Parse(std::string_view(old.identityText.data(), old.identityText.size()), reading.info.identity))
            return reading;
        completeFlag = old.completeFlag;
        reading.dataSize = old.dataSize;
        break;
    }
    case kPeakFileVersionMemoryOrder:
    case kPeakFileVersionCurrent:
        // The core library's byte form is the memory order, so both versions read alike.
        reading.info.identity = Guid::FromBytes(header.identity.data());
        reading.info.instanceHash = Guid::FromBytes(header.instanceHash.data());
        extraSize = header.extraSize;
        completeFlag = header.completeFlag;
        reading.dataSize = header.dataSize;
        break;
    default:
        return reading;
    }

    const std::uint64_t end = kPeakFileHeaderSize + reading.dataSize + extraSize;
    if (inReadExtraBlock && extraSize != 0)
    {
        if (end > fileSize)
            return reading;
        reading.extraBlock.resize(extraSize);
        if (Failed(ioFile.SetFilePointer(static_cast<std::int64_t>(kPeakFileHeaderSize + reading.dataSize),
                                         ZEP::FileSeekMethod::kFromBeginning)) ||
            Failed(ioFile.Read(reading.extraBlock.data(), extraSize, got)) || got != extraSize)
            return reading;
    }
    reading.info.complete = completeFlag == kPeakFileCompleteFlag;
    reading.valid = !reading.info.complete || fileSize == end;
    return reading;
}

Result WriteAll(ZEP::File& ioFile, const void* inData, std::uint64_t inSize)
{
    std::uint64_t written = 0;
    const Result result = ioFile.Write(inData, inSize, written);
    if (Failed(result))
        return result;
    return written == inSize ? noxcore::kResultSuccess : noxcore::kResultFileWriteFailed;
}

/// Writes the identity at its place in the header, in the form that the file's version reads.
Result StampIdentity(ZEP::File& ioFile, const Guid& inIdentity)
{
    std::array<std::uint32_t, 2> prefix{}; // magic and version
    std::uint64_t got = 0;
    const bool textIdentity = Succeeded(ioFile.SetFilePointer(0, ZEP::FileSeekMethod::kFromBeginning)) &&
                              Succeeded(ioFile.Read(prefix.data(), sizeof prefix, got)) && got == sizeof prefix &&
                              prefix[0] == kPeakFileMagic && prefix[1] == kPeakFileVersionTextIdentity;
    const Result moved = ioFile.SetFilePointer(kPeakFileIdentityOffset, ZEP::FileSeekMethod::kFromBeginning);
    if (Failed(moved))
        return moved;
    if (textIdentity)
    {
        const std::string text = inIdentity.AsString(false);
        return WriteAll(ioFile, text.data(), kPeakFileIdentityTextSize);
    }
    const std::array<std::uint8_t, 16> bytes = inIdentity.GuidToBytes();
    return WriteAll(ioFile, bytes.data(), bytes.size());
}

/// A name beside inPath, with its extension, that nothing uses now.
UTF16String MakeTemporaryPath(const UTF16String& inPath)
{
    return ZEP::File::MakeUniqueTempPath(inPath) + ZEP::PathUtils::GetExtensionPart(inPath);
}
} // namespace

noxcore::Result AudioPeakFile::OpenPeakFile(bool inCreate, bool& outNewlyOpened)
{
    const RecursiveMutexLock lock(mMutex, kLockTagOpen);
    outNewlyOpened = false;
    if (mFile.IsOpen())
        return noxcore::kResultSuccess;
    const Result result = mFile.Create(
        mPath, ZEP::FileAccessFlags::kReadWrite, ZEP::FileShareModeFlags::kShareReadWrite,
        inCreate ? ZEP::FileCreateDispositionFlags::kCreateAlways : ZEP::FileCreateDispositionFlags::kOpenExisting,
        ZEP::FileAttributesFlags::kNormal);
    outNewlyOpened = Succeeded(result);
    return result;
}

noxcore::Result AudioPeakFile::Preallocate(std::uint64_t inFrames, bool inHoldEntriesInMemory)
{
    const RecursiveMutexLock lock(mMutex, kLockTagPreallocate);
    // Always a new file: an open handle would keep the old peaks in the data that the new file has not written.
    ClosePeakFile();
    bool newlyOpened = false;
    Result result = OpenPeakFile(true, newlyOpened);
    if (Failed(result))
        return result;

    const PeakFileHeader header{.magic = kPeakFileMagic,
                                .version = kPeakFileVersionCurrent,
                                .channelCount = static_cast<std::uint32_t>(mChannelCount),
                                .sampleRate = EncodeSampleRate(mFrameRate),
                                .streamIndex = static_cast<std::uint32_t>(mStreamIndex),
                                .identity = mIdentity.GuidToBytes(),
                                .instanceHash = GetInstanceStringHash(mInstanceString).GuidToBytes(),
                                .extraSize = 0,
                                .completeFlag = kPeakFileIncompleteFlag,
                                .dataSize = 0};
    result = WriteAll(mFile, &header, sizeof header);
    if (Succeeded(result))
        result = mFile.SetFilePointer(static_cast<std::int64_t>(GetPeakFileSize(inFrames)),
                                      ZEP::FileSeekMethod::kFromBeginning);
    if (Succeeded(result))
        result = mFile.SetEndOfFile();
    KnownPeakFiles::RemovePeakFileFromCache(mPath);
    if (Failed(result))
    {
        ClosePeakFile();
        ZEP::File::Delete(mPath);
        return result;
    }
    for (PeakEntries& entries : mEntries)
    {
        if (inHoldEntriesInMemory)
            entries.resize((inFrames >> 8) + 1);
        else
            ReserveEntries(entries, (inFrames >> 8) + 1);
    }
    RegisterOpenFile(newlyOpened);
    return result;
}

noxcore::Result AudioPeakFile::WriteCommittedFile(const UTF16String& inPath,
                                                  const PeakFileExtraBlock& inExtraBlock) const
{
    const std::uint64_t dataSize = mEntryCount * sizeof(AR::AudioPeak) * mChannelCount;
    // A size that the header cannot hold would make a file that lies about itself.
    if (dataSize > UINT32_MAX || inExtraBlock.size() > UINT32_MAX)
        return noxcore::kResultFileWriteFailed;

    ZEP::File file;
    Result result = file.Create(inPath, ZEP::FileAccessFlags::kReadWrite, ZEP::FileShareModeFlags::kExclusive,
                                ZEP::FileCreateDispositionFlags::kCreateNew, ZEP::FileAttributesFlags::kNormal);
    if (Failed(result))
        return result;
    const PeakFileHeader header{.magic = kPeakFileMagic,
                                .version = kPeakFileVersionCurrent,
                                .channelCount = static_cast<std::uint32_t>(mChannelCount),
                                .sampleRate = EncodeSampleRate(mFrameRate),
                                .streamIndex = static_cast<std::uint32_t>(mStreamIndex),
                                .identity = mIdentity.GuidToBytes(),
                                .instanceHash = GetInstanceStringHash(mInstanceString).GuidToBytes(),
                                .extraSize = static_cast<std::uint32_t>(inExtraBlock.size()),
                                .completeFlag = kPeakFileCompleteFlag,
                                .dataSize = static_cast<std::uint32_t>(dataSize)};
    result = WriteAll(file, &header, sizeof header);
    for (const PeakEntries& entries : mEntries)
        if (Succeeded(result))
            result = WriteAll(file, entries.data(), mEntryCount * sizeof(AR::AudioPeak));
    if (Succeeded(result) && !inExtraBlock.empty())
        result = WriteAll(file, inExtraBlock.data(), inExtraBlock.size());
    if (Succeeded(result))
        result = file.Flush();
    const Result closed = file.Close();
    return Failed(result) ? result : closed;
}

void AudioPeakFile::CommitAudio(const PeakFileExtraBlock& inExtraBlock)
{
    const RecursiveMutexLock lock(mMutex, kLockTagCommit);
    if (mEntries.empty() || mEntries[0].empty())
        return;
    mEntryCount = mEntries[0].size();
    for (const PeakEntries& entries : mEntries)
        mEntryCount = std::min<std::uint64_t>(mEntryCount, entries.size());

    // The whole file is written beside the path and renamed onto it: a kill, a full disk or a failed write
    // leaves the earlier file, never one that claims to be complete and is not.
    ClosePeakFile();
    const UTF16String temporary = MakeTemporaryPath(mPath);
    Result result = WriteCommittedFile(temporary, inExtraBlock);
    if (Succeeded(result))
        result = ZEP::File::Move(temporary, mPath);
    KnownPeakFiles::RemovePeakFileFromCache(mPath);
    if (Failed(result))
    {
        ZEP::File::Delete(temporary);
        mEntryCount = 0;
    }
    if (inExtraBlock.empty())
        EmptyEntries();
    ResetOpenEntries();

    bool newlyOpened = false;
    if (Succeeded(result) && Succeeded(OpenPeakFile(false, newlyOpened)))
        RegisterOpenFile(newlyOpened);
    else
        mEntryCount = 0;
}

bool AudioPeakFile::ReadPeakHeader(bool inKeepOpen, bool inLoadData, PeakFileHeaderInfo& outInfo,
                                   PeakFileExtraBlock& ioExtraBlock)
{
    const RecursiveMutexLock lock(mMutex, kLockTagReadHeader);
    bool newlyOpened = false;
    if (Failed(OpenPeakFile(false, newlyOpened)))
        return false;

    HeaderReading reading = ReadHeader(mFile, mChannelCount != 0);
    outInfo = reading.info;
    bool result = reading.valid;
    if (reading.valid)
        ioExtraBlock = std::move(reading.extraBlock);
    if (reading.valid && inLoadData)
    {
        result = reading.info.complete;
        if (result && (reading.info.channelCount != mChannelCount || mChannelCount == 0))
        {
            // Made for another layout: its data cannot be laid over this object's channels.
            mEntryCount = 0;
            EmptyEntries();
        }
        else if (result)
        {
            mEntryCount = reading.dataSize / (mChannelCount * sizeof(AR::AudioPeak));
            if (ioExtraBlock.empty())
                EmptyEntries();
            else
            {
                // The size was checked against the file, so these allocations are bounded by what is on disk.
                result = Succeeded(mFile.SetFilePointer(kPeakFileHeaderSize, ZEP::FileSeekMethod::kFromBeginning));
                for (PeakEntries& entries : mEntries)
                {
                    std::uint64_t got = 0;
                    entries.resize(mEntryCount);
                    const std::uint64_t size = mEntryCount * sizeof(AR::AudioPeak);
                    result = result && Succeeded(mFile.Read(entries.data(), size, got)) && got == size;
                }
                if (!result)
                {
                    mEntryCount = 0;
                    EmptyEntries();
                }
            }
        }
    }
    if (inKeepOpen && result)
        RegisterOpenFile(newlyOpened);
    else
        ClosePeakFile();
    return result;
}

bool AudioPeakFile::InternalValidateExistingPeakFile(bool inKeepOpen, PeakFileExtraBlock& ioExtraBlock)
{
    const RecursiveMutexLock lock(mMutex, kLockTagValidate);
    PeakFileHeaderInfo info;
    if (!ReadPeakHeader(inKeepOpen, true, info, ioExtraBlock))
        return false;
    // The stream index is compared as stored: its low 32 bits.
    if (info.channelCount == mChannelCount && info.frameRate == mFrameRate &&
        info.streamIndex == static_cast<std::uint32_t>(mStreamIndex) && info.identity == mIdentity)
        return true;
    // Another stream's peaks: none of what was read may be shown as this one's.
    mEntryCount = 0;
    EmptyEntries();
    ioExtraBlock.clear();
    return false;
}

bool AudioPeakFile::ValidateAndOpen(PeakFileExtraBlock& ioExtraBlock)
{
    return InternalValidateExistingPeakFile(true, ioExtraBlock);
}

bool AudioPeakFile::IsValid()
{
    PeakFileExtraBlock scratch;
    return InternalValidateExistingPeakFile(false, scratch);
}

bool AudioPeakFile::ReadPeakHeaderFromPath(const UTF16String& inPath, PeakFileHeaderInfo& outInfo)
{
    ZEP::File file;
    if (Failed(file.Create(inPath, ZEP::FileAccessFlags::kRead, ZEP::FileShareModeFlags::kShareReadWrite,
                           ZEP::FileCreateDispositionFlags::kOpenExisting, ZEP::FileAttributesFlags::kNormal)))
        return false;
    const HeaderReading reading = ReadHeader(file, false);
    outInfo = reading.info;
    return reading.valid;
}

void AudioPeakFile::Delete()
{
    const RecursiveMutexLock lock(mMutex, kLockTagClear);
    ClosePeakFile();
    ZEP::File::Delete(mPath);
    KnownPeakFiles::RemovePeakFileFromCache(mPath);
    Clear();
    EmptyEntries(); // with no file, nothing will be added again
}

noxcore::Result AudioPeakFile::CopyTo(const UTF16String& inDestination, const noxcore::utility::Guid& inNewIdentity)
{
    const RecursiveMutexLock lock(mMutex, kLockTagOpen);
    ClosePeakFile();
    const Result copied = ZEP::File::Copy(mPath, inDestination);
    KnownPeakFiles::RemovePeakFileFromCache(inDestination);
    if (Failed(copied))
        return kResultPeakFileCopyFailed;
    if (inNewIdentity.IsNull())
        return noxcore::kResultSuccess;
    ZEP::File copy;
    const Result opened =
        copy.Create(inDestination, ZEP::FileAccessFlags::kReadWrite, ZEP::FileShareModeFlags::kShareReadWrite,
                    ZEP::FileCreateDispositionFlags::kOpenExisting, ZEP::FileAttributesFlags::kNormal);
    return Failed(opened) ? opened : StampIdentity(copy, inNewIdentity);
}

noxcore::Result AudioPeakFile::UpdatePeakFileGuid(const noxcore::utility::Guid& inIdentity)
{
    const RecursiveMutexLock lock(mMutex, kLockTagOpen);
    bool newlyOpened = false;
    const Result opened = OpenPeakFile(false, newlyOpened);
    if (Failed(opened))
        return opened;
    const Result result = StampIdentity(mFile, inIdentity);
    KnownPeakFiles::RemovePeakFileFromCache(mPath);
    RegisterOpenFile(newlyOpened);
    return result;
}

noxcore::utility::Guid AudioPeakFile::GetInstanceStringHash(const UTF16String& inInstanceString)
{
    ZEP::MixHash hash;
    hash.MixInText(kInstanceStringHashSeed);
    hash.MixInUTF16(inInstanceString);
    return ZEP::MixHashToGuid(hash);
}
} // namespace ML
