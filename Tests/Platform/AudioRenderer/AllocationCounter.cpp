/*
 * Puts counting versions of the C library's allocation functions in front of the real ones. Each
 * adds one to a per-thread count if that thread is counting, then hands the request to the
 * matching __libc_ function. A counter object holds no state of its own: its constructor zeroes
 * the thread's count and starts it, and its destructor stops it. A second counter on the same
 * thread therefore resets the first.
 */
#include "AllocationCounter.h"

#include <cerrno>
#include <cstdlib>

namespace
{
thread_local bool tCounting = false;
thread_local std::size_t tAllocations = 0;
} // namespace

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
namespace
{
void Note()
{
    if (tCounting)
        ++tAllocations;
}
} // namespace

extern "C" {
void* __libc_malloc(std::size_t inBytes);
void* __libc_calloc(std::size_t inCount, std::size_t inBytes);
void* __libc_realloc(void* inMemory, std::size_t inBytes);
void* __libc_memalign(std::size_t inAlignment, std::size_t inBytes);

void* malloc(std::size_t inBytes) noexcept
{
    Note();
    return __libc_malloc(inBytes);
}

void* calloc(std::size_t inCount, std::size_t inBytes) noexcept
{
    Note();
    return __libc_calloc(inCount, inBytes);
}

void* realloc(void* inMemory, std::size_t inBytes) noexcept
{
    Note();
    return __libc_realloc(inMemory, inBytes);
}

void* aligned_alloc(std::size_t inAlignment, std::size_t inBytes) noexcept
{
    Note();
    return __libc_memalign(inAlignment, inBytes);
}

void* memalign(std::size_t inAlignment, std::size_t inBytes) noexcept
{
    Note();
    return __libc_memalign(inAlignment, inBytes);
}

int posix_memalign(void** outMemory, std::size_t inAlignment, std::size_t inBytes) noexcept
{
    Note();
    void* memory = __libc_memalign(inAlignment, inBytes);
    // On failure *outMemory keeps its old value, and the error is the return value, not errno.
    if (!memory)
        return ENOMEM;
    *outMemory = memory;
    return 0;
}
}
#endif

namespace ARTest
{
AllocationCounter::AllocationCounter()
{
    tAllocations = 0;
    tCounting = true;
}

AllocationCounter::~AllocationCounter()
{
    tCounting = false;
}

std::size_t AllocationCounter::Count() const
{
    return tAllocations;
}
} // namespace ARTest
