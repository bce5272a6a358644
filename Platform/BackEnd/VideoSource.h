#pragma once
// What the project back end asks of a source of video: its rate, frame size, fields, alpha, the formats it delivers
// and the identifiers under which its frames are cached. Importer streams answer it; the back end only reads.
//
// Threads: any thread may ask. A source's answers do not change once it has been shared, except where a source
// says otherwise.
#include "Core/Guid.h"
#include "Core/Result.h"
#include "Core/Text.h"
#include "Foundation/Object.h"
#include "MediaFramework/BinaryData.h"
#include "MediaFramework/ColorProfile.h"
#include "MediaFramework/VideoFrame.h"
#include "MediaTypes/FrameRate.h"
#include "MediaTypes/PixelAspectRatio.h"
#include "MediaTypes/PixelFormat.h"
#include "MediaTypes/TickTime.h"
#include "MediaTypes/VideoFrameTypes.h"

#include <array>
#include <compare>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace BE
{
/// A requested or delivered frame. Its 40 bytes, in field order and without padding, are what frame identifiers
/// hash, so neither the order nor the widths may change.
struct FrameFormat
{
    noxmediatypes::PixelFormat mPixelFormat;
    MF::VideoFrameRect mFrameRect;
    noxmediatypes::PixelAspectRatio mPixelAspectRatio;
    /// kFieldType_Unspecified: the source's own.
    noxmediatypes::FieldType mFieldType = noxmediatypes::kFieldType_Unspecified;
    /// kRenderQuality_Unspecified: draft below native size, high at native size.
    noxmediatypes::RenderQuality mRenderQuality = noxmediatypes::kRenderQuality_Unspecified;
};
static_assert(sizeof(FrameFormat) == 40 && std::is_trivially_copyable_v<FrameFormat>, "frame formats are hashed");

/// How a frame read into a destination treats the picture.
struct VideoReadFlags
{
    /// The back end reads a large movie straight into memory of its own; the destination must offer its memory.
    bool mDirectLargeMovie = false;
    bool mForceOpaqueAlpha = false;
    bool mInvertAlpha = false;
    /// The stream runs at 29.97 with 3:2 pulldown: show the video frame that the pulldown makes at the time.
    bool mRemovePulldown = false;
};

/// The transform of a region read, row by row.
using RegionMatrix = std::array<float, 9>;

/// The colour information and the length of a source of video.
struct IVideoSource : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IVideoSource, ZEP::ZEPUnknown, "{8B1E5C52-0F6D-4A37-9E42-71C0D3A58B16}")

    /// The duration of one frame; kFrameRate_Zero for a still image.
    virtual void GetFrameRate(noxmediatypes::FrameRate& outRate) = 0;
    /// (0, 0, width, height).
    virtual void GetFrameRect(MF::VideoFrameRect& outRect) = 0;
    /// Frame sizes the source decodes well in a pixel format, beside its native one.
    virtual std::uint64_t GetNumPreferredFrameRects(const noxmediatypes::PixelFormat& inFormat) = 0;
    virtual void GetPreferredFrameRect(MF::VideoFrameRect& outRect, const noxmediatypes::PixelFormat& inFormat,
                                       std::uint64_t inIndex) = 0;
    virtual void GetPixelAspectRatio(noxmediatypes::PixelAspectRatio& outRatio) = 0;
    virtual bool IsPixelAspectRatioUncertain() = 0;
    virtual noxmediatypes::FieldType GetFieldType() = 0;
    virtual noxmediatypes::FieldType GetNativeFieldType() = 0;
    virtual bool IsFieldTypeUncertain() = 0;
    virtual noxmediatypes::AlphaChannel GetFrameAlphaType() = 0;
    virtual bool GetFrameAlphaInverted() = 0;
    virtual bool GetFrameAlphaIgnored() = 0;
    /// 0x00BBGGRR: red in the low byte.
    virtual std::uint32_t GetFrameAlphaMatteColor() = 0;
    virtual bool IsAlphaInfoUncertain() = 0;
    /// Appends the formats whose pixels the library can read, in the source's order.
    virtual void GetSupportedPixelFormats(std::vector<noxmediatypes::PixelFormat>& ioFormats) = 0;
    /// Appends the formats that are not the library's own, in the source's order.
    virtual void GetSupportedCustomPixelFormats(std::vector<noxmediatypes::PixelFormat>& ioFormats) = 0;
    /// A stream made of several numbered still files.
    virtual bool IsNumberedStills() = 0;
    virtual std::uint32_t GetFrameVidSubType() = 0;
    virtual void GetCodecDescription(UTF16String& outDescription) = 0;
    /// Frames are asked for at any time, not at the frame rate.
    virtual bool IsContinuousTime() = 0;

    /// Fills inDestination (any size, a standard pixel format) with the frame showing at inTime. inSecondTime and
    /// inThirdTime are further times of the request that the source hands on to its reader.
    virtual noxcore::Result GetVideo(const noxmediatypes::TickTime& inTime, const MF::BinaryData& inSettings,
                                     const noxmediatypes::TickTime& inSecondTime,
                                     const noxmediatypes::TickTime& inThirdTime,
                                     const ZEP::InterfaceRef<MF::IVideoFrame>& inDestination,
                                     noxmediatypes::RenderQuality inQuality, noxmediatypes::FieldType inFieldType,
                                     const VideoReadFlags& inFlags, double inValue) = 0;
    virtual bool CanMatrixTransform() = 0;
    /// GetVideo of the region inRegion of the picture transformed by inMatrix.
    virtual noxcore::Result GetVideoRegion(const noxmediatypes::TickTime& inTime, const MF::BinaryData& inSettings,
                                           const noxmediatypes::TickTime& inSecondTime,
                                           const noxmediatypes::TickTime& inThirdTime,
                                           const ZEP::InterfaceRef<MF::IVideoFrame>& inDestination,
                                           noxmediatypes::RenderQuality inQuality, noxmediatypes::FieldType inFieldType,
                                           const VideoReadFlags& inFlags, double inValue, const RegionMatrix& inMatrix,
                                           const MF::VideoFrameRect& inRegion) = 0;
    /// The frame at inTime in a format of the source's choosing near inFormat, shared and read-only: from the frame
    /// cache, or read. inCachedOnly asks for a frame that is at hand without a read.
    virtual noxcore::Result GetSourceVideo(const noxmediatypes::TickTime& inTime, const FrameFormat& inFormat,
                                           const MF::BinaryData& inSettings, bool inCachedOnly,
                                           ZEP::InterfaceRef<MF::IVideoFrame>& outFrame) = 0;
    /// A source without colour profiles drops inProfile.
    virtual noxcore::Result GetSourceVideo(const noxmediatypes::TickTime& inTime, const FrameFormat& inFormat,
                                           const MF::BinaryData& inSettings,
                                           const noxmediatypes::ColorProfile& inProfile, bool inCachedOnly,
                                           ZEP::InterfaceRef<MF::IVideoFrame>& outFrame)
    {
        (void)inProfile;
        return GetSourceVideo(inTime, inFormat, inSettings, inCachedOnly, outFrame);
    }
    /// A movie that is large enough for the back end to treat its frames as expensive.
    virtual bool IsLargeMovieStream() = 0;
    virtual bool CanRemovePulldown() = 0;
    virtual std::int32_t GetPulldownCadence() = 0;
    virtual void GetPosterFrameTime(noxmediatypes::TickTime& outTime) = 0;
    virtual bool SupportsGetSourceVideo() = 0;
    /// Settles a request into the format in which the source delivers it (ioFormat); inTime is not used.
    virtual noxcore::Result SelectBestFrameFormat(const noxmediatypes::TickTime& inTime, FrameFormat& ioFormat,
                                                  const MF::BinaryData& inSettings) = 0;

    /// The identifier under which the frame at inTime is cached in inFormat with the settings inSettings.
    virtual void GetIdentifierForFrame(noxcore::utility::Guid& outID, const noxmediatypes::TickTime& inTime,
                                       const FrameFormat& inFormat, const MF::BinaryData& inSettings) = 0;
    /// A source without colour profiles drops inProfile.
    virtual void GetIdentifierForFrame(noxcore::utility::Guid& outID, const noxmediatypes::TickTime& inTime,
                                       const FrameFormat& inFormat, const MF::BinaryData& inSettings,
                                       const noxmediatypes::ColorProfile& inProfile)
    {
        (void)inProfile;
        GetIdentifierForFrame(outID, inTime, inFormat, inSettings);
    }
    /// The identifier of a rendering request; the null Guid when the source has none.
    virtual void GetIdentifierForRequest(noxcore::utility::Guid& outID, const noxmediatypes::TickTime& inTime,
                                         const FrameFormat& inFormat, const MF::BinaryData& inSettings,
                                         const noxmediatypes::TickTime& inFirst,
                                         const noxmediatypes::TickTime& inSecond,
                                         noxmediatypes::RenderQuality inQuality, noxmediatypes::FieldType inFieldType,
                                         bool inFlagA, bool inFlagB, bool inFlagC, double inValue)
    {
        (void)inTime, (void)inFormat, (void)inSettings, (void)inFirst, (void)inSecond, (void)inQuality;
        (void)inFieldType, (void)inFlagA, (void)inFlagB, (void)inFlagC, (void)inValue;
        outID = noxcore::utility::Guid();
    }
    virtual noxcore::utility::Guid GetContentStateID() = 0;
    virtual bool HasFixedColorProfiles() { return false; }
    virtual void GetFixedColorProfiles(std::vector<noxmediatypes::ColorProfile>& outProfiles) { outProfiles.clear(); }
    virtual bool ColorProfileIsUncertain() { return false; }
    /// Keeps the source's media open while outUnquieter lives; outUnquieter stays empty when it cannot be kept
    /// open. outHandled says whether the source manages its media this way at all.
    virtual void CreateSourceUnquieter(std::shared_ptr<void>& outUnquieter, bool inFailIfQuiet, bool inDoNotWait,
                                       bool& outHandled)
    {
        (void)inFailIfQuiet, (void)inDoNotWait;
        outUnquieter.reset();
        outHandled = false;
    }
};

