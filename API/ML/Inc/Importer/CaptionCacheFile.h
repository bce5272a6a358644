#pragma once
// The caption cache file: the caption list of one caption stream, kept beside the importer state record so that a
// restored importer has its captions without scanning the media again.
//
// The file holds exactly the caption library's text of a track list with the one track (Captioning/Serialization.h).
// It lies in the back end's media cache folder under "<file part of the media>-<list hash>.ccxml" (the file part is
// left out when the name would reach the 255-character limit), and is also registered with the media-cache path
// service under the media's document ID and content state, the stream format and the key "ccxml", so that a
// reader finds it when the folder has changed.
//
// Cache trouble never fails the caller: a file that cannot be written is simply absent, one that cannot be read
// gives no list. Pure functions over files; any thread, but two writers of one file race (the last rename wins).
#include "Captioning/CaptionList.h"
#include "Core/Guid.h"
#include "Core/Text.h"
#include "IntakeHub/Export.h"

namespace ML
{
/// The extension of a caption cache file and its key in the media-cache path service.
inline constexpr const char16_t* kCaptionCacheExtension = u"ccxml";

/// What names the cache file of one stream.
struct CaptionCacheKey
{
    UTF16String mMediaPath;
    noxcaptioning::StreamFormat mFormat = noxcaptioning::kStreamFormat_None;
    /// noxcaptioning::CaptionList::CalculateHash of the list under mFormat.
    noxcore::utility::Guid mListHash;
};

/// The file's name, without folder.
INTAKEHUB_API UTF16String GetCaptionCacheFileName(const CaptionCacheKey& inKey);
/// The media cache folder and the file's name; empty when the back end has no media cache folder.
INTAKEHUB_API UTF16String GetCaptionCachePrimaryPath(const CaptionCacheKey& inKey);

/// Writes the list (replacing the file atomically) and registers it; false when nothing was written.
INTAKEHUB_API bool SaveCaptionCache(const CaptionCacheKey& inKey, const noxcaptioning::CaptionList& inList);
/// The list kept for the key, from the primary path or else the registered one; empty when there is none or the
/// file is empty, damaged or holds no track of the key's format.
INTAKEHUB_API noxcaptioning::CaptionListRef LoadCaptionCache(const CaptionCacheKey& inKey);
} // namespace ML
