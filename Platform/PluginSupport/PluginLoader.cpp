#include "PluginSupport/PluginLoader.h"

#include "Core/Text.h"
#include "Foundation/DirectoryRegistry.h"
#include "Foundation/RegistryKey.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

namespace ML
{
namespace
{
// Where the loader keeps, for each plug-in library, the module's cached description and what makes it valid.
constexpr const char16_t* kPluginCacheKeyName = u"PluginCache";
constexpr const char16_t* kValuePath = u"PluginPath";
constexpr const char16_t* kValueSize = u"PluginSize";
constexpr const char16_t* kValueModificationTime = u"PluginModificationTime";
constexpr const char16_t* kValueCacheable = u"PluginCacheable";

struct Registration
{
    ZEP::InterfaceRef<IPluginModuleFactory> mFactory;
    std::vector<ZEP::InterfaceRef<IPluginModule>> mModules;
    PluginScanReport mReport;
};

/// Registered factories. Built on first use and never destroyed: modules are released only on purpose, never
/// by the process's exit (that would run plug-in code after main has returned).
struct LoaderState
{
    std::mutex mScanMutex; // serializes registrations and their scans
    std::mutex mMutex;
    std::map<noxcore::utility::Guid, Registration> mRegistrations; // guarded by mMutex
};

LoaderState& State()
{
    static LoaderState* const sState = new LoaderState;
    return *sState;
}

bool IsSharedLibraryName(const std::string& inName)
{
    return inName.ends_with(".so") || inName.find(".so.") != std::string::npos;
}

std::vector<std::string> LibrariesIn(const std::string& inFolder)
{
    std::vector<std::string> libraries;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(inFolder, error))
    {
        std::error_code typeError;
        if (entry.is_regular_file(typeError) && IsSharedLibraryName(entry.path().filename().string()))
            libraries.push_back(entry.path().string());
    }
    std::sort(libraries.begin(), libraries.end());
    return libraries;
}

ZEP::RegistryKey CacheKeyFor(IPluginModule& inModule, IPluginLibrary& inLibrary)
{
    return ZEP::RegistryKey::Root()
        .OpenSubKey(kPluginCacheKeyName)
        .OpenSubKey(inModule.GetRegistryKeyName())
        .OpenSubKey(inLibrary.GetPath());
}

UTF16String NumberText(std::uint64_t inValue)
{
    return noxcore::utility::FormatUnsigned(inValue);
}

/// The cached description stands for the plug-in while the library is the same file and the module allowed it.
bool CacheIsValid(const ZEP::RegistryKey& inKey, IPluginLibrary& inLibrary)
{
    UTF16String path, size, time;
    std::uint32_t cacheable = 0;
    if (noxcore::Failed(inKey.GetStringValue(kValuePath, path)) ||
        noxcore::Failed(inKey.GetStringValue(kValueSize, size)) ||
        noxcore::Failed(inKey.GetStringValue(kValueModificationTime, time)) ||
        noxcore::Failed(inKey.GetUInt32Value(kValueCacheable, cacheable)))
        return false;
    return cacheable != 0 && path == inLibrary.GetPath() && size == NumberText(inLibrary.GetFileSize()) &&
           time == NumberText(static_cast<std::uint64_t>(inLibrary.GetModificationTime()));
}

noxcore::Result DescribeAnew(ZEP::RegistryKey& ioKey, IPluginModule& inModule, IPluginLibrary& inLibrary)
{
    // Values of an earlier version of the library must not outlive it.
    if (ioKey.Exists())
        ioKey.DeleteKey();
    bool cacheable = false;
    const noxcore::Result result = inModule.SerializeToRegistry(ioKey, cacheable);
    if (noxcore::Failed(result))
        return result;
    // The validity values go last: a description cut short by a failure is never taken for a whole one.
    ioKey.SetStringValue(kValuePath, inLibrary.GetPath());
    ioKey.SetStringValue(kValueSize, NumberText(inLibrary.GetFileSize()));
    ioKey.SetStringValue(kValueModificationTime,
                         NumberText(static_cast<std::uint64_t>(inLibrary.GetModificationTime())));
    ioKey.SetUInt32Value(kValueCacheable, cacheable ? 1 : 0);
    return result;
}

void Report(PluginScanReport& ioReport, const std::string& inPath, noxcore::Result inResult, std::string inMessage)
{
    std::fprintf(stderr, "Plug-in %s was not loaded: %s (result 0x%08" PRIX32 ")\n", inPath.c_str(), inMessage.c_str(),
                 static_cast<std::uint32_t>(inResult));
    ioReport.mProblems.push_back(PluginLoadProblem{inPath, inResult, std::move(inMessage)});
}

/// Probes one library, lets its module describe itself and registers it. Everything that goes wrong is reported.
void OfferLibrary(IPluginModuleFactory& inFactory, const std::string& inPath, PluginScanReport& ioReport,
                  std::vector<ZEP::InterfaceRef<IPluginModule>>& ioModules)
{
    try
    {
        const ZEP::InterfaceRef<IPluginLibrary> library(PluginImpl::Create(inPath));
        ZEP::InterfaceRef<IPluginModule> module;
        PluginKind kind = PluginKind::NotAPlugin;
        const noxcore::Result probed = inFactory.ProbeLibrary(module, library, kind);
        if (noxcore::Failed(probed))
            return Report(ioReport, inPath, probed, "the module factory refused it");
        if (!module || kind == PluginKind::NotAPlugin)
        {
            const std::string loadError = library->GetLoadError();
            if (!loadError.empty())
                return Report(ioReport, inPath, kResultPluginNotLoadable, loadError);
            ioReport.mSkipped.push_back(inPath);
            return;
        }

        ZEP::RegistryKey key = CacheKeyFor(*module, *library);
        noxcore::Result described = noxcore::kResultSuccess;
        bool restored = false;
        if (CacheIsValid(key, *library))
        {
            described = module->SerializeFromRegistry(key);
            restored = noxcore::Succeeded(described);
        }
        if (!restored)
        {
            // Nothing cached, stale or unreadable: make a module that has not read anything yet.
            if (noxcore::Failed(described))
            {
                module.Reset();
                inFactory.ProbeLibrary(module, library, kind);
                if (!module)
                    return Report(ioReport, inPath, described, "its cached description cannot be read");
            }
            described = DescribeAnew(key, *module, *library);
        }
        if (noxcore::Failed(described))
            return Report(ioReport, inPath, described, "its module could not describe it");

        if (!inFactory.RegisterModule(module))
            return Report(ioReport, inPath, kResultPluginRefused, "its plug-in failed to initialise");
        ioModules.push_back(module);
        ioReport.mRegistered.push_back(inPath);
    }
    catch (const std::exception& inError)
    {
        Report(ioReport, inPath, kResultPluginModuleThrew, inError.what());
    }
    catch (...)
    {
        Report(ioReport, inPath, kResultPluginModuleThrew, "its module threw");
    }
}
} // namespace

