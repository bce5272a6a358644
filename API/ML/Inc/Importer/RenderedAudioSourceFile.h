#pragma once
// The file-backed audio source (AudioSourceFileImpl.h) whose audio is rendered from something of the project, a
// sequence's mix (BackEnd/AudioRenderable.h), rather than read from a medium. Each processing step renders one
// block of kAudioBlockFrames frames into the ".cfa" and its peak file, on the audio source queue or on the caller's
// thread (ProcessNow); meanwhile the source can be read, blocks not yet rendered reading as silence.
//
//     const auto source = ML::RenderedAudioSourceFile::Create(renderable, duration, start, rate, u"Mixdown");
//     source->ProcessNow({}, {});   // kResultCancelled when aborted, the error state when the render failed
//
// The source is known by its render identity: a hash of the renderable's fingerprint, the start and the duration.
// A finished render is moved into place under a name of its own (another render never takes it over) and made known
// to the known peak files (KnownPeakFiles.h), so that a later source of the same identity attaches to it and renders
// nothing. A new render is written under a temporary name beside its final place, which reads follow until the
// files are moved in; a render that fails or is given up leaves no files.
//
// Notices, to the step's station (RenderedAudioSource station when it is empty), posted to the user-interface
// thread: RenderedAudioSourceProcessingStarted, RenderedAudioSourceProcessingProgress after each block but the
// last, RenderedAudioSourceProcessingFinished at the end of a render that was not aborted.
//
// Ownership: the source holds its renderable for its life; what a render holds (the mixer, the block buffer, the
// output file) lives only while it runs.
// Threads: one step at a time (the base's busy guard); the render members are touched only by the steps and by
// FinishProcessing, which the base runs only while no step does. Reads come from any thread.
#include "BackEnd/AudioRenderable.h"
#include "Core/Guid.h"
#include "Core/ImmutableString.h"
#include "Core/Text.h"
#include "IntakeHub/Export.h"
#include "ML/Inc/Importer/AudioSourceFileImpl.h"
#include "Messaging/Message.h"

#include <atomic>
#include <memory>
#include <utility>

namespace ML
{
/// The notices of a render name the renderable that they are about.
class INTAKEHUB_API RenderedAudioSourceProcessingStarted final
    : public ZEP::MessageImpl<RenderedAudioSourceProcessingStarted>,
      public ZEP::Allocated<RenderedAudioSourceProcessingStarted>
{
public:
    explicit RenderedAudioSourceProcessingStarted(ZEP::InterfaceRef<BE::IAudioRenderable> inGenerator)
        : mGenerator(std::move(inGenerator))
    {
    }
    ZEP::InterfaceRef<BE::IAudioRenderable> mGenerator;
};

class INTAKEHUB_API RenderedAudioSourceProcessingProgress final
    : public ZEP::MessageImpl<RenderedAudioSourceProcessingProgress>,
      public ZEP::Allocated<RenderedAudioSourceProcessingProgress>
{
public:
    RenderedAudioSourceProcessingProgress(ZEP::InterfaceRef<BE::IAudioRenderable> inGenerator, float inProgress)
        : mGenerator(std::move(inGenerator)), mProgress(inProgress)
    {
    }
    ZEP::InterfaceRef<BE::IAudioRenderable> mGenerator;
    float mProgress; // blocks rendered over all blocks, above 0 and below 1
};

class INTAKEHUB_API RenderedAudioSourceProcessingFinished final
    : public ZEP::MessageImpl<RenderedAudioSourceProcessingFinished>,
      public ZEP::Allocated<RenderedAudioSourceProcessingFinished>
{
public:
    explicit RenderedAudioSourceProcessingFinished(ZEP::InterfaceRef<BE::IAudioRenderable> inGenerator)
        : mGenerator(std::move(inGenerator))
    {
    }
    ZEP::InterfaceRef<BE::IAudioRenderable> mGenerator;
};

class CompilerMixer;

class INTAKEHUB_API RenderedAudioSourceFile final : public AudioSourceFileImpl
{
public:
    ZEP_CLASS_ID("{02F8A641-0380-4C13-B8E4-64B71AE34607}")

