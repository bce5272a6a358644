#pragma once
// Which thread is the process's main thread.
#include "Core/Export.h"

namespace ZEP
{
struct NOX_PLATFORM_API ThreadManager
{
    /// True on the thread that started the process, which is the application's main thread.
    static bool CurrentThreadIsMainThread();
};
} // namespace ZEP
