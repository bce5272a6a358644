/*
 * Takes paths apart and rebuilds them as UTF-16 text, and asks the system about files after
 * converting the path to UTF-8. The text functions share two helpers that find where the name and
 * its extension start, so the parts they return fit together again without loss. Normalizing works
 * on the text alone, apart from fetching the working folder for a relative path, and does not
 * resolve links. The queries that use stat or statx do follow links, and report a failed call as a
 * missing file or a plain false.
 */
#include "Foundation/PathUtils.h"

#include "Core/GeneralResults.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

namespace ZEP::PathUtils
{
using namespace noxcore;

namespace
{
std::string NativePath(const UTF16String& inPath)
{
    return utility::UTF16to8(inPath);
}

UTF16String WorkingFolder()
{
    // Nearly every folder fits on the stack: normalizing a relative path then costs no block of the heap.
    char folder[PATH_MAX];
    if (::getcwd(folder, sizeof folder) != nullptr)
        return utility::UTF8to16(folder);
    // ERANGE means only that the buffer was too small; after any other failure, such as a deleted
    // working folder, the root stands in.
    if (errno != ERANGE)
        return u"/";
    std::vector<char> buffer(2 * sizeof folder);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr)
    {
        if (errno != ERANGE)
            return u"/";
        buffer.resize(buffer.size() * 2);
    }
    return utility::UTF8to16(buffer.data());
}

/// The position just after the last separator, or 0.
std::size_t NameStart(const UTF16String& inPath)
{
    const std::size_t slash = inPath.rfind(kSeparator);
    return slash == UTF16String::npos ? 0 : slash + 1;
}

/// The position of the extension's dot in the name that starts at inNameStart, or npos. A leading dot starts a
/// hidden name, not an extension.
std::size_t ExtensionDot(const UTF16String& inPath, std::size_t inNameStart)
{
    // The search covers the whole path, so the dot may lie in a folder's name: in "/a.b/c" it is
    // at 2, before the name's start at 5, and does not count.
    const std::size_t dot = inPath.rfind(u'.');
    if (dot == UTF16String::npos || dot <= inNameStart)
        return UTF16String::npos;
    return dot;
}

FileTime FromTimespec(const struct statx_timestamp& inTime)
{
    return FileTime{.seconds = inTime.tv_sec, .nanoseconds = inTime.tv_nsec};
}

/// An absolute path without empty, "." or ".." parts: its normalized form is itself.
bool IsPlainAbsolutePath(const UTF16String& inPath)
{
    if (inPath.empty() || inPath.front() != kSeparator)
        return false;
    for (std::size_t at = 0; at < inPath.size(); ++at)
    {
        if (inPath[at] != kSeparator)
            continue;
        // Each separator is judged by the part that follows it. In "/a//b" the separator at 2 is
        // followed by an empty part with text still to come, so the path is not plain.
        const std::u16string_view rest = std::u16string_view(inPath).substr(at + 1);
        const std::u16string_view part = rest.substr(0, rest.find(kSeparator));
        // An empty part is allowed at the end only: the trailing separator of a folder.
        if ((part.empty() && part.size() != rest.size()) || part == u"." || part == u"..")
            return false;
    }
    return true;
}
} // namespace

// With "/home/u" as the working folder, "a/../b/." becomes "/home/u/b/": ".." removes "a", and the
// final "." marks a folder.
UTF16String ToNormalizedPath(const UTF16String& inPath)
{
    if (inPath.empty())
        return {};
    // Most paths that reach here are normalized already: they are handed back without being taken apart.
    if (IsPlainAbsolutePath(inPath))
        return inPath;
    const UTF16String absolute = inPath.front() == kSeparator ? inPath : AddTrailingSlash(WorkingFolder()) + inPath;

    std::vector<UTF16String> parts;
    std::size_t at = 0;
    while (at <= absolute.size())
    {
        std::size_t end = absolute.find(kSeparator, at);
        if (end == UTF16String::npos)
            end = absolute.size();
        const UTF16String part = absolute.substr(at, end - at);
        if (part == u"..")
        {
            // A ".." at the root has nothing to remove and is dropped, so "/../a" becomes "/a".
            if (!parts.empty())
                parts.pop_back();
        }
        else if (!part.empty() && part != u".")
            parts.push_back(part);
        at = end + 1;
    }

    UTF16String result;
    for (const UTF16String& part : parts)
        result += kSeparator + part;
    if (result.empty())
        return u"/";
    // A folder written with its trailing separator ("dir/", "dir/.") keeps it: callers append names to it.
    const bool endsAsFolder = absolute.back() == kSeparator || absolute.ends_with(u"/.") || absolute.ends_with(u"/..");
    if (endsAsFolder)
        result += kSeparator;
    return result;
}

