#pragma once
// The back end's cache of what it knows about files on disk: the media opened from each path, the files that the
// media layer makes for itself, and which paths the back end is working on right now. When a file may have changed,
// a refresh of its path asks every medium opened from it to look at the file again; refreshes run one after another
// on the cache's own executor, so that a caller never waits for a plug-in to reopen a file.
//
// Ownership: the cache holds media and owners weakly; being known to it keeps nothing alive.
// Threads: any thread may call any operation.
#include "BackEnd/FileOwner.h"
#include "BackEnd/MediaFile.h"
#include "Core/Executor.h"
#include "Core/Export.h"
#include "Core/ImmutableString.h"
#include "Core/Text.h"
#include "Foundation/Object.h"
#include "MediaFramework/BinaryData.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace BE
{
struct IFileCache : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IFileCache, ZEP::ZEPUnknown, "{9973C196-93B8-4B1E-BC38-145E7E204647}")

    /// Settles the cache's pending work before the media layer goes down: with inDropPending, work not yet
    /// started (delayed refreshes included) is dropped; a running item is waited for at most inWaitMilliseconds.
    /// The cache stays usable: work posted afterwards runs.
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

    /// The executor on which refreshes run: one item at a time, in the order they fall due. Others that follow
    /// files for the back end (growing files) post their looks at files here too.
    virtual std::shared_ptr<noxcore::threads::Executor> GetExecutor() = 0;

    /// Makes inMedia known as opened from inPath with the settings inSettings, which a refresh hands it back. A
    /// medium that is known already under the path has its settings replaced. A medium that offers no weak
    /// reference is not kept.
    virtual void AddMediaFile(const UTF16String& inPath, const ZEP::InterfaceRef<IMediaFile>& inMedia,
                              const MF::BinaryData& inSettings) = 0;
    /// Asks every live medium opened from inPath to refresh itself from the file, all in one pass, and forgets the
    /// media that have died. Runs on the caller's thread; callers that must not wait post it to GetExecutor().
    virtual void RefreshFile(const UTF16String& inPath) = 0;

    /// The back end works on the file at inPath (it copies, moves or renders it) from BeginFileWork until the
    /// matching EndFileWork; marks are counted. A medium that finds its file busy puts its refresh off.
    virtual void BeginFileWork(const UTF16String& inPath) = 0;
    virtual void EndFileWork(const UTF16String& inPath) = 0;
    virtual bool IsFileBusy(const UTF16String& inPath) = 0;
};

/// A file cache of the back end's kind, with an executor of its own over the process's IO-bound executor.
NOX_PLATFORM_API ZEP::InterfaceRef<IFileCache> MakeFileCache();

/// Marks a path busy in the file cache for its scope.
class FileWorkPeriod
{
public:
    FileWorkPeriod(ZEP::InterfaceRef<IFileCache> inCache, UTF16String inPath)
        : mCache(std::move(inCache)), mPath(std::move(inPath))
    {
        mCache->BeginFileWork(mPath);
    }
    ~FileWorkPeriod() { mCache->EndFileWork(mPath); }
    FileWorkPeriod(const FileWorkPeriod&) = delete;
    FileWorkPeriod& operator=(const FileWorkPeriod&) = delete;

private:
    const ZEP::InterfaceRef<IFileCache> mCache;
    const UTF16String mPath;
};
} // namespace BE
