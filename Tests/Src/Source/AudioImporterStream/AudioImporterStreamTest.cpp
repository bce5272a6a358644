// The audio stream of an importer: its description of a stream group, the reads it makes through a real importer
// instance over the scripted plug-in, and its record in the importer state.
#include "Src/Importer/Core/Instance/InstanceTestSupport.h"

#include "Core/Serialization.h"
#include "ML/Inc/Importer/AudioImporterStream.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "MediaTypes/AudioChannelLayouts.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace
{
using noxmediatypes::AudioChannelDescription;
using noxmediatypes::AudioChannelLayout;
using noxmediatypes::FrameRate;
using noxmediatypes::TickTime;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr std::int64_t kTicksPerSample48k = 5292000; // 254016000000 / 48000
constexpr std::int64_t kTicksPerFramePAL = 10160640000;
constexpr std::int64_t kTwelveHours = 10973491200000000;

AudioChannelLayout Labels(const std::vector<std::int32_t>& inLabels)
{
    AudioChannelLayout layout;
    for (const std::int32_t label : inLabels)
        layout.push_back(AudioChannelDescription{label});
    return layout;
}

class AudioImporterStreamTest : public InstanceTest
{
protected:
    void SetUp() override
    {
        InstanceTest::SetUp();
        mInstance = MakeOpenInstance();
    }

    static imFileInfoRec8 AudioInfo(std::int32_t inChannels, float inRate = 48000.0f, std::int64_t inSamples = 48000)
    {
        imFileInfoRec8 info{};
        info.hasAudio = 1;
        info.numChannels = inChannels;
        info.sampleRate = inRate;
        info.audDuration = inSamples;
        info.sampleType = kImpSampleType24Bit;
        return info;
    }

    /// The plug-in answers kImpSelGetChannelLabels with these labels.
    void ScriptLabels(const std::vector<std::uint32_t>& inLabels)
    {
        Plugin().SetResult(kImpSelGetChannelLabels, kImpErrNone);
        Plugin().AddWrite(kImpSelGetChannelLabels, 2, offsetof(ImporterChannelLabelRecord, labels), inLabels.data(),
                          static_cast<std::uint32_t>(inLabels.size() * sizeof(std::uint32_t)));
    }

    ZEP::InterfaceRef<ML::AudioImporterStream> MakeStream(const imFileInfoRec8& inInfo,
                                                          FrameRate inVideoRate = noxmediatypes::kFrameRate_Zero)
    {
        auto stream = ZEP::MakeObject<ML::AudioImporterStream>();
        EXPECT_EQ(stream->Init(inInfo, AsInterface(mInstance), inVideoRate), noxcore::kResultSuccess);
        Plugin().ForgetCalls();
        return stream;
    }

    static TickTime DurationOf(ML::AudioImporterStream& inStream)
    {
        TickTime duration;
        inStream.GetDuration(duration);
        return duration;
    }

    static AudioChannelLayout LayoutOf(ML::AudioImporterStream& inStream)
    {
        AudioChannelLayout layout;
        inStream.GetChannelLayout(layout);
        return layout;
    }

    ImporterAudioReadRecord CapturedReadRecord(std::size_t inCall) const
    {
        ImporterAudioReadRecord record{};
        std::memcpy(&record, mPlugin->CallDetails().at(inCall).captured, sizeof record);
        return record;
    }

    static void Fill(AR::AudioBuffer& ioBuffer, float inValue)
    {
        for (std::uint32_t channel = 0; channel < ioBuffer.GetNumChannels(); ++channel)
            std::fill(ioBuffer[channel], ioBuffer[channel] + ioBuffer.GetBufferSize(), inValue);
    }

    static std::vector<float> Samples(const AR::AudioBuffer& inBuffer)
    {
        std::vector<float> samples;
        for (std::uint32_t channel = 0; channel < inBuffer.GetNumChannels(); ++channel)
            samples.insert(samples.end(), inBuffer[channel], inBuffer[channel] + inBuffer.GetBufferSize());
        return samples;
    }

    ZEP::InterfaceRef<ML::ImporterInstance> mInstance;
};

TEST_F(AudioImporterStreamTest, AnswersItsFourInterfacesAsOneObject)
{
    const auto stream = MakeStream(AudioInfo(2));
    void* self = nullptr;
    ASSERT_EQ(stream->QueryInterfaceRaw(ML::AudioImporterStream::kClassID, &self), noxcore::kResultSuccess);
    EXPECT_EQ(self, static_cast<void*>(stream.Get()));

    ZEP::InterfaceRef<AR::IAudioSource> audio(stream);
    ZEP::InterfaceRef<AR::ISequentialAudioSource> sequential(stream);
    ZEP::InterfaceRef<MF::ISource> source(stream);
    ZEP::InterfaceRef<AR::IPeakAudioSource> peaks(stream);
    ASSERT_TRUE(audio && sequential && source && peaks);
    FrameRate rate;
    audio->GetFrameRate(rate);
    EXPECT_EQ(rate.GetTicksPerFrame(), kTicksPerSample48k);
    TickTime duration;
    source->GetDuration(duration);
    EXPECT_EQ(duration.GetTicks(), 48000 * kTicksPerSample48k);

    void* unknown = nullptr;
    EXPECT_EQ(stream->QueryInterfaceRaw(ML::IImporterInstance::kIID, &unknown), ZEP::kResultNoInterface);
}

TEST_F(AudioImporterStreamTest, InitTakesTheSampleRateAndLengthWithoutDividingByBadValues)
{
    struct Case
    {
        const char* mWhat;
        float mRate;
        std::int64_t mSamples;
        std::int64_t mTicksPerSample; // std::numeric_limits<std::int64_t>::max(): no rate
        std::int64_t mDuration;
    };
    constexpr std::int64_t kNoRate = std::numeric_limits<std::int64_t>::max();
    const Case cases[] = {
        {"48 kHz", 48000.0f, 96000, kTicksPerSample48k, 96000 * kTicksPerSample48k},
        {"44.1 kHz truncates the ticks per sample", 44100.0f, 44100, 5760000, 44100 * 5760000LL},
        {"a rate of zero is no rate", 0.0f, 1000, kNoRate, 0},
        {"a negative rate is no rate", -48000.0f, 1000, kNoRate, 0},
        {"a rate that is not a number is no rate", std::nanf(""), 1000, kNoRate, 0},
        {"a negative length is no length", 48000.0f, -5, kTicksPerSample48k, 0},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.mWhat);
        const auto stream = MakeStream(AudioInfo(1, test.mRate, test.mSamples));
        FrameRate rate;
        stream->GetFrameRate(rate);
        EXPECT_EQ(rate.GetTicksPerFrame(), test.mTicksPerSample);
        EXPECT_EQ(DurationOf(*stream).GetTicks(), test.mDuration);
    }
}

