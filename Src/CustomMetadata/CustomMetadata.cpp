/*
 * Keeps a process-wide table of custom metadata providers and a second table that binds file paths
 * to them by provider name. Path calls take a copy of the bound provider under the lock and run
 * its functions after the lock is released; a request for an asset names its provider directly and
 * runs under the lock. A provider has to be registered before a path can be bound to it. Path
 * calls return false both when no provider serves the path and when the provider itself declines.
 */
#include "ML/Inc/Importer/CustomMetadata.h"

#include "Core/Contract.h"
#include "Core/RecursiveMutex.h"

#include <map>
#include <optional>

namespace ML::CustomMetadata
{
namespace
{
// Recursive, so a thread that already holds it, such as one inside a provider's request function,
// can enter these functions again without blocking itself.
noxcore::threads::RecursiveMutex sCustomMetadataLock;
std::map<std::string, CustomProvider> sCustomProviders;  // guarded by sCustomMetadataLock
// Holds the provider's name rather than the provider, so removing one entry from sCustomProviders
// stops service for all paths bound to it.
std::map<UTF16String, std::string> sCustomProviderPaths; // guarded by sCustomMetadataLock

/// A copy of the provider that serves the path, so that its functions run without the lock.
std::optional<CustomProvider> FindProviderForPath(const UTF16String& inPath)
{
    // One hold covers both lookups, so the provider cannot be removed between finding its name and
    // copying it.
    const noxcore::threads::RecursiveMutexLock lock(sCustomMetadataLock, "CustomMetadata::FindProviderForPath");
    const auto binding = sCustomProviderPaths.find(inPath);
    if (binding == sCustomProviderPaths.end())
        return std::nullopt;
    const auto provider = sCustomProviders.find(binding->second);
    // A binding can outlast its provider, because removal leaves sCustomProviderPaths alone.
    if (provider == sCustomProviders.end())
        return std::nullopt;
    return provider->second;
}

/// The provider's record for the path, when it knows the path.
std::optional<CustomMetadataRecord> ReadRecord(const UTF16String& inPath)
{
    const std::optional<CustomProvider> provider = FindProviderForPath(inPath);
    if (!provider)
        return std::nullopt;
    // Value-initialized, so that fields the provider leaves alone do not hold indeterminate
    // values.
    CustomMetadataRecord record{};
    if (!provider->mReadFn(inPath, record))
        return std::nullopt;
    return record;
}
} // namespace

void TemporaryRegisterCustomMetadataProvider(const CustomProvider& inCustomProviderInfo)
{
    // The reports give each expression as the application's declaration of the record states it.
    // NOLINTBEGIN(modernize-use-nullptr)
    NOX_INPUT_CONTRACT(inCustomProviderInfo.mReadFn != NULL);
    // The functions are later called without a null test, so all five have to be set here.
    NOX_INPUT_CONTRACT(inCustomProviderInfo.mWriteFn != NULL);
    NOX_INPUT_CONTRACT(inCustomProviderInfo.mGetModTimeFn != NULL);
    NOX_INPUT_CONTRACT(inCustomProviderInfo.mGetReadOnlyFn != NULL);
    NOX_INPUT_CONTRACT(inCustomProviderInfo.mRequestInfoFn != NULL);
    // NOLINTEND(modernize-use-nullptr)

    const noxcore::threads::RecursiveMutexLock lock(sCustomMetadataLock,
                                                    "CustomMetadata::TemporaryRegisterCustomMetadataProvider");
    // The first registration of a name stays: a second one under the same name changes nothing. To
    // replace a provider, remove it first.
    sCustomProviders.try_emplace(inCustomProviderInfo.mName, inCustomProviderInfo);
}

bool TemporaryRegisterCustomMetadataProviderForPath(const UTF16String& inPath, const std::string& inProviderName)
{
    const noxcore::threads::RecursiveMutexLock lock(sCustomMetadataLock,
                                                    "CustomMetadata::TemporaryRegisterCustomMetadataProviderForPath");
    if (sCustomProviders.find(inProviderName) == sCustomProviders.end())
        return false;
    // An existing binding stays as well, and the result is still true: a path bound to "A" and
    // then offered to "B" remains with "A".
    sCustomProviderPaths.try_emplace(inPath, inProviderName);
    return true;
}

void TemporaryRemoveCustomMetadataProvider(const std::string& inProviderName)
{
    const noxcore::threads::RecursiveMutexLock lock(sCustomMetadataLock,
                                                    "CustomMetadata::TemporaryRemoveCustomMetadataProvider");
    // Paths bound to this name keep their bindings. They find no provider from now on, and are
    // served again once a provider of the same name is registered.
    sCustomProviders.erase(inProviderName);
}

bool TemporaryGetBrowserIDForPath(const UTF16String& inPath, std::string& outBrowserID)
{
    const std::optional<CustomProvider> provider = FindProviderForPath(inPath);
    if (!provider)
        return false;
    outBrowserID = provider->mName;
    return true;
}

bool TemporaryReadMetadataForPath(const UTF16String& inPath, MF::BinaryData& outXMPData)
{
    const std::optional<CustomMetadataRecord> record = ReadRecord(inPath);
    if (!record)
        return false;
    // Written only on success; on false the caller's data is unchanged.
    outXMPData = record->mXMPData;
    return true;
}

bool TemporaryGetAssetIDForPath(const UTF16String& inPath, noxcore::utility::Guid& outAssetID)
{
    const std::optional<CustomMetadataRecord> record = ReadRecord(inPath);
    if (!record)
        return false;
    outAssetID = record->mAssetID;
    return true;
}

bool TemporaryGetModTimeForPath(const UTF16String& inPath, noxcore::utility::Guid& outModTime)
{
    const std::optional<CustomProvider> provider = FindProviderForPath(inPath);
    // The provider is tested first, so the function is never called through an empty optional.
    return provider && provider->mGetModTimeFn(inPath, outModTime);
}

bool TemporaryGetReadOnlyStatusForPath(const UTF16String& inPath, bool& outReadOnly)
{
    const std::optional<CustomProvider> provider = FindProviderForPath(inPath);
    return provider && provider->mGetReadOnlyFn(inPath, outReadOnly);
}

bool TemporaryWriteMetadataForPath(const UTF16String& inPath, const MF::BinaryData& inXMPData)
{
    const std::optional<CustomProvider> provider = FindProviderForPath(inPath);
    return provider && provider->mWriteFn(inPath, inXMPData);
}

bool TemporaryRequestInfoForAsset(const std::string& inProviderName, const noxcore::utility::Guid& inAssetID,
                                  const ZEP::InterfaceRef<BE::IMedia>& inMedia)
{
    // Unlike the path-based operations, the provider is asked under the lock: the media reference is held for the
    // whole call.
    const noxcore::threads::RecursiveMutexLock lock(sCustomMetadataLock,
                                                    "CustomMetadata::TemporaryRequestInfoForAsset");
    const auto provider = sCustomProviders.find(inProviderName);
    if (provider == sCustomProviders.end())
        return false;
    // True means only that the provider was found and asked; the request function reports nothing
    // back here.
    provider->second.mRequestInfoFn(inAssetID, inMedia);
    return true;
}
} // namespace ML::CustomMetadata
