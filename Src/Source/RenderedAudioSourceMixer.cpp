/*
 * Pulls a renderable's audio as consecutive blocks. Start has the renderable make a stream
 * renderer and keeps it only if its rate and channel count match the render; GetNextBuffer then
 * asks that renderer for the stretch at a running frame position. Start must succeed before the
 * first pull.
 */
#include "Source/RenderedAudioSourceMixer.h"

#include "Core/GeneralResults.h"

namespace ML
{
using noxcore::Result;
using noxmediatypes::TickTime;

CompilerMixer::CompilerMixer(ZEP::InterfaceRef<BE::IAudioRenderable> inGenerator, noxmediatypes::FrameRate inRate,
                             noxmediatypes::AudioChannelLayout inLayout, TickTime inStart,
                             noxmediatypes::RenderQuality inQuality)
    : mGenerator(std::move(inGenerator)), mRate(inRate), mLayout(std::move(inLayout)), mQuality(inQuality),
      mNextFrame(TickTime::ToFrame64(inStart, inRate))
{
}

Result CompilerMixer::Start(std::uint32_t, const ZEP::InterfaceRef<MF::IAbort>& inAbort,
                            const noxcore::utility::ImmutableString&)
{
    if (inAbort && inAbort->IsAborted())
        return noxcore::kResultCancelled;
    if (!mGenerator)
        return noxcore::kResultInvalidArgument;
    ZEP::InterfaceRef<AR::IAudioGenerator> renderer;
    const Result made = mGenerator->CreateStreamRenderer(ZEP::MakeObject<AR::AudioRenderContext>(mQuality), &renderer);
    if (noxcore::Failed(made))
        return made;
    if (!renderer)
        return noxcore::kResultInvalidArgument;
    // The render's file is laid out for the layout it was set up with.
    if (renderer->GetFrameRate() != mRate || renderer->GetNumChannels() != mLayout.size())
        return noxcore::kResultNotOffered;
    // Kept only after the checks above, so a failed first Start leaves GetNextBuffer without a
    // renderer, and it answers with silence and an error.
    mRenderer = renderer;
    return noxcore::kResultSuccess;
}

Result CompilerMixer::GetNextBuffer(AR::AudioBuffer& ioBuffer)
{
    if (!mRenderer)
    {
        ioBuffer.Zero();
        return noxcore::kResultInvalidArgument;
    }
    const Result result = mRenderer->GenerateAudio(TickTime::FromFrames(mNextFrame, mRate), ioBuffer);
    // Advances after a failed pull too, which keeps later blocks at their place: from frame 48000,
    // pulls of 1024 frames start at 48000, 49024 and 50048.
    mNextFrame += ioBuffer.GetBufferSize();
    return result;
}
} // namespace ML
