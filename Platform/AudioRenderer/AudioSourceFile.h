#pragma once
// An audio source backed by files of the library's own (a conformed audio file, a peak file) and processed in the
// background: how far processing has got, how it is asked for and given up, and what its files are.
//
//     if (source->QueueProcessing())      // one processing user more; queued when there is work
//         ...
//     source->ReleaseProcessing();        // the last user gone: processing ends at its next step
//
// Every QueueProcessing is matched by one ReleaseProcessing. ProcessNow runs the whole processing on the calling
// thread instead. Any thread may call every operation.
#include "Core/ImmutableString.h"
#include "Core/Result.h"
#include "Core/Text.h"
#include "Foundation/Object.h"
#include "MediaFramework/Abort.h"
#include "MediaTypes/TickTime.h"

#include <cstdint>

namespace AR
{
class IAudioSourceFile : public ZEP::ZEPUnknown
{
public:
    ZEP_INTERFACE(IAudioSourceFile, ZEP::ZEPUnknown, "{6f2b9d14-3c8e-4a51-b7d0-92e5a1c4f638}")

    /// True once every block is in the source's file; with inAcceptOnDemand also while blocks are made on demand.
    virtual bool IsProcessingComplete(bool inAcceptOnDemand) = 0;
    /// The last failure of the source, or success.
    virtual noxcore::Result GetErrorState() = 0;
    /// How far processing has got.
    virtual void GetProcessedTime(noxmediatypes::TickTime& outTime) = 0;

    /// Hands the source's files to the back end's file cache as owned by this source.
    virtual void AddFilesToBackend(std::uint64_t inArgument) = 0;
    /// Hands the source's files to the back end's file cache under inKey; an empty key does nothing.
    virtual void AddFilesToBackendForKey(const noxcore::utility::ImmutableString& inKey, std::uint32_t inValue) = 0;
    virtual void GetFilePath(UTF16String& outPath) = 0;
    virtual void GetPeakFilePath(UTF16String& outPath) = 0;

    /// Adds a processing user and queues the source when it needs processing; true when it was queued.
    virtual bool QueueProcessing() = 0;
    /// Removes a processing user; the last one ends the processing.
    virtual void ReleaseProcessing() = 0;
    /// Queues the source ahead of every waiting source, without adding a user; true when it was queued.
    virtual bool QueueProcessingFirst() = 0;
    /// Moves a waiting source that has not started yet to the front.
    virtual void PrioritizeProcessing() = 0;
    /// Processes to the end on the calling thread; inAbort (may be empty) is polled between steps, and inStation
    /// receives the source's notices. kResultCancelled when aborted, the error state when a step failed.
    virtual noxcore::Result ProcessNow(ZEP::InterfaceRef<MF::IAbort> inAbort,
                                       const noxcore::utility::ImmutableString& inStation) = 0;

    /// The bytes that the source's files take; some sources leave outSize unwritten, so set it first.
    virtual noxcore::Result GetFileSize(std::uint64_t& outSize) = 0;
    /// Copies the source's files to inDestination (the first argument is not used).
    virtual noxcore::Result CopyFiles(const UTF16String& inUnused, const UTF16String& inDestination) = 0;
    /// Writes the source's current identity into its peak file.
    virtual noxcore::Result UpdatePeakFileGuid() = 0;
    /// True while the source waits in the audio source queue or runs there.
    virtual bool IsQueued() = 0;
};
} // namespace AR
