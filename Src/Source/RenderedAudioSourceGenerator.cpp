#include "ML/Inc/Importer/RenderedAudioSourceGenerator.h"

#include "AudioRenderer/AudioSourceFile.h"
#include "AudioRenderer/AudioStreamRenderer.h"
#include "BackEnd/FileOwner.h"
#include "Core/Contract.h"
#include "Core/GeneralResults.h"
#include "Foundation/Exceptions.h"
#include "ML/Inc/Importer/RenderedAudioSourceFile.h"
#include "MediaFramework/MediaType.h"

namespace ML
{
using noxcore::Failed;
using noxcore::Result;

ZEP::InterfaceRef<BE::IAudioRenderable> CreateAudioSequenceSourceGenerator(ZEP::InterfaceRef<BE::ISequence> inSequence)
{
    const auto generator = ZEP::MakeObject<RenderedAudioSourceGenerator>();
    generator->Initialize(std::move(inSequence));
    return ZEP::InterfaceRef<BE::IAudioRenderable>(generator);
}

RenderedAudioSourceGenerator::~RenderedAudioSourceGenerator()
{
    if (const ZEP::InterfaceRef<BE::IFileOwner> owner{mExportSource}; owner)
        owner->DeleteFiles();
}

void RenderedAudioSourceGenerator::Initialize(ZEP::InterfaceRef<BE::ISequence> inSequence)
{
    NOX_INPUT_CONTRACT_NAMED(inSequence, "inSequence != NULL", "ML::RenderedAudioSourceGenerator::Initialize");
    mSequence = std::move(inSequence);
    mAudioRenderable = ZEP::InterfaceRef<BE::IAudioRenderable>(mSequence->GetRenderable(MF::kMediaType_Audio));
}

BE::IAudioRenderable& RenderedAudioSourceGenerator::Renderable()
{
    if (!mAudioRenderable)
        throw ZEP::NullInterfaceException();
    return *mAudioRenderable;
}

noxmediatypes::TickTime RenderedAudioSourceGenerator::GetDuration()
{
    return Renderable().GetDuration();
}

std::uint32_t RenderedAudioSourceGenerator::GetNumChannels()
{
    return Renderable().GetNumChannels();
}

noxmediatypes::AudioChannelLayout RenderedAudioSourceGenerator::GetChannelLayout()
{
    return Renderable().GetChannelLayout();
}

noxmediatypes::AudioChannelLayout RenderedAudioSourceGenerator::GetRenderChannelLayout()
{
    return GetChannelLayout();
}

noxmediatypes::FrameRate RenderedAudioSourceGenerator::GetFrameRate()
{
    return Renderable().GetFrameRate();
}

void RenderedAudioSourceGenerator::GetFingerprint(std::vector<std::uint8_t>& ioBytes, std::uint32_t inDepth)
{
    if (mAudioRenderable)
        mAudioRenderable->GetFingerprint(ioBytes, inDepth);
}

ZEP::InterfaceRef<AR::IAudioSourceFile> RenderedAudioSourceGenerator::GetExportSource() const
{
    return mExportSource;
}

Result RenderedAudioSourceGenerator::PrepareRender(noxmediatypes::RenderQuality inQuality,
                                                   const noxmediatypes::TickTime& inStart,
                                                   ZEP::InterfaceRef<MF::IAbort> inAbort)
{
    const Result prepared = Renderable().PrepareRender(inQuality, inStart, inAbort);
    if (inAbort && inAbort->IsAborted())
        return noxcore::kResultCancelled;
    if (Failed(prepared))
        return prepared;

    // The renderable itself is rendered, not this wrapper, so that the render is known by the sequence's content.
    mExportSource =
        RenderedAudioSourceFile::Create(mAudioRenderable, mSequence->GetDuration(), noxmediatypes::kTime_Zero,
                                        mAudioRenderable->GetFrameRate(), kExportRenderName);
    if (!mExportSource)
        return kResultAudioFileFailed;
    // A complete render of the same identity was found while the source was set up: nothing to render.
    if (mExportSource->IsProcessingComplete(false))
        return mExportSource->GetErrorState();
    return mExportSource->ProcessNow(inAbort, {});
}

Result RenderedAudioSourceGenerator::CreateStreamRenderer(ZEP::InterfaceRef<AR::IAudioRenderContext> inContext,
                                                          ZEP::InterfaceRef<AR::IAudioGenerator>* outRenderer)
{
    if (!inContext || !mExportSource)
        throw ZEP::NullInterfaceException();
    const AR::RenderContextSetUp setUp(*inContext);
    // A render that did not get to its end is not played as silence.
    if (Failed(mExportSource->GetErrorState()))
        return mExportSource->GetErrorState();
    if (!mExportSource->IsProcessingComplete(false))
        return noxcore::kResultCancelled;
    const ZEP::InterfaceRef<AR::IAudioSource> source{mExportSource};
    if (!source)
        throw ZEP::NullInterfaceException();
    noxmediatypes::FrameRate rate;
    source->GetFrameRate(rate);
    return AR::AudioRendererFactory::CreateAudioStreamRenderer(inContext, rate, source, AR::kAllChannels, 1.0, {},
                                                               outRenderer);
}
} // namespace ML
