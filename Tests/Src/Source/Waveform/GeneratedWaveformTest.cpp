// Waveforms of generated audio read through the waveform queue's prefetches: a point that spans more audio than
// one prefetch brings is still built, prefetch after prefetch, and holds the extremes of every frame.
#include "AudioRenderer/AsyncAudioSource.h"
#include "AudioRenderer/AudioSource.h"
#include "AudioRenderer/AudioWaveform.h"
#include "IntakeHub/IntakeHub.h"
#include "ML/Inc/Importer/AudioWaveform.h"
#include "MediaFramework/ISource.h"
#include "MediaTypes/FrameRate.h"
#include "Support/Environment.h"
#include "Support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <set>

namespace
{
using noxmediatypes::TickTime;

constexpr noxmediatypes::FrameRate kRate = noxmediatypes::kFrameRate_Audio48000;
constexpr std::int64_t kBlockFrames = 65536;

/// Two channels computed from the frame number: a slow tone on the left with one peak near the end, a level below
/// zero on the right with one dip near the start. Reads answer only what was prefetched, block by block, as the
/// library's generated sources do.
class GeneratedAudio final : public ZEP::Object<GeneratedAudio, AR::IAudioSource, AR::IAsyncAudioSource, MF::ISource>
{
public:
    explicit GeneratedAudio(std::int64_t inFrames) : mFrames(inFrames) {}

    std::int64_t Frames() const { return mFrames; }
    float Sample(std::uint32_t inChannel, std::int64_t inFrame) const
    {
        if (inChannel == 0)
            return inFrame == mFrames - 100 ? 0.9f : 0.25f * std::sin(static_cast<float>(inFrame % 4800) * 0.0013f);
        return inFrame == 777 ? -0.7f : -0.1f;
    }

    // AR::IAudioSource
    void GetFrameRate(noxmediatypes::FrameRate& outRate) override { outRate = kRate; }
    std::uint32_t GetChannelType() override { return 1; } // stereo
    std::uint64_t GetNumChannels() override { return 2; }
    void GetChannelLayout(noxmediatypes::AudioChannelLayout& outLayout) override { outLayout.clear(); }
    std::uint32_t GetSampleType() override { return 0; }
    noxcore::Result GetAudio(const MF::BinaryData&, AR::AudioBuffer& ioBuffer, const TickTime& inStart, bool) override
    {
        Fill(ioBuffer, TickTime::ToFrame64(inStart, kRate));
        return 0;
    }

    // AR::IAsyncAudioSource
    void PrefetchAudio(const TickTime& inStart, std::uint32_t inFrames) override
    {
        const std::int64_t first = TickTime::ToFrame64(inStart, kRate);
        const std::lock_guard lock(mMutex);
        for (std::int64_t block = first / kBlockFrames; block <= (first + inFrames - 1) / kBlockFrames; ++block)
            mPrefetched.insert(block);
    }
    noxcore::Result GetPrefetchedAudioRealTime(const TickTime& inStart, AR::AudioBuffer& ioBuffer) override
    {
        return GetPrefetchedAudio(inStart, ioBuffer);
    }
    noxcore::Result GetPrefetchedAudio(const TickTime& inStart, AR::AudioBuffer& ioBuffer) override
    {
        const std::int64_t first = TickTime::ToFrame64(inStart, kRate);
        {
            const std::lock_guard lock(mMutex);
            for (std::int64_t block = first / kBlockFrames;
                 block <= (first + ioBuffer.GetBufferSize() - 1) / kBlockFrames; ++block)
                if (!mPrefetched.contains(block))
                {
                    ioBuffer.Zero();
                    return noxcore::MakeResult(0xA007012F); // a dropout
                }
        }
        Fill(ioBuffer, first);
        return 0;
    }

    // MF::ISource
    void GetDuration(TickTime& outDuration) override { outDuration = TickTime::FromFrames(mFrames, kRate); }
    void GetDurationType(std::uint32_t& outType) override { outType = MF::kDurationType_Fixed; }

private:
    void Fill(AR::AudioBuffer& ioBuffer, std::int64_t inFirst) const
    {
        for (std::uint32_t channel = 0; channel < ioBuffer.GetNumChannels(); ++channel)
            for (std::uint32_t frame = 0; frame < ioBuffer.GetBufferSize(); ++frame)
                ioBuffer[channel][frame] = inFirst + frame < mFrames ? Sample(channel, inFirst + frame) : 0.0f;
    }

    const std::int64_t mFrames;
    std::mutex mMutex;
    std::set<std::int64_t> mPrefetched; // guarded by mMutex: blocks
};

std::int16_t PeakValue(float inSample)
{
    const double product = inSample * 32767.0f;
    return static_cast<std::int16_t>(product < 0.0 ? product - 0.5 : product + 0.5);
}

class GeneratedWaveformTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static const TestSupport::ScratchFolder sHome("generated-waveform-home");
        TestSupport::SetEnvironment("INTAKEHUB_HOME", sHome.Path().string());
        ASSERT_EQ(IntakeHub::Initialize(), 0);
    }
    static void TearDownTestSuite() { IntakeHub::Shutdown(); }
};

TEST_F(GeneratedWaveformTest, OnePointOverMinutesOfAudioIsBuiltAcrossManyPrefetchesAndHoldsEveryFrame)
{
    // Four minutes: under the length from which generated audio is reduced from its own peaks, so every frame is
    // read, and far more than one prefetch brings.
    const auto audio = ZEP::MakeObject<GeneratedAudio>(std::int64_t{240} * 48000);
    const ZEP::InterfaceRef<AR::IAudioWaveformGenerator> generator(
        ML::AudioWaveform::CreateSynthetic(ZEP::InterfaceRef<AR::IAudioSource>(audio)));
    const auto buffer = generator->CreateBuffer(1, {});
    const auto done = AR::CreateAudioWaveformGateHolder();
    generator->RequestWaveformWithGate({}, TickTime::FromFrames(audio->Frames(), kRate), buffer, done, false);
    ASSERT_TRUE(done->GetGate().PassThrough(120000));
    ASSERT_EQ(buffer->GetValidPeakCount(), 1u);

    for (std::uint32_t channel = 0; channel < 2; ++channel)
    {
        float largest = -1.0f;
        float smallest = 1.0f;
        for (std::int64_t frame = 0; frame < audio->Frames(); ++frame)
        {
            largest = std::max(largest, audio->Sample(channel, frame));
            smallest = std::min(smallest, audio->Sample(channel, frame));
        }
        const AR::AudioPeak peak = buffer->GetChannelPeaks()[channel][0];
        EXPECT_EQ(peak.mMaximum, PeakValue(largest)) << "channel " << channel;
        EXPECT_EQ(peak.mMinimum, PeakValue(smallest)) << "channel " << channel;
    }
}
} // namespace
