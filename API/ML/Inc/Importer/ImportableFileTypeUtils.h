#pragma once
#include "IntakeHub/Export.h"

#include "Core/Result.h"
#include "Core/Text.h"

#include <cstdint>
#include <map>
#include <set>

/// What the loaded importers can import, for file dialogs and for plug-ins: filter texts, extension sets and file
/// types by category, sniffers of project files, and the file-server error numbers of importer results.
///
/// Filter texts come in pairs: a description, a NUL, a pattern list ("*.mov;*.qt;"), a NUL, further pairs, and one
/// more NUL at the end of the whole text. Descriptions are localized.
///
/// The lists come from the importer factory, which each function gets through the class factory; a missing factory
/// throws ZEP::NullInterfaceException. Each category's filter text and extension set are built on first use and
/// then kept for the life of the process, one for each wildcard choice. Any thread may call every function.
namespace ML
{
enum ImportableFileType : std::int32_t
{
    kImportableFileTypeStill = 1,
    kImportableFileTypeAudio = 2,
    /// Audio and video, plus the compositing application's projects.
    kImportableFileTypeMovie = 3,
    /// Whatever the registered project-converter handler gives.
    kImportableFileTypeProjectConverter = 4,
    /// Everything every module declares, plus fixed project entries when the editor itself runs.
    kImportableFileTypeAll = 5,
    /// As kImportableFileTypeAll, plus the project-converter entries.
    kImportableFileTypeAllWithProjects = 6,
};

/// The extensions (upper case, without "*" and ".") and file types declared under one description.
struct FilterDescriptor
{
    std::set<UTF16String> mExtensionSet;
    std::set<std::uint32_t> mFileTypeSet;
};

namespace ImportableFileTypeUtils
{
using ExtensionSet = std::set<UTF16String>;
using FileTypeSet = std::set<std::uint32_t>;
/// By description, as a file dialog shows it.
using FilterDescriptorMap = std::map<UTF16String, FilterDescriptor>;
/// Adds the converters' filter pairs to ioFilter and their extensions to ioExtensions.
using ProjectConverterFileFilterHandler = void (*)(bool inWildcard, UTF16String& ioFilter, ExtensionSet& ioExtensions);

/// File types of the compositing application's projects, always importable.
constexpr std::uint32_t kFileTypeMaravexProject = 0x45676750;  // 'EggP'
constexpr std::uint32_t kFileTypeMaravexProjectX = 0x45677850; // 'EgxP'

/// Error numbers of the file server, which reports importer results to the application in its own numbering.
enum FileServerError : std::int32_t
{
    kFileServerErrorBadHeader = 10000,
    kFileServerErrorUnreadableFile = 10001,
    kFileServerErrorOutOfMemory = 10002,
    kFileServerErrorOther = 10003,
    kFileServerErrorBadFrameSize = 10004,
    kFileServerErrorBadFrameRate = 10005,
    kFileServerErrorBadCompression = 10006,
    kFileServerErrorBadAudioFormat = 10007,
    kFileServerErrorFileWriteFailed = 10008,
    kFileServerErrorTooManyAudioChannels = 10009,
    kFileServerErrorFileHasNoImporter = 10010,
    kFileServerErrorFileAccessDenied = 10011,
    kFileServerErrorBadTimecode = 10012,
    kFileServerErrorTrimFailed = 10013,
    kFileServerErrorReopenFailed = 10014,
    kFileServerErrorNoMedia = 10015,
    kFileServerErrorBadAudioChannels = 10016,
    kFileServerErrorCopyFailed = 10017,
    kFileServerErrorMetadataFailed = 10018,
    kFileServerErrorDriverMissing = 10019,
};

/// The category's filter text. With inWildcard the category's own pair offers "*.*" in place of its patterns.
/// kImportableFileTypeProjectConverter hands outFilter to the handler; an unknown category leaves it untouched.
INTAKEHUB_API void GetImportableFileFilter(ImportableFileType inType, bool inWildcard, UTF16String& outFilter);
/// The extensions behind the category's filter (upper case, without "*" and ".").
INTAKEHUB_API void GetImportableFileExtensions(ImportableFileType inType, ExtensionSet& outExtensions);
/// Every file type of every module, and the compositing application's project types.
INTAKEHUB_API void GetImportableFileTypes(FileTypeSet& outTypes);
/// Adds to ioSets the extensions and file types under each description (cut before its "(").
INTAKEHUB_API void GetFileExtensionSets(FilterDescriptorMap& ioSets);

INTAKEHUB_API bool IsMaravexProject(const UTF16String& inPath);
/// An XML interchange file of Final Cut Pro, recognised by the start of its contents.
INTAKEHUB_API bool IsFCPProject(const UTF16String& inPath);
INTAKEHUB_API bool IsCinefoldProject(const UTF16String& inPath);

/// Replaces the project-converter handler; it is kept for the life of the process.
INTAKEHUB_API void RegisterProjectConverterFileFilterHandler(ProjectConverterFileFilterHandler inHandler);

/// An importer result as a file-server error number; results without a number of their own give
/// kFileServerErrorOther, success included.
INTAKEHUB_API std::int32_t TranslateZEPResultToFileServerError(noxcore::Result inResult);
} // namespace ImportableFileTypeUtils
} // namespace ML
