#pragma once
// The text in which an importer module caches its file types in the registry, so that a later start can restore
// them without loading the plug-in.
//
// One field a line, each line ended by a line feed, numbers in decimal. For each file type: the file type, the
// display name, the extension filter, the file type again, the flags, the number of subtypes, then a line with each
// subtype's code followed by a line with its name. The text is stored as its UTF-16 bytes (little-endian, no
// terminator) cut into chunks of at most kChunkSize bytes.
//
// Pure functions; any thread.
#include "IntakeHub/Export.h"
#include "ML/Inc/Importer/ImporterModule.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace ML::FileTypeCacheText
{
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kChunkSize = 1024;
/// The longest line that a reader takes; a longer one marks the cached text as damaged.
constexpr std::size_t kMaximumLineLength = 511;

/// One file type read back from the cache. The text names the file type twice: the first copy goes with the
/// extensions, the second with the module's cross reference.
struct CachedFileType
{
    FileDesc mFileDesc;
    std::int32_t mExtensionFileType = 0;
    std::int32_t mCrossReferenceFileType = 0;
};

INTAKEHUB_INSIDE_API UTF16String Format(const FileDescList& inFileTypes);

/// The text's UTF-16 bytes, cut into chunks of at most kChunkSize bytes; none for an empty text.
INTAKEHUB_INSIDE_API std::vector<Bytes> ToChunks(const UTF16String& inText);

/// The file types of the joined chunks, or nothing when the bytes are not a whole text in the format above (an odd
/// byte count, a line that is too long, a file type cut short). A number that does not read counts as 0.
INTAKEHUB_INSIDE_API std::optional<std::vector<CachedFileType>> Parse(const Bytes& inBytes);
} // namespace ML::FileTypeCacheText
