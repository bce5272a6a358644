// Reading what one stream group of a file holds: the plug-in's file information, checked, completed where the
// plug-in left it open, and turned into the group's audio and video streams.
#include "ML/Inc/Importer/Importer.h"

#include "BackEnd/MediaMetaData.h"
#include "Core/DebugDatabase.h"
#include "Core/Trace.h"
#include "Foundation/MixHash.h"
#include "Foundation/PathUtils.h"
#include "Importer/Core/AutoSessionID.h"
#include "Importer/Core/GrowingFileManager.h"
#include "Importer/Host/PluginFieldText.h"
#include "Importer/Host/UsageReporting.h"
#include "ML/Inc/Importer/ImporterModule.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "MainModule/MainModule.h"
#include "PluginSupport/PluginConversions.h"
#include "PluginSupport/PluginMemory.h"
#include "PluginSupport/SDKString.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

namespace ML
{
namespace
{
using noxcore::Failed;
using noxcore::Succeeded;
using noxcore::utility::Guid;
using noxmediatypes::FrameRate;
using noxmediatypes::PixelAspectRatio;
using noxmediatypes::TickTime;

/// The largest frame that the library takes: each side, and the area.
constexpr std::int64_t kLargestFrameSide = 32768;
constexpr std::uint64_t kLargestFrameArea = 0x10000000;
/// What the record is preset with, for the plug-in to overwrite.
constexpr std::uint32_t kRawVideoSubtype = 0x52415720; // 'RAW '
constexpr std::u16string_view kSimulateGrowingFilesSetting = u"ML.SimulateGrowingFiles";

constexpr std::string_view kGroupContentStateSalt = "StreamIndex plus ContentState";
constexpr std::string_view kStillsContentStateSalt = "Numbered Stills Content State ID";
constexpr std::string_view kGrowingFrameCacheSalt = "GrowingFrameHash";

const noxcore::trace::Channel& SimulatedDurationTrace()
{
    static const noxcore::trace::Channel sChannel("SimulatedDuration");
    return sChannel;
}

/// Frees, as the read ends, the settings block that the record holds (the host's copy, or the block the plug-in
/// put in its place) and the plug-in's codec text that no stream took.
class FileInfoCleanup
{
public:
    explicit FileInfoCleanup(imFileInfoRec8& ioRecord) : mRecord(ioRecord) {}
    ~FileInfoCleanup()
    {
        FreeSettings();
        SDKString::Deallocate(mRecord.codecDescription);
    }
    FileInfoCleanup(const FileInfoCleanup&) = delete;
    FileInfoCleanup& operator=(const FileInfoCleanup&) = delete;

