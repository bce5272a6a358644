#pragma once
// ML::Importer is the base of every importer object: one opened medium as the application sees it. It owns the
// medium's importer instances (one opened plug-in file per stream group), its stream groups, the file names that
// the plug-in reported, and a station of its own from which its notices come. The file importer and the synthetic
// importer derive from it; they open the medium and supply the abstract operations.
//
// Ownership: an importer lives while counted references to it live. The importer pool and the callback-ID map hold
// it weakly. It holds its module, its instances and its mutex.
//
// Threads: any thread may call any operation. The importer's recursive mutex (shared with instance 0) guards the
// scalar state; the instance, group and file lists have a leaf lock of their own, under which readers only copy a
// reference or a value, so that a reader never waits on a plug-in call that holds the importer's mutex. The
// counts are atomic and never block. Messages are posted after every lock is released.
#include "BackEnd/MediaAnalysis.h"
#include "BackEnd/MediaInfo.h"
#include "BackEnd/PluginDependencyRegistry.h"
#include "Core/Guid.h"
#include "Core/ImmutableString.h"
#include "Core/RecursiveMutex.h"
#include "Core/Result.h"
#include "Core/Text.h"
#include "Foundation/Object.h"
#include "IntakeHub/Export.h"
#include "ML/Inc/Importer/AudioImporterStream.h"
#include "ML/Inc/Importer/DeferredProcessing.h"
#include "ML/Inc/Importer/ImporterInstance.h"
#include "ML/Inc/Importer/ParamRect.h"
#include "ML/Inc/Importer/StreamGroup.h"
#include "ML/Inc/Importer/VideoImporterStream.h"
#include "MediaFramework/ColorProfile.h"
#include "MediaFramework/ISource.h"
#include "MediaFramework/MediaMap.h"
#include "MediaFramework/StillSequence.h"
#include "MediaTypes/FrameRate.h"
#include "MediaTypes/PixelAspectRatio.h"
#include "MediaTypes/TickTime.h"
#include "MediaTypes/VideoFrameTypes.h"
#include "Messaging/Listener.h"
#include "Messaging/StationRegistry.h"
#include "PluginSupport/IPluginModule.h"
#include "VideoFrame/VideoFrame.h"

#include <boost/shared_ptr.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace ML
{
/// What the library itself asks of an importer, beyond what the application sees.
struct IImporterPrivate : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IImporterPrivate, ZEP::ZEPUnknown, "{24a738c5-dfbb-4637-b175-fdb6a0065985}")

    /// The plug-in's private data of instance 0; null without instances.
    virtual void* GetInstanceData() = 0;
    /// The plug-in asked that its files stay open while the importer is used.
    virtual bool GetPluginInfoFlag() = 0;
    /// The instance at the index; empty when there is none.
    virtual ZEP::InterfaceRef<IImporterInstance> GetInstance(std::uint64_t inIndex) = 0;
};

/// The time display codes that FrameRateToTimebaseCode answers.
enum class TimebaseCode : std::int32_t
{
    Film24 = 100,
    VideoPAL = 101,
    VideoNTSCDropFrame = 102,
    VideoNTSC = 103,
    Video30 = 104,
    VideoPAL_HD = 105,
    VideoNTSC_HDDropFrame = 106,
    VideoNTSC_HD = 107,
    Video60 = 108,
    Film23976 = 110,
};

/// The answer of SetStreamFileCount for an index that names no instance.
constexpr std::int32_t kImporterNoSuchInstance = -1;

