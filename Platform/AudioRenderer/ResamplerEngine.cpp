/*
 * Converts planar float audio between two frame rates with a libsoxr stream while keeping an exact
 * count of input and output frames. Open reduces the rates to whole-number periods, creates the
 * stream, finds how much output the filter withholds, sizes the store and calls Restart to set the
 * position. Callers then ask GetInputFrameCount how much input the next block needs and pass it to
 * Resample. Resample runs Feed, which pushes input through the filter into the store, then hands
 * out frames from the store's front. A shortfall goes out as silence, and as many later filter
 * frames are dropped to hold the time line.
 */
#include "AudioRenderer/ResamplerEngine.h"

#include "AudioRenderer/AudioResampler.h"
#include "Core/GeneralResults.h"

#include <soxr.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <numeric>
#include <tuple>

namespace AR::detail
{
namespace
{
// The hold-back is measured once per stream on a silent mono copy of the filter, fed in irregular pieces: what the
// filter holds back depends on the rates and the filter, not on the samples or the channel count.
constexpr std::size_t kProbeInputFrames = 65536;
constexpr std::array<std::size_t, 19> kProbePieces = {1,   2,   3,   5,   8,   13,   21,   34,   55,  89,
                                                      144, 233, 377, 610, 987, 1597, 2584, 4181, 6765};
// Longer streams were seen to hold back up to a twentieth more than the probe; the margin covers that.
constexpr double kHoldBackMargin = 1.25;
constexpr std::uint32_t kHoldBackSlack = 128;

// The split (_S) formats make soxr take an array with one pointer per channel, which is how Feed
// and the probe pass their buffers. Returns null on failure.
soxr_t CreateSoxr(const RatePeriods& inPeriods, std::uint32_t inChannels, ResamplerEngine::Filter inFilter)
{
    // The periods stand for the rates: only their ratio shapes the filter, and small whole numbers keep it exact.
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const soxr_quality_spec_t quality = soxr_quality_spec(inFilter.recipe, inFilter.flags);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    soxr_t created = soxr_create(static_cast<double>(inPeriods.input), static_cast<double>(inPeriods.output),
                                 inChannels, &error, &io, &quality, &runtime);
    if (error)
    {
        soxr_delete(created);
        return nullptr;
    }
    return created;
}

/// The most output frames, below what the input fed so far stands for, that the filter has held back at once.
double MeasureHoldBack(const RatePeriods& inPeriods, ResamplerEngine::Filter inFilter)
{
    soxr_t probe = CreateSoxr(inPeriods, 1, inFilter);
    if (!probe)
        return 0.0;
    const double ratio = static_cast<double>(inPeriods.output) / static_cast<double>(inPeriods.input);
    std::vector<float> silence(kProbePieces.back(), 0.0f);
    std::vector<float> sink(static_cast<std::size_t>(kProbePieces.back() * ratio) + 65536);
    std::size_t fed = 0;
    std::size_t made = 0;
    double holdBack = 0.0;
    for (std::size_t piece = 0; fed < kProbeInputFrames; ++piece)
    {
        std::size_t left = kProbePieces[piece % kProbePieces.size()];
        while (left)
        {
            // soxr may take only part of a piece, so the rest is offered again. Every sample is
            // zero, so each pass can read from the start of the buffer.
            const float* in = silence.data();
            float* out = sink.data();
            std::size_t used = 0;
            std::size_t given = 0;
            if (soxr_process(probe, &in, left, &used, &out, sink.size(), &given) || (!used && !given))
                break;
            left -= used;
            fed += used;
            made += given;
            // With periods 147 and 160, 294 frames fed stand for 320 outputs; if 250 were made, 70
            // are held back. The peak is kept because the amount can differ from piece to piece.
            holdBack = std::max(holdBack, static_cast<double>(fed) * ratio - static_cast<double>(made));
        }
    }
    soxr_delete(probe);
    return holdBack;
}

// Rounds up, for a value of zero or more and a positive divisor: 441 by 160 gives (441 + 159) /
// 160 = 3. The numerator has 128 bits because a frame number times a period may not fit in 64.
std::int64_t CeilDivide(__int128 inValue, std::int64_t inDivisor)
{
    return static_cast<std::int64_t>((inValue + inDivisor - 1) / inDivisor);
}
} // namespace

// From 44100 to 48000 Hz the ticks per frame stand as 160 to 147, which gives {147, 160}. A zero
// rate gives {0, 0}, which Open recognises by its zero input period.
RatePeriods ReducePeriods(noxmediatypes::FrameRate inInputRate, noxmediatypes::FrameRate inOutputRate)
{
    if (inInputRate.IsZero() || inOutputRate.IsZero())
        return {};
    const std::int64_t inputTicks = inInputRate.GetTicksPerFrame();
    const std::int64_t outputTicks = inOutputRate.GetTicksPerFrame();
    const std::int64_t common = std::gcd(inputTicks, outputTicks);
    // One output frame lasts outputTicks: inputs per period over outputs per period is outputTicks / inputTicks.
    return {outputTicks / common, inputTicks / common};
}

// A measured 1000 frames gives ceil(1000 * 1.25) + 128 = 1378. The key holds reduced periods, so
// rate pairs with the same ratio share one entry per filter.
std::uint32_t ResamplerEngine::HoldBackOf(const RatePeriods& inPeriods, Filter inFilter)
{
    using Key = std::tuple<std::int64_t, std::int64_t, unsigned long, unsigned long>;
    static std::mutex sMutex;
    static std::map<Key, std::uint32_t> sMeasured; // guarded by sMutex
    const Key key{inPeriods.input, inPeriods.output, inFilter.recipe, inFilter.flags};
    {
        std::lock_guard lock(sMutex);
        if (const auto found = sMeasured.find(key); found != sMeasured.end())
            return found->second;
    }
    // Measured outside the lock: two threads may both measure a new pair, and get the same answer.
    const auto holdBack =
        static_cast<std::uint32_t>(std::ceil(MeasureHoldBack(inPeriods, inFilter) * kHoldBackMargin)) + kHoldBackSlack;
    std::lock_guard lock(sMutex);
    sMeasured.emplace(key, holdBack);
    return holdBack;
}

void ResamplerEngine::SoxrDelete::operator()(soxr* inSoxr) const
{
    soxr_delete(inSoxr);
}

ResamplerEngine::ResamplerEngine() = default;
ResamplerEngine::~ResamplerEngine() = default;

Result ResamplerEngine::Open(noxmediatypes::FrameRate inInputRate, noxmediatypes::FrameRate inOutputRate,
                             std::uint32_t inChannels, Filter inFilter)
{
    // Closing first means that the early returns below leave the engine closed even if it was open
    // before.
    mSoxr.reset();
    const RatePeriods periods = ReducePeriods(inInputRate, inOutputRate);
    if (!periods.input || inChannels == 0 || inChannels > kMaxChannels)
        return noxcore::kResultInvalidArgument;
    mSoxr.reset(CreateSoxr(periods, inChannels, inFilter));
    if (!mSoxr)
        return kResultUnsupportedRates;

    mPeriods = periods;
    mChannels = inChannels;
    mHoldBack = HoldBackOf(periods, inFilter);
    // Turns the hold-back into input frames, rounded up, plus one: at periods 147 and 160, 320
    // output frames become 294 + 1 = 295.
    mLookahead =
        static_cast<std::uint32_t>(CeilDivide(static_cast<__int128>(mHoldBack) * periods.input, periods.output) + 1);
    // Zero capacity forces MakeRoom to allocate afresh, because planes laid out for another
    // channel count cannot be reused. mChannels must be set by then, as it sizes the allocation.
    mCapacity = 0;
    mHead = 0;
    mTail = 0;
    mStore.clear();
    // Restart writes at most periods.output - 1 silent frames, so this allocation already covers
    // it.
    MakeRoom(2 * static_cast<std::size_t>(mHoldBack) + static_cast<std::size_t>(periods.output) + 4096);
    Restart(0);
    return noxcore::kResultSuccess;
}

// With periods 147 and 160, Restart(200) takes the boundary at output 320 and input 294. The next
// input is 183.75 rounded down, 183, so 111 given frames are skipped, and 120 silent frames are
// stored for outputs 200 to 319. On a boundary, such as 320, both counts are zero. A negative
// position counts as 0.
void ResamplerEngine::Restart(std::int64_t inOutputFrame)
{
    if (!mSoxr)
        return;
    soxr_clear(mSoxr.get());
    const std::int64_t outputFrame = std::max<std::int64_t>(inOutputFrame, 0);
    // The filter starts where both rates have a frame boundary, so that its output falls on the output frames.
    const std::int64_t periodsIn = CeilDivide(outputFrame, mPeriods.output);
    const std::int64_t boundaryOutput = periodsIn * mPeriods.output;
    const std::int64_t boundaryInput = periodsIn * mPeriods.input;
    mNextOutput = outputFrame;
    mNextInput = static_cast<std::int64_t>(static_cast<__int128>(outputFrame) * mPeriods.input / mPeriods.output);
    mSkipInputs = boundaryInput - mNextInput;
    mOwedOutputs = 0;
    mHead = 0;
    mTail = 0;
    const auto silent = static_cast<std::size_t>(boundaryOutput - outputFrame);
    MakeRoom(silent);
    for (std::uint32_t channel = 0; channel < mChannels; ++channel)
        std::fill_n(StoreAt(channel, 0), silent, 0.0f);
    mTail = silent;
}

// An input at exactly the same time is not counted: at periods 147 and 160, output 160 gives 147
// (inputs 0 to 146), and output 200, at 183.75, gives 184.
std::int64_t ResamplerEngine::InputsBefore(std::int64_t inOutputFrame) const
{
    return CeilDivide(static_cast<__int128>(inOutputFrame) * mPeriods.input, mPeriods.output);
}

// From frame 0 at periods 147 and 160, 480 outputs need 441 inputs plus the lookahead; if exactly
// that is given, the next 480 need just 441. The result is 0 when enough has been given already.
std::uint32_t ResamplerEngine::GetInputFrameCount(std::uint32_t inOutputFrames) const
{
    if (!mSoxr)
        return 0;
    const std::int64_t need = InputsBefore(mNextOutput + inOutputFrames) + mLookahead - mNextInput;
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(need, 0, std::numeric_limits<std::uint32_t>::max()));
}

