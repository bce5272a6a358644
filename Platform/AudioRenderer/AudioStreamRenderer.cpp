/*
 * Plays one audio source as a generator at the source's own rate, with all its channels or a
 * single picked one, times a gain. The factory checks rate and channel against the source and
 * fixes them in the renderer. GenerateAudio relies on those checks: it reads the source into a
 * scratch buffer and copies the wanted channels out, scaled.
 */
#include "AudioRenderer/AudioStreamRenderer.h"

#include "Core/GeneralResults.h"

#include <algorithm>

namespace AR
{
namespace
{
using noxcore::Result;
using noxmediatypes::FrameRate;
using noxmediatypes::TickTime;

class StreamRenderer final : public ZEP::Object<StreamRenderer, IAudioGenerator>
{
public:
    StreamRenderer(ZEP::InterfaceRef<IAudioSource> inSource, FrameRate inRate, std::int32_t inChannel, float inGain,
                   std::uint32_t inSourceChannels, ZEP::InterfaceRef<ZEP::ZEPUnknown> inKeepAlive)
        : mSource(std::move(inSource)), mRate(inRate), mChannel(inChannel), mGain(inGain),
          mSourceChannels(inSourceChannels), mKeepAlive(std::move(inKeepAlive))
    {
    }

    FrameRate GetFrameRate() override { return mRate; }
    // A picked channel makes a mono generator, whatever the source's own count.
    std::uint32_t GetNumChannels() override { return mChannel == kAllChannels ? mSourceChannels : 1; }

    Result GenerateAudio(const TickTime& inStart, AudioBuffer& ioBuffer) override
    {
        const std::uint32_t frames = ioBuffer.GetBufferSize();
        // The source is read with all its channels; the scratch buffer keeps its memory from read to read.
        mScratch.Init(mSourceChannels, frames);
        const Result result = mSource->GetAudio({}, mScratch, inStart, false);
        // Comes before the failure check so that a failed read leaves silence, and it also clears
        // the channels that the loop below does not reach.
        ioBuffer.Zero();
        if (noxcore::Failed(result))
            return result;
        const std::uint32_t first = mChannel == kAllChannels ? 0 : static_cast<std::uint32_t>(mChannel);
        // With channel 2 of a 6-channel source, first is 2 and count 1, so output channel 0 gets
        // mScratch[2]. With all channels and a stereo buffer, first is 0 and count 2, and the
        // other four are dropped.
        const std::uint32_t count = std::min(GetNumChannels(), ioBuffer.GetNumChannels());
        for (std::uint32_t channel = 0; channel < count; ++channel)
        {
            const float* from = mScratch[first + channel];
            float* to = ioBuffer[channel];
            for (std::uint32_t frame = 0; frame < frames; ++frame)
                to[frame] = from[frame] * mGain;
        }
        return result;
    }

private:
    const ZEP::InterfaceRef<IAudioSource> mSource;
    const FrameRate mRate;
    const std::int32_t mChannel;
    const float mGain;
    const std::uint32_t mSourceChannels;
    // Not used by any method; the reference is held for as long as the renderer lives.
    const ZEP::InterfaceRef<ZEP::ZEPUnknown> mKeepAlive;
    AudioBuffer mScratch{16, false};
};
} // namespace

// The output reference is written on success alone; a refusal leaves what it held.
Result AudioRendererFactory::CreateAudioStreamRenderer(const ZEP::InterfaceRef<IAudioRenderContext>& inContext,
                                                       const FrameRate& inRate,
                                                       const ZEP::InterfaceRef<IAudioSource>& inSource,
                                                       std::int32_t inChannel, double inGain,
                                                       const ZEP::InterfaceRef<ZEP::ZEPUnknown>& inKeepAlive,
                                                       ZEP::InterfaceRef<IAudioGenerator>* outRenderer)
{
    if (!inContext || !inSource || outRenderer == nullptr)
        return noxcore::kResultInvalidArgument;
    // Taken after the null check, since it dereferences the context, and held until return, so the
    // source is queried and the renderer made under one lock.
    const RenderContextSetUp setUp(*inContext);
    // The minimum is taken in 64 bits, before narrowing, so a huge count is capped rather than
    // wrapped.
    const auto channels = static_cast<std::uint32_t>(std::min<std::uint64_t>(inSource->GetNumChannels(), kMaxChannels));
    // For a stereo source, channels 0 and 1 pass and 2 is refused, which keeps the scratch index
    // in GenerateAudio within range.
    if (channels == 0 || inChannel < kAllChannels ||
        (inChannel != kAllChannels && static_cast<std::uint32_t>(inChannel) >= channels))
        return noxcore::kResultInvalidArgument;
    FrameRate sourceRate;
    inSource->GetFrameRate(sourceRate);
    // Conversion between rates belongs to the conformed sources; the renderer plays a stream as it is.
    if (inRate.IsZero() || sourceRate != inRate)
        return noxcore::kResultNotOffered;
    *outRenderer = ZEP::InterfaceRef<IAudioGenerator>(ZEP::MakeObject<StreamRenderer>(
        inSource, inRate, inChannel, static_cast<float>(inGain), channels, inKeepAlive));
    return noxcore::kResultSuccess;
}
} // namespace AR
