#pragma once
// The locks of the file importers' per-file members. Opening thousands of files must not make thousands of mutexes,
// so the importers share a fixed set: each new importer takes the next one in turn, and importers made 64 apart
// share one (they only contend when both are busy at once, and every hold is short).
//
// The set is made on first use and never destroyed, so a lock outlives every importer. Any thread.
#include "Core/RecursiveMutex.h"

#include <cstddef>

namespace ML::ImporterMutexPool
{
constexpr std::size_t kMutexCount = 64;

/// The mutex for the next importer.
noxcore::threads::RecursiveMutex& TakeNext();
} // namespace ML::ImporterMutexPool
