#pragma once
// The video of one opened plug-in file (one stream group): what the plug-in reported about the stream (rate,
// length, frame size, fields, alpha, pulldown, pixel formats, codec), the answers the back end asks of a video
// source, and the identifiers under which the stream's frames sit in the shared frame cache.
//
//     auto stream = ZEP::MakeObject<ML::VideoImporterStream>();
//     ML::VideoStreamSetup setup{.mPixelAspectRatio = ratio, .mInstance = instance, ...};
//     if (Succeeded(stream->Init(fileInfo, setup)))
//         stream->SetContentStateID(contentState, contentState);
//
// A restored stream is read from its "VideoStreamInfo" record instead (ReadStreamInfo), then handed its instance
// (SetImporterInstance); the plug-in is not asked.
//
// Ownership: the stream holds one reference to its importer instance and shares its still sequence.
// Threads: Init, ReadStreamInfo, SetImporterInstance, SetContentStateID and SetFieldType run before the stream is
// shared; afterwards any thread may read. The stream has no lock of its own.
#include "BackEnd/VideoSource.h"
#include "Core/Guid.h"
#include "Core/Result.h"
#include "Core/Serialization.h"
#include "Core/Text.h"
#include "Foundation/Object.h"
#include "IntakeHub/Export.h"
#include "ML/Inc/Importer/ImporterInstance.h"
#include "ML/Inc/Importer/ImporterModule.h"
#include "ML/Inc/Importer/ParamRect.h"
#include "MediaFramework/BinaryData.h"
#include "MediaFramework/ISource.h"
#include "MediaFramework/StillSequence.h"
#include "MediaTypes/FrameRate.h"
#include "MediaTypes/PixelAspectRatio.h"
#include "MediaTypes/PixelFormat.h"
#include "MediaTypes/TickTime.h"
#include "Plugin/ImporterPlugin.h"
#include "VideoFrame/CPix.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ML
{
/// The class ID that a "VideoStreamInfo" record names in its "classID".
constexpr noxcore::utility::Guid kVideoImporterStreamClassID =
    noxcore::utility::Guid::FromString("{9986FB57-E57D-4444-9ACF-1E2BDD7FB278}");

/// The length given to a still image and to a stream that reports no duration: 12 hours.
constexpr noxmediatypes::TickTime kOpenVideoDurationTicks{noxmediatypes::kTicksPerSecond * 43200};

/// Duration types of a video stream: MF::DurationType, and a single still image.
constexpr std::uint32_t kVideoDurationType_Still = 1;

/// Premultiplied alpha over black and over white, as 0x00BBGGRR.
constexpr std::uint32_t kBlackMatteColor = 0x000000;
constexpr std::uint32_t kWhiteMatteColor = 0xFFFFFF;

/// Plug-in pixel codes whose frames carry their own timing: times asked of them are not clamped to the stream.
constexpr VF::CfPixelFormat kSDKPixelFormat_TimedCompressed0 = 0x30344D40; // '@M40'
constexpr VF::CfPixelFormat kSDKPixelFormat_TimedCompressed2 = 0x32344D40; // '@M42'

/// A plug-in field type as the library's; anything but progressive, upper or lower first is unknown.
INTAKEHUB_API noxmediatypes::FieldType SDKToBEFieldType(std::int8_t inFieldType);

/// What the importer knows about a video stream beside the plug-in's file information.
struct VideoStreamSetup
{
    noxmediatypes::PixelAspectRatio mPixelAspectRatio = noxmediatypes::kPixelAspectRatio_Unknown;
    noxmediatypes::FrameRate mTargetVideoFrameRate;
    noxmediatypes::FrameRate mTargetAudioFrameRate;
    ParamRect mTargetFrameSize;
    noxmediatypes::PixelAspectRatio mTargetPixelAspectRatio;
    ZEP::InterfaceRef<IImporterInstance> mInstance;
    MF::BinaryData mSettings;
    std::uint64_t mStreamIndex = 0;
    /// More than 1 makes the stream a numbered-still stream of that many files.
    std::int32_t mNumberOfStills = 0;
    boost::shared_ptr<MF::StillSequence> mStillSequence;
};

class INTAKEHUB_API VideoImporterStream : public ZEP::Object<VideoImporterStream, MF::ISource, BE::IVideoSource,
                                                             BE::IRollCrawlVideoSource, BE::IAsyncVideoSource>
{
public:
    ZEP_CLASS_ID("{9986FB57-E57D-4444-9ACF-1E2BDD7FB278}")

    VideoImporterStream();
    ~VideoImporterStream() override;

    /// Sets the stream up from the plug-in's description of its stream group and takes the codec description out
    /// of the record (releasing it). A negative width or height is refused with kResultBadHeader before anything
    /// changes. A time scale or sample size that is not positive gives no frame rate and a length of 0.
    /// Throws ZEP::NullInterfaceException without an instance or when the instance's module is no media module.
    noxcore::Result Init(imFileInfoRec8& ioInfo, const VideoStreamSetup& inSetup);
    /// Replaces the instance that the stream's plug-in calls go through, with the still sequence and the number
    /// of stills. An empty instance, or one whose module is no media module, throws ZEP::NullInterfaceException.
    void SetImporterInstance(ZEP::InterfaceRef<IImporterInstance> inInstance,
                             boost::shared_ptr<MF::StillSequence> inStillSequence, std::int32_t inNumberOfStills);
    /// inFrameCacheID is mixed into every frame identifier of the stream.
    void SetContentStateID(const noxcore::utility::Guid& inContentState, const noxcore::utility::Guid& inFrameCacheID);
    void SetFieldType(noxmediatypes::FieldType inFieldType);
    ZEP::InterfaceRef<VideoImporterStream> GetRef();
    void GetStreamFrameRate(noxmediatypes::FrameRate& outRate);
    std::uint64_t GetStreamIndex() const { return mStreamIndex; }

    /// The "VideoStreamInfo" object of the importer state record.
    virtual void WriteStreamInfo(noxcore::serialization::Variant& outObject);
    /// Fills a fresh stream from its record; absent keys take the initial values. A value of the wrong kind
    /// throws and leaves the stream unchanged.
    virtual void ReadStreamInfo(const noxcore::serialization::Variant& inObject);

    /// The time clamped to the stream: 0 for a single still image, at most the start of the last frame, and
    /// 0 for a stream shorter than one frame. Times of no rate, times below 0 and the timed compressed formats
    /// pass unchanged.
    noxmediatypes::TickTime ClampTime(const noxmediatypes::TickTime& inTime,
                                      const noxmediatypes::PixelFormat& inFormat);
    /// The frame of a clamped time: at the stream's rate, or at 1000 a second for a continuous-time plug-in.
    std::int32_t TimeToFrame(const noxmediatypes::TickTime& inTime, const noxmediatypes::PixelFormat& inFormat);
    /// The still file of a frame, limited to the last still; false without such a file.
    bool GetStillFileName(std::int32_t inFrame, UTF16String& outPath);
    bool GetStillFileName(const noxmediatypes::TickTime& inTime, UTF16String& outPath);

    /// Keys a frame that a plug-in or a frame read made and puts it into the shared frame cache. A frame whose
    /// ratio or field type is not the stream's is copied first; the kept frame is read-only. An empty frame
    /// throws ZEP::NullInterfaceException.
    noxcore::Result AddFrameToCache(const ZEP::InterfaceRef<MF::IVideoFrame>& inFrame, std::int32_t inFrameNumber,
                                    const MF::BinaryData& inSettings, const noxmediatypes::ColorProfile& inProfile,
                                    noxmediatypes::RenderQuality inQuality);
    /// kResultFrameNotCached, with outFrame untouched, when the shared cache holds no such frame.
    noxcore::Result GetFrameFromCache(ZEP::InterfaceRef<MF::IVideoFrame>& outFrame, std::int32_t inFrameNumber,
                                      const BE::FrameFormat& inFormat, const MF::BinaryData& inSettings,
                                      const noxmediatypes::ColorProfile& inProfile);

    /// Asks the plug-in for the pixel formats it delivers and its preferred frame sizes in each; a plug-in that
    /// lists none delivers BGRA at its native size. Called by Init.
    void EnumPixelFormatSupport(const MF::BinaryData& inSettings);
    /// Asks the plug-in for the colour profiles it fixes, until it has no more. Called by Init.
    void EnumFixedColorProfiles();
    /// The plug-in's profile at inIndex; false when it has none there.
    bool GetFixedColorProfile(std::uint32_t inIndex, noxmediatypes::ColorProfile& outProfile);
    /// The profile that frames of a request carry: the fixed profile of that name, else the first fixed one; an
    /// empty profile when the stream fixes none.
    const noxmediatypes::ColorProfile& SelectColorProfile(const noxmediatypes::ColorProfile& inRequested);

    /// A finished frame of the plug-in's asynchronous importer, fixed up as a delivered frame is not yet: the
    /// plug-in's result, negative when it has none ready.
    noxcore::Result FindFrame(const noxmediatypes::TickTime& inTime, const BE::FrameFormat& inFormat,
                              const MF::BinaryData& inSettings, const noxmediatypes::ColorProfile& inProfile,
                              ZEP::InterfaceRef<MF::IVideoFrame>& outFrame);

    /// The alpha meaning of the stream for a frame that the plug-in delivered: the stream's alpha type, inverted
    /// alpha turned the right way up once per picture, and opaque alpha when the stream has none. May replace
    /// ioFrame with a writeable copy. An empty frame throws ZEP::NullInterfaceException.
    void FixUpAlpha(ZEP::InterfaceRef<MF::IVideoFrame>& ioFrame);
    /// Sets the frame's alpha bounds: worked out from the pixels for a still with straight alpha, else the whole
    /// frame. May replace ioFrame with a writeable copy.
    void ComputeAlphaBounds(ZEP::InterfaceRef<MF::IVideoFrame>& ioFrame);

    // MF::ISource
    void GetDuration(noxmediatypes::TickTime& outDuration) override;
    void GetDurationType(std::uint32_t& outDurationType) override;

    // BE::IVideoSource
    void GetFrameRate(noxmediatypes::FrameRate& outRate) override;
    void GetFrameRect(MF::VideoFrameRect& outRect) override;
    /// The sizes of a pixel format that the plug-in listed; a format it did not list, or an index past the list,
    /// violates the output contract.
    std::uint64_t GetNumPreferredFrameRects(const noxmediatypes::PixelFormat& inFormat) override;
    void GetPreferredFrameRect(MF::VideoFrameRect& outRect, const noxmediatypes::PixelFormat& inFormat,
                               std::uint64_t inIndex) override;
    void GetPixelAspectRatio(noxmediatypes::PixelAspectRatio& outRatio) override;
    bool IsPixelAspectRatioUncertain() override;
    noxmediatypes::FieldType GetFieldType() override;
    noxmediatypes::FieldType GetNativeFieldType() override;
    bool IsFieldTypeUncertain() override;
    noxmediatypes::AlphaChannel GetFrameAlphaType() override;
    bool GetFrameAlphaInverted() override;
    bool GetFrameAlphaIgnored() override;
    std::uint32_t GetFrameAlphaMatteColor() override;
    bool IsAlphaInfoUncertain() override;
    void GetSupportedPixelFormats(std::vector<noxmediatypes::PixelFormat>& ioFormats) override;
    void GetSupportedCustomPixelFormats(std::vector<noxmediatypes::PixelFormat>& ioFormats) override;
    bool IsNumberedStills() override;
    std::uint32_t GetFrameVidSubType() override;
    /// Units of the plug-in's time scale in one frame, as the plug-in described the stream (0 when it gave none).
    std::uint32_t GetVideoSampleSize() const { return mVideoSampleSize; }
    /// The plug-in's description, else the name of the module's subtype entry for the stream's codec.
    void GetCodecDescription(UTF16String& outDescription) override;
    bool IsContinuousTime() override;
    /// A destination read: the cache is not asked, the frame read is not cached. A time below 0 violates the input
    /// contract.
    noxcore::Result GetVideo(const noxmediatypes::TickTime& inTime, const MF::BinaryData& inSettings,
                             const noxmediatypes::TickTime& inSecondTime, const noxmediatypes::TickTime& inThirdTime,
                             const ZEP::InterfaceRef<MF::IVideoFrame>& inDestination,
                             noxmediatypes::RenderQuality inQuality, noxmediatypes::FieldType inFieldType,
                             const BE::VideoReadFlags& inFlags, double inValue) override;
    bool CanMatrixTransform() override;
    noxcore::Result GetVideoRegion(const noxmediatypes::TickTime& inTime, const MF::BinaryData& inSettings,
                                   const noxmediatypes::TickTime& inSecondTime,
                                   const noxmediatypes::TickTime& inThirdTime,
                                   const ZEP::InterfaceRef<MF::IVideoFrame>& inDestination,
                                   noxmediatypes::RenderQuality inQuality, noxmediatypes::FieldType inFieldType,
                                   const BE::VideoReadFlags& inFlags, double inValue, const BE::RegionMatrix& inMatrix,
                                   const MF::VideoFrameRect& inRegion) override;
    noxcore::Result GetSourceVideo(const noxmediatypes::TickTime& inTime, const BE::FrameFormat& inFormat,
                                   const MF::BinaryData& inSettings, bool inCachedOnly,
                                   ZEP::InterfaceRef<MF::IVideoFrame>& outFrame) override;
    /// From the shared cache, a numbered still's file, the asynchronous importer, or the plug-in's source-video
    /// read, in that order; kResultUnsupported when none of them may be asked, kResultFrameNotCached when the plug-in
    /// delivers nothing.
    noxcore::Result GetSourceVideo(const noxmediatypes::TickTime& inTime, const BE::FrameFormat& inFormat,
                                   const MF::BinaryData& inSettings, const noxmediatypes::ColorProfile& inProfile,
                                   bool inCachedOnly, ZEP::InterfaceRef<MF::IVideoFrame>& outFrame) override;
    bool IsLargeMovieStream() override;
    bool CanRemovePulldown() override;
    std::int32_t GetPulldownCadence() override;
    void GetPosterFrameTime(noxmediatypes::TickTime& outTime) override;
    bool SupportsGetSourceVideo() override;
    /// The plug-in is asked once for each distinct settled request; its answers, failures included, are kept for
    /// the stream's life.
    noxcore::Result SelectBestFrameFormat(const noxmediatypes::TickTime& inTime, BE::FrameFormat& ioFormat,
                                          const MF::BinaryData& inSettings) override;
    void GetIdentifierForFrame(noxcore::utility::Guid& outID, const noxmediatypes::TickTime& inTime,
                               const BE::FrameFormat& inFormat, const MF::BinaryData& inSettings) override;
    void GetIdentifierForFrame(noxcore::utility::Guid& outID, const noxmediatypes::TickTime& inTime,
                               const BE::FrameFormat& inFormat, const MF::BinaryData& inSettings,
                               const noxmediatypes::ColorProfile& inProfile) override;
    /// For a numbered-still stream whose still file is missing, the identifier is hashed once more, so that a
    /// frame drawn for the missing file is never taken for the file's own.
    void GetIdentifierForRequest(noxcore::utility::Guid& outID, const noxmediatypes::TickTime& inTime,
                                 const BE::FrameFormat& inFormat, const MF::BinaryData& inSettings,
                                 const noxmediatypes::TickTime& inFirst, const noxmediatypes::TickTime& inSecond,
                                 noxmediatypes::RenderQuality inQuality, noxmediatypes::FieldType inFieldType,
                                 bool inFlagA, bool inFlagB, bool inFlagC, double inValue) override;
    noxcore::utility::Guid GetContentStateID() override;
    bool HasFixedColorProfiles() override;
    void GetFixedColorProfiles(std::vector<noxmediatypes::ColorProfile>& outProfiles) override;
    bool ColorProfileIsUncertain() override;
    /// An unquiet period of the stream's instance, or empty when none could begin.
    void CreateSourceUnquieter(std::shared_ptr<void>& outUnquieter, bool inFailIfQuiet, bool inDoNotWait,
                               bool& outHandled) override;

    // BE::IRollCrawlVideoSource
    bool IsRollCrawl() override;
    /// kResultPluginError for a stream that is no roll/crawl title, or when the plug-in fails.
    noxcore::Result GetRollCrawlInfo(BE::RollCrawlInfo& outInfo) override;
    noxcore::Result GetRollCrawlPage(const ZEP::InterfaceRef<MF::IVideoFrame>& inDestination, std::int32_t inPageLeft,
                                     std::int32_t inPageTop) override;

    // BE::IAsyncVideoSource
    bool SupportsAsyncIO() override;
    /// The three asynchronous operations need SupportsAsyncIO(): the input contract.
    noxcore::Result InitiateAsyncIO(const noxmediatypes::TickTime& inTime, const BE::FrameFormat& inFormat,
                                    const MF::BinaryData& inSettings) override;
    noxcore::Result InitiateAsyncIO(const noxmediatypes::TickTime& inTime, const BE::FrameFormat& inFormat,
                                    const MF::BinaryData& inSettings,
                                    const noxmediatypes::ColorProfile& inProfile) override;
    void CancelAsyncIO(const noxmediatypes::TickTime& inTime, const BE::FrameFormat& inFormat,
                       const MF::BinaryData& inSettings) override;
    void CancelAsyncIO(const noxmediatypes::TickTime& inTime, const BE::FrameFormat& inFormat,
                       const MF::BinaryData& inSettings, const noxmediatypes::ColorProfile& inProfile) override;

private:
    ZEP::InterfaceRef<IImporterInstance>& Instance();
    /// The instance's module as a media module; throws ZEP::NullInterfaceException when there is none.
    ZEP::InterfaceRef<IMediaModule> MediaModule();
    void SetRateAndLength(const imFileInfoRec8& inInfo);
    void SetAlpha(const imFileInfoRec8& inInfo);

    /// What a destination read was asked, as it passes from GetVideo and GetVideoRegion to the plug-in.
    struct DestinationRead;
    noxcore::Result GetVideoInternal(const DestinationRead& inRead);
    noxcore::Result GetVideoCore(const DestinationRead& inRead, const noxmediatypes::TickTime& inTime,
                                 const ZEP::InterfaceRef<MF::IVideoFrame>& inDestination);
    ImporterFrameRecord MakeFrameRecord(const DestinationRead& inRead, const noxmediatypes::TickTime& inTime,
                                        const ZEP::InterfaceRef<MF::IVideoFrame>& inTarget);
    noxcore::Result ReadFrameFromPlugin(const DestinationRead& inRead, const noxmediatypes::TickTime& inTime,
                                        const ZEP::InterfaceRef<MF::IVideoFrame>& inDestination,
                                        ImporterFrameRecord& ioRecord);
    /// A numbered still's frame into a destination, from the still file of inTime.
    noxcore::Result GetNumberedStillsVideo(const noxmediatypes::TickTime& inTime, const MF::BinaryData& inSettings,
                                           const ZEP::InterfaceRef<MF::IVideoFrame>& inDestination,
                                           noxmediatypes::RenderQuality inQuality);
    /// A numbered still's frame as a new frame; a missing file shows the nearest earlier still that can be read.
    noxcore::Result GetNumberedStillsVideo(std::int32_t inFrame, const BE::FrameFormat& inFormat,
                                           const MF::BinaryData& inSettings,
                                           const noxmediatypes::ColorProfile& inProfile, bool inCachedOnly,
                                           ZEP::InterfaceRef<MF::IVideoFrame>& outFrame);
    /// The video source of a still file, opened through the importer factory; empty when none can open it.
    ZEP::InterfaceRef<BE::IVideoSource> OpenStillSource(const UTF16String& inPath);
    /// Gives a delivered frame the stream's alpha, alpha bounds, field type and ratio.
    void FinishDeliveredFrame(ZEP::InterfaceRef<MF::IVideoFrame>& ioFrame);
    /// Fills the record that the asynchronous selectors and the source-video read share; what it points to is
    /// ioRequest, which must outlive the call.
    struct SourceVideoRequest
    {
        ImporterFrameFormatRequest mFormat{};
        /// The plug-in's slot for the handle that it delivers.
        ImpCPixHandle mDelivered = nullptr;
    };
    void FillSourceVideoRecord(ImporterSourceVideoRecord& outRecord, SourceVideoRequest& ioRequest,
                               const noxmediatypes::TickTime& inTime, const BE::FrameFormat& inFormat,
                               const MF::BinaryData& inSettings, const noxmediatypes::ColorProfile& inProfile);

    ZEP::InterfaceRef<IImporterInstance> mImporterInstance;
    noxmediatypes::FrameRate mTargetVideoFrameRate;
    noxmediatypes::FrameRate mTargetAudioFrameRate;
    MF::VideoFrameRect mTargetFrameSize;
    noxmediatypes::PixelAspectRatio mTargetPixelAspectRatio;
    noxmediatypes::FrameRate mFrameRate;
    noxmediatypes::TickTime mDuration;
    noxmediatypes::FieldType mFieldType = noxmediatypes::kFieldType_Progressive;
    bool mFieldTypeUncertain = false;
    noxmediatypes::AlphaChannel mFrameAlphaType = noxmediatypes::kAlphaChannel_None;
    bool mFrameAlphaInverted = false;
    std::uint32_t mFrameAlphaMatteColor = 0; // 0x00BBGGRR
    bool mFrameAlphaInfoUncertain = false;
    MF::VideoFrameRect mFrameRect;
    noxmediatypes::PixelAspectRatio mPixelAspectRatio = noxmediatypes::kPixelAspectRatio_Unknown;
    bool mPixelAspectRatioUncertain = false;
    std::uint32_t mVideoSampleSize = 0;
    noxmediatypes::TickTime mPosterFrameTime = noxmediatypes::kTime_Zero;
    std::uint32_t mDurationType = MF::kDurationType_Fixed;
    bool mSupportsAsync = false;
    bool mIsRollCrawl = false;
    std::uint32_t mFrameVidSubType = 0;
    bool mHasPulldown = false;
    bool mCanMatrixTransform = false;
    std::int32_t mPulldownCadence = 0;
    std::vector<noxmediatypes::PixelFormat> mPixelTypes;
    bool mSupportsGetSourceVideo = false;
    std::int32_t mNumberOfStills = 0;
    boost::shared_ptr<MF::StillSequence> mStillSequence;
    noxcore::utility::Guid mContentStateID;
    noxcore::utility::Guid mFrameCacheID;
    std::uint64_t mStreamIndex = 0;
    std::map<noxmediatypes::PixelFormat, std::vector<MF::VideoFrameRect>> mPreferredFrameRects;
    /// Answers of SelectBestFrameFormat by settled request; the position of a rectangle does not take part.
    struct FrameFormatLess
    {
        bool operator()(const BE::FrameFormat& inLeft, const BE::FrameFormat& inRight) const;
    };
    std::map<BE::FrameFormat, std::pair<noxcore::Result, BE::FrameFormat>, FrameFormatLess>
        mBestFrameFormats; // guarded by the process-wide memo mutex (VideoImporterStream_Format.cpp)
    std::vector<noxmediatypes::ColorProfile> mFixedColorProfiles;
    bool mColorProfileIsUncertain = false;
    std::string mModuleDisplayName; // UTF-8
    UTF16String mCodecDescription;
};

/// The frame-cache identifiers, for every component that puts the stream's frames into the shared cache or looks
/// them up. Pure functions; any thread.
namespace VideoSourceFrameCache
{
/// The frame's pixel format, bounds, ratio and field type, at inQuality. An empty frame throws
/// ZEP::NullInterfaceException.
INTAKEHUB_API BE::FrameFormat FormatForFrame(const ZEP::InterfaceRef<MF::IVideoFrame>& inFrame,
                                             noxmediatypes::RenderQuality inQuality);
/// A profile with an empty name adds nothing, whatever its data.
INTAKEHUB_API noxcore::utility::Guid GetIdentifierForFrame(std::uint64_t inFrame, const BE::FrameFormat& inFormat,
                                                           const MF::BinaryData& inSettings,
                                                           const noxmediatypes::ColorProfile& inProfile,
                                                           const noxcore::utility::Guid& inStreamID);
/// The identifier of a rendering request; the colour profile does not enter it.
INTAKEHUB_API noxcore::utility::Guid GetIdentifierForFrame(
    std::uint64_t inFrame, const BE::FrameFormat& inFormat, const MF::BinaryData& inSettings,
    const noxcore::utility::Guid& inStreamID, const noxmediatypes::TickTime& inFirst,
    const noxmediatypes::TickTime& inSecond, noxmediatypes::RenderQuality inQuality,
    noxmediatypes::FieldType inFieldType, bool inFlagA, bool inFlagB, bool inFlagC, double inValue);
} // namespace VideoSourceFrameCache
} // namespace ML
