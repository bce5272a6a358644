/*
 * Keeps the registered file types with their extensions and importer modules, and finds modules by
 * file type, priority or path. AddCrossReference and AddExtension fill mFileTypes, which the
 * lookups then read; within an entry the order of registration matters, because the first one
 * often decides. Lookups by path also keep their sorted candidates in mModulesByExtension.
 * Registering does not touch those kept orders, so it belongs before the first path lookup of the
 * extension concerned.
 */
#include "ML/Inc/Importer/FileTypeServer.h"

#include "Core/Contract.h"
#include "Foundation/PathUtils.h"
#include "Importer/Host/FilterText.h"

#include <algorithm>

namespace ML
{
namespace
{
/// A four-character code with its bytes in reverse order: plug-ins are not consistent about the byte order in
/// which they declare a file type and in which they are later asked for it.
FileTypeServer::FileType ReverseBytes(FileTypeServer::FileType inFileType)
{
    // Unsigned, so that the right shifts bring in zeros and no copies of a sign bit. For example,
    // 0x4D4F5620 becomes 0x20564F4D.
    const auto bits = static_cast<std::uint32_t>(inFileType);
    return static_cast<FileTypeServer::FileType>((bits >> 24) | ((bits >> 8) & 0xFF00u) | ((bits << 8) & 0xFF0000u) |
                                                 (bits << 24));
}

/// True when one of the module's own filter texts names the extension inKey (".MOV"), compared without regard to
/// case. Only the module's word counts: a file type that lists the extension under another module's registration
/// does not make this module a candidate.
bool ModuleListsExtension(const IMediaModule& inModule, const UTF16String& inKey)
{
    FileDescList fileTypes;
    inModule.GetSupportedFileTypes(fileTypes);
    const UTF16String foldedKey = noxcore::utility::FoldCase(inKey);
    for (const FileDesc& fileType : fileTypes)
    {
        if (fileType.mExtensionFilter.empty())
            continue;
        // "*.MOV;*.QT" comes as the pieces "MOV;" and "QT"; the semicolon still has to go before
        // the comparison.
        for (UTF16String piece : FilterText::PatternPieces(fileType.mExtensionFilter))
        {
            // Without a semicolon find gives npos, which erase would reject with an exception; the
            // size in its place makes the call erase nothing.
            piece.erase(std::min(piece.find(u';'), piece.size()));
            // The dot is put back because the key carries one. An empty key therefore matches no
            // piece.
            if (noxcore::utility::FoldCase(u"." + piece) == foldedKey)
                return true;
        }
    }
    return false;
}

/// Only a file type's first registration decides its flags; later registrations are never read.
bool FirstRegistrationHasFlag(const FileTypeServer::FileTypeEntry* inEntry, std::uint32_t inFlag)
{
    // AddExtension alone also creates an entry, so an entry may exist without a single cross
    // reference.
    if (!inEntry || inEntry->mCrossReferences.empty())
        return false;
    return (inEntry->mCrossReferences.front().mFlags & inFlag) != 0;
}
} // namespace

void FileTypeServer::FileTypeEntry::AddCrossReference(std::int32_t inImporterID, std::uint32_t inFlags,
                                                      const ZEP::InterfaceRef<IMediaModule>& inModule)
{
    NOX_INPUT_CONTRACT(inModule != NULL); // NOLINT(modernize-use-nullptr): the report names it so
    mCrossReferences.push_back({inImporterID, inFlags, inModule});
}

void FileTypeServer::AddCrossReference(FileType inFileType, std::int32_t inImporterID, std::uint32_t inFlags,
                                       const ZEP::InterfaceRef<IMediaModule>& inModule)
{
    NOX_INPUT_CONTRACT(inModule != NULL); // NOLINT(modernize-use-nullptr): the report names it so
    mFileTypes[inFileType].AddCrossReference(inImporterID, inFlags, inModule);
}

// Stored in ASCII upper case, the form into which the lookups bring their keys. For lookups by
// path the extension must include its dot, since the same key is also compared with a dot followed
// by a piece of the module's filter.
void FileTypeServer::AddExtension(FileType inFileType, const UTF16String& inExtension)
{
    mFileTypes[inFileType].mExtensions.push_back(noxcore::utility::AsciiToUpper(inExtension));
}

// Answers the extension registered first, in upper case, or an empty text. The file type must have
// the byte order it was registered with.
UTF16String FileTypeServer::FindExtensionFromFileType(FileType inFileType) const
{
    const FileTypeEntry* entry = FindEntry(inFileType);
    if (!entry || entry->mExtensions.empty())
        return {};
    return entry->mExtensions.front();
}

// When several file types list the extension, the first in the order of mFileTypes wins; 0 means
// that none does.
FileTypeServer::FileType FileTypeServer::FindFileTypeFromExtension(const UTF16String& inExtension) const
{
    const UTF16String key = noxcore::utility::AsciiToUpper(inExtension);
    for (const auto& [fileType, entry] : mFileTypes)
        if (std::ranges::find(entry.mExtensions, key) != entry.mExtensions.end())
            return fileType;
    return 0;
}

// kHighestPriority asks for a comparison of all modules of the type. Any other value takes the
// first module, in order of registration, whose CheckPriority accepts it.
ZEP::InterfaceRef<IMediaModule> FileTypeServer::FindModuleByPriority(FileType inFileType, Priority inPriority) const
{
    const FileTypeEntry* entry = FindEntryEitherByteOrder(inFileType);
    if (!entry)
        return {};
    if (inPriority != kHighestPriority)
    {
        for (const CrossReference& reference : entry->mCrossReferences)
            if (reference.mModule->CheckPriority(inPriority))
                return reference.mModule;
        return {};
    }
    const CrossReference* best = nullptr;
    Priority bestPriority = 0;
    for (const CrossReference& reference : entry->mCrossReferences)
    {
        const Priority priority = reference.mModule->GetPriority();
        // The test of best lets the first module in whatever its priority, even one below 0. The
        // strict comparison keeps the earlier module among equals.
        if (!best || priority > bestPriority)
        {
            best = &reference;
            bestPriority = priority;
        }
    }
    return best ? best->mModule : ZEP::InterfaceRef<IMediaModule>();
}

// Finds the highest priority strictly below inPriority, so passing each result's priority back in
// walks downwards. With priorities 5, 3, 3 and 1, a walk from 5 gives the first 3 and then 1; the
// second 3 is passed over.
ZEP::InterfaceRef<IMediaModule> FileTypeServer::FindNextModuleByPriority(FileType inFileType, Priority inPriority) const
{
    const FileTypeEntry* entry = FindEntryEitherByteOrder(inFileType);
    if (!entry)
        return {};
    const CrossReference* best = nullptr;
    Priority bestPriority = 0;
    for (const CrossReference& reference : entry->mCrossReferences)
    {
        const Priority priority = reference.mModule->GetPriority();
        if (priority < inPriority && (!best || priority > bestPriority))
        {
            best = &reference;
            bestPriority = priority;
        }
    }
    return best ? best->mModule : ZEP::InterfaceRef<IMediaModule>();
}

void FileTypeServer::GetPriorityOrderedModulesByFilePath(const UTF16String& inPath, ModuleCandidateList& outCandidates)
{
    // Cleared before the early return below, so a path without candidates leaves an empty list and
    // not an earlier answer.
    outCandidates.clear();
    const UTF16String key = noxcore::utility::AsciiToUpper(ZEP::PathUtils::GetExtensionPart(inPath));

    auto cached = mModulesByExtension.find(key);
    if (cached == mModulesByExtension.end())
    {
        PriorityOrder order = BuildPriorityOrder(key);
        // An empty order is not kept: the extension is looked at afresh next time.
        if (order.empty())
            return;
        cached = mModulesByExtension.emplace(key, std::move(order)).first;
    }
    // Descending priority; among equal priorities the candidate found last comes first.
    for (auto candidate = cached->second.rbegin(); candidate != cached->second.rend(); ++candidate)
        outCandidates.push_back(candidate->second);
}

// A candidate has to pass two tests: the file type's entry lists the extension, and the module's
// own filter names it. A module registered under two such file types appears twice, once with each
// type.
FileTypeServer::PriorityOrder FileTypeServer::BuildPriorityOrder(const UTF16String& inKey) const
{
    PriorityOrder order;
    for (const auto& [fileType, entry] : mFileTypes)
    {
        if (std::ranges::find(entry.mExtensions, inKey) == entry.mExtensions.end())
            continue;
        for (const CrossReference& reference : entry.mCrossReferences)
        {
            const Priority priority = reference.mModule->GetPriority();
            if (ModuleListsExtension(*reference.mModule, inKey))
                order.emplace(priority, ModuleCandidate(fileType, reference.mModule));
        }
    }
    return order;
}

bool FileTypeServer::ImporterIsAudioOnly(FileType inFileType) const
{
    return FirstRegistrationHasFlag(FindEntryEitherByteOrder(inFileType), kFileTypeFlagAudioOnly);
}

bool FileTypeServer::ImporterIsAudioVideo(FileType inFileType) const
{
    return FirstRegistrationHasFlag(FindEntryEitherByteOrder(inFileType), kFileTypeFlagAudioVideo);
}

bool FileTypeServer::ImporterIsStill(FileType inFileType) const
{
    return FirstRegistrationHasFlag(FindEntryEitherByteOrder(inFileType), kFileTypeFlagStill);
}

// Looks the type up only as given, without the second try in reversed byte order that the three
// checks above make.
bool FileTypeServer::ImporterCanWriteMetaData(FileType inFileType) const
{
    return FirstRegistrationHasFlag(FindEntry(inFileType), kFileTypeFlagCanWriteMetadata);
}

// Asks the first registered module itself instead of reading a registration flag; a type without a
// module counts as not synthetic.
bool FileTypeServer::ImporterIsSynthetic(FileType inFileType) const
{
    const FileTypeEntry* entry = FindEntry(inFileType);
    if (!entry || entry->mCrossReferences.empty())
        return false;
    return entry->mCrossReferences.front().mModule->IsNoFile();
}

const FileTypeServer::FileTypeEntry* FileTypeServer::FindEntry(FileType inFileType) const
{
    const auto found = mFileTypes.find(inFileType);
    return found == mFileTypes.end() ? nullptr : &found->second;
}

// The given order is tried first, so it wins when both orders are registered.
const FileTypeServer::FileTypeEntry* FileTypeServer::FindEntryEitherByteOrder(FileType inFileType) const
{
    if (const FileTypeEntry* entry = FindEntry(inFileType))
        return entry;
    return FindEntry(ReverseBytes(inFileType));
}
} // namespace ML