TEST_F(AudioImporterStreamTest, AGroupWithVideoOrAStillTakesItsLengthFromThePicture)
{
    struct Case
    {
        const char* mWhat;
        std::uint8_t mStill;
        std::uint8_t mDurationKind;
        std::int32_t mScale, mSampleSize, mVidDuration;
        std::int64_t mDuration;
        std::uint32_t mDurationType;
    };
    const Case cases[] = {
        {"25 fps, 50 frames", 0, kImpDurationFixed, 25, 1, 50, 50 * kTicksPerFramePAL, MF::kDurationType_Fixed},
        {"a partial frame is dropped", 0, kImpDurationFixed, 2500, 100, 5050, 50 * kTicksPerFramePAL,
         MF::kDurationType_Fixed},
        {"open length keeps the reported length", 0, kImpDurationOpenEnded, 25, 1, 50, 50 * kTicksPerFramePAL,
         MF::kDurationType_Open},
        {"unknown length is twelve hours", 0, kImpDurationUnknown, 25, 1, 50, kTwelveHours, MF::kDurationType_Open},
        {"a still is twelve hours", 1, kImpDurationFixed, 25, 1, 1, kTwelveHours, MF::kDurationType_Fixed},
        {"shorter than one frame", 0, kImpDurationFixed, 25, 100, 99, 0, MF::kDurationType_Fixed},
        {"a negative length", 0, kImpDurationFixed, 25, 1, -50, 0, MF::kDurationType_Fixed},
        {"a sample size of zero", 0, kImpDurationFixed, 25, 0, 50, 0, MF::kDurationType_Fixed},
        {"a negative scale", 0, kImpDurationFixed, -25, 1, 50, 0, MF::kDurationType_Fixed},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.mWhat);
        // The plug-in gives no length of the audio's own.
        imFileInfoRec8 info = AudioInfo(2, 48000.0f, 0);
        info.hasVideo = 1;
        info.isStill = test.mStill;
        info.durationKind = test.mDurationKind;
        info.vidScale = test.mScale;
        info.vidSampleSize = test.mSampleSize;
        info.vidDuration = test.mVidDuration;
        const auto stream = MakeStream(info);
        EXPECT_EQ(DurationOf(*stream).GetTicks(), test.mDuration);
        std::uint32_t durationType = 99;
        stream->GetDurationType(durationType);
        EXPECT_EQ(durationType, test.mDurationType);
    }
}

