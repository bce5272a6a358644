#pragma once
// What the file importer's copy, save and size requests share: settings as a record carries them, and file identity.
// Pure functions; any thread.
#include "Core/Text.h"
#include "MediaFramework/BinaryData.h"

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace ML
{
/// The settings bytes as a plug-in record carries them: null for an empty block.
const void* PluginSettingsPointer(const MF::BinaryData& inSettings);

/// Both paths name one existing file, whatever the spelling, through links too.
bool SameFileOnDisk(const UTF16String& inLeft, const UTF16String& inRight);

/// The files on disk that a list of paths names, by identity, so that a destination can be checked against all
/// of them. Paths that do not exist take no part.
class MediaFileIdentitySet
{
public:
    explicit MediaFileIdentitySet(const std::vector<UTF16String>& inPaths);
    /// The path names one of the files, through links too.
    bool Contains(const UTF16String& inPath) const;

private:
    std::set<std::pair<std::uint64_t, std::uint64_t>> mFiles; // device and inode
};
} // namespace ML
