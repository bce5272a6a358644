/*
 * Builds file-dialog filters and extension sets from what the importer modules declare, and
 * recognises project files. A filter is a run of pairs, each a description, a NUL, the patterns
 * and a NUL, with one more NUL after the last pair. Requests for a filter or its extensions go
 * through GetCachedFilter, which builds both together on first use and hands out copies; the
 * project-converter type bypasses it and asks the registered handler each time. The other
 * functions work without that cache.
 */
#include "ML/Inc/Importer/ImportableFileTypeUtils.h"

#include "Core/Localizer.h"
#include "Core/RecursiveMutex.h"
#include "Foundation/ClassFactory.h"
#include "Foundation/File.h"
#include "Foundation/PathUtils.h"
#include "Importer/Host/FilterText.h"
#include "ML/Inc/Importer/ImporterFactory.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "MainModule/MainModule.h"
#include "MediaLayer/FileExtensions.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace ML::ImportableFileTypeUtils
{
namespace
{
// Serves in two ways: written whole before each pattern, and given to Tokenize as a set of
// delimiters, where each of its characters splits by itself.
constexpr const char* kExtensionPrefixText = "$$$/Stratum/MediaLayer/Utils/ExtensionPrefix=*.";
constexpr const char* kExtensionSeparatorText = "$$$/Stratum/MediaLayer/Utils/ExtensionSeparator=;";
constexpr const char* kAudioDescriptionText = "$$$/Stratum/MediaLayer/Utils/AudioFileFilterDescription=Audio Files";
constexpr const char* kMovieDescriptionText = "$$$/Stratum/MediaLayer/Utils/MovieFileFilterDescription=Movie Files";
constexpr const char* kStillDescriptionText =
    "$$$/Stratum/MediaLayer/Utils/StillFileFilterDescription=Still Image Files";
constexpr const char* kAllSupportedFilesText = "$$$/Stratum/MediaLayer/Utils/AllSupportedFiles=All Supported Files";
constexpr const char* kAllSupportedMediaText = "$$$/Stratum/MediaLayer/Utils/AllSupportedMedia=All Supported Media";
constexpr const char* kAllFilesText = "$$$/Stratum/MediaLayer/Utils/AllFilesFilterDescription=All Files (*.*)";
constexpr const char* kCinefoldProjectsText =
    "$$$/Stratum/MediaLayer/Utils/Cinefold7ProjectsExtension=Halvern Cinefold Projects (*.cfproj)";
constexpr const char* kMaravexProjectsText =
    "$$$/Stratum/MediaLayer/Utils/mvProjectsExtension=Halvern Maravex Projects (*.mvp)";
constexpr const char* kMaravexXProjectsText =
    "$$$/Stratum/MediaLayer/Utils/mvxProjectsExtension=Halvern Maravex Projects (*.mvpx)";
constexpr const char* kEDLText = "$$$/Stratum/MediaLayer/Utils/EDLExtension=CMX3600 EDLs (*.edl)";
constexpr const char* kAAFText = "$$$/Stratum/MediaLayer/Utils/AAFProjectExtension=AAF (*.aaf)";
constexpr const char* kFCPXMLText = "$$$/Stratum/MediaLayer/Utils/FCPXMLProjectExtension=Final Cut Pro XML (*.xml)";

constexpr char16_t kNul = u'\0';
constexpr std::u16string_view kAnyFilePattern = u"*.*";
constexpr std::u16string_view kExtensionXML = u".xml";

/// How much of a file the interchange-file sniffer reads.
constexpr std::uint64_t kProjectSniffLength = 1000;

UTF16String Localized(const char* inLiteral)
{
    return noxcore::config::Localizer::Get().Lookup(inLiteral);
}

bool TheEditorRuns()
{
    return CFM::GetApplicationType() == CFM::kApplicationTypeCinefold;
}

// Throws instead of returning an empty reference, so callers may use the result untested.
ZEP::InterfaceRef<IImporterFactory> GetFactory()
{
    auto factory = ZEP::CreateClassInstanceRef<IImporterFactory>(kImporterFactoryClassID);
    if (!factory)
        throw ZEP::NullInterfaceException();
    return factory;
}

using ModuleListGetter = void (IImporterFactory::*)(MediaModuleList&);

// Calls the factory getter passed as a member pointer. The reference from GetFactory is a
// temporary that lives until the end of that statement, long enough for the call.
MediaModuleList ModulesOf(ModuleListGetter inGetter)
{
    MediaModuleList modules;
    (*GetFactory().*inGetter)(modules);
    return modules;
}

/// The file types of every module that declare extensions, in module order.
FileDescList FileTypesWithExtensions(const MediaModuleList& inModules)
{
    FileDescList result;
    for (const auto& module : inModules)
    {
        FileDescList fileTypes;
        module->GetSupportedFileTypes(fileTypes);
        std::ranges::copy_if(fileTypes, std::back_inserter(result),
                             [](const FileDesc& inFileType) { return !inFileType.mExtensionFilter.empty(); });
    }
    return result;
}

/// Appends the pair (description, patterns) unless the description already stands somewhere in the filter; adds
/// the patterns' extensions ("*.mov" gives MOV) in either case.
void AppendFilterPair(const UTF16String& inDescription, const UTF16String& inPatterns, UTF16String& ioFilter,
                      ExtensionSet& ioExtensions)
{
    // The search covers the whole text, patterns and longer descriptions included. An empty
    // description is found in any text, so such a file type gets no pair but still adds its
    // extensions below.
    if (ioFilter.find(inDescription) == UTF16String::npos)
        ioFilter.append(inDescription).append(1, kNul).append(inPatterns).append(1, kNul);
    for (UTF16String piece : FilterText::Tokenize(inPatterns, u";", true))
    {
        // A semicolon at the very start still gives an empty piece, which must not become an
        // extension.
        if (piece.empty())
            continue;
        // Takes the first two characters off, so "*.mov" leaves "mov". The pattern "*.*" leaves
        // "*", which then stands in the extension set as well.
        if (piece.find(u"*.") != UTF16String::npos)
            piece.erase(0, 2);
        ioExtensions.insert(noxcore::utility::AsciiToUpper(piece));
    }
}

/// The category's own pair: its description and the patterns of every module, each once.
void AppendCategoryEntry(const UTF16String& inDescription, const MediaModuleList& inModules, bool inWithMaravexProjects,
                         bool inWildcard, UTF16String& ioFilter, ExtensionSet& ioExtensions)
{
    const UTF16String prefix = Localized(kExtensionPrefixText);
    const UTF16String separator = Localized(kExtensionSeparatorText);

    // With "*." as prefix and ";" as separator, the filters "*.MOV;*.QT" and "*.MOV" give the
    // pieces "MOV;", "QT" and "MOV", and so the patterns "*.MOV;*.QT;*.MOV;". The extension set
    // made from them holds MOV and QT once each.
    UTF16String patterns;
    ExtensionSet seen;
    for (const FileDesc& fileType : FileTypesWithExtensions(inModules))
        for (const UTF16String& piece : FilterText::Tokenize(fileType.mExtensionFilter, prefix))
        {
            // Pieces are compared as they stand: "MOV;" and "MOV" are two pieces.
            if (piece.empty() || !seen.insert(piece).second)
                continue;
            patterns.append(prefix).append(piece);
            // A piece that was followed by another in the module's filter still carries its
            // separator; only the others need one.
            if (piece.find(separator) == UTF16String::npos)
                patterns.append(separator);
        }
    // Only a star is put in front, so the two extension constants have to bring their own dot.
    if (inWithMaravexProjects)
        patterns.append(u"*")
            .append(kExtensionMVP)
            .append(separator)
            .append(u"*")
            .append(kExtensionMVPX)
            .append(separator);

    // Replaces the whole filter text instead of adding to it, so this entry has to come before all
    // others. The collected patterns are not used here and add no extensions; those of the modules
    // come from AppendFileTypeEntries.
    if (inWildcard)
    {
        ioFilter = inDescription;
        ioFilter.append(1, kNul).append(kAnyFilePattern).append(1, kNul);
    }
    else
        AppendFilterPair(inDescription, patterns, ioFilter, ioExtensions);
}

/// A pair for each file type, sorted by its text (and so by description), repeats collapsed.
void AppendFileTypeEntries(const MediaModuleList& inModules, UTF16String& ioText, ExtensionSet& ioExtensions)
{
    // Pairs collapse only when description and patterns are both equal: "Movie" with "*.mov"
    // declared twice gives one pair, but "Movie" with "*.mov" and "Movie" with "*.qt" give two.
    // The NUL after the description sorts lowest, so "Movie" comes before "Movie Clip".
    std::set<UTF16String> pairs;
    for (const FileDesc& fileType : FileTypesWithExtensions(inModules))
    {
        UTF16String pair;
        // Each pair starts from an empty text, so the check for a known description cannot drop
        // the pair of another file type.
        AppendFilterPair(fileType.mDisplayName, fileType.mExtensionFilter, pair, ioExtensions);
        pairs.insert(std::move(pair));
    }
    for (const UTF16String& pair : pairs)
        ioText += pair;
}

/// The filter text and extension set of one category, as built on first use.
struct FilterCache
{
    // Holds NULs between its parts, so its length counts and not its first NUL.
    UTF16String mText;
    ExtensionSet mExtensions;
};

// The caches are filled on first use from any thread, and the handler may be replaced at any time; one recursive
// mutex guards both (recursive, so that a handler may ask for filters itself). The factory and the modules are
// called under it; they never call back into this file.
noxcore::threads::RecursiveMutex sMutex;
std::map<std::pair<ImportableFileType, bool>, FilterCache> sCaches;   // guarded by sMutex
ProjectConverterFileFilterHandler sProjectConverterHandler = nullptr; // guarded by sMutex

// Copies the pointer under the lock, and callers run the handler after this lock is released.
// During a build the outer lock of GetCachedFilter is still held while the handler runs.
ProjectConverterFileFilterHandler GetHandler()
{
    noxcore::threads::RecursiveMutexLock lock(sMutex);
    return sProjectConverterHandler;
}

// Ties a category to its description, to the factory call that lists its modules, and to whether
// the Maravex project patterns join its own pair.
struct CategoryDefinition
{
    ImportableFileType mType;
    const char* mDescription;
    ModuleListGetter mModules;
    bool mWithMaravexProjects;
};

// Holds only the categories with a module list of their own. The two "all" types are built by
// BuildAllSupportedFilter, and a type found in neither place has no cached filter.
constexpr std::array kCategories = {
    CategoryDefinition{kImportableFileTypeStill, kStillDescriptionText, &IImporterFactory::GetStillModules, false},
    CategoryDefinition{kImportableFileTypeAudio, kAudioDescriptionText, &IImporterFactory::GetAudioOnlyModules, false},
    CategoryDefinition{kImportableFileTypeMovie, kMovieDescriptionText, &IImporterFactory::GetAudioVideoModules, true},
};

// The category's own pair goes first, because in the wildcard case it overwrites the text; the
// pairs of the single file types follow. The last NUL ends the list, as in "Audio Files", NUL,
// "*.WAV;", NUL, NUL when no file type adds a pair.
FilterCache BuildCategoryFilter(const CategoryDefinition& inCategory, bool inWildcard)
{
    FilterCache built;
    AppendCategoryEntry(Localized(inCategory.mDescription), ModulesOf(inCategory.mModules),
                        inCategory.mWithMaravexProjects, inWildcard, built.mText, built.mExtensions);
    UTF16String perType;
    AppendFileTypeEntries(ModulesOf(inCategory.mModules), perType, built.mExtensions);
    built.mText.append(perType).append(1, kNul);
    return built;
}

/// Pairs of the project converters and, when the editor runs, of the project files it opens itself.
void AppendProjectConverterEntries(UTF16String& ioText, ExtensionSet& ioExtensions)
{
    // A text of its own, so the check for known descriptions sees only what the handler and the
    // lines below add, not the pairs already in ioText.
    UTF16String entries;
    if (const ProjectConverterFileFilterHandler handler = GetHandler())
        handler(false, entries, ioExtensions);
    if (TheEditorRuns())
    {
        AppendFilterPair(Localized(kCinefoldProjectsText), UTF16String(u"*") + kExtensionCFPROJ, entries, ioExtensions);
        AppendFilterPair(Localized(kMaravexProjectsText), UTF16String(u"*") + kExtensionMVP, entries, ioExtensions);
        AppendFilterPair(Localized(kMaravexXProjectsText), UTF16String(u"*") + kExtensionMVPX, entries, ioExtensions);
    }
    ioText += entries;
}

// Pairs stand in a fixed order: all supported files, single file types, converters if asked for,
// the editor's project files, and all files last. The closing NUL comes after everything, since a
// pair added behind it would lie beyond the end of the list.
FilterCache BuildAllSupportedFilter(bool inWildcard, bool inWithConverters)
{
    FilterCache built;
    const MediaModuleList modules = ModulesOf(&IImporterFactory::GetAllModules);
    const UTF16String description = Localized(inWildcard ? kAllSupportedFilesText : kAllSupportedMediaText);
    AppendCategoryEntry(description, modules, true, inWildcard, built.mText, built.mExtensions);
    UTF16String perType;
    AppendFileTypeEntries(modules, perType, built.mExtensions);
    built.mText += perType;
    if (inWithConverters)
        AppendProjectConverterEntries(built.mText, built.mExtensions);
    // If the converter entries were added above, both Maravex descriptions are already in the text
    // and AppendFilterPair leaves out the second pair. Without the converters these calls are what
    // adds them.
    if (TheEditorRuns())
    {
        AppendFilterPair(Localized(kMaravexProjectsText), UTF16String(u"*") + kExtensionMVP, built.mText,
                         built.mExtensions);
        AppendFilterPair(Localized(kMaravexXProjectsText), UTF16String(u"*") + kExtensionMVPX, built.mText,
                         built.mExtensions);
        AppendFilterPair(Localized(kEDLText), UTF16String(u"*") + kExtensionEDL, built.mText, built.mExtensions);
    }
    // Through its pattern "*.*" this pair also puts "*" into the extension set.
    AppendFilterPair(Localized(kAllFilesText), UTF16String(kAnyFilePattern), built.mText, built.mExtensions);
    built.mText.append(1, kNul);
    return built;
}

/// The cached filter of a category with a filter of its own (all but the project converters), built on first use.
/// False for a category that has none.
bool GetCachedFilter(ImportableFileType inType, bool inWildcard, FilterCache& outFilter)
{
    // Held for the whole build, so two threads never build the same filter at once. The converter
    // handler may run under it and ask for other filters, which is why the mutex must be
    // recursive.
    noxcore::threads::RecursiveMutexLock lock(sMutex);
    // The wildcard choice is part of the key because it changes both the text and the extension
    // set.
    const auto key = std::make_pair(inType, inWildcard);
    if (const auto cached = sCaches.find(key); cached != sCaches.end())
    {
        outFilter = cached->second;
        return true;
    }

    FilterCache built;
    if (inType == kImportableFileTypeAll || inType == kImportableFileTypeAllWithProjects)
        built = BuildAllSupportedFilter(inWildcard, inType == kImportableFileTypeAllWithProjects);
    else
    {
        const auto category = std::ranges::find(kCategories, inType, &CategoryDefinition::mType);
        // Nothing is cached for an unknown type, and outFilter stays as the caller passed it.
        if (category == kCategories.end())
            return false;
        built = BuildCategoryFilter(*category, inWildcard);
    }
    // Stored first and then copied out, so callers can move the parts out of their copy while the
    // cache keeps its own.
    outFilter = sCaches.emplace(key, std::move(built)).first->second;
    return true;
}

/// A description as the extension sets key it: the text before its first "(", trailing blank included.
UTF16String DescriptionBeforeParenthesis(const UTF16String& inDescription)
{
    // "Movies (*.mov)" gives "Movies " with the blank. Without a parenthesis find gives npos, and
    // substr then returns the whole text.
    return inDescription.substr(0, inDescription.find(u'('));
}

// Adds extensions only and no file types. A description that is already a key gets the extension
// added to its set.
void AddFixedProjectExtensionSets(FilterDescriptorMap& ioSets)
{
    const std::pair<const char*, const char16_t*> fixedEntries[] = {
        {kMaravexProjectsText, kExtensionMVP},
        {kMaravexXProjectsText, kExtensionMVPX},
        {kEDLText, kExtensionEDL},
        {kCinefoldProjectsText, kExtensionCFPROJ},
        {kAAFText, u"AAF"},
        {kFCPXMLText, u"XML"},
    };
    for (const auto& [descriptionText, extensionText] : fixedEntries)
    {
        UTF16String extension = extensionText;
        // Takes out at most one star and one dot, so entries with or without them end up as bare
        // extensions, like AAF.
        for (const char16_t mark : {u'*', u'.'})
            if (const auto position = extension.find(mark); position != UTF16String::npos)
                extension.erase(position, 1);
        ioSets[DescriptionBeforeParenthesis(Localized(descriptionText))].mExtensionSet.insert(
            noxcore::utility::ToUpperCase(extension));
    }
}

// Compares with the dot included, as the ".xml" that IsFCPProject passes shows; a bare "xml" would
// not match.
bool ExtensionIs(const UTF16String& inPath, std::u16string_view inExtension)
{
    return noxcore::utility::EqualsIgnoringCase(ZEP::PathUtils::GetExtensionPart(inPath), inExtension);
}

// Searched from the top by TranslateZEPResultToFileServerError, so if a result stood here twice,
// the first row would count.
constexpr std::pair<noxcore::Result, FileServerError> kFileServerErrors[] = {
    {kResultBadHeader, kFileServerErrorBadHeader},
    {kResultUnreadableFile, kFileServerErrorUnreadableFile},
    {noxcore::kResultOutOfMemory, kFileServerErrorOutOfMemory},
    {kResultBadFrameSize, kFileServerErrorBadFrameSize},
    {kResultBadFrameRate, kFileServerErrorBadFrameRate},
    {kResultBadCompression, kFileServerErrorBadCompression},
    {kResultBadAudioFormat, kFileServerErrorBadAudioFormat},
    {kResultPluginFileWriteFailed, kFileServerErrorFileWriteFailed},
    {kResultTooManyAudioChannels, kFileServerErrorTooManyAudioChannels},
    {kResultFileHasNoImporter, kFileServerErrorFileHasNoImporter},
    {kResultPluginFileAccessDenied, kFileServerErrorFileAccessDenied},
    {kResultBadTimecode, kFileServerErrorBadTimecode},
    {kResultTrimFailed, kFileServerErrorTrimFailed},
    {kResultReopenFailed, kFileServerErrorReopenFailed},
    {kResultNoMedia, kFileServerErrorNoMedia},
    {kResultBadAudioChannels, kFileServerErrorBadAudioChannels},
    {kResultCopyFailed, kFileServerErrorCopyFailed},
    {kResultMetadataFailed, kFileServerErrorMetadataFailed},
    {kResultDriverMissing, kFileServerErrorDriverMissing},
};
} // namespace

// outFilter is left unchanged for an unknown type, and for the converter type when no handler is
// registered. Callers should therefore pass in an empty text.
void GetImportableFileFilter(ImportableFileType inType, bool inWildcard, UTF16String& outFilter)
{
    if (inType == kImportableFileTypeProjectConverter)
    {
        // The handler fills text and extensions in one call; the half that was not asked for goes
        // here and is dropped.
        ExtensionSet scratch;
        if (const ProjectConverterFileFilterHandler handler = GetHandler())
            handler(inWildcard, outFilter, scratch);
        return;
    }
    FilterCache filter;
    if (GetCachedFilter(inType, inWildcard, filter))
        outFilter = std::move(filter.mText);
}

// As with the filter text, a type without a filter or handler leaves outExtensions unchanged.
void GetImportableFileExtensions(ImportableFileType inType, ExtensionSet& outExtensions)
{
    if (inType == kImportableFileTypeProjectConverter)
    {
        UTF16String scratch;
        if (const ProjectConverterFileFilterHandler handler = GetHandler())
            handler(false, scratch, outExtensions);
        return;
    }
    FilterCache filter;
    // Uses the variant without wildcard, because only there do the patterns of the category's own
    // pair, the Maravex projects among them, reach the extension set.
    if (GetCachedFilter(inType, false, filter))
        outExtensions = std::move(filter.mExtensions);
}

// Asks the modules on each call and caches nothing. File types without an extension filter count
// here too, unlike in the filters.
void GetImportableFileTypes(FileTypeSet& outTypes)
{
    outTypes.clear();
    for (const auto& module : ModulesOf(&IImporterFactory::GetAllModules))
    {
        FileDescList fileTypes;
        module->GetSupportedFileTypes(fileTypes);
        for (const FileDesc& fileType : fileTypes)
            outTypes.insert(fileType.mFileType);
    }
    // Added whatever the modules report, so the set is never empty.
    outTypes.insert(kFileTypeMaravexProject);
    outTypes.insert(kFileTypeMaravexProjectX);
}

// Adds to ioSets without clearing it, so sets from earlier calls or other sources are kept and
// merged.
void GetFileExtensionSets(FilterDescriptorMap& ioSets)
{
    const UTF16String prefix = Localized(kExtensionPrefixText);
    const UTF16String separator = Localized(kExtensionSeparatorText);
    for (const FileDesc& fileType : FileTypesWithExtensions(ModulesOf(&IImporterFactory::GetAllModules)))
    {
        // Extensions in the case that the plug-in wrote them.
        ExtensionSet extensions;
        for (UTF16String piece : FilterText::Tokenize(fileType.mExtensionFilter, prefix))
        {
            if (piece.empty())
                continue;
            // Takes the separator off only at the end of the piece: "MOV;" becomes "MOV".
            const auto position = piece.find(separator);
            if (position != UTF16String::npos && position + separator.size() == piece.size())
                piece.erase(position);
            extensions.insert(std::move(piece));
        }
        const UTF16String description = DescriptionBeforeParenthesis(fileType.mDisplayName);
        // A file type needs both a key and at least one extension; a display name that starts with
        // a parenthesis gives an empty key and is passed over.
        if (description.empty() || extensions.empty())
            continue;
        // File types that share the text before the parenthesis share one entry: "Movies (*.mov)"
        // and "Movies (*.qt)" both add to "Movies ".
        FilterDescriptor& descriptor = ioSets[description];
        descriptor.mExtensionSet.insert(extensions.begin(), extensions.end());
        descriptor.mFileTypeSet.insert(fileType.mFileType);
    }
    if (TheEditorRuns())
        AddFixedProjectExtensionSets(ioSets);
}

bool IsMaravexProject(const UTF16String& inPath)
{
    if (inPath.empty() || ZEP::PathUtils::GetExtensionPart(inPath).empty())
        return false;
    return ExtensionIs(inPath, kExtensionMVP) || ExtensionIs(inPath, kExtensionMVPX);
}

// Goes by name and content, since .xml is used for many kinds of file. A file that cannot be
// opened or read, or that is empty, counts as no project.
bool IsFCPProject(const UTF16String& inPath)
{
    // Tested before the file is touched, so files with other extensions are never opened.
    if (inPath.empty() || !ExtensionIs(inPath, kExtensionXML))
        return false;

    std::string head(kProjectSniffLength, '\0');
    {
        ZEP::File file;
        if (noxcore::Failed(file.Open(inPath)))
            return false;
        std::uint64_t read = 0;
        if (noxcore::Failed(file.Read(head.data(), head.size(), read)) || read == 0)
            return false;
        // A file shorter than the buffer would otherwise leave the rest of it as NULs behind the
        // text.
        head.resize(read);
    }
    // Lowers only the letters A to Z, which is enough for the markers below; they must be written
    // in lower case to be found.
    std::ranges::transform(head, head.begin(), [](char inChar) {
        return inChar >= 'A' && inChar <= 'Z' ? static_cast<char>(inChar - 'A' + 'a') : inChar;
    });

    const auto contains = [&head](std::string_view inMarker) { return head.find(inMarker) != std::string::npos; };
    constexpr std::string_view kContentMarkers[] = {"<!doctype xmeml>", "<sequence", "<clip", "<bin", "<project"};
    // All three conditions must hold within the first kProjectSniffLength bytes, in any order. A
    // head with an XML declaration, "<!DOCTYPE xmeml>" and "<xmeml version=" passes; one without
    // the xmeml version does not, even if it holds "<clip".
    return contains("<?xml version=") && contains("<xmeml version=") && std::ranges::any_of(kContentMarkers, contains);
}

// Goes by the extension alone and does not open the file.
bool IsCinefoldProject(const UTF16String& inPath)
{
    return !inPath.empty() && ExtensionIs(inPath, kExtensionCFPROJ);
}

// Replaces the earlier handler; null removes it, as every caller of GetHandler tests for null.
// Filters already cached keep what the earlier handler gave them, so registration belongs before
// the first request for the filter with projects.
void RegisterProjectConverterFileFilterHandler(ProjectConverterFileFilterHandler inHandler)
{
    noxcore::threads::RecursiveMutexLock lock(sMutex);
    sProjectConverterHandler = inHandler;
}

// Any result without a row in the table becomes kFileServerErrorOther, so callers should translate
// only results that are failures.
std::int32_t TranslateZEPResultToFileServerError(noxcore::Result inResult)
{
    const auto found =
        std::ranges::find(kFileServerErrors, inResult, &std::pair<noxcore::Result, FileServerError>::first);
    return found == std::end(kFileServerErrors) ? kFileServerErrorOther : found->second;
}
} // namespace ML::ImportableFileTypeUtils