/// The layout of a scrolling title.
struct RollCrawlInfo
{
    bool mIsCrawl = false; // sideways; otherwise it rolls up
    std::int32_t mPageWidth = 0;
    std::int32_t mPageHeight = 0;
    std::int32_t mPreRollFrames = 0;
    std::int32_t mPostRollFrames = 0;
};

/// A source of scrolling titles.
struct IRollCrawlVideoSource : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IRollCrawlVideoSource, ZEP::ZEPUnknown, "{2E97A4D1-6B3C-4F08-8D5A-C41F2B7E9036}")

    virtual bool IsRollCrawl() = 0;
    virtual noxcore::Result GetRollCrawlInfo(RollCrawlInfo& outInfo) = 0;
    /// Renders the part of the page whose top-left corner is at (inPageLeft, inPageTop) into inDestination.
    virtual noxcore::Result GetRollCrawlPage(const ZEP::InterfaceRef<MF::IVideoFrame>& inDestination,
                                             std::int32_t inPageLeft, std::int32_t inPageTop) = 0;
};

/// A source whose frames may be read without waiting for them.
struct IAsyncVideoSource : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IAsyncVideoSource, ZEP::ZEPUnknown, "{C53D8F27-91A4-4E6B-B0D2-6E8A17F45C93}")

    virtual bool SupportsAsyncIO() = 0;
    /// Announces a frame that will be asked for; the source may decode it ahead.
    virtual noxcore::Result InitiateAsyncIO(const noxmediatypes::TickTime& inTime, const FrameFormat& inFormat,
                                            const MF::BinaryData& inSettings) = 0;
    virtual noxcore::Result InitiateAsyncIO(const noxmediatypes::TickTime& inTime, const FrameFormat& inFormat,
                                            const MF::BinaryData& inSettings,
                                            const noxmediatypes::ColorProfile& inProfile)
    {
        (void)inProfile;
        return InitiateAsyncIO(inTime, inFormat, inSettings);
    }
    /// Withdraws an announcement.
    virtual void CancelAsyncIO(const noxmediatypes::TickTime& inTime, const FrameFormat& inFormat,
                               const MF::BinaryData& inSettings) = 0;
    virtual void CancelAsyncIO(const noxmediatypes::TickTime& inTime, const FrameFormat& inFormat,
                               const MF::BinaryData& inSettings, const noxmediatypes::ColorProfile& inProfile)
    {
        (void)inProfile;
        CancelAsyncIO(inTime, inFormat, inSettings);
    }
};
} // namespace BE
