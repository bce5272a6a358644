// The audio source factory: rendered sources made by RenderedAudioSourceFile's creators, nothing kept here.
#include "ML/Inc/Importer/AudioSourceFactory.h"

#include "Foundation/ClassFactory.h"
#include "Foundation/Singleton.h"
#include "ML/Inc/Importer/RenderedAudioSourceFile.h"

namespace ML
{
namespace
{
// Forwards requests for rendered audio sources to the static creators of RenderedAudioSourceFile,
// through one shared object that is reached either by Instance() or by its registered class ID.
ZEP::LazySingleton<AudioSourceFactory> sFactory;
} // namespace

ZEP::InterfaceRef<AudioSourceFactory> AudioSourceFactory::Instance()
{
    return sFactory.Instance();
}

void AudioSourceFactory::RegisterClass()
{
    // The creator lambda hands out Instance() rather than a new object, so a client that goes
    // through the class ID gets the same factory as one that calls Instance() directly.
    ZEP::ClassFactory::RegisterZEPClass(kAudioSourceFactoryClassID, "kAudioSourceFactoryClassID",
                                        "ML::AudioSourceFactory", ZEP::ZEPGetClassCategories,
                                        [](ZEP::InterfaceRef<ZEP::ZEPUnknown>& outInstance) {
                                            outInstance = ZEP::InterfaceRef<ZEP::ZEPUnknown>(Instance());
                                        });
}

void AudioSourceFactory::CreateAudioSource(ZEP::InterfaceRef<AR::IAudioSourceFile>& outSource,
                                           ZEP::InterfaceRef<BE::IAudioRenderable> inGenerator,
                                           const noxmediatypes::TickTime& inDuration,
                                           const noxmediatypes::TickTime& inStart,
                                           const noxmediatypes::FrameRate& inRate, const UTF16String& inName)
{
    // The generator arrives by value and is moved on, so this function holds no reference to it
    // afterwards. Of the three creators here, only this one takes a start time.
    outSource = RenderedAudioSourceFile::Create(std::move(inGenerator), inDuration, inStart, inRate, inName);
}

void AudioSourceFactory::ReattachAudioSource(ZEP::InterfaceRef<AR::IAudioSourceFile>& outSource,
                                             ZEP::InterfaceRef<BE::IAudioRenderable> inGenerator,
                                             const noxmediatypes::TickTime& inDuration,
                                             const noxmediatypes::FrameRate& inRate, const UTF16String& inName,
                                             const UTF16String& inFilePath)
{
    // RenderedAudioSourceFile wants the path before the name, the reverse of this function's own
    // parameters. Both are UTF16String, so a swap would still compile.
    outSource = RenderedAudioSourceFile::CreateReattach(inFilePath, inName, std::move(inGenerator), inDuration, inRate);
}

void AudioSourceFactory::ReattachAudioSourceTrustFile(ZEP::InterfaceRef<AR::IAudioSourceFile>& outSource,
                                                      ZEP::InterfaceRef<BE::IAudioRenderable> inGenerator,
                                                      const noxmediatypes::TickTime& inDuration,
                                                      const noxmediatypes::FrameRate& inRate, const UTF16String& inName,
                                                      const UTF16String& inFilePath)
{
    // Takes the same arguments in the same order as CreateReattach; the choice between the two
    // creators is the whole difference between this function and ReattachAudioSource.
    outSource = RenderedAudioSourceFile::CreateReattachTrustFile(inFilePath, inName, std::move(inGenerator), inDuration,
                                                                 inRate);
}

ZEP::InterfaceRef<AudioSourceFactory> AudioSourceFactory::GetRef()
{
    return ZEP::InterfaceRef<AudioSourceFactory>(this);
}
} // namespace ML
