#pragma once
// ML::FileImporter is the importer of one media file that an importer plug-in opens. The importer module makes
// one with Create and opens it with Open; the importer pool keeps it for reuse. Besides what every importer offers
// (BE::IMediaInfo: streams, groups), it answers BE::IMediaMetaData (start times, reels, how pictures are read, the
// XMP parts' states), BE::IMediaFile (path and identities) and ML::IMediaTrim (what can be copied or trimmed).
//
//     ZEP::InterfaceRef<FileImporter> importer =
//         FileImporter::Create(module, fileType, videoRate, audioRate, bounds, pixelAspectRatio, {}, false);
//     bool oneGroup = false;
//     if (importer->Open(path, oneGroup, settings, informationMap, true) >= 0)
//         ... importer->GetStreamCount(MF::kMediaType_Video) ...
//
// An open of a file whose state record in the media cache still describes it restores everything from the record
// without asking the plug-in; any other open asks the plug-in and saves a new record, a failure included.
//
// Ownership: counted references; a lookup of ZEP::ZEPUnknown answers the BE::IMediaFile interface. The pool and
// the callback-ID map hold the importer weakly.
//
// Threads: any thread. The importer's recursive mutex (shared with instance 0) guards the instances, streams and
// the XMP object; the per-file members have a lock of their own (mMembers), taken for short check-outs only.
// Lock order: the importer's mutex, then the members' lock.
#include "BackEnd/MediaFile.h"
#include "BackEnd/MediaMetaData.h"
#include "Foundation/SharedObject.h"
#include "ML/Inc/Importer/FileImporterMembers.h"
#include "ML/Inc/Importer/Importer.h"
#include "ML/Inc/Importer/ImporterModule.h"
#include "ML/Inc/Importer/MediaTrim.h"
#include "XMP/XMPMeta.h"

