#pragma once
// What the walks of ConformUtils share: required links of the project model, the progress range of one list, and
// the sequences that one walk has already searched.
#include "BackEnd/Progress.h"
#include "BackEnd/Project/Sequence.h"
#include "Core/Trace.h"
#include "Foundation/Exceptions.h"
#include "Foundation/Object.h"

#include <cstdint>
#include <exception>
#include <unordered_set>
#include <vector>

namespace ML::ConformDecisions
{
inline const noxcore::trace::Channel& Trace()
{
    static const noxcore::trace::Channel sTrace("ConformUtils");
    return sTrace;
}

/// A link of the model that must be there: an empty one throws ZEP::NullInterfaceException.
template <class T>
const ZEP::InterfaceRef<T>& Required(const ZEP::InterfaceRef<T>& inLink)
{
    if (!inLink)
        throw ZEP::NullInterfaceException();
    return inLink;
}

/// A range of the caller's progress over one list, closed however the walk leaves the list. Without a progress
/// object it does nothing.
class StepRange
{
public:
    StepRange(const ZEP::InterfaceRef<BE::IProgress>& inProgress, std::uint64_t inCount) : mProgress(inProgress)
    {
        if (mProgress)
            mProgress->BeginSteps(inCount);
    }
    ~StepRange()
    {
        if (!mProgress)
            return;
        try
        {
            mProgress->EndSteps();
        }
        catch (const std::exception& inError)
        {
            Trace().Write("the progress threw as a range ended: ", inError.what());
        }
        catch (...)
        {
            Trace().Write("the progress threw as a range ended");
        }
    }
    StepRange(const StepRange&) = delete;
    StepRange& operator=(const StepRange&) = delete;

private:
    const ZEP::InterfaceRef<BE::IProgress>& mProgress;
};

/// The sequences that one walk has entered. A sequence nested in itself, directly or through others, is entered
/// once, so the walk ends; entering one again could not change its answer. Holds each sequence while the walk runs,
/// so that an address is never taken by another object meanwhile.
class SearchedSequences
{
public:
    /// True the first time the walk meets inSequence.
    bool Enter(const ZEP::InterfaceRef<BE::ISequence>& inSequence)
    {
        if (!mAddresses.insert(inSequence.Get()).second)
            return false;
        mHeld.push_back(inSequence);
        return true;
    }

private:
    std::unordered_set<const BE::ISequence*> mAddresses;
    std::vector<ZEP::InterfaceRef<BE::ISequence>> mHeld;
};
} // namespace ML::ConformDecisions
