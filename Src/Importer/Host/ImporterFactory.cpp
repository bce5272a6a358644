#include "ML/Inc/Importer/ImporterFactory.h"

#include "Core/Text.h"
#include "Foundation/PathUtils.h"
#include "Foundation/Singleton.h"
#include "Importer/Host/FilterText.h"
#include "Importer/Host/ImporterPool.h"
#include "Plugin/ImporterPlugin.h"

#include <algorithm>

namespace ML
{
namespace
{
ZEP::LazySingleton<ImporterFactory> sFactory;

/// An instance string or a text of the file-type server names a file type or
/// importer ID in decimal; text that is not a number names 0, which is no file
/// type.
std::int32_t ParseFileType(const UTF16String& inText)
{
    return static_cast<std::int32_t>(noxcore::utility::ParseDecimal(inText));
}
} // namespace

ZEP::InterfaceRef<ImporterFactory> ImporterFactory::GetInstance()
{
    return sFactory.Instance();
}

ZEP::InterfaceRef<IPluginModuleFactory> ImporterFactory::Create()
{
    return GetInstance();
}

noxcore::Result ImporterFactory::CreateModule(ZEP::InterfaceRef<IPluginModule>& outModule,
                                              const ZEP::InterfaceRef<IPluginLibrary>& inLibrary)
{
    const ZEP::InterfaceRef<ImporterModule> module = ZEP::MakeObject<ImporterModule>();
    module->SetLibrary(inLibrary);
    outModule = module;
    return noxcore::kResultSuccess;
}

noxcore::Result ImporterFactory::ProbeLibrary(ZEP::InterfaceRef<IPluginModule>& outModule,
                                              const ZEP::InterfaceRef<IPluginLibrary>& inLibrary, PluginKind& outKind)
{
    if (!inLibrary->FindSymbol(kImporterEntryPointName))
    {
        outModule.Reset();
        outKind = PluginKind::NotAPlugin;
        return noxcore::kResultSuccess;
    }
    outKind = PluginKind::Importer;
    return CreateModule(outModule, inLibrary);
}

bool ImporterFactory::RegisterModule(const ZEP::InterfaceRef<IPluginModule>& inModule)
{
    const ZEP::InterfaceRef<ImporterModule> module(inModule);
    if (!module || module->IsFailed())
        return false;
    noxcore::threads::RecursiveMutexLock lock(mMutex);
    mModules.emplace_back(module);
    return true;
}

void ImporterFactory::GetMainInterface(ZEP::InterfaceRef<ZEP::ZEPUnknown>& outInterface)
{
    outInterface = ZEP::InterfaceRef<ZEP::ZEPUnknown>(AsUnknown());
}

bool ImporterFactory::ImporterCanWriteMetaData(std::uint32_t inFileType)
{
    noxcore::threads::RecursiveMutexLock lock(mMutex);
    return mFileTypeServer.ImporterCanWriteMetaData(static_cast<FileTypeServer::FileType>(inFileType));
}

void ImporterFactory::AddModuleFileTypes(const ZEP::InterfaceRef<IMediaModule>& inModule)
{
    FileDescList fileTypes;
    inModule->GetSupportedFileTypes(fileTypes);
    noxcore::threads::RecursiveMutexLock lock(mMutex);
    for (const FileDesc& fileType : fileTypes)
    {
        const auto code = static_cast<FileTypeServer::FileType>(fileType.mFileType);
        if (!fileType.mExtensionFilter.empty())
            RegisterExtensions(code, fileType.mExtensionFilter);
        AddCrossReference(code, inModule->GetImporterID(), fileType.mFlags, inModule);
    }
    mModules.push_back(inModule);
}

void ImporterFactory::GetPriorityOrderedModulesByFilePath(MediaModuleList& outModules, const UTF16String& inPath)
{
    FileTypeServer::ModuleCandidateList candidates;
    {
        noxcore::threads::RecursiveMutexLock lock(mMutex);
        mFileTypeServer.GetPriorityOrderedModulesByFilePath(inPath, candidates);
    }
    outModules.clear();
    for (auto& candidate : candidates)
        outModules.push_back(std::move(candidate.second));
}

void ImporterFactory::GetAllModules(MediaModuleList& outModules)
{
    noxcore::threads::RecursiveMutexLock lock(mMutex);
    outModules = mModules;
}

void ImporterFactory::GetNoFileModules(MediaModuleList& outModules)
{
    CollectModules(outModules, [](const ZEP::InterfaceRef<IMediaModule>& inModule) { return inModule->IsNoFile(); });
}

void ImporterFactory::GetStillModules(MediaModuleList& outModules)
{
    CollectModulesByFileTypeFlag(outModules, &FileTypeServer::ImporterIsStill);
}

void ImporterFactory::GetAudioOnlyModules(MediaModuleList& outModules)
{
    CollectModulesByFileTypeFlag(outModules, &FileTypeServer::ImporterIsAudioOnly);
}

void ImporterFactory::GetAudioVideoModules(MediaModuleList& outModules)
{
    CollectModulesByFileTypeFlag(outModules, &FileTypeServer::ImporterIsAudioVideo);
}

ZEP::InterfaceRef<IMediaModule> ImporterFactory::FindModuleByInstanceString(const UTF16String& inInstanceString)
{
    noxcore::threads::RecursiveMutexLock lock(mMutex);
    for (const auto& module : mModules)
        if (module->MatchesImporterID(inInstanceString))
            return module;
    return mFileTypeServer.FindModuleByPriority(ParseFileType(inInstanceString), FileTypeServer::kHighestPriority);
}

void ImporterFactory::RemoveImporter(const UTF16String& inPath)
{
    // The factory's mutex is never held while the pool's is taken.
    ImporterPool::Instance()->RemoveImporter(inPath);
}

bool ImporterFactory::ImporterIsStill(std::int32_t inFileType)
{
    noxcore::threads::RecursiveMutexLock lock(mMutex);
    return mFileTypeServer.ImporterIsStill(inFileType);
}

bool ImporterFactory::IsStillFilePath(const UTF16String& inPath)
{
    noxcore::threads::RecursiveMutexLock lock(mMutex);
    const FileTypeServer::FileType fileType =
        mFileTypeServer.FindFileTypeFromExtension(ZEP::PathUtils::GetExtensionPart(inPath));
    return fileType != 0 && ImporterIsStill(fileType);
}

bool ImporterFactory::ImporterIsSynthetic(const UTF16String& inInstanceString)
{
    noxcore::threads::RecursiveMutexLock lock(mMutex);
    const std::int32_t number = ParseFileType(inInstanceString);
    if (number == 0)
        return false;
    for (const auto& module : mModules)
        if (module->IsNoFile() && module->GetImporterID() == static_cast<std::uint32_t>(number))
            return true;
    return mFileTypeServer.ImporterIsSynthetic(number);
}

void ImporterFactory::SetOpenCallback(OpenCallback inCallback)
{
    // The previous callback is destroyed outside the lock: it may hold objects of
    // the application.
    noxcore::threads::RecursiveMutexLock lock(mMutex);
    mOpenCallback.swap(inCallback);
}

void ImporterFactory::RegisterExtensions(std::int32_t inFileType, const UTF16String& inExtensionFilter)
{
    noxcore::threads::RecursiveMutexLock lock(mMutex);
    // Each pattern is "*" and the extension with its dot; a pattern of the star
    // alone names no extension.
    for (const UTF16String& pattern : FilterText::Tokenize(inExtensionFilter + u";", u";"))
        if (pattern.size() > 1)
            mFileTypeServer.AddExtension(inFileType, pattern.substr(1));
}

void ImporterFactory::AddCrossReference(std::int32_t inFileType, std::uint32_t inImporterID, std::uint32_t inFlags,
                                        const ZEP::InterfaceRef<IMediaModule>& inModule)
{
    noxcore::threads::RecursiveMutexLock lock(mMutex);
    mFileTypeServer.AddCrossReference(inFileType, static_cast<std::int32_t>(inImporterID), inFlags, inModule);
}

UTF16String ImporterFactory::FindExtensionFromFileType(std::int32_t inFileType)
{
    noxcore::threads::RecursiveMutexLock lock(mMutex);
    return mFileTypeServer.FindExtensionFromFileType(inFileType);
}

ZEP::InterfaceRef<IMediaModule> ImporterFactory::FindImporterModule(std::int32_t inFileType)
{
    noxcore::threads::RecursiveMutexLock lock(mMutex);
    return mFileTypeServer.FindModuleByPriority(inFileType, FileTypeServer::kHighestPriority);
}

void ImporterFactory::CollectModules(MediaModuleList& outModules, const ModulePredicate& inPredicate)
{
    noxcore::threads::RecursiveMutexLock lock(mMutex);
    outModules.clear();
    std::ranges::copy_if(mModules, std::back_inserter(outModules), inPredicate);
}

void ImporterFactory::CollectModulesByFileTypeFlag(MediaModuleList& outModules,
                                                   bool (FileTypeServer::*inFlagQuery)(FileTypeServer::FileType) const)
{
    CollectModules(outModules, [this, inFlagQuery](const ZEP::InterfaceRef<IMediaModule>& inModule) {
        FileDescList fileTypes;
        inModule->GetSupportedFileTypes(fileTypes);
        return std::ranges::any_of(fileTypes, [this, inFlagQuery](const FileDesc& inFileType) {
            return (mFileTypeServer.*inFlagQuery)(static_cast<FileTypeServer::FileType>(inFileType.mFileType));
        });
    });
}
} // namespace ML
