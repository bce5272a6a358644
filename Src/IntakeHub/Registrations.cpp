/*
 * Connects the importer library to the class factory, plug-in support, console, stations and
 * metadata library. The functions keep no state here, but class creation and plug-in loading both
 * reach the one importer factory through its GetInstance. Stations and the metadata library have a
 * matching stop function; the other registrations have none.
 */
#include "IntakeHub/Registrations.h"

#include "Core/Console.h"
#include "Core/Contract.h"
#include "Foundation/ClassFactory.h"
#include "Foundation/Exceptions.h"
#include "Importer/Host/CPixCacheSuite.h"
#include "Importer/Host/DeferredProcessing.h"
#include "Importer/Host/DumpImporterList.h"
#include "Importer/Host/FileRegistrationSuite.h"
#include "Importer/Host/FileSuite.h"
#include "Importer/Host/ImporterFileManagerSuite.h"
#include "Importer/Host/UsageReporting.h"
#include "IntakeHub/ImportableFileFilterCallback.h"
#include "IntakeHub/PauseConformation.h"
#include "ML/Inc/Importer/AudioSourceFactory.h"
#include "ML/Inc/Importer/AudioSourceQueue.h"
#include "ML/Inc/Importer/ImporterFactory.h"
#include "MediaLayer/MediaCachePathService.h"
#include "PluginSupport/PluginLoader.h"
#include "PluginSupport/PollenetSupport.h"
#include "XMP/Metadata/NamespaceDefinitions.h"
#include "XMP/XMPMeta.h"
#include "XMP/XMPNamespaces.h"

#include <memory>
#include <new>

namespace IntakeHub
{
namespace
{
/// Hands out inInstance as the class factory's answer; an instance that cannot be given as ZEP::ZEPUnknown is
/// refused with ZEP::InterfaceNotFoundException.
template <class T>
void HandOutInstance(const ZEP::InterfaceRef<T>& inInstance, ZEP::InterfaceRef<ZEP::ZEPUnknown>& outInstance)
{
    outInstance = ZEP::InterfaceRef<ZEP::ZEPUnknown>(inInstance);
    // The output is assigned before this test, so after a refusal the caller's reference is empty,
    // not its former value.
    if (!outInstance)
        throw ZEP::InterfaceNotFoundException();
}

void CreateImporterFactoryClassInstance(ZEP::InterfaceRef<ZEP::ZEPUnknown>& outInstance)
{
    HandOutInstance(ML::ImporterFactory::GetInstance(), outInstance);
}

/// The console registry owns what this makes; a failed allocation gives it nothing.
std::unique_ptr<noxcore::console::Command> CreateDumpImporterListCommand()
{
    return std::unique_ptr<noxcore::console::Command>(new (std::nothrow) DumpImporterList());
}

// Makes a new command on each call; when memory for the object runs out, the nothrow form yields
// an empty pointer.
std::unique_ptr<noxcore::console::Command> CreatePauseConformationCommand()
{
    return std::unique_ptr<noxcore::console::Command>(new (std::nothrow) PauseConformation());
}
} // namespace

void RegisterClasses()
{
    // Only this class needs a create function here; the three below register themselves through
    // their own functions.
    ZEP::ClassFactory::RegisterZEPClass(ML::kImporterFactoryClassID, "kImporterFactoryClassID", "ML::ImporterFactory",
                                        ZEP::ZEPGetClassCategories, CreateImporterFactoryClassInstance);
    ML::AudioSourceFactory::RegisterClass();
    ML::AudioSourceQueue::RegisterClass();
    ML::RegisterMediaCachePathServiceClass();
}

void RegisterSuites()
{
    // One entry for each group of suites, in the order plug-ins are offered them; a group's result is that of its
    // last registration.
    using RegisterGroup = noxcore::Result (*)();
    // A new suite group needs an entry here, and its place decides when plug-ins are offered it.
    constexpr RegisterGroup kGroups[] = {&ML::RegisterCPixCacheSuite,          &ML::RegisterCPixSuite,
                                         &ML::RegisterDeferredProcessingSuite, &ML::RegisterFileRegistrationSuite,
                                         &ML::RegisterFileManagerSuite,        &ML::RegisterFileSuite,
                                         &ML::RegisterUsageReportingSuite};
    for (const RegisterGroup registerGroup : kGroups)
    {
        const noxcore::Result sperr = registerGroup();
        // The test is for exactly zero, so a positive result breaks the contract too, although
        // elsewhere only negative results count as failures.
        NOX_OUTPUT_CONTRACT_NAMED(sperr == 0, "sperr == kHVNoError", "IntakeHub::Initialize");
    }
}

void RegisterModuleFactory()
{
    // Plug-ins load during the registration call below, so whatever they need while loading must
    // be in place before this function runs.
    const ZEP::InterfaceRef<ML::IPluginModuleFactory> factory(ML::ImporterFactory::GetInstance());
    ML::RegisterPluginModuleFactory(kImporterModuleFactoryID, factory);
}

void RegisterStations()
{
    ZEP::StationRegistry::RegisterStation(kConformedAudioStationName);
    ZEP::StationRegistry::RegisterStation(kRenderedAudioSourceStationName);
}

// Uses the same name constants as RegisterStations; a station added there needs its disposal here.
void DisposeStations()
{
    ZEP::StationRegistry::DisposeStation(kConformedAudioStationName);
    ZEP::StationRegistry::DisposeStation(kRenderedAudioSourceStationName);
}

void InstallFileFilterCallback()
{
    PluginSuiteRecord* const record = ML::GetPluginSuitePtr();
    // Testing the record first keeps the table from being read through a null pointer.
    if (record && record->utilityFuncs)
        record->utilityFuncs->importableFileFilter = ImportableFileFilterCallback;
}

void StartMetadataLibrary()
{
    // The library has to be up before a namespace can be registered with it.
    noxmetadata::Initialize();
    // The XMP toolkit takes the prefix as a suggestion; the null argument declines to receive the
    // prefix actually assigned.
    SXMPMeta::RegisterNamespace(kXMP_NS_CreatorAtom, "creatorAtom", nullptr);
}

void StopMetadataLibrary()
{
    noxmetadata::Terminate();
}

void RegisterPauseConformationCommand()
{
    // Passes the create function, not a command, so nothing is constructed until the registry asks
    // for one.
    noxcore::console::CommandRegistry::RegisterCommand(
        UTF16String(PauseConformation::kName), UTF16String(PauseConformation::kHelp), CreatePauseConformationCommand);
}

// Separate from the pause command's registration because the two happen at different points of
// start-up.
void RegisterConsoleCommands()
{
    noxcore::console::CommandRegistry::RegisterCommand(
        UTF16String(DumpImporterList::kName), UTF16String(DumpImporterList::kHelp), CreateDumpImporterListCommand);
}
} // namespace IntakeHub
