#pragma once
#include "BackEnd/FileOwner.h"
#include "Core/ImmutableString.h"
#include "Core/Text.h"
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

    /// Files that the media layer makes for itself (conformed audio, peak files) and the back end may manage:
    /// the file at inPath belongs to inOwner, under the caller's tag inGroup. The cache does not keep the owner
    /// alive.
    virtual void AddOwnedFile(std::uint64_t inGroup, const UTF16String& inPath, IFileOwner* inOwner) = 0;
    /// Files that go with a key of the back end's (a project, a render), each with the caller's value.
    virtual void AddFileForKey(const noxcore::utility::ImmutableString& inKey, const UTF16String& inPath,
                               std::uint32_t inValue) = 0;
    /// What is known of the file at inPath is out of date: it changed (inRemoved false) or went away. An owner
    /// that put off a close says so here once it is done with the files of that media.
    virtual void UpdateFile(const UTF16String& inPath, bool inRemoved) = 0;
};
} // namespace BE
