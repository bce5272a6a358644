// Waveforms of a real file through the whole library: ffmpeg makes a stereo clip, the FFmpeg plug-in opens it, the
// library conforms it, and its waveform is asked for at resolutions from one point for the whole clip to two for
// each sample. Every point is checked against the extremes of ffmpeg's own float decode of the clip over the span
// that the point stands for, so that expected values never come from the code under test.
#include "AudioRenderer/AudioSource.h"
#include "AudioRenderer/AudioSourceFile.h"
#include "AudioRenderer/AudioWaveform.h"
#include "AudioRenderer/AudioWaveformMessages.h"
#include "IntakeHub/IntakeHub.h"
#include "ML/Inc/Importer/AudioSourceImpl.h"
#include "ML/Inc/Importer/AudioWaveform.h"
#include "ML/Inc/Importer/FileImporter.h"
#include "ML/Inc/Importer/ImporterFactory.h"
#include "MediaFramework/MediaManager.h"
#include "MediaFramework/MediaType.h"
#include "Messaging/Listener.h"
#include "Messaging/StationRegistry.h"
#include "Messaging/StationUtils.h"
#include "Support/Environment.h"
#include "Support/ScratchFolder.h"
#include "Support/Shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using noxmediatypes::FrameRate;
using noxmediatypes::TickTime;
using TestSupport::RunQuietly;

constexpr FrameRate kRate48k = FrameRate::FromFramesPerSecond(48000);
constexpr std::int64_t kClipFrames = 120000; // 2.5 seconds
constexpr std::int64_t kFramesPerEntry = 256;
constexpr std::int32_t kWaitMs = 20000;
const noxcore::utility::ImmutableString kStation(u"Test.WaveformStation");

/// Planar samples, a vector per channel.
using Signal = std::vector<std::vector<float>>;

/// The peak value of a sample as the display stores it: full scale 32767, rounded half away from zero.
std::int16_t PeakValue(float inSample)
{
    const float clamped = std::clamp(inSample, -1.0f, 1.0f);
    return static_cast<std::int16_t>(std::lround(static_cast<double>(clamped * 32767.0f)));
}

/// The expected peak of frames [inFirst, inLast] of a channel.
AR::AudioPeak ExtremesOf(const std::vector<float>& inSamples, std::int64_t inFirst, std::int64_t inLast)
{
    const auto from = inSamples.begin() + inFirst;
    const auto to = inSamples.begin() + inLast + 1;
    return {PeakValue(*std::max_element(from, to)), PeakValue(*std::min_element(from, to))};
}

/// Point g of n over the whole clip stands for the source frames [g x F / n, (g + 1) x F / n) and holds every frame
/// (or, from a whole peak-file entry per point on, every 256-frame entry) that this span touches.
std::pair<std::int64_t, std::int64_t> FramesOfPoint(std::int64_t inPoint, std::int64_t inPoints, std::int64_t inFrames)
{
    const bool byEntries = inFrames / inPoints >= kFramesPerEntry;
    const std::int64_t unit = byEntries ? kFramesPerEntry : 1;
    const auto start = static_cast<__int128>(inPoint) * inFrames;
    const auto end = start + inFrames;
    const __int128 per = static_cast<__int128>(inPoints) * unit;
    const auto first = static_cast<std::int64_t>(start / per);
    const auto last = std::max(first, static_cast<std::int64_t>((end + per - 1) / per - 1));
    return {first * unit, std::min(inFrames - 1, (last + 1) * unit - 1)};
}

/// Collects the buffer identifiers of the waveform updates that reach the test's station.
class UpdateListener final : public ZEP::Listener
{
public:
    UpdateListener() { ZEP::StationUtils::AddListener(kStation, this); }
    ~UpdateListener() override { StopListening(); }
    void HandleMessage(const ZEP::Message& inMessage) override
    {
        if (const auto* update = ZEP::MessageCast<AR::AudioWaveformUpdate>(inMessage))
            mUpdates.push_back(update->mBufferID);
    }
    std::size_t CountFor(std::uint32_t inBuffer)
    {
        ZEP::StationUtils::FlushPostedMessagesOnUIThread();
        return static_cast<std::size_t>(std::count(mUpdates.begin(), mUpdates.end(), inBuffer));
    }

private:
    std::vector<std::uint32_t> mUpdates;
};

class WaveformTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static const TestSupport::ScratchFolder sHome("waveform-home");
        TestSupport::SetEnvironment("INTAKEHUB_HOME", sHome.Path().string());
        ASSERT_EQ(IntakeHub::Initialize(), 0);
        ZEP::StationRegistry::RegisterStation(kStation);
    }
    static void TearDownTestSuite() { IntakeHub::Shutdown(); }

    void SetUp() override
    {
        if (!fs::exists(INTAKEHUB_PLUGIN_DIR "/FFmpegImporter.so") || !RunQuietly("command -v ffmpeg"))
            GTEST_SKIP() << "needs the FFmpeg plug-in and the ffmpeg tool";
    }

    /// A stereo clip at 48 kHz whose channels differ: a loud tone with noise on the left, a quiet low tone below
    /// zero on the right, with one sample above full scale. Decoded by ffmpeg into outSamples.
    std::string MakeClip(const std::string& inName, std::int64_t inFrames, Signal& outSamples)
    {
        const std::string clip = mFolder.Prefix() + inName + ".wav";
        const std::string raw = mFolder.Prefix() + inName + ".raw";
        const std::string seconds = std::to_string(static_cast<double>(inFrames) / 48000.0);
        EXPECT_TRUE(RunQuietly("ffmpeg -nostdin -y -f lavfi -i \"aevalsrc=0.8*sin(2*PI*440*t)+0.15*random(0)+"
                               "0.5*eq(n\\,7001)|0.3*sin(2*PI*97*t)-0.2:s=48000:d=" +
                               seconds + "\" -c:a pcm_f32le '" + clip + "'"));
        EXPECT_TRUE(RunQuietly("ffmpeg -nostdin -y -i '" + clip + "' -f f32le -c:a pcm_f32le '" + raw + "'"));
        std::ifstream input(raw, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
        std::vector<float> interleaved(bytes.size() / sizeof(float));
        std::memcpy(interleaved.data(), bytes.data(), interleaved.size() * sizeof(float));
        outSamples.assign(2, {});
        for (std::size_t frame = 0; frame + 1 < interleaved.size(); frame += 2)
        {
            outSamples[0].push_back(interleaved[frame]);
            outSamples[1].push_back(interleaved[frame + 1]);
        }
        EXPECT_EQ(static_cast<std::int64_t>(outSamples[0].size()), inFrames);
        return clip;
    }

    /// The conformed source of the clip's audio at 48 kHz, not yet conformed.
    ZEP::InterfaceRef<ML::AudioSourceImpl> ConformedSource(const std::string& inClip)
    {
        ZEP::InterfaceRef<BE::IMediaInfo> media;
        bool oneGroup = false;
        MF::BinaryData settings;
        BE::DependencyMap information;
        EXPECT_GE(ML::ImporterFactory::GetInstance()->CreateMediaInfo(
                      noxcore::utility::UTF8to16(inClip), noxmediatypes::kFrameRate_Zero,
                      noxmediatypes::kFrameRate_Zero, {}, {}, false, oneGroup, media, settings, information, true,
                      false),
                  0);
        const ZEP::InterfaceRef<ML::FileImporter> importer(media);
        ZEP::InterfaceRef<MF::ISource> stream;
        EXPECT_GE(importer->CreateSourceForStream(MF::kMediaType_Audio, 0, {}, kRate48k, {}, stream), 0);
        mImporters.push_back(media);
        return ZEP::InterfaceRef<ML::AudioSourceImpl>(stream);
    }

    static ZEP::InterfaceRef<AR::IAudioWaveform> WaveformOf(const ZEP::InterfaceRef<ML::AudioSourceImpl>& inSource)
    {
        ZEP::InterfaceRef<AR::IAudioWaveform> waveform;
        inSource->GetAudioWaveform(waveform);
        return waveform;
    }

    /// Asks for inPoints points over source frames [0, inFrames) (shown inSpeed times as fast) and waits until the
    /// request has ended.
    static ZEP::InterfaceRef<AR::IAudioWaveformBuffer> Request(AR::IAudioWaveformGenerator& inGenerator,
                                                               std::int64_t inPoints, std::int64_t inFrames,
                                                               double inSpeed = 1.0)
    {
        const auto buffer = inGenerator.CreateBuffer(static_cast<std::uint64_t>(inPoints), kStation);
        const auto gate = AR::CreateAudioWaveformGateHolder();
        const auto end = TickTime(static_cast<std::int64_t>(
            static_cast<double>(TickTime::FromFrames(inFrames, kRate48k).GetTicks()) / inSpeed));
        inGenerator.RequestWaveformWithGate(noxmediatypes::kTime_Zero, end, buffer, gate, false);
        EXPECT_TRUE(gate->GetGate().PassThrough(kWaitMs));
        return buffer;
    }

    /// Every delivered point of every channel vector against the decode; inChannels names the source channel of
    /// each vector. Stops at the first few differences so that a fault reads plainly.
    static void ExpectPeaks(AR::IAudioWaveformBuffer& inBuffer, const Signal& inSamples, std::int64_t inPoints,
                            std::int64_t inFrames, const std::vector<std::size_t>& inChannels,
                            const std::string& inWhat)
    {
        ASSERT_EQ(inBuffer.GetChannelPeaks().size(), inChannels.size()) << inWhat;
        int shown = 0;
        for (std::size_t vector = 0; vector < inChannels.size(); ++vector)
            for (std::int64_t point = 0; point < inBuffer.GetValidPeakCount() && shown < 3; ++point)
            {
                const auto [first, last] = FramesOfPoint(point, inPoints, inFrames);
                const AR::AudioPeak expected = ExtremesOf(inSamples[inChannels[vector]], first, last);
                const AR::AudioPeak got = inBuffer.GetChannelPeaks()[vector][static_cast<std::size_t>(point)];
                if (got.mMaximum != expected.mMaximum || got.mMinimum != expected.mMinimum)
                {
                    ++shown;
                    ADD_FAILURE() << inWhat << ": channel " << inChannels[vector] << " point " << point << " (frames "
                                  << first << " to " << last << ") is {" << got.mMaximum << ", " << got.mMinimum
                                  << "}, the decode says {" << expected.mMaximum << ", " << expected.mMinimum << "}";
                }
            }
    }

    TestSupport::ScratchFolder mFolder{"waveform"};
    std::vector<ZEP::InterfaceRef<BE::IMediaInfo>> mImporters; // kept open for the test
};

