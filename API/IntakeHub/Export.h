#pragma once
// Symbols of libIntakeHub.so are hidden unless marked with this macro.
// Only the names on the library's export list (intakehub_export_only in Src/CMakeLists.txt) leave it: a namespace or
// global-scope class that is new to the library goes on that list too.
#define INTAKEHUB_API __attribute__((visibility("default")))
