#pragma once
// Sample-rate conversion of planar float audio.
//
// Two resamplers, both without added delay: output frame k stands at the time k / output rate, computed from the
// input frames around the time it stands for.
//
// - IAudioResampler streams: it starts at frame 0 of both sides and goes on from call to call. Asked how many input
//   frames n output frames need (GetInputFrameCount), it takes exactly those and gives exactly n frames back. The
//   filter holds back about a thousand frames; the resampler reads that far ahead on its first call and keeps the
//   surplus of every call for the next, so that no call comes up short.
//
//       resampler->Initialize(kFrameRate_Audio48000, kFrameRate_Audio44100, 2, false);
//       const std::uint32_t need = resampler->GetInputFrameCount(512);
//       ... read need frames into input ...
//       resampler->Resample(input, output, need, 512);
//
// - IAudioResamplerSpecialized serves reads of separate blocks. Before a block, the caller steps back GetLatency()
//   input frames, tells the resampler the output frame that the time it stepped back to falls in
//   (SetOutputPosition), reads input from there, and first resamples GetPrimingFrameCount() frames that it throws
//   away; the frames that follow are those a single pass over the whole stream would give, so that blocks read
//   apart join without a click. A read from the start of the stream needs no priming. The latency is a whole
//   number of the two rates' common periods, so the time stepped back to is a frame boundary of both rates.
//
// Resample keeps within the buffers it is given: more frames than a buffer holds, or fewer channels than the
// resampler converts, is refused with kResultInvalidArgument and changes nothing.
//
// Threads: each resampler has a lock, held by every operation, so a resampler may be handed between threads; a
// caller that asks GetInputFrameCount and then calls Resample must not let another thread come in between.
#include "AudioRenderer/AudioBuffer.h"
#include "Core/Export.h"
#include "Core/Result.h"
#include "Foundation/Object.h"
#include "MediaTypes/FrameRate.h"
#include "MediaTypes/VideoFrameTypes.h"

#include <cstdint>

namespace AR
{
using noxcore::Result;

// Failures of the audio renderer library (the 0xA013xxxx family).
constexpr Result kResultResamplerNotReady = noxcore::MakeResult(0xA0130001);     // not initialised, or failed to
constexpr Result kResultUnsupportedRates = noxcore::MakeResult(0xA0130002);      // no conversion between the rates
constexpr Result kResultResamplerShortOfInput = noxcore::MakeResult(0xA0130003); // fewer input frames than asked
                                                                                 // for; the missing output is silent

/// A streaming resampler from one rate to another.
struct IAudioResampler : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IAudioResampler, ZEP::ZEPUnknown, "{6E0B3C52-7A1D-4F8E-9B25-3C4D1A6F0E87}")

    /// Sets the rates and the channel count (1 to kMaxChannels) and starts a new stream. inDoublePrecision makes
    /// the filter compute in double precision (slower; for masters). Rates that are no rate, or a channel count out
    /// of range, give kResultInvalidArgument.
    virtual Result Initialize(noxmediatypes::FrameRate inInputRate, noxmediatypes::FrameRate inOutputRate,
                              std::uint32_t inChannels, bool inDoublePrecision) = 0;
    /// The input frames that make the next inOutputFrames output frames. 0 before Initialize.
    virtual std::uint32_t GetInputFrameCount(std::uint32_t inOutputFrames) = 0;
    /// Takes inInputFrames frames from the start of inInput and writes inOutputFrames frames to the start of
    /// outOutput. With fewer input frames than GetInputFrameCount asked for, the frames that could not be made are
    /// silent and the answer is kResultResamplerShortOfInput; the stream keeps its timing.
    virtual Result Resample(AudioBuffer& inInput, AudioBuffer& outOutput, std::uint32_t inInputFrames,
                            std::uint32_t inOutputFrames) = 0;
};

/// A resampler for one pair of rates whose blocks can be read anywhere in a stream (see the top of this header).
struct IAudioResamplerSpecialized : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IAudioResamplerSpecialized, ZEP::ZEPUnknown, "{2C7F9A14-5B3E-4D60-8E1F-A9B2C3D40517}")

    /// Starts over at an output frame (negative counts as 0): the next input frame given is the input frame that
    /// contains that output frame's time.
    virtual void SetOutputPosition(std::int64_t inOutputFrame) = 0;
    /// The output frames to make and throw away after stepping back by the latency.
    virtual std::uint32_t GetPrimingFrameCount() = 0;
    /// How far, in input frames, a read steps back before a block that does not start the stream.
    virtual std::uint32_t GetLatency() = 0;
    /// As IAudioResampler::GetInputFrameCount.
    virtual std::uint32_t GetInputFrameCount(std::uint32_t inOutputFrames) = 0;
    /// As IAudioResampler::Resample.
    virtual Result Resample(AudioBuffer& inInput, AudioBuffer& outOutput, std::uint32_t inInputFrames,
                            std::uint32_t inOutputFrames) = 0;
};

/// Makes the resamplers.
class NOX_PLATFORM_API AudioResamplerFactory
{
public:
    /// A streaming resampler of the given quality, to be initialised. Draft quality and below is the cheapest
    /// filter; high quality keeps noise and distortion more than 100 dB below the signal.
    static ZEP::InterfaceRef<IAudioResampler> CreateAudioResampler(noxmediatypes::RenderQuality inQuality);

    /// Whether a specialized resampler converts between the rates: both are rates, their common period is at most
    /// kMaxSpecializedPeriod frames on either side, and the priming stays within half a 65,536-frame block, so
    /// that stepping back before any block but the first stays inside the stream. The first answer for a new
    /// pair measures the filter (a few milliseconds); later answers are at once.
    static bool IsSpecializedResamplerAvailable(noxmediatypes::FrameRate inFromRate, noxmediatypes::FrameRate inToRate);
    /// A high-quality specialized resampler, positioned at the start of the stream; empty when the rates are not
    /// available or the channel count is not 1 to kMaxChannels.
    static ZEP::InterfaceRef<IAudioResamplerSpecialized> CreateSpecializedResampler(noxmediatypes::FrameRate inFromRate,
                                                                                    noxmediatypes::FrameRate inToRate,
                                                                                    std::uint32_t inChannels);

    /// The longest common period of a specialized pair, in frames of either rate (44.1 and 48 kHz: 147 and 160).
    static constexpr std::int64_t kMaxSpecializedPeriod = 4096;
};
} // namespace AR
