#include "AudioRenderer/AudioResampler.h"

#include "AudioRenderer/ResamplerEngine.h"
#include "Core/RecursiveMutex.h"

#include <soxr.h>

namespace AR
{
namespace
{
using detail::RatePeriods;
using detail::ResamplerEngine;
using noxcore::threads::RecursiveMutex;
using noxcore::threads::RecursiveMutexLock;
using noxmediatypes::FrameRate;
using noxmediatypes::RenderQuality;

/// Specialized resamplers serve playback and peaks of whole media: always the high-quality filter.
constexpr ResamplerEngine::Filter kSpecializedFilter{SOXR_HQ, 0};

/// The longest priming of a specialized pair: half of a 65,536-frame block, so that a block read that steps back
/// by the latency never reaches before the start of the stream unless it is the first block.
constexpr std::int64_t kMaxSpecializedPriming = 32768;

ResamplerEngine::Filter FilterFor(RenderQuality inQuality)
{
    using namespace noxmediatypes;
    if (inQuality == kRenderQuality_Unspecified)
        return {SOXR_HQ, 0};
    if (inQuality <= kRenderQuality_Draft)
        return {SOXR_LQ, 0};
    if (inQuality == kRenderQuality_Low)
        return {SOXR_MQ, 0};
    if (inQuality < kRenderQuality_Maximum)
        return {SOXR_HQ, 0};
    return {SOXR_VHQ, 0};
}

/// Priming covers the filter's reach and the way to the next common period boundary, in whole periods, so that
/// the latency (the same span in input frames) is a whole number of input frames too.
std::int64_t PrimingPeriods(const RatePeriods& inPeriods)
{
    const std::int64_t reach = ResamplerEngine::HoldBackOf(inPeriods, kSpecializedFilter) + inPeriods.output;
    return (reach + inPeriods.output - 1) / inPeriods.output;
}

class StreamingResampler final : public ZEP::Object<StreamingResampler, IAudioResampler>
{
public:
    explicit StreamingResampler(RenderQuality inQuality) : mFilter(FilterFor(inQuality)) {}

    Result Initialize(FrameRate inInputRate, FrameRate inOutputRate, std::uint32_t inChannels,
                      bool inDoublePrecision) override
    {
        RecursiveMutexLock lock(mMutex, "AudioResampler::Initialize");
        ResamplerEngine::Filter filter = mFilter;
        if (inDoublePrecision)
            filter.flags |= SOXR_DOUBLE_PRECISION;
        return mEngine.Open(inInputRate, inOutputRate, inChannels, filter);
    }

    std::uint32_t GetInputFrameCount(std::uint32_t inOutputFrames) override
    {
        RecursiveMutexLock lock(mMutex, "AudioResampler::GetInputFrameCount");
        return mEngine.GetInputFrameCount(inOutputFrames);
    }

    Result Resample(AudioBuffer& inInput, AudioBuffer& outOutput, std::uint32_t inInputFrames,
                    std::uint32_t inOutputFrames) override
    {
        RecursiveMutexLock lock(mMutex, "AudioResampler::Resample");
        return mEngine.Resample(inInput, outOutput, inInputFrames, inOutputFrames);
    }

private:
    const ResamplerEngine::Filter mFilter;
    RecursiveMutex mMutex;
    ResamplerEngine mEngine; // guarded by mMutex
};

class SpecializedResampler final : public ZEP::Object<SpecializedResampler, IAudioResamplerSpecialized>
{
public:
    /// Opens the stream; IsOpen() tells whether it worked.
    SpecializedResampler(FrameRate inFromRate, FrameRate inToRate, std::uint32_t inChannels)
    {
        if (noxcore::Failed(mEngine.Open(inFromRate, inToRate, inChannels, kSpecializedFilter)))
            return;
        const RatePeriods& periods = mEngine.GetPeriods();
        const std::int64_t primingPeriods = PrimingPeriods(periods);
        mPrimingFrames = static_cast<std::uint32_t>(primingPeriods * periods.output);
        mLatency = static_cast<std::uint32_t>(primingPeriods * periods.input);
    }

    bool IsOpen() const { return mEngine.IsOpen(); }

    void SetOutputPosition(std::int64_t inOutputFrame) override
    {
        RecursiveMutexLock lock(mMutex, "AudioResamplerSpecialized::SetOutputPosition");
        mEngine.Restart(inOutputFrame);
    }

    std::uint32_t GetPrimingFrameCount() override { return mPrimingFrames; }
    std::uint32_t GetLatency() override { return mLatency; }

    std::uint32_t GetInputFrameCount(std::uint32_t inOutputFrames) override
    {
        RecursiveMutexLock lock(mMutex, "AudioResamplerSpecialized::GetInputFrameCount");
        return mEngine.GetInputFrameCount(inOutputFrames);
    }

    Result Resample(AudioBuffer& inInput, AudioBuffer& outOutput, std::uint32_t inInputFrames,
                    std::uint32_t inOutputFrames) override
    {
        RecursiveMutexLock lock(mMutex, "AudioResamplerSpecialized::Resample");
        return mEngine.Resample(inInput, outOutput, inInputFrames, inOutputFrames);
    }

private:
    std::uint32_t mPrimingFrames = 0; // set at construction
    std::uint32_t mLatency = 0;       // set at construction
    RecursiveMutex mMutex;
    ResamplerEngine mEngine; // guarded by mMutex
};
} // namespace

ZEP::InterfaceRef<IAudioResampler> AudioResamplerFactory::CreateAudioResampler(RenderQuality inQuality)
{
    return ZEP::MakeObject<StreamingResampler>(inQuality);
}

bool AudioResamplerFactory::IsSpecializedResamplerAvailable(FrameRate inFromRate, FrameRate inToRate)
{
    const RatePeriods periods = detail::ReducePeriods(inFromRate, inToRate);
    if (!periods.input || periods.input > kMaxSpecializedPeriod || periods.output > kMaxSpecializedPeriod)
        return false;
    return PrimingPeriods(periods) * periods.output <= kMaxSpecializedPriming;
}

ZEP::InterfaceRef<IAudioResamplerSpecialized> AudioResamplerFactory::CreateSpecializedResampler(
    FrameRate inFromRate, FrameRate inToRate, std::uint32_t inChannels)
{
    if (!IsSpecializedResamplerAvailable(inFromRate, inToRate))
        return {};
    auto created = ZEP::MakeObject<SpecializedResampler>(inFromRate, inToRate, inChannels);
    if (!created->IsOpen())
        return {};
    return created;
}
} // namespace AR
