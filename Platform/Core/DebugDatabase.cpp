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
    return found->second;
}

bool DebugDatabase::GetFlag(std::u16string_view inName) const
{
    return FindEntry(inName) == u"true";
}

void DebugDatabase::SetEntry(std::u16string_view inName, std::u16string_view inValue)
{
    std::lock_guard lock(mMutex);
    mEntries.insert_or_assign(UTF16String(inName), UTF16String(inValue));
}

void DebugDatabase::RemoveEntry(std::u16string_view inName)
{
    std::lock_guard lock(mMutex);
    const auto found = mEntries.find(inName);
    if (found != mEntries.end())
        mEntries.erase(found);
}

void DebugDatabase::Clear()
{
    std::lock_guard lock(mMutex);
    mEntries.clear();
}

bool DebugDatabase::SetFromAssignment(std::string_view inAssignment)
{
    const std::size_t equals = inAssignment.find('=');
    if (equals == std::string_view::npos || equals == 0)
        return false;
    SetEntry(utility::UTF8to16(inAssignment.substr(0, equals)), utility::UTF8to16(inAssignment.substr(equals + 1)));
    return true;
}
} // namespace noxcore::debug
