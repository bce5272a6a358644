/*
 * Turns a request for a cache folder into a folder name and passes it to one shared helper, which
 * finds the cache root, makes the folder and answers its path. The object holds no state, so calls
 * may come in any order.
 */
#include "BackEnd/MediaCacheSettings.h"

#include "Core/GeneralResults.h"
#include "Foundation/DirectoryRegistry.h"
#include "Foundation/PathUtils.h"

namespace BE
{
namespace
{
class MediaCacheSettings final : public ZEP::Object<MediaCacheSettings, IMediaCacheSettings>
{
public:
    noxcore::Result GetAudioCacheFolder(UTF16String& outFolder) override
    {
        return PrepareFolder(kAudioCacheFolderName, outFolder);
    }

    noxcore::Result GetFolder(MediaCacheFolderKind inKind, UTF16String& outFolder) override
    {
        switch (inKind)
        {
        case MediaCacheFolderKind::RenderedAudio:
            return PrepareFolder(kRenderedAudioFolderName, outFolder);
        }
        // Reached when a caller casts an unlisted number, such as 3, to the enum; no folder is
        // made.
        return noxcore::kResultInvalidArgument;
    }

private:
    /// The named folder inside the cache folder, made when missing.
    static noxcore::Result PrepareFolder(const char16_t* inName, UTF16String& outFolder)
    {
        const UTF16String cache = ZEP::DirectoryRegistry::FindDirectory(ZEP::kDirectoryUserCache);
        if (cache.empty())
            return noxcore::kResultFileNotFound;
        // The inner slash parts root from name, the outer one ends the folder: "/c" gives
        // "/c/Audio Cache Files/".
        const UTF16String folder = ZEP::PathUtils::AddTrailingSlash(ZEP::PathUtils::AddTrailingSlash(cache) + inName);
        const noxcore::Result result = ZEP::PathUtils::PreparePathForWrite(folder);
        if (noxcore::Failed(result))
            return result;
        // Building in a local until here keeps the caller's text intact on both failure returns.
        outFolder = folder;
        return noxcore::kResultSuccess;
    }
};
} // namespace

ZEP::InterfaceRef<IMediaCacheSettings> MakeMediaCacheSettings()
{
    return ZEP::MakeObject<MediaCacheSettings>();
}
} // namespace BE
