#pragma once
// One caption track of a media file (a 608 channel, a 708 service, a TTML document) presented as a video stream of
// the importer. Its frames are transparent pictures, with the captions showing at the frame's time drawn in when the
// debug flag "RenderOpenCaptions" is on; it gives the caption list itself (BE::ICaptioningSource) and announces on
// its own station (BE::INotification) when a scan has handed it captions.
//
//     auto stream = ZEP::MakeObject<ML::CaptioningImporterStream>();
//     stream->Init(fileInfo, setup);               // the video's size, rate and ratio, the media's path
//     stream->SetScannedCaptions(format, list, start, end);
//
// A restored stream is read from its "CaptionStreamInfo" record instead; its list comes back from the caption cache
// file (CaptionCacheFile.h) that every record write keeps up to date, or stays empty until the next scan.
//
// The stream never calls the plug-in and keeps no importer instance: the video stream's plug-in operations either
// answer for a stream without a plug-in or refuse with kResultNotOffered.
//
// Threads: Init and ReadStreamInfo run before the stream is shared. SetScannedCaptions runs on the scan's executor
// while frames are read on any thread: the caption state is guarded by mMutex, and readers take a reference to the
// immutable list under it and work on that.
#include "BackEnd/CaptioningSource.h"
#include "Captioning/RenderableModel.h"
#include "ML/Inc/Importer/VideoImporterStream.h"

#include <mutex>