    /// A source for the render of inGenerator from inStart on, for inDuration at inRate: attached to an earlier
    /// complete render of the same identity when there is one, else set up for a new file named after inName.
    /// Empty when the set-up fails. No generator, or a rate above kFrameRate_Zero's ticks, violates the input
    /// contract.
    static ZEP::InterfaceRef<AR::IAudioSourceFile> Create(ZEP::InterfaceRef<BE::IAudioRenderable> inGenerator,
                                                          const noxmediatypes::TickTime& inDuration,
                                                          const noxmediatypes::TickTime& inStart,
                                                          const noxmediatypes::FrameRate& inRate,
                                                          const UTF16String& inName);
    /// A source from the start of inGenerator, attached to the ".cfa" at inPath when it is a complete render of
    /// the same identity; else as Create.
    static ZEP::InterfaceRef<AR::IAudioSourceFile> CreateReattach(const UTF16String& inPath, const UTF16String& inName,
                                                                  ZEP::InterfaceRef<BE::IAudioRenderable> inGenerator,
                                                                  const noxmediatypes::TickTime& inDuration,
                                                                  const noxmediatypes::FrameRate& inRate);
    /// As CreateReattach, except that the identity is the one stored in the peak file beside inPath, when that
    /// can be read: the file is trusted to be this render's.
    static ZEP::InterfaceRef<AR::IAudioSourceFile> CreateReattachTrustFile(
        const UTF16String& inPath, const UTF16String& inName, ZEP::InterfaceRef<BE::IAudioRenderable> inGenerator,
        const noxmediatypes::TickTime& inDuration, const noxmediatypes::FrameRate& inRate);

    /// The render identity; the null Guid without a generator.
    static noxcore::utility::Guid RenderIdentity(const ZEP::InterfaceRef<BE::IAudioRenderable>& inGenerator,
                                                 const noxmediatypes::TickTime& inStart,
                                                 const noxmediatypes::TickTime& inDuration);

    /// Gives up the temporary files of a render that did not finish.
    ~RenderedAudioSourceFile() override;

    noxcore::Result QueryInterfaceRaw(const noxcore::utility::Guid& inID, void** outInterface) noexcept override;

    // AudioSourceImpl
    /// One block of the render: kProcessStep_More, kProcessStep_Finished (also for a source already complete),
    /// kProcessStep_Failed, or kProcessStep_Aborted when inAbort is set on a source not complete.
    std::int32_t ProcessStep(bool inAbort, const noxcore::utility::ImmutableString& inStation) override;
    noxcore::utility::ImmutableString GetProcessingStation() override;
    /// Lets go of the render's members; with inNotify, posts RenderedAudioSourceProcessingFinished to the
    /// RenderedAudioSource station.
    void FinishProcessing(bool inNotify) override;

    // AudioSourceFileImpl
    void GetIdentityGuid(noxcore::utility::Guid& outID) override;
    /// False: the ".cfa" grows as blocks are rendered.
    bool ShouldPreallocate() override;
    /// Makes the finished peak file known by its identity.
    void RegisterCacheFiles() override;
    /// True until the render is complete: a waveform waits for the rendered audio.
    bool IsWaveformPending() override { return !IsProcessingComplete(false); }

protected:
    bool IsWritingUnderWay() override;

private:
    struct Render;
    enum class Reattach
    {
        No,
        ByIdentity,
        TrustingTheFile
    };

    RenderedAudioSourceFile();

    noxcore::Result Init(Reattach inReattach, const UTF16String& inPath, const UTF16String& inName,
                         ZEP::InterfaceRef<BE::IAudioRenderable> inGenerator, const noxmediatypes::TickTime& inDuration,
                         const noxmediatypes::TickTime& inStart, const noxmediatypes::FrameRate& inRate);
    static ZEP::InterfaceRef<AR::IAudioSourceFile> Made(const ZEP::InterfaceRef<RenderedAudioSourceFile>& inSource,
                                                        noxcore::Result inResult);
    std::int32_t Step(const noxcore::utility::ImmutableString& inStation);
    noxcore::Result SetUpRender(const noxcore::utility::ImmutableString& inStation);
    /// The end of a render with kProcessStep_Finished, kProcessStep_Failed or kProcessStep_Aborted.
    std::int32_t EndRender(std::int32_t inResult, const noxcore::utility::ImmutableString& inStation);
    void Post(const noxcore::utility::ImmutableString& inStation, const ZEP::Message& inMessage);

    ZEP::InterfaceRef<BE::IAudioRenderable> mGenerator; // set by Init
    noxmediatypes::TickTime mStart;                     // set by Init
    noxcore::utility::Guid mIdentity;                   // set by Init
    std::unique_ptr<Render> mRender;                    // touched by the steps and FinishProcessing only
    std::atomic<bool> mStarted{false};
};
} // namespace ML