#include <atomic>
#include <cstddef>
#include <ctime>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ML
{
/// The class ID of ML::FileImporter, under which lookup answers the object itself.
constexpr noxcore::utility::Guid kFileImporterImplementationID =
    noxcore::utility::Guid::FromString("{1fa18bfa-255c-44b1-ad73-56bcd99fceaf}");
INTAKEHUB_API noxcore::utility::Guid GetFileImporterImplementationID();

/// The answer of an importer's XMP reads when its XMP holds no such ID or part state.
constexpr std::int32_t kResultNoXMPState = -1;

/// RefreshFile's answer for a file that is no longer on disk.
constexpr noxcore::Result kResultMediaFileMissing = noxcore::MakeResult(0xA00C012D);
/// RefreshFile's answer for a changed file that the plug-in could not open again.
constexpr noxcore::Result kResultMediaFileReopenFailed = noxcore::MakeResult(0xA00C012E);
/// GetFilePathListForCopy's answer when the plug-in's list of the media's files cannot be read whole.
constexpr noxcore::Result kResultListUnavailable = noxcore::MakeResult(0xA00F0001);
/// How long a refresh that finds the file busy waits before the file cache tries it again.
constexpr std::uint32_t kBusyRefreshRetryDelayMs = 250;

class INTAKEHUB_API FileImporter final : public Importer,
                                         public BE::IMediaMetaData,
                                         public BE::IMediaFile,
                                         public IMediaTrim
{
public:
    static constexpr noxcore::utility::Guid kClassID = kFileImporterImplementationID;
    using ClassBase = Importer;

    /// XMP part names.
    static constexpr const char* kXMPPartID_Metadata = "/metadata";
    static constexpr const char* kXMPPartID_Content = "/content";

    /// Names of the XMP properties that the importer reads and writes, in the Dynamic Media namespace (xmpDM)
    /// unless the comment says otherwise.
    static constexpr const char* kAudioSampleType = "audioSampleType";
    static constexpr const char* kAudioChannelType = "audioChannelType";
    static constexpr const char* kAudioCompressor = "audioCompressor";
    static constexpr const char* kTimeValue = "timeValue";   // field of the timecode structures
    static constexpr const char* kTimeFormat = "timeFormat"; // field of the timecode structures
    static constexpr const char* kStartTimecode = "startTimecode";
    static constexpr const char* kStartTimeScale = "startTimeScale";
    static constexpr const char* kStartTimeSampleSize = "startTimeSampleSize";
    static constexpr const char* kAltTimecode = "altTimecode";
    static constexpr const char* kTapeName = "tapeName";
    static constexpr const char* kAltTapeName = "altTapeName";
    static constexpr const char* kLogComment = "logComment";
    static constexpr const char* kShotName = "shotName";
    static constexpr const char* kShotDate = "shotDate";
    static constexpr const char* kScene = "scene";
    static constexpr const char* kComment = "comment";
    static constexpr const char* kClient = "client";
    static constexpr const char* kGood = "good";
    static constexpr const char* kTimeReference = "timeReference"; // bext
    static constexpr const char* kIdentifier = "identifier";       // dc
    static constexpr const char* kPreviewRenderOriginalHadNoAlpha = "previewRenderOriginalHadNoAlpha";
    static constexpr const char* kXMP_NS_DM_Prefix = "xmpDM";
    static constexpr const char* kXMP_NS_XMP_Prefix = "stDim"; // the Dimensions structure's prefix
    static constexpr const char* kXMP_NS_DC_Prefix = "dc";
    static constexpr const char* kDescription = "description";       // dc
    static constexpr const char* kTitle = "title";                   // dc
    static constexpr const char* kVideoFrameSize = "videoFrameSize"; // structure of stDim w, h and unit
    static constexpr const char* kVideoFrameRate = "videoFrameRate";
    static constexpr const char* kVideoPixelDepth = "videoPixelDepth";
    static constexpr const char* kVideoCompressor = "videoCompressor";
    static constexpr const char* kPixelAspectRatio = "videoPixelAspectRatio";
    static constexpr const char* kCreateDate = "CreateDate"; // xmp (XMP basic)
    static constexpr const char* kVideoFieldOrder = "videoFieldOrder";
    static constexpr const char* kVideoAlphaMode = "videoAlphaMode";
    static constexpr const char* kPullDown = "pullDown";
    static constexpr const char* kAudioSampleRate = "audioSampleRate";

    /// The XMP texts of media properties; an unknown code gives the text the table names for it.
    static UTF16String GetXMPFieldOrder(noxmediatypes::FieldType inFieldType);
    static UTF16String GetXMPAlphaMode(noxmediatypes::AlphaChannel inAlpha);
    static UTF16String GetXMPPullDown(std::int32_t inCadence);
    static UTF16String GetXMPAudioSampleType(std::uint32_t inSampleType);
    static UTF16String GetXMPAudioChannelType(std::uint32_t inChannelCount);

    /// A new importer with its first instance, which shares the importer's mutex. inUniqueMediaState: the file's
    /// media state is new at every computation, so that no state record is read or written.
    static ZEP::InterfaceRef<FileImporter> Create(ZEP::InterfaceRef<ImporterModule> inModule, std::int32_t inFileType,
                                                  const noxmediatypes::FrameRate& inVideoRate,
                                                  const noxmediatypes::FrameRate& inAudioRate,
                                                  const ParamRect& inBounds,
                                                  const noxmediatypes::PixelAspectRatio& inPixelAspectRatio,
                                                  const boost::shared_ptr<MF::StillSequence>& inStillSequence,
                                                  bool inUniqueMediaState);

    /// Opens the file: from its state record when one still describes it, else through the plug-in, group by
    /// group. outOneGroup is written after each read after which exactly one group exists. Non-negative on
    /// success.
    std::int32_t Open(const UTF16String& inFilePath, bool& outOneGroup, MF::BinaryData& ioSettings,
                      BE::DependencyMap& ioInformation, bool inNoPrompt);

    /// The file's media state: new for a simulated growing file or a unique-state importer, else the plug-in's
    /// content state of the path, else a hash of the file's date.
    noxcore::utility::Guid ComputeMediaState(const UTF16String& inNormalizedPath);

    // ZEPUnknown, shared by every interface of the object.
    void AddRef() const noexcept override { Importer::AddRef(); }
    void Release() const noexcept override { Importer::Release(); }
    noxcore::Result QueryInterface(const noxcore::utility::Guid& inID, void** outInterface) noexcept override;
    noxcore::Result QueryInterfaceRaw(const noxcore::utility::Guid& inID, void** outInterface) noexcept override;

    // BE::IMediaInfo
    noxcore::utility::Guid GetImplementationID() override;
    UTF16String GetInstanceString() override;
    ZEP::StationID GetStationID() override;
    noxcore::Result GetModificationState(MF::BinaryData& outState) override;
    noxcore::Result Clone(ZEP::InterfaceRef<BE::IMediaInfo>& outClone, MF::BinaryData& ioData) override;
    bool IsStillSequence() override;

    /// The source object of a stream (an index out of range violates the input contract). For MF::kMediaType_Video,
    /// the importer's own video stream. For MF::kMediaType_Audio, at inFrameRate (the stream's own rate while
    /// conforming is suppressed): a silent source while the importer is pending; else, under the file's open
    /// exclusion, the pooled source made earlier for the same media state, stream, rate and inMediaKey; else a new
    /// imported source (ImportedAudioSource.h: conforming suppressed, or the plug-in avoids conforming and the
    /// stream can be served at the rate), whose failure is answered with outSource left alone; else a new conformed
    /// source (ConformedAudioSourceFile.h), handed out even in its error state, but then not pooled. inLabel, when
    /// not empty, is the path of an earlier ".cfa" or ".pek" for the new source. No source at all gives
    /// noxcore::kResultBusy. Every other media type answers 0x20070000 and leaves outSource alone.
    noxcore::Result CreateSourceForStream(const noxcore::utility::Guid& inMediaType, std::uint64_t inIndex,
                                          const MF::BinaryData& inMediaKey, const noxmediatypes::FrameRate& inFrameRate,
                                          const UTF16String& inLabel, ZEP::InterfaceRef<MF::ISource>& outSource);

    // BE::IMediaInfo and BE::IMediaFile
    noxcore::utility::Guid GetContentState() override;

    // BE::IMediaFile
    UTF16String GetFilePath() override;
    noxcore::utility::Guid GetDocumentID() override;

    // BE::IMediaFile: what the back end asks when the file may have changed, is idle or is to be deleted
    // (FileImporter_Refresh.cpp).

    /// Looks at the file again when inPath is this importer's path and ioRefreshed does not hold it yet. An
    /// unchanged file with the same settings is left as it is; new settings, new content or a growing file reopen
    /// it (streams and groups read anew, BE::MediaInfoChangedMessage); a file whose content is unchanged but whose
    /// XMP was rewritten has its XMP read again (BE::MediaMetaDataChangedMessage). A file that is gone gives
    /// kResultMediaFileMissing, leaves the pool and posts BE::MediaInfoDeletedMessage. A file that is busy (in the
    /// file cache, or in use by a reader) answers 0 and is looked at again kBusyRefreshRetryDelayMs later; what
    /// the importer knew of the file stays until a reopen succeeds, so that the change is still seen then.
    noxcore::Result RefreshFile(const UTF16String& inPath, MF::BinaryData& ioSettings, BE::DependencyMap& ioInformation,
                                BE::RefreshedObjectSet& ioRefreshed) override;
    using Importer::QuietFile;
    /// Drops the raw frames and closes the plug-in files that no reader holds open (none while the importer holds a
    /// deferred twin). With inOnlyIfFree an importer that another thread is using is left alone.
    void QuietFile(const UTF16String& inPath, const MF::BinaryData& inSettings, bool inOnlyIfFree) override;
    void QuietFile(const UTF16String& inPath, const MF::BinaryData& inSettings) override;
    /// Deletes the importer's own file when inPath is its path (kResultImporterSuccess, nothing deleted, when it
    /// is not), after quieting the instances and letting the deferred twin go: through the plug-in when it can
    /// delete, else from disk. A still sequence deletes each of its
    /// files, going on past a failure; the answer is the first failure.
    noxcore::Result DeleteFile(const UTF16String& inPath, const MF::BinaryData& inSettings) override;
    noxcore::Result GetHashInfo(MF::BinaryData& outHashInfo) const override;
    noxcore::Result GetHashInfo(const BE::ReplacedMediaInfoData& inReplaced,
                                MF::BinaryData& outHashInfo) const override;

    // BE::IMediaMetaData
    bool CanWriteTimecode() const override;
    /// Makes the values the file's time information and writes them into its XMP; the write is queued only when
    /// the XMP changed, and then the members take the values and the state record is saved again.
    /// kResultImporterSuccess when nothing changed; noxcore::kResultBusy when the XMP could not be read or written.
    noxcore::Result SetTimeInfo(const MF::BinaryData& inSettings, const noxmediatypes::TickTime& inOrigTime,
                                const noxmediatypes::TickTime& inAltTime, const UTF16String& inOrigReel,
                                const UTF16String& inAltReel, const UTF16String& inLogComment,
                                const noxmediatypes::FrameRate& inFrameRate, bool inDropFrame) override;
    noxmediatypes::TickTime GetOrigTime() override;
    noxmediatypes::TickTime GetAltTime() override;
    UTF16String GetLogComment() override;
    UTF16String GetOrigReel() override;
    UTF16String GetAltReel() override;
    bool GetIsDropFrame() override;
    bool GetIsDropnessIndeterminate() override;
    noxmediatypes::PixelAspectRatio GetPixelAspectRatio() override;
    noxmediatypes::FieldType GetFieldType() override;
    bool GetUseAlternateStart() override;
    noxcore::Result InjectMetadata(ZEP::InterfaceRef<BE::IClipLoggingInfo> inLoggingInfo,
                                   ZEP::InterfaceRef<BE::ICaptureSettings> inCaptureSettings) override;
    noxcore::Result GetXMPCaptureProperties(UTF16String& outTapeName, UTF16String& outTitle,
                                            UTF16String& outDescription, UTF16String& outScene,
                                            UTF16String& outShotName, UTF16String& outLogComment,
                                            UTF16String& outComment, UTF16String& outClient, std::time_t& outShotDate,
                                            bool& outGood, UTF16String& outIdentifier) override;
    noxcore::Result UpdateXMPMetadataFromMedia(bool inCommit) override;
    noxcore::Result ReadMetaDatum(const MF::BinaryData& inSettings, BE::MetaDataType inType, void* inReserved,
                                  MF::BinaryData& outData) override;
    noxcore::Result WriteMetaDatum(const MF::BinaryData& inSettings, BE::MetaDataType inType, void* inReserved,
                                   const MF::BinaryData& inData, bool inWakeUIThread, bool inReserved2,
                                   std::int32_t* outRequestID,
                                   const std::vector<noxmetadata::Path>& inChangedPaths) override;
    std::vector<BE::MediaSceneRecord> GetMediaScenes() override;
    bool GetIsPreviewRenderNoAlphaDetected() override;
    noxcore::Result GetMetadataState(noxcore::utility::Guid& outState, const std::string& inPartName) override;
    bool CanWriteXMPToFile() const override;

    // ML::IMediaTrim
    bool CanCalcSizes() const override;
    bool CanTrim() const override;
    bool CanSave() const override;
    bool CanCopy() const override;
    bool CanProvideFileList() const override;
    std::int32_t CopyMediaFile(const MF::BinaryData& inSettings, UTF16String& ioDestination,
                               MediaProgressCallback inProgress, void* inContext) override;
    std::int32_t GetFilePathListForCopy(const MF::BinaryData& inSettings, std::vector<UTF16String>& outPaths) override;
    std::int32_t SaveMediaFile(const MF::BinaryData& inSettings, const UTF16String& inSource,
                               const UTF16String& inDestination, bool inFlag, MediaProgressCallback inProgress,
                               void* inContext) override;
    UTF16String MakeNumberedStillsBaseFileName(ZEP::InterfaceRef<BE::IMedia> inMedia, const UTF16String& inName,
                                               const noxmediatypes::TickTime& inDuration) override;
    std::int32_t GetMediaSize(const MF::BinaryData& inSettings, std::uint64_t& outSize) override;
    std::int32_t GetTrimmedMediaSize(const MF::BinaryData& inSettings, const noxmediatypes::TickTime& inStart,
                                     const noxmediatypes::TickTime& inDuration, std::uint64_t& outSize) override;
    bool CanBeTrimmed(ZEP::InterfaceRef<BE::IProject> inProject, ZEP::InterfaceRef<BE::IMedia> inMedia,
                      const MF::BinaryData& inSettings, bool inKeepVideo, bool inKeepAudio,
                      noxmediatypes::TickTime& ioStart, noxmediatypes::TickTime& ioDuration) override;
    bool CanBeTrimmed(ZEP::InterfaceRef<BE::IProject> inProject, ZEP::InterfaceRef<BE::IMedia> inMedia,
                      const MF::BinaryData& inSettings, bool inKeepVideo, bool inKeepAudio) override;
    std::int32_t TrimMediaFile(ZEP::InterfaceRef<BE::IProject> inProject, ZEP::InterfaceRef<BE::IMedia> inMedia,
                               UTF16String inDestination, const noxmediatypes::TickTime& inStart,
                               const noxmediatypes::TickTime& inDuration, const MF::BinaryData& inSettings,
                               bool inKeepVideo, bool inKeepAudio, MediaProgressCallback inProgress,
                               void* inContext) override;

    /// Hands done of total (0 when either is 0) to the caller's callback in the progress slot; true, without a
    /// call, while the slot is empty. False stops the running operation.
    bool TrimProgress(std::int32_t inDone, std::int32_t inTotal) const;

    // ZEP::IWeakReferenceCapable
    ZEP::InterfaceRef<ZEP::ReferenceBroker> GetWeakReference() override;

    // The reads that the importer leaves to its subclass.
    std::int32_t ReadInfo(MF::BinaryData& ioSettings, BE::DependencyMap& ioDependencies,
                          noxmediatypes::FrameRate inVideoRate, noxmediatypes::FrameRate inAudioRate,
                          const ParamRect& inBounds, const noxmediatypes::PixelAspectRatio& inPixelAspectRatio,
                          std::uint64_t inGroupIndex, bool& outMoreFiles, bool& outOneGroup, bool inNoPrompt,
                          UTF16String& outText) override;
    std::int32_t ReadPixelAspectRatio(const MF::BinaryData& inSettings, const ParamRect& inBounds,
                                      noxmediatypes::PixelAspectRatio& outRatio, bool& outUncertain) override;
    std::int32_t ReadFieldType(const MF::BinaryData& inSettings, noxmediatypes::FieldType& outFieldType,
                               bool& outUncertain) override;
    std::int32_t ReadAlphaInfo(const MF::BinaryData& inSettings, noxmediatypes::AlphaChannel& outAlpha,
                               std::uint32_t& outMatteColor, bool& outInverted, bool& outUncertain) override;
    ZEP::InterfaceRef<Importer> CreateDeferredImporter(const noxcore::utility::ImmutableString& inStation) override;
    /// The library's lines of the clip report for the file, then, when its XMP names the application that made
    /// it, that application and the project it came from (FileImporter_Analysis.cpp).
    void ReadDefaultAnalysis(const BE::AnalysisRequest& inRequest, std::vector<UTF16String>& outLines) override;
    /// Saves the state record again, with the caption streams that the scan filled or added.
    void OnClosedCaptionScanComplete(bool inStreamsAdded) override;

    /// Plug-in capabilities of the module's record.
    bool CanProvideClosedCaptions() const;
    ZEP::InterfaceRef<BE::IMediaFile> GetMediaFileInterface();

    /// The start timecode as read, and the frame rate it was read at.
    void GetRawTimecode(RawTimecodeRec& outTimecode, noxmediatypes::FrameRate& outFrameRate);

    // Time information of the opened file: its start and alternate start timecodes, tape names, log comment and
    // drop frame, kept in the members (FileImporter_TimeInfo.cpp).

    /// Reads the time information of the file for instance inInstanceIndex: from the XMP when that holds a start,
    /// else from the plug-in. Only instance 0 reads; the others answer kResultImporterSuccess at once.
    std::int32_t ReadTimeInfo(const MF::BinaryData& inSettings, const noxmediatypes::FrameRate& inDefaultRate,
                              std::uint64_t inInstanceIndex);
    /// Takes the time information that the importer's XMP holds, as it stands, into the members; true when it
    /// holds a start or alternate start other than zero, or a usable bext time reference. Never fails.
    bool ReadXMPTimeInfo();
    /// Asks the plug-in of the instance for the file's time information. A failing plug-in call is answered
    /// (kResultPluginError as success, 0); a record with unterminated texts or control characters is ignored.
    std::int32_t ReadLegacyTimeInfo(const MF::BinaryData& inSettings, const noxmediatypes::FrameRate& inDefaultRate,
                                    std::uint64_t inInstanceIndex);
    /// The XMP time-format text of a time display code ("25Timecode"); "InvalidTimecode" for an unknown code.
    static UTF16String GetXMPTimeFormat(std::int32_t inTimeDisplay);

    /// Takes the scene list that the plug-in keeps for the file into the members; anything unreadable leaves them.
    void ReadSceneInfo(const MF::BinaryData& inSettings);

    // XMP of the opened file.

    /// The file's XMP as a packet; 0xA00F0001 when there is none.
    std::int32_t ReadXMPBinary(MF::BinaryData& outPacket);
    /// The change state of an XMP part (empty: "/metadata") from the importer's XMP: 0, or -1 without one.
    std::int32_t ReadMetadataState(const std::string& inPartName, noxcore::utility::Guid& outState);
    /// The document ID and content state that the XMP carries: 0, or -1 (both zero) when it carries none.
    static std::int32_t GetDocumentIDAndContentState(const SXMPMeta* inXMP, noxcore::utility::Guid& outDocumentID,
                                                     noxcore::utility::Guid& outContentState);
    /// The document ID and content state of any path, from a process-wide cache while the file's date is unchanged.
    static std::int32_t GetDocumentIDAndContentStateFromPath(const UTF16String& inPath, bool inAllowIDWrite,
                                                             noxcore::utility::Guid& outDocumentID,
                                                             noxcore::utility::Guid& outContentState);
    static void CacheDocumentIDAndContentState(const UTF16String& inPath, const noxcore::utility::Guid& inDocumentID,
                                               const noxcore::utility::Guid& inContentState);
    /// The Guid of a hash of an XMP identifier text; zero for an empty text.
    static noxcore::utility::Guid HashPartChangeID(const std::string& inText);
    /// Two file dates that are both known (not all zero) and stand for the same time.
    static bool XMPDatesEqual(const XMPDate& inLeft, const XMPDate& inRight);
    /// Builds the table of texts that earlier versions wrote for media properties; called by the library's start-up.
    static void InitializeStatics();
    /// Empties the process-wide caches and drops that table; called by the library's shutdown.
    static void ShutdownStatics();

    // Writes of the opened file's XMP. Each queues the whole packet on the metadata write queue
    // (ML/Inc/Importer/MetadataManager.h); the file follows in the background.

    /// Makes inPacket the importer's XMP (an empty block: an empty XMP) and queues it as it stands. A packet that
    /// does not parse throws XMP_Error and changes nothing.
    std::int32_t WriteXMPBinary(const MF::BinaryData& inPacket, std::int32_t* outRequestID,
                                const std::vector<noxmetadata::Path>& inChangedPaths);
    /// Queues inPacket, or the importer's XMP serialized when it is empty. 0xA00F0001, and nothing queued, when the
    /// file cannot take XMP or is read-only, and when an empty block would stand for an XMP that could not be
    /// loaded or serialized: such a write would replace the file's packet with an empty one.
    std::int32_t CommitXMPToDisk(const MF::BinaryData& inPacket, std::int32_t* outRequestID,
                                 const std::vector<noxmetadata::Path>& inChangedPaths);
    /// The end of a queued write, on the main thread: the importer's station learns the result.
    static void OnMetadataWriteComplete(const ZEP::StationID& inStation,
                                        const ZEP::InterfaceRef<FileImporter>& inImporter, const UTF16String& inPath,
                                        std::int32_t inResult, std::int32_t inRequestID);

    // The media's own properties and what was logged, in the importer's XMP (not committed by themselves).

    /// Writes frame size, pixel aspect ratio, field order, alpha, pulldown and the audio properties that the first
    /// streams tell. Without inOverwrite a value that the XMP holds is kept, unless it is a text of an earlier
    /// version. True when something was written.
    bool SetCoreXMPProperties(bool inOverwrite);
    /// Writes the logged values and the compressors (inCaptureSettings may be empty); throws
    /// ZEP::NullInterfaceException without inLoggingInfo. True when something was written.
    bool SetCaptureXMPProperties(const ZEP::InterfaceRef<BE::IClipLoggingInfo>& inLoggingInfo,
                                 const ZEP::InterfaceRef<BE::ICaptureSettings>& inCaptureSettings);
    /// Writes xmp:CreateDate from the calendar day of inDate (local time) and the time of day inTimeOfDay.
    void SetXMPMediaCreationDate(std::time_t inDate, noxmediatypes::TickTime inTimeOfDay);

    ~FileImporter() override;

private:
    friend class FileImporterTestAccess;

    FileImporter();

    /// Loads the file's XMP into the importer once, and the values derived from it into the members.
    void ReadXMPData();
    void ReadXMPStateID(noxcore::utility::Guid& ioDocumentID, noxcore::utility::Guid& ioContentState,
                        const UTF16String& inPath, bool inReadSucceeded);
    /// Loads the XMP (ReadXMPData) and answers the object to edit; null when it could not be loaded, so that
    /// nothing is written into an object that does not stand for the file's packet. Call under the importer's
    /// mutex and keep it held while the object is used.
    SXMPMeta* LoadedXMP();

    // The importer state record in the media cache.

    /// The record's key: a hash of the path, the settings, the still sequence, the rate and the plug-in library.
    noxcore::utility::Guid GetImporterStateBaseHash2(const UTF16String& inNormalizedPath,
                                                     const MF::BinaryData& inSettings,
                                                     noxmediatypes::FrameRate inFrameRate,
                                                     const UTF16String& inModulePath) const;
    /// Writes the record (the header alone for a negative result); failures are silent.
    void SaveImporterStateToMediaAcceleratorDatabase(const UTF16String& inNormalizedPath,
                                                     const noxcore::utility::Guid& inStateKey,
                                                     const noxcore::utility::Guid& inMediaState,
                                                     std::int32_t inOpenResult);
    /// Restores the importer from its record. True when it did: outResult then holds a stored failure, or is left
    /// alone. outMediaState holds the media state once it was computed (zero before).
    bool RestoreImporterStateFromMediaAcceleratorDatabase(
        const UTF16String& inPath, const UTF16String& inNormalizedPath, const MF::BinaryData& inSettings,
        const noxcore::utility::Guid& inStateKey, noxcore::utility::Guid& outMediaState, std::int32_t& outResult);

    /// Opens the file in the plug-in, one stream group after the other, under the importer's mutex and a metadata
    /// unquiet period of the path. A failure leaves a failure record behind before the lock is let go.
    std::int32_t OpenThroughPlugin(const UTF16String& inFilePath, const UTF16String& inNormalizedPath,
                                   bool& outOneGroup, MF::BinaryData& ioSettings, BE::DependencyMap& ioInformation,
                                   bool inNoPrompt, const noxcore::utility::Guid& inMediaState,
                                   const noxcore::utility::Guid& inStateKey);
    /// Refuses every further plug-in open and file-information read of the instances.
    void DisableInstances();

    // Refresh and delete (FileImporter_Refresh.cpp).

    /// Makes the importer known to the back end's file cache under its path, so that a refresh of the path reaches
    /// it. A deferred importer is not made known: it follows the importer that made it.
    void MakeKnownToFileCache(const UTF16String& inPath, const MF::BinaryData& inSettings);
    /// What the importer knew of its file before a refresh, and keeps until a reopen succeeds.
    struct KnownFileState
    {
        noxcore::utility::Guid mMediaState;
        noxcore::utility::Guid mContentStateID;
        MF::BinaryData mSettingsData;
    };
    /// The reopen of RefreshFile: quiets and replaces the instances and opens the file anew. outPutOff when the
    /// file is busy: nothing changed, and the file cache tries again later. A failed open puts inKnown back.
    /// ioKeptOpen is let go once the importer's mutex is held.
    noxcore::Result ReopenForRefresh(const UTF16String& inInstanceString, const KnownFileState& inKnown,
                                     bool inFileChanged, MF::BinaryData& ioSettings, BE::DependencyMap& ioInformation,
                                     std::optional<ImporterInstanceUnquieter>& ioKeptOpen, bool& outPutOff);
    /// Posts BE::MediaMetaDataChangedMessage for the importer's metadata on the user-interface thread.
    void PostMetadataChanged(const ZEP::StationID& inStation);
    /// Whether the back end lets a read of a file's XMP write missing IDs into it; throws
    /// ZEP::NullInterfaceException without a back end or preferences.
    static bool ReadsMayWriteIDs();
    /// The text of the content state, two bytes a code unit, without a terminator.
    MF::BinaryData ContentStateText() const;
    /// Deletes one file through the plug-in (inPluginDeletes) or from disk.
    noxcore::Result DeleteOneFile(const UTF16String& inNormalizedPath, bool inPluginDeletes);
    std::size_t StreamGroupListSize() const;

    /// One metadata item that the plug-in keeps for the file, by its four-character kind. kResultImporterSuccess
    /// with no bytes when the file has no such item; kResultUnsupported, without asking, once the plug-in said that
    /// it keeps no items. A failure leaves outItem empty.
    std::int32_t ReadMetaData(const MF::BinaryData& inSettings, std::uint32_t inKind,
                              std::vector<std::uint8_t>& outItem);

    /// Reads a timecode text's form into the members: drop frame (';' separators), whether the form is known, and
    /// with inStoreRaw the four fields of "hh:mm:ss:ff". True when the text is a single number (a frame count).
    bool ParseTimecodeString(const std::string& inText, bool inStoreRaw);
    /// Writes xmp:CreateDate, from the date that the plug-in tells of the file, into an XMP that has none.
    void StampCreationDate();

    /// Frames of the still sequence when it is one (of a type other than none), else 0.
    std::int32_t StillFrameCount() const;
    /// The importer's module as an importer module; throws ZEP::NullInterfaceException without one.
    ZEP::InterfaceRef<ImporterModule> GetImporterModule() const;
    /// The audio half of CreateSourceForStream.
    noxcore::Result CreateAudioSource(std::uint64_t inIndex, const MF::BinaryData& inMediaKey,
                                      const noxmediatypes::FrameRate& inFrameRate, const UTF16String& inLabel,
                                      ZEP::InterfaceRef<MF::ISource>& outSource);
    /// The first stream group of the audio stream; the number of groups when none has it.
    std::uint64_t AudioStreamGroupIndex(std::uint64_t inAudioIndex);
    /// The module's capability record; throws ZEP::NullInterfaceException without a module.
    ImporterCapabilities Capabilities() const;

    // Copy, trim, save and size (FileImporter_Copy.cpp): the progress slot and the scope of a plug-in request.

    /// Fills the progress slot for its scope and empties it at the end, however the scope is left.
    class ProgressSlotScope
    {
    public:
        ProgressSlotScope(const FileImporter& inImporter, MediaProgressCallback inProgress, void* inContext);
        ~ProgressSlotScope();
        ProgressSlotScope(const ProgressSlotScope&) = delete;
        ProgressSlotScope& operator=(const ProgressSlotScope&) = delete;

    private:
        const FileImporter& mImporter;
    };
    /// Every instance of the importer kept open in its plug-in while it lives. mResult is the failure of the first
    /// instance that could not be reopened (the instances after it were not tried), else kInstanceResultSuccess.
    struct UnquietedInstances
    {
        std::deque<ImporterInstanceUnquieter> mUnquieters;
        noxcore::Result mResult = kInstanceResultSuccess;
    };
    UnquietedInstances UnquietAllInstances();
    /// The progress function handed to the plug-in in its records; inContext is the importer. An exception of the
    /// caller's callback answers -1.
    static std::int32_t ImporterProgressCallback(std::int32_t inDone, std::int32_t inTotal, void* inContext);
    /// The file copier's progress, cut to whole thousandths; inContext is the importer.
    static bool FileCopyProgressCallback(float inFraction, void* inContext);
    /// The caller's callback with the fraction, when the slot holds both callback and context; else true.
    bool ReportProgress(float inFraction) const;
    std::int32_t CopyUsingImporter(const MF::BinaryData& inSettings, const UTF16String& inSource,
                                   UTF16String& ioDestination);
    /// Copies each file of the sequence, by the sequence's own names, to the destination and its numbered
    /// successors; refuses before copying anything when a destination is one of the sequence's files.
    std::int32_t CopyNumberedStills(const UTF16String& inDestination, MediaProgressCallback inProgress,
                                    void* inContext);
    /// The plug-in's list of the media's files (CanProvideFileList).
    std::int32_t GetPluginFileList(const MF::BinaryData& inSettings, std::vector<UTF16String>& outPaths);

    // Trim (FileImporter_Trim.cpp).

    /// How a time range is handed to the plug-in: in units of the first video stream (frames times its sample
    /// size), else of the first audio stream (sample frames). Nothing for an importer without either stream, or a
    /// video stream without a rate or sample size: such an importer has no trim units.
    struct TrimUnits
    {
        bool mIsVideo = false;
        noxmediatypes::FrameRate mRate; // ticks per frame or sample frame
        std::uint32_t mSampleSize = 1;  // units in a frame; 1 for audio
        std::int32_t mScale = 0;        // units in a second, truncated
        /// The units of a time, in 64 bits: nothing for a negative time or one past what 32 bits hold.
        std::optional<std::int32_t> FromTime(const noxmediatypes::TickTime& inTime) const;
        /// The time at the start of the frame that holds inUnits.
        noxmediatypes::TickTime ToTime(std::int32_t inUnits) const;
    };
    /// The units of the importer's first video stream when inVideo, else of its first audio stream.
    std::optional<TrimUnits> TrimUnitsOf(bool inVideo) const;
    /// The units that the importer's own streams choose: video when it has video.
    std::optional<TrimUnits> OwnTrimUnits() const;
    /// Whether the media can be trimmed at all: numbered stills always, a single still never, else the plug-in's
    /// capability.
    static bool IsTrimmable(const ZEP::InterfaceRef<IMediaTrim>& inTrim);
    /// The plug-in's trim of the range to inDestination; the trim units of the range are checked before.
    std::int32_t TrimUsingImporter(const UTF16String& inDestination, const noxmediatypes::TickTime& inStart,
                                   const noxmediatypes::TickTime& inDuration, const MF::BinaryData& inSettings,
                                   bool inKeepVideo, bool inKeepAudio);
    /// Copies the files of the range of the sequence that begins at inFirstFile, named as the sequence names them,
    /// to inDestination and its numbered successors.
    std::int32_t TrimNumberedStills(const UTF16String& inFirstFile, const UTF16String& inDestination,
                                    const noxmediatypes::TickTime& inStart, const noxmediatypes::TickTime& inDuration,
                                    const noxmediatypes::FrameRate& inRate, MediaProgressCallback inProgress,
                                    void* inContext);
    /// Opens the trimmed file and gives it this importer's time information, the starts moved by inStart; then
    /// quiets it. Reports nothing: the trimmed file stays as the plug-in wrote it when any of this fails.
    void CarryTimeInfoToTrimmedFile(const ZEP::InterfaceRef<BE::IProject>& inProject, const UTF16String& inDestination,
                                    const noxmediatypes::TickTime& inStart);

    // Sizes (FileImporter_Sizes.cpp).

    struct TimeRange
    {
        noxmediatypes::TickTime mStart;
        noxmediatypes::TickTime mDuration;
    };
    /// The plug-in's size of the whole media (no range) or of a range; false when it gives none above 0.
    bool CalcSizeUsingImporter(const MF::BinaryData& inSettings, const std::optional<TimeRange>& inRange,
                               std::uint64_t& outSize);
    /// The summed sizes of the sequence's files from frame inFirst, inCount of them (all when negative).
    std::int32_t GetNumberedStillsSize(std::int32_t inFirst, std::int32_t inCount, std::uint64_t& outSize);

    // The progress slot: the caller's callback and context while a copy, trim or save runs, else null. Written
    // by that one operation, read by the progress functions on the plug-in's or the copier's thread.
    mutable std::atomic<MediaProgressCallback> mProgressCallback{nullptr};
    mutable std::atomic<void*> mProgressContext{nullptr};

    ZEP::SharedObject<FileImporterMembers> mMembers;
    boost::shared_ptr<MF::StillSequence> mStillSequence; // set by Create
    bool mUniqueMediaState = false;                      // set by Create
    std::unique_ptr<SXMPMeta> mXMPMeta;                  // guarded by the importer's mutex
    bool mXMPNoContentState = false;                     // guarded by the importer's mutex
    // mXMPMeta stands for the file's packet: the last load succeeded, or a write replaced it. Guarded by the
    // importer's mutex.
    bool mXMPHoldsFilePacket = false;
};
} // namespace ML
