// The caption cache file of a caption stream: its name, and writing and reading it.
#include "ML/Inc/Importer/CaptionCacheFile.h"

#include "BackEnd/Backend.h"
#include "BackEnd/MediaCacheSettings.h"
#include "Captioning/Serialization.h"
#include "Foundation/ClassFactory.h"
#include "Foundation/File.h"
#include "Foundation/PathUtils.h"
#include "MediaLayer/DocumentIDFunction.h"
#include "MediaLayer/MediaCachePathService.h"

#include <optional>
#include <string_view>
#include <vector>

namespace ML
{
namespace
{
using noxcore::Failed;
using noxcore::utility::Guid;

struct MediaIdentity
{
    Guid mDocumentID;
    Guid mContentState;
};

/// The media's identity, or none when no identity function is registered or it fails.
std::optional<MediaIdentity> IdentityOf(const UTF16String& inMediaPath)
{
    const auto identify = MLFoundation::GetRegisteredDocumentIDAndContentStateFunction();
    MediaIdentity identity;
    if (identify == nullptr || identify(inMediaPath, false, identity.mDocumentID, identity.mContentState) < 0)
        return std::nullopt;
    return identity;
}

ZEP::InterfaceRef<IMediaCachePathService> MediaCachePaths()
{
    return ZEP::CreateClassInstanceRef<IMediaCachePathService>(kMediaCachePathServiceClassID);
}

UTF16String RegisteredPath(const CaptionCacheKey& inKey)
{
    const auto identity = IdentityOf(inKey.mMediaPath);
    const auto service = MediaCachePaths();
    UTF16String path;
    if (!identity || !service ||
        Failed(service->GetCachePath(identity->mDocumentID, identity->mContentState, inKey.mFormat,
                                     kCaptionCacheExtension, path)))
        return {};
    return path;
}

void Register(const CaptionCacheKey& inKey, const UTF16String& inPath)
{
    const auto identity = IdentityOf(inKey.mMediaPath);
    if (const auto service = MediaCachePaths(); identity && service)
        service->RegisterCacheFile(identity->mDocumentID, identity->mContentState, inKey.mMediaPath, inKey.mFormat,
                                   kCaptionCacheExtension, inPath, kCacheFileNoFlags);
}

noxcaptioning::CaptionListRef ReadCacheFile(const UTF16String& inPath, noxcaptioning::StreamFormat inFormat)
{
    std::vector<std::uint8_t> bytes;
    if (inPath.empty() || Failed(ZEP::File::ReadWholeFile(inPath, bytes)) || bytes.empty())
        return nullptr;
    noxcaptioning::CaptionTrackList tracks;
    auto timeDisplay = noxcaptioning::kTimeDisplay_NotKnown;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!noxcaptioning::SerializeInFromString(text, tracks, timeDisplay))
        return nullptr;
    return tracks.GetCaptionList(inFormat);
}
} // namespace

UTF16String GetCaptionCacheFileName(const CaptionCacheKey& inKey)
{
    UTF16String name =
        noxcore::utility::UTF8to16(inKey.mListHash.AsString()) + u"." + UTF16String(kCaptionCacheExtension);
    const UTF16String filePart = ZEP::PathUtils::GetFilePart(inKey.mMediaPath);
    // The file system's limit is in bytes: a name of many-byte characters is measured as it will be stored.
    const std::size_t filePartBytes = noxcore::utility::UTF16to8(filePart).size();
    if (filePartBytes + 1 + name.size() < ZEP::PathUtils::kMaximumNameLength)
        return filePart + u"-" + name;
    return name;
}

UTF16String GetCaptionCachePrimaryPath(const CaptionCacheKey& inKey)
{
    const ZEP::InterfaceRef<BE::IBackend> backend = BE::GetBackend();
    const ZEP::InterfaceRef<BE::IMediaCacheSettings> settings =
        backend ? backend->GetMediaCacheSettings() : ZEP::InterfaceRef<BE::IMediaCacheSettings>();
    UTF16String folder;
    if (!settings || Failed(settings->GetAudioCacheFolder(folder)) || folder.empty())
        return {};
    if (folder.back() != ZEP::PathUtils::kSeparator)
        folder.push_back(ZEP::PathUtils::kSeparator);
    return folder + GetCaptionCacheFileName(inKey);
}

bool SaveCaptionCache(const CaptionCacheKey& inKey, const noxcaptioning::CaptionList& inList)
{
    try
    {
        const UTF16String path = GetCaptionCachePrimaryPath(inKey);
        if (path.empty())
            return false;
        noxcaptioning::CaptionTrackList tracks;
        tracks.SetCaptionList(inKey.mFormat, std::make_shared<noxcaptioning::CaptionList>(inList));
        // How times were shown is only a hint in the text; a reader takes the stream's own rate.
        const UTF8String text = noxcaptioning::SerializeOutToString(tracks, noxcaptioning::kTimeDisplay_NotKnown);
        if (Failed(ZEP::File::WriteFileReplacing(path, text.data(), text.size())))
            return false;
        Register(inKey, path);
        return true;
    }
    catch (const std::exception&)
    {
        // The record is written whatever happens here: a stream without its cache file scans again.
        return false;
    }
}

noxcaptioning::CaptionListRef LoadCaptionCache(const CaptionCacheKey& inKey)
{
    try
    {
        UTF16String path = GetCaptionCachePrimaryPath(inKey);
        if (path.empty() || !ZEP::PathUtils::ExistsOnDisk(path))
            path = RegisteredPath(inKey);
        return ReadCacheFile(path, inKey.mFormat);
    }
    catch (const std::exception&)
    {
        // A cache that cannot be read is a cache that is not there.
        return nullptr;
    }
}
} // namespace ML