bool IsNormalizedPath(const UTF16String& inPath)
{
    // The test for empty is needed because an empty path normalizes to itself; the test for a
    // leading separator spares relative paths the lookup of the working folder.
    return !inPath.empty() && inPath.front() == kSeparator && ToNormalizedPath(inPath) == inPath;
}

bool IsValidPath(const UTF16String& inPath)
{
    // The system calls take null-terminated strings, so a null inside the path would cut it short
    // there.
    if (inPath.empty() || inPath.find(u'\0') != UTF16String::npos)
        return false;
    const std::string native = NativePath(inPath);
    // Lengths are measured in UTF-8 bytes, not UTF-16 units: "é" counts as two. PATH_MAX includes
    // the terminator, hence >=.
    if (native.size() >= PATH_MAX)
        return false;
    std::size_t at = 0;
    while (at < native.size())
    {
        std::size_t end = native.find('/', at);
        if (end == std::string::npos)
            end = native.size();
        if (end - at > kMaximumNameLength)
            return false;
        at = end + 1;
    }
    return true;
}

namespace Win
{
UTF16String StripUNC(const UTF16String& inPath)
{
    return inPath;
}
} // namespace Win

UTF16String GetFullDirectoryPart(const UTF16String& inPath)
{
    // Keeps the trailing separator, so that appending GetFullFilePart gives the path back:
    // "/a/b.txt" splits into "/a/" and "b.txt". A path without a separator gives an empty folder
    // part.
    return inPath.substr(0, NameStart(inPath));
}

UTF16String GetDirectoryPart(const UTF16String& inPath)
{
    return GetFullDirectoryPart(inPath);
}

UTF16String GetDrivePart(const UTF16String&)
{
    return {};
}

UTF16String GetFullFilePart(const UTF16String& inPath)
{
    return inPath.substr(NameStart(inPath));
}

UTF16String GetFilePart(const UTF16String& inPath)
{
    const std::size_t start = NameStart(inPath);
    const std::size_t dot = ExtensionDot(inPath, start);
    return inPath.substr(start, dot == UTF16String::npos ? UTF16String::npos : dot - start);
}

UTF16String GetExtensionPart(const UTF16String& inPath)
{
    const std::size_t dot = ExtensionDot(inPath, NameStart(inPath));
    // The dot belongs to the extension, and only the last one counts: "a.tar.gz" gives ".gz", and
    // GetFilePart gives "a.tar".
    return dot == UTF16String::npos ? UTF16String() : inPath.substr(dot);
}

UTF16String AddTrailingSlash(const UTF16String& inPath)
{
    // An empty path comes back as a lone separator.
    if (!inPath.empty() && inPath.back() == kSeparator)
        return inPath;
    return inPath + kSeparator;
}

UTF16String RemoveTrailingSlash(const UTF16String& inPath)
{
    UTF16String result = inPath;
    // Stops at one character so that the root stays "/"; "/a//" becomes "/a".
    while (result.size() > 1 && result.back() == kSeparator)
        result.pop_back();
    return result;
}

UTF16String GetDisplayStringFromPath(const UTF16String& inPath)
{
    return inPath;
}

UTF16String RemoveIllegalFileNameCharacters(const UTF16String& inName)
{
    UTF16String result;
    result.reserve(inName.size());
    for (const char16_t unit : inName)
        if (unit != kSeparator && unit != u'\0')
            result.push_back(unit);
    return result;
}

bool ExistsOnDisk(const UTF16String& inPath)
{
    if (inPath.empty())
        return false;
    struct stat info
    {
    };
    // A link whose target is missing counts as not existing, as does a path that may not be
    // searched.
    return ::stat(NativePath(inPath).c_str(), &info) == 0;
}