TEST_F(AudioImporterStreamTest, AudioBesideVideoKeepsItsOwnLength)
{
    // 96,000 samples beside 60 frames of 30000/1001 a second (2.002 s): the sound ends 96 samples before the picture.
    imFileInfoRec8 info = AudioInfo(2, 48000.0f, 96000);
    info.hasVideo = 1;
    info.vidScale = 30000;
    info.vidSampleSize = 1001;
    info.vidDuration = 60 * 1001;
    EXPECT_EQ(DurationOf(*MakeStream(info)).GetTicks(), 96000 * kTicksPerSample48k);
    // Of unknown length, it is as open as the picture.
    info.durationKind = kImpDurationUnknown;
    EXPECT_EQ(DurationOf(*MakeStream(info)).GetTicks(), kTwelveHours);
}

TEST_F(AudioImporterStreamTest, AudioEndingJustShortOfAVideoFrameFillsIt)
{
    const FrameRate pal(kTicksPerFramePAL);
    // 47,990 samples end 10 samples before the 25th frame: 20 more samples cross into it.
    EXPECT_EQ(DurationOf(*MakeStream(AudioInfo(2, 48000.0f, 47990), pal)).GetTicks(), 25 * kTicksPerFramePAL);
    // Half a second stays where it is, with or without a video rate.
    EXPECT_EQ(DurationOf(*MakeStream(AudioInfo(2, 48000.0f, 24000), pal)).GetTicks(), 24000 * kTicksPerSample48k);
    EXPECT_EQ(DurationOf(*MakeStream(AudioInfo(2, 48000.0f, 47990))).GetTicks(), 47990 * kTicksPerSample48k);
}

TEST_F(AudioImporterStreamTest, AChannelCountOutsideTheLabelRecordIsRefused)
{
    for (const std::int32_t channels : {-1, 33, std::numeric_limits<std::int32_t>::max()})
    {
        SCOPED_TRACE(channels);
        auto stream = ZEP::MakeObject<ML::AudioImporterStream>();
        EXPECT_EQ(stream->Init(AudioInfo(channels), AsInterface(mInstance), noxmediatypes::kFrameRate_Zero),
                  ML::kResultTooManyAudioChannels);
        EXPECT_EQ(stream->GetNumChannels(), 0u);
        FrameRate rate;
        stream->GetFrameRate(rate);
        EXPECT_TRUE(rate.IsZero());
    }
    EXPECT_THAT(Plugin().Calls(), IsEmpty());
}

