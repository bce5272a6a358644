#include "ML/Inc/Importer/QuietablePlayerList.h"

#include <mutex>

namespace ML
{
namespace
{
std::mutex sPlayerListMutex;
ZEP::InterfaceRef<IQuietablePlayerList> sPlayerList; // guarded by sPlayerListMutex
} // namespace

ZEP::InterfaceRef<IQuietablePlayerList> GetQuietablePlayerListSingleton()
{
    std::lock_guard lock(sPlayerListMutex);
    return sPlayerList;
}

void SetQuietablePlayerListSingleton(ZEP::InterfaceRef<IQuietablePlayerList> inPlayerList)
{
    {
        std::lock_guard lock(sPlayerListMutex);
        sPlayerList.Swap(inPlayerList);
    }
    // inPlayerList now holds the previous list; it is released here, outside the lock, since its destructor is the
    // application's code.
}

void StopAllPlayers()
{
    if (const ZEP::InterfaceRef<IQuietablePlayerList> playerList = GetQuietablePlayerListSingleton())
        playerList->StopAllPlayers();
}
} // namespace ML
