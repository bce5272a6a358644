#pragma once
// The per-class data store that every plug-in call offers through its call record: a plug-in keeps one pointer
// under its class ID (its importer ID, say) and finds it again in later calls, whichever of its opened files they
// serve. The store only keeps the pointers; what they point to belongs to the plug-in, which frees it. Stored
// pointers last for the process. Any thread may call.
#include "Core/Export.h"
#include "Plugin/ImporterPlugin.h"

#include <cstdint>

namespace ML::ClassData
{
/// Keeps inData under inClassID in place of what was kept there; null forgets it. Answers kImpErrNone, or
/// kImpErrOutOfMemory when there is no memory to keep it.
NOX_PLATFORM_API std::int32_t SetClassData(std::uint32_t inClassID, void* inData) noexcept;
/// The pointer kept under inClassID, null when none is; kSuiteErrBadParameter, and nothing written, for a null
/// outData. Answers kImpErrNone otherwise.
NOX_PLATFORM_API std::int32_t GetClassData(std::uint32_t inClassID, void** outData) noexcept;

/// The table that the call record's class-data entry points to.
NOX_PLATFORM_API const HostClassDataFuncTable* GetClassDataFuncTable() noexcept;
} // namespace ML::ClassData
