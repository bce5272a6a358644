#pragma once
#include "IntakeHub/Export.h"

#include "Foundation/Object.h"

/// The application's media players, as far as the library needs them: some plug-in calls (a setup dialog) must not
/// run while a player plays, so the application registers one object that stops them all, and the library calls
/// it through ML::StopAllPlayers.
namespace ML
{
/// Implemented by the application.
struct IQuietablePlayerList : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IQuietablePlayerList, ZEP::ZEPUnknown, "{0649b86a-66bb-4299-9ca0-189f5f963f36}")
    /// Stops every player; called from whichever thread is about to make the plug-in call.
    virtual void StopAllPlayers() = 0;
};

/// The registered player list, or an empty reference. Any thread.
INTAKEHUB_API ZEP::InterfaceRef<IQuietablePlayerList> GetQuietablePlayerListSingleton();
/// Registers inPlayerList in place of the previous one, which is released once; empty unregisters. Any thread.
INTAKEHUB_API void SetQuietablePlayerListSingleton(ZEP::InterfaceRef<IQuietablePlayerList> inPlayerList);
/// Stops all players of the registered list; does nothing when none is registered. The list is called outside the
/// library's lock, so it may register another list while it runs. Any thread.
INTAKEHUB_API void StopAllPlayers();
} // namespace ML
