#pragma once
// The persistent index behind the media-cache path service: which cache file was registered for which media
// state, stream and key. It lives in one ".ims" file (laid out in Docs/FileFormats.md) that every process of the
// user shares.
//
// The file is a journal. A registration appends one checksummed record under an exclusive lock of the file, so the
// cost of registering does not grow with the index; a look-up takes a shared lock and reads only the records that
// were appended since this object last looked. When the journal has grown to more than twice what its live records
// need, the writer that notices rewrites it beside itself, without superseded records and without records of files
// that are gone, and renames it into place; other processes see the new file and read it afresh.
//
// Damage never stops the index: a file whose header is wrong counts as empty and is replaced at the next
// registration; reading stops at the first record that is torn or fails its checksum, and the next registration
// cuts the file there before it appends.
//
// Any thread may call; one mutex serialises the calls of one object, and file locks those of several objects and
// processes. Nothing is kept open between calls, so a process that forks shares no lock with its child.
#include "Core/Export.h"
#include "Core/Guid.h"
#include "Core/Result.h"
#include "Core/Text.h"
#include "MediaLayer/MediaCachePathService.h"

#include <compare>
#include <cstdint>
#include <map>
#include <mutex>

namespace ML
{
/// What one cache file was made for.
struct MediaCacheFileKey
{
    noxcore::utility::Guid documentID;
    noxcore::utility::Guid contentStateID;
    std::uint64_t streamIndex = 0;
    UTF16String key; // the kind of file, and what sets it apart: "cfa48000", "pek48000", "ccxml"

    auto operator<=>(const MediaCacheFileKey&) const = default; // NOLINT(modernize-use-nullptr): no pointer
};

class NOX_PLATFORM_API MediaCachePathIndex
{
public:
    /// The index kept in the file at inPath; nothing is read or made until the first call.
    explicit MediaCachePathIndex(UTF16String inPath);
    MediaCachePathIndex(const MediaCachePathIndex&) = delete;
    MediaCachePathIndex& operator=(const MediaCachePathIndex&) = delete;

    const UTF16String& GetPath() const { return mPath; }

    /// The file last registered for inKey, by any process; kResultCacheFileNotRegistered when there is none.
    /// Whether the file still exists is not looked at.
    noxcore::Result Find(const MediaCacheFileKey& inKey, UTF16String& outFilePath);
    /// Records inFilePath as the file for inKey, in place of an earlier one. Registering what is registered
    /// already writes nothing. A failure to write leaves the index as it was.
    noxcore::Result Register(const MediaCacheFileKey& inKey, const UTF16String& inMediaPath,
                             const UTF16String& inFilePath);

private:
    struct Entry
    {
        UTF16String filePath;
        UTF16String mediaPath;
        std::uint64_t recordBytes = 0; // what its record takes in the file
    };
    /// Which file the entries were read from: a rename puts a new one in place under the same name, and the
    /// system may give it the number of a file deleted earlier, so the header's serial tells them apart too.
    struct FileIdentity
    {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::uint64_t serial = 0;
        bool operator==(const FileIdentity&) const = default;
    };
    class LockedFile;

    void ForgetEntries();
    /// Applies the records appended since the last call; a failure only when the file could not be read.
    noxcore::Result ReadNewRecords(const LockedFile& inFile);
    void ApplyRecord(MediaCacheFileKey inKey, Entry inEntry);
    bool ShouldCompact() const;
    /// Replaces the file by one that holds inEntries, dropping those whose files are gone except inKeep.
    noxcore::Result Rewrite(std::map<MediaCacheFileKey, Entry> inEntries, const MediaCacheFileKey& inKeep);

    const UTF16String mPath;
    std::mutex mMutex;
    std::map<MediaCacheFileKey, Entry> mEntries; // guarded by mMutex
    FileIdentity mIdentity;                      // guarded by mMutex
    std::uint64_t mReadEnd = 0;   // guarded by mMutex: end of the last record applied; 0 without a valid header
    std::uint64_t mLiveBytes = 0; // guarded by mMutex: what the records of mEntries take
};
} // namespace ML
