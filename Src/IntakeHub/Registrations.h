#pragma once
// What start-up registers with the libraries around it, one helper for each kind of registration. Registrations
// last for the process: shutdown leaves them in place, and a later start-up makes them again, which replaces each
// with the same thing. Called under the host mutex.
#include "Core/Guid.h"
#include "Messaging/StationRegistry.h"

namespace IntakeHub
{
/// The ID under which the importer factory is the plug-in support library's module factory of importer plug-ins.
constexpr noxcore::utility::Guid kImporterModuleFactoryID =
    noxcore::utility::Guid::FromString("{ba1058cd-0007-44e4-bf1a-0ef51307b979}");

/// The classes that the application creates by class ID; each create function hands out the one process-wide
/// instance of its class.
void RegisterClasses();

/// Offers plug-ins the suites of the library, each group registered as one. A group whose registration fails is an
/// output-contract violation of start-up. The suites stay registered after shutdown.
void RegisterSuites();

/// Hands the importer factory to the plug-in support library as the module factory of importer plug-ins. The
/// plug-in support library then scans the plug-in folders and offers the factory every library it finds, so
/// that the importer plug-ins are loaded (or restored from the registry cache) when this returns.
void RegisterModuleFactory();

/// Puts the importable-file filter callback into the utility table of the suite record that every plug-in call
/// carries. A record without a utility table gets nothing.
void InstallFileFilterCallback();

/// Brings the metadata library up and registers the creator-atom namespace under the prefix "creatorAtom". An
/// error of the XMP object model propagates.
void StartMetadataLibrary();
/// The metadata library's end; the namespace registrations stay.
void StopMetadataLibrary();

/// The console command "ML.PauseConformation", registered ahead of the stations.
void RegisterPauseConformationCommand();
/// The console commands of the library that are registered last.
void RegisterConsoleCommands();

/// The stations to which the media layer posts its notices: conformed audio and indexing, and rendered audio
/// sources. They live from start-up to shutdown.
inline constexpr const char16_t* kConformedAudioStationName = u"ML.Station.ConformedAudio";
inline constexpr const char16_t* kRenderedAudioSourceStationName = u"ML.Station.RenderedAudioSource";

/// Registers the two stations, conformed audio first. A station that is registered already stays as it is.
void RegisterStations();
/// Disposes the two stations in the order of their registration; notices not yet delivered are dropped.
void DisposeStations();
} // namespace IntakeHub
