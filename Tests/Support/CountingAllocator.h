#pragma once
// Counting replacements of the global allocation functions, for tests that show that something allocates nothing,
// or no more than its data calls for. Include this header in exactly one source file of a test program: it defines
// the replacements, which then serve the whole program. Every form of new and delete is replaced, over malloc and
// free, so that the sanitizers never see memory of their own freed here.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace CountingAllocator
{
namespace Detail
{
inline thread_local std::size_t tAllocations = 0;
inline std::atomic<std::size_t> sAllocations{0};
inline std::atomic<std::size_t> sBytes{0};

inline void Count(std::size_t inSize)
{
    ++tAllocations;
    sAllocations.fetch_add(1, std::memory_order_relaxed);
    sBytes.fetch_add(inSize, std::memory_order_relaxed);
}
} // namespace Detail

/// Allocations made on the calling thread so far.
inline std::size_t ThreadAllocations()
{
    return Detail::tAllocations;
}
/// Allocations made on every thread so far, and the bytes that they asked for.
inline std::size_t Allocations()
{
    return Detail::sAllocations.load();
}
inline std::size_t AllocatedBytes()
{
    return Detail::sBytes.load();
}
} // namespace CountingAllocator

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t inSize)
{
    CountingAllocator::Detail::Count(inSize);
    if (void* memory = std::malloc(inSize == 0 ? 1 : inSize))
        return memory;
    throw std::bad_alloc();
}
void* operator new(std::size_t inSize, std::align_val_t inAlignment)
{
    CountingAllocator::Detail::Count(inSize);
    const auto alignment = static_cast<std::size_t>(inAlignment);
    if (void* memory = std::aligned_alloc(alignment, (inSize + alignment - 1) / alignment * alignment))
        return memory;
    throw std::bad_alloc();
}
void* operator new(std::size_t inSize, const std::nothrow_t&) noexcept
{
    try
    {
        return ::operator new(inSize);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new(std::size_t inSize, std::align_val_t inAlignment, const std::nothrow_t&) noexcept
{
    try
    {
        return ::operator new(inSize, inAlignment);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t inSize)
{
    return ::operator new(inSize);
}
void* operator new[](std::size_t inSize, std::align_val_t inAlignment)
{
    return ::operator new(inSize, inAlignment);
}
void* operator new[](std::size_t inSize, const std::nothrow_t& inTag) noexcept
{
    return ::operator new(inSize, inTag);
}
void* operator new[](std::size_t inSize, std::align_val_t inAlignment, const std::nothrow_t& inTag) noexcept
{
    return ::operator new(inSize, inAlignment, inTag);
}
void operator delete(void* inMemory) noexcept
{
    std::free(inMemory);
}
void operator delete(void* inMemory, std::size_t) noexcept
{
    std::free(inMemory);
}
void operator delete(void* inMemory, std::align_val_t) noexcept
{
    std::free(inMemory);
}
void operator delete(void* inMemory, std::size_t, std::align_val_t) noexcept
{
    std::free(inMemory);
}
void operator delete(void* inMemory, const std::nothrow_t&) noexcept
{
    std::free(inMemory);
}
void operator delete(void* inMemory, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(inMemory);
}
void operator delete[](void* inMemory) noexcept
{
    std::free(inMemory);
}
void operator delete[](void* inMemory, std::size_t) noexcept
{
    std::free(inMemory);
}
void operator delete[](void* inMemory, std::align_val_t) noexcept
{
    std::free(inMemory);
}
void operator delete[](void* inMemory, std::size_t, std::align_val_t) noexcept
{
    std::free(inMemory);
}
void operator delete[](void* inMemory, const std::nothrow_t&) noexcept
{
    std::free(inMemory);
}
void operator delete[](void* inMemory, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(inMemory);
}
#pragma GCC diagnostic pop
