#pragma once
#include "IntakeHub/Export.h"

/// Start-up and shutdown of the library. Both are counted: each client calls Initialize once and Shutdown once
/// later; only the first start-up and the last shutdown do the work. Any thread may call them; they run under one
/// recursive host mutex, so a start-up step that starts the library again on the same thread only raises the count.
namespace IntakeHub
{
/// Brings the library up. Returns 0.
INTAKEHUB_API int Initialize();
/// Brings the library down when this call matches the first Initialize. Returns 0. A call without a matching
/// Initialize does nothing.
INTAKEHUB_API int Shutdown();

/// The next metadata request ID: 2 on the first call of a process, then 3, 4, ... Lock-free.
INTAKEHUB_API int GetNextMetadataRequestID();
} // namespace IntakeHub