TEST_F(WaveformTest, EveryPointOfEveryChannelHoldsTheExtremesOfItsSpanFromOnePointToTwoPerSample)
{
    Signal samples;
    const auto source = ConformedSource(MakeClip("resolutions", kClipFrames, samples));
    ASSERT_TRUE(source);
    ASSERT_EQ(ZEP::InterfaceRef<AR::IAudioSourceFile>(source)->ProcessNow({}, {}), 0);
    // Nothing cached: the zoomed-in requests need the audio read in first, which the waveform queue sees to.
    MF::GetMediaManager()->SetBudget(0);
    MF::GetMediaManager()->SetBudget(MF::kMediaManagerDefaultBudgetBytes);

    struct Case
    {
        std::int64_t points;
        double speed;
        const char* route;
    };
    const Case cases[] = {
        {1, 1.0, "one point for the whole clip, from peaks"},
        {7, 1.0, "points that split peak-file entries, from peaks"},
        {400, 1.0, "300 frames a point, from peaks"},
        {400, 2.0, "shown twice as fast: the same points over half the display time"},
        {1200, 1.0, "100 frames a point, from audio"},
        {kClipFrames / 3, 1.0, "three frames a point, from audio"},
        {kClipFrames, 1.0, "one point for each sample"},
        {kClipFrames * 2, 1.0, "two points for each sample, each repeated"},
    };
    UpdateListener updates;
    const ZEP::InterfaceRef<AR::IAudioWaveformGenerator> generator(WaveformOf(source));
    const ZEP::InterfaceRef<AR::IAudioWaveform> waveform(generator);
    for (const Case& test : cases)
    {
        waveform->SetSpeed(test.speed);
        const auto built = Request(*generator, test.points, kClipFrames, test.speed);
        ASSERT_EQ(built->GetValidPeakCount(), test.points) << test.route;
        EXPECT_EQ(built->IsSummarized(), test.points <= kClipFrames) << test.route;
        ExpectPeaks(*built, samples, test.points, kClipFrames, {0, 1}, test.route);
        EXPECT_GE(updates.CountFor(built->GetID()), 1u) << test.route;

        // Asked again, the points come from the chunk cache at once, on the calling thread.
        const auto again = generator->CreateBuffer(static_cast<std::uint64_t>(test.points), kStation);
        const auto end = TickTime(static_cast<std::int64_t>(
            static_cast<double>(TickTime::FromFrames(kClipFrames, kRate48k).GetTicks()) / test.speed));
        generator->RequestWaveform(noxmediatypes::kTime_Zero, end, again, false);
        EXPECT_EQ(again->GetValidPeakCount(), test.points) << test.route;
        EXPECT_EQ(again->GetChannelPeaks(), built->GetChannelPeaks()) << test.route;
    }
}

