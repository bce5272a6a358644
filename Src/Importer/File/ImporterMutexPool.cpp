#include "Importer/File/ImporterMutexPool.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace ML::ImporterMutexPool
{
namespace
{
struct Pool
{
    std::array<noxcore::threads::RecursiveMutex, kMutexCount> mMutexes;
    std::atomic<std::uint32_t> mCounter{0};
};

Pool& ThePool()
{
    // Never destroyed: importers that die while the library unloads still take their lock.
    static Pool* const sPool = new Pool();
    return *sPool;
}
} // namespace

noxcore::threads::RecursiveMutex& TakeNext()
{
    Pool& pool = ThePool();
    const std::uint32_t number = pool.mCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    return pool.mMutexes[number % kMutexCount];
}
} // namespace ML::ImporterMutexPool
