#pragma once
#include "Foundation/Object.h"

#include <cstdint>

namespace BE
{
/// The back end's cache of what it knows about files on disk. Any thread may call it.
struct IFileCache : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IFileCache, ZEP::ZEPUnknown, "{9973C196-93B8-4B1E-BC38-145E7E204647}")

    /// Settles the cache's pending work before the media layer goes down: with inDropPending, work not yet
    /// started is dropped; a running item is waited for at most inWaitMilliseconds. The cache stays usable.
    virtual void Settle(bool inDropPending, std::int32_t inWaitMilliseconds) = 0;
};
} // namespace BE
