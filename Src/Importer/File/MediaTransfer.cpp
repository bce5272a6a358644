/*
 * Identifies files by device and inode instead of by path text, and passes settings blocks on as
 * raw pointers. Identities are looked up at the time of the call, so a set does not follow files
 * replaced later.
 */
#include "Importer/File/MediaTransfer.h"

#include "Foundation/PathUtils.h"

#include <optional>

namespace ML
{
namespace
{
using FileKey = std::pair<std::uint64_t, std::uint64_t>;

std::optional<FileKey> IdentityOf(const UTF16String& inPath)
{
    ZEP::PathUtils::FileTimes times;
    if (inPath.empty() || noxcore::Failed(ZEP::PathUtils::GetFileTimes(inPath, times)))
        return std::nullopt;
    return FileKey{times.device, times.inode};
}
} // namespace

const void* PluginSettingsPointer(const MF::BinaryData& inSettings)
{
    return MF::BinaryData::GetSize(inSettings) != 0 ? MF::BinaryData::GetData(inSettings) : nullptr;
}

bool SameFileOnDisk(const UTF16String& inLeft, const UTF16String& inRight)
{
    // The left side must have an identity: two missing files both give nullopt, which would
    // otherwise compare as equal.
    const std::optional<FileKey> left = IdentityOf(inLeft);
    return left && left == IdentityOf(inRight);
}

MediaFileIdentitySet::MediaFileIdentitySet(const std::vector<UTF16String>& inPaths)
{
    for (const UTF16String& path : inPaths)
        if (const std::optional<FileKey> key = IdentityOf(path))
            mFiles.insert(*key);
}

bool MediaFileIdentitySet::Contains(const UTF16String& inPath) const
{
    const std::optional<FileKey> key = IdentityOf(inPath);
    return key && mFiles.count(*key) != 0;
}
} // namespace ML
