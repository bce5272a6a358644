#pragma once
// Where the media cache keeps the files that the media layer makes: conformed audio, peak files, rendered audio.
// Every folder lies inside the cache folder (ZEP::kDirectoryUserCache: the XDG cache folder, or INTAKEHUB_HOME's
// when that is set), is made when it is asked for, and is answered with a trailing separator, ready for a file
// name. The environment is read at every call, so a test may point INTAKEHUB_HOME elsewhere. Any thread may call.
#include "Core/Result.h"
#include "Core/Text.h"
#include "Foundation/Object.h"

#include <cstdint>

namespace BE
{
/// The folders that can be asked for by kind. The numbers are those that callers pass and keep.
enum class MediaCacheFolderKind : std::int32_t
{
    RenderedAudio = 4, // the audio of sequences rendered into files
};

/// Names of the folders inside the cache folder.
inline constexpr const char16_t* kAudioCacheFolderName = u"Audio Cache Files";
inline constexpr const char16_t* kRenderedAudioFolderName = u"Rendered Audio Files";

struct IMediaCacheSettings : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IMediaCacheSettings, ZEP::ZEPUnknown, "{F55CB439-CF69-4DDF-937B-342BF68DBF92}")

    /// The folder of conformed audio files and peak files. When it cannot be made, the failure is answered and
    /// outFolder keeps what it held.
    virtual noxcore::Result GetAudioCacheFolder(UTF16String& outFolder) = 0;
    /// The folder of a kind; kResultInvalidArgument for a number that names no kind. outFolder changes only on
    /// success.
    virtual noxcore::Result GetFolder(MediaCacheFolderKind inKind, UTF16String& outFolder) = 0;
};

/// The settings object that the back end hands out (BE::GetBackend()->GetMediaCacheSettings()).
ZEP::InterfaceRef<IMediaCacheSettings> MakeMediaCacheSettings();
} // namespace BE
