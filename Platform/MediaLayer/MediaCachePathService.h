#pragma once
// The media-cache path service: where the cache files of a media file were put. Whoever writes a cache file for
// a media file (conformed audio, a peak file, a caption cache) registers its path under the media's document ID
// and content-state ID, the stream and a key for the kind of file; a later look-up, in this process or any other
// of the user's, answers that path. The service makes no paths itself: a file that nobody registered is not found.
//
// Media are told apart by their IDs alone, so two files of one name in different folders never share an entry;
// a media file that changes gets a new content state and starts with no files. The service keeps no promise
// about the files' content: a caller checks what it finds (size, header) before it trusts it.
//
// Made through the class factory:
//
//     ML::RegisterMediaCachePathServiceClass(); // once, at start-up
//     const auto service =
//         ZEP::CreateClassInstanceRef<ML::IMediaCachePathService>(ML::kMediaCachePathServiceClassID);
//     service->RegisterCacheFile(document, state, mediaPath, 0, u"pek48000", peakPath, ML::kCacheFileNoFlags);
//
// The entries persist in "Media Cache Paths.ims" in the cache folder (see MediaCachePathIndex.h); an instance
// uses the index of the cache folder as it was when the instance was made. Any thread may call.
#include "Core/Export.h"
#include "Core/Guid.h"
#include "Core/Result.h"
#include "Core/Text.h"
#include "Foundation/Object.h"

#include <cstdint>

namespace ML
{
inline constexpr noxcore::utility::Guid kMediaCachePathServiceClassID =
    noxcore::utility::Guid::FromString("{102BFB4C-1980-4e77-87DF-17B03D5B09DB}");

/// Nothing has been registered for that media state, stream and key.
constexpr noxcore::Result kResultCacheFileNotRegistered = noxcore::MakeResult(0xA0140001);

/// Flags of a registration. None is defined yet; any other value is refused.
enum CacheFileFlags : std::uint32_t
{
    kCacheFileNoFlags = 0,
};

/// The index file's name inside the cache folder.
inline constexpr const char16_t* kMediaCachePathIndexFileName = u"Media Cache Paths.ims";

/// Limits of what an entry holds, in UTF-8 bytes; longer text is refused.
constexpr std::size_t kMaximumCacheKeyBytes = 255;
constexpr std::size_t kMaximumCachePathBytes = 4096;

struct IMediaCachePathService : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IMediaCachePathService, ZEP::ZEPUnknown, "{6BE9F67F-5C2C-4C1B-B468-400CA748D78C}")

    /// The file last registered for the media state, stream and key, whether or not it still exists;
    /// kResultCacheFileNotRegistered when there is none (outPath is then left as it was).
    virtual noxcore::Result GetCachePath(const noxcore::utility::Guid& inDocumentID,
                                         const noxcore::utility::Guid& inContentStateID, std::uint64_t inStreamIndex,
                                         const UTF16String& inKey, UTF16String& outPath) = 0;
    /// Records inFilePath as the file for the media state, stream and key, in place of an earlier one; inMediaPath
    /// is kept with it to show what it was made for. kResultInvalidArgument for a null content-state ID (it would
    /// not tell media apart), an empty key or path, text beyond the limits above, or unknown flags.
    virtual noxcore::Result RegisterCacheFile(const noxcore::utility::Guid& inDocumentID,
                                              const noxcore::utility::Guid& inContentStateID,
                                              const UTF16String& inMediaPath, std::uint64_t inStreamIndex,
                                              const UTF16String& inKey, const UTF16String& inFilePath,
                                              std::uint32_t inFlags) = 0;
    /// A writer has changed the content of the media state's cache files in place (a peak file was completed).
    virtual void NoteCacheFilesChanged(const noxcore::utility::Guid& inDocumentID,
                                       const noxcore::utility::Guid& inContentStateID) = 0;
};

/// Registers the service under kMediaCachePathServiceClassID with the class factory.
NOX_PLATFORM_API void RegisterMediaCachePathServiceClass();

/// The index that a service made now would use: the cache folder and kMediaCachePathIndexFileName.
NOX_PLATFORM_API UTF16String GetMediaCachePathIndexPath();
} // namespace ML
