/*
 * Keeps a mutex-guarded map from operation ID to object reference, shared by the whole process
 * through a lazily built singleton. A caller draws an ID, registers its object under it, and later
 * finds or removes it by that ID. Drawing and registering are separate locked steps, so an ID can
 * exist for a while with nothing registered under it.
 */
#include "Importer/Host/AsyncOperationManager.h"

#include "Core/GeneralResults.h"
#include "Foundation/Singleton.h"

namespace IntakeHub
{
namespace
{
ZEP::LazySingleton<AsyncOperationManager> sManager;
} // namespace

ZEP::InterfaceRef<AsyncOperationManager> AsyncOperationManager::Instance()
{
    return sManager.Instance();
}

AsyncOperationManager::OperationID AsyncOperationManager::GetNextOperationID()
{
    noxcore::threads::RecursiveMutexLock lock(mMutex);
    return mNextID++;
}

noxcore::Result AsyncOperationManager::AddOperation(OperationID inID,
                                                    const ZEP::InterfaceRef<ZEP::ZEPUnknown>& inOperation)
{
    noxcore::threads::RecursiveMutexLock lock(mMutex);
    if (!mOperations.try_emplace(inID, inOperation).second)
        return noxcore::kResultBusy;
    return noxcore::kResultSuccess;
}

ZEP::InterfaceRef<ZEP::ZEPUnknown> AsyncOperationManager::FindOperation(OperationID inID)
{
    noxcore::threads::RecursiveMutexLock lock(mMutex);
    const auto found = mOperations.find(inID);
    // The reference is copied while the lock is still held, so the object found stays alive even
    // if another thread removes the ID right afterwards.
    return found == mOperations.end() ? ZEP::InterfaceRef<ZEP::ZEPUnknown>() : found->second;
}

noxcore::Result AsyncOperationManager::RemoveOperation(OperationID inID)
{
    // The reference is released after the lock, so that an operation's destructor may use the manager.
    ZEP::InterfaceRef<ZEP::ZEPUnknown> removed;
    {
        noxcore::threads::RecursiveMutexLock lock(mMutex);
        const auto found = mOperations.find(inID);
        if (found == mOperations.end())
            return noxcore::kResultSuccess;
        removed = std::move(found->second);
        mOperations.erase(found);
    }
    return noxcore::kResultSuccess;
}
} // namespace IntakeHub
