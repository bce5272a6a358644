#include "Foundation/ThreadManager.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace ZEP
{
bool ThreadManager::CurrentThreadIsMainThread()
{
    // The thread that started the process carries the process's ID.
    static thread_local const bool sIsMain = static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid();
    return sIsMain;
}
} // namespace ZEP