Result ResamplerEngine::Resample(const AudioBuffer& inInput, AudioBuffer& outOutput, std::uint32_t inInputFrames,
                                 std::uint32_t inOutputFrames)
{
    if (!mSoxr)
        return kResultResamplerNotReady;
    // A refused call returns before Feed, so the counts and the store stay as they were.
    if (inInput.GetNumChannels() < mChannels || outOutput.GetNumChannels() < mChannels ||
        inInputFrames > inInput.GetBufferSize() || inOutputFrames > outOutput.GetBufferSize())
        return noxcore::kResultInvalidArgument;

    Feed(inInput, inInputFrames);

    // When this falls short, the store is emptied, so the next frames from the filter are the ones
    // that the silence stands for. That lets Feed take owed frames off the front of new output.
    const auto handed = static_cast<std::uint32_t>(std::min<std::size_t>(mTail - mHead, inOutputFrames));
    for (std::uint32_t channel = 0; channel < mChannels; ++channel)
    {
        std::memcpy(outOutput[channel], StoreAt(channel, mHead), handed * sizeof(float));
        std::fill(outOutput[channel] + handed, outOutput[channel] + inOutputFrames, 0.0f);
    }
    mHead += handed;
    if (mHead == mTail)
        mHead = mTail = 0;
    // Moves on by the whole request, silence included: with 480 asked for and 400 held, 80 zeros
    // go out and 80 frames become owed.
    mNextOutput += inOutputFrames;
    if (handed == inOutputFrames)
        return noxcore::kResultSuccess;
    // Keep the timing: the filter's frames for the silent stretch are dropped when they come.
    mOwedOutputs += inOutputFrames - handed;
    return kResultResamplerShortOfInput;
}

