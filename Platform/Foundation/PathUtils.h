#pragma once
// Paths as the library keeps them: UTF-16 text of the file system's bytes (see Core/Text.h), '/' as separator.
// A normalized path is absolute (relative paths are taken from the working folder) and lexically clean: no "."
// components, ".." resolved against the text, no repeated separators; the case is kept and links are not followed.
//
// All functions may be called from any thread.
#include "Core/Export.h"
#include "Core/Result.h"
#include "Core/Text.h"

#include <cstdint>

namespace ZEP::PathUtils
{
/// The longest name of one folder or file, in bytes of the file system.
constexpr std::size_t kMaximumNameLength = 255;
constexpr char16_t kSeparator = u'/';

NOX_PLATFORM_API UTF16String ToNormalizedPath(const UTF16String& inPath);
/// True for a path that is absolute and already in normalized form.
NOX_PLATFORM_API bool IsNormalizedPath(const UTF16String& inPath);
/// Not empty, no NUL, every name within kMaximumNameLength bytes, the whole within the system's path limit.
NOX_PLATFORM_API bool IsValidPath(const UTF16String& inPath);

namespace Win
{
/// Paths here have no UNC prefix: the path itself.
NOX_PLATFORM_API UTF16String StripUNC(const UTF16String& inPath);
} // namespace Win

/// Parts of "/media/day 1/clip.final.mov":
///   GetFullDirectoryPart  "/media/day 1/"   (with the trailing separator; empty when the path has no folder)
///   GetDirectoryPart      "/media/day 1/"   (the folder without drive; there are no drives here)
///   GetDrivePart          ""
///   GetFullFilePart       "clip.final.mov"
///   GetFilePart           "clip.final"
///   GetExtensionPart      ".mov"            (with its dot; empty when the name has none, as ".profile" has none)
NOX_PLATFORM_API UTF16String GetFullDirectoryPart(const UTF16String& inPath);
NOX_PLATFORM_API UTF16String GetDirectoryPart(const UTF16String& inPath);
NOX_PLATFORM_API UTF16String GetDrivePart(const UTF16String& inPath);
NOX_PLATFORM_API UTF16String GetFullFilePart(const UTF16String& inPath);
NOX_PLATFORM_API UTF16String GetFilePart(const UTF16String& inPath);
NOX_PLATFORM_API UTF16String GetExtensionPart(const UTF16String& inPath);

NOX_PLATFORM_API UTF16String AddTrailingSlash(const UTF16String& inPath);
NOX_PLATFORM_API UTF16String RemoveTrailingSlash(const UTF16String& inPath);
/// The path as shown to a user.
NOX_PLATFORM_API UTF16String GetDisplayStringFromPath(const UTF16String& inPath);
/// A name with the characters that no file name may hold ('/' and NUL) removed.
NOX_PLATFORM_API UTF16String RemoveIllegalFileNameCharacters(const UTF16String& inName);

NOX_PLATFORM_API bool ExistsOnDisk(const UTF16String& inPath);
NOX_PLATFORM_API bool IsDirectory(const UTF16String& inPath);
/// True when the file or folder cannot be written: by access() for this process, and also when no write bit of
/// its mode is set, which holds for a process running as root too. A path that does not exist is not read-only.
NOX_PLATFORM_API bool IsReadOnly(const UTF16String& inPath);
/// Creates the folder and those above it as needed. kResultSuccess when it exists afterwards.
NOX_PLATFORM_API noxcore::Result PreparePathForWrite(const UTF16String& inFolder);
/// inPath itself when nothing exists there; otherwise the first free "name_1.ext", "name_2.ext", ... beside it.
NOX_PLATFORM_API UTF16String MakeUniqueFilename(const UTF16String& inPath);

struct FileTime
{
    std::int64_t seconds = 0; // since 1970-01-01 UTC
    std::uint32_t nanoseconds = 0;
    bool operator==(const FileTime&) const = default;
    auto operator<=>(const FileTime&) const = default;
};

/// What identifies one state of a file on disk.
struct NOX_PLATFORM_API FileTimes
{
    FileTime modified;
    FileTime accessed;
    FileTime changed;          // status change
    bool hasBirthTime = false; // the file system reports when the file was created
    FileTime birth;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;

    /// The creation identity: the birth time when known, else the device and inode (which a new file at the same
    /// path does not share with the old one while both live).
    bool SameCreation(const FileTimes& inOther) const;
};

/// kResultFileNotFound when nothing exists at the path. Links are followed.
NOX_PLATFORM_API noxcore::Result GetFileTimes(const UTF16String& inPath, FileTimes& outTimes);
} // namespace ZEP::PathUtils
