// The closed captions of a medium: whether a reading of its information scans them, the scan's start on the reading's
// thread, and the task on the IO-bound executor that pulls the captions from the plug-in and gives every caption
// track a caption stream.
//
// The story of one scan: kImpSelInitiateCaptionScan succeeds, the importer turns pending, the first caption stream
// (still without captions) joins the importer, and only then is the task posted, with that stream in hand. The task
// collects the blocks (kImpSelNextCaption until a failure), closes the scan (kImpSelCompleteCaptionScan), converts
// them, gives the first track to its stream and a new instance, stream and group to every further one, publishes the
// counts under the importer's mutex, ends the pending state and tells the application. A refresh that replaced the
// stream in the meantime makes the task drop its tracks: they describe an importer that is gone.
#include "ML/Inc/Importer/Importer.h"

#include "BackEnd/Backend.h"
#include "BackEnd/Preferences.h"
#include "Captioning/StreamFormat.h"
#include "Core/Executor.h"
#include "Foundation/PathUtils.h"
#include "Importer/Core/CaptionProgressReporter.h"
#include "Importer/Core/CaptionScan.h"
#include "ML/Inc/Importer/CaptioningImporterStream.h"
#include "ML/Inc/Importer/ImporterModule.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "Messaging/StationUtils.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace ML
{
namespace
{
using noxcore::Failed;
using noxcore::Result;
using noxmediatypes::TickTime;

/// The caption importer that ships with the library: its files are scanned whatever the scanning preference says.
constexpr std::u16string_view kCaptionsImporterMatchName = u"HLVN Closed Captions";

/// The audio rate of the setup of a caption stream that a scan adds for a further track.
constexpr noxmediatypes::FrameRate kCaptionStreamAudioRate = noxmediatypes::kFrameRate_Audio48000;

bool ScanningOnImportIsOn()
{
    const ZEP::InterfaceRef<BE::IBackend> backend = BE::GetBackend();
    if (!backend)
        return false;
    const ZEP::InterfaceRef<BE::IPreferences> preferences = backend->GetPreferences();
    if (!preferences)
        return false;
    BE::SerializeableValue<bool> value(false);
    BE::ReadPreference(*preferences, BE::kPrefsCaptioningEnableScanningOnImport, value);
    return value.Get();
}

/// One caption selector on the scan's instance. The record is the call's first parameter (the plug-in interface's
/// caption records say so), which the instance's generic call would fill with the file reference.
Result CallCaptionSelector(const ZEP::InterfaceRef<IImporterInstance>& inInstance, std::int32_t inSelector,
                           void* inRecord)
{
    const ZEP::InterfaceRef<IPluginModule> module = inInstance->GetModule();
    if (!module)
        throw ZEP::NullInterfaceException();
    return ImporterResultTranslation::ImporterErrorToZEPResult(
        module->CallImportModuleInstance(inSelector, inRecord, nullptr));
}

/// Closes a scan in the plug-in as the collection ends, whichever way it ends, so that the plug-in frees its data.
class CaptionScanCloser
{
public:
    CaptionScanCloser(ZEP::InterfaceRef<IImporterInstance> inInstance,
                      const imInitiateAsyncClosedCaptionScanRec& inScan)
        : mInstance(std::move(inInstance)), mRecord{.privateData = inScan.privateData,
                                                    .settings = inScan.settings,
                                                    .scanData = inScan.scanData}
    {
    }
    ~CaptionScanCloser()
    {
        // The collection ends on a failure of the plug-in: a scan that ran to its end is not "completed".
        mRecord.completed = 0;
        CallCaptionSelector(mInstance, kImpSelCompleteCaptionScan, &mRecord);
    }
    CaptionScanCloser(const CaptionScanCloser&) = delete;
    CaptionScanCloser& operator=(const CaptionScanCloser&) = delete;

private:
    const ZEP::InterfaceRef<IImporterInstance> mInstance;
    ImporterCompleteCaptionScanRecord mRecord;
};

/// A track that a caption stream takes once the importer's lock is released.
struct TrackForStream
{
    ZEP::InterfaceRef<CaptioningImporterStream> mStream;
    noxcaptioning::StreamFormat mFormat;
    noxcaptioning::CaptionListRef mList;
};

ZEP::InterfaceRef<CaptioningImporterStream> AsCaptionStream(const ZEP::InterfaceRef<VideoImporterStream>& inStream)
{
    void* found = nullptr;
    if (!inStream || inStream->QueryInterfaceRaw(kCaptioningImporterStreamClassID, &found) < 0)
        return {};
    return ZEP::InterfaceRef<CaptioningImporterStream>(static_cast<CaptioningImporterStream*>(found));
}
} // namespace

/// Holds the importer pending for one scan and ends that state however the scan ends. A scan that runs to its end
/// ends it before its completion notices; one thrown out of, refused by the executor or dropped at its shutdown
/// ends it here and tells the application, which would otherwise wait for a notice that never comes. When a refresh
/// has replaced the scan's stream, the state belongs to the reading that replaced it and is left alone.
class Importer::CaptionScanPending
{
public:
    explicit CaptionScanPending(ZEP::InterfaceRef<Importer> inImporter) : mImporter(std::move(inImporter)) {}
    ~CaptionScanPending() { End(true); }
    CaptionScanPending(const CaptionScanPending&) = delete;
    CaptionScanPending& operator=(const CaptionScanPending&) = delete;

    void SetStream(ZEP::InterfaceRef<VideoImporterStream> inStream) { mStream = std::move(inStream); }

    /// Ends the state once; later calls do nothing.
    void End(bool inAnnounce) noexcept
    {
        const ZEP::InterfaceRef<Importer> importer = std::move(mImporter);
        if (!importer)
            return;
        try
        {
            if (mStream && !importer->HoldsVideoStream(mStream.Get()))
                return;
            importer->SetIsPending(false);
            if (inAnnounce)
                ZEP::StationUtils::PostMessageToUIThread(importer->GetStationID(), BE::MediaInfoChangedMessage(), true);
        }
        catch (...)
        {
            // Clearing a flag and posting a notice; nothing here is expected to throw.
        }
    }

private:
    ZEP::InterfaceRef<Importer> mImporter;
    ZEP::InterfaceRef<VideoImporterStream> mStream;
};

/// What the scan task works on. It holds the importer, the instance whose private data the scan uses, the settings
/// and the stream that the scan began with, until the task has run or the executor has dropped it. A job that never
/// runs still closes the scan in the plug-in and ends the pending state.
struct Importer::CaptionScanJob
{
    CaptionScanJob(Importer& inImporter, ZEP::InterfaceRef<IImporterInstance> inInstance,
                   const imFileInfoRec8& inFileInfo, UTF16String inMediaFileName, MF::BinaryData inSettings,
                   const imInitiateAsyncClosedCaptionScanRec& inScan)
        : mImporter(&inImporter), mInstance(std::move(inInstance)), mFileInfo(inFileInfo),
          mMediaFileName(std::move(inMediaFileName)), mSettings(std::move(inSettings)), mScan(inScan),
          mPending(mImporter)
    {
        // The reading frees these as it ends; the job keeps the record's values alone.
        mFileInfo.settings = nullptr;
        mFileInfo.codecDescription = CfSDKString{};
        mCloser.emplace(mInstance, mScan);
    }

    const ZEP::InterfaceRef<Importer> mImporter;
    const ZEP::InterfaceRef<IImporterInstance> mInstance;
    imFileInfoRec8 mFileInfo;
    const UTF16String mMediaFileName;
    const MF::BinaryData mSettings;
    const imInitiateAsyncClosedCaptionScanRec mScan;
    std::optional<CaptionScanCloser> mCloser; // reset as the collection ends
    ZEP::InterfaceRef<VideoImporterStream> mStream;
    CaptionScanPending mPending;
};

bool Importer::ShouldScanClosedCaptions(std::int32_t inReadResult, bool inSuppress)
{
    const ZEP::InterfaceRef<ImporterModule> module(GetModule());
    if (!module || module->GetCapabilities().canProvideClosedCaptions == 0)
        return false;
    if (IsGrowing() || inSuppress)
        return false;
    // A group of no picture (or of a picture without a size) may still be captions alone.
    if (Failed(inReadResult) && inReadResult != kResultBadFrameSize && inReadResult != kResultNoMedia)
        return false;
    if (module->GetMatchName() == kCaptionsImporterMatchName)
        return true;
    return ScanningOnImportIsOn();
}

Result Importer::BeginClosedCaptionScan(const imFileInfoRec8& inFileInfo, const UTF16String& inMediaFileName,
                                        const ZEP::InterfaceRef<IImporterInstance>& inInstance,
                                        VideoStreamSetup inSetup)
{
    if (!inInstance)
        throw ZEP::NullInterfaceException();
    const std::size_t instanceCount = CopyInstances().size();
    std::size_t groupCount = 0;
    {
        std::lock_guard listLock(mListMutex);
        groupCount = mStreamGroups.size();
    }

    // The group that was read has its streams already: the captions get an instance, and so a group, of their own.
    ZEP::InterfaceRef<IImporterInstance> captionInstance = inInstance;
    const bool newInstance = groupCount >= instanceCount;
    if (newInstance)
    {
        const ZEP::InterfaceRef<IPluginModule> module = GetModule();
        const ZEP::InterfaceRef<ImporterInstance> made(NewImporterInstance());
        made->SetPath(inInstance->GetPath());
        made->Init(module, GetFileType(), false, GetCallbackInstanceID(), static_cast<std::uint32_t>(groupCount),
                   inSetup.mSettings, nullptr);
        made->SetTitle(ZEP::PathUtils::GetFullFilePart(inInstance->GetPath()));
        captionInstance = ZEP::InterfaceRef<IImporterInstance>(made);
        if (const Result opened = captionInstance->Open(); Failed(opened))
        {
            captionInstance->Disable();
            return opened;
        }
    }

    imInitiateAsyncClosedCaptionScanRec scan{};
    if (const Result started = StartClosedCaptionScan(captionInstance, inSetup.mSettings, scan); Failed(started))
    {
        if (newInstance)
            captionInstance->Disable();
        return started;
    }
    // The importer is pending from here on: the job ends that state, and the scan, on every path.
    const auto job =
        std::make_shared<CaptionScanJob>(*this, captionInstance, inFileInfo, inMediaFileName, inSetup.mSettings, scan);
    if (newInstance)
        AddInstance(captionInstance);
    inSetup.mInstance = captionInstance;
    job->mStream =
        AppendCaptioningImporterStream(inFileInfo, inMediaFileName, inSetup, EstimateCaptionDuration(job->mScan));
    job->mPending.SetStream(job->mStream);

    const std::shared_ptr<noxcore::threads::Executor> executor = noxcore::threads::CreateIOBoundExecutor();
    if (!executor->Post([job] { job->mImporter->OnAsyncClosedCaptionScan(*job); }))
        return noxcore::kResultBusy;
    return kResultImporterSuccess;
}

Result Importer::StartClosedCaptionScan(const ZEP::InterfaceRef<IImporterInstance>& inInstance,
                                        const MF::BinaryData& inSettings, imInitiateAsyncClosedCaptionScanRec& outScan)
{
    outScan = imInitiateAsyncClosedCaptionScanRec{};
    if (!inInstance)
        return noxcore::kResultBusy;
    const ImporterInstanceUnquieter period(inInstance);
    if (Failed(period.GetResult()))
        return period.GetResult();

    // The private data of the instance that the scan runs on: a new caption instance has a plug-in file of its own.
    outScan.privateData = inInstance->GetPrivateData();
    outScan.settings = MF::BinaryData::GetSize(inSettings) != 0 ? MF::BinaryData::GetData(inSettings) : nullptr;
    const Result result = CallCaptionSelector(inInstance, kImpSelInitiateCaptionScan, &outScan);
    if (Failed(result))
        return result;
    {
        const noxcore::threads::RecursiveMutexLock lock(*mMutex, "Importer::StartClosedCaptionScan");
        ++mCaptionScansBegun;
    }
    SetIsPending(true);
    return result;
}

ZEP::InterfaceRef<VideoImporterStream> Importer::AppendCaptioningImporterStream(const imFileInfoRec8& inFileInfo,
                                                                                const UTF16String& inMediaFileName,
                                                                                const VideoStreamSetup& inSetup,
                                                                                TickTime inDuration)
{
    const auto stream = ZEP::MakeObject<CaptioningImporterStream>();
    if (!stream)
        throw ZEP::NullInterfaceException();
    stream->Init(inFileInfo, inSetup);
    if (inDuration > noxmediatypes::kTime_Zero)
        stream->SetDuration(inDuration);
    const noxcore::utility::Guid contentState = GetContentState();
    stream->SetContentStateID(contentState, contentState);

    ZEP::InterfaceRef<VideoImporterStream> video(stream->GetRef());
    const noxcore::threads::RecursiveMutexLock lock(*mMutex, "Importer::AppendCaptioningImporterStream");
    std::lock_guard listLock(mListMutex);
    mMediaFiles.push_back(inMediaFileName);
    mStreamGroups.push_back(StreamGroup{.mAudioIndex = kStreamIndexNone, .mVideoIndex = mVideoStreams.size()});
    mVideoStreams.push_back(video);
    return video;
}

bool Importer::HoldsVideoStream(const VideoImporterStream* inStream) const
{
    std::lock_guard listLock(mListMutex);
    return std::any_of(mVideoStreams.begin(), mVideoStreams.end(),
                       [&](const ZEP::InterfaceRef<VideoImporterStream>& inHeld) { return inHeld.Get() == inStream; });
}

void Importer::OnAsyncClosedCaptionScan(CaptionScanJob& ioJob)
{
    CaptionProgressReporter reporter(ioJob.mInstance->GetTitle());
    reporter.ReportScanStarted();
    CollectedCaptions collected = CollectCaptionData(
        ioJob.mScan,
        [&](ImporterNextCaptionRecord& ioRecord) {
            return CallCaptionSelector(ioJob.mInstance, kImpSelNextCaption, &ioRecord);
        },
        reporter);
    ioJob.mCloser.reset();
    reporter.ReportScanFinished();
    const ScannedCaptions captions = ConvertCaptionData(std::move(collected), &reporter);

    // The tracks become caption streams under the importer's mutex, and the counts are published together at its
    // end, so that readers see all of the new streams or none of them.
    std::vector<TrackForStream> tracks;
    bool streamsAdded = false;
    {
        const noxcore::threads::RecursiveMutexLock lock(*mMutex, "Importer::OnAsyncClosedCaptionScan");
        const ZEP::InterfaceRef<CaptioningImporterStream> first = AsCaptionStream(ioJob.mStream);
        if (!first || !HoldsVideoStream(ioJob.mStream.Get()))
            return; // a refresh replaced the stream: these tracks describe an importer that is gone

        noxmediatypes::PixelAspectRatio ratio;
        noxmediatypes::FrameRate rate;
        MF::VideoFrameRect rect{};
        first->GetPixelAspectRatio(ratio);
        first->GetFrameRate(rate);
        first->GetFrameRect(rect);
        const bool spanKnown =
            captions.start != noxmediatypes::kTime_Invalid && captions.end != noxmediatypes::kTime_Invalid;
        const TickTime span = spanKnown ? captions.end - captions.start : noxmediatypes::kTime_Invalid;
        const ZEP::InterfaceRef<IPluginModule> module = GetModule();

        for (const auto& [format, list] : captions.tracks->GetCaptionTracks())
        {
            if (!list)
                continue;
            const noxcore::utility::ImmutableString label(noxcaptioning::GetFullStreamFormatLabel(format));
            if (tracks.empty())
            {
                ioJob.mInstance->SetLabel(label);
                tracks.push_back({first, format, list});
                continue;
            }
            std::size_t groupCount = 0;
            {
                std::lock_guard listLock(mListMutex);
                groupCount = mStreamGroups.size();
            }
            const ZEP::InterfaceRef<ImporterInstance> instance(NewImporterInstance());
            instance->SetPath(ioJob.mInstance->GetPath());
            instance->Init(module, GetFileType(), false, GetCallbackInstanceID(),
                           static_cast<std::uint32_t>(groupCount), ioJob.mSettings, nullptr);
            instance->SetTitle(ioJob.mInstance->GetTitle());
            instance->SetLabel(label);
            AddInstance(ZEP::InterfaceRef<IImporterInstance>(instance));
            const VideoStreamSetup setup{.mPixelAspectRatio = ratio,
                                         .mTargetVideoFrameRate = rate,
                                         .mTargetAudioFrameRate = kCaptionStreamAudioRate,
                                         .mTargetFrameSize = ParamRect{rect.left, rect.top, rect.right, rect.bottom},
                                         .mTargetPixelAspectRatio = ratio,
                                         .mInstance = ZEP::InterfaceRef<IImporterInstance>(instance),
                                         .mSettings = ioJob.mSettings};
            const ZEP::InterfaceRef<CaptioningImporterStream> added =
                AsCaptionStream(AppendCaptioningImporterStream(ioJob.mFileInfo, ioJob.mMediaFileName, setup, span));
            tracks.push_back({added, format, list});
            streamsAdded = true;
        }
        PublishCounts();
    }

    // Each stream announces its captions on its own station: posted with no lock held.
    for (const TrackForStream& track : tracks)
        track.mStream->SetScannedCaptions(track.mFormat, track.mList, captions.start, captions.end);
    ioJob.mPending.End(false);
    OnClosedCaptionScanComplete(streamsAdded);
}

void Importer::OnClosedCaptionScanComplete(bool inStreamsAdded)
{
    if (inStreamsAdded)
        ZEP::StationUtils::PostMessageToUIThread(
            mStation, BE::AdditionalCaptioningStreamsDecodedMessage(ZEP::InterfaceRef<BE::IMediaInfo>(this)), false);
    ZEP::StationUtils::PostMessageToUIThread(mStation, BE::MediaInfoChangedMessage(), true);
}
} // namespace ML
