#pragma once
// The module stress tester: lets a test or a diagnostic build stand in for a plug-in, one call at a time, to see
// how the library copes with a plug-in that fails. Every plug-in call asks it first; an answer other than 0 is taken
// as the plug-in's answer, and the plug-in is not called.
//
// Asking costs one atomic load and takes no lock, so that plug-in calls stay free of system calls. Any thread.
#include "Core/Export.h"

#include <cstdint>

namespace MF::ModuleStressTester
{
/// (selector, first parameter, second parameter) -> 0 to let the call through, else the answer to give instead.
/// It runs on the caller's thread and must not throw.
using StressTestFunction = std::int32_t (*)(std::int32_t inSelector, std::intptr_t inParam1,
                                            std::intptr_t inParam2) noexcept;

/// Replaces the installed function; null lets every call through. Answers the function that was installed.
NOX_PLATFORM_API StressTestFunction SetStressTest(StressTestFunction inFunction) noexcept;

/// 0 to let the call through, else the answer that stands for the plug-in's.
NOX_PLATFORM_API std::int32_t DoStressTest(std::int32_t inSelector, std::intptr_t inParam1,
                                           std::intptr_t inParam2) noexcept;
} // namespace MF::ModuleStressTester
