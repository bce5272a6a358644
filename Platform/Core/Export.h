#pragma once
// Symbols of libIntakeHubPlatform.so are hidden unless marked with this macro.
#define NOX_PLATFORM_API __attribute__((visibility("default")))
