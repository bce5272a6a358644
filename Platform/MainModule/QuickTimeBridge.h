#pragma once
#include "Core/Export.h"

namespace QTBridge
{
/// Brings the movie bridge's server manager up. Movies of every kind are read by importer plug-ins here, so the
/// bridge serves nothing: there is nothing to bring up, and the call returns at once. The media layer's first
/// start-up calls it.
NOX_PLATFORM_API void BringUpServerManager();
} // namespace QTBridge
