#pragma once
// Custom metadata providers: the application takes over the XMP of chosen paths (assets of a browser, named by the
// provider) and serves it from wherever it keeps it. Reads by path take the packet and the read-only state from the
// provider; queued writes hand the new packet to the provider instead of the file.
#include "IntakeHub/Export.h"

#include "BackEnd/IMedia.h"
#include "Core/Guid.h"
#include "Core/Text.h"
#include "MediaFramework/BinaryData.h"

#include <cstdint>
#include <functional>
#include <string>

namespace ML::CustomMetadata
{
/// What a provider's read fills. The caller zeroes it before every call.
struct CustomMetadataRecord
{
    std::uint8_t mReserved[32]{}; // the application's own; this library keeps it zero and never reads it
    noxcore::utility::Guid mAssetID;
    MF::BinaryData mXMPData;
};

/// A provider: a name and five functions, all required. The functions of path-based operations are called without
/// any lock of the registry held, on the caller's thread; mRequestInfoFn runs under the registry's lock. What they
/// throw reaches the caller of the operation.
struct CustomProvider
{
    std::string mName;
    /// Fills the record for the path; true when the provider knows the path.
    std::function<bool(const UTF16String&, CustomMetadataRecord&)> mReadFn;
    /// Stores a new packet for the path; true when it did.
    std::function<bool(const UTF16String&, const MF::BinaryData&)> mWriteFn;
    /// The path's modification stamp.
    std::function<bool(const UTF16String&, noxcore::utility::Guid&)> mGetModTimeFn;
    /// Whether the path's metadata is read-only.
    std::function<bool(const UTF16String&, bool&)> mGetReadOnlyFn;
    /// Asks the provider about an asset.
    std::function<bool(const noxcore::utility::Guid&, const ZEP::InterfaceRef<BE::IMedia>&)> mRequestInfoFn;
};

// The registry is process-wide; any thread may call every operation. Paths compare by their exact UTF-16 code
// units, names by their bytes.

/// Adds the provider under its name; a name in use keeps its first provider. A record that lacks a function is an
/// input-contract violation and is not added.
INTAKEHUB_API void TemporaryRegisterCustomMetadataProvider(const CustomProvider& inCustomProviderInfo);
/// Binds the path to the provider of that name. False when no provider has the name; a path bound already keeps
/// its first binding (and the answer is still true).
INTAKEHUB_API bool TemporaryRegisterCustomMetadataProviderForPath(const UTF16String& inPath,
                                                                  const std::string& inProviderName);
/// Removes the provider. Paths bound to it stay bound, unserved until a provider of the name is registered again.
INTAKEHUB_API void TemporaryRemoveCustomMetadataProvider(const std::string& inProviderName);

// The path-based operations answer false, and leave their out values untouched, when no provider serves the path
// or when the provider's function answers false.

/// The name of the provider that serves the path.
INTAKEHUB_API bool TemporaryGetBrowserIDForPath(const UTF16String& inPath, std::string& outBrowserID);
INTAKEHUB_API bool TemporaryReadMetadataForPath(const UTF16String& inPath, MF::BinaryData& outXMPData);
INTAKEHUB_API bool TemporaryGetAssetIDForPath(const UTF16String& inPath, noxcore::utility::Guid& outAssetID);
INTAKEHUB_API bool TemporaryGetModTimeForPath(const UTF16String& inPath, noxcore::utility::Guid& outModTime);
INTAKEHUB_API bool TemporaryGetReadOnlyStatusForPath(const UTF16String& inPath, bool& outReadOnly);
INTAKEHUB_API bool TemporaryWriteMetadataForPath(const UTF16String& inPath, const MF::BinaryData& inXMPData);
/// True when a provider of that name exists; its mRequestInfoFn is then called and its answer ignored.
INTAKEHUB_API bool TemporaryRequestInfoForAsset(const std::string& inProviderName,
                                                const noxcore::utility::Guid& inAssetID,
                                                const ZEP::InterfaceRef<BE::IMedia>& inMedia);
} // namespace ML::CustomMetadata
