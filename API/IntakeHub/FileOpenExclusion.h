#pragma once
#include "IntakeHub/Export.h"

#include "Core/Text.h"

#include <memory>

namespace noxcore::threads
{
class Gate;
}

namespace IntakeHub
{
/// Lets one holder at a time work on a file path: constructing waits until no other exclusion holds the path and
/// then holds it; destroying releases it and wakes every waiter, of which one becomes the next holder (in no
/// particular order).
///
/// Paths are compared as given, code unit by code unit: "A.mov" and "a.mov" are two paths. Exclusions of different
/// paths never wait for each other. Any thread may take one, but not a second one for a path that the same thread
/// already holds: it would wait for itself.
///
///     const IntakeHub::FileOpenExclusion exclusion(path);
///     // ... look in the pool again, open the file ...
class INTAKEHUB_API FileOpenExclusion
{
public:
    explicit FileOpenExclusion(const UTF16String& inPath);
    ~FileOpenExclusion();
    FileOpenExclusion(const FileOpenExclusion&) = delete;
    FileOpenExclusion& operator=(const FileOpenExclusion&) = delete;

private:
    /// While waiting, the holder's gate; once held, this exclusion's own gate, closed until it is destroyed. Shared,
    /// so that a gate outlives its holder while a waiter still stands at it.
    std::shared_ptr<noxcore::threads::Gate> mGate;
    UTF16String mPath;
};
} // namespace IntakeHub
