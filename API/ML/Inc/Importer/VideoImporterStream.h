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
    void WriteStreamInfo(noxcore::serialization::Variant& outObject);
    /// Fills a fresh stream from its record; absent keys take the initial values. A value of the wrong kind
    /// throws and leaves the stream unchanged.
    void ReadStreamInfo(const noxcore::serialization::Variant& inObject);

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

    // MF::ISource
    void GetDuration(noxmediatypes::TickTime& outDuration) override;
    void GetDurationType(std::uint32_t& outDurationType) override;

    // BE::IVideoSource
    void GetFrameRate(noxmediatypes::FrameRate& outRate) override;
    void GetFrameRect(MF::VideoFrameRect& outRect) override;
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
    /// The plug-in's description, else the name of the module's subtype entry for the stream's codec.
    void GetCodecDescription(UTF16String& outDescription) override;
    bool IsContinuousTime() override;
    bool CanMatrixTransform() override;
    bool IsLargeMovieStream() override;
    bool CanRemovePulldown() override;
    std::int32_t GetPulldownCadence() override;
    void GetPosterFrameTime(noxmediatypes::TickTime& outTime) override;
    bool SupportsGetSourceVideo() override;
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

    // BE::IAsyncVideoSource
    bool SupportsAsyncIO() override;

private:
    ZEP::InterfaceRef<IImporterInstance>& Instance();
    /// The instance's module as a media module; throws ZEP::NullInterfaceException when there is none.
    ZEP::InterfaceRef<IMediaModule> MediaModule();
    void SetRateAndLength(const imFileInfoRec8& inInfo);
    void SetAlpha(const imFileInfoRec8& inInfo);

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
