#pragma once
// The one catch-all of the suites that plug-ins call: nothing thrown inside the host may reach a plug-in, so every
// entry runs its body through GuardSuiteEntry and answers the suite's own number for a caught error.
#include <cstdint>

namespace ML
{
template <class Body>
std::int32_t GuardSuiteEntry(std::int32_t inAnswerOnException, Body&& inBody) noexcept
{
    try
    {
        return inBody();
    }
    catch (...)
    {
        return inAnswerOnException;
    }
}
} // namespace ML
