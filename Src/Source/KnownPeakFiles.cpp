/*
 * Remembers what each examined peak file was made for, so that asking about the same path again
 * need not open its header. One mutex guards two maps: from path to record, and from lookup key to
 * path, where the key is a hash over content state, channel count, frame rate and stream index.
 * Both match questions go through one examination, which fills the maps. The search by content
 * state reads the key map alone, so it finds a file only after that file has been examined.
 * Removing a path or shutting down takes entries out again.
 */
#include "ML/Inc/Importer/KnownPeakFiles.h"

#include "Core/RecursiveMutex.h"
#include "Foundation/ClassFactory.h"
#include "Foundation/MixHash.h"
#include "Foundation/PathUtils.h"
#include "ML/Inc/Importer/AudioPeakFile.h"
#include "MediaLayer/MediaCachePathService.h"
#include "Source/AudioBlocks.h"

#include <map>
#include <string_view>

namespace ML
{
namespace
{
using noxcore::threads::RecursiveMutexLock;
using noxcore::utility::Guid;
using noxmediatypes::FrameRate;

constexpr const char* kLockTagExamine = "KnownPeakFiles::DoesPeakFileMatchOriginal";
constexpr const char* kLockTagFind = "KnownPeakFiles::FindPathByContentStateID";
constexpr const char* kLockTagRemove = "KnownPeakFiles::RemovePeakFileFromCache";
constexpr const char* kLockTagShutdown = "KnownPeakFiles::Shutdown";

constexpr std::string_view kLookupKeySeed = "Peak lookup guid";
constexpr std::u16string_view kCacheKeyPrefix = u"pek";

/// What was found when a path was first examined.
struct PeakFileRecord
{
    bool unreadable = false; // the header could not be read, or was not valid
    Guid instanceHash;       // AudioPeakFile::GetInstanceStringHash of the instance string it was made for
    // Leads from a record back to its entry in mPathByKey when the path is removed.
    Guid lookupKey;          // the stream it was made for
    std::uint32_t channelCount = 0;
    FrameRate frameRate;
    std::uint64_t streamIndex = 0;
};

// A readable file has an entry in both maps when it is first recorded, an unreadable one only in
// mRecordByPath. Several paths may carry the same key; the key map then names the path entered
// last.
struct Registry
{
    noxcore::threads::RecursiveMutex mMutex;
    std::map<Guid, UTF16String> mPathByKey;              // guarded by mMutex; readable files only
    std::map<UTF16String, PeakFileRecord> mRecordByPath; // guarded by mMutex
};

/// Never destroyed: peak files may forget their paths from destructors that run while the process ends.
Registry& State()
{
    // The language makes the first initialization of a local static thread-safe, so the first
    // callers may race here.
    static Registry& sRegistry = *new Registry;
    return sRegistry;
}

// Both answers of one examination. Each public question reads one of them and passes empty values
// for what only the other needs.
struct Examination
{
    bool matches = false;
    bool instanceMatches = false;
};

bool InstanceMatches(const PeakFileRecord& inRecord, const UTF16String& inInstanceString, std::uint32_t inChannelCount,
                     FrameRate inFrameRate, std::uint64_t inStreamIndex)
{
    // An unreadable file counts as matching the instance string, while it never matches by key.
    if (inRecord.unreadable)
        return true;
    if (inInstanceString.empty())
        return false;
    return AudioPeakFile::GetInstanceStringHash(inInstanceString) == inRecord.instanceHash &&
           inRecord.channelCount == inChannelCount && inRecord.frameRate == inFrameRate &&
           inRecord.streamIndex == inStreamIndex;
}

/// True when the media-cache path service has inPath registered for the stream. A class factory without the
/// service answers as a service that knows nothing: the header decides.
bool IsRegisteredPath(const UTF16String& inPath, const Guid& inDocumentID, const Guid& inContentStateID,
                      std::uint64_t inStreamIndex, FrameRate inFrameRate)
{
    const auto service = ZEP::CreateClassInstanceRef<IMediaCachePathService>(kMediaCachePathServiceClassID);
    if (!service)
        return false;
    UTF16String registered;
    return noxcore::Succeeded(service->GetCachePath(inDocumentID, inContentStateID, inStreamIndex,
                                                    KnownPeakFiles::GetCacheKey(inFrameRate), registered)) &&
           registered == inPath;
}

Examination Examine(const UTF16String& inPath, std::uint32_t inChannelCount, FrameRate inFrameRate,
                    std::uint64_t inStreamIndex, const Guid& inDocumentID, const Guid& inContentStateID,
                    const UTF16String& inInstanceString)
{
    // A path that is gone loses its record here, so a file created later under the same name is
    // examined afresh and not judged by the old header.
    if (!ZEP::PathUtils::ExistsOnDisk(inPath))
    {
        KnownPeakFiles::RemovePeakFileFromCache(inPath);
        return {};
    }
    const Guid key = KnownPeakFiles::GetLookupKey(inContentStateID, inChannelCount, inFrameRate, inStreamIndex);
    Registry& registry = State();
    {
        // Held for the map lookups only; the scope ends before the path service or the disk is
        // asked.
        const RecursiveMutexLock lock(registry.mMutex, kLockTagExamine);
        const auto known = registry.mRecordByPath.find(inPath);
        if (known != registry.mRecordByPath.end())
        {
            const PeakFileRecord& record = known->second;
            if (record.unreadable)
                return {.matches = false, .instanceMatches = true};
            // The key must lead to this very path. Once a later file of the same stream has taken
            // over the key, this path no longer matches.
            const auto byKey = registry.mPathByKey.find(key);
            return {.matches = byKey != registry.mPathByKey.end() && byKey->second == inPath,
                    .instanceMatches =
                        !inInstanceString.empty() &&
                        InstanceMatches(record, inInstanceString, inChannelCount, inFrameRate, inStreamIndex)};
        }
    }

    // The slow part runs without the lock; another thread may examine the same path meanwhile.
    PeakFileRecord record;
    Examination answer;
    if (IsRegisteredPath(inPath, inDocumentID, inContentStateID, inStreamIndex, inFrameRate))
    {
        // The path service already ties this path to the stream, so the record is filled from the
        // caller's values and the header is not opened.
        record = {.unreadable = false,
                  .instanceHash = AudioPeakFile::GetInstanceStringHash(inInstanceString),
                  .lookupKey = key,
                  .channelCount = inChannelCount,
                  .frameRate = inFrameRate,
                  .streamIndex = inStreamIndex};
        answer.matches = true;
    }
    else
    {
        PeakFileHeaderInfo header;
        record.unreadable = !AudioPeakFile::ReadPeakHeaderFromPath(inPath, header);
        record.instanceHash = header.instanceHash;
        record.channelCount = header.channelCount;
        record.frameRate = header.frameRate;
        record.streamIndex = header.streamIndex;
        // The key comes from the header's own values, not from the question. A stereo file asked
        // about as mono gives a different key and no match, yet it is entered under its stereo
        // key, where a later search for the stereo stream finds it.
        record.lookupKey =
            KnownPeakFiles::GetLookupKey(header.identity, header.channelCount, header.frameRate, header.streamIndex);
        answer.matches = !record.unreadable && record.lookupKey == key;
        answer.instanceMatches =
            record.unreadable || (!inInstanceString.empty() && InstanceMatches(record, inInstanceString, inChannelCount,
                                                                               inFrameRate, inStreamIndex));
    }

    const RecursiveMutexLock lock(registry.mMutex, kLockTagExamine);
    // A record that another thread entered meanwhile stays.
    if (registry.mRecordByPath.emplace(inPath, record).second && !record.unreadable)
        registry.mPathByKey[record.lookupKey] = inPath;
    // This is the calling thread's own finding, even when another thread's record was the one
    // kept.
    return answer;
}
} // namespace

// Nothing to prepare: the registry comes into being at its first use.
void KnownPeakFiles::Initialize() {}

// Empties the maps but keeps the registry, so later calls still work and simply examine their
// files again.
void KnownPeakFiles::Shutdown()
{
    Registry& registry = State();
    const RecursiveMutexLock lock(registry.mMutex, kLockTagShutdown);
    registry.mPathByKey.clear();
    registry.mRecordByPath.clear();
}

bool KnownPeakFiles::DoesPeakFileMatchOriginal(const UTF16String& inPath, std::uint32_t inChannelCount,
                                               FrameRate inFrameRate, std::uint64_t inStreamIndex,
                                               const Guid& inDocumentID, const Guid& inContentStateID)
{
    return Examine(inPath, inChannelCount, inFrameRate, inStreamIndex, inDocumentID, inContentStateID, {}).matches;
}

// Shares its records with DoesPeakFileMatchOriginal: a path examined through one of them is
// answered from memory by the other.
bool KnownPeakFiles::DoesPeakFileMatchInstanceString(const UTF16String& inPath, std::uint32_t inChannelCount,
                                                     FrameRate inFrameRate, std::uint64_t inStreamIndex,
                                                     const UTF16String& inInstanceString)
{
    return Examine(inPath, inChannelCount, inFrameRate, inStreamIndex, {}, {}, inInstanceString).instanceMatches;
}

UTF16String KnownPeakFiles::FindPathByContentStateID(std::uint32_t inChannelCount, FrameRate inFrameRate,
                                                     std::uint64_t inStreamIndex, const Guid& inContentStateID)
{
    const Guid key = GetLookupKey(inContentStateID, inChannelCount, inFrameRate, inStreamIndex);
    UTF16String path;
    {
        // The path is copied out under the lock, so that the disk is asked after the lock has been
        // let go.
        Registry& registry = State();
        const RecursiveMutexLock lock(registry.mMutex, kLockTagFind);
        const auto found = registry.mPathByKey.find(key);
        if (found != registry.mPathByKey.end())
            path = found->second;
    }
    // A file that has gone is not answered; its entry stays until the path is examined or forgotten.
    if (!path.empty() && !ZEP::PathUtils::ExistsOnDisk(path))
        path.clear();
    return path;
}

// Reads the header on each call and neither uses nor fills the records. outIdentity is written
// even when the read fails, so it means something only when the result is true.
bool KnownPeakFiles::GetPeakFileInfo(const UTF16String& inPath, Guid& outIdentity)
{
    PeakFileHeaderInfo header;
    const bool valid = AudioPeakFile::ReadPeakHeaderFromPath(inPath, header);
    outIdentity = header.identity;
    return valid;
}

void KnownPeakFiles::RemovePeakFileFromCache(const UTF16String& inPath)
{
    Registry& registry = State();
    const RecursiveMutexLock lock(registry.mMutex, kLockTagRemove);
    const auto known = registry.mRecordByPath.find(inPath);
    if (known == registry.mRecordByPath.end())
        return;
    // Copied before the erase, which destroys the record that holds it.
    const Guid key = known->second.lookupKey;
    registry.mRecordByPath.erase(known);
    // Only this path's entry goes: a later file of the same stream keeps its own.
    const auto byKey = registry.mPathByKey.find(key);
    if (byKey != registry.mPathByKey.end() && byKey->second == inPath)
        registry.mPathByKey.erase(byKey);
}

// A rate of 48000 samples per second gives "pek48000". Only the whole number enters, so rates that
// share it share the cache key.
UTF16String KnownPeakFiles::GetCacheKey(FrameRate inFrameRate)
{
    return UTF16String(kCacheKeyPrefix) + noxcore::utility::FormatUnsigned(WholeSamplesPerSecond(inFrameRate));
}

// Keys made from a header and keys made from a caller's values both come from here, which is what
// makes them comparable. The values are mixed in a fixed order, and a change to the order or the
// seed changes every key.
Guid KnownPeakFiles::GetLookupKey(const Guid& inContentStateID, std::uint32_t inChannelCount, FrameRate inFrameRate,
                                  std::uint64_t inStreamIndex)
{
    ZEP::MixHash hash;
    hash.MixInText(kLookupKeySeed);
    hash.MixInGuid(inContentStateID);
    hash.MixInValue(inChannelCount);
    hash.MixInValue(inFrameRate.GetTicksPerFrame());
    hash.MixInValue(inStreamIndex);
    return ZEP::MixHashToGuid(hash);
}
} // namespace ML