TEST_F(AudioImporterStreamTest, TheChannelTypeFollowsTheLabelsThePluginGives)
{
    using namespace noxmediatypes;
    const std::uint32_t other = static_cast<std::uint32_t>(ML::kAudioChannelType_Other);
    const std::vector<std::uint32_t> legacy51Shuffled = {
        kAudioChannelLabel_Center,        kAudioChannelLabel_Left,         kAudioChannelLabel_Right,
        kAudioChannelLabel_RightSurround, kAudioChannelLabel_LeftSurround, kAudioChannelLabel_LowFrequency};
    std::vector<std::uint32_t> discrete32(32);
    for (std::uint32_t channel = 0; channel < 32; ++channel)
        discrete32[channel] = 7000 + channel;

    struct Case
    {
        const char* mWhat;
        std::int32_t mChannels;
        std::vector<std::uint32_t> mLabels;
        std::uint32_t mType;
    };
    const Case cases[] = {
        {"mono", 1, {kAudioChannelLabel_Mono}, 0},
        {"stereo", 2, {kAudioChannelLabel_Left, kAudioChannelLabel_Right}, 1},
        {"stereo in the other order", 2, {kAudioChannelLabel_Right, kAudioChannelLabel_Left}, other},
        {"5.1 in any order", 6, legacy51Shuffled, 2},
        {"six channels without a centre", 6, {100, 101, 101, 103, 104, 105}, other},
        {"32 channels are not told apart", 32, discrete32, other},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.mWhat);
        Plugin().Reset();
        ScriptOpenAndQuiet();
        ScriptLabels(test.mLabels);
        const auto stream = MakeStream(AudioInfo(test.mChannels));
        EXPECT_EQ(stream->GetChannelType(), test.mType);
        std::vector<std::int32_t> expected(test.mLabels.begin(), test.mLabels.end());
        EXPECT_EQ(LayoutOf(*stream), Labels(expected));
        EXPECT_EQ(stream->GetNumChannels(), static_cast<std::uint64_t>(test.mChannels));
    }
}

TEST_F(AudioImporterStreamTest, WithoutLabelsTheLayoutComesFromTheChannelCount)
{
    // Unscripted, the plug-in does not support the label selector.
    EXPECT_EQ(LayoutOf(*MakeStream(AudioInfo(2))), noxmediatypes::CreateStereoChannelLayout());
    EXPECT_EQ(LayoutOf(*MakeStream(AudioInfo(6))), noxmediatypes::CreateLegacy51ChannelLayout());
    const auto three = MakeStream(AudioInfo(3));
    EXPECT_EQ(LayoutOf(*three), Labels({0, 0, 0}));
    EXPECT_EQ(three->GetChannelType(), static_cast<std::uint32_t>(ML::kAudioChannelType_Other));

    // A file that cannot be reopened gives no layout at all: the stream counts its layout, not the plug-in's count.
    ASSERT_EQ(mInstance->QuietIfPossible(false), ML::kInstanceResultSuccess);
    mInstance->Disable();
    Plugin().ForgetCalls();
    const auto unreadable = MakeStream(AudioInfo(2));
    EXPECT_EQ(unreadable->GetNumChannels(), 0u);
    EXPECT_EQ(unreadable->GetChannelType(), 1u);
}

TEST_F(AudioImporterStreamTest, ARandomReadHandsThePluginTheCallersBufferAndPosition)
{
    Plugin().SetResult(kImpSelReadAudio, kImpErrNone);
    Plugin().SetCapture(kImpSelReadAudio, 2, sizeof(ImporterAudioReadRecord));
    const auto stream = MakeStream(AudioInfo(2));
    AR::AudioBuffer buffer;
    buffer.Init(2, 512);
    Fill(buffer, 0.25f);
    const std::uint8_t settingsBytes[] = {1, 2, 3};
    const MF::BinaryData settings(settingsBytes, sizeof settingsBytes);

    ASSERT_EQ(stream->GetAudio(settings, buffer, TickTime(1000 * kTicksPerSample48k + 7), false), 0);
    ASSERT_THAT(Plugin().Calls(), ElementsAre(kImpSelReadAudio));
    const ImporterAudioReadRecord record = CapturedReadRecord(0);
    EXPECT_EQ(std::int64_t{record.position}, 1000);
    EXPECT_EQ(std::uint32_t{record.frameCount}, 512u);
    EXPECT_EQ(static_cast<float* const*>(record.buffers), buffer.GetFloatBuffers());
    EXPECT_EQ(reinterpret_cast<std::uint64_t>(record.privateData), kPluginPrivateData);
    EXPECT_EQ(static_cast<const void*>(record.settings), MF::BinaryData::GetData(settings));
    EXPECT_THAT(Samples(buffer), Each(0.25f));

    Plugin().ForgetCalls();
    ASSERT_EQ(stream->GetAudio({}, buffer, noxmediatypes::kTime_Zero, false), 0);
    EXPECT_EQ(static_cast<const void*>(CapturedReadRecord(0).settings), nullptr);
}

