#pragma once
// A sequence's audio made ready for export from a file. The generator wraps the sequence's own audio renderable and
// answers as one: its shape and fingerprint pass straight through, but PrepareRender first renders the whole
// sequence into a rendered audio source (RenderedAudioSourceFile.h) named "Export to Tape", and the stream
// renderer that it then makes plays that file instead of the live sequence. A render of the same content made
// earlier is found again and not rendered anew, so generators of the same content share one file; when the last
// generator that plays a file goes, so do its files.
//
//     const auto generator = ML::CreateAudioSequenceSourceGenerator(sequence);
//     if (generator->PrepareRender(quality, start, abort) >= 0)        // renders on this thread
//         generator->CreateStreamRenderer(context, &renderer);
//
// It also offers MF::IAbort, which never reports an abort.
// Ownership: holds the sequence, its renderable and the rendered source. Threads: no lock of its own; one caller
// at a time prepares it.
#include "BackEnd/AudioRenderable.h"
#include "BackEnd/Project/Sequence.h"
#include "Core/Text.h"
#include "IntakeHub/Export.h"
#include "MediaFramework/Abort.h"

namespace AR
{
class IAudioSourceFile;
}

namespace ML
{
/// The name under which a sequence's export is rendered.
inline constexpr char16_t kExportRenderName[] = u"Export to Tape";

class INTAKEHUB_API RenderedAudioSourceGenerator final
    : public ZEP::Object<RenderedAudioSourceGenerator, BE::IAudioRenderable, MF::IAbort>
{
public:
    ZEP_CLASS_ID("{E20A4421-71BA-4E56-A47E-37B56F9F1C6B}")

    RenderedAudioSourceGenerator() = default;
    /// Deletes the files of the rendered source, if there is one and no other generator plays them.
    ~RenderedAudioSourceGenerator() override;

    /// Takes the sequence and its audio renderable (none when the sequence gives none). No sequence violates the
    /// input contract.
    void Initialize(ZEP::InterfaceRef<BE::ISequence> inSequence);

    // BE::IAudioRenderable. Without a renderable, every operation but the fingerprint throws
    // ZEP::NullInterfaceException.
    noxmediatypes::TickTime GetDuration() override;
    std::uint32_t GetNumChannels() override;
    noxmediatypes::AudioChannelLayout GetChannelLayout() override;
    /// The renderable's own layout, which the export is rendered in.
    noxmediatypes::AudioChannelLayout GetRenderChannelLayout() override;
    noxmediatypes::FrameRate GetFrameRate() override;
    /// Prepares the renderable, then renders the sequence from its start for its whole duration, unless a
    /// complete render of the same content is there already. kResultCancelled when inAbort reports an abort (the
    /// earlier render stays); the render's error state when it failed; a renderable's failure as it gives it.
    noxcore::Result PrepareRender(noxmediatypes::RenderQuality inQuality, const noxmediatypes::TickTime& inStart,
                                  ZEP::InterfaceRef<MF::IAbort> inAbort) override;
    /// A stream renderer of the rendered file. Without a render prepared, throws ZEP::NullInterfaceException; a
    /// render that failed or was not completed answers its error state, or kResultCancelled.
    noxcore::Result CreateStreamRenderer(ZEP::InterfaceRef<AR::IAudioRenderContext> inContext,
                                         ZEP::InterfaceRef<AR::IAudioGenerator>* outRenderer) override;
    /// The renderable's fingerprint; nothing without one.
    void GetFingerprint(std::vector<std::uint8_t>& ioBytes, std::uint32_t inDepth) override;

    // MF::IAbort
    bool IsAborted() override { return false; }

    /// The rendered source, empty until a render was prepared.
    ZEP::InterfaceRef<AR::IAudioSourceFile> GetExportSource() const;

private:
    BE::IAudioRenderable& Renderable();

    ZEP::InterfaceRef<BE::ISequence> mSequence;
    ZEP::InterfaceRef<BE::IAudioRenderable> mAudioRenderable;
    ZEP::InterfaceRef<AR::IAudioSourceFile> mExportSource;
    UTF16String mExportPath; // the file of mExportSource that this generator is counted as playing
};

/// A generator for the sequence's audio, initialized.
INTAKEHUB_API ZEP::InterfaceRef<BE::IAudioRenderable> CreateAudioSequenceSourceGenerator(
    ZEP::InterfaceRef<BE::ISequence> inSequence);
} // namespace ML
