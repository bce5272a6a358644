// The size in bytes of a file importer's media, whole or of a time range: the plug-in's answer when it can size,
// else what the files on disk tell.
#include "ML/Inc/Importer/FileImporter.h"

#include "AudioRenderer/AudioSource.h"
#include "BackEnd/VideoSource.h"
#include "Foundation/Exceptions.h"
#include "Foundation/File.h"
#include "Importer/File/MediaTransfer.h"
#include "MediaFramework/MediaType.h"
#include "Plugin/ImporterPlugin.h"

#include <array>
#include <limits>

namespace ML
{
namespace
{
/// Bytes of one sample of one channel, by the audio stream's sample type; any type not listed takes 1.
struct SampleTypeBytes
{
    std::uint32_t mSampleType;
    std::uint32_t mBytes;
};
constexpr std::array<SampleTypeBytes, 4> kBytesPerSample{
    {{kImpSampleType16Bit, 2}, {kImpSampleType24Bit, 3}, {kImpSampleType32Bit, 4}, {kImpSampleType32BitFloat, 4}}};
constexpr std::uint32_t kBytesPerUnlistedSample = 1;

std::uint32_t BytesPerSample(std::uint32_t inSampleType)
{
    for (const SampleTypeBytes& entry : kBytesPerSample)
        if (entry.mSampleType == inSampleType)
            return entry.mBytes;
    return kBytesPerUnlistedSample;
}

/// A product that 64 bits cannot hold is held at the largest size.
std::uint64_t SaturatingProduct(std::uint64_t inLeft, std::uint64_t inRight, std::uint64_t inThird)
{
    const unsigned __int128 product = static_cast<unsigned __int128>(inLeft) * inRight * inThird;
    constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();
    return product > kLargest ? kLargest : static_cast<std::uint64_t>(product);
}

/// inFileSize scaled by inPart / inWhole; a whole of 0 (a stream without length) keeps the file's size.
std::uint64_t ShareOfFile(std::uint64_t inFileSize, noxmediatypes::TickTime inPart, noxmediatypes::TickTime inWhole)
{
    if (inWhole.GetTicks() <= 0)
        return inFileSize;
    if (inPart.GetTicks() <= 0)
        return 0;
    const double share = static_cast<double>(inFileSize) *
                         (static_cast<double>(inPart.GetTicks()) / static_cast<double>(inWhole.GetTicks()));
    constexpr double kLargest = 18446744073709549568.0; // the largest double below 2^64
    return share >= kLargest ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(share);
}
} // namespace

std::int32_t FileImporter::GetMediaSize(const MF::BinaryData& inSettings, std::uint64_t& outSize)
{
    if (IsStillSequence())
        return GetNumberedStillsSize(0, -1, outSize);
    // A single still is never sized by the plug-in: its size is the file's.
    if (CanCalcSizes() && !IsStill() && CalcSizeUsingImporter(inSettings, std::nullopt, outSize))
        return ZEP::kResultSuccess;
    return ZEP::File::SizeOnDisk(GetInstanceString(), outSize);
}

std::int32_t FileImporter::GetTrimmedMediaSize(const MF::BinaryData& inSettings, const noxmediatypes::TickTime& inStart,
                                               const noxmediatypes::TickTime& inDuration, std::uint64_t& outSize)
{
    if (CanCalcSizes() && CalcSizeUsingImporter(inSettings, TimeRange{inStart, inDuration}, outSize))
        return ZEP::kResultSuccess;

    std::uint64_t fileSize = 0;
    const std::int32_t fileResult = ZEP::File::SizeOnDisk(GetInstanceString(), fileSize);
    if (noxcore::Failed(fileResult))
        return fileResult;

    if (IsStillSequence())
    {
        const ZEP::InterfaceRef<BE::IVideoSource> video(GetStreams(MF::kMediaType_Video, 0));
        if (!video)
            throw ZEP::NullInterfaceException();
        noxmediatypes::FrameRate rate;
        video->GetFrameRate(rate);
        const std::int32_t first = noxmediatypes::TickTime::ToFrame32(inStart, rate);
        const std::int32_t count = noxmediatypes::TickTime::ToFrame32(inDuration, rate);
        if (first < 0 || count < 0)
            return noxcore::kResultInvalidArgument;
        return GetNumberedStillsSize(first, count, outSize);
    }

    if (GetStreamCount(MF::kMediaType_Video) != 0)
    {
        noxmediatypes::TickTime videoDuration;
        if (const ZEP::InterfaceRef<MF::ISource> video = GetStreams(MF::kMediaType_Video, 0))
            video->GetDuration(videoDuration);
        outSize = ShareOfFile(fileSize, inDuration, videoDuration);
        return ZEP::kResultSuccess;
    }

    if (GetStreamCount(MF::kMediaType_Audio) != 0)
    {
        const ZEP::InterfaceRef<AR::IAudioSource> audio(GetStreams(MF::kMediaType_Audio, 0));
        if (!audio)
            throw ZEP::NullInterfaceException();
        noxmediatypes::FrameRate rate;
        audio->GetFrameRate(rate);
        const std::int64_t frames = noxmediatypes::TickTime::ToFrame64(inDuration, rate);
        // The stream's own channel count: a layout that is not mono, stereo or 5.1 still has channels.
        outSize = frames <= 0 ? 0
                              : SaturatingProduct(static_cast<std::uint64_t>(frames), audio->GetNumChannels(),
                                                  BytesPerSample(audio->GetSampleType()));
        return ZEP::kResultSuccess;
    }

    outSize = fileSize;
    return ZEP::kResultSuccess;
}

bool FileImporter::CalcSizeUsingImporter(const MF::BinaryData& inSettings, const std::optional<TimeRange>& inRange,
                                         std::uint64_t& outSize)
{
    if (Capabilities().canCalcSizes == 0)
        return false;
    const UnquietedInstances instances = UnquietAllInstances();
    if (noxcore::Failed(instances.mResult))
        return false;
    const std::optional<TrimUnits> units = OwnTrimUnits();
    const ZEP::InterfaceRef<IImporterInstance> first = GetInstance(0);
    if (!units || !first)
        return false;

    // Filled only now: the private data belongs to the instance as it was reopened.
    ImporterCalcSizeRecord record{
        .privateData = first->GetPrivateData(),
        .settings = inRange ? nullptr : PluginSettingsPointer(inSettings),
        .trimIn = 0,
        .duration = 0,
        .size = -1,
        .scale = units->mScale,
        .sampleSize = static_cast<std::int32_t>(units->mSampleSize),
    };
    if (inRange)
    {
        const std::optional<std::int32_t> trimIn = units->FromTime(inRange->mStart);
        const std::optional<std::int32_t> duration = units->FromTime(inRange->mDuration);
        if (!trimIn || !duration)
            return false;
        record.trimIn = *trimIn;
        record.duration = *duration;
    }
    if (first->CalcSize({}, &record) != kImpErrNone || record.size <= 0)
        return false;
    outSize = static_cast<std::uint64_t>(record.size);
    return true;
}

std::int32_t FileImporter::GetNumberedStillsSize(std::int32_t inFirst, std::int32_t inCount, std::uint64_t& outSize)
{
    outSize = 0;
    // The sequence's own files: raising the number of the first name misses an alphabetical sequence's frames.
    const std::int32_t frames = mStillSequence->GetNumberOfFrames();
    if (frames == 0)
        return noxcore::kResultFileNotFound;
    const std::int64_t end = inCount < 0 ? frames : static_cast<std::int64_t>(inFirst) + inCount;

    std::int32_t result = ZEP::kResultSuccess;
    for (std::int64_t index = inFirst; index < end; ++index)
    {
        UTF16String still;
        // A range reaching past the sequence's last file fails there, as a missing file.
        if (index >= frames || !mStillSequence->GenerateNthFileName(static_cast<std::int32_t>(index), still))
            return noxcore::kResultFileNotFound;
        std::uint64_t size = 0;
        result = ZEP::File::SizeOnDisk(still, size);
        if (noxcore::Failed(result))
            return result;
        outSize += size;
    }
    return result;
}
} // namespace ML