/// What one reading of a stream group's file information starts from (the importer's base reading).
struct ReadInfoRequest
{
    std::uint64_t mGroupIndex = 0;
    noxmediatypes::FrameRate mVideoRate = noxmediatypes::kFrameRate_Zero;
    noxmediatypes::FrameRate mAudioRate = noxmediatypes::kFrameRate_Zero;
    ParamRect mBounds;
    noxmediatypes::PixelAspectRatio mPixelAspectRatio;
    /// What the file's metadata already says; Unknown and kFieldType_Unknown when nothing.
    noxmediatypes::PixelAspectRatio mKnownPixelAspectRatio = noxmediatypes::kPixelAspectRatio_Unknown;
    noxmediatypes::FieldType mKnownFieldType = noxmediatypes::kFieldType_Unknown;
    bool mSynthetic = false;
    boost::shared_ptr<MF::StillSequence> mStillSequence;
    std::int32_t mStillCount = 0;
};

/// What one reading tells its caller besides its result.
struct ReadInfoOutcome
{
    bool mMoreGroups = false;
    /// The file holds several sequences; written for group 0 only.
    bool mSeveralSequences = false;
};

/// The four flags that the plug-in's file information sets and the state record keeps.
struct ImporterFlags
{
    bool mAlwaysUnquiet = false;
    bool mHasDataRate = false;
    bool mSupportsGetMetadata = true;
    bool mCanProvidePeakAudio = false;
    constexpr bool operator==(const ImporterFlags&) const = default;
};

/// The lists that make up an opened importer, as the state record saves and restores them.
struct ImporterContents
{
    std::vector<UTF16String> mMediaFiles;
    std::vector<StreamGroup> mStreamGroups;
    std::vector<ZEP::InterfaceRef<IImporterInstance>> mInstances;
    std::vector<ZEP::InterfaceRef<AudioImporterStream>> mAudioStreams;
    std::vector<ZEP::InterfaceRef<VideoImporterStream>> mVideoStreams;
};

