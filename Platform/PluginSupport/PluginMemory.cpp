#include "PluginSupport/PluginMemory.h"

#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace
{
/// Every block handed out and its size. Built on first use and never destroyed, so that a plug-in that frees a
/// block late in the process's exit still finds it.
struct BlockRegistry
{
    std::mutex mMutex;
    std::unordered_map<const void*, std::int32_t> mSizes; // guarded by mMutex
};

BlockRegistry& Blocks()
{
    static BlockRegistry* const sBlocks = new BlockRegistry;
    return *sBlocks;
}
} // namespace

void* CfNewPtr(std::int32_t inSize)
{
    if (inSize < 0)
        return nullptr;
    // A block of size 0 is still a distinct, disposable block.
    void* block = std::calloc(1, inSize > 0 ? static_cast<std::size_t>(inSize) : 1);
    if (block == nullptr)
        return nullptr;
    BlockRegistry& blocks = Blocks();
    try
    {
        std::lock_guard lock(blocks.mMutex);
        blocks.mSizes.emplace(block, inSize);
    }
    catch (...)
    {
        std::free(block);
        return nullptr;
    }
    return block;
}

void CfDisposePtr(void* inBlock)
{
    if (inBlock == nullptr)
        return;
    BlockRegistry& blocks = Blocks();
    {
        std::lock_guard lock(blocks.mMutex);
        if (blocks.mSizes.erase(inBlock) == 0)
            return;
    }
    std::free(inBlock);
}

std::int32_t CfGetPtrSize(const void* inBlock)
{
    if (inBlock == nullptr)
        return 0;
    BlockRegistry& blocks = Blocks();
    std::lock_guard lock(blocks.mMutex);
    const auto found = blocks.mSizes.find(inBlock);
    return found == blocks.mSizes.end() ? 0 : found->second;
}
