#pragma once
// A mix of placed inputs: each input is a generator (AudioGenerator.h) heard over a stretch of the mix's timeline,
// from a point of its own time on. The mix is itself a generator, so a mix can be an input of another.
//
//     auto mix = ZEP::MakeObject<AR::AudioMixer>(kFrameRate_Audio48000, 2);
//     mix->AddInput({.generator = clip, .start = 0 s, .end = 2 s, .inputStart = 5 s});
//     mix->GenerateAudio(start, buffer);   // the sum of the inputs heard there, silence elsewhere
//
// Channel c of the mix takes channel c of an input; an input with fewer channels gives its last channel to the
// channels past its own (a mono clip is heard in both channels of a stereo mix).
// Ownership: the mix holds its inputs. Threads: build on one thread, then one reader at a time.
#include "AudioRenderer/AudioGenerator.h"
#include "Core/Export.h"

#include <cstdint>
#include <vector>

namespace AR
{
class NOX_PLATFORM_API AudioMixer final : public ZEP::Object<AudioMixer, IAudioGenerator>
{
public:
    struct Input
    {
        ZEP::InterfaceRef<IAudioGenerator> generator; // at the mix's rate
        noxmediatypes::TickTime start;                // [start, end) of the mix's timeline
        noxmediatypes::TickTime end;
        noxmediatypes::TickTime inputStart; // the input's own time heard at start
    };

    /// More than kMaxChannels channels are cut to kMaxChannels.
    AudioMixer(noxmediatypes::FrameRate inRate, std::uint32_t inChannels);

    /// An input at another rate than the mix's is refused with kResultNotOffered; one without a generator, or
    /// that ends before it starts, with kResultInvalidArgument.
    noxcore::Result AddInput(Input inInput);

    noxmediatypes::FrameRate GetFrameRate() override { return mRate; }
    std::uint32_t GetNumChannels() override { return mChannels; }
    /// The first input that fails ends the call with its failure and a silent buffer.
    noxcore::Result GenerateAudio(const noxmediatypes::TickTime& inStart, AudioBuffer& ioBuffer) override;

private:
    struct PlacedInput
    {
        ZEP::InterfaceRef<IAudioGenerator> generator;
        std::int64_t firstFrame; // [firstFrame, endFrame) of the mix
        std::int64_t endFrame;
        std::int64_t inputFirstFrame;
        std::uint32_t channels;
    };

    const noxmediatypes::FrameRate mRate;
    const std::uint32_t mChannels;
    std::vector<PlacedInput> mInputs;
    AudioBuffer mScratch{16, false}; // one input's stretch of one read
};
} // namespace AR
