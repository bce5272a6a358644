#include "ML/Inc/Importer/AudioImporterStream.h"

#include "Core/RecursiveMutex.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "MediaTypes/AudioChannelLayouts.h"
#include "PluginSupport/PluginConversions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace ML
{
namespace
{
using noxmediatypes::AudioChannelLayout;
using noxmediatypes::FrameRate;
using noxmediatypes::TickTime;

// Frames added to an audio-only group's length to see whether it ends just short of a video frame.
constexpr std::int64_t kVideoFrameSnapSamples = 20;

constexpr const char* kLockTagRead = "AudioImporterStream::GetAudio";
constexpr const char* kLockTagNextRead = "AudioImporterStream::GetNextAudio";
constexpr const char* kLockTagPeakRead = "AudioImporterStream::GetPeakAudio";

/// A plug-in's peak of full scale (1.0) as a 16-bit peak value.
constexpr double kPeakFullScale = 32767.0;
/// What the planes handed to the plug-in are aligned to.
constexpr std::uint32_t kPeakPlaneAlignment = 16;

FrameRate SampleRateToFrameRate(float inSampleRate)
{
    const double samplesPerSecond = inSampleRate;
    // A rate that is not positive, or so small that a sample outlasts every time, is no rate.
    if (!(samplesPerSecond > 0.0) || !std::isfinite(samplesPerSecond))
        return noxmediatypes::kFrameRate_Zero;
    const double ticks = static_cast<double>(noxmediatypes::kTicksPerSecond) / samplesPerSecond;
    if (ticks >= static_cast<double>(std::numeric_limits<std::int64_t>::max()))
        return noxmediatypes::kFrameRate_Zero;
    return FrameRate(static_cast<std::int64_t>(ticks));
}

std::int32_t ChannelTypeFromCount(std::uint32_t inChannels)
{
    switch (inChannels)
    {
    case 1:
        return kAudioChannelType_Mono;
    case 2:
        return kAudioChannelType_Stereo;
    case 6:
        return kAudioChannelType_51;
    default:
        return kAudioChannelType_Other;
    }
}

// Every caller keeps only the types that have a layout of their own and a count that tells them apart.
std::int32_t StreamChannelTypeFromLayout(const AudioChannelLayout& inLayout)
{
    const std::int32_t type = ChannelTypeFromLayout(inLayout);
    return type == kAudioChannelType_Unknown || type == kAudioChannelType_Multichannel32 ? kAudioChannelType_Other
                                                                                         : type;
}

/// The peak rate as the plug-in takes it, in peaks per second; 0 for no rate, and for a rate of no positive
/// length, which is never divided by.
float PeaksPerSecond(const FrameRate& inPeakRate)
{
    if (inPeakRate.IsZero() || inPeakRate.GetTicksPerFrame() <= 0)
        return 0.0f;
    return static_cast<float>(inPeakRate.GetFramesPerSecond());
}

/// A plug-in's peak as a 16-bit value, rounded half away from zero. A value beyond full scale is held at it, so
/// that it cannot wrap round to the other sign; a value that is not a number is silence.
std::int16_t PeakValue(float inValue)
{
    if (std::isnan(inValue))
        return 0;
    const double scaled = std::clamp(static_cast<double>(inValue), -1.0, 1.0) * kPeakFullScale;
    return static_cast<std::int16_t>(scaled >= 0.0 ? scaled + 0.5 : scaled - 0.5);
}

TickTime VideoDuration(const imFileInfoRec8& inInfo)
{
    if (inInfo.durationKind == kImpDurationUnknown)
        return kOpenDurationTicks;
    const FrameRate videoRate = ConvertTDBToFrameRate(TDB_TimeRecord{0, inInfo.vidScale, inInfo.vidSampleSize});
    if (videoRate.IsZero() || inInfo.vidSampleSize <= 0)
        return noxmediatypes::kTime_Zero;
    // A video shorter than one frame, or of negative length, has no length.
    const std::int32_t frames = std::max(inInfo.vidDuration / inInfo.vidSampleSize, 0);
    return TickTime::FromFrames(frames, videoRate);
}

TickTime AudioDuration(const imFileInfoRec8& inInfo, FrameRate inSampleRate, FrameRate inVideoFrameRate)
{
    if (inSampleRate.IsZero())
        return noxmediatypes::kTime_Zero;
    // Copied out first: the packed field cannot be bound to a reference.
    const std::int64_t samples = inInfo.audDuration;
    const TickTime duration = TickTime::FromFrames(std::max<std::int64_t>(samples, 0), inSampleRate);
    if (inVideoFrameRate.IsZero())
        return duration;
    // Audio that ends a few samples short of a video frame is taken to fill that frame.
    const std::int64_t frame = TickTime::ToFrame64(duration, inVideoFrameRate);
    const std::int64_t snapped =
        TickTime::ToFrame64(duration.AddFrames(kVideoFrameSnapSamples, inSampleRate), inVideoFrameRate);
    return snapped == frame ? duration : TickTime::FromFrames(snapped, inVideoFrameRate);
}
} // namespace

AudioChannelLayout GetDefaultChannelLayout(std::int32_t inChannelType)
{
    static const std::array<AudioChannelLayout, 6> sDefaultLayouts{
        noxmediatypes::CreateMonoChannelLayout(),     noxmediatypes::CreateStereoChannelLayout(),
        noxmediatypes::CreateLegacy51ChannelLayout(), noxmediatypes::CreateMultichannelLayout(32),
        noxmediatypes::CreateMultichannelLayout(4),   noxmediatypes::CreateMultichannelLayout(8)};
    if (inChannelType < 0 || static_cast<std::size_t>(inChannelType) >= sDefaultLayouts.size())
        return {};
    return sDefaultLayouts[static_cast<std::size_t>(inChannelType)];
}

std::int32_t ChannelTypeFromLayout(const AudioChannelLayout& inLayout)
{
    using noxmediatypes::AudioChannelDescription;
    if (inLayout == AudioChannelLayout{AudioChannelDescription{noxmediatypes::kAudioChannelLabel_Mono}})
        return kAudioChannelType_Mono;
    if (inLayout == noxmediatypes::CreateStereoChannelLayout())
        return kAudioChannelType_Stereo;
    if (inLayout.size() == 6)
    {
        const AudioChannelLayout legacy51 = noxmediatypes::CreateLegacy51ChannelLayout();
        const bool hasAll = std::all_of(legacy51.begin(), legacy51.end(), [&](const AudioChannelDescription& inLabel) {
            return std::find(inLayout.begin(), inLayout.end(), inLabel) != inLayout.end();
        });
        return hasAll ? kAudioChannelType_51 : kAudioChannelType_Unknown;
    }
    if (inLayout.size() == noxmediatypes::kMaxMultichannelChannels)
        return kAudioChannelType_Multichannel32;
    return kAudioChannelType_Unknown;
}

AudioImporterStream::AudioImporterStream() = default;
AudioImporterStream::~AudioImporterStream() = default;

noxcore::Result AudioImporterStream::Init(const imFileInfoRec8& inInfo, ZEP::InterfaceRef<IImporterInstance> inInstance,
                                          const FrameRate& inVideoFrameRate)
{
    // The label record and the audio buffers hold at most 32 channels; a count past them (or below zero) is a
    // damaged description, not a stream to be read.
    if (inInfo.numChannels < 0 || static_cast<std::uint32_t>(inInfo.numChannels) > kImpMaxChannelLabels)
        return kResultTooManyAudioChannels;

    mInstance = std::move(inInstance);
    mFrameRate = SampleRateToFrameRate(inInfo.sampleRate);
    mDurationType = inInfo.durationKind != kImpDurationFixed ? MF::kDurationType_Open : MF::kDurationType_Fixed;
    if (inInfo.isStill)
        mDuration = kOpenDurationTicks;
    else if (inInfo.hasVideo && (inInfo.audDuration <= 0 || inInfo.durationKind == kImpDurationUnknown))
        // Only audio that has no length of its own lasts as long as the picture beside it: a movie's sound often
        // ends a little before or after its last frame, and reads past its end would be silence or cut off.
        mDuration = VideoDuration(inInfo);
    else
        mDuration = AudioDuration(inInfo, mFrameRate, inVideoFrameRate);

    mNumAudioChannels = static_cast<std::uint32_t>(inInfo.numChannels);
    mChannelType = ChannelTypeFromCount(mNumAudioChannels);
    ReadChannelLabels();

    // Kept in the plug-in's numbering, which the audio sources share.
    mSampleType = inInfo.sampleType;
    mAccessModes = inInfo.accessModes;
    return noxcore::kResultSuccess;
}

void AudioImporterStream::ReadChannelLabels()
{
    IImporterInstance& instance = *mInstance;
    const ImporterInstanceUnquieter period(mInstance);
    if (noxcore::Failed(period.GetResult()))
        return;

    ImporterChannelLabelRecord record{};
    noxcore::Result result;
    {
        noxcore::threads::RecursiveMutexLock lock(*instance.GetMutex(), kLockTagRead);
        record.privateData = instance.GetPrivateData();
        result = instance.CallImportModule(kImpSelGetChannelLabels, &record);
    }

    if (noxcore::Succeeded(result))
    {
        mAudioChannelLayout.resize(mNumAudioChannels);
        for (std::uint32_t channel = 0; channel < mNumAudioChannels; ++channel)
            mAudioChannelLayout[channel].mChannelLabel = static_cast<std::int32_t>(record.labels[channel]);
        mChannelType = StreamChannelTypeFromLayout(mAudioChannelLayout);
    }
    else if (mChannelType != kAudioChannelType_Other)
        mAudioChannelLayout = GetDefaultChannelLayout(mChannelType);
    else
        mAudioChannelLayout.assign(mNumAudioChannels, noxmediatypes::AudioChannelDescription{});
}

void AudioImporterStream::SetImporterInstance(ZEP::InterfaceRef<IImporterInstance> inInstance)
{
    mInstance = std::move(inInstance);
}

ZEP::InterfaceRef<AudioImporterStream> AudioImporterStream::GetRef()
{
    return ZEP::InterfaceRef<AudioImporterStream>(this);
}

void AudioImporterStream::GetDuration(TickTime& outDuration)
{
    outDuration = mDuration;
}

void AudioImporterStream::GetDurationType(std::uint32_t& outDurationType)
{
    outDurationType = mDurationType;
}

void AudioImporterStream::GetFrameRate(FrameRate& outRate)
{
    outRate = mFrameRate;
}

std::uint32_t AudioImporterStream::GetChannelType()
{
    return static_cast<std::uint32_t>(mChannelType);
}

std::uint64_t AudioImporterStream::GetNumChannels()
{
    return mAudioChannelLayout.size();
}

void AudioImporterStream::GetChannelLayout(AudioChannelLayout& outLayout)
{
    outLayout = mAudioChannelLayout;
}

std::uint32_t AudioImporterStream::GetSampleType()
{
    return mSampleType;
}

noxcore::Result AudioImporterStream::GetAudio(const MF::BinaryData& inSettings, AR::AudioBuffer& ioBuffer,
                                              const TickTime& inStart, bool /*inDoNotCache: nothing is cached here*/)
{
    return ReadThroughPlugin(inSettings, ioBuffer, TickTime::ToFrame64(inStart, mFrameRate), {kImpSelReadAudio},
                             kLockTagRead);
}

bool AudioImporterStream::SupportsRandomAccess()
{
    return (mAccessModes & kImpAudioAccessInOrder) != 0;
}

bool AudioImporterStream::RequiresSequentialAccess()
{
    return (mAccessModes & kImpAudioAccessSequentialSelectors) != 0 && !SupportsRandomAccess();
}

noxcore::Result AudioImporterStream::GetNextAudio(const MF::BinaryData& inSettings, AR::AudioBuffer& ioBuffer,
                                                  bool inRestart)
{
    // Position 0 starts the plug-in's reading again, -1 goes on where the last read ended.
    const std::int64_t position = inRestart ? 0 : -1;
    if ((mAccessModes & kImpAudioAccessSequentialSelectors) == 0)
        return ReadThroughPlugin(inSettings, ioBuffer, position, {kImpSelReadAudio}, kLockTagNextRead);
    if (inRestart)
        return ReadThroughPlugin(inSettings, ioBuffer, position,
                                 {kImpSelResetSequentialAudio, kImpSelReadSequentialAudio}, kLockTagNextRead);
    return ReadThroughPlugin(inSettings, ioBuffer, position, {kImpSelReadSequentialAudio}, kLockTagNextRead);
}

noxcore::Result AudioImporterStream::ReadThroughPlugin(const MF::BinaryData& inSettings, AR::AudioBuffer& ioBuffer,
                                                       std::int64_t inPosition,
                                                       std::initializer_list<std::int32_t> inSelectors,
                                                       const char* inLockTag)
{
    IImporterInstance& instance = *mInstance;
    // The plug-in writes a plane for every channel it reported: a buffer with fewer would be overrun.
    if (ioBuffer.GetNumChannels() < mNumAudioChannels)
    {
        ioBuffer.Zero();
        return kResultBadAudioChannels;
    }

    const ImporterInstanceUnquieter period(mInstance);
    noxcore::Result result = period.GetResult();
    if (noxcore::Succeeded(result))
    {
        noxcore::threads::RecursiveMutexLock lock(*instance.GetMutex(), inLockTag);
        ImporterAudioReadRecord record{.position = inPosition,
                                       .frameCount = ioBuffer.GetBufferSize(),
                                       .buffers = ioBuffer.GetFloatBuffers(),
                                       .privateData = instance.GetPrivateData(),
                                       .settings = MF::BinaryData::GetData(inSettings)};
        for (const std::int32_t selector : inSelectors)
            result = instance.CallImportModule(selector, &record);
    }
    // Silenced outside the importer's mutex, still inside the period.
    if (noxcore::Failed(result))
        ioBuffer.Zero();
    return result;
}
ZEP::InterfaceRef<AR::IAudioWaveformBuffer> AudioImporterStream::GetPeakAudio(const MF::BinaryData& inSettings,
                                                                              const TickTime& inStart,
                                                                              const FrameRate& inPeakRate,
                                                                              std::uint32_t inCount)
{
    ZEP::InterfaceRef<AR::IAudioWaveformBuffer> waveform = AR::CreateAudioWaveformBuffer();
    std::vector<AR::AudioChannelPeaks>& peaks = waveform->GetChannelPeaks();
    // Silent until the plug-in has told them.
    peaks.assign(mNumAudioChannels, AR::AudioChannelPeaks(inCount));

    IImporterInstance& instance = *mInstance;
    const ImporterInstanceUnquieter period(mInstance);
    if (noxcore::Failed(period.GetResult()))
        return waveform;

    AR::AudioBuffer maxima(kPeakPlaneAlignment, true);
    AR::AudioBuffer minima(kPeakPlaneAlignment, true);
    maxima.Init(mNumAudioChannels, inCount);
    minima.Init(mNumAudioChannels, inCount);
    noxcore::Result result;
    {
        noxcore::threads::RecursiveMutexLock lock(*instance.GetMutex(), kLockTagPeakRead);
        ImporterPeakAudioRecord record{.privateData = instance.GetPrivateData(),
                                       .settings = MF::BinaryData::GetData(inSettings),
                                       .position = TickTime::ToFrame64(inStart, mFrameRate),
                                       .peakRate = PeaksPerSecond(inPeakRate),
                                       .peakCount = inCount,
                                       .maxima = maxima.GetFloatBuffers(),
                                       .minima = minima.GetFloatBuffers()};
        result = instance.CallImportModule(kImpSelGetPeakAudio, &record);
    }
    if (noxcore::Failed(result))
        return waveform;

    for (std::uint32_t channel = 0; channel < mNumAudioChannels; ++channel)
        for (std::uint32_t index = 0; index < inCount; ++index)
            peaks[channel][index] = AR::AudioPeak{.mMaximum = PeakValue(maxima[channel][index]),
                                                  .mMinimum = PeakValue(minima[channel][index])};
    return waveform;
}
} // namespace ML
