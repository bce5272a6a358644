#pragma once
#include "Plugin/ImporterPlugin.h"

#include <cstdint>

namespace IntakeHub
{
/// The filter text of importable files of inKind (kImpFileFilter*), in the file dialog's pair form, as 8-bit text
/// of the system code page with its terminating zero. Plug-ins reach it through the suite record's utility table.
///
/// kImpFileFilterFailed, with nothing written, for a null buffer or a size of 0; kImpFileFilterFailed with an empty
/// text for an unknown kind, for a text that does not fit (size - 1 bytes is the most that fits) and for any
/// failure on the way. Any thread; no exception leaves it.
std::int32_t ImportableFileFilterCallback(std::uint32_t inKind, char* outBuffer, std::uint32_t inBufferSize);
} // namespace IntakeHub
