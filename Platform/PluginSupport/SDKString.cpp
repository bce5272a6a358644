#include "PluginSupport/SDKString.h"

#include "Core/Guid.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

namespace ML::SDKString
{
namespace
{
struct Entry
{
    std::uint64_t mCheck = 0;
    std::string mText;
};

/// The texts held for SDK strings. Keys count up from 1 and are never reused; the check word, drawn from a
/// per-process random salt, makes a record that was only guessed or copied from another process find nothing.
/// Built on first use and never destroyed, so that late releases find it.
struct Store
{
    std::mutex mMutex;
    std::uint64_t mNextKey = 1;                        // guarded by mMutex
    std::unordered_map<std::uint64_t, Entry> mEntries; // guarded by mMutex
    std::uint64_t mSalt = 0;

    Store()
    {
        const auto bytes = noxcore::utility::Guid::CreateUnique().GuidToBytes();
        std::memcpy(&mSalt, bytes.data(), sizeof mSalt);
    }

    std::uint64_t CheckFor(std::uint64_t inKey) const
    {
        // A 64-bit mix, so that neighbouring keys have unrelated check words.
        std::uint64_t value = inKey ^ mSalt;
        value ^= value >> 33;
        value *= 0xFF51AFD7ED558CCDull;
        value ^= value >> 33;
        return value | 1; // never 0: an all-zero record is no string
    }
};

Store& TheStore()
{
    static Store* const sStore = new Store;
    return *sStore;
}

bool IsNull(const CfSDKString& inString)
{
    return inString.key == 0 && inString.check == 0;
}
} // namespace

void Allocate(std::string_view inUTF8, CfSDKString& outString)
{
    Store& store = TheStore();
    std::lock_guard lock(store.mMutex);
    const std::uint64_t key = store.mNextKey++;
    const std::uint64_t check = store.CheckFor(key);
    store.mEntries.emplace(key, Entry{check, std::string(inUTF8)});
    outString.key = key;
    outString.check = check;
}

void Allocate(const UTF16String& inText, CfSDKString& outString)
{
    Allocate(noxcore::utility::UTF16to8(inText), outString);
}

void Deallocate(CfSDKString& ioString)
{
    if (!IsNull(ioString))
    {
        Store& store = TheStore();
        // Copied out: the record usually sits unaligned inside a packed plug-in record.
        const std::uint64_t key = ioString.key;
        const std::uint64_t check = ioString.check;
        std::lock_guard lock(store.mMutex);
        const auto found = store.mEntries.find(key);
        if (found != store.mEntries.end() && found->second.mCheck == check)
            store.mEntries.erase(found);
    }
    ioString = CfSDKString{};
}

std::optional<std::string> Find(const CfSDKString* inString)
{
    if (inString == nullptr || IsNull(*inString))
        return std::nullopt;
    Store& store = TheStore();
    const std::uint64_t key = inString->key;
    const std::uint64_t check = inString->check;
    std::lock_guard lock(store.mMutex);
    const auto found = store.mEntries.find(key);
    if (found == store.mEntries.end() || found->second.mCheck != check)
        return std::nullopt;
    return found->second.mText;
}

std::optional<std::string> FindAndDeallocate(CfSDKString* ioString)
{
    std::optional<std::string> text = Find(ioString);
    if (text)
        Deallocate(*ioString);
    return text;
}
} // namespace ML::SDKString
