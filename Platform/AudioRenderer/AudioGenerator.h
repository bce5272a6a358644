#pragma once
// What a render pulls audio from. An IAudioGenerator makes the audio of a timeline (a stream played as it is, a mix
// of clips) for any stretch that it is asked for, at its own rate and channel count. An IAudioRenderContext is the
// setting in which generators are made: a renderer that builds generators holds the context locked meanwhile, so
// that generators made for one render see one state of what they render.
//
//     AR::AudioRenderContext context(noxmediatypes::kRenderQuality_High);
//     ZEP::InterfaceRef<AR::IAudioGenerator> generator = ...;   // made while context is locked
//     generator->GenerateAudio(start, buffer);                   // buffer: the generator's channels, any length
//
// Threads: a generator serves one reader at a time; the context may be locked from any thread.
#include "AudioRenderer/AudioBuffer.h"
#include "Core/Export.h"
#include "Core/Result.h"
#include "Foundation/Object.h"
#include "MediaTypes/FrameRate.h"
#include "MediaTypes/TickTime.h"
#include "MediaTypes/VideoFrameTypes.h"

#include <cstdint>
#include <mutex>

namespace AR
{
class IAudioGenerator : public ZEP::ZEPUnknown
{
public:
    ZEP_INTERFACE(IAudioGenerator, ZEP::ZEPUnknown, "{3A7C0E52-9B14-4D6F-8E21-5C0B7F9D3A68}")

    virtual noxmediatypes::FrameRate GetFrameRate() = 0;
    virtual std::uint32_t GetNumChannels() = 0;
    /// Fills the frames in use of ioBuffer with the audio from inStart on; channels past the generator's own are
    /// silent. A failure leaves the buffer silent and is answered.
    virtual noxcore::Result GenerateAudio(const noxmediatypes::TickTime& inStart, AudioBuffer& ioBuffer) = 0;
};

class IAudioRenderContext : public ZEP::ZEPUnknown
{
public:
    ZEP_INTERFACE(IAudioRenderContext, ZEP::ZEPUnknown, "{D15E8A07-46C3-4B2E-A9F0-7E3B61C8D524}")

    /// Held while generators are made for a render; LockForSetUp and UnlockForSetUp pair up and nest.
    virtual void LockForSetUp() = 0;
    virtual void UnlockForSetUp() = 0;
    virtual noxmediatypes::RenderQuality GetRenderQuality() = 0;
};

/// The plain context: a recursive lock and a quality.
class NOX_PLATFORM_API AudioRenderContext final : public ZEP::Object<AudioRenderContext, IAudioRenderContext>
{
public:
    explicit AudioRenderContext(noxmediatypes::RenderQuality inQuality) : mQuality(inQuality) {}

    void LockForSetUp() override { mSetUpMutex.lock(); }
    void UnlockForSetUp() override { mSetUpMutex.unlock(); }
    noxmediatypes::RenderQuality GetRenderQuality() override { return mQuality; }

private:
    const noxmediatypes::RenderQuality mQuality;
    std::recursive_mutex mSetUpMutex;
};

/// Holds a context's set-up lock for its scope.
class RenderContextSetUp
{
public:
    explicit RenderContextSetUp(IAudioRenderContext& inContext) : mContext(inContext) { mContext.LockForSetUp(); }
    ~RenderContextSetUp() { mContext.UnlockForSetUp(); }
    RenderContextSetUp(const RenderContextSetUp&) = delete;
    RenderContextSetUp& operator=(const RenderContextSetUp&) = delete;

private:
    IAudioRenderContext& mContext;
};
} // namespace AR