TEST_F(AudioImporterStreamTest, AFailedReadLeavesTheBufferSilent)
{
    struct Case
    {
        const char* mWhat;
        std::uint32_t mBufferChannels;
        bool mUnreadableFile;
        bool mReachesPlugin;
    };
    const Case cases[] = {
        {"the plug-in fails", 2, false, true},
        {"the file cannot be reopened", 2, true, false},
        {"the buffer has fewer channels than the stream", 1, false, false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.mWhat);
        mInstance = MakeOpenInstance();
        Plugin().SetResult(kImpSelReadAudio, kImpErrOther);
        const auto stream = MakeStream(AudioInfo(2));
        if (test.mUnreadableFile)
        {
            ASSERT_EQ(mInstance->QuietIfPossible(false), ML::kInstanceResultSuccess);
            mInstance->Disable();
            Plugin().ForgetCalls();
        }
        AR::AudioBuffer buffer;
        buffer.Init(test.mBufferChannels, 64);
        Fill(buffer, 0.5f);
        EXPECT_LT(stream->GetAudio({}, buffer, noxmediatypes::kTime_Zero, false), 0);
        EXPECT_LT(stream->GetNextAudio({}, buffer, true), 0);
        EXPECT_THAT(Samples(buffer), Each(0.0f));
        EXPECT_EQ(CountCalls(kImpSelReadAudio), test.mReachesPlugin ? 2u : 0u);
    }
}

TEST_F(AudioImporterStreamTest, InOrderReadsUseTheSelectorsTheAccessModesName)
{
    struct Case
    {
        const char* mWhat;
        std::uint32_t mAccessModes;
        bool mRestart;
        std::vector<std::int32_t> mCalls;
        std::int64_t mPosition;
    };
    const Case cases[] = {
        {"sequential selectors, restarting",
         kImpAudioAccessSequentialSelectors,
         true,
         {kImpSelResetSequentialAudio, kImpSelReadSequentialAudio},
         0},
        {"sequential selectors, going on", kImpAudioAccessSequentialSelectors, false, {kImpSelReadSequentialAudio}, -1},
        {"plain reads, restarting", kImpAudioAccessInOrder, true, {kImpSelReadAudio}, 0},
        {"plain reads, going on", kImpAudioAccessInOrder, false, {kImpSelReadAudio}, -1},
    };
    for (const std::int32_t selector : {kImpSelReadAudio, kImpSelResetSequentialAudio, kImpSelReadSequentialAudio})
    {
        Plugin().SetResult(selector, kImpErrNone);
        Plugin().SetCapture(selector, 2, sizeof(ImporterAudioReadRecord));
    }
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.mWhat);
        imFileInfoRec8 info = AudioInfo(1);
        info.accessModes = test.mAccessModes;
        const auto stream = MakeStream(info);
        AR::AudioBuffer buffer;
        buffer.Init(1, 32);
        EXPECT_EQ(stream->GetNextAudio({}, buffer, test.mRestart), 0);
        EXPECT_THAT(Plugin().Calls(), ElementsAreArray(test.mCalls));
        for (std::size_t call = 0; call < test.mCalls.size(); ++call)
            EXPECT_EQ(std::int64_t{CapturedReadRecord(call).position}, test.mPosition);
    }
}