// Frames ahead of the restart boundary count in mNextInput but never reach the filter. Resample
// has already checked the frame and channel counts.
void ResamplerEngine::Feed(const AudioBuffer& inInput, std::uint32_t inFrames)
{
    mNextInput += inFrames;
    const auto skipped = static_cast<std::uint32_t>(std::min<std::int64_t>(mSkipInputs, inFrames));
    mSkipInputs -= skipped;
    std::size_t offset = skipped;
    std::size_t remaining = inFrames - skipped;

    std::array<const float*, kMaxChannels> in{};
    std::array<float*, kMaxChannels> out{};
    for (;;)
    {
        const auto expected =
            static_cast<std::size_t>(CeilDivide(static_cast<__int128>(remaining) * mPeriods.output, mPeriods.input));
        // MakeRoom may move the planes, so the output pointers are taken after it in each pass.
        MakeRoom(expected + mHoldBack + kHoldBackSlack);
        for (std::uint32_t channel = 0; channel < mChannels; ++channel)
        {
            in[channel] = inInput[channel] + offset;
            out[channel] = StoreAt(channel, mTail);
        }
        const std::size_t room = mCapacity - mTail;
        std::size_t used = 0;
        std::size_t made = 0;
        // With no input left the pointer array is still non-null: soxr reads a null input as the
        // end of the stream, which must stay open for the next call.
        const soxr_error_t error = soxr_process(mSoxr.get(), in.data(), remaining, &used, out.data(), room, &made);

        // Frames already handed out as silence are not handed out again.
        const auto dropped = static_cast<std::size_t>(std::min(mOwedOutputs, static_cast<std::int64_t>(made)));
        // Of 100 frames made with 80 owed, frames 80 to 99 move down to the tail and mTail grows
        // by 20.
        if (dropped)
            for (std::uint32_t channel = 0; channel < mChannels; ++channel)
                std::memmove(StoreAt(channel, mTail), StoreAt(channel, mTail + dropped),
                             (made - dropped) * sizeof(float));
        mOwedOutputs -= static_cast<std::int64_t>(dropped);
        mTail += made - dropped;
        offset += used;
        remaining -= used;

        // A pass that neither takes nor gives anything would repeat for ever, so it ends the loop
        // as an error does.
        if (error || (!used && !made))
            break;
        // A full store may leave output behind in the filter: ask again until it has no more.
        if (!remaining && made < room)
            break;
    }
}

