#pragma once
// The audio of a sequence as a renderable (BackEnd/AudioRenderable.h): the mix of the clips of its audio tracks
// that are heard (not muted, not disabled), each clip playing its medium's first audio stream, or the mix of a
// nested sequence, over the clip's stretch of the sequence from the clip's source time on.
//
//     const auto renderable = ZEP::InterfaceRef<BE::IAudioRenderable>(sequence->GetRenderable(MF::kMediaType_Audio));
//
// A clip of an offline medium, or of a medium without audio, is silent. A clip whose stream is at another rate than
// the sequence's audio, or that plays at another speed than 1, is not rendered: PrepareRender and
// CreateStreamRenderer answer kResultNotOffered; a sequence nested in itself deeper than kMaxFingerprintDepth
// answers kResultInvalidArgument.
//
// The fingerprint covers what is heard: the rate and layout, and for each heard clip its stretch, its source time
// and speed, and its medium (instance string and content state) or its nested sequence's fingerprint.
//
// Ownership: holds the sequence. Threads: any thread, over a sequence that is no longer being built.
#include "BackEnd/AudioRenderable.h"
#include "BackEnd/Project/Sequence.h"
#include "Core/Export.h"

namespace BE
{
class NOX_PLATFORM_API SequenceAudioRenderable final : public ZEP::Object<SequenceAudioRenderable, IAudioRenderable>
{
public:
    SequenceAudioRenderable(ZEP::InterfaceRef<ISequence> inSequence, noxmediatypes::FrameRate inRate,
                            noxmediatypes::AudioChannelLayout inLayout);

    noxmediatypes::TickTime GetDuration() override;
    std::uint32_t GetNumChannels() override;
    noxmediatypes::AudioChannelLayout GetChannelLayout() override { return mLayout; }
    noxmediatypes::AudioChannelLayout GetRenderChannelLayout() override { return mLayout; }
    noxmediatypes::FrameRate GetFrameRate() override { return mRate; }
    /// Builds the mix once, so that a clip that cannot be rendered is reported before the render starts.
    noxcore::Result PrepareRender(noxmediatypes::RenderQuality inQuality, const noxmediatypes::TickTime& inStart,
                                  ZEP::InterfaceRef<MF::IAbort> inAbort) override;
    /// A new mix of the sequence as it is now.
    noxcore::Result CreateStreamRenderer(ZEP::InterfaceRef<AR::IAudioRenderContext> inContext,
                                         ZEP::InterfaceRef<AR::IAudioGenerator>* outRenderer) override;
    void GetFingerprint(std::vector<std::uint8_t>& ioBytes, std::uint32_t inDepth) override;

private:
    const ZEP::InterfaceRef<ISequence> mSequence;
    const noxmediatypes::FrameRate mRate;
    const noxmediatypes::AudioChannelLayout mLayout;
};
} // namespace BE
