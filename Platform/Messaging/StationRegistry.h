#pragma once
// Named stations: the addresses that messages are posted to.
#include "Core/Export.h"
#include "Core/ImmutableString.h"

namespace ZEP
{
using StationID = noxcore::utility::ImmutableString;

/// Process-wide. Every operation may be called from any thread.
class NOX_PLATFORM_API StationRegistry
{
public:
    /// Registers a station; false when one of that name is registered already (it stays as it is). Listeners that
    /// joined the name before it was registered stay on it.
    static bool RegisterStation(const StationID& inStation);

    /// Registers a station under a new name that no other station has had in this process, and answers the name.
    static StationID RegisterUniqueStation();

    /// Removes the station with its listeners; messages posted to it and not yet delivered are dropped, even when
    /// the name is registered again before the next pump. False when no station of that name is registered.
    static bool DisposeStation(const StationID& inStation);

    static bool IsStationRegistered(const StationID& inStation);
};
} // namespace ZEP
