/*
 * Keeps a table of the known namespaces by URI, each with the prefix that the object model
 * reports. Initialize registers them and fills the table, FindNamespaceDefinition reads it and
 * Terminate empties it, all under one mutex.
 */
#include "XMP/Metadata/NamespaceDefinitions.h"

#include "XMP/XMPMeta.h"
#include "XMP/XMPNamespaces.h"

#include <functional>
#include <map>
#include <mutex>

namespace noxmetadata
{
namespace
{
struct KnownNamespace
{
    const char* mURI;
    const char* mPrefix;
};

/// The schemas of media metadata.
constexpr KnownNamespace kKnownNamespaces[] = {
    {kXMP_NS_DC, "dc"}, {kXMP_NS_XMP, "xmp"}, {kXMP_NS_XMP_MM, "xmpMM"}, {kXMP_NS_DM, "xmpDM"}, {kXMP_NS_BWF, "bext"},
};

std::mutex sDefinitionsMutex;
// The transparent comparison lets a string_view be looked up without building a string.
std::map<std::string, NamespaceDefinition, std::less<>> sDefinitions; // guarded by sDefinitionsMutex
} // namespace

void Initialize()
{
    std::map<std::string, NamespaceDefinition, std::less<>> definitions;
    for (const KnownNamespace& known : kKnownNamespaces)
    {
        std::string prefix;
        SXMPMeta::RegisterNamespace(known.mURI, known.mPrefix, &prefix);
        definitions[known.mURI] = NamespaceDefinition{known.mURI, prefix};
    }
    // Locked only after every registration succeeded: an exception leaves the old table whole, and
    // readers never see a half-filled one.
    const std::lock_guard lock(sDefinitionsMutex);
    sDefinitions = std::move(definitions);
}

void Terminate()
{
    const std::lock_guard lock(sDefinitionsMutex);
    sDefinitions.clear();
}

bool FindNamespaceDefinition(std::string_view inURI, NamespaceDefinition& outDefinition)
{
    const std::lock_guard lock(sDefinitionsMutex);
    const auto found = sDefinitions.find(inURI);
    if (found == sDefinitions.end())
        return false;
    // Copied under the lock, so the caller's definition outlives a later Terminate.
    outDefinition = found->second;
    return true;
}
} // namespace noxmetadata
