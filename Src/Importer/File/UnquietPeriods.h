#pragma once
// Unquiet periods on every instance of an importer, for a plug-in call about the whole file: each instance's file
// is reopened and kept open while the guard lives, and the periods that were begun are ended when it goes.
//
//     UnquietPeriods periods;
//     if (const noxcore::Result result = periods.BeginAll(CopyInstances()); noxcore::Failed(result))
//         return result;
//     ... call the plug-in ...
//
// One guard belongs to one thread.
#include "ML/Inc/Importer/ImporterInstance.h"
#include "ML/Inc/Importer/ImporterResults.h"

#include <vector>

namespace ML
{
class UnquietPeriods
{
public:
    UnquietPeriods() = default;
    ~UnquietPeriods()
    {
        for (const ZEP::InterfaceRef<IImporterInstance>& instance : mBegun)
            instance->UnquietPeriodEnd();
    }
    UnquietPeriods(const UnquietPeriods&) = delete;
    UnquietPeriods& operator=(const UnquietPeriods&) = delete;

    /// Begins a period on each instance in turn; the first failure ends the walk and is answered, and the periods
    /// already begun stay with the guard. An empty instance slot throws ZEP::NullInterfaceException.
    noxcore::Result BeginAll(const std::vector<ZEP::InterfaceRef<IImporterInstance>>& inInstances)
    {
        for (const ZEP::InterfaceRef<IImporterInstance>& instance : inInstances)
        {
            const noxcore::Result result = instance->UnquietPeriodBegin(false, false, false);
            if (noxcore::Failed(result))
                return result;
            mBegun.push_back(instance);
        }
        return kResultImporterSuccess;
    }

private:
    std::vector<ZEP::InterfaceRef<IImporterInstance>> mBegun;
};
} // namespace ML
