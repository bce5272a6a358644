/*
 * Defines the bridge's start-up call as an empty function.
 */
#include "MainModule/QuickTimeBridge.h"

namespace QTBridge
{
void BringUpServerManager() {}
} // namespace QTBridge
