/*
 * Gives plug-ins a table of three entries for files that change while open. Each entry checks its
 * arguments inside GuardSuiteEntry, which turns an exception into a suite error code instead of
 * letting it reach the plug-in. The two entries that change something only post work to an
 * executor and return, while the interval query reads the preferences at once.
 */
#include "Importer/Host/ImporterFileManagerSuite.h"

#include "BackEnd/Backend.h"
#include "BackEnd/SerializeableValue.h"
#include "Core/Executor.h"
#include "Foundation/Exceptions.h"
#include "Importer/Host/SuiteEntry.h"
#include "ML/Inc/Importer/Importer.h"
#include "MainModule/MainModule.h"
#include "PluginSupport/CallbackInstanceID.h"
#include "PluginSupport/PollenetSupport.h"

namespace ML
{
namespace
{
// An answer of 0 means that the change is queued, not that it has been made.
std::int32_t SetStreamFileCount(std::uint32_t inImporterID, std::int32_t inStreamIndex, std::int32_t inFileCount)
{
    return GuardSuiteEntry(kSuiteErrExceptionCaught, [&] {
        if (inImporterID == 0)
            return kSuiteErrBadParameter;
        // The plug-in knows its importer only by number; the lookup turns that into a counted
        // reference, which the posted work then takes over.
        ZEP::InterfaceRef<Importer> importer(GetRefFromCallbackInstanceID(inImporterID));
        if (!importer)
            return kSuiteErrBadParameter;
        const std::shared_ptr<noxcore::threads::Executor> executor = noxcore::threads::CreateCPUBoundExecutor();
        // The work holds the importer, so that it lives until the change has run; an index that the importer does
        // not have is found out there, and nobody is told.
        const bool posted =
            executor && executor->Post(
                            [importer = std::move(importer), inStreamIndex, inFileCount] {
                                importer->SetStreamFileCount(inStreamIndex, static_cast<std::uint32_t>(inFileCount));
                            },
                            noxcore::threads::kNoDelay);
        // Without an executor, or when it refuses the work, the plug-in gets an internal error.
        return posted ? 0 : kSuiteErrInternal;
    });
}

std::int32_t RefreshFile(const ImpUTF16Char* inPath)
{
    return GuardSuiteEntry(kSuiteErrExceptionCaught, [&] {
        if (inPath == nullptr)
            return kSuiteErrBadParameter;
        // The path is copied into a string here, so the plug-in may free its buffer as soon as the
        // entry returns.
        RefreshCachedFile(UTF16String(reinterpret_cast<const char16_t*>(inPath)), kSuiteRefreshDelayMs);
        return 0;
    });
}

// Answers 0 seconds when growing files are switched off or the host runs headless, else the
// interval from the preferences.
std::int32_t GetGrowingFileRefreshInterval(std::int32_t* outSeconds)
{
    return GuardSuiteEntry(kSuiteErrExceptionCaught, [&] {
        if (outSeconds == nullptr)
            return kSuiteErrBadParameter;
        const ZEP::InterfaceRef<BE::IBackend> backend = BE::GetBackend();
        const ZEP::InterfaceRef<BE::IPreferences> preferences = backend->GetPreferences();
        *outSeconds = kDefaultGrowingFileRefreshSeconds;
        // Starts as true, so growing files count as enabled unless the preference says otherwise.
        BE::SerializeableValue<bool> enabled(true);
        BE::ReadPreference(*preferences, BE::kPrefsEnableGrowingFiles, enabled);
        if (!enabled.Get() || CFM::GetIsHeadless())
        {
            *outSeconds = 0;
            return 0;
        }
        // Seeded with the default already in outSeconds, which therefore stands when no interval
        // is stored.
        BE::SerializeableValue<std::int32_t> interval(*outSeconds);
        BE::ReadPreference(*preferences, BE::kPrefsGrowingFilesInterval, interval);
        *outSeconds = interval.Get();
        return 0;
    });
}

// Static storage keeps the table's address valid for the plug-ins that hold on to it.
constexpr ImporterFileManagerSuite kFileManagerSuite{&SetStreamFileCount, &RefreshFile, &GetGrowingFileRefreshInterval};
} // namespace

const ImporterFileManagerSuite* GetImporterFileManagerSuite()
{
    return &kFileManagerSuite;
}

// Both versions share one table, so a change to its layout reaches plug-ins that ask for either.
noxcore::Result RegisterFileManagerSuite()
{
    PollenetSupport::RegisterSuite(kImpFileManagerSuiteName, kImpFileManagerSuiteVersion2,
                                   GetImporterFileManagerSuite());
    return PollenetSupport::RegisterSuite(kImpFileManagerSuiteName, kImpFileManagerSuiteVersion,
                                          GetImporterFileManagerSuite());
}

void RefreshCachedFile(const UTF16String& inPath, std::uint32_t inDelayMs)
{
    const ZEP::InterfaceRef<BE::IBackend> backend = BE::GetBackend();
    const ZEP::InterfaceRef<BE::IFileCache> fileCache = backend->GetFileCache();
    const std::shared_ptr<noxcore::threads::Executor> executor = fileCache->GetExecutor();
    if (!executor)
        throw ZEP::NullInterfaceException();
    // The posted work owns a reference to the cache and a copy of the path, since it may run after
    // the caller's string is gone.
    executor->Post([fileCache, path = inPath] { fileCache->RefreshFile(path); }, inDelayMs);
}
} // namespace ML