TEST_F(AudioImporterStreamTest, TheLastInOrderCallDecides)
{
    Plugin().SetResult(kImpSelResetSequentialAudio, kImpErrOther);
    Plugin().SetResult(kImpSelReadSequentialAudio, kImpErrNone);
    imFileInfoRec8 info = AudioInfo(1);
    info.accessModes = kImpAudioAccessSequentialSelectors;
    const auto stream = MakeStream(info);
    AR::AudioBuffer buffer;
    buffer.Init(1, 16);
    Fill(buffer, 1.0f);
    EXPECT_EQ(stream->GetNextAudio({}, buffer, true), 0);
    EXPECT_THAT(Samples(buffer), Each(1.0f));
}

TEST_F(AudioImporterStreamTest, AccessModesTellHowTheStreamIsRead)
{
    struct Case
    {
        std::uint32_t mAccessModes;
        bool mRandom;
        bool mSequential;
    };
    const Case cases[] = {
        {0, false, false},
        {kImpAudioAccessInOrder, true, false},
        {kImpAudioAccessSequentialSelectors, false, true},
        {kImpAudioAccessInOrder | kImpAudioAccessSequentialSelectors, true, false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.mAccessModes);
        imFileInfoRec8 info = AudioInfo(1);
        info.accessModes = test.mAccessModes;
        const auto stream = MakeStream(info);
        EXPECT_EQ(stream->SupportsRandomAccess(), test.mRandom);
        EXPECT_EQ(stream->RequiresSequentialAccess(), test.mSequential);
    }
}

TEST_F(AudioImporterStreamTest, AReadWithoutAnInstanceThrows)
{
    const auto stream = ZEP::MakeObject<ML::AudioImporterStream>();
    AR::AudioBuffer buffer;
    buffer.Init(1, 16);
    EXPECT_THROW(stream->GetAudio({}, buffer, noxmediatypes::kTime_Zero, false), ZEP::NullInterfaceException);
    EXPECT_THROW(stream->GetNextAudio({}, buffer, false), ZEP::NullInterfaceException);
    EXPECT_THROW(stream->GetPeakAudio({}, noxmediatypes::kTime_Zero, noxmediatypes::kFrameRate_Zero, 4),
                 ZEP::NullInterfaceException);
}

// ----------------------------------------------------------------------------------------------------------------
// Peaks

/// Peaks of one channel as (maximum, minimum) pairs.
std::vector<std::pair<int, int>> PeakPairs(const AR::AudioChannelPeaks& inPeaks)
{
    std::vector<std::pair<int, int>> pairs;
    for (const AR::AudioPeak& peak : inPeaks)
        pairs.emplace_back(peak.mMaximum, peak.mMinimum);
    return pairs;
}

TEST_F(AudioImporterStreamTest, PeaksComeFromThePluginAtSixteenBitsHeldAtFullScale)
{
    // Beyond full scale a peak would wrap round to the other sign, and a loud passage would draw as its opposite.
    const float maxima[] = {0.5f, 1.5f, 0.0f, std::numeric_limits<float>::quiet_NaN()};
    const float minima[] = {-0.5f, -2.0f, -0.25f, -1.0f};
    Plugin().SetResult(kImpSelGetPeakAudio, kImpErrNone);
    Plugin().SetCapture(kImpSelGetPeakAudio, 2, sizeof(ImporterPeakAudioRecord));
    Plugin().AddTableWrite(kImpSelGetPeakAudio, 2, offsetof(ImporterPeakAudioRecord, maxima), 1, 0, maxima,
                           sizeof maxima);
    Plugin().AddTableWrite(kImpSelGetPeakAudio, 2, offsetof(ImporterPeakAudioRecord, minima), 1, 0, minima,
                           sizeof minima);
    const auto stream = MakeStream(AudioInfo(2));
    const std::uint8_t settingsBytes[] = {9};
    const MF::BinaryData settings(settingsBytes, sizeof settingsBytes);

    // 100 peaks a second, from one second in.
    const FrameRate peakRate(noxmediatypes::kTicksPerSecond / 100);
    const auto waveform = stream->GetPeakAudio(settings, TickTime(48000 * kTicksPerSample48k), peakRate, 4);
    ASSERT_TRUE(waveform);
    ASSERT_THAT(Plugin().Calls(), ElementsAre(kImpSelGetPeakAudio));
    ImporterPeakAudioRecord record{};
    std::memcpy(&record, mPlugin->CallDetails().at(0).captured, sizeof record);
    EXPECT_EQ(reinterpret_cast<std::uint64_t>(record.privateData), kPluginPrivateData);
    EXPECT_EQ(static_cast<const void*>(record.settings), MF::BinaryData::GetData(settings));
    EXPECT_EQ(std::int64_t{record.position}, 48000);
    EXPECT_FLOAT_EQ(float{record.peakRate}, 100.0f);
    EXPECT_EQ(std::uint32_t{record.peakCount}, 4u);

    const std::vector<AR::AudioChannelPeaks>& peaks = waveform->GetChannelPeaks();
    ASSERT_EQ(peaks.size(), 2u);
    EXPECT_THAT(PeakPairs(peaks[0]), ElementsAre(std::pair{0, 0}, std::pair{0, 0}, std::pair{0, 0}, std::pair{0, 0}))
        << "the plug-in left the first channel silent";
    EXPECT_THAT(PeakPairs(peaks[1]), ElementsAre(std::pair{16384, -16384}, std::pair{32767, -32767},
                                                 std::pair{0, -8192}, std::pair{0, -32767}));
}

