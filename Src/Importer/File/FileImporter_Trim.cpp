// Trimming media: whether a range of an opened file can be cut out, and writing it to a new file, through the
// plug-in or, for numbered stills, file by file. The new file is given the time information of the file it was
// cut from, its starts moved by the trimmed head.
#include "BackEnd/Project/ProjectSettings.h"
#include "BackEnd/VideoSource.h"
#include "Core/Contract.h"
#include "Core/GeneralResults.h"
#include "Foundation/File.h"
#include "Foundation/PathUtils.h"
#include "ML/Inc/Importer/FileImporter.h"
#include "ML/Inc/Importer/ImporterFactory.h"
#include "ML/Inc/Importer/ImporterInstance.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "ML/Inc/Importer/NumberedStills.h"
#include "ML/Inc/Importer/VideoImporterStream.h"
#include "MediaFramework/MediaType.h"
#include "MediaTransfer.h"
#include "PluginSupport/PluginConversions.h"

#include <cmath>
#include <limits>

namespace ML
{
namespace
{
using noxcore::Failed;
using noxcore::Result;
using noxmediatypes::FrameRate;
using noxmediatypes::TickTime;

/// The importer's results for the plug-in's trim answers that have one of their own.
constexpr Result kResultTrimOutOfMemory = noxcore::MakeResult(0xA00701F6);
constexpr Result kResultTrimRefusedA = noxcore::MakeResult(0xA00701F5);
constexpr Result kResultTrimRefusedB = noxcore::MakeResult(0xA00701FB);

/// Check answers that refuse the trim. kImpErrOther is also what a plug-in that crashed, and an instance that
/// could not reopen its file, answer: neither has checked anything.
bool RefusesTrim(std::int32_t inAnswer)
{
    return inAnswer == kImpErrUnsupported || inAnswer == kImpErrUnknown20 || inAnswer == kImpErrOther;
}

Result TranslateTrimAnswer(std::int32_t inAnswer)
{
    switch (inAnswer)
    {
    case kImpErrOutOfMemory:
        return kResultTrimOutOfMemory;
    case kImpErrUnknown21:
        return kResultTrimRefusedA;
    case kImpErrUnknown22:
        return kResultTrimRefusedB;
    default:
        return kResultPluginError;
    }
}

/// Stream 0 of a media type of the medium; throws ZEP::NullInterfaceException when there is none.
ZEP::InterfaceRef<MF::ISource> FirstStream(const ZEP::InterfaceRef<BE::IMediaInfo>& inInfo,
                                           const noxcore::utility::Guid& inMediaType)
{
    ZEP::InterfaceRef<MF::ISource> stream = inInfo->GetStreams(inMediaType, 0);
    if (!stream)
        throw ZEP::NullInterfaceException();
    return stream;
}

TickTime DurationOf(const ZEP::InterfaceRef<MF::ISource>& inSource)
{
    TickTime duration;
    ZEP::InterfaceRef<MF::ISource>(inSource)->GetDuration(duration);
    return duration;
}

/// The defaults at which the project opens files of its own; a project without them opens a file at its own
/// rates and size, as any open without a project does.
struct OpenDefaults
{
    FrameRate mVideoRate = noxmediatypes::kFrameRate_Zero;
    FrameRate mAudioRate = noxmediatypes::kFrameRate_Zero;
    ParamRect mBounds;
    noxmediatypes::PixelAspectRatio mPixelAspectRatio = noxmediatypes::kPixelAspectRatio_Unknown;
};

OpenDefaults DefaultsOf(const ZEP::InterfaceRef<BE::IProject>& inProject)
{
    OpenDefaults defaults;
    if (const ZEP::InterfaceRef<BE::IProjectVideoSettings> video(inProject); video)
    {
        defaults.mVideoRate = video->GetVideoFrameRate();
        const MF::VideoFrameRect rect = video->GetVideoFrameRect();
        defaults.mBounds = {rect.left, rect.top, rect.right, rect.bottom};
        defaults.mPixelAspectRatio = video->GetPixelAspectRatio();
    }
    if (const ZEP::InterfaceRef<BE::IProjectAudioSettings> audio(inProject); audio)
        defaults.mAudioRate = audio->GetAudioFrameRate();
    return defaults;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Trim units

std::optional<std::int32_t> FileImporter::TrimUnits::FromTime(const TickTime& inTime) const
{
    if (inTime < noxmediatypes::kTime_Zero)
        return std::nullopt;
    const std::int64_t frames = TickTime::ToFrame64(inTime, mRate);
    if (frames > std::numeric_limits<std::int32_t>::max() / static_cast<std::int64_t>(mSampleSize))
        return std::nullopt;
    return static_cast<std::int32_t>(frames * mSampleSize);
}

TickTime FileImporter::TrimUnits::ToTime(std::int32_t inUnits) const
{
    return TickTime::FromFrames(inUnits / static_cast<std::int64_t>(mSampleSize), mRate);
}

std::optional<FileImporter::TrimUnits> FileImporter::TrimUnitsOf(bool inVideo) const
{
    const ImporterContents contents = CopyContents();
    TrimUnits units;
    units.mIsVideo = inVideo;
    if (inVideo)
    {
        if (contents.mVideoStreams.empty())
            return std::nullopt;
        const ZEP::InterfaceRef<VideoImporterStream>& stream = contents.mVideoStreams.front();
        stream->GetFrameRate(units.mRate);
        units.mSampleSize = stream->GetVideoSampleSize();
        // Without a rate or a sample size no time can be given in frames of the stream.
        if (units.mRate.IsZero() || units.mSampleSize == 0)
            return std::nullopt;
        const double scale = units.mSampleSize * units.mRate.GetFramesPerSecond();
        units.mScale = scale < std::numeric_limits<std::int32_t>::max() ? static_cast<std::int32_t>(scale)
                                                                        : std::numeric_limits<std::int32_t>::max();
        return units;
    }
    if (contents.mAudioStreams.empty())
        return std::nullopt;
    contents.mAudioStreams.front()->GetFrameRate(units.mRate);
    if (units.mRate.IsZero())
        return std::nullopt;
    const TDB_TimeRecord timeBase = ConvertFrameRateToTDB(units.mRate);
    units.mScale = timeBase.scale;
    units.mSampleSize = 1;
    return units;
}

std::optional<FileImporter::TrimUnits> FileImporter::OwnTrimUnits() const
{
    return TrimUnitsOf(!CopyContents().mVideoStreams.empty());
}

// ---------------------------------------------------------------------------------------------------------------
// Whether a range can be trimmed

bool FileImporter::IsTrimmable(const ZEP::InterfaceRef<IMediaTrim>& inTrim)
{
    if (!inTrim)
        return false;
    const ZEP::InterfaceRef<BE::IMediaInfo> info(inTrim);
    if (info->GetStreamCount(MF::kMediaType_Video) != 0)
    {
        const ZEP::InterfaceRef<MF::ISource> stream = info->GetStreams(MF::kMediaType_Video, 0);
        if (const ZEP::InterfaceRef<BE::IVideoSource> video(stream); video)
        {
            if (video->IsNumberedStills())
                return true;
            std::uint32_t durationType = MF::kDurationType_Fixed;
            ZEP::InterfaceRef<MF::ISource>(stream)->GetDurationType(durationType);
            if (durationType == kVideoDurationType_Still)
                return false;
        }
    }
    return inTrim->CanTrim();
}

bool FileImporter::CanBeTrimmed(ZEP::InterfaceRef<BE::IProject> /*inProject*/, ZEP::InterfaceRef<BE::IMedia> inMedia,
                                const MF::BinaryData& inSettings, bool inKeepVideo, bool inKeepAudio, TickTime& ioStart,
                                TickTime& ioDuration)
{
    if (!inMedia)
        throw ZEP::NullInterfaceException();
    const ZEP::InterfaceRef<BE::IMediaInfo> info = inMedia->GetMediaInfo();
    const ZEP::InterfaceRef<IMediaTrim> trim(info);
    if (!trim || !IsTrimmable(trim))
        return false;
    // Numbered stills that the plug-in cannot trim are trimmed file by file: any range will do.
    if (!trim->CanTrim())
        return true;

    const UnquietedInstances unquieted = UnquietAllInstances();
    if (Failed(unquieted.mResult))
        return false;

    const bool video = info->GetStreamCount(MF::kMediaType_Video) != 0;
    if (!video && info->GetStreamCount(MF::kMediaType_Audio) == 0)
        return false;
    const ZEP::InterfaceRef<MF::ISource> stream =
        FirstStream(info, video ? MF::kMediaType_Video : MF::kMediaType_Audio);
    if (video && !ZEP::InterfaceRef<BE::IVideoSource>(stream))
        throw ZEP::NullInterfaceException();
    // A range cannot begin before the media or run backwards; compared without adding, so that no time overflows.
    if (ioStart < noxmediatypes::kTime_Zero || ioDuration < noxmediatypes::kTime_Zero)
        return false;
    const TickTime mediaDuration = DurationOf(stream);
    if (mediaDuration - ioStart < ioDuration)
        ioDuration = mediaDuration - ioStart;

    const std::optional<TrimUnits> units = TrimUnitsOf(video);
    if (!units)
        return false;
    const std::optional<std::int32_t> trimIn = units->FromTime(ioStart);
    std::optional<std::int32_t> duration = units->FromTime(ioDuration);
    if (!trimIn || !duration)
        return false;
    if (video)
    {
        // Video is cut at whole frames: from the frame that holds the start to the end of the frame that holds the
        // last moment of the range. The end is rounded on its own, so that the part of the first frame before the
        // start does not shorten the range.
        const TickTime end = ioStart + ioDuration;
        std::optional<std::int32_t> endUnits = units->FromTime(end);
        if (!endUnits)
            return false;
        if (units->ToTime(*endUnits) != end)
        {
            if (*endUnits > std::numeric_limits<std::int32_t>::max() - static_cast<std::int64_t>(units->mSampleSize))
                return false;
            *endUnits += static_cast<std::int32_t>(units->mSampleSize);
        }
        duration = *endUnits - *trimIn;
        ioStart = units->ToTime(*trimIn);
        ioDuration = units->ToTime(*duration);
    }

    const std::vector<ZEP::InterfaceRef<IImporterInstance>> instances = CopyInstances();
    if (instances.empty())
        return false;
    // Filled only now: a restored importer has no private data until its file has been reopened.
    ImporterCheckTrimRecord record{};
    record.privateData = instances.front()->GetPrivateData();
    record.settings = PluginSettingsPointer(inSettings);
    record.trimIn = *trimIn;
    record.duration = *duration;
    record.keepAudio = inKeepAudio ? 1 : 0;
    record.keepVideo = inKeepVideo ? 1 : 0;
    record.newTrimIn = *trimIn;
    record.newDuration = *duration;
    record.scale = units->mScale;
    record.sampleSize = static_cast<std::int32_t>(units->mSampleSize);

    const std::int32_t answer = instances.front()->CheckTrim({}, &record);
    if (RefusesTrim(answer) || record.newTrimIn < 0 || record.newDuration < 0)
        return false;
    if (record.newTrimIn != record.trimIn)
        ioStart = units->ToTime(record.newTrimIn);
    if (record.newDuration != record.duration)
        ioDuration = units->ToTime(record.newDuration);
    return true;
}

bool FileImporter::CanBeTrimmed(ZEP::InterfaceRef<BE::IProject> inProject, ZEP::InterfaceRef<BE::IMedia> inMedia,
                                const MF::BinaryData& inSettings, bool inKeepVideo, bool inKeepAudio)
{
    if (!inMedia)
        return false;
    const ZEP::InterfaceRef<BE::IMediaInfo> info = inMedia->GetMediaInfo();
    const ZEP::InterfaceRef<IMediaTrim> trim(info);
    if (!trim)
        return false;
    bool answer = IsTrimmable(trim);
    if (trim->CanTrim())
    {
        const auto stream = FirstStream(info, inKeepVideo ? MF::kMediaType_Video : MF::kMediaType_Audio);
        TickTime start = noxmediatypes::kTime_Zero;
        TickTime duration = DurationOf(stream);
        answer = trim->CanBeTrimmed(inProject, inMedia, inSettings, inKeepVideo, inKeepAudio, start, duration);
    }
    return answer;
}

// ---------------------------------------------------------------------------------------------------------------
// Trimming

std::int32_t FileImporter::TrimMediaFile(ZEP::InterfaceRef<BE::IProject> inProject,
                                         ZEP::InterfaceRef<BE::IMedia> inMedia, UTF16String inDestination,
                                         const TickTime& inStart, const TickTime& inDuration,
                                         const MF::BinaryData& inSettings, bool inKeepVideo, bool inKeepAudio,
                                         MediaProgressCallback inProgress, void* inContext)
{
    NOX_INPUT_CONTRACT_NAMED(inProject, "(inProject != NULL)", "ML::FileImporter::TrimMediaFile");
    const ProgressSlotScope slot(*this, inProgress, inContext);

    const ZEP::InterfaceRef<BE::IMediaInfo> info =
        inMedia ? inMedia->GetMediaInfo() : ZEP::InterfaceRef<BE::IMediaInfo>();
    if (!info)
        return kResultNothingToTrim;

    if (info->GetStreamCount(MF::kMediaType_Video) != 0)
    {
        const ZEP::InterfaceRef<BE::IVideoSource> video(FirstStream(info, MF::kMediaType_Video));
        if (!video)
            throw ZEP::NullInterfaceException();
        if (video->IsNumberedStills())
        {
            FrameRate rate;
            video->GetFrameRate(rate);
            return TrimNumberedStills(info->GetInstanceString(), inDestination, inStart, inDuration, rate, inProgress,
                                      inContext);
        }
    }

    const std::int32_t result =
        TrimUsingImporter(inDestination, inStart, inDuration, inSettings, inKeepVideo, inKeepAudio);
    if (result >= 0)
        CarryTimeInfoToTrimmedFile(inProject, inDestination, inStart);
    // A stop at the plug-in's last report keeps the new file, which is then complete but has no time information.
    return result == noxcore::kResultCancelled ? ZEP::kResultSuccess : result;
}

std::int32_t FileImporter::TrimUsingImporter(const UTF16String& inDestination, const TickTime& inStart,
                                             const TickTime& inDuration, const MF::BinaryData& inSettings,
                                             bool inKeepVideo, bool inKeepAudio)
{
    const std::optional<TrimUnits> units = OwnTrimUnits();
    if (!units)
        return kResultNothingToTrim;
    const std::optional<std::int32_t> trimIn = units->FromTime(inStart);
    const std::optional<std::int32_t> duration = units->FromTime(inDuration);
    if (!trimIn || !duration)
        return noxcore::kResultInvalidArgument;
    const UTF16String destination = ZEP::PathUtils::ToNormalizedPath(inDestination);
    // The source is never written over, whatever name the destination gives it.
    if (SameFileOnDisk(ZEP::PathUtils::ToNormalizedPath(GetFilePath()), destination))
        return noxcore::kResultFileCopyOntoItself;
    if (!ZEP::File::IsReplaceable(destination))
        return noxcore::kResultFileNotReplaceable;

    std::optional<UnquietedInstances> unquieted;
    {
        const noxcore::threads::RecursiveMutexLock lock(*GetMutex(), "FileImporter::TrimUsingImporter");
        // A failure here does not stop the trim: the first instance's own call answers for it.
        unquieted.emplace(UnquietAllInstances());
    }
    const std::vector<ZEP::InterfaceRef<IImporterInstance>> instances = CopyInstances();
    if (instances.empty())
        return kResultNothingToTrim;

    // Filled only now: a restored importer has no private data until its file has been reopened.
    ImporterTrimRecord record{};
    record.privateData = instances.front()->GetPrivateData();
    record.settings = PluginSettingsPointer(inSettings);
    record.trimIn = *trimIn;
    record.duration = *duration;
    record.keepAudio = inKeepAudio ? 1 : 0;
    record.keepVideo = inKeepVideo ? 1 : 0;
    record.destinationPath = reinterpret_cast<const ImpUTF16Char*>(destination.c_str());
    record.scale = units->mScale;
    record.sampleSize = static_cast<std::int32_t>(units->mSampleSize);
    record.progress = &FileImporter::ImporterProgressCallback;
    record.progressContext = static_cast<Importer*>(this);

    const std::int32_t answer = instances.front()->TrimFile({}, &record);
    if (answer != kImpErrNone)
        return TranslateTrimAnswer(answer);
    constexpr std::int32_t kWhole = 100;
    return ImporterProgressCallback(kWhole, kWhole, static_cast<Importer*>(this)) == kImpProgressContinue
               ? 0
               : noxcore::kResultCancelled;
}

std::int32_t FileImporter::TrimNumberedStills(const UTF16String& inFirstFile, const UTF16String& inDestination,
                                              const TickTime& inStart, const TickTime& inDuration,
                                              const FrameRate& inRate, MediaProgressCallback inProgress,
                                              void* inContext)
{
    if (inStart < noxmediatypes::kTime_Zero || inDuration < noxmediatypes::kTime_Zero)
        return noxcore::kResultInvalidArgument;
    if (!mStillSequence || NumberedStills::CountNumberedStillsFrames(inFirstFile) == 0)
        return noxcore::kResultFileNotFound;

    // The sequence names and counts its files: the numbers on disk need not follow one another.
    const std::int64_t frameCount = mStillSequence->GetNumberOfFrames();
    const std::int64_t first = TickTime::ToFrame64(inStart, inRate);
    if (first >= frameCount)
        return noxcore::kResultInvalidArgument;
    // The range ends at the sequence's end, as any trim ends at the media's.
    const std::int64_t count =
        std::max<std::int64_t>(1, std::min<std::int64_t>(TickTime::ToFrame64(inDuration, inRate), frameCount - first));

    std::vector<std::pair<UTF16String, UTF16String>> copies;
    std::vector<UTF16String> sequenceFiles;
    for (std::int64_t index = 0; index < frameCount; ++index)
    {
        UTF16String source;
        if (mStillSequence->GenerateNthFileName(static_cast<std::int32_t>(index), source))
            sequenceFiles.push_back(std::move(source));
    }
    const MediaFileIdentitySet sources(sequenceFiles);
    for (std::int64_t index = 0; index < count; ++index)
    {
        UTF16String source;
        UTF16String destination = inDestination;
        if (!mStillSequence->GenerateNthFileName(static_cast<std::int32_t>(first + index), source) ||
            (index > 0 &&
             !NumberedStills::IncrementFilePath(inDestination, destination, static_cast<std::int32_t>(index))))
            return noxcore::kResultInvalidArgument;
        // No file of the sequence is written over, whatever its place in it.
        if (sources.Contains(destination))
            return noxcore::kResultFileCopyOntoItself;
        if (!ZEP::File::IsReplaceable(destination))
            return noxcore::kResultFileNotReplaceable;
        copies.emplace_back(std::move(source), std::move(destination));
    }

    Result result = kResultImporterSuccess;
    for (std::size_t index = 0; index < copies.size(); ++index)
    {
        result = ZEP::File::Copy(copies[index].first, copies[index].second);
        if (Failed(result))
            return result;
        // The first file is not reported; a stop after the last one has nothing left to stop.
        const bool stopped = index > 0 && inProgress && inContext && !inProgress(1.0f, inContext);
        if (stopped && index + 1 < copies.size())
            return noxcore::kResultCancelled;
    }
    return result;
}

void FileImporter::CarryTimeInfoToTrimmedFile(const ZEP::InterfaceRef<BE::IProject>& inProject,
                                              const UTF16String& inDestination, const TickTime& inStart)
{
    const OpenDefaults defaults = DefaultsOf(inProject);
    const ZEP::InterfaceRef<IMediaInfoFactory> factory(ImporterFactory::GetInstance());
    if (!factory)
        return;
    bool oneGroup = false;
    ZEP::InterfaceRef<BE::IMediaInfo> opened;
    MF::BinaryData settings;
    BE::DependencyMap information;
    const std::int32_t result = factory->CreateMediaInfo(inDestination, defaults.mVideoRate, defaults.mAudioRate,
                                                         defaults.mBounds, defaults.mPixelAspectRatio, false, oneGroup,
                                                         opened, settings, information, true, false);
    const ZEP::InterfaceRef<FileImporter> trimmed(opened);
    if (result < 0 || !trimmed)
        return;

    TickTime origTime = GetOrigTime();
    TickTime altTime = GetAltTime();
    const UTF16String origReel = GetOrigReel();
    const UTF16String altReel = GetAltReel();
    if (origTime >= noxmediatypes::kTime_Zero || altTime >= noxmediatypes::kTime_Zero || !origReel.empty() ||
        !altReel.empty())
    {
        if (origTime >= noxmediatypes::kTime_Zero)
            origTime += inStart;
        if (altTime >= noxmediatypes::kTime_Zero)
            altTime += inStart;
        FrameRate rate = defaults.mVideoRate;
        if (GetStreamCount(MF::kMediaType_Video) != 0)
        {
            const ZEP::InterfaceRef<BE::IVideoSource> video(GetStreams(MF::kMediaType_Video, 0));
            if (!video)
                throw ZEP::NullInterfaceException();
            video->GetFrameRate(rate);
        }
        // The cut changes where the timecode starts, not how it counts: the source's drop frame is kept.
        trimmed->SetTimeInfo(settings, origTime, altTime, origReel, altReel, GetLogComment(), rate, GetIsDropFrame());
    }
    trimmed->QuietFile(inDestination, settings);
}
} // namespace ML
