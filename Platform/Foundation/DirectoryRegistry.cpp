#include "Foundation/DirectoryRegistry.h"

#include "Foundation/PathUtils.h"

#include <dlfcn.h>

#include <cstdlib>
#include <map>
#include <mutex>

namespace ZEP
{
namespace
{
constexpr const char* kApplicationFolderName = "intakehub";

std::mutex sOverridesMutex;
std::map<UTF16String, UTF16String> sOverrides; // guarded by sOverridesMutex

UTF16String Environment(const char* inName)
{
    const char* value = std::getenv(inName); // NOLINT(concurrency-mt-unsafe): set before start-up
    return value && *value ? noxcore::utility::UTF8to16(value) : UTF16String();
}

/// The XDG folder given by inVariable, else ~/inFallback, with our own folder inside it.
UTF16String UserFolder(const char* inVariable, const char16_t* inFallback)
{
    UTF16String base = Environment(inVariable);
    if (base.empty() || base.front() != PathUtils::kSeparator) // relative values are to be ignored
    {
        const UTF16String home = Environment("HOME");
        base = (home.empty() ? UTF16String(u"/tmp") : home) + u"/" + inFallback;
    }
    return PathUtils::RemoveTrailingSlash(base) + u"/" + noxcore::utility::AsciiToUTF16(kApplicationFolderName);
}

/// The folder of the library that holds this code.
UTF16String LibraryFolder()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) == 0 || info.dli_fname == nullptr)
        return {};
    const UTF16String library = PathUtils::ToNormalizedPath(noxcore::utility::UTF8to16(info.dli_fname));
    return PathUtils::RemoveTrailingSlash(PathUtils::GetFullDirectoryPart(library));
}
} // namespace

UTF16String DirectoryRegistry::FindDirectory(const UTF16String& inName)
{
    {
        std::lock_guard lock(sOverridesMutex);
        const auto found = sOverrides.find(inName);
        if (found != sOverrides.end())
            return found->second;
    }
    const UTF16String home = PathUtils::RemoveTrailingSlash(Environment("INTAKEHUB_HOME"));
    if (inName == kDirectorySharedDocuments || inName == kDirectoryUserCache)
        return home.empty() ? UserFolder("XDG_CACHE_HOME", u".cache") : home + u"/cache";
    if (inName == kDirectoryUserConfig)
        return home.empty() ? UserFolder("XDG_CONFIG_HOME", u".config") : home + u"/config";
    if (inName == kDirectoryPlugins || inName == kDirectoryPluginsLocalized)
    {
        const UTF16String folder = LibraryFolder();
        return folder.empty() ? UTF16String() : folder + u"/Plugins";
    }
    return {};
}

void DirectoryRegistry::RegisterDirectory(const UTF16String& inName, const UTF16String& inFolder)
{
    std::lock_guard lock(sOverridesMutex);
    if (inFolder.empty())
        sOverrides.erase(inName);
    else
        sOverrides.insert_or_assign(inName, PathUtils::RemoveTrailingSlash(inFolder));
}
} // namespace ZEP
