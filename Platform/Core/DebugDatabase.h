#pragma once
// Debug settings: text values by name, for switches that developers and tests turn ("ML.SimulateGrowingFiles")
// and numbers read once per process ("CloseAlwaysTimeoutInSeconds"). The application sets them at start-up (the
// example host's `--set NAME=VALUE`); the library reads them. Settings live for the process and are not stored.
//
// Any thread may read and set them.
#include "Core/Export.h"
#include "Core/Text.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

namespace noxcore::debug
{
class NOX_PLATFORM_API DebugDatabase
{
public:
    static DebugDatabase& Instance();

    /// The setting's text, or inDefault when it is not set.
    UTF16String GetEntry(std::u16string_view inName, std::u16string_view inDefault = {}) const;
    std::optional<UTF16String> FindEntry(std::u16string_view inName) const;
    /// On exactly when the text is "true".
    bool GetFlag(std::u16string_view inName) const;

    void SetEntry(std::u16string_view inName, std::u16string_view inValue);
    void RemoveEntry(std::u16string_view inName);
    void Clear();

    /// "NAME=VALUE" (UTF-8): sets NAME to VALUE. False, and nothing set, when there is no "=" or NAME is empty.
    bool SetFromAssignment(std::string_view inAssignment);

    /// Raised by every change of the settings: a reader that cached a value reads it again when this moved.
    std::uint64_t GetChangeCount() const { return mChangeCount.load(std::memory_order_acquire); }

private:
    /// Called with mMutex held, after the change.
    void NoteChange() { mChangeCount.fetch_add(1, std::memory_order_acq_rel); }

    mutable std::mutex mMutex;
    std::map<UTF16String, UTF16String, std::less<>> mEntries; // guarded by mMutex
    std::atomic<std::uint64_t> mChangeCount{0};
};

/// A flag read on a path that runs for every frame: the database is asked again only when its change count has
/// moved, and otherwise the value cached with that count answers without a lock. Any thread; a static of the
/// reader's (the name must outlive it).
class NOX_PLATFORM_API CachedDebugFlag
{
public:
    explicit constexpr CachedDebugFlag(std::u16string_view inName) noexcept : mName(inName) {}

    bool Get() const;

private:
    const std::u16string_view mName;
    // The change count plus one, shifted left by one, with the value in the lowest bit; 0 before the first read.
    mutable std::atomic<std::uint64_t> mCached{0};
};
} // namespace noxcore::debug
