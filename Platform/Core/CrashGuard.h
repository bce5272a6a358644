#pragma once
// The structured-exception guard: runs a piece of code (a call into a plug-in) so that a hardware fault inside it
// (invalid memory access, bus error, arithmetic fault, illegal instruction, and stack overflow) returns to the
// guard instead of ending the process.
//
//     FaultInfo fault;
//     if (!RunGuarded([&] { result = entry(selector, record, p1, p2); }, fault))
//         ShowPluginCrashReportDialog("Importer", name);
//
// How it works: handlers for SIGSEGV, SIGBUS, SIGFPE and SIGILL run on a per-thread alternate stack (so that a
// stack overflow can be caught). Each guarded call pushes a jump buffer onto a thread-local chain (guards nest);
// a fault jumps back to the innermost one. A fault outside any guard goes to the handler that was installed before
// ours (or the default action), so it still ends the process.
//
// Cost: the first guarded call of a process installs the handlers, the first of a thread its alternate stack;
// those make system calls. After that a guarded call makes no system call, takes no lock and allocates nothing.
//
// What a guard cannot undo: code that faulted was stopped half-way. Destructors between the fault and the guard
// do not run, and locks it held stay held. Guard only code that owns no state of the caller (plug-in calls).
// Any thread; the guarded code runs on the calling thread.
#include "Core/Export.h"

#include <cstdint>
#include <utility>

namespace noxcore::utility::exceptions
{
enum class FaultKind : std::uint8_t
{
    None,
    InvalidAccess,      // SIGSEGV: a null or wild pointer, or a stack overflow
    BusError,           // SIGBUS: e.g. a mapped file that shrank under the reader
    Arithmetic,         // SIGFPE: integer division by zero
    IllegalInstruction, // SIGILL
};

struct FaultInfo
{
    FaultKind mKind = FaultKind::None;
    int mSignal = 0;
    /// The faulting address the system reports (the instruction's for SIGILL and SIGFPE).
    const void* mAddress = nullptr;
};

/// Runs inFunction(inContext) under the guard. True when it returned; false when it faulted (outFault says how).
NOX_PLATFORM_API bool RunGuardedFunction(void (*inFunction)(void*), void* inContext, FaultInfo& outFault);

/// Runs any callable under the guard, as RunGuardedFunction.
template <class Callable>
bool RunGuarded(Callable&& inCallable, FaultInfo& outFault)
{
    auto* callable = &inCallable;
    return RunGuardedFunction([](void* inContext) { (*static_cast<decltype(callable)>(inContext))(); }, callable,
                              outFault);
}
} // namespace noxcore::utility::exceptions