/// A subclass adds its class ID to lookup by overriding QueryInterfaceRaw and falling back to this one.
class INTAKEHUB_API Importer
    : public ZEP::Object<Importer, BE::IMediaInfo, BE::IMediaStreamLabels, ZEP::IWeakReferenceCapable, IImporterPrivate,
                         IDeferredProcessing, BE::IMediaAnalysis>
{
public:
    ZEP_CLASS_ID("{bf7c0e58-488e-4211-9dad-8a71d808748f}")

    // BE::IMediaInfo
    std::uint64_t GetStreamCount(const noxcore::utility::Guid& inMediaType) override;
    std::uint64_t GetStreamGroupCount() override;
    void GetStreamGroupIndices(std::uint64_t inGroup, std::uint64_t& outFirst, std::uint64_t& outSecond) override;
    UTF16String GetTitle(std::uint64_t inIndex) override;
    UTF16String GetImporterDisplayName() override;
    ZEP::StationID GetStationID() override;
    bool HasSetup() override;
    bool CanValidatePrefs() override;
    bool CanSetupOnDoubleClick() override;
    noxcore::Result OpenPreferences(MF::BinaryData& ioSettings, BE::DependencyMap& ioDependencies,
                                    std::uint64_t inInstanceIndex, const ZEP::InterfaceRef<BE::ISequence>& inSequence,
                                    noxmediatypes::TickTime inDuration, std::uint64_t inImporterTrackIndex,
                                    UTF16String& outPath) override;
    bool GetIsPending() override;
    bool IsMediaInfoUsable() override;
    UTF16String GetFilenameForStream(std::uint64_t inIndex) override;
    bool IsNotGrowing() override;
    bool IsStillSequence() override;
    /// The stream of the media type at the index; empty out of range or for a type other than video and audio.
    ZEP::InterfaceRef<MF::ISource> GetStreams(const noxcore::utility::Guid& inMediaType,
                                              std::uint64_t inIndex) override;

    // The operations that the importer adds for the library.

    /// Empties the importer and reads every stream group again; posts BE::MediaInfoChangedMessage on every path.
    virtual void Refresh();
    /// Runs the plug-in's setup for the settings of the file.
    virtual std::int32_t ReadPrefs(MF::BinaryData& ioSettings, BE::DependencyMap& ioDependencies,
                                   std::uint64_t inInstanceIndex, std::uint32_t inTimelineID,
                                   noxmediatypes::TickTime inDuration, UTF16String& outPath);
    /// The creation date (calendar seconds) and time of day (ticks) of the file of the instance at the index.
    std::int32_t GetFileAttributes(std::uint64_t inInstanceIndex, std::int64_t& outDate, std::int64_t& outTimeOfDay);
    /// A second importer of the same medium for background work; empty here (the file importer makes one).
    virtual ZEP::InterfaceRef<Importer> CreateDeferredImporter(const noxcore::utility::ImmutableString& inStation);

    // Deferred processing (Importer_Deferred.cpp). The work runs on the deferred twin, a second importer of the
    // same medium: the first request of an importer only makes the twin, later requests queue runs of the twin,
    // and a request that reaches a twin queues a run of the twin itself. A run reports with the indexing notices,
    // and when the plug-in says that the information changed the importer that made the twin refreshes.

    /// IDeferredProcessing
    void QueueDeferredProcessing(std::uint32_t inTask, std::uint32_t inUnused) override;
    /// One run of the plug-in's deferred processing on the instance at inTask, on the deferred media processing
    /// executor. It holds the importer's mutex for each plug-in call and its notices, never while it waits for a
    /// pause to end. kResultBusy, posting nothing, for a task that names no instance;
    /// kResultDeferredProcessingShutDown once deferred processing is shut down; an importer that is no twin does
    /// nothing and answers kResultImporterSuccess.
    noxcore::Result OnDeferredProcessing(std::int32_t inTask);
    bool HasDeferredTwin() const;
    /// Lets the twin go; the next request makes a new one. A run of the old twin that works now ends on its own.
    void ReleaseDeferredTwin();

    /// Reads the file information of one stream group; the subclasses call the base reading below.
    virtual std::int32_t ReadInfo(MF::BinaryData& ioSettings, BE::DependencyMap& ioDependencies,
                                  noxmediatypes::FrameRate inVideoRate, noxmediatypes::FrameRate inAudioRate,
                                  const ParamRect& inBounds, const noxmediatypes::PixelAspectRatio& inPixelAspectRatio,
                                  std::uint64_t inGroupIndex, bool& outMoreFiles, bool& outOneGroup, bool inNoPrompt,
                                  UTF16String& outText) = 0;
    /// The subclass's answers where the plug-in's record leaves a property open.
    virtual std::int32_t ReadPixelAspectRatio(const MF::BinaryData& inSettings, const ParamRect& inBounds,
                                              noxmediatypes::PixelAspectRatio& outRatio, bool& outUncertain) = 0;
    virtual std::int32_t ReadFieldType(const MF::BinaryData& inSettings, noxmediatypes::FieldType& outFieldType,
                                       bool& outUncertain) = 0;
    virtual std::int32_t ReadAlphaInfo(const MF::BinaryData& inSettings, noxmediatypes::AlphaChannel& outAlpha,
                                       std::uint32_t& outMatteColor, bool& outInverted, bool& outUncertain) = 0;

    /// The first video stream is a still image.
    bool IsStill();

    // BE::IMediaAnalysis (Importer_Analysis.cpp). The report and the data-rate calls hold the importer's mutex for
    // their whole run, plug-in calls included, which are made inside an unquiet period of the group's instance.

    /// The report of an existing group; a period that cannot begin answers its result with outLines empty. The
    /// plug-in's answers change neither the library's lines nor the result, kResultImporterSuccess.
    noxcore::Result DoAnalysis(const BE::AnalysisRequest& inRequest, std::vector<UTF16String>& outLines) override;
    bool CanDoDataRateAnalysis() override;
    /// kResultDataRateRefused (ML/Inc/Importer/MediaAnalysis.h), without asking the plug-in, for a group without
    /// video; a failing plug-in call answers its result with no samples appended.
    noxcore::Result DoDataRateAnalysis(const MF::BinaryData& inSettings, std::uint64_t inStreamGroup,
                                       std::vector<BE::DataRateSample>& outSamples,
                                       std::uint32_t& outBaseRate) override;
    /// Throws ZEP::NullInterfaceException, appending nothing, when the module is not an ML::IMediaModule.
    void WriteImporterTestingInfo(std::vector<UTF16String>& ioTexts) override;

    // BE::IMediaStreamLabels
    std::set<UTF16String> GetAvailableStreamLabels(const noxcore::utility::Guid& inMediaType) override;
    std::uint64_t GetStreamIndexForLabel(const noxcore::utility::Guid& inMediaType,
                                         const UTF16String& inLabel) override;

    // IImporterPrivate
    void* GetInstanceData() override;
    bool GetPluginInfoFlag() override;
    ZEP::InterfaceRef<IImporterInstance> GetInstance(std::uint64_t inIndex) override;

    /// Called once by the subclass's create function, on an importer that a reference holds, before it is handed
    /// out: the callback ID that it takes refers to the importer.
    void Init(const ZEP::InterfaceRef<IPluginModule>& inModule, std::uint32_t inFileType,
              noxmediatypes::FrameRate inVideoRate, noxmediatypes::FrameRate inAudioRate, const ParamRect& inBounds,
              const noxmediatypes::PixelAspectRatio& inPixelAspectRatio);

    /// A new instance, with one reference; the caller calls its Init before any other use.
    static ZEP::InterfaceRef<IImporterInstance> NewImporterInstance();

    ZEP::InterfaceRef<IPluginModule> GetModule() const;
    std::uint32_t GetFileType() const;
    std::uint32_t GetCallbackInstanceID() const;
    noxmediatypes::FrameRate GetInitFrameRate() const;
    noxmediatypes::FrameRate GetInitSecondFrameRate() const;
    ParamRect GetInitBounds() const;
    noxmediatypes::PixelAspectRatio GetInitPixelAspectRatio() const;

    /// -1 until the importer factory gives it one.
    std::int32_t GetUniqueID() const;
    void SetUniqueID(std::int32_t inUniqueID);

    /// Passes the plug-in's open-file count to the instance at the index; kImporterNoSuchInstance for an index
    /// that names no instance.
    std::int32_t SetStreamFileCount(std::int32_t inIndex, std::uint32_t inCount);
    /// A change to true posts BE::MediaInfoChangedMessage from the importer's station.
    void SetIsPending(bool inPending);

    /// Called on the caption scan's thread when a scan has given its tracks to caption streams and the importer is
    /// no longer pending; inStreamsAdded when the scan added streams besides the one it began with. Posts
    /// BE::AdditionalCaptioningStreamsDecodedMessage then, and BE::MediaInfoChangedMessage always.
    virtual void OnClosedCaptionScanComplete(bool inStreamsAdded);

    /// Asks the plug-in, without an opened file, for the content state of a path; answers the plug-in's own result
    /// number. A state that is not Guid text gives the all-zero Guid. Throws ZEP::NullInterfaceException without
    /// a module.
    std::int32_t GetContentStateFromPlugin(const UTF16String& inPath, noxcore::utility::Guid& outContentState);
    /// A state from the file's modification date and its path; the all-zero Guid when nothing is at the path.
    static noxcore::utility::Guid MakeFileDateContentState(const UTF16String& inPath);

    /// Closes every instance's plug-in file that no unquiet period holds open.
    void QuietInstances();

    // The importer's frame caches, which plug-ins reach through the frame-cache suite (Importer_FrameCache.cpp).

    /// A raw frame's key: the plug-in's number. Keys compare by mKey alone; mSerial, given by the raw-data map,
    /// names the entry towards the media manager.
    struct RawDataKey
    {
        std::uint32_t mKey = 0;
        std::uint64_t mSerial = 0;
    };
    struct RawDataSearcher
    {
        bool operator()(const RawDataKey& inLeft, const RawDataKey& inRight) const
        {
            return inLeft.mKey < inRight.mKey;
        }
    };
    using RawData = ZEP::InterfaceRef<VF::IVideoFrameMemoryAccess>;
    /// The raw frames of the importer, each counted against the media manager's budget at its byte size.
    using RawDataMap = MF::MediaMap<RawDataKey, RawData, RawDataSearcher>;

    /// Puts the frame into the shared frame cache as frame inFrameNumber of the video stream of group inGroup, with
    /// that stream's answer. kResultStreamNotFound when the group does not exist or has no video stream.
    noxcore::Result AddFrameToCache(const ZEP::InterfaceRef<MF::IVideoFrame>& inFrame, std::uint64_t inGroup,
                                    std::int32_t inFrameNumber, const MF::BinaryData& inSettings,
                                    const noxmediatypes::ColorProfile& inProfile,
                                    noxmediatypes::RenderQuality inQuality);
    /// The stream's answer (kResultFrameNotCached on a miss); kResultStreamNotFound when the importer has no video
    /// stream, the group does not exist or it has no video stream. outFrame is untouched unless a frame is found.
    noxcore::Result GetFrameFromCache(ZEP::InterfaceRef<MF::IVideoFrame>& outFrame, std::uint64_t inGroup,
                                      std::int32_t inFrameNumber, const BE::FrameFormat& inFormat,
                                      const MF::BinaryData& inSettings, const noxmediatypes::ColorProfile& inProfile);
    /// Keeps a raw frame under the plug-in's number; a number that is present keeps its first frame. Always
    /// kResultImporterSuccess; an empty frame throws ZEP::NullInterfaceException.
    noxcore::Result AddRawFrameToCache(const RawData& inFrame, std::int32_t inKey);
    /// kResultStreamNotFound, with outFrame untouched, when no frame is kept under the number.
    noxcore::Result GetRawFrameFromCache(RawData& outFrame, std::int32_t inKey);
    /// Drops every raw frame; the file importer calls it when it quiets its file.
    void QuietFile();

    ImporterFlags GetFlags() const;
    void SetFlags(const ImporterFlags& inFlags);
    /// Cleared when the plug-in answers that it has no metadata items.
    void SetSupportsGetMetadata(bool inSupports);
    /// A deferred importer (made by CreateDeferredImporter) never reads or writes the state record.
    bool IsDeferredImporter() const;
    void SetDeferredImporter(bool inDeferred, const noxcore::utility::ImmutableString& inStation);
    bool IsGrowing() const { return mGrowing.load(std::memory_order_acquire) != 0; }

    /// Copies of the lists; the references are shared.
    ImporterContents CopyContents() const;
    /// Exchanges the lists with inContents and publishes the new counts.
    void SwapContents(ImporterContents& ioContents);

    static std::int32_t FrameRateToTimebaseCode(noxmediatypes::FrameRate inRate, bool inDropFrame);
    /// 0.0 for kFrameRate_Zero.
    static double FrameRateToFramesPerSecond(noxmediatypes::FrameRate inRate);

    /// Quiets and releases the instances, then disposes the station and the callback ID.
    ~Importer() override;

protected:
    Importer();
    Importer(const Importer&) = delete;
    Importer& operator=(const Importer&) = delete;

    /// Erases this importer's own entry under the key from the importer pool, if a pool exists; another
    /// importer's entry under the same key stays. For the subclass's destructor.
    void RemoveFromPool(const UTF16String& inKey);

    /// The lists are filled by the opening subclass and by the reading of media information; each setter replaces
    /// the whole list and publishes its count.
    void SetInstances(std::vector<ZEP::InterfaceRef<IImporterInstance>> inInstances);
    void AddInstance(ZEP::InterfaceRef<IImporterInstance> inInstance);
    std::vector<ZEP::InterfaceRef<IImporterInstance>> CopyInstances() const;
    void SetStreamGroups(std::vector<StreamGroup> inGroups);
    void SetMediaFiles(std::vector<UTF16String> inFiles);
    void SetAlwaysUnquiet(bool inAlwaysUnquiet);
    void SetGrowing(bool inGrowing);
    /// Releases the audio and video streams and forgets the media files; the counts are published separately.
    void ClearStreamsAndFiles();
    /// Publishes the sizes of the stream and group lists as the counts that readers see.
    void PublishCounts();

    /// The base reading of one stream group's file information, through the instance at the group index.
    std::int32_t ReadInfo(const ReadInfoRequest& inRequest, MF::BinaryData& ioSettings,
                          BE::DependencyMap& ioDependencies, ReadInfoOutcome& outOutcome);

    std::shared_ptr<noxcore::threads::RecursiveMutex> GetMutex() const { return mMutex; }

    /// The library's block of the report: a subclass decides what it holds, usually by calling the builder below
    /// with the path to show and appending lines of its own. This one shows the instance string.
    virtual void ReadDefaultAnalysis(const BE::AnalysisRequest& inRequest, std::vector<UTF16String>& outLines);
    /// Replaces outLines with the lines about the group's streams, with inPath as the file shown and sized. Throws
    /// ZEP::NullInterfaceException when the module is not an ML::IMediaModule.
    void ReadDefaultAnalysis(const BE::AnalysisRequest& inRequest, const UTF16String& inPath,
                             std::vector<UTF16String>& outLines);

private:
    // The clip report (Importer_Analysis.cpp).
    struct GroupStreams;
    /// The group's streams, copied under the list lock; empty for a group that does not exist.
    GroupStreams StreamsOfGroup(std::uint64_t inGroup) const;
    /// The duration as the report shows it; empty when the report shows none.
    static UTF16String DurationText(const GroupStreams& inStreams, const BE::AnalysisRequest& inRequest);

    /// Copies the slot at the index, which may hold an empty reference; false when the index is out of range.
    bool GetInstanceSlot(std::uint64_t inIndex, ZEP::InterfaceRef<IImporterInstance>& outInstance) const;

    // Closed captions (Importer_Captions.cpp). A scan begins while a stream group's information is read: the
    // importer turns pending, gains one caption stream, and a task on the IO-bound executor pulls the captions from
    // the plug-in and gives each track a caption stream of its own.
    struct CaptionScanJob;
    class CaptionScanPending;
    /// The module offers captions and this reading (its result, whether more groups follow) may scan them.
    bool ShouldScanClosedCaptions(std::int32_t inReadResult, bool inSuppress);
    /// Starts a scan of the group that inFileInfo describes, read through inInstance: on that instance, or on a
    /// new one when the group already has its streams. inSetup describes the caption stream as the group's video
    /// would be set up (its instance is replaced). Succeeds once the scan's task is posted.
    noxcore::Result BeginClosedCaptionScan(const imFileInfoRec8& inFileInfo, const UTF16String& inMediaFileName,
                                           const ZEP::InterfaceRef<IImporterInstance>& inInstance,
                                           VideoStreamSetup inSetup);
    /// kImpSelInitiateCaptionScan on the instance, inside an unquiet period; marks the importer pending on success.
    noxcore::Result StartClosedCaptionScan(const ZEP::InterfaceRef<IImporterInstance>& inInstance,
                                           const MF::BinaryData& inSettings,
                                           imInitiateAsyncClosedCaptionScanRec& outScan);
    /// A new caption stream in a stream group of its own (no audio); the counts are published by the caller.
    ZEP::InterfaceRef<VideoImporterStream> AppendCaptioningImporterStream(const imFileInfoRec8& inFileInfo,
                                                                          const UTF16String& inMediaFileName,
                                                                          const VideoStreamSetup& inSetup,
                                                                          noxmediatypes::TickTime inDuration);
    /// The scan task.
    void OnAsyncClosedCaptionScan(CaptionScanJob& ioJob);
    /// The stream is still one of the importer's (a refresh replaces them all).
    bool HoldsVideoStream(const VideoImporterStream* inStream) const;

    /// The importer's lock, shared with instance 0; every lock passes a tag "Importer::" and the method's name.
    const std::shared_ptr<noxcore::threads::RecursiveMutex> mMutex;

    /// The listener on the importer's own station (Importer_Deferred.cpp): it holds the importer weakly and refreshes
    /// it on ML::IndexingRefreshMessage and ML::RefreshMediaMessage. Joined by Init, left before the station goes.
    void ListenToOwnStation();
    void StopListeningToOwnStation();
    std::shared_ptr<ZEP::Listener> mListener; // set once by Init

    /// Leaf lock of the lists and the simulated duration: held only to copy or replace them, never across a call.
    mutable std::mutex mListMutex;
    std::vector<ZEP::InterfaceRef<IImporterInstance>> mInstances;      // guarded by mListMutex
    std::vector<StreamGroup> mStreamGroups;                            // guarded by mListMutex
    std::vector<UTF16String> mMediaFiles;                              // guarded by mListMutex
    std::vector<ZEP::InterfaceRef<AudioImporterStream>> mAudioStreams; // guarded by mListMutex
    std::vector<ZEP::InterfaceRef<VideoImporterStream>> mVideoStreams; // guarded by mListMutex
    std::atomic<std::uint64_t> mStreamGroupCount{0};
    std::atomic<std::uint64_t> mVideoCount{0};
    std::atomic<std::uint64_t> mAudioCount{0};
    std::atomic<std::uint32_t> mGrowing{0};

    ZEP::InterfaceRef<IPluginModule> mModule;                                       // set by Init
    std::uint32_t mFileType = 0;                                                    // set by Init
    std::uint32_t mCallbackInstanceID = 0;                                          // set by Init
    noxmediatypes::FrameRate mInitFrameRate = noxmediatypes::kFrameRate_Zero;       // set by Init
    noxmediatypes::FrameRate mInitSecondFrameRate = noxmediatypes::kFrameRate_Zero; // set by Init
    ParamRect mInitBounds;                                                          // set by Init
    noxmediatypes::PixelAspectRatio mInitPixelAspectRatio;                          // set by Init
    const ZEP::StationID mStation;

    std::atomic<bool> mAlwaysUnquiet{false};
    std::atomic<bool> mHasDataRate{false};
    std::atomic<bool> mSupportsGetMetadata{true};
    std::atomic<bool> mCanProvidePeakAudio{false};
    std::atomic<bool> mDeferredImporter{false};
    noxcore::utility::ImmutableString mDeferredStation; // guarded by mMutex
    ZEP::InterfaceRef<Importer> mDeferredTwin;          // guarded by mMutex
    bool mDeferredRun = false;                          // guarded by mMutex; from IndexingStarted to IndexingFinished
    noxmediatypes::TickTime mSimulatedDuration;         // guarded by mListMutex
    std::int32_t mUniqueID = -1;                        // guarded by mMutex
    bool mPending = false;                              // guarded by mMutex
    /// Counts the caption scans that made the importer pending; a refresh whose reading began one leaves the
    /// pending state to that scan.
    std::uint64_t mCaptionScansBegun = 0; // guarded by mMutex

    /// The raw frames. The map has a lock of its own, and forgets its entries towards the media manager when the
    /// importer releases it.
    const ZEP::InterfaceRef<RawDataMap> mRawData = ZEP::MakeObject<RawDataMap>();
};

/// The class ID of ML::Importer, under which lookup answers the importer itself.
INTAKEHUB_API noxcore::utility::Guid GetImporterImplementationID();
} // namespace ML
