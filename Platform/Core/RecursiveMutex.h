#pragma once
#include "Core/Export.h"

#include <mutex>

namespace noxcore::threads
{
/// A recursive mutex whose lock may name its caller ("FileImporter::Open"). The outermost holder's tag is kept while
/// it holds the mutex, so that a stuck lock can be found in a debugger.
class RecursiveMutex
{
public:
    void Lock(const char* inTag = nullptr)
    {
        mMutex.lock();
        if (mDepth++ == 0)
            mOwnerTag = inTag;
    }
    bool TryLock(const char* inTag = nullptr)
    {
        if (!mMutex.try_lock())
            return false;
        if (mDepth++ == 0)
            mOwnerTag = inTag;
        return true;
    }
    void Unlock()
    {
        if (--mDepth == 0)
            mOwnerTag = nullptr;
        mMutex.unlock();
    }

    // BasicLockable, so that std::unique_lock and std::condition_variable_any work with it.
    void lock() { Lock(); }
    bool try_lock() { return TryLock(); }
    void unlock() { Unlock(); }

    /// The tag of the outermost lock held; only meaningful to the thread that holds the mutex.
    const char* OwnerTag() const { return mOwnerTag; }

private:
    std::recursive_mutex mMutex;
    int mDepth = 0;                  // guarded by mMutex
    const char* mOwnerTag = nullptr; // guarded by mMutex
};

/// Holds a RecursiveMutex for its scope.
class RecursiveMutexLock
{
public:
    RecursiveMutexLock(RecursiveMutex& inMutex, const char* inTag = nullptr) : mMutex(inMutex) { mMutex.Lock(inTag); }
    ~RecursiveMutexLock() { mMutex.Unlock(); }
    RecursiveMutexLock(const RecursiveMutexLock&) = delete;
    RecursiveMutexLock& operator=(const RecursiveMutexLock&) = delete;

private:
    RecursiveMutex& mMutex;
};

/// Tries a RecursiveMutex once; never blocks. Owns the lock only when IsLocked().
class RecursiveMutexTryLock
{
public:
    RecursiveMutexTryLock(RecursiveMutex& inMutex, const char* inTag = nullptr)
        : mMutex(inMutex), mLocked(inMutex.TryLock(inTag))
    {
    }
    ~RecursiveMutexTryLock()
    {
        if (mLocked)
            mMutex.Unlock();
    }
    RecursiveMutexTryLock(const RecursiveMutexTryLock&) = delete;
    RecursiveMutexTryLock& operator=(const RecursiveMutexTryLock&) = delete;
    bool IsLocked() const { return mLocked; }

private:
    RecursiveMutex& mMutex;
    bool mLocked;
};
} // namespace noxcore::threads
