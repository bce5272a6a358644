#pragma once
// Symbols of libIntakeHub.so are hidden unless marked with this macro.
#define INTAKEHUB_API __attribute__((visibility("default")))
