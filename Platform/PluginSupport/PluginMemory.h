#pragma once
// Plug-in memory: blocks that the host and plug-ins hand each other through records (settings data, subtype
// lists). The same functions are offered to plug-ins in the suite record's utility table.
//
// Every block handed out is known by its address until it is disposed, so that disposing null or an address that
// is not such a block does nothing, and its size is answered without reading outside it. Any thread may call.
#include "Core/Export.h"

#include <cstdint>

/// A new block of inSize bytes, zero-filled; null for a negative size or when memory runs out. A size of 0 gives
/// a valid block of size 0.
NOX_PLATFORM_API void* CfNewPtr(std::int32_t inSize);
/// Frees a block of CfNewPtr.
NOX_PLATFORM_API void CfDisposePtr(void* inBlock);
/// The size of a block of CfNewPtr; 0 for null or an address that is not such a block.
NOX_PLATFORM_API std::int32_t CfGetPtrSize(const void* inBlock);
