#pragma once
#include "IntakeHub/Export.h"

#include "Core/Text.h"
#include "Foundation/Object.h"
#include "ML/Inc/Importer/ImporterModule.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace ML
{
/// The registry of the file types that the loaded importer modules declare: which module declared which file type,
/// under which extensions and with which flags, and in which order the modules are tried for a path.
///
/// Registrations only add; nothing is ever removed. The candidate list of an extension is built on its first lookup
/// and then served from a cache for as long as the server lives, so a module that registers a file type after an
/// extension was looked up is not added to that extension's list.
///
/// The server has no lock of its own: its one owner, the importer factory, holds its factory mutex around every
/// call, and the module operations made from here (priority, file types, no-file) run under that mutex.
class INTAKEHUB_API FileTypeServer
{
public:
    using FileType = std::int32_t;
    using Priority = std::int32_t;
    /// A module that may open a path, with the file type under which it was found.
    using ModuleCandidate = std::pair<FileType, ZEP::InterfaceRef<IMediaModule>>;
    using ModuleCandidateList = std::vector<ModuleCandidate>;

    /// Asks FindModuleByPriority for the module of greatest priority.
    static constexpr Priority kHighestPriority = -1;

    /// One registration of a file type by a module.
    struct CrossReference
    {
        std::int32_t mImporterID = 0;
        /// kFileTypeFlag* bits as the module declared them.
        std::uint32_t mFlags = 0;
        /// Never empty.
        ZEP::InterfaceRef<IMediaModule> mModule;
    };

    struct FileTypeEntry
    {
        void AddCrossReference(std::int32_t inImporterID, std::uint32_t inFlags,
                               const ZEP::InterfaceRef<IMediaModule>& inModule);

        /// In registration order; a repeated registration is kept as another record.
        std::vector<CrossReference> mCrossReferences;
        /// Upper-cased, with the leading dot (".MOV"), in registration order; repeats are kept.
        std::vector<UTF16String> mExtensions;
    };

    /// Registers inModule for inFileType. An empty module is an input contract violation and adds nothing.
    void AddCrossReference(FileType inFileType, std::int32_t inImporterID, std::uint32_t inFlags,
                           const ZEP::InterfaceRef<IMediaModule>& inModule);
    /// Registers an extension, given with its leading dot, for inFileType.
    void AddExtension(FileType inFileType, const UTF16String& inExtension);

    /// The first extension registered for the type (upper case, with its dot), or empty.
    UTF16String FindExtensionFromFileType(FileType inFileType) const;
    /// The smallest file type that registered the extension (given with its dot, any letter case), or 0.
    FileType FindFileTypeFromExtension(const UTF16String& inExtension) const;

    /// kHighestPriority: the first-registered module of the greatest priority. Any other priority: the first module
    /// of exactly that priority. Empty when nothing matches.
    ZEP::InterfaceRef<IMediaModule> FindModuleByPriority(FileType inFileType, Priority inPriority) const;
    /// The first-registered module of the greatest priority strictly below inPriority, or empty.
    ZEP::InterfaceRef<IMediaModule> FindNextModuleByPriority(FileType inFileType, Priority inPriority) const;

    /// The modules to try for a path, in descending priority; among equal priorities the one registered last comes
    /// first. A module appears once for every registration under which it lists the path's extension itself.
    void GetPriorityOrderedModulesByFilePath(const UTF16String& inPath, ModuleCandidateList& outCandidates);

    // Flags of a file type, read from its first registration only. The first three also find a file type that was
    // registered with its four bytes in reverse order; the last two do not.
    bool ImporterIsAudioOnly(FileType inFileType) const;
    bool ImporterIsAudioVideo(FileType inFileType) const;
    bool ImporterIsStill(FileType inFileType) const;
    bool ImporterCanWriteMetaData(FileType inFileType) const;
    /// The first registration's module makes synthetic media without files.
    bool ImporterIsSynthetic(FileType inFileType) const;

private:
    /// Candidates of one extension by ascending priority; equal priorities in the order they were found.
    using PriorityOrder = std::multimap<Priority, ModuleCandidate>;

    const FileTypeEntry* FindEntry(FileType inFileType) const;
    const FileTypeEntry* FindEntryEitherByteOrder(FileType inFileType) const;
    PriorityOrder BuildPriorityOrder(const UTF16String& inKey) const;

    std::map<FileType, FileTypeEntry> mFileTypes;
    /// Keyed by the upper-cased extension with its dot; only non-empty orders are kept.
    std::map<UTF16String, PriorityOrder> mModulesByExtension;
};
} // namespace ML
