/*
 * Sums placed generators into one buffer. AddInput turns an input's tick times into frames of the
 * mix's rate once; GenerateAudio then finds overlaps in frames and goes back to ticks to ask an
 * input for its stretch. Each overlapping input is rendered into mScratch and added to the
 * caller's buffer, so one scratch serves them in turn.
 */
#include "AudioRenderer/AudioMixer.h"

#include "Core/GeneralResults.h"

#include <algorithm>

namespace AR
{
using noxcore::Result;
using noxmediatypes::FrameRate;
using noxmediatypes::TickTime;

AudioMixer::AudioMixer(FrameRate inRate, std::uint32_t inChannels)
    : mRate(inRate), mChannels(std::min(inChannels, kMaxChannels))
{
}

Result AudioMixer::AddInput(Input inInput)
{
    // An end equal to the start passes here; such an input is dropped below and still answered
    // with success.
    if (!inInput.generator || inInput.end < inInput.start)
        return noxcore::kResultInvalidArgument;
    if (mRate.IsZero() || inInput.generator->GetFrameRate() != mRate)
        return noxcore::kResultNotOffered;
    const std::int64_t first = TickTime::ToFrame64(inInput.start, mRate);
    const std::int64_t end = TickTime::ToFrame64(inInput.end, mRate);
    const std::uint32_t channels = std::min(inInput.generator->GetNumChannels(), kMaxChannels);
    // An input shorter than a frame, or without channels, is never heard.
    if (end > first && channels > 0)
        mInputs.push_back(
            {std::move(inInput.generator), first, end, TickTime::ToFrame64(inInput.inputStart, mRate), channels});
    return noxcore::kResultSuccess;
}

Result AudioMixer::GenerateAudio(const TickTime& inStart, AudioBuffer& ioBuffer)
{
    ioBuffer.Zero();
    const std::uint32_t frames = ioBuffer.GetBufferSize();
    const std::int64_t first = TickTime::ToFrame64(inStart, mRate);
    const std::int64_t end = first + frames;
    const std::uint32_t outputChannels = std::min(mChannels, ioBuffer.GetNumChannels());
    for (const PlacedInput& input : mInputs)
    {
        const std::int64_t from = std::max(first, input.firstFrame);
        const std::int64_t to = std::min(end, input.endFrame);
        if (from >= to)
            continue;
        const auto count = static_cast<std::uint32_t>(to - from);
        mScratch.Init(input.channels, count);
        // Input placed at mix frames 100 to 300 with inputFirstFrame 50: a read of 128 frames from
        // 200 overlaps 200 to 300, so 100 frames are asked for from input frame 150.
        const Result result = input.generator->GenerateAudio(
            TickTime::FromFrames(input.inputFirstFrame + (from - input.firstFrame), mRate), mScratch);
        if (noxcore::Failed(result))
        {
            // Inputs before this one may already be summed in.
            ioBuffer.Zero();
            return result;
        }
        const auto offset = static_cast<std::uint32_t>(from - first);
        for (std::uint32_t channel = 0; channel < outputChannels; ++channel)
        {
            // AddInput keeps no input with zero channels, so the subtraction cannot wrap.
            const float* samples = mScratch[std::min(channel, input.channels - 1)];
            float* mixed = ioBuffer[channel] + offset;
            for (std::uint32_t frame = 0; frame < count; ++frame)
                mixed[frame] += samples[frame];
        }
    }
    return noxcore::kResultSuccess;
}
} // namespace AR
