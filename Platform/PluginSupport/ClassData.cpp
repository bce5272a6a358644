/*
 * Keeps a process-wide map from class ID to plug-in pointer and offers it to plug-ins as a table
 * of two function pointers. Setting and getting take the same mutex, so a lookup sees either the
 * old or the new pointer of a concurrent store.
 */
#include "PluginSupport/ClassData.h"

#include <mutex>
#include <unordered_map>

namespace ML::ClassData
{
namespace
{
struct Store
{
    std::mutex mMutex;
    std::unordered_map<std::uint32_t, void*> mData; // guarded by mMutex
};

Store& GetStore()
{
    static Store sStore;
    return sStore;
}

constexpr HostClassDataFuncTable kClassDataFuncTable{&SetClassData, &GetClassData};
} // namespace

std::int32_t SetClassData(std::uint32_t inClassID, void* inData) noexcept
{
    Store& store = GetStore();
    const std::lock_guard lock(store.mMutex);
    // Adding an entry may allocate, and an exception leaving this noexcept function would end the
    // process.
    try
    {
        if (inData)
            store.mData[inClassID] = inData;
        else
            store.mData.erase(inClassID);
    }
    catch (...)
    {
        // The map could not grow: the plug-in keeps its data, the store does not.
        return kImpErrOutOfMemory;
    }
    return kImpErrNone;
}

std::int32_t GetClassData(std::uint32_t inClassID, void** outData) noexcept
{
    if (!outData)
        return kSuiteErrBadParameter;
    Store& store = GetStore();
    const std::lock_guard lock(store.mMutex);
    // A lookup with find adds no entry for an unknown ID.
    const auto found = store.mData.find(inClassID);
    *outData = found == store.mData.end() ? nullptr : found->second;
    return kImpErrNone;
}

const HostClassDataFuncTable* GetClassDataFuncTable() noexcept
{
    return &kClassDataFuncTable;
}
} // namespace ML::ClassData
