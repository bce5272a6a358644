#include "MediaLayer/MediaCachePathIndex.h"

#include "Core/GeneralResults.h"
#include "Foundation/File.h"
#include "Foundation/PathUtils.h"

#include <xxhash.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <random>
#include <utility>
#include <vector>

namespace ML
{
using noxcore::Result;

namespace
{
static_assert(std::endian::native == std::endian::little, "the index file is stored little-endian");

// The file's layout; Docs/FileFormats.md describes it for readers of the file.
#pragma pack(push, 1)
struct IndexFileHeader
{
    std::array<char, 8> signature;
    std::uint32_t version;
    std::uint32_t headerBytes;
    std::uint64_t serial; // chosen anew for each file made, so that readers notice a replaced file
};
static_assert(sizeof(IndexFileHeader) == 24);
static_assert(offsetof(IndexFileHeader, version) == 8 && offsetof(IndexFileHeader, headerBytes) == 12 &&
              offsetof(IndexFileHeader, serial) == 16);

struct RecordHeader
{
    std::uint32_t marker;
    std::uint32_t bodyBytes; // the body that follows: an EntryHead and its three texts
    std::uint64_t checksum;  // XXH3-64, seed 0, of the body
};
static_assert(sizeof(RecordHeader) == 16);
static_assert(offsetof(RecordHeader, bodyBytes) == 4 && offsetof(RecordHeader, checksum) == 8);

struct EntryHead
{
    std::array<std::uint8_t, 16> documentID;     // GuidToBytes
    std::array<std::uint8_t, 16> contentStateID; // GuidToBytes
    std::uint64_t streamIndex;
    std::uint16_t keyBytes; // then the key, the file path and the media path, UTF-8, in this order
    std::uint16_t filePathBytes;
    std::uint16_t mediaPathBytes;
    std::uint16_t reserved; // written as 0, not looked at
};
static_assert(sizeof(EntryHead) == 48);
static_assert(offsetof(EntryHead, contentStateID) == 16 && offsetof(EntryHead, streamIndex) == 32 &&
              offsetof(EntryHead, keyBytes) == 40 && offsetof(EntryHead, filePathBytes) == 42 &&
              offsetof(EntryHead, mediaPathBytes) == 44 && offsetof(EntryHead, reserved) == 46);
#pragma pack(pop)

constexpr std::array<char, 8> kSignature = {'I', 'H', 'C', 'P', 'A', 'T', 'H', 'S'};
constexpr std::uint32_t kVersion = 1;
constexpr std::uint32_t kRecordMarker = 0x31474552; // "REG1"

constexpr std::uint64_t kMaximumBodyBytes = sizeof(EntryHead) + kMaximumCacheKeyBytes + 2 * kMaximumCachePathBytes;
/// A file beyond this is not an index of ours: it is ignored rather than read into memory.
constexpr std::uint64_t kMaximumIndexBytes = std::uint64_t{64} << 20;
/// Below this the journal is never compacted: rewriting a small file saves nothing.
constexpr std::uint64_t kCompactionMinimumBytes = std::uint64_t{64} * 1024;
/// Tries at opening a file that a compaction keeps replacing under the opener.
constexpr int kOpenAttempts = 16;

/// A descriptor, closed when the holder goes; closing drops its lock.
class Descriptor
{
public:
    explicit Descriptor(int inHandle = -1) : mHandle(inHandle) {}
    ~Descriptor()
    {
        if (mHandle >= 0)
            ::close(mHandle);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& inOther) noexcept : mHandle(std::exchange(inOther.mHandle, -1)) {}
    Descriptor& operator=(Descriptor&& inOther) noexcept
    {
        std::swap(mHandle, inOther.mHandle);
        return *this;
    }

