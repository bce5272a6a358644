#pragma once
// A holder of one record that many threads read and some write, each under a short lock that names the caller.
//
//     ZEP::SharedObject<Members> holder;
//     holder.Allocate(mutex);
//     {
//         ZEP::SharedObject<Members>::WritePtr members(holder, "SharedObject/FileImporter::Open2");
//         members->mInstanceString = path;
//     }
//
// Copies of a holder share the record; a write check-out first gives the writing holder a private copy when the
// record is shared, so that a reader of the other holder keeps reading the old record unchanged. The lock is
// recursive: one thread may check out the same record several times.
//
// Threads: check-outs from any thread; Get() without a check-out only before the holder is shared.
#include "Core/Contract.h"
#include "Core/RecursiveMutex.h"

#include <atomic>
#include <cstdint>
#include <utility>

namespace ZEP
{
template <class T>
class SharedObject
{
public:
    SharedObject() = default;
    SharedObject(const SharedObject& inOther) : mTag(inOther.mTag)
    {
        if (mTag != nullptr)
            mTag->mCount.fetch_add(1, std::memory_order_relaxed);
    }
    SharedObject& operator=(const SharedObject& inOther)
    {
        SharedObject copy(inOther);
        std::swap(mTag, copy.mTag);
        return *this;
    }
    ~SharedObject() { Drop(mTag); } // NOLINT(clang-analyzer-cplusplus.NewDelete): the count keeps it

    // The contracts below are reported by their text, which callers and their logs know with NULL in it.
    // NOLINTBEGIN(modernize-use-nullptr)

    /// Makes a new default record guarded by inMutex, which must outlive every holder of the record.
    void Allocate(noxcore::threads::RecursiveMutex& inMutex)
    {
        NOX_INPUT_CONTRACT(mTag == NULL);
        mTag = new Tag{inMutex, new T(), 1};
    }

    /// The record, without locking.
    const T& Get() const
    {
        NOX_INPUT_CONTRACT(mTag != NULL);
        return *mTag->mObject;
    }
    T& Get()
    {
        NOX_INPUT_CONTRACT(mTag != NULL);
        return *mTag->mObject;
    }

    /// A read check-out: locks the record.
    void CheckOut(const char* inText) const
    {
        NOX_INPUT_CONTRACT(mTag != NULL);
        mTag->mMutex.Lock(inText);
    }
    /// A write check-out: locks the record, then makes it private to this holder when it is shared.
    void CheckOut(const char* inText)
    {
        NOX_INPUT_CONTRACT(mTag != NULL);
        mTag->mMutex.Lock(inText);
        if (mTag->mCount.load(std::memory_order_acquire) <= 1)
            return;
        Tag* shared = mTag;
        mTag = new Tag{shared->mMutex, new T(*shared->mObject), 1};
        mTag->mMutex.Lock(inText);
        shared->mMutex.Unlock();
        Drop(shared);
    }
    void CheckIn() const
    {
        NOX_INPUT_CONTRACT(mTag != NULL);
        mTag->mMutex.Unlock();
    }
    // NOLINTEND(modernize-use-nullptr)

    /// Checked out for reading while it lives.
    class ReadPtr
    {
    public:
        ReadPtr(const SharedObject& inHolder, const char* inText = nullptr) : mHolder(inHolder)
        {
            mHolder.CheckOut(inText);
        }
        ~ReadPtr() { mHolder.CheckIn(); }
        ReadPtr(const ReadPtr&) = delete;
        ReadPtr& operator=(const ReadPtr&) = delete;
        const T& operator*() const { return mHolder.Get(); }
        const T* operator->() const { return &mHolder.Get(); }

    private:
        const SharedObject& mHolder;
    };

    /// Checked out for writing while it lives.
    class WritePtr
    {
    public:
        WritePtr(SharedObject& inHolder, const char* inText = nullptr) : mHolder(inHolder) { mHolder.CheckOut(inText); }
        ~WritePtr() { mHolder.CheckIn(); }
        WritePtr(const WritePtr&) = delete;
        WritePtr& operator=(const WritePtr&) = delete;
        T& operator*() const { return mHolder.Get(); }
        T* operator->() const { return &mHolder.Get(); }

    private:
        SharedObject& mHolder;
    };

private:
    struct Tag
    {
        noxcore::threads::RecursiveMutex& mMutex;
        T* mObject;
        std::atomic<std::uint32_t> mCount;
    };

    static void Drop(Tag* inTag)
    {
        if (inTag != nullptr && inTag->mCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        {
            delete inTag->mObject;
            delete inTag;
        }
    }

    Tag* mTag = nullptr;
};
} // namespace ZEP
