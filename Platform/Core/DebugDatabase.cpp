/*
 * Keeps named text settings in one process-wide map behind a mutex. Each write raises a change
 * counter before releasing the lock. A cached flag packs that count with its value in one atomic
 * word, and takes the lock again only when the count has moved.
 */
#include "Core/DebugDatabase.h"

namespace noxcore::debug
{
DebugDatabase& DebugDatabase::Instance()
{
    static DebugDatabase sDatabase;
    return sDatabase;
}

UTF16String DebugDatabase::GetEntry(std::u16string_view inName, std::u16string_view inDefault) const
{
    return FindEntry(inName).value_or(UTF16String(inDefault));
}

std::optional<UTF16String> DebugDatabase::FindEntry(std::u16string_view inName) const
{
    std::lock_guard lock(mMutex);
    const auto found = mEntries.find(inName);
    if (found == mEntries.end())
        return std::nullopt;
    // The copy is made before the lock is released, so a later write cannot disturb the caller's
    // text.
    return found->second;
}

bool DebugDatabase::GetFlag(std::u16string_view inName) const
{
    // An unset name yields an empty optional, which never equals the text, so it reads as off.
    return FindEntry(inName) == u"true";
}

void DebugDatabase::SetEntry(std::u16string_view inName, std::u16string_view inValue)
{
    std::lock_guard lock(mMutex);
    mEntries.insert_or_assign(UTF16String(inName), UTF16String(inValue));
    NoteChange();
}

void DebugDatabase::RemoveEntry(std::u16string_view inName)
{
    std::lock_guard lock(mMutex);
    const auto found = mEntries.find(inName);
    if (found != mEntries.end())
        mEntries.erase(found);
    NoteChange();
}

void DebugDatabase::Clear()
{
    std::lock_guard lock(mMutex);
    mEntries.clear();
    NoteChange();
}

bool DebugDatabase::SetFromAssignment(std::string_view inAssignment)
{
    // Only the first "=" splits: "A=B=C" sets A to "B=C", and "A=" sets A to empty text.
    const std::size_t equals = inAssignment.find('=');
    if (equals == std::string_view::npos || equals == 0)
        return false;
    SetEntry(utility::UTF8to16(inAssignment.substr(0, equals)), utility::UTF8to16(inAssignment.substr(equals + 1)));
    return true;
}

bool CachedDebugFlag::Get() const
{
    const DebugDatabase& database = DebugDatabase::Instance();
    // The count is taken before the value: a change that lands in between moves the count again, so the value read
    // here is never kept past it.
    const std::uint64_t stamp = database.GetChangeCount() + 1;
    const std::uint64_t cached = mCached.load(std::memory_order_acquire);
    if (cached >> 1 == stamp)
        return (cached & 1) != 0;
    const bool value = database.GetFlag(mName);
    // With count 4 and the flag on, stamp is 5 and 11 is stored; 11 >> 1 gives 5 again.
    mCached.store(stamp << 1 | static_cast<std::uint64_t>(value), std::memory_order_release);
    return value;
}
} // namespace noxcore::debug
