#pragma once
#include "IntakeHub/Export.h"

#include "Core/RecursiveMutex.h"
#include "Foundation/Object.h"

#include <cstdint>
#include <map>

namespace IntakeHub
{
/// The process-wide registry of asynchronous operations: it hands out operation IDs and keeps one object reference
/// under each ID until the operation removes it, so that an operation can be found again by its ID.
///
/// A lazily built singleton: start-up takes the first reference through Instance() and shutdown drops it; the next
/// Instance() after the last release builds an empty manager again. Destroying it releases every reference still
/// registered. Any thread may call every operation.
class INTAKEHUB_INSIDE_API AsyncOperationManager final
    : public ZEP::Object<AsyncOperationManager, ZEP::IWeakReferenceCapable>
{
public:
    ZEP_CLASS_ID("{78ecbf2e-ac75-4cce-bbed-d3e030d4b26a}")

    using OperationID = std::int64_t;

    static ZEP::InterfaceRef<AsyncOperationManager> Instance();

    /// A new ID on every call: 1, then 2, 3, ...
    OperationID GetNextOperationID();
    /// Registers inOperation under inID. An ID already in use keeps its first object and answers
    /// noxcore::kResultBusy.
    noxcore::Result AddOperation(OperationID inID, const ZEP::InterfaceRef<ZEP::ZEPUnknown>& inOperation);
    /// The object registered under inID, or an empty reference.
    ZEP::InterfaceRef<ZEP::ZEPUnknown> FindOperation(OperationID inID);
    /// Forgets inID and releases its object; an unknown ID is no error.
    noxcore::Result RemoveOperation(OperationID inID);

private:
    noxcore::threads::RecursiveMutex mMutex;
    std::map<OperationID, ZEP::InterfaceRef<ZEP::ZEPUnknown>> mOperations; // guarded by mMutex
    OperationID mNextID = 1;                                               // guarded by mMutex
};
} // namespace IntakeHub
