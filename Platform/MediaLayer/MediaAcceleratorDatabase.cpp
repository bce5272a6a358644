/*
 * Maps names to weak handler references in one process-wide table, whose mutex is held only while
 * the map itself is touched.
 */
#include "MediaLayer/MediaAcceleratorDatabase.h"

#include <map>
#include <mutex>
#include <utility>

namespace ML::MediaAcceleratorDatabase
{
namespace
{
struct Database
{
    std::mutex mMutex;
    std::map<UTF16String, ZEP::WeakRef<IMediaAcceleratorCopy>> mHandlers; // guarded by mMutex
};

Database& GetDatabase()
{
    // Built on first use, which the language makes happen once even when threads race.
    static Database sDatabase;
    return sDatabase;
}
} // namespace

void RegisterAcceleratorHandler(const UTF16String& inName, const ZEP::WeakRef<IMediaAcceleratorCopy>& inHandler)
{
    if (inName.empty())
        return;
    Database& database = GetDatabase();
    ZEP::WeakRef<IMediaAcceleratorCopy> replaced;
    {
        const std::lock_guard lock(database.mMutex);
        // A new name gets an empty entry from operator[], so first registration and replacement
        // take the same path.
        replaced = std::exchange(database.mHandlers[inName], inHandler);
    }
    // The replaced handle is let go outside the lock.
}

ZEP::InterfaceRef<IMediaAcceleratorCopy> FindAcceleratorHandler(const UTF16String& inName)
{
    Database& database = GetDatabase();
    ZEP::WeakRef<IMediaAcceleratorCopy> handler;
    {
        const std::lock_guard lock(database.mMutex);
        const auto found = database.mHandlers.find(inName);
        if (found == database.mHandlers.end())
            return {};
        // Copied under the lock, so a later replacement of the entry does not affect the reference
        // locked below.
        handler = found->second;
    }
    return handler.Lock();
}
} // namespace ML::MediaAcceleratorDatabase
