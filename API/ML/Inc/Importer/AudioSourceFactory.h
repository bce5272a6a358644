#pragma once
// The process-wide factory through which the project back end makes audio sources rendered into ".cfa" files
// (BE::ISourceFactory): each operation hands its arguments to the matching creator of RenderedAudioSourceFile and
// gives back the new source, or an empty reference when it could not be set up (the source reports its own
// failure). The application reaches it by class ID (kAudioSourceFactoryClassID), the library through Instance.
//
//     ZEP::InterfaceRef<AR::IAudioSourceFile> source;
//     ML::AudioSourceFactory::Instance()->CreateAudioSource(source, renderable, duration, start, rate, u"Mixdown");
//
// Ownership: a lazily built singleton without state; it lives while anyone holds it, and the next Instance after
// the last release builds a new one. Threads: any thread; it takes no lock of its own.
#include "BackEnd/SourceFactory.h"
#include "Foundation/Object.h"
#include "IntakeHub/Export.h"

namespace ML
{
/// The class ID under which the class factory hands out the audio source factory.
constexpr noxcore::utility::Guid kAudioSourceFactoryClassID =
    noxcore::utility::Guid::FromString("{5CC3ADF1-363F-4987-AA9F-D50918CFAE31}");

class INTAKEHUB_API AudioSourceFactory final : public ZEP::Object<AudioSourceFactory, BE::ISourceFactory>
{
public:
    static ZEP::InterfaceRef<AudioSourceFactory> Instance();
    /// Registers the class ID with the class factory, under the class name "ML::AudioSourceFactory"; start-up
    /// calls it once.
    static void RegisterClass();

    void CreateAudioSource(ZEP::InterfaceRef<AR::IAudioSourceFile>& outSource,
                           ZEP::InterfaceRef<BE::IAudioRenderable> inGenerator,
                           const noxmediatypes::TickTime& inDuration, const noxmediatypes::TickTime& inStart,
                           const noxmediatypes::FrameRate& inRate, const UTF16String& inName) override;
    void ReattachAudioSource(ZEP::InterfaceRef<AR::IAudioSourceFile>& outSource,
                             ZEP::InterfaceRef<BE::IAudioRenderable> inGenerator,
                             const noxmediatypes::TickTime& inDuration, const noxmediatypes::FrameRate& inRate,
                             const UTF16String& inName, const UTF16String& inFilePath) override;
    void ReattachAudioSourceTrustFile(ZEP::InterfaceRef<AR::IAudioSourceFile>& outSource,
                                      ZEP::InterfaceRef<BE::IAudioRenderable> inGenerator,
                                      const noxmediatypes::TickTime& inDuration, const noxmediatypes::FrameRate& inRate,
                                      const UTF16String& inName, const UTF16String& inFilePath) override;
    ZEP::InterfaceRef<AudioSourceFactory> GetRef();
};
} // namespace ML
