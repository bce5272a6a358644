#pragma once
// The audio of one opened plug-in file (one stream group): the importer core makes one when a file's information
// reports audio, and keeps it in the importer's list of audio streams. Every read goes to the plug-in through the
// group's importer instance (samples at any position or in order, peaks, channel labels); the stream caches nothing,
// the audio sources built on it do.
//
//     auto stream = ZEP::MakeObject<ML::AudioImporterStream>();
//     stream->Init(fileInfo, instance, noxmediatypes::kFrameRate_Zero);
//     stream->GetAudio({}, buffer, noxmediatypes::kTime_Zero, false);
//
// Ownership: the stream holds one reference to its importer instance and owns its channel layout.
// Threads: Init, ReadAudioStreamInfo and SetImporterInstance run before the stream is shared; afterwards any thread
// may read. The stream has no lock of its own: each plug-in call is made inside an unquiet period of the instance
// and under the importer's shared mutex, which the instance hands out.
#include "AudioRenderer/AudioSource.h"
#include "Core/Result.h"
#include "Core/Serialization.h"
#include "Foundation/Object.h"
#include "IntakeHub/Export.h"
#include "ML/Inc/Importer/ImporterInstance.h"
#include "MediaFramework/ISource.h"
#include "MediaTypes/AudioChannelDescription.h"
#include "MediaTypes/FrameRate.h"
#include "MediaTypes/TickTime.h"
#include "Plugin/ImporterPlugin.h"

#include <cstdint>
#include <initializer_list>

