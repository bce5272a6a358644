// Content states: Guids that change whenever a file's content may have changed, so that a stored record of the
// file is known to be stale. The plug-in may know one without opening the file; else the file's date gives one.
#include "ML/Inc/Importer/Importer.h"

#include "Foundation/MixHash.h"
#include "Foundation/PathUtils.h"
#include "Importer/Core/PluginContentState.h"
#include "ML/Inc/Importer/MetadataManager.h"
#include "Plugin/ImporterPlugin.h"
#include "PluginSupport/PluginConversions.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace ML
{
using noxcore::utility::Guid;

namespace
{
constexpr std::string_view kFileDateContentStateSalt = "This is a hash for XMP content state ID.";

/// The text that a plug-in left in a fixed field, up to its terminator or the field's end.
std::string_view BoundedText(const char* inField, std::size_t inCapacity)
{
    const char* end = std::find(inField, inField + inCapacity, '\0');
    return std::string_view(inField, static_cast<std::size_t>(end - inField));
}
} // namespace

std::int32_t QueryPluginContentState(IPluginModule& inModule, const UTF16String& inPath, Guid& outState)
{
    const UTF16String normalizedPath = ZEP::PathUtils::ToNormalizedPath(inPath);
    ImporterContentStateRecord record{};
    record.path = reinterpret_cast<const ImpUTF16Char*>(normalizedPath.c_str());
    GuidToPluginID(Guid(), record.contentState);

    const std::int32_t result = inModule.CallImportModuleStatic(kImpSelQueryContentState, &record, nullptr);
    // A plug-in that wrote no terminator is read only to the end of the field.
    Guid state;
    if (Guid::Parse(BoundedText(record.contentState, sizeof record.contentState), state))
        outState = state;
    else
        outState = Guid();
    return result;
}

std::int32_t Importer::GetContentStateFromPlugin(const UTF16String& inPath, Guid& outContentState)
{
    const ZEP::InterfaceRef<IPluginModule> module = GetModule();
    if (!module)
        throw ZEP::NullInterfaceException();
    return QueryPluginContentState(*module, inPath, outContentState);
}

Guid Importer::MakeFileDateContentState(const UTF16String& inPath)
{
    const XMPDate date = MetadataManager::GetFileModificationDate(inPath);
    static_assert(sizeof date == 40, "the date is hashed as its 40 bytes");
    std::uint8_t dateBytes[sizeof date];
    std::memcpy(dateBytes, &date, sizeof date);
    if (std::all_of(std::begin(dateBytes), std::end(dateBytes), [](std::uint8_t inByte) { return inByte == 0; }))
        return Guid();

    ZEP::MixHash hash;
    hash.MixInText(kFileDateContentStateSalt);
    hash.MixInData(dateBytes, sizeof dateBytes);
    hash.MixInUTF16(inPath);
    return ZEP::MixHashToGuid(hash);
}
} // namespace ML
