#pragma once
// Something of the project whose audio can be rendered: a sequence's mix, as the project model offers it
// (ISequence::GetRenderable with MF::kMediaType_Audio), or a wrapper of one. A render asks it for its shape,
// prepares it, and then pulls samples from the stream renderer that it makes.
//
//     renderable->PrepareRender(noxmediatypes::kRenderQuality_High, start, abort);
//     ZEP::InterfaceRef<AR::IAudioGenerator> generator;
//     renderable->CreateStreamRenderer(context, &generator);   // then generator->GenerateAudio(...)
//
// The fingerprint names the content: two renderables of the same content give the same bytes, and any change that
// can be heard changes them.
// Threads: any thread; an implementation says what it locks.
#include "AudioRenderer/AudioGenerator.h"
#include "Core/Result.h"
#include "Foundation/Object.h"
#include "MediaFramework/Abort.h"
#include "MediaTypes/AudioChannelDescription.h"
#include "MediaTypes/FrameRate.h"
#include "MediaTypes/TickTime.h"
#include "MediaTypes/VideoFrameTypes.h"

#include <cstdint>
#include <vector>

namespace BE
{
/// A fingerprint stops at this depth of nesting, so that content nested in itself still gives one.
constexpr std::uint32_t kMaxFingerprintDepth = 16;

struct IAudioRenderable : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IAudioRenderable, ZEP::ZEPUnknown, "{B6E2C415-8D37-4A9E-9C51-2F07D84A6B93}")

    /// From the start of the content to the end of its last audio.
    virtual noxmediatypes::TickTime GetDuration() = 0;
    virtual std::uint32_t GetNumChannels() = 0;
    virtual noxmediatypes::AudioChannelLayout GetChannelLayout() = 0;
    /// The layout that a render of the content is made in.
    virtual noxmediatypes::AudioChannelLayout GetRenderChannelLayout() = 0;
    virtual noxmediatypes::FrameRate GetFrameRate() = 0;
    /// Readies a render of the content from inStart on: what can be checked before the first sample is checked
    /// here. kResultCancelled when inAbort (may be empty) reports an abort.
    virtual noxcore::Result PrepareRender(noxmediatypes::RenderQuality inQuality,
                                          const noxmediatypes::TickTime& inStart,
                                          ZEP::InterfaceRef<MF::IAbort> inAbort) = 0;
    /// A generator of the content's audio at its rate and in its render layout, made under inContext's set-up lock.
    virtual noxcore::Result CreateStreamRenderer(ZEP::InterfaceRef<AR::IAudioRenderContext> inContext,
                                                 ZEP::InterfaceRef<AR::IAudioGenerator>* outRenderer) = 0;
    /// Appends the content's fingerprint to ioBytes. inDepth is 0 for the content itself and one more for each
    /// level of nesting; at kMaxFingerprintDepth nothing more is appended.
    virtual void GetFingerprint(std::vector<std::uint8_t>& ioBytes, std::uint32_t inDepth) = 0;
};
} // namespace BE
