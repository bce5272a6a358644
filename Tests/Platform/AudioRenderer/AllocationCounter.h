#pragma once
// Counts heap allocations made by the calling thread while a counter is alive, through the C library's allocation
// functions, which every allocation of the platform layer and of libsoxr goes through. Counting needs the test
// program's own malloc in front of the C library's: builds with a sanitizer, which puts its own there, cannot count.
#include <cstddef>

namespace ARTest
{
constexpr bool kCanCountAllocations =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    false;
#else
    true;
#endif

class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    std::size_t Count() const;
};
} // namespace ARTest
