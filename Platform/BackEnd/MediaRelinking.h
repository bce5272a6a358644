#pragma once
#include "Core/Export.h"

namespace BE
{
/// Ends the back end's media relinking. Relinking is not part of this system: there is nothing to end, and the
/// call returns at once. The media layer's last shutdown calls it first.
NOX_PLATFORM_API void ShutdownMediaRelinking();
} // namespace BE
