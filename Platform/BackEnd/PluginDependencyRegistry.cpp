/*
 * Keeps the values of one plug-in call in a single map, which is loaded and read back in bulk or
 * edited key by key. Each method takes the same mutex for its whole body and hands out copies, so
 * no caller holds a reference into the map.
 */
#include "BackEnd/PluginDependencyRegistry.h"

namespace BE::Utils
{
PluginDependencyRegistry::PluginDependencyRegistry() = default;
PluginDependencyRegistry::~PluginDependencyRegistry() = default;

void PluginDependencyRegistry::SetDependencies(const DependencyMap& inDependencies, bool inReplace)
{
    std::lock_guard lock(mMutex);
    if (inReplace)
    {
        // Assigning the whole map also drops the keys that inDependencies lacks, whereas the merge
        // below keeps them.
        mValues = inDependencies;
        return;
    }
    for (const auto& [key, value] : inDependencies)
        mValues.insert_or_assign(key, value);
}

void PluginDependencyRegistry::GetDependencies(DependencyMap& outDependencies) const
{
    std::lock_guard lock(mMutex);
    outDependencies = mValues;
}

void PluginDependencyRegistry::SetTrackingFlag(bool inTracking)
{
    std::lock_guard lock(mMutex);
    mTracking = inTracking;
}

bool PluginDependencyRegistry::GetTrackingFlag() const
{
    std::lock_guard lock(mMutex);
    return mTracking;
}

void PluginDependencyRegistry::SetRegisteredValue(const UTF16String& inKey, const UTF16String& inValue)
{
    std::lock_guard lock(mMutex);
    mValues.insert_or_assign(inKey, inValue);
}

UTF16String PluginDependencyRegistry::GetRegisteredValue(const UTF16String& inKey) const
{
    std::lock_guard lock(mMutex);
    const auto found = mValues.find(inKey);
    // A key stored with empty text gives the same answer as an absent key.
    return found == mValues.end() ? UTF16String() : found->second;
}

void PluginDependencyRegistry::RemoveRegisteredValue(const UTF16String& inKey)
{
    std::lock_guard lock(mMutex);
    mValues.erase(inKey);
}
} // namespace BE::Utils
