#pragma once
#include "Foundation/Object.h"

#include <mutex>

namespace ZEP
{
/// A lazily built process-wide object. The first Instance() builds it under the slot's creation mutex; it lives
/// while anyone holds a reference, and the next Instance() after its last release builds a new one.
/// Define the slot in one .cpp file of the library that owns the state, never in a header:
///
///     ZEP::LazySingleton<ImporterPool> sPool;
///     ZEP::InterfaceRef<ImporterPool> ImporterPool::Instance() { return sPool.Instance(); }
template <class T>
class LazySingleton
{
public:
    template <class... Args>
    InterfaceRef<T> Instance(Args&&... inArgs)
    {
        std::lock_guard lock(mCreationMutex);
        if (InterfaceRef<T> existing = mInstance.Lock())
            return existing;
        InterfaceRef<T> created = MakeObject<T>(std::forward<Args>(inArgs)...);
        mInstance = WeakRef<T>(created);
        return created;
    }

    /// The live instance, or empty; builds nothing.
    InterfaceRef<T> Existing() const
    {
        std::lock_guard lock(mCreationMutex);
        return mInstance.Lock();
    }

private:
    mutable std::mutex mCreationMutex;
    WeakRef<T> mInstance; // guarded by mCreationMutex
};
} // namespace ZEP