bool IsDirectory(const UTF16String& inPath)
{
    struct stat info
    {
    };
    return !inPath.empty() && ::stat(NativePath(inPath).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsReadOnly(const UTF16String& inPath)
{
    const std::string native = NativePath(inPath);
    struct stat info
    {
    };
    if (inPath.empty() || ::stat(native.c_str(), &info) != 0)
        return false;
    // Root passes access() whatever the mode says; the mode bits still tell that nobody is meant to write.
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return true;
    // Catches what the mode bits alone do not show, such as a file that only another user may
    // write or a file system mounted read-only.
    return ::access(native.c_str(), W_OK) != 0;
}

Result PreparePathForWrite(const UTF16String& inFolder)
{
    if (inFolder.empty())
        return kResultInvalidArgument;
    // The loop below starts after a leading separator and expects no empty or ".." parts;
    // normalizing provides both.
    const UTF16String folder = RemoveTrailingSlash(ToNormalizedPath(inFolder));
    if (IsDirectory(folder))
        return kResultSuccess;
    std::size_t at = 1;
    for (;;)
    {
        const std::size_t end = folder.find(kSeparator, at);
        // For "/a/b" the first round makes "/a" and the second, where no separator is left, makes
        // "/a/b" and ends the loop.
        const UTF16String prefix = folder.substr(0, end);
        // EEXIST is accepted because parent folders usually exist, and another process may create
        // one at the same moment.
        if (::mkdir(NativePath(prefix).c_str(), 0777) != 0 && errno != EEXIST)
            return errno == EACCES || errno == EROFS || errno == EPERM ? kResultFileAccessDenied
                                                                       : kResultFileWriteFailed;
        if (end == UTF16String::npos)
            break;
        at = end + 1;
    }
    // EEXIST is also the answer when something other than a folder has the name, so the result is
    // checked once more.
    return IsDirectory(folder) ? kResultSuccess : kResultFileAlreadyExists;
}

UTF16String MakeUniqueFilename(const UTF16String& inPath)
{
    if (!ExistsOnDisk(inPath))
        return inPath;
    // The number goes before the extension, which keeps the file's type: "/a/x.txt" gives
    // "/a/x_1.txt", then "/a/x_2.txt". The name is only looked up, not reserved; another process
    // may take it before the caller creates the file.
    const UTF16String stem = GetFullDirectoryPart(inPath) + GetFilePart(inPath);
    const UTF16String extension = GetExtensionPart(inPath);
    for (std::uint64_t number = 1;; ++number)
    {
        UTF16String candidate = stem + u"_";
        candidate += utility::FormatUnsigned(number);
        candidate += extension;
        if (!ExistsOnDisk(candidate))
            return candidate;
    }
}

bool FileTimes::SameCreation(const FileTimes& inOther) const
{
    // A file system may give a deleted file's inode number to a new file; the birth time tells the
    // two apart. When either side lacks it, device and inode must do.
    if (hasBirthTime && inOther.hasBirthTime)
        return birth == inOther.birth && device == inOther.device && inode == inOther.inode;
    return device == inOther.device && inode == inOther.inode;
}

Result GetFileTimes(const UTF16String& inPath, FileTimes& outTimes)
{
    struct statx info
    {
    };
    const unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
    // Every failure is reported as not found, and outTimes is then left untouched.
    if (inPath.empty() || ::statx(AT_FDCWD, NativePath(inPath).c_str(), 0, mask, &info) != 0)
        return kResultFileNotFound;
    FileTimes times;
    times.modified = FromTimespec(info.stx_mtime);
    times.accessed = FromTimespec(info.stx_atime);
    times.changed = FromTimespec(info.stx_ctime);
    // Asking for the birth time does not ensure it: the returned mask tells whether the file
    // system supplied one.
    times.hasBirthTime = (info.stx_mask & STATX_BTIME) != 0;
    if (times.hasBirthTime)
        times.birth = FromTimespec(info.stx_btime);
    // The major number fills the upper 32 bits, so device 8:1 becomes 0x0000000800000001 and
    // different pairs cannot collide.
    times.device = (static_cast<std::uint64_t>(info.stx_dev_major) << 32) | info.stx_dev_minor;
    times.inode = info.stx_ino;
    times.size = info.stx_size;
    outTimes = times;
    return kResultSuccess;
}
} // namespace ZEP::PathUtils