// Slides the held frames to the front first and grows only if that is not enough. With mHead 300,
// mTail 500 and capacity 1000, a request for 900 keeps 200 frames, needs 1100 and allocates 2000
// per channel. Pointers taken from StoreAt earlier may no longer hold.
void ResamplerEngine::MakeRoom(std::size_t inFrames)
{
    if (mTail + inFrames <= mCapacity)
        return;
    if (mHead && mTail > mHead)
    {
        for (std::uint32_t channel = 0; channel < mChannels; ++channel)
            std::memmove(StoreAt(channel, 0), StoreAt(channel, mHead), (mTail - mHead) * sizeof(float));
    }
    mTail -= mHead;
    mHead = 0;
    if (mTail + inFrames <= mCapacity)
        return;
    const std::size_t capacity = std::max(mTail + inFrames, 2 * mCapacity);
    std::vector<float> store(capacity * mChannels);
    if (mTail)
        for (std::uint32_t channel = 0; channel < mChannels; ++channel)
            std::memcpy(store.data() + channel * capacity, StoreAt(channel, 0), mTail * sizeof(float));
    mStore = std::move(store);
    // Changed last, because StoreAt finds a plane by mCapacity and the copy out of the old store
    // needs the old value.
    mCapacity = capacity;
}
} // namespace AR::detail
