#pragma once
// The mixer of a render: pulls the next block of a renderable's audio (BackEnd/AudioRenderable.h) through the stream
// renderer that the renderable makes, in the render's layout. Internal to the rendered source.
//
//     CompilerMixer mixer(renderable, rate, layout, start, noxmediatypes::kRenderQuality_High);
//     mixer.Start(kAudioBlockFrames, abort, station);
//     mixer.GetNextBuffer(block);   // block after block from start on
//
// Threads: one thread at a time.
#include "AudioRenderer/AudioBuffer.h"
#include "AudioRenderer/AudioGenerator.h"
#include "BackEnd/AudioRenderable.h"
#include "Core/ImmutableString.h"
#include "Core/Result.h"
#include "MediaFramework/Abort.h"

#include <cstdint>

namespace ML
{
class CompilerMixer
{
public:
    CompilerMixer(ZEP::InterfaceRef<BE::IAudioRenderable> inGenerator, noxmediatypes::FrameRate inRate,
                  noxmediatypes::AudioChannelLayout inLayout, noxmediatypes::TickTime inStart,
                  noxmediatypes::RenderQuality inQuality);

    /// Makes the stream renderer. kResultCancelled when inAbort (may be empty) reports an abort; the renderable's
    /// failure when it makes none; kResultNotOffered when its renderer is not at the render's rate.
    noxcore::Result Start(std::uint32_t inFramesPerBuffer, const ZEP::InterfaceRef<MF::IAbort>& inAbort,
                          const noxcore::utility::ImmutableString& inStation);
    /// Fills the whole of ioBuffer with the next frames of the render. A failed pull leaves it silent and is
    /// answered; the next call goes on after it.
    noxcore::Result GetNextBuffer(AR::AudioBuffer& ioBuffer);

private:
    const ZEP::InterfaceRef<BE::IAudioRenderable> mGenerator;
    const noxmediatypes::FrameRate mRate;
    const noxmediatypes::AudioChannelLayout mLayout;
    const noxmediatypes::RenderQuality mQuality;
    std::int64_t mNextFrame; // at mRate
    ZEP::InterfaceRef<AR::IAudioGenerator> mRenderer;
};
} // namespace ML