    int Get() const { return mHandle; }

private:
    int mHandle;
};

/// Reads exactly inSize bytes at inOffset.
bool ReadAt(int inHandle, void* outData, std::size_t inSize, std::uint64_t inOffset)
{
    auto* at = static_cast<std::uint8_t*>(outData);
    while (inSize > 0)
    {
        const ssize_t got = ::pread(inHandle, at, inSize, static_cast<off_t>(inOffset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        at += got;
        inSize -= static_cast<std::size_t>(got);
        inOffset += static_cast<std::uint64_t>(got);
    }
    return true;
}

/// The header of a new file: its serial is unlike that of any file made before, here or in another process.
IndexFileHeader NewHeader()
{
    static std::atomic<std::uint64_t> sMade{0};
    const struct
    {
        std::int64_t time;
        std::int64_t process;
        std::uint64_t made;
        std::uint64_t random;
    } seed{std::chrono::steady_clock::now().time_since_epoch().count() ^
               std::chrono::system_clock::now().time_since_epoch().count(),
           ::getpid(), sMade.fetch_add(1), std::random_device()()};
    std::uint64_t serial = XXH3_64bits(&seed, sizeof seed);
    return {.signature = kSignature,
            .version = kVersion,
            .headerBytes = sizeof(IndexFileHeader),
            .serial = serial == 0 ? 1 : serial};
}

/// Cuts the file to inSize bytes.
bool CutAt(int inHandle, std::uint64_t inSize)
{
    return ::ftruncate(inHandle, static_cast<off_t>(inSize)) == 0;
}

/// Writes all of inBytes at inOffset.
bool WriteAt(int inHandle, const std::vector<std::uint8_t>& inBytes, std::uint64_t inOffset)
{
    const std::uint8_t* at = inBytes.data();
    std::size_t left = inBytes.size();
    while (left > 0)
    {
        const ssize_t put = ::pwrite(inHandle, at, left, static_cast<off_t>(inOffset));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        at += put;
        left -= static_cast<std::size_t>(put);
        inOffset += static_cast<std::uint64_t>(put);
    }
    return true;
}

template <class T>
void AppendRecord(std::vector<std::uint8_t>& ioBytes, const T& inRecord)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&inRecord);
    ioBytes.insert(ioBytes.end(), bytes, bytes + sizeof inRecord);
}

void AppendText(std::vector<std::uint8_t>& ioBytes, const UTF8String& inText)
{
    ioBytes.insert(ioBytes.end(), inText.begin(), inText.end());
}

/// The UTF-8 of an entry's texts; empty when one is beyond its limit.
struct EncodedTexts
{
    UTF8String key;
    UTF8String filePath;
    UTF8String mediaPath;

    bool FitsLimits() const
    {
        return key.size() <= kMaximumCacheKeyBytes && filePath.size() <= kMaximumCachePathBytes &&
               mediaPath.size() <= kMaximumCachePathBytes;
    }
};

EncodedTexts EncodeTexts(const MediaCacheFileKey& inKey, const UTF16String& inFilePath, const UTF16String& inMediaPath)
{
    using noxcore::utility::UTF16to8;
    return {UTF16to8(inKey.key), UTF16to8(inFilePath), UTF16to8(inMediaPath)};
}

/// One whole record: its header, then its body. The texts must fit their limits.
void AppendEntryRecord(std::vector<std::uint8_t>& ioBytes, const MediaCacheFileKey& inKey, const EncodedTexts& inTexts)
{
    std::vector<std::uint8_t> body;
    body.reserve(sizeof(EntryHead) + inTexts.key.size() + inTexts.filePath.size() + inTexts.mediaPath.size());
    AppendRecord(body, EntryHead{.documentID = inKey.documentID.GuidToBytes(),
                                 .contentStateID = inKey.contentStateID.GuidToBytes(),
                                 .streamIndex = inKey.streamIndex,
                                 .keyBytes = static_cast<std::uint16_t>(inTexts.key.size()),
                                 .filePathBytes = static_cast<std::uint16_t>(inTexts.filePath.size()),
                                 .mediaPathBytes = static_cast<std::uint16_t>(inTexts.mediaPath.size()),
                                 .reserved = 0});
    AppendText(body, inTexts.key);
    AppendText(body, inTexts.filePath);
    AppendText(body, inTexts.mediaPath);
    AppendRecord(ioBytes, RecordHeader{.marker = kRecordMarker,
                                       .bodyBytes = static_cast<std::uint32_t>(body.size()),
                                       .checksum = XXH3_64bits(body.data(), body.size())});
    ioBytes.insert(ioBytes.end(), body.begin(), body.end());
}
} // namespace

/// The index file, open and locked: shared for reading, exclusive for writing. The lock goes with the object.
class MediaCachePathIndex::LockedFile
{
public:
    enum class Purpose
    {
        Read,
        Write,
    };