namespace ML
{
/// Channel types of an audio stream. kAudioChannelType_Other is stored as its unsigned 32-bit value.
enum AudioChannelType : std::int32_t
{
    kAudioChannelType_Other = -2,   // none of the recognised layouts
    kAudioChannelType_Unknown = -1, // what ChannelTypeFromLayout answers for no recognised layout
    kAudioChannelType_Mono = 0,
    kAudioChannelType_Stereo = 1,
    kAudioChannelType_51 = 2,
    kAudioChannelType_Multichannel32 = 3,
    kAudioChannelType_Multichannel4 = 4,
    kAudioChannelType_Multichannel8 = 5
};

/// The length given to a still image and to a stream of unknown length: 12 hours.
constexpr noxmediatypes::TickTime kOpenDurationTicks{noxmediatypes::kTicksPerSecond * 43200};

/// The default layout of a channel type: mono, stereo, legacy 5.1, or multichannel with 32, 4 or 8 channels; any
/// other type has an empty layout.
INTAKEHUB_API noxmediatypes::AudioChannelLayout GetDefaultChannelLayout(std::int32_t inChannelType);
/// The channel type that a layout matches: kAudioChannelType_Unknown for no channels and for a layout that none
/// matches; a 5.1 layout may list its six channels in any order; any 32 channels are kAudioChannelType_Multichannel32.
INTAKEHUB_API std::int32_t ChannelTypeFromLayout(const noxmediatypes::AudioChannelLayout& inLayout);

class AudioImporterStream;

/// The stream's "AudioStreamInfo" record inside the importer state record, without the instance: a restored stream
/// gets that through SetImporterInstance. The reader fills a fresh stream; a value of the wrong kind throws and
/// leaves the stream unchanged.
INTAKEHUB_API void ReadAudioStreamInfo(AudioImporterStream& ioStream, const noxcore::serialization::Variant& inObject);
INTAKEHUB_API void WriteAudioStreamInfo(const AudioImporterStream& inStream,
                                        noxcore::serialization::Variant& outObject);

class INTAKEHUB_API AudioImporterStream final : public ZEP::Object<AudioImporterStream, MF::ISource, AR::IAudioSource,
                                                                   AR::ISequentialAudioSource, AR::IPeakAudioSource>
{
public:
    ZEP_CLASS_ID("{756CD970-5C55-4A2C-B7EF-1B03F458A8D0}")

    AudioImporterStream();
    ~AudioImporterStream() override;

    /// Sets the stream up from the plug-in's description of its stream group. inVideoFrameRate is the rate of the
    /// importer's first video stream when this group has no video of its own and the importer already has a video
    /// stream, else no rate: an audio-only group's length is then rounded up to a whole video frame when it ends
    /// just short of one. A negative channel count is refused with kResultTooManyAudioChannels and changes nothing.
    noxcore::Result Init(const imFileInfoRec8& inInfo, ZEP::InterfaceRef<IImporterInstance> inInstance,
                         const noxmediatypes::FrameRate& inVideoFrameRate);
    /// Gives a stream restored from its record the instance it reads through.
    void SetImporterInstance(ZEP::InterfaceRef<IImporterInstance> inInstance);
    ZEP::InterfaceRef<AudioImporterStream> GetRef();

    // MF::ISource
    void GetDuration(noxmediatypes::TickTime& outDuration) override;
    void GetDurationType(std::uint32_t& outDurationType) override;

    // AR::IAudioSource
    void GetFrameRate(noxmediatypes::FrameRate& outRate) override;
    std::uint32_t GetChannelType() override;
    /// The channels of the layout, which may differ from the count the plug-in reported when its labels could not
    /// be read.
    std::uint64_t GetNumChannels() override;
    void GetChannelLayout(noxmediatypes::AudioChannelLayout& outLayout) override;
    std::uint32_t GetSampleType() override;
    /// A buffer with fewer channels than the plug-in reported is refused with kResultBadAudioChannels before the
    /// plug-in is called. Without an instance it throws ZEP::NullInterfaceException.
    noxcore::Result GetAudio(const MF::BinaryData& inSettings, AR::AudioBuffer& ioBuffer,
                             const noxmediatypes::TickTime& inStart, bool inDoNotCache) override;

    // AR::ISequentialAudioSource
    bool SupportsRandomAccess() override;
    bool RequiresSequentialAccess() override;
    noxcore::Result GetNextAudio(const MF::BinaryData& inSettings, AR::AudioBuffer& ioBuffer, bool inRestart) override;

    // AR::IPeakAudioSource
    /// The plug-in's peaks, one vector of inCount for each channel the plug-in reported. Values beyond full scale
    /// are held at it. When the file cannot be reopened or the plug-in fails, every peak is silent.
    ZEP::InterfaceRef<AR::IAudioWaveformBuffer> GetPeakAudio(const MF::BinaryData& inSettings,
                                                             const noxmediatypes::TickTime& inStart,
                                                             const noxmediatypes::FrameRate& inPeakRate,
                                                             std::uint32_t inCount) override;

    friend void ReadAudioStreamInfo(AudioImporterStream&, const noxcore::serialization::Variant&);
    friend void WriteAudioStreamInfo(const AudioImporterStream&, noxcore::serialization::Variant&);

private:
    void ReadChannelLabels();
    /// One plug-in read into ioBuffer: begins the unquiet period, locks, calls each selector in turn with the same
    /// record, and silences the buffer on failure. The last call's result decides.
    noxcore::Result ReadThroughPlugin(const MF::BinaryData& inSettings, AR::AudioBuffer& ioBuffer,
                                      std::int64_t inPosition, std::initializer_list<std::int32_t> inSelectors,
                                      const char* inLockTag);

    ZEP::InterfaceRef<IImporterInstance> mInstance;
    noxmediatypes::FrameRate mFrameRate;
    noxmediatypes::TickTime mDuration;
    std::int32_t mChannelType = kAudioChannelType_Mono;
    noxmediatypes::AudioChannelLayout mAudioChannelLayout;
    std::uint32_t mSampleType = kImpSampleType16Bit;
    std::uint32_t mNumAudioChannels = 0;
    std::uint32_t mAccessModes = 0;
    std::uint32_t mDurationType = MF::kDurationType_Fixed;
};
} // namespace ML
