#include "IntakeHub/ImportableFileFilterCallback.h"

#include "Foundation/StringUtils.h"
#include "ML/Inc/Importer/ImportableFileTypeUtils.h"

#include <cstring>
#include <optional>
#include <string>

namespace IntakeHub
{
namespace
{
/// The category of importable files that a kind of the plug-in interface asks for.
std::optional<ML::ImportableFileType> CategoryOfKind(std::uint32_t inKind)
{
    switch (inKind)
    {
    case kImpFileFilterStill:
        return ML::kImportableFileTypeStill;
    case kImpFileFilterAudio:
        return ML::kImportableFileTypeAudio;
    case kImpFileFilterMovie:
        return ML::kImportableFileTypeMovie;
    case kImpFileFilterAllSupported:
        return ML::kImportableFileTypeAll;
    default:
        return std::nullopt;
    }
}
} // namespace

std::int32_t ImportableFileFilterCallback(std::uint32_t inKind, char* outBuffer, std::uint32_t inBufferSize)
{
    if (!outBuffer || inBufferSize == 0)
        return kImpFileFilterFailed;
    outBuffer[0] = '\0';
    try
    {
        const std::optional<ML::ImportableFileType> category = CategoryOfKind(inKind);
        if (!category)
            return kImpFileFilterFailed;
        UTF16String filter;
        ML::ImportableFileTypeUtils::GetImportableFileFilter(*category, false, filter);
        // The pair form holds NUL characters of its own: the size is the converted text's, not strlen's.
        const std::string text = ZEP::StringUtils::ToMultiByte(filter);
        if (text.size() > inBufferSize - 1)
            return kImpFileFilterFailed;
        std::memcpy(outBuffer, text.data(), text.size());
        outBuffer[text.size()] = '\0';
        return kImpFileFilterDone;
    }
    catch (...)
    {
        outBuffer[0] = '\0';
        return kImpFileFilterFailed;
    }
}
} // namespace IntakeHub