    /// kResultFileNotFound when there is no index to read.
    Result Open(const UTF16String& inPath, Purpose inPurpose)
    {
        const UTF8String path = noxcore::utility::UTF16to8(inPath);
        const bool writing = inPurpose == Purpose::Write;
        for (int attempt = 0; attempt < kOpenAttempts; ++attempt)
        {
            Descriptor handle(
                ::open(path.c_str(), writing ? O_RDWR | O_CREAT | O_CLOEXEC : O_RDONLY | O_CLOEXEC, 0666));
            if (handle.Get() < 0)
                return errno == ENOENT   ? noxcore::kResultFileNotFound
                       : errno == EACCES ? noxcore::kResultFileAccessDenied
                                         : noxcore::kResultFileOpenFailed;
            while (::flock(handle.Get(), writing ? LOCK_EX : LOCK_SH) != 0)
                if (errno != EINTR)
                    return noxcore::kResultFileOpenFailed;
            struct stat opened = {};
            struct stat named = {};
            if (::fstat(handle.Get(), &opened) != 0 || !S_ISREG(opened.st_mode))
                return noxcore::kResultFileOpenFailed;
            // A compaction may have renamed a new file onto the name between the open and the lock: the lock then
            // guards a file that nobody reads any more, and the new one must be opened instead.
            if (::stat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            {
                mHandle = std::move(handle);
                mIdentity = {.device = static_cast<std::uint64_t>(opened.st_dev),
                             .inode = static_cast<std::uint64_t>(opened.st_ino)};
                mSize = static_cast<std::uint64_t>(opened.st_size);
                return noxcore::kResultSuccess;
            }
        }
        return noxcore::kResultBusy;
    }

    int Handle() const { return mHandle.Get(); }
    /// The device and inode; the serial is the header's business.
    const FileIdentity& Identity() const { return mIdentity; }
    std::uint64_t Size() const { return mSize; }

private:
    Descriptor mHandle;
    FileIdentity mIdentity;
    std::uint64_t mSize = 0;
};

MediaCachePathIndex::MediaCachePathIndex(UTF16String inPath) : mPath(std::move(inPath)) {}

Result MediaCachePathIndex::Find(const MediaCacheFileKey& inKey, UTF16String& outFilePath)
{
    std::lock_guard lock(mMutex);
    LockedFile file;
    const Result opened = file.Open(mPath, LockedFile::Purpose::Read);
    if (opened == noxcore::kResultFileNotFound)
        ForgetEntries(); // the index was deleted, and with it every registration
    else if (noxcore::Succeeded(opened))
        ReadNewRecords(file);
    // An index that cannot be read now leaves what was read before: the callers check what they are given.

    const auto found = mEntries.find(inKey);
    if (found == mEntries.end())
        return kResultCacheFileNotRegistered;
    outFilePath = found->second.filePath;
    return noxcore::kResultSuccess;
}

Result MediaCachePathIndex::Register(const MediaCacheFileKey& inKey, const UTF16String& inMediaPath,
                                     const UTF16String& inFilePath)
{
    const EncodedTexts texts = EncodeTexts(inKey, inFilePath, inMediaPath);
    if (!texts.FitsLimits())
        return noxcore::kResultInvalidArgument;
    std::vector<std::uint8_t> record;
    AppendEntryRecord(record, inKey, texts);

    std::lock_guard lock(mMutex);
    const Result folder = ZEP::PathUtils::PreparePathForWrite(ZEP::PathUtils::GetFullDirectoryPart(mPath));
    if (noxcore::Failed(folder))
        return folder;
    LockedFile file;
    const Result opened = file.Open(mPath, LockedFile::Purpose::Write);
    if (noxcore::Failed(opened))
        return opened;
    // What lies past the records read is cut away below, so they must all have been read.
    const Result read = ReadNewRecords(file);
    if (noxcore::Failed(read))
        return read;

    const auto found = mEntries.find(inKey);
    if (found != mEntries.end() && found->second.filePath == inFilePath && found->second.mediaPath == inMediaPath)
        return noxcore::kResultSuccess;
    Entry entry{.filePath = inFilePath, .mediaPath = inMediaPath, .recordBytes = record.size()};

    if (mReadEnd == 0 && file.Size() > 0)
    {
        // The header is damaged, so nothing of the file can be trusted: a new file replaces it.
        std::map<MediaCacheFileKey, Entry> entries;
        entries.emplace(inKey, std::move(entry));
        return Rewrite(std::move(entries), inKey);
    }
    // A new file starts with its header.
    const std::uint64_t appendAt = mReadEnd;
    std::uint64_t newSerial = 0;
    if (appendAt == 0)
    {
        const IndexFileHeader header = NewHeader();
        newSerial = header.serial;
        record.insert(record.begin(), reinterpret_cast<const std::uint8_t*>(&header),
                      reinterpret_cast<const std::uint8_t*>(&header) + sizeof header);
    }
    // Whatever lies past the last good record is torn or damaged; new records must not follow it.
    if (file.Size() > appendAt && !CutAt(file.Handle(), appendAt))
        return noxcore::kResultFileWriteFailed;
    if (!WriteAt(file.Handle(), record, appendAt))
    {
        // Nothing half written may stay (a full disk, a failing write): it is cut away again.
        CutAt(file.Handle(), appendAt);
        return noxcore::kResultFileWriteFailed;
    }
    if (appendAt == 0)
        mIdentity = FileIdentity{.device = file.Identity().device, .inode = file.Identity().inode, .serial = newSerial};
    mReadEnd = appendAt + record.size();
    ApplyRecord(inKey, std::move(entry));

    // The journal is intact whether or not the compaction succeeds; a later writer tries again.
    if (ShouldCompact())
        Rewrite(mEntries, inKey);
    return noxcore::kResultSuccess;
}

void MediaCachePathIndex::ForgetEntries()
{
    mEntries.clear();
    mIdentity = {};
    mReadEnd = 0;
    mLiveBytes = 0;
}

Result MediaCachePathIndex::ReadNewRecords(const LockedFile& inFile)
{
    // An empty file, a damaged header or a file too large to be ours hold nothing.
    IndexFileHeader header{};
    if (inFile.Size() < sizeof header || inFile.Size() > kMaximumIndexBytes)
    {
        ForgetEntries();
        return noxcore::kResultSuccess;
    }
    if (!ReadAt(inFile.Handle(), &header, sizeof header, 0))
        return noxcore::kResultFileReadFailed;
    if (header.signature != kSignature || header.version != kVersion || header.headerBytes != sizeof header)
    {
        ForgetEntries();
        return noxcore::kResultSuccess;
    }
    // Another file (a compaction replaced it), or one cut shorter than what was read (damage cut away), is read
    // again from its start.
    const FileIdentity identity{
        .device = inFile.Identity().device, .inode = inFile.Identity().inode, .serial = header.serial};
    if (identity != mIdentity || inFile.Size() < mReadEnd)
    {
        ForgetEntries();
        mIdentity = identity;
        mReadEnd = sizeof header;
    }
    if (inFile.Size() <= mReadEnd)
        return noxcore::kResultSuccess;

    std::vector<std::uint8_t> tail(static_cast<std::size_t>(inFile.Size() - mReadEnd));
    if (!ReadAt(inFile.Handle(), tail.data(), tail.size(), mReadEnd))
        return noxcore::kResultFileReadFailed;
    std::size_t at = 0;
    while (tail.size() - at >= sizeof(RecordHeader))
    {
        RecordHeader header{};
        std::memcpy(&header, tail.data() + at, sizeof header);
        const std::size_t bodyAt = at + sizeof header;
        if (header.marker != kRecordMarker || header.bodyBytes < sizeof(EntryHead) ||
            header.bodyBytes > kMaximumBodyBytes || header.bodyBytes > tail.size() - bodyAt ||
            XXH3_64bits(tail.data() + bodyAt, header.bodyBytes) != header.checksum)
            break;
        EntryHead head{};
        std::memcpy(&head, tail.data() + bodyAt, sizeof head);
        if (sizeof head + std::size_t{head.keyBytes} + head.filePathBytes + head.mediaPathBytes != header.bodyBytes)
            break;

        const char* text = reinterpret_cast<const char*>(tail.data() + bodyAt + sizeof head);
        using noxcore::utility::UTF8to16;
        MediaCacheFileKey key{.documentID = noxcore::utility::Guid::FromBytes(head.documentID.data()),
                              .contentStateID = noxcore::utility::Guid::FromBytes(head.contentStateID.data()),
                              .streamIndex = head.streamIndex,
                              .key = UTF8to16({text, head.keyBytes})};
        text += head.keyBytes;
        Entry entry{.filePath = UTF8to16({text, head.filePathBytes}),
                    .mediaPath = UTF8to16({text + head.filePathBytes, head.mediaPathBytes}),
                    .recordBytes = sizeof header + header.bodyBytes};
        ApplyRecord(std::move(key), std::move(entry));
        at = bodyAt + header.bodyBytes;
        mReadEnd += sizeof header + header.bodyBytes;
    }
    return noxcore::kResultSuccess;
}

void MediaCachePathIndex::ApplyRecord(MediaCacheFileKey inKey, Entry inEntry)
{
    mLiveBytes += inEntry.recordBytes;
    const auto [at, added] = mEntries.try_emplace(std::move(inKey), std::move(inEntry));
    if (!added)
    {
        mLiveBytes -= at->second.recordBytes;
        at->second = std::move(inEntry);
    }
}

bool MediaCachePathIndex::ShouldCompact() const
{
    return mReadEnd > kCompactionMinimumBytes && mReadEnd > 2 * (sizeof(IndexFileHeader) + mLiveBytes);
}

Result MediaCachePathIndex::Rewrite(std::map<MediaCacheFileKey, Entry> inEntries, const MediaCacheFileKey& inKeep)
{
    // Runs under the exclusive lock of the file it replaces, so no record can be appended to that one meanwhile.
    std::vector<std::uint8_t> bytes;
    AppendRecord(bytes, NewHeader());
    for (auto entry = inEntries.begin(); entry != inEntries.end();)
    {
        // A file that is gone is not worth its entry: the rewrite is where entries of deleted files are dropped,
        // except the one just registered, whose file its writer may still be about to move into place.
        if (entry->first != inKeep && !ZEP::PathUtils::ExistsOnDisk(entry->second.filePath))
        {
            entry = inEntries.erase(entry);
            continue;
        }
        AppendEntryRecord(bytes, entry->first,
                          EncodeTexts(entry->first, entry->second.filePath, entry->second.mediaPath));
        ++entry;
    }
    const Result written = ZEP::File::WriteFileReplacing(mPath, bytes.data(), bytes.size());
    if (noxcore::Failed(written))
        return written;
    // The next call reads the new file from its start; by then another process may already have replaced it.
    ForgetEntries();
    return noxcore::kResultSuccess;
}
} // namespace ML
