/*
 * Answers a plug-in's questions about importable files through tables of C functions, one call for
 * the size and one for the text. Each entry forwards to AnswerSize or AnswerText with the function
 * that makes its text, so the checks and the copying stand in one place. The text is made anew in
 * both calls and nothing is kept between them, so the second call tests the buffer itself instead
 * of relying on the size told earlier.
 */
#include "Importer/Host/FileSuite.h"

#include "Foundation/StringUtils.h"
#include "Importer/Host/SuiteEntry.h"
#include "PluginSupport/PollenetSupport.h"

#include <cstring>
#include <iterator>

namespace ML
{
namespace
{
using TextOfType = std::string (*)(ImportableFileType);

std::string FilterText(ImportableFileType inType)
{
    UTF16String filter;
    ImportableFileTypeUtils::GetImportableFileFilter(inType, false, filter);
    return ZEP::StringUtils::Unicode16ToCodePageMultiByte(filter);
}

/// Answers the size of the category's text, its NUL included.
std::int32_t AnswerSize(TextOfType inText, std::uint32_t inCategory, std::int32_t* outSize)
{
    // Tested ahead of the guarded part because both outcomes in there, the unknown category
    // included, write through outSize.
    if (outSize == nullptr)
        return kSuiteErrBadParameter;
    return GuardSuiteEntry(kSuiteErrInternal, [&] {
        const std::optional<ImportableFileType> type = ImportableFileTypeOfCategory(inCategory);
        if (!type)
        {
            *outSize = 0;
            return kFileSuiteErrUnknownCategory;
        }
        *outSize = static_cast<std::int32_t>(inText(*type).size() + 1);
        return 0;
    });
}

/// Copies the category's text and its NUL into the buffer when they fit; the buffer is untouched otherwise.
std::int32_t AnswerText(TextOfType inText, std::uint32_t inCategory, std::uint32_t inBufferSize, char* outBuffer)
{
    const std::optional<ImportableFileType> type = ImportableFileTypeOfCategory(inCategory);
    if (outBuffer == nullptr || inBufferSize == 0 || !type)
        return kSuiteErrBadParameter;
    return GuardSuiteEntry(kSuiteErrInternal, [&] {
        const std::string text = inText(*type);
        // The NUL needs a place of its own: a text of 5 bytes needs a buffer of 6, and a buffer of
        // 5 is refused.
        if (text.size() >= inBufferSize)
            return kFileSuiteErrBufferTooSmall;
        // Copies by length, since a filter text holds NULs between its descriptions and patterns,
        // and a copy that stops at the first NUL would lose the rest.
        std::memcpy(outBuffer, text.c_str(), text.size() + 1);
        return 0;
    });
}

std::int32_t GetImportableFileFilterSize(std::uint32_t inCategory, std::int32_t* outSize)
{
    return AnswerSize(&FilterText, inCategory, outSize);
}

std::int32_t GetImportableFileFilterText(std::uint32_t inCategory, std::uint32_t inBufferSize, char* outBuffer)
{
    return AnswerText(&FilterText, inCategory, inBufferSize, outBuffer);
}

std::int32_t GetImportableExtensionsSize(std::uint32_t inCategory, std::int32_t* outSize)
{
    return AnswerSize(&ImportableExtensionsText, inCategory, outSize);
}

std::int32_t GetImportableExtensionsText(std::uint32_t inCategory, std::uint32_t inBufferSize, char* outBuffer)
{
    return AnswerText(&ImportableExtensionsText, inCategory, inBufferSize, outBuffer);
}

// Both tables have the same struct type. Version 1 leaves the two extension entries null, so a
// caller that holds it must not call them.
constexpr ImporterFileSuite kFileSuiteV1{&GetImportableFileFilterSize, &GetImportableFileFilterText, nullptr, nullptr};
constexpr ImporterFileSuite kFileSuite{&GetImportableFileFilterSize, &GetImportableFileFilterText,
                                       &GetImportableExtensionsSize, &GetImportableExtensionsText};
} // namespace

const ImporterFileSuite* GetFileSuiteV1()
{
    return &kFileSuiteV1;
}

const ImporterFileSuite* GetFileSuite()
{
    return &kFileSuite;
}

noxcore::Result RegisterFileSuite()
{
    PollenetSupport::RegisterSuite(kImpFileSuiteName, kImpFileSuiteVersion1, GetFileSuiteV1());
    return PollenetSupport::RegisterSuite(kImpFileSuiteName, kImpFileSuiteVersion, GetFileSuite());
}

std::optional<ImportableFileType> ImportableFileTypeOfCategory(std::uint32_t inCategory)
{
    // Indexed by kImpFileCategory*.
    constexpr ImportableFileType kTypeOfCategory[] = {kImportableFileTypeStill, kImportableFileTypeAudio,
                                                      kImportableFileTypeMovie, kImportableFileTypeAll};
    // The category is unsigned, so one test is enough: 3 is the last index, and 4 gives an empty
    // result.
    if (inCategory >= std::size(kTypeOfCategory))
        return std::nullopt;
    return kTypeOfCategory[inCategory];
}

std::string ImportableExtensionsText(ImportableFileType inType)
{
    // Stays empty for a type without a filter; the answer is then an empty text, whose size
    // AnswerSize tells as 1.
    ImportableFileTypeUtils::ExtensionSet extensions;
    ImportableFileTypeUtils::GetImportableFileExtensions(inType, extensions);
    UTF16String text;
    for (const UTF16String& extension : extensions)
        text += extension + u";";
    return ZEP::StringUtils::Unicode16ToCodePageMultiByte(text);
}
} // namespace ML
