/*
 * Turns service calls into look-ups and registrations on a journal index that instances in this
 * process share. The class factory calls the creation function, which works out the index path at
 * that moment, fetches or makes the one index object for it and hands it to a new service. The
 * service itself holds no other state: it screens the arguments, builds a key and passes the
 * index's result back. Registration with the factory has to come before the first instance is
 * requested.
 */
#include "MediaLayer/MediaCachePathService.h"

#include "Core/GeneralResults.h"
#include "Foundation/ClassFactory.h"
#include "Foundation/DirectoryRegistry.h"
#include "Foundation/PathUtils.h"
#include "MediaLayer/MediaCachePathIndex.h"

#include <map>
#include <memory>
#include <mutex>
#include <new>

namespace ML
{
namespace
{
/// One index object for each index file, kept for the process, so that each look-up reads only what was
/// appended since the last one.
std::shared_ptr<MediaCachePathIndex> IndexAt(const UTF16String& inPath)
{
    static std::mutex sMutex;
    static std::map<UTF16String, std::shared_ptr<MediaCachePathIndex>> sIndexes; // guarded by sMutex
    // Guards the map only; Find and Register run later, outside this lock, under the index's own
    // mutex.
    std::lock_guard lock(sMutex);
    std::shared_ptr<MediaCachePathIndex>& index = sIndexes[inPath];
    // Also true when an earlier make_shared threw and left an empty slot behind, so the next call
    // tries again.
    if (!index)
        index = std::make_shared<MediaCachePathIndex>(inPath);
    return index;
}

class MediaCachePathService final : public ZEP::Object<MediaCachePathService, IMediaCachePathService>
{
public:
    explicit MediaCachePathService(std::shared_ptr<MediaCachePathIndex> inIndex) : mIndex(std::move(inIndex)) {}

    noxcore::Result GetCachePath(const noxcore::utility::Guid& inDocumentID,
                                 const noxcore::utility::Guid& inContentStateID, std::uint64_t inStreamIndex,
                                 const UTF16String& inKey, UTF16String& outPath) override
    {
        // RegisterCacheFile refuses the same null state and empty key, so no entry could match;
        // answering here spares the file access and leaves outPath untouched.
        if (inContentStateID.IsNull() || inKey.empty())
            return kResultCacheFileNotRegistered;
        try
        {
            // Building the key copies inKey, which can itself run out of memory, so it stays
            // inside the try.
            return mIndex->Find({inDocumentID, inContentStateID, inStreamIndex, inKey}, outPath);
        }
        catch (const std::bad_alloc&)
        {
            return noxcore::kResultOutOfMemory;
        }
    }

    noxcore::Result RegisterCacheFile(const noxcore::utility::Guid& inDocumentID,
                                      const noxcore::utility::Guid& inContentStateID, const UTF16String& inMediaPath,
                                      std::uint64_t inStreamIndex, const UTF16String& inKey,
                                      const UTF16String& inFilePath, std::uint32_t inFlags) override
    {
        // A null document ID and an empty media path pass this check; only the content state must
        // be set to tell media apart.
        if (inContentStateID.IsNull() || inKey.empty() || inFilePath.empty() || inFlags != kCacheFileNoFlags)
            return noxcore::kResultInvalidArgument;
        try
        {
            return mIndex->Register({inDocumentID, inContentStateID, inStreamIndex, inKey}, inMediaPath, inFilePath);
        }
        catch (const std::bad_alloc&)
        {
            return noxcore::kResultOutOfMemory;
        }
    }

    // The index records where files are, not what is in them: whoever reads a cache file checks its content
    // itself, so a file that changed in place needs no change here.
    void NoteCacheFilesChanged(const noxcore::utility::Guid&, const noxcore::utility::Guid&) override {}

private:
    const std::shared_ptr<MediaCachePathIndex> mIndex;
};

void CreateMediaCachePathServiceClassInstance(ZEP::InterfaceRef<ZEP::ZEPUnknown>& outInstance)
{
    // The path is worked out anew for each instance: a changed cache folder gives later instances
    // another index, while existing ones keep theirs.
    outInstance = ZEP::InterfaceRef<ZEP::ZEPUnknown>(
        ZEP::MakeObject<MediaCachePathService>(IndexAt(GetMediaCachePathIndexPath())));
}
} // namespace

void RegisterMediaCachePathServiceClass()
{
    ZEP::ClassFactory::RegisterZEPClass(kMediaCachePathServiceClassID, "kMediaCachePathServiceClassID",
                                        "ML::MediaCachePathService", ZEP::ZEPGetClassCategories,
                                        CreateMediaCachePathServiceClassInstance);
}

UTF16String GetMediaCachePathIndexPath()
{
    const UTF16String cache = ZEP::DirectoryRegistry::FindDirectory(ZEP::kDirectoryUserCache);
    // Without a cache folder the result is empty, not a bare file name that would resolve against
    // the current folder. For "/home/u/cache" it is "/home/u/cache/Media Cache Paths.ims".
    return cache.empty() ? UTF16String() : ZEP::PathUtils::AddTrailingSlash(cache) + kMediaCachePathIndexFileName;
}
} // namespace ML
