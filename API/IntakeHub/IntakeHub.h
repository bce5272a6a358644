#pragma once
#include "IntakeHub/Export.h"

/// Start-up and shutdown of the library. Both are counted: each client calls Initialize once and Shutdown once
/// later; only the first start-up and the last shutdown do the work. Any thread may call them; they run under one
/// recursive host mutex, so a start-up step that starts the library again on the same thread only raises the count.
namespace IntakeHub
{
/// Brings the library up. Returns 0. The first start-up registers the importer factory with the class factory
/// (kImporterFactoryClassID), loads the importer plug-ins from the plug-in folders, registers the stations
/// "ML.Station.ConformedAudio" and "ML.Station.RenderedAudioSource", offers plug-ins the importable-file filter
/// and registers the console command "ML.DumpImporterList". What it registers stays registered after shutdown,
/// except the two stations, which the last shutdown disposes. A start-up that throws leaves the library down; the next
/// call starts again.
INTAKEHUB_API int Initialize();
/// Brings the library down when this call matches the first Initialize: the services that start-up built are
/// released, and destroyed unless someone else still holds them. Returns 0. A call without a matching Initialize
/// does nothing.
INTAKEHUB_API int Shutdown();

/// The next metadata request ID: 2 on the first call of a process, then 3, 4, ... Lock-free.
INTAKEHUB_API int GetNextMetadataRequestID();
} // namespace IntakeHub
