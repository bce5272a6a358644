#pragma once
// What the project back end asks of the audio library to make audio sources that are rendered into files of their
// own: a sequence's mix rendered once and then played from its file. Any thread may call.
#include "AudioRenderer/AudioSourceFile.h"
#include "BackEnd/AudioRenderable.h"
#include "Core/Text.h"
#include "Foundation/Object.h"
#include "MediaTypes/FrameRate.h"
#include "MediaTypes/TickTime.h"

namespace BE
{
struct ISourceFactory : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(ISourceFactory, ZEP::ZEPUnknown, "{8CB557CD-DF46-4F00-9260-857E0FDC6572}")

    /// A source for the render of inGenerator from inStart on, for inDuration at inRate, named after inName.
    /// outSource stays empty when the source cannot be set up.
    virtual void CreateAudioSource(ZEP::InterfaceRef<AR::IAudioSourceFile>& outSource,
                                   ZEP::InterfaceRef<IAudioRenderable> inGenerator,
                                   const noxmediatypes::TickTime& inDuration, const noxmediatypes::TickTime& inStart,
                                   const noxmediatypes::FrameRate& inRate, const UTF16String& inName) = 0;
    /// A source of inGenerator's render that takes the file at inFilePath when it is a complete render of the same
    /// content; else as CreateAudioSource from the start.
    virtual void ReattachAudioSource(ZEP::InterfaceRef<AR::IAudioSourceFile>& outSource,
                                     ZEP::InterfaceRef<IAudioRenderable> inGenerator,
                                     const noxmediatypes::TickTime& inDuration, const noxmediatypes::FrameRate& inRate,
                                     const UTF16String& inName, const UTF16String& inFilePath) = 0;
    /// As ReattachAudioSource, trusting the identity that the file's own peak file records.
    virtual void ReattachAudioSourceTrustFile(ZEP::InterfaceRef<AR::IAudioSourceFile>& outSource,
                                              ZEP::InterfaceRef<IAudioRenderable> inGenerator,
                                              const noxmediatypes::TickTime& inDuration,
                                              const noxmediatypes::FrameRate& inRate, const UTF16String& inName,
                                              const UTF16String& inFilePath) = 0;
};
} // namespace BE
