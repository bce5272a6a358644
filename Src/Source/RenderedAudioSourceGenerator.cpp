#include "ML/Inc/Importer/RenderedAudioSourceGenerator.h"

#include "AudioRenderer/AudioSourceFile.h"
#include "AudioRenderer/AudioStreamRenderer.h"
#include "BackEnd/FileOwner.h"
#include "Core/Contract.h"
#include "Core/GeneralResults.h"
#include "Foundation/Exceptions.h"
#include "ML/Inc/Importer/AudioSourceFactory.h"
#include "ML/Inc/Importer/AudioSourceFileImpl.h"
#include "MediaFramework/MediaType.h"

#include <map>
#include <mutex>

namespace ML
{
using noxcore::Failed;
using noxcore::Result;

namespace
{
/// The rendered files that live generators play, each with the number of generators that play it. Generators of
/// the same content share one file (the later ones find the first one's render), so a file goes only with the last
/// generator that plays it. The mutex is held from a generator's look for an earlier render to its claim, and around
/// a release with the deletion that it may bring, so that no generator takes up a file that is being deleted.
struct ExportFileOwners
{
    std::mutex mutex;
    std::map<UTF16String, std::uint32_t> owners; // guarded by mutex

    static ExportFileOwners& Instance()
    {
        static auto* const sOwners = new ExportFileOwners(); // kept for the process: generators may die late
        return *sOwners;
    }

    /// The caller holds the mutex.
    void Claim(const UTF16String& inPath) { ++owners[inPath]; }
    /// The caller holds the mutex. True when no generator plays the file any more.
    bool Release(const UTF16String& inPath)
    {
        const auto found = owners.find(inPath);
        if (found == owners.end())
            return true;
        if (--found->second > 0)
            return false;
        owners.erase(found);
        return true;
    }
};

UTF16String FilePathOf(const ZEP::InterfaceRef<AR::IAudioSourceFile>& inSource)
{
    UTF16String path;
    if (inSource)
        inSource->GetFilePath(path);
    return path;
}
} // namespace

ZEP::InterfaceRef<BE::IAudioRenderable> CreateAudioSequenceSourceGenerator(ZEP::InterfaceRef<BE::ISequence> inSequence)
{
    const auto generator = ZEP::MakeObject<RenderedAudioSourceGenerator>();
    generator->Initialize(std::move(inSequence));
    return ZEP::InterfaceRef<BE::IAudioRenderable>(generator);
}

RenderedAudioSourceGenerator::~RenderedAudioSourceGenerator()
{
    if (!mExportSource)
        return;
    ExportFileOwners& files = ExportFileOwners::Instance();
    const std::lock_guard lock(files.mutex);
    if (!files.Release(mExportPath))
        return; // another generator of the same content still plays the file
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
    ZEP::InterfaceRef<AR::IAudioSourceFile> made;
    UTF16String madePath;
    {
        ExportFileOwners& files = ExportFileOwners::Instance();
        const std::lock_guard lock(files.mutex);
        AudioSourceFactory::Instance()->CreateAudioSource(made, mAudioRenderable, mSequence->GetDuration(),
                                                          noxmediatypes::kTime_Zero, mAudioRenderable->GetFrameRate(),
                                                          kExportRenderName);
        madePath = FilePathOf(made);
        if (made)
            files.Claim(madePath);
        // The earlier render is let go, but its files are not deleted here.
        if (mExportSource)
            files.Release(mExportPath);
    }
    mExportSource = std::move(made);
    mExportPath = std::move(madePath);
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
