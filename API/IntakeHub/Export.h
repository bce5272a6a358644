#pragma once
// Symbols of libIntakeHub.so are hidden unless marked with this macro.
// Only the names on the library's export list (intakehub_export_only in Src/CMakeLists.txt) leave it: a namespace or
// global-scope class that is new to the library goes on that list too.
#define INTAKEHUB_API __attribute__((visibility("default")))

// Marks what the test programs reach inside the library: classes and functions of headers that are not installed.
// They are exported only by libIntakeHubForTests.so, the same code built for the tests, and stay hidden in
// libIntakeHub.so, whose exports are its API alone.
#if defined(INTAKEHUB_EXPORT_INSIDE)
#define INTAKEHUB_INSIDE_API __attribute__((visibility("default")))
#else
#define INTAKEHUB_INSIDE_API
#endif
