#pragma once
// Plays an audio source as a generator (AudioGenerator.h): the stream renderer through which a render or a player
// pulls a source's samples, a channel of them or all, at a gain.
//
//     ZEP::InterfaceRef<AR::IAudioGenerator> renderer;
//     AR::AudioRendererFactory::CreateAudioStreamRenderer(context, rate, source, AR::kAllChannels, 1.0, {}, &renderer);
//
// Ownership: the renderer holds the source and the keep-alive object for its life.
// Threads: as IAudioGenerator; reads go to the source's GetAudio, which any thread may call.
#include "AudioRenderer/AudioGenerator.h"
#include "AudioRenderer/AudioSource.h"
#include "Core/Export.h"
#include "Core/Result.h"
#include "Foundation/Object.h"
#include "MediaTypes/FrameRate.h"

#include <cstdint>

namespace AR
{
/// The channel selection that plays every channel of the source.
constexpr std::int32_t kAllChannels = -1;

class NOX_PLATFORM_API AudioRendererFactory
{
public:
    /// A generator that plays inSource at inRate: every channel (kAllChannels) or only channel inChannel, as channel
    /// 0, each sample times inGain. inKeepAlive is held as long as the renderer lives. The rate must be the
    /// source's own: kResultNotOffered otherwise; kResultInvalidArgument without a context, a source or an out
    /// reference, or for a channel that the source does not have.
    static noxcore::Result CreateAudioStreamRenderer(const ZEP::InterfaceRef<IAudioRenderContext>& inContext,
                                                     const noxmediatypes::FrameRate& inRate,
                                                     const ZEP::InterfaceRef<IAudioSource>& inSource,
                                                     std::int32_t inChannel, double inGain,
                                                     const ZEP::InterfaceRef<ZEP::ZEPUnknown>& inKeepAlive,
                                                     ZEP::InterfaceRef<IAudioGenerator>* outRenderer);
};
} // namespace AR