TEST_F(WaveformTest, ASelectedChannelIsServedFromChunksOfItsOwnAndAllChannelsAgainAfterIt)
{
    Signal samples;
    const auto source = ConformedSource(MakeClip("channels", kClipFrames, samples));
    ASSERT_TRUE(source);
    ASSERT_EQ(ZEP::InterfaceRef<AR::IAudioSourceFile>(source)->ProcessNow({}, {}), 0);
    const ZEP::InterfaceRef<AR::IAudioWaveformGenerator> generator(WaveformOf(source));
    const ZEP::InterfaceRef<AR::IAudioWaveform> waveform(generator);

    struct Case
    {
        std::int32_t select; // what SetChannel is given
        std::vector<std::size_t> delivered;
    };
    // Each step finds the chunks of the step before cached at the same resolutions; a channel beyond the source's
    // changes nothing.
    const Case cases[] = {{-1, {0, 1}}, {1, {1}}, {0, {0}}, {2, {0}}, {-1, {0, 1}}};
    for (const Case& test : cases)
    {
        waveform->SetChannel(test.select);
        for (const std::int64_t points : {std::int64_t{10}, std::int64_t{4000}})
        {
            const std::string what =
                "SetChannel(" + std::to_string(test.select) + "), " + std::to_string(points) + " points";
            const auto buffer = Request(*generator, points, kClipFrames);
            ASSERT_EQ(buffer->GetValidPeakCount(), points) << what;
            ExpectPeaks(*buffer, samples, points, kClipFrames, test.delivered, what);
        }
    }
}

