#pragma once
// Sizes of files and disks as a user reads them. Pure functions; any thread.
#include "Core/Export.h"
#include "Core/Text.h"

#include <cstdint>

namespace ZEP::DiskUtils
{
/// A byte count in the largest unit (bytes, KB, MB, GB, TB, 1024 of each) that keeps the number at 1 or more:
/// "512 bytes", "1.5 KB", "2.25 GB". Units above bytes carry two decimals, without trailing zeros.
NOX_PLATFORM_API UTF16String MakeDiskSpaceString(std::uint64_t inBytes);
} // namespace ZEP::DiskUtils