TEST_F(AudioImporterStreamTest, PeaksThatCannotBeReadAreSilent)
{
    const float loud[] = {1.0f, 1.0f};
    for (const bool unreadableFile : {false, true})
    {
        SCOPED_TRACE(unreadableFile ? "the file cannot be reopened" : "the plug-in fails");
        mInstance = MakeOpenInstance();
        Plugin().SetResult(kImpSelGetPeakAudio, kImpErrOther);
        Plugin().AddTableWrite(kImpSelGetPeakAudio, 2, offsetof(ImporterPeakAudioRecord, maxima), 0, 0, loud,
                               sizeof loud);
        const auto stream = MakeStream(AudioInfo(3));
        if (unreadableFile)
        {
            ASSERT_EQ(mInstance->QuietIfPossible(false), ML::kInstanceResultSuccess);
            mInstance->Disable();
            Plugin().ForgetCalls();
        }
        const auto waveform = stream->GetPeakAudio({}, noxmediatypes::kTime_Zero, noxmediatypes::kFrameRate_Zero, 2);
        ASSERT_TRUE(waveform);
        const std::vector<AR::AudioChannelPeaks>& peaks = waveform->GetChannelPeaks();
        ASSERT_EQ(peaks.size(), 3u);
        for (const AR::AudioChannelPeaks& channel : peaks)
            EXPECT_THAT(PeakPairs(channel), ElementsAre(std::pair{0, 0}, std::pair{0, 0}));
        EXPECT_EQ(CountCalls(kImpSelGetPeakAudio), unreadableFile ? 0u : 1u);
    }
}

// ----------------------------------------------------------------------------------------------------------------
// The stream's record

TEST_F(AudioImporterStreamTest, TheRecordIsWrittenInItsStoredForm)
{
    Plugin().Reset();
    ScriptOpenAndQuiet();
    ScriptLabels({100, 101, 0});
    imFileInfoRec8 info = AudioInfo(3, 48000.0f, 10);
    info.accessModes = kImpAudioAccessInOrder;
    info.durationKind = kImpDurationOpenEnded;
    const auto stream = MakeStream(info);

    noxcore::serialization::Variant object;
    ML::WriteAudioStreamInfo(*stream, object);
    EXPECT_EQ(noxcore::serialization::GetJSONUTF8String(object),
              // The tree keeps an object's keys in name order.
              R"({"mAccessModes":1,"mAudioChannelLayout":[{"channellabel":100},{"channellabel":101},)"
              R"({"channellabel":0}],"mChannelType":18446744073709551614,"mDuration":{"ticks":52920000},)"
              R"("mDurationType":5,"mFrameRate":{"ticksperframe":5292000},"mNumAudioChannels":3,"mSampleType":4})");

    auto restored = ZEP::MakeObject<ML::AudioImporterStream>();
    ML::ReadAudioStreamInfo(*restored, object);
    noxcore::serialization::Variant again;
    ML::WriteAudioStreamInfo(*restored, again);
    EXPECT_EQ(noxcore::serialization::GetJSONUTF8String(again), noxcore::serialization::GetJSONUTF8String(object));
    EXPECT_EQ(restored->GetChannelType(), static_cast<std::uint32_t>(ML::kAudioChannelType_Other));
    EXPECT_TRUE(restored->SupportsRandomAccess());
}

