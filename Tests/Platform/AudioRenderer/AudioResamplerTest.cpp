// The streaming and the specialized resampler: exact frame counts, no delay, clean tones, and block reads that
// join. Expected positions and tones are computed here from the rates, not taken from the resampler.
#include "AudioRenderer/AudioResampler.h"
#include "AllocationCounter.h"
#include "Core/GeneralResults.h"
#include "MediaTypes/TickTime.h"
#include "Support/ToneAnalysis.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <thread>
#include <vector>

namespace
{
using AR::AudioBuffer;
using AR::AudioResamplerFactory;
using AR::AudioSubBuffer;
using noxmediatypes::FrameRate;
using noxmediatypes::TickTime;
namespace Rate = noxmediatypes;
using TestSupport::NoiseAndDistortion;

// Frames in a block, counted at the output rate: block n starts at output frame n * 65,536,
// whatever the source rate.
constexpr std::uint32_t kBlockFrames = 65536;

double Hz(FrameRate inRate)
{
    return inRate.GetFramesPerSecond();
}

/// Planar test audio: a vector per channel.
using Signal = std::vector<std::vector<float>>;

// Each channel is shifted by 1.3 radians from the one before, so that swapped or doubled channels
// do not compare equal. The amplitude of 0.5 leaves headroom below full scale.
Signal Tone(FrameRate inRate, std::size_t inFrames, std::uint32_t inChannels, double inFrequency = 1000.0)
{
    Signal signal(inChannels, std::vector<float>(inFrames));
    for (std::uint32_t channel = 0; channel < inChannels; ++channel)
        for (std::size_t frame = 0; frame < inFrames; ++frame)
            signal[channel][frame] = static_cast<float>(
                0.5 * std::sin(2.0 * std::numbers::pi * inFrequency * static_cast<double>(frame) / Hz(inRate) +
                               channel * 1.3));
    return signal;
}

Signal Impulse(std::size_t inFrames, std::size_t inAt, std::uint32_t inChannels = 1)
{
    Signal signal(inChannels, std::vector<float>(inFrames, 0.0f));
    for (auto& plane : signal)
        plane[inAt] = 1.0f;
    return signal;
}

/// Copies inFrames frames of the signal from inFirst on into the start of the buffer; silence outside it.
void FillFrom(const Signal& inSignal, std::int64_t inFirst, AudioBuffer& outBuffer, std::uint32_t inFrames)
{
    for (std::uint32_t channel = 0; channel < outBuffer.GetNumChannels(); ++channel)
        for (std::uint32_t frame = 0; frame < inFrames; ++frame)
        {
            // Signed, because a read may start before the signal or run past its end; both give
            // silence instead of an index out of range.
            const std::int64_t at = inFirst + frame;
            const auto& plane = inSignal[channel];
            outBuffer[channel][frame] = at >= 0 && at < static_cast<std::int64_t>(plane.size()) ? plane[at] : 0.0f;
        }
}

// Compares magnitudes, so a negative peak counts too. Of equal peaks the first is returned.
std::size_t PeakAt(const std::vector<float>& inSamples)
{
    return static_cast<std::size_t>(
        std::distance(inSamples.begin(), std::max_element(inSamples.begin(), inSamples.end(),
                                                          [](float a, float b) { return std::abs(a) < std::abs(b); })));
}

/// Runs a streaming resampler over the signal, asking for the given piece sizes in turn until inOutputFrames
/// frames are made. Every call must take exactly what it asked for and give exactly what was asked.
Signal Stream(AR::IAudioResampler& inResampler, const Signal& inSignal, std::size_t inOutputFrames,
              const std::vector<std::uint32_t>& inPieces)
{
    // Needs at least one channel and one piece size: the loop reads output[0] and takes the call
    // number modulo the number of pieces.
    const auto channels = static_cast<std::uint32_t>(inSignal.size());
    Signal output(channels);
    AudioBuffer input;
    AudioBuffer piece;
    std::int64_t consumed = 0;
    // Pieces are added whole, so the result may be longer than asked for. Pieces of 65,536 and 333
    // for 70,000 frames give 65,536, then 65,869, then 131,405.
    for (std::size_t call = 0; output[0].size() < inOutputFrames; ++call)
    {
        const std::uint32_t frames = inPieces[call % inPieces.size()];
        // The answer depends on what the resampler has already taken, so it is asked anew before
        // each call.
        const std::uint32_t need = inResampler.GetInputFrameCount(frames);
        // The need may be 0 when earlier input covers the piece; the buffer still gets one frame,
        // and Resample is told the true count.
        input.Init(channels, std::max(need, 1u));
        FillFrom(inSignal, consumed, input, need);
        piece.Init(channels, frames);
        EXPECT_EQ(inResampler.Resample(input, piece, need, frames), noxcore::kResultSuccess) << "call " << call;
        // The next fill starts where this one stopped, so the resampler sees one unbroken signal.
        consumed += need;
        for (std::uint32_t channel = 0; channel < channels; ++channel)
            output[channel].insert(output[channel].end(), piece[channel], piece[channel] + frames);
    }
    return output;
}

ZEP::InterfaceRef<AR::IAudioResampler> Streaming(FrameRate inFrom, FrameRate inTo, std::uint32_t inChannels,
                                                 noxmediatypes::RenderQuality inQuality = Rate::kRenderQuality_High)
{
    auto resampler = AudioResamplerFactory::CreateAudioResampler(inQuality);
    // Each caller gets a resampler that is ready for use; the tests of refused setups call
    // Initialize themselves.
    EXPECT_EQ(resampler->Initialize(inFrom, inTo, inChannels, false), noxcore::kResultSuccess);
    return resampler;
}

/// Reads one block of a specialized resampler the way the audio sources do: step back by the latency, position
/// the resampler there, read the source from there into a scratch buffer sized by the resampler, prime, then
/// resample the block over the primed output.
void ReadBlock(AR::IAudioResamplerSpecialized& inResampler, const Signal& inSignal, FrameRate inFrom, FrameRate inTo,
               std::int64_t inBlock, AudioBuffer& ioScratch, AudioBuffer& outBlock)
{
    // The caller must have called Init on outBlock, since its size decides how many frames are
    // read.
    const std::uint32_t frames = outBlock.GetBufferSize();
    const TickTime position = TickTime::FromFrames(inBlock * kBlockFrames, inTo);
    // The latency is counted in source frames and the block position in output frames, so both go
    // through TickTime instead of being subtracted as frame numbers.
    TickTime sourcePosition = position.AddFrames(-static_cast<std::int64_t>(inResampler.GetLatency()), inFrom);
    const bool streamStart = sourcePosition < noxmediatypes::kTime_Zero;
    // A block near the start would step back to before time zero. There is no earlier signal to
    // prime with, so the read begins at zero and skips the priming.
    if (streamStart)
        sourcePosition = noxmediatypes::kTime_Zero;
    // Must come before the questions about input counts below, which are answered for the position
    // set here.
    inResampler.SetOutputPosition(TickTime::ToFrame64(sourcePosition, inTo));
    // The scratch buffer is filled once for both calls, so its size must cover the priming frames
    // as well as the block.
    const std::uint32_t wanted = frames + (streamStart ? 0 : inResampler.GetPrimingFrameCount());
    ioScratch.SetUseSize(inResampler.GetInputFrameCount(wanted) + 5);
    FillFrom(inSignal, TickTime::ToFrame64(sourcePosition, inFrom), ioScratch, ioScratch.GetBufferSize());
    if (streamStart)
    {
        ASSERT_EQ(inResampler.Resample(ioScratch, outBlock, inResampler.GetInputFrameCount(frames), frames),
                  noxcore::kResultSuccess);
        return;
    }
    const std::uint32_t priming = inResampler.GetPrimingFrameCount();
    // Asked before priming, because the Resample call moves the stream on and the same question
    // would then get another answer.
    const std::uint32_t primingInput = inResampler.GetInputFrameCount(priming);
    // The priming output goes to the start of outBlock only to be thrown away: the second Resample
    // writes the whole block over it.
    ASSERT_EQ(inResampler.Resample(ioScratch, outBlock, primingInput, priming), noxcore::kResultSuccess);
    AudioSubBuffer rest;
    rest.Init(ioScratch.GetNumChannels());
    // The window skips the input that priming took, so the second call goes on at the very next
    // source frame without copying.
    rest.Assign(ioScratch, primingInput);
    ASSERT_EQ(inResampler.Resample(rest, outBlock, inResampler.GetInputFrameCount(frames), frames),
              noxcore::kResultSuccess);
}

/// The blocks read in the given order, put together in block order.
Signal ReadBlocks(FrameRate inFrom, FrameRate inTo, const Signal& inSignal, const std::vector<std::int64_t>& inOrder)
{
    // inOrder must hold each block number from 0 up to its size less one, once. The output has
    // room for just that many blocks, and block 3 of four lands at frame 196,608 whenever it is
    // read.
    const auto channels = static_cast<std::uint32_t>(inSignal.size());
    auto resampler = AudioResamplerFactory::CreateSpecializedResampler(inFrom, inTo, channels);
    EXPECT_TRUE(resampler);
    // An empty result tells the caller that there is no resampler for the pair; callers check for
    // it before they index a channel.
    if (!resampler)
        return {};
    AudioBuffer scratch(16, true);
    // One block is only the starting size: ReadBlock sets the size in use for each read, and the
    // buffer grows when the source rate is much higher.
    scratch.Init(channels, kBlockFrames);
    Signal output(channels, std::vector<float>(inOrder.size() * kBlockFrames));
    AudioBuffer block(65536, true);
    for (const std::int64_t index : inOrder)
    {
        // Init silences the block again, so that frames a read failed to write show up as silence,
        // not as the previous block's audio.
        block.Init(channels, kBlockFrames);
        ReadBlock(*resampler, inSignal, inFrom, inTo, index, scratch, block);
        for (std::uint32_t channel = 0; channel < channels; ++channel)
            std::copy_n(block[channel], kBlockFrames, output[channel].begin() + index * kBlockFrames);
    }
    return output;
}

struct RatePair
{
    FrameRate from;
    FrameRate to;
};

// The first two pairs are also used alone by the tone tests, so their order matters. The 8 kHz and
// 192 kHz pairs give the largest ratio, 24, in both directions.
constexpr RatePair kRatePairs[] = {{Rate::kFrameRate_Audio44100, Rate::kFrameRate_Audio48000},
                                   {Rate::kFrameRate_Audio48000, Rate::kFrameRate_Audio44100},
                                   {Rate::kFrameRate_Audio48000, Rate::kFrameRate_Audio96000},
                                   {Rate::kFrameRate_Audio96000, Rate::kFrameRate_Audio44100},
                                   {Rate::kFrameRate_Audio8000, Rate::kFrameRate_Audio192000},
                                   {Rate::kFrameRate_Audio192000, Rate::kFrameRate_Audio8000},
                                   {Rate::kFrameRate_Audio22050, Rate::kFrameRate_Audio32000}};

TEST(StreamingResampler, TakesWhatItAsksForAndGivesExactlyWhatIsAskedWithoutDrift)
{
    const std::vector<std::vector<std::uint32_t>> pieceSizes = {{1},    {7},     {512},
                                                                {4097}, {65536}, {3, 65536, 1, 512, 999, 20000}};
    for (const RatePair& pair : kRatePairs)
        for (const auto& pieces : pieceSizes)
        {
            auto resampler = Streaming(pair.from, pair.to, 2, Rate::kRenderQuality_Draft);
            std::int64_t made = 0;
            std::int64_t taken = 0;
            AudioBuffer input;
            AudioBuffer output;
            std::int64_t firstExcess = 0;
            // Small pieces stop after 40 calls, large ones by frames made: pieces of 65,536 stop
            // after seven calls, with 458,752 made.
            for (std::size_t call = 0; call < 40 && made < 400000; ++call)
            {
                const std::uint32_t frames = pieces[call % pieces.size()];
                const std::uint32_t need = resampler->GetInputFrameCount(frames);
                input.Init(2, std::max(need, 1u));
                output.Init(2, frames);
                ASSERT_EQ(resampler->Resample(input, output, need, frames), noxcore::kResultSuccess);
                // At 44,100 to 48,000, 512 frames made stand for 512 * 0.91875 = 470.4 input
                // frames, rounded up to 471. The 1e-9 below keeps a rounding error from lifting an
                // exact whole number to the next one.
                made += frames;
                taken += need;
                // Input taken runs ahead of what the output stands for by the same read-ahead throughout.
                const auto standsFor = static_cast<std::int64_t>(
                    std::ceil(static_cast<double>(made) * Hz(pair.from) / Hz(pair.to) - 1e-9));
                if (call == 0)
                    firstExcess = taken - standsFor;
                // Compared with the first call and not within a tolerance: one frame too many or
                // too few on any call fails, so a slow drift cannot pass.
                ASSERT_EQ(taken - standsFor, firstExcess) << Hz(pair.from) << " -> " << Hz(pair.to) << " call " << call;
            }
            EXPECT_GE(firstExcess, 0);
        }
}

TEST(StreamingResampler, AddsNoDelay)
{
    // An impulse comes out within a sample of its time, there and back, whatever the piece sizes.
    for (const RatePair& pair : kRatePairs)
    {
        const std::size_t at = 30011;
        auto there = Streaming(pair.from, pair.to, 1);
        // The output that 80,000 input frames stand for, cut to a whole number: 87,074 at 44,100
        // to 48,000. There the impulse at 30,011 is due near output frame 32,665.
        const auto out = static_cast<std::size_t>(80000 * Hz(pair.to) / Hz(pair.from));
        const Signal forth = Stream(*there, Impulse(80000, at), out, {512, 4097, 1});
        EXPECT_NEAR(static_cast<double>(PeakAt(forth[0])), at * Hz(pair.to) / Hz(pair.from), 1.0)
            << Hz(pair.from) << " -> " << Hz(pair.to);

        auto back = Streaming(pair.to, pair.from, 1);
        // 70,000 frames reach well past the impulse at 30,011, and the output of the first pass is
        // the input of the second, so a delay in either would shift the peak.
        const Signal roundTrip = Stream(*back, forth, 70000, {65536, 333});
        // Downsampling first loses the impulse's top octaves; its centre stays.
        EXPECT_NEAR(static_cast<double>(PeakAt(roundTrip[0])), static_cast<double>(at), 1.0)
            << Hz(pair.from) << " and back";
    }
}

TEST(StreamingResampler, KeepsAToneCleanAtHighQuality)
{
    for (const RatePair& pair : {kRatePairs[0], kRatePairs[1]})
    {
        // Four blocks of tone for three of output: at 48,000 to 44,100, 196,608 output frames
        // stand for about 213,995 of the 262,144 input frames, so the tone does not end within the
        // measurement.
        const Signal tone = Tone(pair.from, 4 * std::size_t{kBlockFrames}, 2);
        auto resampler = Streaming(pair.from, pair.to, 2);
        const Signal out = Stream(*resampler, tone, 3 * std::size_t{kBlockFrames}, {512});
        // Measured from frame 4096 on, because the tone starts abruptly and its first frames are
        // not a steady sine.
        for (std::uint32_t channel = 0; channel < 2; ++channel)
            EXPECT_LT(NoiseAndDistortion(out[channel], 4096, out[channel].size(), pair.to), -100.0)
                << Hz(pair.from) << " -> " << Hz(pair.to) << " channel " << channel;

        auto back = Streaming(pair.to, pair.from, 2);
        const Signal roundTrip = Stream(*back, out, 2 * std::size_t{kBlockFrames}, {65536});
        EXPECT_LT(NoiseAndDistortion(roundTrip[0], 4096, roundTrip[0].size(), pair.from), -100.0)
            << Hz(pair.from) << " and back";
    }
}

TEST(StreamingResampler, ShortInputGivesSilenceAndKeepsTheTiming)
{
    const FrameRate from = Rate::kFrameRate_Audio48000;
    const FrameRate to = Rate::kFrameRate_Audio44100;
    auto resampler = Streaming(from, to, 1);
    // At this ratio the impulse is due near output frame 18,375, in call 35, long after the calls
    // that get no input.
    const std::size_t at = 20000;
    const Signal impulse = Impulse(60000, at);

    AudioBuffer input;
    AudioBuffer output;
    std::vector<float> made;
    std::int64_t consumed = 0;
    int shortCalls = 0;
    for (int call = 0; call < 60; ++call)
    {
        const std::uint32_t need = resampler->GetInputFrameCount(512);
        // A few calls are given nothing: the read-ahead carries the first, then the output runs dry.
        const std::uint32_t given = call >= 3 && call < 8 ? 0 : need;
        // Sized by the need and not by what is given, because the need can differ from call to
        // call, above all after the gap.
        input.Init(1, std::max(need, 1u));
        FillFrom(impulse, consumed, input, given);
        // Advances by what was given, so the input held back during the gap is offered later and
        // no source frame is skipped.
        consumed += given;
        output.Init(1, 512);
        const noxcore::Result result = resampler->Resample(input, output, given, 512);
        if (result == AR::kResultResamplerShortOfInput)
        {
            ++shortCalls;
            // What is missing is missing at the end of the piece, so the last frame must be silent
            // even if the first ones could still be made.
            EXPECT_EQ(output[0][511], 0.0f);
        }
        else
            EXPECT_EQ(result, noxcore::kResultSuccess);
        made.insert(made.end(), output[0], output[0] + 512);
    }
    EXPECT_GT(shortCalls, 0);
    // The frames after the gap come from the input they stand for: the input read later, frame for frame.
    auto clean = Streaming(from, to, 1);
    const Signal reference = Stream(*clean, impulse, made.size(), {512});
    // Equal peaks mean that the silence took the place of the missing frames. Had it pushed the
    // later ones back, the impulse would come out later than in the unbroken stream.
    EXPECT_EQ(PeakAt(made), PeakAt(reference[0]));
}

TEST(StreamingResampler, RefusesWhatItCannotDoAndChangesNothing)
{
    auto resampler = AudioResamplerFactory::CreateAudioResampler(Rate::kRenderQuality_High);
    AudioBuffer input;
    input.Init(2, 1024);
    AudioBuffer output;
    output.Init(2, 512);
    // Before Initialize there are no rates to count with: the question gives 0 and Resample
    // reports that it is not ready.
    EXPECT_EQ(resampler->GetInputFrameCount(512), 0u);
    EXPECT_EQ(resampler->Resample(input, output, 100, 100), AR::kResultResamplerNotReady);

    struct Setup
    {
        FrameRate from;
        FrameRate to;
        std::uint32_t channels = 0;
    };
    // Each setup breaks one argument and keeps the others valid, so that every check is reached on
    // its own.
    for (const Setup& bad : {Setup{Rate::kFrameRate_Zero, Rate::kFrameRate_Audio48000, 2},
                             Setup{Rate::kFrameRate_Audio48000, Rate::kFrameRate_Zero, 2},
                             Setup{Rate::kFrameRate_Audio44100, Rate::kFrameRate_Audio48000, 0},
                             Setup{Rate::kFrameRate_Audio44100, Rate::kFrameRate_Audio48000, AR::kMaxChannels + 1}})
        EXPECT_EQ(resampler->Initialize(bad.from, bad.to, bad.channels, false), noxcore::kResultInvalidArgument);

    ASSERT_EQ(resampler->Initialize(Rate::kFrameRate_Audio192000, Rate::kFrameRate_Audio8000, 2, true),
              noxcore::kResultSuccess);
    const std::uint32_t need = resampler->GetInputFrameCount(512);
    // 512 frames at 8 kHz stand for 512 * 24 = 12,288 at 192 kHz, far beyond the 1024 in the
    // buffer. The first refusal below rests on this.
    ASSERT_GT(need, input.GetBufferSize());
    // A value the silent input could not produce, so that any write to the output by a refused
    // call shows.
    output[0][0] = 7.0f;
    // More input than the buffer holds, more output than it holds, or too few channels: refused, untouched.
    EXPECT_EQ(resampler->Resample(input, output, need, 512), noxcore::kResultInvalidArgument);
    EXPECT_EQ(resampler->Resample(input, output, 100, 513), noxcore::kResultInvalidArgument);
    AudioBuffer mono;
    mono.Init(1, 512);
    EXPECT_EQ(resampler->Resample(input, mono, 100, 512), noxcore::kResultInvalidArgument);
    EXPECT_EQ(output[0][0], 7.0f);
    // The same answer as before the refused calls shows that none of them took input or moved the
    // stream.
    EXPECT_EQ(resampler->GetInputFrameCount(512), need);
}

TEST(StreamingResampler, SteadyReadsAllocateNothing)
{
    if (!ARTest::kCanCountAllocations)
        GTEST_SKIP() << "allocations are not counted under a sanitizer";
    for (const std::uint32_t frames : {512u, 65536u})
    {
        auto resampler = Streaming(Rate::kFrameRate_Audio48000, Rate::kFrameRate_Audio44100, 2);
        AudioBuffer input;
        // Two blocks are enough for the larger read: 65,536 frames at 44,100 stand for about
        // 71,332 at 48,000, and the read-ahead fits in the rest.
        input.Init(2, 2 * kBlockFrames);
        AudioBuffer output;
        output.Init(2, frames);
        // An ASSERT in here leaves only the lambda; the loop around it goes on.
        auto read = [&] {
            const std::uint32_t need = resampler->GetInputFrameCount(frames);
            ASSERT_EQ(resampler->Resample(input, output, need, frames), noxcore::kResultSuccess);
        };
        // The first reads may still allocate working memory, so eight are made before counting
        // starts. Only the steady state must be free of allocations.
        for (int call = 0; call < 8; ++call)
            read();
        const ARTest::AllocationCounter counter;
        for (int call = 0; call < 50; ++call)
            read();
        EXPECT_EQ(counter.Count(), 0u) << frames << "-frame reads";
    }
}

TEST(StreamingResampler, MayBeHandedBetweenThreads)
{
    auto resampler = Streaming(Rate::kFrameRate_Audio44100, Rate::kFrameRate_Audio48000, 2);
    // Each thread has buffers of its own; the resampler is the one thing they share.
    auto work = [&] {
        AudioBuffer input;
        input.Init(2, 8192);
        AudioBuffer output;
        output.Init(2, 512);
        for (int call = 0; call < 200; ++call)
        {
            // The count is cut to the 8192 frames that the input holds, since a larger one would
            // be refused as an invalid argument.
            const noxcore::Result result =
                resampler->Resample(input, output, std::min(resampler->GetInputFrameCount(512), 8192u), 512);
            // Another thread may come between the question and the call; the stream stays sound either way.
            EXPECT_TRUE(result == noxcore::kResultSuccess || result == AR::kResultResamplerShortOfInput);
        }
    };
    std::thread other(work);
    work();
    // The thread uses the resampler by reference, so it must end before the resampler goes out of
    // scope.
    other.join();
}

TEST(SpecializedResampler, BlocksReadApartJoinWithoutAClick)
{
    for (const RatePair& pair : {kRatePairs[0], kRatePairs[1]})
    {
        // Five blocks of tone for four of output: at 48,000 to 44,100 these stand for about
        // 285,327 of the 327,680 input frames.
        const Signal tone = Tone(pair.from, 5 * std::size_t{kBlockFrames}, 2);
        // Read out of order, with each block on its own, as a player seeking about would.
        const Signal out = ReadBlocks(pair.from, pair.to, tone, {2, 0, 3, 1});
        ASSERT_FALSE(out.empty());
        for (std::uint32_t channel = 0; channel < 2; ++channel)
        {
            EXPECT_LT(NoiseAndDistortion(out[channel], 4096, out[channel].size(), pair.to), -100.0)
                << Hz(pair.from) << " -> " << Hz(pair.to);
            // Each join on its own, so that a click cannot hide in the average of the whole.
            for (std::size_t edge = kBlockFrames; edge < out[channel].size(); edge += kBlockFrames)
                EXPECT_LT(NoiseAndDistortion(out[channel], edge - 2048, edge + 2048, pair.to), -100.0)
                    << Hz(pair.from) << " -> " << Hz(pair.to) << " join at " << edge;
        }
        // And they are the frames a streaming pass gives.
        auto streaming = Streaming(pair.from, pair.to, 2);
        // Pieces of a whole block make the reference exactly as long as the blocks put together,
        // so both can be compared frame by frame.
        const Signal reference = Stream(*streaming, tone, out[0].size(), {kBlockFrames});
        double largest = 0.0;
        for (std::size_t frame = 0; frame < out[0].size(); ++frame)
            largest = std::max(largest, static_cast<double>(std::abs(out[1][frame] - reference[1][frame])));
        // Joins can be free of clicks and still be shifted or scaled; comparing samples with the
        // streaming pass rules that out.
        EXPECT_LT(largest, 1e-5) << Hz(pair.from) << " -> " << Hz(pair.to);
    }
}

TEST(SpecializedResampler, AnImpulseAtABlockEdgeStaysOnItsTime)
{
    for (const RatePair& pair : kRatePairs)
    {
        if (!AudioResamplerFactory::IsSpecializedResamplerAvailable(pair.from, pair.to))
            continue;
        // Output frames just before and just after the first join.
        for (const double target : {kBlockFrames - 3.0, kBlockFrames + 2.0})
        {
            // Rounded to a whole input frame, so the peak is expected where that frame falls and
            // not at the target. At 44,100 to 48,000, target 65,533 gives input frame 60,208,
            // which is due at 65,532.5.
            const auto at = static_cast<std::size_t>(std::llround(target * Hz(pair.from) / Hz(pair.to)));
            // Input for three blocks, although two are read, so that the second block is not
            // resampled from the silence after the signal's end.
            const auto inputFrames = static_cast<std::size_t>(3.0 * kBlockFrames * Hz(pair.from) / Hz(pair.to));
            const Signal out = ReadBlocks(pair.from, pair.to, Impulse(inputFrames, at), {1, 0});
            ASSERT_FALSE(out.empty());
            EXPECT_NEAR(static_cast<double>(PeakAt(out[0])), at * Hz(pair.to) / Hz(pair.from), 1.0)
                << Hz(pair.from) << " -> " << Hz(pair.to);
        }
    }
}

TEST(SpecializedResampler, DownsamplingByALargeRatioFitsItsScratchBuffer)
{
    // 65,536 frames at 8 kHz need 24 times as many input frames: the scratch buffer grows to fit them.
    const FrameRate from = Rate::kFrameRate_Audio192000;
    const FrameRate to = Rate::kFrameRate_Audio8000;
    // Two output blocks need 48 blocks of input at this ratio; the other two cover what is read
    // beyond them. The 300 Hz given here must match the frequency given to NoiseAndDistortion.
    const Signal tone = Tone(from, std::size_t{50} * kBlockFrames, 2, 300.0);
    const Signal out = ReadBlocks(from, to, tone, {1, 0});
    ASSERT_FALSE(out.empty());
    EXPECT_LT(NoiseAndDistortion(out[0], 4096, out[0].size(), to, 300.0), -100.0);
}

TEST(SpecializedResampler, IsOfferedForRatePairsThatPrimeWithinHalfABlock)
{
    struct Case
    {
        FrameRate from;
        FrameRate to;
        bool available = false;
    };
    // 44,101 and 48,000 have no common factor, so their frame boundaries meet only once a second.
    // Priming that ends on such a boundary would take 48,000 output frames, more than the 32,768
    // of half a block.
    const FrameRate odd = FrameRate::FromFramesPerSecond(44101);
    for (const Case& c : {Case{Rate::kFrameRate_Audio44100, Rate::kFrameRate_Audio48000, true},
                          Case{Rate::kFrameRate_Audio48000, Rate::kFrameRate_Audio44100, true},
                          Case{Rate::kFrameRate_Audio11025, Rate::kFrameRate_Audio96000, true},
                          Case{Rate::kFrameRate_Audio48000, Rate::kFrameRate_Audio48000, true},
                          Case{Rate::kFrameRate_Zero, Rate::kFrameRate_Audio48000, false},
                          Case{odd, Rate::kFrameRate_Audio48000, false}})
    {
        EXPECT_EQ(AudioResamplerFactory::IsSpecializedResamplerAvailable(c.from, c.to), c.available)
            << Hz(c.from) << " -> " << Hz(c.to);
        auto resampler = AudioResamplerFactory::CreateSpecializedResampler(c.from, c.to, 2);
        EXPECT_EQ(static_cast<bool>(resampler), c.available);
        if (resampler)
        {
            // At 44,100 to 48,000 the boundaries meet every 147 source and 160 output frames, so
            // latency and priming can be the same multiple of these and stay well below the limit.
            EXPECT_LT(resampler->GetPrimingFrameCount(), kBlockFrames / 2);
            // The latency spans the same time as the priming, on frame boundaries of both rates.
            EXPECT_EQ(TickTime::FromFrames(resampler->GetLatency(), c.from),
                      TickTime::FromFrames(resampler->GetPrimingFrameCount(), c.to));
        }
    }
    // The rate pair is one that is offered, so the refusal can only come from the channel count of
    // 0.
    EXPECT_FALSE(
        AudioResamplerFactory::CreateSpecializedResampler(Rate::kFrameRate_Audio44100, Rate::kFrameRate_Audio48000, 0));
}
} // namespace