TEST_F(WaveformTest, ThePeaksFillInWhileTheConformRuns)
{
    Signal samples;
    constexpr std::int64_t kFrames = 10 * 65536 + 1000; // eleven blocks
    const auto source = ConformedSource(MakeClip("filling", kFrames, samples));
    ASSERT_TRUE(source);
    const ZEP::InterfaceRef<AR::IAudioWaveformGenerator> generator(WaveformOf(source));
    UpdateListener updates;

    // Five of the eleven blocks. A point lasts 2,188.8 frames, so the first chunk of 128 points lies within them
    // and the second does not.
    constexpr std::int64_t kPoints = 300;
    const TickTime fiveBlocks = TickTime::FromFrames(5 * 65536, kRate48k);
    for (TickTime progress; progress < fiveBlocks; source->GetProgressTime(progress))
        ASSERT_EQ(source->ProcessStep(false, {}), ML::kProcessStep_More);
    const auto buffer = generator->CreateBuffer(kPoints, kStation);
    const auto gate = AR::CreateAudioWaveformGateHolder();
    generator->RequestWaveformWithGate(noxmediatypes::kTime_Zero, TickTime::FromFrames(kFrames, kRate48k), buffer, gate,
                                       false);
    for (int wait = 0; wait < 1000 && buffer->GetValidPeakCount() == 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(buffer->GetValidPeakCount(), ML::AudioWaveform::kChunkPeaks) << "no point beyond what is conformed";
    EXPECT_FALSE(gate->GetGate().IsOpen()) << "the request waits for the rest";
    ExpectPeaks(*buffer, samples, kPoints, kFrames, {0, 1}, "while conforming");
    EXPECT_GE(updates.CountFor(buffer->GetID()), 1u) << "the part that is ready is announced";

    // The rest of the conform; the waiting request delivers the rest on its own.
    while (source->ProcessStep(false, {}) == ML::kProcessStep_More)
    {
    }
    ASSERT_TRUE(gate->GetGate().PassThrough(kWaitMs));
    ASSERT_EQ(buffer->GetValidPeakCount(), kPoints);
    ExpectPeaks(*buffer, samples, kPoints, kFrames, {0, 1}, "conformed");
}

TEST_F(WaveformTest, ARequestWaitingForTheConformEndsWhenGivenUpOrClearedAndADetachedWaveformIsSilent)
{
    Signal samples;
    constexpr std::int64_t kFrames = 10 * 65536 + 1000;
    const auto source = ConformedSource(MakeClip("given-up", kFrames, samples));
    ASSERT_TRUE(source);
    const TickTime fiveBlocks = TickTime::FromFrames(5 * 65536, kRate48k);
    for (TickTime progress; progress < fiveBlocks; source->GetProgressTime(progress))
        ASSERT_EQ(source->ProcessStep(false, {}), ML::kProcessStep_More);
    const ZEP::InterfaceRef<AR::IAudioWaveformGenerator> generator(WaveformOf(source));
    const TickTime end = TickTime::FromFrames(kFrames, kRate48k);

    for (const bool clear : {false, true})
    {
        const char* what = clear ? "the waveform queue cleared" : "the buffer given up";
        const auto buffer = generator->CreateBuffer(300, kStation);
        const auto gate = AR::CreateAudioWaveformGateHolder();
        generator->RequestWaveformWithGate(noxmediatypes::kTime_Zero, end, buffer, gate, false);
        for (int wait = 0; wait < 1000 && buffer->GetValidPeakCount() == 0; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(buffer->GetValidPeakCount(), ML::AudioWaveform::kChunkPeaks) << what;
        if (clear)
            ML::AudioWaveform::ClearWaveformQueue();
        else
            buffer->StopRequesting();
        EXPECT_TRUE(gate->GetGate().PassThrough(5000)) << what << ": the request ended";
        EXPECT_EQ(buffer->GetValidPeakCount(), ML::AudioWaveform::kChunkPeaks) << what << ": what was delivered stays";
    }

    generator->Detach();
    const auto silent = generator->CreateBuffer(300, kStation);
    EXPECT_EQ(generator->GenerateWaveform(noxmediatypes::kTime_Zero, end, 300, silent, false, {}, nullptr, false),
              AR::kResultWaveformNoSource);
    EXPECT_EQ(silent->GetValidPeakCount(), 300u);
    for (const AR::AudioChannelPeaks& peaks : silent->GetChannelPeaks())
        EXPECT_EQ(std::count(peaks.begin(), peaks.end(), AR::AudioPeak{}), 300);
}

TEST_F(WaveformTest, ARangeOrResolutionThatIsNoneIsRefusedAndQueuesNothing)
{
    Signal samples;
    const auto source = ConformedSource(MakeClip("refused", 48000, samples));
    ASSERT_TRUE(source);
    ASSERT_EQ(ZEP::InterfaceRef<AR::IAudioSourceFile>(source)->ProcessNow({}, {}), 0);
    const ZEP::InterfaceRef<AR::IAudioWaveformGenerator> generator(WaveformOf(source));
    const ZEP::InterfaceRef<AR::IAudioWaveform> waveform(generator);
    const TickTime second = TickTime::FromFrames(48000, kRate48k);

    struct Case
    {
        const char* what;
        TickTime start;
        TickTime end;
        std::uint64_t points;
        double speed;
    };
    const Case cases[] = {
        {"an empty range", second, second, 100, 1.0},
        {"a range that ends before it starts", second, TickTime(0), 100, 1.0},
        {"a range from before the start", TickTime(-1000), second, 100, 1.0},
        {"no points", TickTime(0), second, 0, 1.0},
        {"more points than ticks", TickTime(0), TickTime(50), 100, 1.0},
        {"a negative speed", TickTime(0), second, 100, -1.0},
        {"a speed that is not a number", TickTime(0), second, 100, std::numeric_limits<double>::quiet_NaN()},
        {"an endless speed", TickTime(0), second, 100, std::numeric_limits<double>::infinity()},
    };
    for (const Case& test : cases)
    {
        waveform->SetSpeed(test.speed);
        const auto buffer = generator->CreateBuffer(test.points, kStation);
        EXPECT_EQ(generator->GenerateWaveform(test.start, test.end, test.points, buffer, false, {}, nullptr, false),
                  AR::kResultWaveformBadRequest)
            << test.what;
        const auto gate = AR::CreateAudioWaveformGateHolder();
        generator->RequestWaveformWithGate(test.start, test.end, buffer, gate, false);
        EXPECT_TRUE(gate->GetGate().IsOpen()) << test.what << ": nothing was queued that a caller could wait for";
        EXPECT_EQ(buffer->GetValidPeakCount(), 0u) << test.what;
    }
}
} // namespace
