#pragma once
// The application's display of a long operation that the library runs on its behalf.
#include "Foundation/Object.h"

#include <cstdint>

namespace BE
{
/// Steps of a long operation, and the user's wish to stop it. Ranges nest: a range begun while another is open
/// divides the current step of the outer range. The operation calls it on its own thread; the application decides
/// how it draws.
struct IProgress : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IProgress, ZEP::ZEPUnknown, "{45A361B1-8281-44A1-8208-3165AE394F4E}")

    /// Opens a range of inCount steps inside the current step.
    virtual void BeginSteps(std::uint64_t inCount) = 0;
    /// One step of the innermost range is done. True when the user asked the operation to stop.
    virtual bool Step() = 0;
    /// Closes the innermost range.
    virtual void EndSteps() = 0;
};
} // namespace BE
