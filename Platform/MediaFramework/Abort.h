#pragma once
// A question that long work asks between its steps: should it stop? Whoever starts the work owns the abort object
// and answers it; the work only polls. Any thread may ask.
#include "Foundation/Object.h"

namespace MF
{
class IAbort : public ZEP::ZEPUnknown
{
public:
    ZEP_INTERFACE(IAbort, ZEP::ZEPUnknown, "{8a3f52c1-0d6e-4b7a-9c21-5e4f7b80d3a6}")

    /// True once the work should stop; it stays true.
    virtual bool IsAborted() = 0;
};
} // namespace MF
