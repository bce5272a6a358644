#pragma once
// The importer state record: what a file importer learnt when it opened a file through its plug-in, kept as one
// JSON file in the media cache folder, so that the next open of the same unchanged file, in any later process,
// needs no plug-in call. A failed open leaves a short record, so that a file known not to open fails again at once.
//
// The file is named by the record's key (a hash of the path, the settings, the still sequence, the rate, the
// plug-in library and the application) and, when the name stays within the file system's limit, prefixed with
// the media file's name: "clip-{KEY}.ims". Inside, the media state says which state of the file it describes.
//
// Text (keys in the order the serialization tree writes them, which is ascending byte order):
//   {"mAlwaysUnquiet":false, "mAudioStreams":[{...}], "mCanProvidePeakAudio":false,
//    "mFileInfoVersion":"{...}", "mHasDataRate":false, "mInstances":[{"mStreamLabel":"", "mTitle":"clip.mov"}],
//    "mMediaFiles":["..."], "mMediaState":"{...}", "mMembers":{...}, "mOpenResult":0,
//    "mStreamGroups":[{"mAudioIndex":0, "mVideoIndex":0}], "mSupportsGetMetadata":true, "mVersion":10,
//    "mVideoStreams":[{...}], "mXMPFormat":0}
// A failed open keeps "mVersion", "mFileInfoVersion", "mMediaState", "mXMPFormat" and "mOpenResult" alone.
//
// A record is written beside its final name and renamed into place, so a reader sees a whole record or none;
// two writers of one record leave the last one's text. Any thread.
#include "Core/Guid.h"
#include "Core/Result.h"
#include "Core/Text.h"
#include "IntakeHub/Export.h"
#include "ML/Inc/Importer/FileImporterMembers.h"
#include "ML/Inc/Importer/Importer.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ML
{
/// The only version of the record that is read.
constexpr std::uint32_t kImporterStateVersion = 10;
/// The folder of the records inside the shared documents folder.
constexpr const char16_t* kMediaCacheFolderName = u"Media Cache Files";
/// The extension of a record file.
constexpr const char* kImporterStateExtension = ".ims";

struct ImporterState
{
    std::uint32_t mVersion = 0;
    /// The plug-in's layout of what it reports: a record of another layout is not used.
    noxcore::utility::Guid mFileInfoVersion;
    noxcore::utility::Guid mMediaState;
    std::uint32_t mXMPFormat = 0;
    std::int32_t mOpenResult = 0;
    FileImporterMembers mMembers;
    ImporterFlags mFlags{false, false, false, false};
    /// The references are shared with the importer that was saved, or new objects of a record that was read.
    ImporterContents mContents;
};

/// The record as text: the whole of it, or the header alone when the open failed. An empty instance or stream
/// reference throws ZEP::NullInterfaceException.
INTAKEHUB_INSIDE_API UTF8String ImporterStateToJSON(const ImporterState& inState);
/// Reads a record; the text may be wrapped as the "SerializerWrappedObject" of an outer object. A record of
/// another version holds nothing but its version; a failed open's record nothing but its header. Damaged text
/// throws (noxcore::serialization::JSONError, boost::bad_any_cast or RecordFormatError), as does a stream of a
/// class that cannot be restored.
INTAKEHUB_INSIDE_API ImporterState ImporterStateFromJSON(const char* inText, std::size_t inLength);

/// The record file of a media path under a key; empty when the media cache folder cannot be made.
INTAKEHUB_INSIDE_API UTF16String GetMediaCacheStatePath(const UTF16String& inMediaPath,
                                                        const noxcore::utility::Guid& inStateKey);
/// Writes the text beside inPath and renames it into place.
INTAKEHUB_INSIDE_API noxcore::Result WriteImporterStateFile(const UTF16String& inPath, std::string_view inText);
/// False, and outState untouched, for a record that is missing, empty, cut short or damaged in any way.
INTAKEHUB_INSIDE_API bool ReadImporterStateFile(const UTF16String& inPath, ImporterState& outState);
} // namespace ML
