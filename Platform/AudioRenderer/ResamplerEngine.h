#pragma once
// The conversion under both resamplers of AudioResampler.h: a libsoxr stream with exact frame accounting.
//
// Frames are counted on one time line for both rates: input frame n stands at n / input rate, output frame k at
// k / output rate. The rates are reduced to their common period: every mInputPeriod input frames last exactly as
// long as mOutputPeriod output frames. The filter gives output that is aligned in time but held back, so the
// engine feeds a measured lookahead of input beyond what the requested output needs and keeps what comes out
// early in a first-in, first-out store for the next call.
//
// Not thread-safe: its owner locks.
#include "AudioRenderer/AudioBuffer.h"
#include "Core/Result.h"
#include "MediaTypes/FrameRate.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct soxr;

namespace AR::detail
{
using noxcore::Result;

/// A rate pair reduced to its common period; empty (zero periods) when either is no rate.
struct RatePeriods
{
    std::int64_t input = 0;
    std::int64_t output = 0;
};
RatePeriods ReducePeriods(noxmediatypes::FrameRate inInputRate, noxmediatypes::FrameRate inOutputRate);

class ResamplerEngine
{
public:
    /// The filter of libsoxr to use: one of its quality recipes and quality flags.
    struct Filter
    {
        unsigned long recipe = 0;
        unsigned long flags = 0;
    };

    /// The most output frames the filter holds back for a rate pair, with a margin. Measured once per pair and
    /// filter in a process; any thread.
    static std::uint32_t HoldBackOf(const RatePeriods& inPeriods, Filter inFilter);

    ResamplerEngine();
    ~ResamplerEngine();
    ResamplerEngine(const ResamplerEngine&) = delete;
    ResamplerEngine& operator=(const ResamplerEngine&) = delete;

    /// Sets up a stream at frame 0 of both rates; on failure the engine is closed.
    Result Open(noxmediatypes::FrameRate inInputRate, noxmediatypes::FrameRate inOutputRate, std::uint32_t inChannels,
                Filter inFilter);
    bool IsOpen() const { return mSoxr != nullptr; }

    /// Starts over at an output frame: the next input frame given is the one that contains its time. Output
    /// before the first common period boundary at or after it is silent (callers prime past it).
    void Restart(std::int64_t inOutputFrame);

    std::uint32_t GetInputFrameCount(std::uint32_t inOutputFrames) const;
    Result Resample(const AudioBuffer& inInput, AudioBuffer& outOutput, std::uint32_t inInputFrames,
                    std::uint32_t inOutputFrames);

    const RatePeriods& GetPeriods() const { return mPeriods; }
    /// The most output frames the filter was seen to hold back, with a margin.
    std::uint32_t GetHoldBack() const { return mHoldBack; }

private:
    struct SoxrDelete
    {
        void operator()(soxr* inSoxr) const;
    };

    /// Input frames that stand before output frame inOutputFrame.
    std::int64_t InputsBefore(std::int64_t inOutputFrame) const;
    void Feed(const AudioBuffer& inInput, std::uint32_t inFrames);
    /// Room for inFrames more frames at the tail of the store; allocates only when it has never held that many.
    void MakeRoom(std::size_t inFrames);
    float* StoreAt(std::uint32_t inChannel, std::size_t inFrame)
    {
        return mStore.data() + inChannel * mCapacity + inFrame;
    }

    std::unique_ptr<soxr, SoxrDelete> mSoxr;
    std::uint32_t mChannels = 0;
    RatePeriods mPeriods;
    std::uint32_t mHoldBack = 0;   // output frames
    std::uint32_t mLookahead = 0;  // input frames fed beyond what the output asked for needs
    std::int64_t mNextInput = 0;   // input frame of the next frame given
    std::int64_t mNextOutput = 0;  // output frame of the next frame handed out
    std::int64_t mSkipInputs = 0;  // given input frames to drop before the filter restarts on a period boundary
    std::int64_t mOwedOutputs = 0; // filter output to drop: frames already handed out as silence when short of input

    std::vector<float> mStore; // planar: mChannels planes of mCapacity frames
    std::size_t mCapacity = 0;
    std::size_t mHead = 0; // first frame held
    std::size_t mTail = 0; // one past the last frame held
};
} // namespace AR::detail