TEST_F(AudioImporterStreamTest, ARecordWithoutALayoutTakesTheDefaultOfItsChannelType)
{
    struct Case
    {
        const char* mRecord;
        AudioChannelLayout mLayout;
    };
    const Case cases[] = {
        {R"({"mChannelType":1})", noxmediatypes::CreateStereoChannelLayout()},
        {R"({"mChannelType":18446744073709551614})", {}},
        {R"({"mChannelType":-2})", {}},
        {R"({"mChannelType":5,"mAudioChannelLayout":[]})", noxmediatypes::CreateMultichannelLayout(8)},
        {R"({"mChannelType":1,"mAudioChannelLayout":[{"channellabel":104},{}]})", Labels({104, 0})},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.mRecord);
        auto stream = ZEP::MakeObject<ML::AudioImporterStream>();
        ML::ReadAudioStreamInfo(*stream, noxcore::serialization::JSONParse(test.mRecord));
        EXPECT_EQ(LayoutOf(*stream), test.mLayout);
        FrameRate rate;
        stream->GetFrameRate(rate);
        EXPECT_TRUE(rate.IsZero());
    }
}

TEST_F(AudioImporterStreamTest, ARecordWithAValueOfTheWrongKindThrowsAndChangesNothing)
{
    Plugin().Reset();
    ScriptOpenAndQuiet();
    ScriptLabels({100, 101});
    const auto stream = MakeStream(AudioInfo(2));
    noxcore::serialization::Variant before;
    ML::WriteAudioStreamInfo(*stream, before);

    for (const char* record : {R"({"mChannelType":1,"mNumAudioChannels":"two"})",
                               R"({"mChannelType":1,"mAudioChannelLayout":[{"channellabel":"left"}]})",
                               R"({"mChannelType":1,"mAudioChannelLayout":{"channellabel":100}})"})
    {
        SCOPED_TRACE(record);
        EXPECT_ANY_THROW(ML::ReadAudioStreamInfo(*stream, noxcore::serialization::JSONParse(record)));
        noxcore::serialization::Variant after;
        ML::WriteAudioStreamInfo(*stream, after);
        EXPECT_EQ(noxcore::serialization::GetJSONUTF8String(after), noxcore::serialization::GetJSONUTF8String(before));
    }
}

TEST(AudioChannelLayoutTest, DefaultLayoutsAndTheTypesTheyMatch)
{
    const std::int32_t counts[] = {1, 2, 6, 32, 4, 8};
    for (std::int32_t type = 0; type < 6; ++type)
    {
        SCOPED_TRACE(type);
        const AudioChannelLayout layout = ML::GetDefaultChannelLayout(type);
        EXPECT_EQ(static_cast<std::int32_t>(layout.size()), counts[type]);
        // The multichannel layouts of 4 and 8 channels match no type: only their count says what they are.
        EXPECT_EQ(ML::ChannelTypeFromLayout(layout), type < 4 ? type : ML::kAudioChannelType_Unknown);
    }
    EXPECT_THAT(ML::GetDefaultChannelLayout(ML::kAudioChannelType_Other), IsEmpty());
    EXPECT_THAT(ML::GetDefaultChannelLayout(6), IsEmpty());
    EXPECT_EQ(ML::ChannelTypeFromLayout({}), ML::kAudioChannelType_Unknown);
    EXPECT_EQ(ML::ChannelTypeFromLayout(Labels({100})), ML::kAudioChannelType_Unknown);
}
} // namespace
