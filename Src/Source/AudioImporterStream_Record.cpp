// The "AudioStreamInfo" record: an audio stream's properties inside the importer state record.
#include "Importer/File/StreamInfoAdapters.h"
#include "ML/Inc/Importer/AudioImporterStream.h"

namespace ML
{
namespace
{
// Writer and reader share these strings, which are the names inside stored records. Changing one
// cuts the reader off from values already written under the old name.
constexpr std::string_view kKeyFrameRate = "mFrameRate";
constexpr std::string_view kKeyDuration = "mDuration";
constexpr std::string_view kKeyChannelType = "mChannelType";
constexpr std::string_view kKeySampleType = "mSampleType";
constexpr std::string_view kKeyNumAudioChannels = "mNumAudioChannels";
constexpr std::string_view kKeyAccessModes = "mAccessModes";
constexpr std::string_view kKeyDurationType = "mDurationType";
constexpr std::string_view kKeyAudioChannelLayout = "mAudioChannelLayout";
} // namespace

// The record is built in a local object and moved out as the last step, so outObject keeps its
// earlier content if a step on the way throws.
void WriteAudioStreamInfo(const AudioImporterStream& inStream, noxcore::serialization::Variant& outObject)
{
    Variant object = noxcore::serialization::NewObject();
    AddValueToObject(object, kKeyFrameRate, inStream.mFrameRate);
    AddValueToObject(object, kKeyDuration, inStream.mDuration);
    AddValueToObject(object, kKeyChannelType, SignExtendedUnsigned{inStream.mChannelType});
    AddValueToObject(object, kKeySampleType, SignExtendedUnsigned{static_cast<std::int32_t>(inStream.mSampleType)});
    AddValueToObject(object, kKeyNumAudioChannels, inStream.mNumAudioChannels);
    // The cast keeps the low 32 bits and may change the sign: 0xFFFFFFFF is handed over as -1.
    AddValueToObject(object, kKeyAccessModes, static_cast<std::int32_t>(inStream.mAccessModes));
    AddValueToObject(object, kKeyDurationType, static_cast<std::int32_t>(inStream.mDurationType));
    noxcore::serialization::AddToObject(object, kKeyAudioChannelLayout,
                                        MakeChannelLayoutArray(inStream.mAudioChannelLayout));
    outObject = std::move(object);
}

void ReadAudioStreamInfo(AudioImporterStream& ioStream, const noxcore::serialization::Variant& inObject)
{
    // Everything is decoded before the stream is touched, so a record that throws leaves it as it was.
    const auto frameRate = GetValueInObject<noxmediatypes::FrameRate>(inObject, kKeyFrameRate);
    const auto duration = GetValueInObject<noxmediatypes::TickTime>(inObject, kKeyDuration);
    // Unwrapped here because the plain value is needed twice: for the stream's field and for
    // choosing the default layout.
    const auto channelType = GetValueInObject<SignExtendedUnsigned>(inObject, kKeyChannelType).mValue;
    const auto sampleType = GetValueInObject<std::uint32_t>(inObject, kKeySampleType);
    const auto numAudioChannels = GetValueInObject<std::uint32_t>(inObject, kKeyNumAudioChannels);
    const auto accessModes = GetValueInObject<std::uint32_t>(inObject, kKeyAccessModes);
    const auto durationType = GetValueInObject<std::uint32_t>(inObject, kKeyDurationType);
    // Starts as a copy of the stream's present layout. If the record has no layout key, a
    // non-empty copy goes back unchanged and only an empty one reaches the default below.
    noxmediatypes::AudioChannelLayout layout = ioStream.mAudioChannelLayout;
    if (const auto stored = noxcore::serialization::GetVariantInObject(inObject, kKeyAudioChannelLayout))
    {
        // Dropped first, so the stream's earlier layout is not left beside the stored one.
        layout.clear();
        ReadChannelLayoutArray(*stored, layout);
    }
    // A record without a layout, or with an empty one, takes the default layout of its channel type.
    if (layout.empty())
        layout = GetDefaultChannelLayout(channelType);

    // Only assignments of decoded values follow. Decoding for a new field belongs above this line,
    // or a throw could leave the stream half updated.
    ioStream.mFrameRate = frameRate;
    ioStream.mDuration = duration;
    ioStream.mChannelType = channelType;
    ioStream.mSampleType = sampleType;
    ioStream.mNumAudioChannels = numAudioChannels;
    ioStream.mAccessModes = accessModes;
    ioStream.mDurationType = durationType;
    ioStream.mAudioChannelLayout = std::move(layout);
}
} // namespace ML
