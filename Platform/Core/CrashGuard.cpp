#include "Core/CrashGuard.h"

#include <array>
#include <csetjmp>
#include <csignal>
#include <cstddef>
#include <mutex>

#include <sys/mman.h>
#include <unistd.h>

namespace noxcore::utility::exceptions
{
namespace
{
/// The signals that a guard takes, with the kind each one reports.
constexpr std::array<std::pair<int, FaultKind>, 4> kGuardedSignals{{
    {SIGSEGV, FaultKind::InvalidAccess},
    {SIGBUS, FaultKind::BusError},
    {SIGFPE, FaultKind::Arithmetic},
    {SIGILL, FaultKind::IllegalInstruction},
}};

/// Room for the fault handler and whatever it calls; a stack overflow has left no room on the thread's own stack.
constexpr std::size_t kMinimumAlternateStackSize = std::size_t{64} * 1024;

/// One guarded call in progress on this thread; guards nest through mPrevious.
struct GuardFrame
{
    sigjmp_buf mJump; // NOLINT(cppcoreguidelines-pro-type-member-init): sigsetjmp fills it before any use
    GuardFrame* mPrevious = nullptr;
    FaultInfo mFault;
};

// The state that the handler reads lives in static thread-local storage of this library, which is mapped when the
// library is: reaching it allocates nothing, even inside the handler.
__attribute__((tls_model("initial-exec"))) thread_local GuardFrame* tInnermostFrame = nullptr;
__attribute__((tls_model("initial-exec"))) thread_local bool tThreadPrepared = false;

/// The alternate signal stack that this library installed for a thread; removed when the thread ends.
class AlternateStack
{
public:
    void Install()
    {
        stack_t current{};
        const std::size_t wanted = StackSize();
        if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) && current.ss_size >= wanted)
            return; // The thread already has one that is large enough: someone else owns it.

        const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        const std::size_t total = wanted + page;
        void* memory = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (memory == MAP_FAILED)
            return;
        // The lowest page stays inaccessible, so that an overflow of the handler itself faults instead of writing
        // into whatever lies below.
        mprotect(memory, page, PROT_NONE);

        stack_t stack{};
        stack.ss_sp = static_cast<char*>(memory) + page;
        stack.ss_size = wanted;
        if (sigaltstack(&stack, nullptr) != 0)
        {
            munmap(memory, total);
            return;
        }
        mMemory = memory;
        mSize = total;
    }

    ~AlternateStack()
    {
        if (!mMemory)
            return;
        stack_t disable{};
        disable.ss_flags = SS_DISABLE;
        sigaltstack(&disable, nullptr);
        munmap(mMemory, mSize);
    }

private:
    static std::size_t StackSize()
    {
        const long systemMinimum = sysconf(_SC_SIGSTKSZ);
        const std::size_t size = systemMinimum > 0 ? static_cast<std::size_t>(systemMinimum) : 0;
        return size > kMinimumAlternateStackSize ? size : kMinimumAlternateStackSize;
    }

    void* mMemory = nullptr;
    std::size_t mSize = 0;
};

thread_local AlternateStack tAlternateStack;

/// The handlers that were in place before ours; a fault outside every guard goes to them.
std::array<struct sigaction, kGuardedSignals.size()> sEarlierHandlers{};
std::once_flag sHandlersInstalled;

FaultKind KindOfSignal(int inSignal)
{
    for (const auto& [signal, kind] : kGuardedSignals)
        if (signal == inSignal)
            return kind;
    return FaultKind::None;
}

void PassToEarlierHandler(int inSignal, siginfo_t* inInfo, void* inContext)
{
    for (std::size_t i = 0; i < kGuardedSignals.size(); ++i)
    {
        if (kGuardedSignals[i].first != inSignal)
            continue;
        const struct sigaction& earlier = sEarlierHandlers[i];
        if ((earlier.sa_flags & SA_SIGINFO) && earlier.sa_sigaction)
        {
            earlier.sa_sigaction(inSignal, inInfo, inContext);
            return;
        }
        if (earlier.sa_handler != SIG_DFL && earlier.sa_handler != SIG_IGN)
        {
            earlier.sa_handler(inSignal);
            return;
        }
    }
    // The default action. A fault of an instruction happens again when the handler returns, now with the default
    // in place; a signal that was sent (not caused) has to be sent again.
    struct sigaction defaultAction
    {
    };
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(inSignal, &defaultAction, nullptr);
    if (inInfo == nullptr || inInfo->si_code <= 0)
        raise(inSignal);
}

void HandleFault(int inSignal, siginfo_t* inInfo, void* inContext)
{
    GuardFrame* const frame = tInnermostFrame;
    if (frame == nullptr)
    {
        PassToEarlierHandler(inSignal, inInfo, inContext);
        return;
    }
    tInnermostFrame = frame->mPrevious;
    frame->mFault.mKind = KindOfSignal(inSignal);
    frame->mFault.mSignal = inSignal;
    frame->mFault.mAddress = inInfo ? inInfo->si_addr : nullptr;
    siglongjmp(frame->mJump, 1);
}

void InstallHandlers()
{
    for (std::size_t i = 0; i < kGuardedSignals.size(); ++i)
    {
        struct sigaction action
        {
        };
        action.sa_sigaction = &HandleFault;
        // On the alternate stack, and not blocked while handled: the jump out of the handler does not restore the
        // signal mask (restoring it would be a system call on every guarded call).
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        sigaction(kGuardedSignals[i].first, &action, &sEarlierHandlers[i]);
    }
}

void PrepareThread()
{
    std::call_once(sHandlersInstalled, &InstallHandlers);
    tAlternateStack.Install();
    tThreadPrepared = true;
}
} // namespace

bool RunGuardedFunction(void (*inFunction)(void*), void* inContext, FaultInfo& outFault)
{
    if (!tThreadPrepared)
        PrepareThread();

    GuardFrame frame;
    frame.mPrevious = tInnermostFrame;
    // No signal mask is saved: the good path stays free of system calls.
    if (sigsetjmp(frame.mJump, 0) == 0)
    {
        tInnermostFrame = &frame;
        inFunction(inContext);
        tInnermostFrame = frame.mPrevious;
        return true;
    }
    // The handler has already unlinked the frame.
    outFault = frame.mFault;
    return false;
}
} // namespace noxcore::utility::exceptions
