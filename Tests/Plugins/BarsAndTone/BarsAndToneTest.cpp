// The bars-and-tone plug-in as an application meets it: started with the library, found through the importer
// factory by its instance string, and read as any importer is: its frames and its audio.
#include "AudioRenderer/AudioSource.h"
#include "AudioRenderer/AudioWaveform.h"
#include "BackEnd/VideoSource.h"
#include "Core/Text.h"
#include "IntakeHub/IntakeHub.h"
#include "ML/Inc/Importer/ImporterFactory.h"
#include "ML/Inc/Importer/SyntheticImporter.h"
#include "MediaFramework/MediaType.h"
#include "Support/ScratchFolder.h"
#include "Support/ToneAnalysis.h"
#include "VideoFrame/VideoFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
using noxmediatypes::FrameRate;
using noxmediatypes::TickTime;

/// "BARS", the plug-in's importer ID, in decimal: the instance string of its media.
constexpr const char16_t* kInstanceString = u"1111577171";
constexpr FrameRate kRate48k = FrameRate::FromFramesPerSecond(48000);

class BarsAndToneTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static const TestSupport::ScratchFolder sHome("bars-and-tone-home");
        ASSERT_EQ(::setenv("INTAKEHUB_HOME", sHome.Path().c_str(), 1), 0);
        ASSERT_EQ(IntakeHub::Initialize(), 0);
    }
    static void TearDownTestSuite() { IntakeHub::Shutdown(); }

    /// The medium of the instance string, asked for at the rates and frame size given (none: the plug-in's own).
    ZEP::InterfaceRef<BE::IMediaInfo> Open(const ML::ImporterCreationValues& inValues = {})
    {
        MF::BinaryData settings;
        BE::DependencyMap information;
        ZEP::InterfaceRef<BE::IMediaInfo> medium;
        bool oneGroup = false;
        EXPECT_GE(mFactory->CreateImporter(kInstanceString, u"Bars and tone", inValues, settings, information, medium,
                                           false, true, oneGroup, false),
                  0);
        return medium;
    }

    /// The medium's audio source at inRate.
    ZEP::InterfaceRef<AR::IAudioSource> AudioOf(const ZEP::InterfaceRef<BE::IMediaInfo>& inMedium, FrameRate inRate)
    {
        const ZEP::InterfaceRef<ML::SyntheticImporter> importer(inMedium);
        ZEP::InterfaceRef<MF::ISource> made;
        EXPECT_GE(importer->CreateSourceForStream(MF::kMediaType_Audio, 0, {}, inRate, made), 0);
        return ZEP::InterfaceRef<AR::IAudioSource>(made);
    }

    const ZEP::InterfaceRef<ML::ImporterFactory> mFactory = ML::ImporterFactory::GetInstance();
};

TEST_F(BarsAndToneTest, GivesTenSecondsOfColourBars)
{
    const ZEP::InterfaceRef<BE::IMediaInfo> medium = Open();
    ASSERT_TRUE(medium);
    EXPECT_EQ(medium->GetImplementationID(), ML::GetSyntheticImporterImplementationID());
    EXPECT_EQ(medium->GetInstanceString(), kInstanceString);

    const ZEP::InterfaceRef<MF::ISource> stream = medium->GetStreams(MF::kMediaType_Video, 0);
    const ZEP::InterfaceRef<BE::IVideoSource> video(stream);
    ASSERT_TRUE(video);
    FrameRate rate;
    video->GetFrameRate(rate);
    EXPECT_EQ(rate, noxmediatypes::kFrameRate_VideoPAL);
    TickTime duration;
    stream->GetDuration(duration);
    EXPECT_EQ(duration, TickTime(10 * noxmediatypes::kTicksPerSecond));

    // The last frame, as the example host reads one.
    const TickTime time = TickTime::FromFrames(249, rate);
    BE::FrameFormat format{.mPixelFormat = MF::kPixelFormat_BGRA_4444_8u,
                           .mPixelAspectRatio = noxmediatypes::kPixelAspectRatio_Any,
                           .mRenderQuality = noxmediatypes::kRenderQuality_High};
    ASSERT_GE(video->SelectBestFrameFormat(time, format, {}), 0);
    ZEP::InterfaceRef<MF::IVideoFrame> frame;
    ASSERT_GE(video->GetSourceVideo(time, format, {}, false, frame), 0);
    ASSERT_TRUE(frame);
    const ZEP::InterfaceRef<VF::IVideoFramePlanes> planes(frame);
    ASSERT_EQ(planes->GetPlaneWidth(0), 1920);
    ASSERT_EQ(planes->GetPlaneHeight(0), 1080);

    // The middle of each seventh of the picture, top and bottom rows: 75% white, yellow, cyan, green, magenta, red
    // and blue, as B, G, R.
    constexpr std::array<std::array<std::uint8_t, 3>, 7> kBars = {
        {{191, 191, 191}, {0, 191, 191}, {191, 191, 0}, {0, 191, 0}, {191, 0, 191}, {0, 0, 191}, {191, 0, 0}}};
    for (const std::int32_t row : {0, 1079})
        for (std::size_t bar = 0; bar < kBars.size(); ++bar)
        {
            const auto* pixel =
                reinterpret_cast<const std::uint8_t*>(planes->GetPlaneAddress(0) + planes->GetRowBytes(0) * row) +
                (1920 * (2 * bar + 1) / 14) * 4;
            EXPECT_EQ((std::array<std::uint8_t, 3>{pixel[0], pixel[1], pixel[2]}), kBars[bar])
                << "bar " << bar << ", row " << row;
        }
}

