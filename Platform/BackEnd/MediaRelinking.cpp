#include "BackEnd/MediaRelinking.h"

namespace BE
{
void ShutdownMediaRelinking() {}
} // namespace BE
