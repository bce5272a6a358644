/*
 * Holds the state that a waveform's filler and its reader share: the peaks lie in plain vectors
 * without a lock, and an atomic count tells the reader how many of them are finished.
 */
#include "AudioRenderer/AudioWaveformBuffer.h"

#include <atomic>

namespace AR
{
namespace
{
std::atomic<std::uint32_t> sNextBufferID{0};

class AudioWaveformBuffer final : public ZEP::Object<AudioWaveformBuffer, IAudioWaveformBuffer>
{
public:
    // Records only the wanted count and allocates no peaks: after a call with 1200, GetPeakCount
    // is 1200 while GetNumChannels is 0 until the filler shapes the vectors.
    explicit AudioWaveformBuffer(std::uint64_t inPeakCount) : mPeakCount(inPeakCount) {}

    noxcore::utility::ImmutableString GetStation() override { return mStation; }
    std::uint32_t GetID() override { return mID; }
    std::uint32_t GetNumChannels() override { return static_cast<std::uint32_t>(mChannelPeaks.size()); }
    std::uint64_t GetPeakCount() override { return mPeakCount; }
    std::uint32_t GetValidPeakCount() override { return mValidPeakCount.load(std::memory_order_acquire); }
    std::vector<AudioChannelPeaks>& GetChannelPeaks() override { return mChannelPeaks; }
    bool IsSummarized() override { return mSummarized.load(); }
    bool IsPending() override { return mPending.load(); }
    void SetPending(bool inPending) override { mPending.store(inPending); }
    void SetSummarized() override { mSummarized.store(true); }
    bool IsStillRequested() override { return mStillRequested.load(); }
    void SetValidPeakCount(std::uint32_t inCount) override
    {
        // Pairs with the acquire load in GetValidPeakCount: a reader that sees this count also
        // sees the peaks written before it. A relaxed store could show the count first.
        mValidPeakCount.store(inCount, std::memory_order_release);
    }
    void SetStation(const noxcore::utility::ImmutableString& inStation) override { mStation = inStation; }
    // One way: no member sets the flag back to true, so a buffer given up stays so.
    void StopRequesting() override { mStillRequested.store(false); }

private:
    const std::uint64_t mPeakCount;
    // Incremented before use, so the first buffer gets 1; the atomic step keeps buffers made on
    // different threads from sharing a number.
    const std::uint32_t mID = ++sNextBufferID;
    noxcore::utility::ImmutableString mStation; // set before the buffer is shared
    std::vector<AudioChannelPeaks> mChannelPeaks;
    std::atomic<std::uint32_t> mValidPeakCount{0};
    std::atomic<bool> mSummarized{false};
    std::atomic<bool> mPending{false};
    std::atomic<bool> mStillRequested{true};
};
} // namespace

ZEP::InterfaceRef<IAudioWaveformBuffer> CreateAudioWaveformBuffer(std::uint64_t inPeakCount)
{
    return ZEP::MakeObject<AudioWaveformBuffer>(inPeakCount);
}
} // namespace AR