// The source once took the plug-in's samples for samples at the rate asked for: at another rate than the
// plug-in's, the tone played at the wrong pitch, with a stretch missing at every block boundary.
TEST_F(BarsAndToneTest, GivesACleanThousandHertzToneAtTheRateAskedFor)
{
    const FrameRate k44k = FrameRate::FromFramesPerSecond(44100);
    // No resampler converts to a rate that shares no short period with the plug-in's: that source serves the
    // plug-in's rate, and says so.
    const FrameRate kOdd(noxmediatypes::kTicksPerSecond / 47999);
    struct Case
    {
        FrameRate pluginRate; // asked of the plug-in when the medium is made; none: its own 48 kHz
        FrameRate sourceRate; // asked of the audio source
        FrameRate served;
    };
    for (const Case& test :
         {Case{kRate48k, kRate48k, kRate48k}, Case{k44k, k44k, k44k}, Case{noxmediatypes::kFrameRate_Zero, k44k, k44k},
          Case{k44k, kRate48k, kRate48k}, Case{kRate48k, kOdd, kRate48k}})
    {
        SCOPED_TRACE(testing::Message() << test.pluginRate.GetFramesPerSecond() << " Hz to "
                                        << test.sourceRate.GetFramesPerSecond() << " Hz");
        const ZEP::InterfaceRef<BE::IMediaInfo> medium = Open({.mSecondFrameRate = test.pluginRate});
        ASSERT_TRUE(medium);
        ASSERT_EQ(medium->GetStreamCount(MF::kMediaType_Audio), 1u);
        const ZEP::InterfaceRef<AR::IAudioSource> source = AudioOf(medium, test.sourceRate);
        ASSERT_TRUE(source);
        ASSERT_EQ(source->GetNumChannels(), 2u);
        FrameRate served;
        source->GetFrameRate(served);
        EXPECT_EQ(served, test.served);

        // A stretch across the first block boundary, well inside the ten seconds.
        AR::AudioBuffer buffer;
        buffer.Init(2, 20000);
        ASSERT_GE(source->GetAudio({}, buffer, TickTime::FromFrames(60000, served), false), 0);
        const std::vector<float> left(buffer[0], buffer[0] + buffer.GetBufferSize());
        const std::vector<float> right(buffer[1], buffer[1] + buffer.GetBufferSize());
        EXPECT_EQ(left, right);
        EXPECT_LT(TestSupport::NoiseAndDistortion(left, 0, left.size(), served), -90.0);
        const auto [least, most] = std::minmax_element(left.begin(), left.end());
        EXPECT_NEAR(*most, 0.1, 0.001) << "-20 dBFS";
        EXPECT_NEAR(*least, -0.1, 0.001);
    }
}

// Over the whole ten seconds every point spans many cycles of the tone: each peak is the tone's full swing, in both
// channels, as a waveform draws it.
TEST_F(BarsAndToneTest, DrawsAWaveformOfTheFullSwingOfTheTone)
{
    const ZEP::InterfaceRef<AR::IAudioSource> source = AudioOf(Open(), kRate48k);
    ASSERT_TRUE(source);
    ZEP::InterfaceRef<AR::IAudioWaveform> waveform;
    source->GetAudioWaveform(waveform);
    const ZEP::InterfaceRef<AR::IAudioWaveformGenerator> generator(waveform);
    ASSERT_TRUE(generator);

    constexpr std::uint64_t kPoints = 1200;
    const auto buffer = generator->CreateBuffer(kPoints, noxcore::utility::ImmutableString(u"bars-and-tone"));
    const auto gate = AR::CreateAudioWaveformGateHolder();
    generator->RequestWaveformWithGate(noxmediatypes::kTime_Zero, TickTime(10 * noxmediatypes::kTicksPerSecond), buffer,
                                       gate, false);
    ASSERT_TRUE(gate->GetGate().PassThrough(30000));
    ASSERT_EQ(buffer->GetValidPeakCount(), kPoints);
    const AR::AudioPeak swing = AR::MakeAudioPeak({.maximum = 0.1f, .minimum = -0.1f});
    ASSERT_EQ(buffer->GetChannelPeaks().size(), 2u);
    for (const AR::AudioChannelPeaks& channel : buffer->GetChannelPeaks())
        for (const AR::AudioPeak& peak : channel)
        {
            EXPECT_NEAR(peak.mMaximum, swing.mMaximum, 2);
            EXPECT_NEAR(peak.mMinimum, swing.mMinimum, 2);
        }
    generator->Detach();
}
} // namespace
