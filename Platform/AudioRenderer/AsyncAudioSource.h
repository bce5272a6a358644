#pragma once
// Reads for the audio renderer's two kinds of thread: a prefetch thread warms the source's cache ahead of playback,
// and the real-time thread then takes what is already there and never waits for a file or a lock.
//
//     source->PrefetchAudio(start, 48000);                 // a worker, ahead of time
//     source->GetPrefetchedAudioRealTime(start, buffer);   // the audio device's thread
//
// A failed read leaves the buffer silent; a stretch that is not cached yet reads as silence with the dropout result.
#include "AudioRenderer/AudioBuffer.h"
#include "Core/Result.h"
#include "Foundation/Object.h"
#include "MediaTypes/TickTime.h"

#include <cstdint>

namespace AR
{
class IAsyncAudioSource : public ZEP::ZEPUnknown
{
public:
    ZEP_INTERFACE(IAsyncAudioSource, ZEP::ZEPUnknown, "{54EC6E7B-BF92-45D5-B149-CB0C84BEBBB3}")

    /// Fills the cache with inFrames frames from inStart on; reports nothing. Any thread but the real-time one.
    virtual void PrefetchAudio(const noxmediatypes::TickTime& inStart, std::uint32_t inFrames) = 0;
    /// The cached audio from inStart on, without allocating, locking or touching a file. One real-time thread at a
    /// time.
    virtual noxcore::Result GetPrefetchedAudioRealTime(const noxmediatypes::TickTime& inStart,
                                                       AudioBuffer& ioBuffer) = 0;
    /// The cached audio from inStart on; never touches a file. Any thread.
    virtual noxcore::Result GetPrefetchedAudio(const noxmediatypes::TickTime& inStart, AudioBuffer& ioBuffer) = 0;
};
} // namespace AR