std::vector<std::string> GetPluginFolders()
{
    std::vector<std::string> folders;
    const auto add = [&](const std::string& inFolder) {
        std::error_code error;
        if (inFolder.empty() || !std::filesystem::is_directory(inFolder, error))
            return;
        if (std::find(folders.begin(), folders.end(), inFolder) == folders.end())
            folders.push_back(inFolder);
    };
    add(noxcore::utility::UTF16to8(ZEP::DirectoryRegistry::FindDirectory(ZEP::kDirectoryPlugins)));
    if (const char* path = std::getenv(kPluginPathVariable)) // NOLINT(concurrency-mt-unsafe): set before start-up
    {
        const std::string_view list(path);
        std::size_t start = 0;
        while (start <= list.size())
        {
            const std::size_t end = std::min(list.find(':', start), list.size());
            add(std::string(list.substr(start, end - start)));
            start = end + 1;
        }
    }
    return folders;
}

PluginScanReport LoadPlugins(const ZEP::InterfaceRef<IPluginModuleFactory>& inFactory,
                             const std::vector<std::string>& inFolders,
                             std::vector<ZEP::InterfaceRef<IPluginModule>>& outModules)
{
    PluginScanReport report;
    if (!inFactory)
        return report;
    for (const std::string& folder : inFolders)
        for (const std::string& path : LibrariesIn(folder))
            OfferLibrary(*inFactory, path, report, outModules);
    return report;
}

noxcore::Result RegisterPluginModuleFactory(const noxcore::utility::Guid& inFactoryID,
                                            const ZEP::InterfaceRef<IPluginModuleFactory>& inFactory)
{
    if (!inFactory)
        return noxcore::kResultInvalidArgument;
    LoaderState& state = State();
    std::lock_guard scanLock(state.mScanMutex);
    Registration replaced;
    {
        std::lock_guard lock(state.mMutex);
        const auto found = state.mRegistrations.find(inFactoryID);
        if (found != state.mRegistrations.end())
        {
            if (found->second.mFactory == inFactory)
                return noxcore::kResultSuccess;
            replaced = std::move(found->second);
            state.mRegistrations.erase(found);
        }
    }
    replaced = Registration{}; // the earlier factory's modules go now, outside the lock

    Registration registration;
    registration.mFactory = inFactory;
    registration.mReport = LoadPlugins(inFactory, GetPluginFolders(), registration.mModules);
    std::lock_guard lock(state.mMutex);
    state.mRegistrations[inFactoryID] = std::move(registration);
    return noxcore::kResultSuccess;
}

void UnregisterPluginModuleFactory(const noxcore::utility::Guid& inFactoryID)
{
    LoaderState& state = State();
    std::lock_guard scanLock(state.mScanMutex);
    Registration removed;
    {
        std::lock_guard lock(state.mMutex);
        const auto found = state.mRegistrations.find(inFactoryID);
        if (found == state.mRegistrations.end())
            return;
        removed = std::move(found->second);
        state.mRegistrations.erase(found);
    }
}

PluginScanReport GetPluginScanReport(const noxcore::utility::Guid& inFactoryID)
{
    LoaderState& state = State();
    std::lock_guard lock(state.mMutex);
    const auto found = state.mRegistrations.find(inFactoryID);
    return found == state.mRegistrations.end() ? PluginScanReport{} : found->second.mReport;
}
} // namespace ML
