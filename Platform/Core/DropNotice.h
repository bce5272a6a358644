#pragma once
// Tells its owner that a posted item was dropped without having run, as an executor drops what has not started when
// it shuts down. The item holds the notice by a shared pointer and marks it at the start of its run; a notice that
// is destroyed unmarked calls its function, on the thread that drops the item and outside the executor's locks.
// Internal to the platform layer's executors and schedulers.
#include <functional>
#include <utility>

namespace noxcore::threads
{
class DropNotice
{
public:
    explicit DropNotice(std::function<void()> inOnDrop) : mOnDrop(std::move(inOnDrop)) {}
    ~DropNotice()
    {
        if (!mRan)
            mOnDrop();
    }
    DropNotice(const DropNotice&) = delete;
    DropNotice& operator=(const DropNotice&) = delete;
    void MarkRun() { mRan = true; }

private:
    std::function<void()> mOnDrop;
    bool mRan = false;
};
} // namespace noxcore::threads
