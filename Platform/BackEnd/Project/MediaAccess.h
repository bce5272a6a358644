#pragma once
// What the project keeps of a medium beyond its importer: whether the medium has been opened yet, and the audio
// sources through which the project plays it.
#include "AudioRenderer/AudioSource.h"
#include "Foundation/Object.h"

#include <cstdint>

namespace BE
{
/// Whether a medium of the project has been opened.
enum class MediaState : std::int32_t
{
    Ready = 0,     // opened (or known to be offline): its media information says the rest
    NotLoaded = 1, // not opened yet: RequestMedia opens it
};

/// Offered through lookup by a medium that the project opens only when it is asked for; a medium without it is
/// Ready. Any thread.
struct IMediaLoading : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IMediaLoading, ZEP::ZEPUnknown, "{7094171E-130A-4692-A293-36FAECB7D5DE}")

    virtual MediaState GetState() const = 0;
    /// Asks for the medium to be opened. The state changes once it is, usually through a notice that reaches the
    /// user-interface thread, so a caller that waits there must pump that thread's queue.
    virtual void RequestMedia() = 0;
};

/// Offered through lookup by a medium with audio: one source for each of its audio streams, in stream order, made
/// by the application at the project's rate (a conformed, imported or null source). Any thread.
struct IMediaAudioSources : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IMediaAudioSources, ZEP::ZEPUnknown, "{A50D5F5B-089B-4002-8E42-4E7ECA41408C}")

    virtual std::uint32_t GetAudioSourceCount() const = 0;
    /// The source of audio stream inIndex; empty out of range.
    virtual ZEP::InterfaceRef<AR::IAudioSource> GetAudioSource(std::uint32_t inIndex) const = 0;
};
} // namespace BE