namespace ML
{
/// The class ID that a "CaptionStreamInfo" record names in its "classID".
constexpr noxcore::utility::Guid kCaptioningImporterStreamClassID =
    noxcore::utility::Guid::FromString("{52147027-0A97-43EA-B5D1-17F1BD38662F}");

/// An operation that a caption stream does not offer.
constexpr noxcore::Result kResultNotOffered = noxcore::MakeResult(0xA00F000C);
/// A frame that the captions cannot be drawn into.
constexpr noxcore::Result kResultCannotDrawCaptions = noxcore::MakeResult(0xA00F0001);

/// The codec description and video subtype ('clcp') of a caption stream.
inline constexpr const char16_t* kCaptionCodecDescription = u"Closed Captions";
constexpr std::uint32_t kCaptionVidSubType = 0x636C6370;

class INTAKEHUB_API CaptioningImporterStream final : public VideoImporterStream,
                                                     public BE::ICaptioningSource,
                                                     public BE::INotification
{
public:
    ZEP_CLASS_ID("{52147027-0A97-43EA-B5D1-17F1BD38662F}")

    CaptioningImporterStream();
    ~CaptioningImporterStream() override;

    /// Takes the video's frame rate and size from the file information, the ratio and the media's path from the
    /// setup; the instance is not kept. Throws ZEP::NullInterfaceException without an instance.
    noxcore::Result Init(const imFileInfoRec8& inInfo, const VideoStreamSetup& inSetup);
    void SetDuration(const noxmediatypes::TickTime& inDuration);
    /// Replaces the list (which must not be null) and the span the scan gave, and posts
    /// BE::CaptionScanningFinishedMessage on the stream's station.
    void SetScannedCaptions(noxcaptioning::StreamFormat inFormat, noxcaptioning::CaptionListRef inList,
                            const noxmediatypes::TickTime& inStart, const noxmediatypes::TickTime& inEnd);
    /// The captions showing in the frame at inTime; empty when none does.
    noxcaptioning::CaptioningRenderableModelRef GetRenderableModel(const noxmediatypes::TickTime& inTime);

    /// The "CaptionStreamInfo" object; also writes the caption cache file.
    void WriteStreamInfo(noxcore::serialization::Variant& outObject) override;
    /// Absent keys take their defaults; a value of the wrong kind throws and leaves the stream unchanged. Then
    /// loads the caption cache file.
    void ReadStreamInfo(const noxcore::serialization::Variant& inObject) override;

    // ZEPUnknown: the video stream's count; lookup adds the caption interfaces after the video stream's.
    void AddRef() const noexcept override { VideoImporterStream::AddRef(); }
    void Release() const noexcept override { VideoImporterStream::Release(); }
    noxcore::Result QueryInterface(const noxcore::utility::Guid& inID, void** outInterface) noexcept override;
    noxcore::Result QueryInterfaceRaw(const noxcore::utility::Guid& inID, void** outInterface) noexcept override;

    // MF::ISource
    void GetDuration(noxmediatypes::TickTime& outDuration) override;
    void GetDurationType(std::uint32_t& outDurationType) override;

    // BE::IVideoSource
    void GetFrameRate(noxmediatypes::FrameRate& outRate) override;
    void GetFrameRect(MF::VideoFrameRect& outRect) override;
    std::uint64_t GetNumPreferredFrameRects(const noxmediatypes::PixelFormat& inFormat) override;
    void GetPreferredFrameRect(MF::VideoFrameRect& outRect, const noxmediatypes::PixelFormat& inFormat,
                               std::uint64_t inIndex) override;
    void GetPixelAspectRatio(noxmediatypes::PixelAspectRatio& outRatio) override;
    bool IsPixelAspectRatioUncertain() override;
    /// Progressive while open captions are drawn, else kFieldType_Unspecified.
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
    void GetCodecDescription(UTF16String& outDescription) override;
    bool IsContinuousTime() override;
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
    /// The frame from the shared cache, or made, drawn and cached. Captions are drawn into 8-bit BGRA only: with
    /// captions to draw, another pixel format is refused with VF::kResultUnsupportedPixelFormat.
    noxcore::Result GetSourceVideo(const noxmediatypes::TickTime& inTime, const BE::FrameFormat& inFormat,
                                   const MF::BinaryData& inSettings, bool inCachedOnly,
                                   ZEP::InterfaceRef<MF::IVideoFrame>& outFrame) override;
    /// The profile is dropped.
    noxcore::Result GetSourceVideo(const noxmediatypes::TickTime& inTime, const BE::FrameFormat& inFormat,
                                   const MF::BinaryData& inSettings, const noxmediatypes::ColorProfile& inProfile,
                                   bool inCachedOnly, ZEP::InterfaceRef<MF::IVideoFrame>& outFrame) override;
    bool IsLargeMovieStream() override;
    bool CanRemovePulldown() override;
    std::int32_t GetPulldownCadence() override;
    /// The first caption's begin; kTime_Zero without captions.
    void GetPosterFrameTime(noxmediatypes::TickTime& outTime) override;
    bool SupportsGetSourceVideo() override;
    /// A request of any colour layout becomes 8-bit BGRA; with open captions the whole request becomes the stream's
    /// own picture (size, ratio, progressive, high quality). Always succeeds.
    noxcore::Result SelectBestFrameFormat(const noxmediatypes::TickTime& inTime, BE::FrameFormat& ioFormat,
                                          const MF::BinaryData& inSettings) override;
    /// With open captions and captions showing: the captions' picture in the format's rectangle, pixel format and
    /// ratio. Otherwise one identifier for every transparent frame of the format, whatever the time.
    void GetIdentifierForFrame(noxcore::utility::Guid& outID, const noxmediatypes::TickTime& inTime,
                               const BE::FrameFormat& inFormat, const MF::BinaryData& inSettings) override;
    void GetIdentifierForFrame(noxcore::utility::Guid& outID, const noxmediatypes::TickTime& inTime,
                               const BE::FrameFormat& inFormat, const MF::BinaryData& inSettings,
                               const noxmediatypes::ColorProfile& inProfile) override;
    /// The null Guid.
    void GetIdentifierForRequest(noxcore::utility::Guid& outID, const noxmediatypes::TickTime& inTime,
                                 const BE::FrameFormat& inFormat, const MF::BinaryData& inSettings,
                                 const noxmediatypes::TickTime& inFirst, const noxmediatypes::TickTime& inSecond,
                                 noxmediatypes::RenderQuality inQuality, noxmediatypes::FieldType inFieldType,
                                 bool inFlagA, bool inFlagB, bool inFlagC, double inValue) override;
    noxcore::utility::Guid GetContentStateID() override;
    bool HasFixedColorProfiles() override;
    void GetFixedColorProfiles(std::vector<noxmediatypes::ColorProfile>& outProfiles) override;
    bool ColorProfileIsUncertain() override;
    /// Nothing to keep awake: an empty unquieter, handled.
    void CreateSourceUnquieter(std::shared_ptr<void>& outUnquieter, bool inFailIfQuiet, bool inDoNotWait,
                               bool& outHandled) override;

    // BE::IRollCrawlVideoSource
    bool IsRollCrawl() override;
    noxcore::Result GetRollCrawlInfo(BE::RollCrawlInfo& outInfo) override;
    noxcore::Result GetRollCrawlPage(const ZEP::InterfaceRef<MF::IVideoFrame>& inDestination, std::int32_t inPageLeft,
                                     std::int32_t inPageTop) override;

    // BE::IAsyncVideoSource: a frame is made at once, so there is nothing to wait for or cancel.
    bool SupportsAsyncIO() override;
    noxcore::Result InitiateAsyncIO(const noxmediatypes::TickTime& inTime, const BE::FrameFormat& inFormat,
                                    const MF::BinaryData& inSettings) override;
    noxcore::Result InitiateAsyncIO(const noxmediatypes::TickTime& inTime, const BE::FrameFormat& inFormat,
                                    const MF::BinaryData& inSettings,
                                    const noxmediatypes::ColorProfile& inProfile) override;
    void CancelAsyncIO(const noxmediatypes::TickTime& inTime, const BE::FrameFormat& inFormat,
                       const MF::BinaryData& inSettings) override;
    void CancelAsyncIO(const noxmediatypes::TickTime& inTime, const BE::FrameFormat& inFormat,
                       const MF::BinaryData& inSettings, const noxmediatypes::ColorProfile& inProfile) override;

    // BE::ICaptioningSource
    noxcaptioning::StreamFormat GetCaptionStreamFormat() override;
    /// A reference to the current list: lists never change, so the caller shares nothing that moves.
    void GetCaptionList(noxcaptioning::CaptionListRef& outList) override;

    // BE::INotification
    noxcore::utility::ImmutableString GetStationID() override;

private:
    /// The caption state, as one reader sees it at one moment.
    struct CaptionState
    {
        noxcaptioning::StreamFormat format = noxcaptioning::kStreamFormat_None;
        noxcaptioning::CaptionListRef list;
    };
    CaptionState GetCaptionState();
    /// The duration that the list and the scan's span give; mMutex held.
    void UpdateDuration();
    static bool RendersOpenCaptions();
    /// The identifier of the frame that shows inModel (null: a transparent frame) in inFormat.
    static noxcore::utility::Guid IdentifierForFrame(const noxcaptioning::CaptioningRenderableModel* inModel,
                                                     const BE::FrameFormat& inFormat);
    noxcore::Result DrawCaptionsIntoFrame(const noxcaptioning::CaptioningRenderableModel& inModel,
                                          const ZEP::InterfaceRef<MF::IVideoFrame>& inFrame);

    std::mutex mMutex;
    noxmediatypes::TickTime mDuration = noxmediatypes::kTime_Zero;                 // guarded by mMutex
    noxcaptioning::StreamFormat mStreamFormat = noxcaptioning::kStreamFormat_None; // guarded by mMutex
    noxcaptioning::CaptionListRef mCaptionList;                                    // guarded by mMutex
    noxmediatypes::TickTime mStreamStartTime = noxmediatypes::kTime_Invalid;       // guarded by mMutex
    noxmediatypes::TickTime mStreamEndTime = noxmediatypes::kTime_Invalid;         // guarded by mMutex
    noxcore::utility::Guid mCaptionListStateHash;                                  // guarded by mMutex
    // Set before the stream is shared.
    noxmediatypes::PixelAspectRatio mPixelAspectRatio = noxmediatypes::kPixelAspectRatio_Unknown;
    MF::VideoFrameRect mFrameRect;
    noxmediatypes::FrameRate mFrameRate;
    bool mRenderOpenCaptions = false; // carried through the record only
    UTF16String mOriginalFilePath;
    const noxcore::utility::ImmutableString mStationID;
};
} // namespace ML