    void FreeSettings()
    {
        ::CfDisposePtr(mRecord.settings);
        mRecord.settings = nullptr;
    }

private:
    imFileInfoRec8& mRecord;
};

bool ModuleCanCreate(const ZEP::InterfaceRef<IPluginModule>& inModule)
{
    const ZEP::InterfaceRef<ImporterModule> module(inModule);
    return module && module->GetCapabilities().canCreate != 0;
}

bool ModuleIsNoFile(const ZEP::InterfaceRef<IPluginModule>& inModule)
{
    const ZEP::InterfaceRef<IMediaModule> module(inModule);
    return module && module->IsNoFile();
}

std::int32_t Extent(std::int32_t inLow, std::int32_t inHigh)
{
    // Wrapped like the plug-in's own 32-bit arithmetic, never overflowed.
    return static_cast<std::int32_t>(static_cast<std::int64_t>(inHigh) - inLow);
}

void PresetFileInfo(imFileInfoRec8& outRecord, const ReadInfoRequest& inRequest,
                    const ZEP::InterfaceRef<IPluginModule>& inModule)
{
    outRecord = imFileInfoRec8{};
    const TDB_TimeRecord videoRate = ConvertFrameRateToTDB(inRequest.mVideoRate);
    outRecord.vidScale = videoRate.scale;
    outRecord.vidSampleSize = videoRate.sampleSize;
    const std::int64_t sampleTicks = inRequest.mAudioRate.GetTicksPerFrame();
    outRecord.sampleRate = inRequest.mAudioRate.IsZero() || sampleTicks <= 0
                               ? 0.0f
                               : static_cast<float>(static_cast<double>(noxmediatypes::kTicksPerSecond) /
                                                    static_cast<double>(sampleTicks));
    outRecord.width = Extent(inRequest.mBounds.mLeft, inRequest.mBounds.mRight);
    outRecord.height = Extent(inRequest.mBounds.mTop, inRequest.mBounds.mBottom);
    outRecord.subType = kRawVideoSubtype;
    outRecord.fieldType = kImpFieldTypeUnknown;
    outRecord.alphaType = kImpAlphaNone;
    if (ModuleIsNoFile(inModule) && !ModuleCanCreate(inModule))
    {
        outRecord.pixelAspectNum = inRequest.mPixelAspectRatio.GetNumerator();
        outRecord.pixelAspectDen = inRequest.mPixelAspectRatio.GetDenominator();
    }
}

/// A copy of the caller's settings in plug-in memory; false when the block cannot be made.
bool LendSettings(const MF::BinaryData& inSettings, imFileInfoRec8& ioRecord)
{
    const std::size_t size = MF::BinaryData::GetSize(inSettings);
    if (size == 0)
        return true;
    if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return false;
    void* block = ::CfNewPtr(static_cast<std::int32_t>(size));
    if (block == nullptr)
        return false;
    std::memcpy(block, MF::BinaryData::GetData(inSettings), size);
    ioRecord.settings = block;
    return true;
}

/// The settings that the plug-in left in the record, as the caller's settings data.
MF::BinaryData TakeBackSettings(const imFileInfoRec8& inRecord)
{
    void* block = inRecord.settings;
    const std::int32_t size = ::CfGetPtrSize(block);
    return size > 0 ? MF::BinaryData(block, static_cast<std::size_t>(size)) : MF::BinaryData();
}

noxcore::Result CheckFrameSize(const imFileInfoRec8& inRecord)
{
    const std::int64_t width = inRecord.width;
    const std::int64_t height = inRecord.height;
    // A negative side is a damaged header, and would wrap the area below the limit.
    if (width < 0 || height < 0 || width > kLargestFrameSide || height > kLargestFrameSide)
        return kResultBadHeader;
    if (static_cast<std::uint64_t>(width * height) > kLargestFrameArea)
        return kResultBadHeader;
    return kResultImporterSuccess;
}

noxcore::Result CheckContent(const imFileInfoRec8& inRecord)
{
    if (inRecord.hasVideo != 0)
    {
        if (inRecord.width == 0 || inRecord.height == 0)
            return kResultBadFrameSize;
        if (inRecord.isStill == 0 && inRecord.durationKind != kImpDurationUnknown && inRecord.vidDuration <= 0)
            return kResultUnreadableFile;
    }
    if (inRecord.hasAudio != 0)
    {
        const std::int32_t channels = inRecord.numChannels;
        if (channels < 0 || channels > kImpMaxChannelLabels)
            return kResultTooManyAudioChannels;
    }
    if (inRecord.hasVideo == 0 && inRecord.hasAudio == 0)
        return kResultNoMedia;
    return kResultImporterSuccess;
}

/// Cuts the record's lengths to what a file growing by a second per read would hold by now.
void SimulateGrowth(imFileInfoRec8& ioRecord, TickTime& ioSimulatedDuration)
{
    ioRecord.isGrowing = 1;
    ioSimulatedDuration += noxmediatypes::kTime_OneSecond;

    if (ioRecord.hasVideo != 0)
    {
        const std::int32_t sampleSize = ioRecord.vidSampleSize;
        const FrameRate rate = ConvertTDBToFrameRate(TDB_TimeRecord{0, ioRecord.vidScale, sampleSize});
        // Never divided by a sample size that is not positive: such a video has no frames to reveal.
        const std::int32_t frames = sampleSize > 0 ? std::max(ioRecord.vidDuration / sampleSize, 0) : 0;
        ioSimulatedDuration = std::min(ioSimulatedDuration, TickTime::FromFrames(frames, rate));
        const std::int64_t shown = std::min<std::int64_t>(TickTime::ToFrame64(ioSimulatedDuration, rate), frames);
        ioRecord.vidDuration = static_cast<std::int32_t>(shown * sampleSize);
        NOX_TRACE(SimulatedDurationTrace(), "simulated frames: ", shown);
    }
    if (ioRecord.hasAudio != 0)
    {
        const double sampleRate = ioRecord.sampleRate;
        const std::int64_t reported = ioRecord.audDuration;
        const std::int64_t samples = std::max<std::int64_t>(reported, 0);
        if (!(sampleRate > 0.0) || !std::isfinite(sampleRate))
        {
            ioRecord.audDuration = 0;
            return;
        }
        // Audio alone grows to its own length; beside video it follows the video's.
        if (ioRecord.hasVideo == 0)
            ioSimulatedDuration =
                std::min(ioSimulatedDuration, TickTime::FromSeconds(static_cast<double>(samples) / sampleRate));
        const double simulated = std::floor(ioSimulatedDuration.GetSeconds() * sampleRate);
        ioRecord.audDuration = std::min(samples, static_cast<std::int64_t>(std::max(simulated, 0.0)));
    }
}

UTF16String TitleOf(const imFileInfoRec8& inRecord)
{
    return PluginFieldText::ReadPackedUTF16([&](std::size_t inUnit) { return inRecord.title[inUnit]; },
                                            kImpFileInfoTitleUnits);
}

UTF16String MediaFileNameOf(const imFileInfoRec8& inRecord)
{
    return PluginFieldText::ReadPackedUTF16([&](std::size_t inUnit) { return inRecord.mediaFileName[inUnit]; },
                                            kImpFileInfoMediaFileNameUnits);
}

PixelAspectRatio Reduced(const PixelAspectRatio& inRatio)
{
    if (!inRatio.IsValid())
        return inRatio;
    PixelAspectRatio reduced;
    reduced.SetValue(inRatio.GetNumerator(), inRatio.GetDenominator());
    return reduced;
}

/// What the group's video stream, or the caption stream that stands in its place, is set up with.
VideoStreamSetup MakeVideoStreamSetup(const ReadInfoRequest& inRequest, const PixelAspectRatio& inRatio,
                                      const ZEP::InterfaceRef<IImporterInstance>& inInstance,
                                      const MF::BinaryData& inSettings)
{
    return VideoStreamSetup{.mPixelAspectRatio = Reduced(inRatio),
                            .mTargetVideoFrameRate = inRequest.mVideoRate,
                            .mTargetAudioFrameRate = inRequest.mAudioRate,
                            .mTargetFrameSize = inRequest.mBounds,
                            .mTargetPixelAspectRatio = inRequest.mPixelAspectRatio,
                            .mInstance = inInstance,
                            .mSettings = inSettings,
                            .mStreamIndex = inRequest.mGroupIndex,
                            .mNumberOfStills = inRequest.mStillCount,
                            .mStillSequence = inRequest.mStillSequence};
}

ZEP::InterfaceRef<BE::IMediaMetaData> MetaDataOf(Importer& inImporter)
{
    return ZEP::InterfaceRef<BE::IMediaMetaData>(ZEP::InterfaceRef<BE::IMediaInfo>(&inImporter));
}

/// The ratio that the video stream gets: what the caller knows, else the plug-in's, else the metadata's or the
/// subclass's when the plug-in gave none or was unsure.
PixelAspectRatio ResolvePixelAspectRatio(Importer& inImporter, const ReadInfoRequest& inRequest,
                                         imFileInfoRec8& ioRecord, const MF::BinaryData& inSettings)
{
    if (!(inRequest.mKnownPixelAspectRatio == noxmediatypes::kPixelAspectRatio_Unknown))
        return inRequest.mKnownPixelAspectRatio;

    const std::int32_t numerator = ioRecord.pixelAspectNum;
    const std::int32_t denominator = ioRecord.pixelAspectDen;
    PixelAspectRatio ratio;
    if (numerator < 0 || denominator < 0)
        ratio = noxmediatypes::kPixelAspectRatio_Square;
    else if (numerator != 0 && denominator != 0)
        ratio = PixelAspectRatio(numerator, denominator);

    const bool pluginWasUnsure = (ioRecord.uncertainty & kImpUncertainPixelAspect) != 0;
    if ((numerator != 0 || denominator != 0) && !pluginWasUnsure)
        return ratio;

    PixelAspectRatio asked = noxmediatypes::kPixelAspectRatio_Unknown;
    if (const ZEP::InterfaceRef<BE::IMediaMetaData> metaData = MetaDataOf(inImporter))
        asked = metaData->GetPixelAspectRatio();
    if (asked == noxmediatypes::kPixelAspectRatio_Unknown)
    {
        PixelAspectRatio answer = noxmediatypes::kPixelAspectRatio_Unknown;
        bool uncertain = false;
        const ParamRect frame{0, 0, ioRecord.width, ioRecord.height};
        const noxcore::Result result = inImporter.ReadPixelAspectRatio(inSettings, frame, answer, uncertain);
        if (Succeeded(result))
            asked = answer;
        if (uncertain || Failed(result))
            ioRecord.uncertainty = ioRecord.uncertainty | kImpUncertainPixelAspect;
    }
    return asked == noxmediatypes::kPixelAspectRatio_Unknown ? ratio : asked;
}

/// Writes the field type that the video stream gets into the record, in the plug-in coding.
void ResolveFieldType(Importer& inImporter, const ReadInfoRequest& inRequest, imFileInfoRec8& ioRecord,
                      const MF::BinaryData& inSettings)
{
    const auto setUncertain = [&](bool inUncertain) {
        ioRecord.uncertainty = inUncertain ? (ioRecord.uncertainty | kImpUncertainFieldType)
                                           : (ioRecord.uncertainty & ~std::uint32_t{kImpUncertainFieldType});
    };
    if (inRequest.mKnownFieldType != noxmediatypes::kFieldType_Unknown)
    {
        ioRecord.fieldType = BEToSDKFieldType(inRequest.mKnownFieldType);
        setUncertain(false);
        return;
    }
    const bool pluginWasUnsure = (ioRecord.uncertainty & kImpUncertainFieldType) != 0;
    if (ioRecord.fieldType != kImpFieldTypeUnknown && !pluginWasUnsure)
        return;

    if (const ZEP::InterfaceRef<BE::IMediaMetaData> metaData = MetaDataOf(inImporter))
    {
        const noxmediatypes::FieldType fromMetaData = metaData->GetFieldType();
        if (fromMetaData != noxmediatypes::kFieldType_Unknown)
        {
            ioRecord.fieldType = BEToSDKFieldType(fromMetaData);
            return;
        }
    }

    noxmediatypes::FieldType answer = noxmediatypes::kFieldType_Unknown;
    bool uncertain = true;
    if (Failed(inImporter.ReadFieldType(inSettings, answer, uncertain)))
    {
        answer = noxmediatypes::kFieldType_Unknown;
        uncertain = true;
    }
    if (answer != noxmediatypes::kFieldType_Unknown)
        ioRecord.fieldType = BEToSDKFieldType(answer);
    if (ioRecord.fieldType == kImpFieldTypeUnknown)
        setUncertain(uncertain);
    else if (!uncertain)
        setUncertain(false);
}

/// Frames that may carry alpha get the subclass's reading of it.
void ResolveAlpha(Importer& inImporter, imFileInfoRec8& ioRecord, const MF::BinaryData& inSettings)
{
    constexpr std::int16_t kDepthWithAlpha = 32;
    if (ioRecord.depth < kDepthWithAlpha)
        return;
    noxmediatypes::AlphaChannel alpha = noxmediatypes::kAlphaChannel_None;
    std::uint32_t matteColor = 0;
    bool inverted = false;
    bool uncertain = true;
    const noxcore::Result result = inImporter.ReadAlphaInfo(inSettings, alpha, matteColor, inverted, uncertain);
    if (result == kResultUnsupported)
        return;
    if (Failed(result) || uncertain)
    {
        ioRecord.uncertainty = ioRecord.uncertainty | kImpUncertainAlpha;
        return;
    }
    ioRecord.alphaType = BEToSDKAlphaType(alpha, matteColor);
    ioRecord.matteRed = static_cast<std::uint8_t>(matteColor);
    ioRecord.matteGreen = static_cast<std::uint8_t>(matteColor >> 8);
    ioRecord.matteBlue = static_cast<std::uint8_t>(matteColor >> 16);
    ioRecord.alphaInverted = inverted ? 1 : 0;
}

struct StreamIdentities
{
    Guid mContentState;
    Guid mFrameCache;
};

/// The video stream's content state and frame-cache identity: the file's content state, made distinct for each
/// group and for each still sequence; while the file grows its frames are cached under the medium's name instead.
StreamIdentities MakeStreamIdentities(const Guid& inContentState, std::uint64_t inGroupIndex,
                                      const boost::shared_ptr<MF::StillSequence>& inStillSequence, bool inGrowing,
                                      const UTF16String& inInstanceString)
{
    Guid state = inContentState;
    if (inGroupIndex != 0)
    {
        ZEP::MixHash hash;
        hash.MixInText(kGroupContentStateSalt);
        hash.MixInGuid(state);
        hash.MixInValue<std::uint64_t>(inGroupIndex);
        state = ZEP::MixHashToGuid(hash);
    }
    if (inStillSequence && inStillSequence->GetStillSequenceType() != MF::kStillSequenceType_None)
    {
        ZEP::MixHash hash;
        hash.MixInText(kStillsContentStateSalt);
        hash.MixInGuid(state);
        hash.MixInValue<std::int32_t>(inStillSequence->GetNumberOfFrames());
        hash.MixInValue<std::int32_t>(inStillSequence->GetStillSequenceType());
        state = ZEP::MixHashToGuid(hash);
    }
    if (!inGrowing)
        return StreamIdentities{state, state};

    ZEP::MixHash hash;
    hash.MixInText(kGrowingFrameCacheSalt);
    hash.MixInUTF16(inInstanceString);
    // Every group of a growing file has a name of its own in the cache.
    if (inGroupIndex != 0)
        hash.MixInValue<std::uint64_t>(inGroupIndex);
    return StreamIdentities{state, ZEP::MixHashToGuid(hash)};
}

/// A file that starts growing is watched until a read finds it finished; the watch refreshes it meanwhile.
void FollowGrowth(bool inWasGrowing, bool inGrowing, const UTF16String& inInstanceString,
                  const ZEP::InterfaceRef<IPluginModule>& inModule)
{
    if (inWasGrowing == inGrowing)
        return;
    GrowingFileManager& manager = GrowingFileManager::Instance();
    if (inGrowing)
        manager.AddGrowingFile(inInstanceString, inModule);
    else
        manager.RemoveGrowingFile(inInstanceString);
}
} // namespace

std::int32_t Importer::ReadInfo(const ReadInfoRequest& inRequest, MF::BinaryData& ioSettings,
                                BE::DependencyMap& ioDependencies, ReadInfoOutcome& outOutcome)
{
    outOutcome = ReadInfoOutcome{};
    ZEP::InterfaceRef<IImporterInstance> instance;
    if (!GetInstanceSlot(inRequest.mGroupIndex, instance))
        return kResultStreamNotFound;
    if (!instance)
        throw ZEP::NullInterfaceException();

    const noxcore::threads::RecursiveMutexLock lock(*instance->GetMutex(), "Importer::ReadInfo");
    std::optional<ImporterInstanceUnquieter> period;
    if (!inRequest.mSynthetic)
    {
        period.emplace(instance);
        if (Failed(period->GetResult()))
            return period->GetResult();
    }

    const ZEP::InterfaceRef<IPluginModule> module = GetModule();
    if (!module)
        throw ZEP::NullInterfaceException();
    imFileInfoRec8 record;
    PresetFileInfo(record, inRequest, module);
    FileInfoCleanup cleanup(record);

    // The plug-in's answer, checked: a negative result ends the read before any stream is made.
    const auto readFileInfo = [&]() -> noxcore::Result {
        if (!inRequest.mSynthetic && instance->IsFileClosed() && !ModuleCanCreate(module))
            return kResultUnreadableFile;
        if (!module->GetSupportsVersion7())
            return kResultUnsupported;
        if (!LendSettings(ioSettings, record))
            return noxcore::kResultOutOfMemory;

        noxcore::Result answer;
        {
            AutoSessionID session(ioDependencies);
            record.sessionID = session.GetID();
            session.SetTracking(true);
            answer = instance->GetFileInfo(record);
            if (answer == kResultRetryWithoutSettings)
            {
                cleanup.FreeSettings();
                ioSettings = MF::BinaryData();
                answer = instance->GetFileInfo(record);
            }
            session.SetTracking(false);
        }
        if (record.settings != nullptr)
        {
            ioSettings = TakeBackSettings(record);
            cleanup.FreeSettings();
        }

        if (answer == kResultMoreStreamGroups && !CFM::IsFeatureEnabled(CFM::Feature::MultipleSequences))
        {
            answer = kResultImporterSuccess;
            record.severalSequences = 0;
        }
        if (inRequest.mGroupIndex == 0)
            outOutcome.mSeveralSequences = record.severalSequences != 0;
        if (answer == kResultMoreStreamGroups || answer == kResultLastStreamGroup)
        {
            outOutcome.mMoreGroups = answer == kResultMoreStreamGroups;
            if (const UTF16String title = TitleOf(record); !title.empty())
                instance->SetTitle(title);
            answer = kResultImporterSuccess;
        }
        if (Failed(answer))
            return answer;
        if (const noxcore::Result size = CheckFrameSize(record); Failed(size))
            return size;
        return CheckContent(record);
    };

    // What the record says of the importer as a whole.
    const auto takeFileState = [&]() -> noxcore::Result {
        if (noxcore::debug::DebugDatabase::Instance().GetFlag(kSimulateGrowingFilesSetting))
        {
            // The leaf lock, not the importer's mutex: a further group's instance has a mutex of its own, which
            // is held here and must never be taken before the importer's.
            std::lock_guard listLock(mListMutex);
            SimulateGrowth(record, mSimulatedDuration);
        }
        mHasDataRate.store(record.hasDataRate != 0, std::memory_order_release);
        mAlwaysUnquiet.store(record.alwaysUnquiet != 0, std::memory_order_release);
        mCanProvidePeakAudio.store(record.canProvidePeakAudio != 0, std::memory_order_release);
        const bool growing = record.isGrowing != 0;
        const bool wasGrowing = mGrowing.exchange(growing ? 1 : 0, std::memory_order_acq_rel) != 0;
        // The watch belongs to the importer that the application holds; its deferred twin reads the same file.
        if (!IsDeferredImporter())
            FollowGrowth(wasGrowing, growing, GetInstanceString(), module);
        {
            UTF16String mediaFile = MediaFileNameOf(record);
            std::lock_guard listLock(mListMutex);
            mMediaFiles.push_back(std::move(mediaFile));
        }
        // Numbered stills are video; a sequence of them without video has nothing to show.
        if (inRequest.mStillCount > 1 && record.hasVideo == 0)
            return kResultUnreadableFile;
        return kResultImporterSuccess;
    };

    const auto addStreams = [&]() -> noxcore::Result {
        StreamGroup group;
        const bool singleStill = record.isStill != 0 && inRequest.mStillCount <= 1 && !inRequest.mSynthetic;
        if (record.hasAudio != 0 && !singleStill)
        {
            FrameRate videoRate = noxmediatypes::kFrameRate_Zero;
            ZEP::InterfaceRef<VideoImporterStream> firstVideo;
            if (record.hasVideo == 0)
            {
                std::lock_guard listLock(mListMutex);
                if (!mVideoStreams.empty())
                    firstVideo = mVideoStreams.front();
            }
            if (firstVideo)
                firstVideo->GetFrameRate(videoRate);
            ZEP::InterfaceRef<AudioImporterStream> audio = ZEP::MakeObject<AudioImporterStream>();
            if (const noxcore::Result result = audio->Init(record, instance, videoRate); Failed(result))
                return result;
            std::lock_guard listLock(mListMutex);
            group.mAudioIndex = mAudioStreams.size();
            mAudioStreams.push_back(std::move(audio));
        }
        if (record.hasVideo != 0)
        {
            const PixelAspectRatio ratio = ResolvePixelAspectRatio(*this, inRequest, record, ioSettings);
            ResolveFieldType(*this, inRequest, record, ioSettings);
            ResolveAlpha(*this, record, ioSettings);
            ZEP::InterfaceRef<VideoImporterStream> video = ZEP::MakeObject<VideoImporterStream>();
            const VideoStreamSetup setup = MakeVideoStreamSetup(inRequest, ratio, instance, ioSettings);
            if (const noxcore::Result result = video->Init(record, setup); Failed(result))
                return result;
            const StreamIdentities identities = MakeStreamIdentities(
                GetContentState(), inRequest.mGroupIndex, inRequest.mStillSequence, IsGrowing(), GetInstanceString());
            video->SetContentStateID(identities.mContentState, identities.mFrameCache);
            std::lock_guard listLock(mListMutex);
            group.mVideoIndex = mVideoStreams.size();
            mVideoStreams.push_back(std::move(video));
        }
        std::lock_guard listLock(mListMutex);
        mStreamGroups.push_back(group);
        return kResultImporterSuccess;
    };

    noxcore::Result result = readFileInfo();
    if (Succeeded(result))
        result = takeFileState();
    if (Succeeded(result))
        result = addStreams();

    // Closed captions, after every outcome: a file of captions alone, with neither picture nor sound, opens as its
    // captions. The caption stream is set up as the group's video would be.
    if (ShouldScanClosedCaptions(result, outOutcome.mMoreGroups))
    {
        const PixelAspectRatio ratio = ResolvePixelAspectRatio(*this, inRequest, record, ioSettings);
        const VideoStreamSetup setup = MakeVideoStreamSetup(inRequest, ratio, instance, ioSettings);
        if (Succeeded(BeginClosedCaptionScan(record, MediaFileNameOf(record), instance, setup)))
            result = noxcore::kResultSuccess;
    }

    if (Succeeded(result) && inRequest.mGroupIndex == 0)
    {
        ZEP::InterfaceRef<IImporterInstance> first;
        if (GetInstanceSlot(0, first) && first)
            ReportImportedFile(ZEP::PathUtils::ToNormalizedPath(first->GetPath()),
                               record.hasVideo != 0 ? record.subType : 0);
    }
    return result;
}

std::int32_t Importer::GetFileAttributes(std::uint64_t inInstanceIndex, std::int64_t& outDate,
                                         std::int64_t& outTimeOfDay)
{
    ZEP::InterfaceRef<IImporterInstance> instance;
    if (!GetInstanceSlot(inInstanceIndex, instance))
        return noxcore::kResultBusy;
    if (!instance)
        throw ZEP::NullInterfaceException();
    const noxcore::threads::RecursiveMutexLock lock(*instance->GetMutex(), "Importer::GetFileAttributes");
    const ImporterInstanceUnquieter period(instance);
    if (Failed(period.GetResult()))
        return period.GetResult();
    return instance->GetCreationDateTime({}, outDate, outTimeOfDay);
}
} // namespace ML
