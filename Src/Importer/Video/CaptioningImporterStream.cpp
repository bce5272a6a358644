// The caption stream: its video-source answers, its caption state and its frames. The record and the caption
// cache file are in CaptioningImporterStream_Record.cpp.
#include "ML/Inc/Importer/CaptioningImporterStream.h"

#include "Captioning/CaptionDrawing.h"
#include "Foundation/Exceptions.h"
#include "Foundation/MixHash.h"
#include "Importer/Video/VideoDebugFlags.h"
#include "Messaging/StationRegistry.h"
#include "Messaging/StationUtils.h"
#include "PluginSupport/PluginConversions.h"
#include "VideoFrame/SharedVideoFrameCache.h"
#include "VideoFrame/VideoFrame.h"

namespace ML
{
namespace
{
using noxcore::Failed;
using noxcore::Result;
using noxcore::utility::Guid;
using noxmediatypes::TickTime;

// Mixed into the identifier of frames without captions, to keep them apart from frames hashed from
// a caption model.
constexpr std::string_view kTransparentFrameText = "Transparent Captioning Video Frame";
constexpr const char* kDogEarText = "Closed Captions";
/// Caption frames are cheap to make again: they go into the shared cache at a low priority.
constexpr std::uint32_t kCaptionFramePriority = 10;

// Compares layout and depth only, so formats that differ in some other property still pass.
// GetSourceVideo relies on this before it lets captions be drawn as 8-bit BGRA bytes.
bool IsBGRA8(const noxmediatypes::PixelFormat& inFormat)
{
    return inFormat.GetLayout() == noxmediatypes::PixelProperty::kLayoutBGRA &&
           inFormat.GetDepth() == noxmediatypes::kPixelFormat_BGRA_4444_8u.GetDepth();
}
} // namespace

// The station lives exactly as long as the stream: it is registered here, used by
// SetScannedCaptions to announce new captions, and disposed of in the destructor.
CaptioningImporterStream::CaptioningImporterStream() : mStationID(ZEP::StationRegistry::RegisterUniqueStation()) {}

CaptioningImporterStream::~CaptioningImporterStream()
{
    ZEP::StationRegistry::DisposeStation(mStationID);
}

// The fields set here are later read without the mutex, so Init must finish before another thread
// uses the stream. A missing instance throws before any field is changed.
Result CaptioningImporterStream::Init(const imFileInfoRec8& inInfo, const VideoStreamSetup& inSetup)
{
    if (!inSetup.mInstance)
        throw ZEP::NullInterfaceException();
    // The rate is the scale divided by the sample size: 30000 and 1001 give about 29.97 frames per
    // second.
    mFrameRate = ConvertTDBToFrameRate(TDB_TimeRecord{0, inInfo.vidScale, inInfo.vidSampleSize});
    mFrameRect = MF::VideoFrameRect{0, 0, inInfo.width, inInfo.height};
    mOriginalFilePath = inSetup.mInstance->GetPath();
    // Taken from the setup and not from the file information, unlike the rate and the size.
    mPixelAspectRatio = inSetup.mPixelAspectRatio;
    return 0;
}

// Holds only until the next SetScannedCaptions, which works the duration out again from the
// captions.
void CaptioningImporterStream::SetDuration(const TickTime& inDuration)
{
    const std::lock_guard lock(mMutex);
    mDuration = inDuration;
}

// Replaces the captions and all that depends on them in one locked step, so a reader sees either
// the old set or the new one. A null list throws before anything changes. The list is shared with
// readers and not copied, so it must not be altered after it is passed in.
void CaptioningImporterStream::SetScannedCaptions(noxcaptioning::StreamFormat inFormat,
                                                  noxcaptioning::CaptionListRef inList, const TickTime& inStart,
                                                  const TickTime& inEnd)
{
    if (!inList)
        throw ZEP::NullInterfaceException();
    {
        const std::lock_guard lock(mMutex);
        mStreamFormat = inFormat;
        mCaptionList = std::move(inList);
        mStreamStartTime = inStart;
        mStreamEndTime = inEnd;
        // Has to follow the four assignments above, since it reads the list and both stream times.
        UpdateDuration();
        mCaptionListStateHash = mCaptionList->CalculateHash(mStreamFormat, false);
    }
    // Built and posted after the lock is released, so a listener that asks for the new list or
    // duration does not have to wait for this thread.
    const BE::CaptionScanningFinishedMessage message{ZEP::InterfaceRef<BE::ICaptioningSource>(this)};
    ZEP::StationUtils::PostMessageToUIThread(mStationID, message, true);
}

// The caller must hold mMutex, as this method does not lock. The stream times can widen the span
// of the captions but never narrow it: captions from 5 s to 50 s in a stream from 0 s to 60 s give
// 60 s, while a stream from 10 s to 40 s leaves 45 s.
void CaptioningImporterStream::UpdateDuration()
{
    // Set first, so that a missing or empty list, or a span that does not run forwards, leaves a
    // duration of zero.
    mDuration = noxmediatypes::kTime_Zero;
    if (!mCaptionList || mCaptionList->IsEmpty())
        return;
    TickTime begin = mCaptionList->GetBeginTime();
    TickTime end = mCaptionList->GetEndTime();
    // The test for an invalid time comes first, because the marker would otherwise be compared as
    // if it were a real time. Each end is tested separately, so one known time is still used when
    // the other is missing.
    if (mStreamStartTime != noxmediatypes::kTime_Invalid && mStreamStartTime < begin)
        begin = mStreamStartTime;
    if (mStreamEndTime != noxmediatypes::kTime_Invalid && mStreamEndTime > end)
        end = mStreamEndTime;
    if (begin < end)
        mDuration = end - begin;
}

// Copies the format and the list under one lock, so the two belong to the same scan. The caller
// can then use the list without the lock, since a new scan puts another list in its place and the
// old one lives on through the copy.
CaptioningImporterStream::CaptionState CaptioningImporterStream::GetCaptionState()
{
    const std::lock_guard lock(mMutex);
    return {mStreamFormat, mCaptionList};
}

bool CaptioningImporterStream::RendersOpenCaptions()
{
    return OpenCaptionsRendered();
}

// Wraps the list in a temporary track list under its own format and asks for the model at the
// given time. Without a list it returns null, which GetSourceVideo turns into a frame with no
// captions.
noxcaptioning::CaptioningRenderableModelRef CaptioningImporterStream::GetRenderableModel(const TickTime& inTime)
{
    const CaptionState state = GetCaptionState();
    if (!state.list)
        return nullptr;
    noxcaptioning::CaptionTrackList tracks;
    tracks.SetCaptionList(state.format, state.list);
    return noxcaptioning::GetModelFromData(tracks, mFrameRate, inTime, state.format);
}

// The counted form of the query: QueryInterfaceRaw finds the pointer, and the reference is added
// only if it succeeded. Adding one after a failure would keep the stream alive for good.
Result CaptioningImporterStream::QueryInterface(const Guid& inID, void** outInterface) noexcept
{
    const Result result = QueryInterfaceRaw(inID, outInterface);
    if (result >= 0)
        AddRef();
    return result;
}

// The base class is asked first, so an ID that it knows keeps the base's answer. No reference is
// added here.
Result CaptioningImporterStream::QueryInterfaceRaw(const Guid& inID, void** outInterface) noexcept
{
    if (VideoImporterStream::QueryInterfaceRaw(inID, outInterface) >= 0)
        return 0;
    // The casts matter: with several base classes each interface can sit at a different address,
    // and a void pointer keeps no type that could correct it later.
    if (inID == BE::INotification::kIID)
        *outInterface = static_cast<BE::INotification*>(this);
    else if (inID == BE::ICaptioningSource::kIID)
        *outInterface = static_cast<BE::ICaptioningSource*>(this);
    else if (inID == kClassID)
        *outInterface = this;
    else
        return ZEP::kResultNoInterface;
    return 0;
}

// MF::ISource

void CaptioningImporterStream::GetDuration(TickTime& outDuration)
{
    const std::lock_guard lock(mMutex);
    outDuration = mDuration;
}

void CaptioningImporterStream::GetDurationType(std::uint32_t& outDurationType)
{
    outDurationType = MF::kDurationType_Open;
}

// BE::IVideoSource

void CaptioningImporterStream::GetFrameRate(noxmediatypes::FrameRate& outRate)
{
    outRate = mFrameRate;
}

void CaptioningImporterStream::GetFrameRect(MF::VideoFrameRect& outRect)
{
    outRect = mFrameRect;
}

std::uint64_t CaptioningImporterStream::GetNumPreferredFrameRects(const noxmediatypes::PixelFormat&)
{
    return 0;
}

void CaptioningImporterStream::GetPreferredFrameRect(MF::VideoFrameRect& outRect, const noxmediatypes::PixelFormat&,
                                                     std::uint64_t)
{
    outRect = {};
}

void CaptioningImporterStream::GetPixelAspectRatio(noxmediatypes::PixelAspectRatio& outRatio)
{
    outRatio = mPixelAspectRatio;
}

bool CaptioningImporterStream::IsPixelAspectRatioUncertain()
{
    return false;
}

// Agrees with SelectBestFrameFormat, which also asks for progressive frames when open captions are
// rendered. Change the two together.
noxmediatypes::FieldType CaptioningImporterStream::GetFieldType()
{
    return RendersOpenCaptions() ? noxmediatypes::kFieldType_Progressive : noxmediatypes::kFieldType_Unspecified;
}

noxmediatypes::FieldType CaptioningImporterStream::GetNativeFieldType()
{
    return GetFieldType();
}

bool CaptioningImporterStream::IsFieldTypeUncertain()
{
    return false;
}

// Straight alpha: the colour values are not multiplied by the alpha, so the matte colour below is
// not blended into them.
noxmediatypes::AlphaChannel CaptioningImporterStream::GetFrameAlphaType()
{
    return noxmediatypes::kAlphaChannel_Straight;
}

bool CaptioningImporterStream::GetFrameAlphaInverted()
{
    return false;
}

bool CaptioningImporterStream::GetFrameAlphaIgnored()
{
    return false;
}

std::uint32_t CaptioningImporterStream::GetFrameAlphaMatteColor()
{
    return kBlackMatteColor;
}

bool CaptioningImporterStream::IsAlphaInfoUncertain()
{
    return false;
}

// Adds to the caller's list without clearing it. This is the one format that captions can be drawn
// in.
void CaptioningImporterStream::GetSupportedPixelFormats(std::vector<noxmediatypes::PixelFormat>& ioFormats)
{
    ioFormats.push_back(noxmediatypes::kPixelFormat_BGRA_4444_8u);
}

void CaptioningImporterStream::GetSupportedCustomPixelFormats(std::vector<noxmediatypes::PixelFormat>&) {}

bool CaptioningImporterStream::IsNumberedStills()
{
    return false;
}

std::uint32_t CaptioningImporterStream::GetFrameVidSubType()
{
    return kCaptionVidSubType;
}

void CaptioningImporterStream::GetCodecDescription(UTF16String& outDescription)
{
    outDescription = kCaptionCodecDescription;
}

bool CaptioningImporterStream::IsContinuousTime()
{
    return false;
}

// Refused without touching the frame. Pictures come from GetSourceVideo, which
// SupportsGetSourceVideo announces.
Result CaptioningImporterStream::GetVideo(const TickTime&, const MF::BinaryData&, const TickTime&, const TickTime&,
                                          const ZEP::InterfaceRef<MF::IVideoFrame>&, noxmediatypes::RenderQuality,
                                          noxmediatypes::FieldType, const BE::VideoReadFlags&, double)
{
    return kResultNotOffered;
}

bool CaptioningImporterStream::CanMatrixTransform()
{
    return false;
}

Result CaptioningImporterStream::GetVideoRegion(const TickTime&, const MF::BinaryData&, const TickTime&,
                                                const TickTime&, const ZEP::InterfaceRef<MF::IVideoFrame>&,
                                                noxmediatypes::RenderQuality, noxmediatypes::FieldType,
                                                const BE::VideoReadFlags&, double, const BE::RegionMatrix&,
                                                const MF::VideoFrameRect&)
{
    return kResultNotOffered;
}

// The colour profile is dropped, as it is in the matching GetIdentifierForFrame. If one of them
// began to use it, the other would have to as well, or frames of different profiles would share an
// identifier.
Result CaptioningImporterStream::GetSourceVideo(const TickTime& inTime, const BE::FrameFormat& inFormat,
                                                const MF::BinaryData& inSettings, const noxmediatypes::ColorProfile&,
                                                bool inCachedOnly, ZEP::InterfaceRef<MF::IVideoFrame>& outFrame)
{
    return GetSourceVideo(inTime, inFormat, inSettings, inCachedOnly, outFrame);
}

// Looks in the shared cache first, and only on a miss creates a frame, draws the captions and
// stores it. A null model means a frame without captions. outFrame is set only on success, so
// after an error the caller's reference is as it was.
Result CaptioningImporterStream::GetSourceVideo(const TickTime& inTime, const BE::FrameFormat& inFormat,
                                                const MF::BinaryData&, bool,
                                                ZEP::InterfaceRef<MF::IVideoFrame>& outFrame)
{
    // One look-up of the model serves both the identifier and the drawing, so that a scan that replaces the list
    // meanwhile cannot put one picture into the cache under the other's identifier.
    const auto model = RendersOpenCaptions() ? GetRenderableModel(inTime) : nullptr;
    // The same recipe as GetIdentifierForFrame, so a caller that got the identifier there can find
    // this frame in the cache.
    const Guid id = IdentifierForFrame(model.get(), inFormat);
    if (auto cached = VF::SharedVideoFrameCache::RetrieveFromCache(id))
    {
        outFrame = std::move(cached);
        return 0;
    }
    // Only drawing needs 8-bit BGRA. A frame without captions may have any format that
    // CreateVideoFrame accepts.
    if (model && !IsBGRA8(inFormat.mPixelFormat))
        return VF::kResultUnsupportedPixelFormat;

    ZEP::InterfaceRef<MF::IVideoFrame> frame;
    const MF::VideoFrameRect& rect = inFormat.mFrameRect;
    // The size is the difference of the sides, so a rectangle from 100 to 740 gives a width of
    // 640.
    if (const Result made = VF::CreateVideoFrame(inFormat.mPixelFormat, rect.right - rect.left, rect.bottom - rect.top,
                                                 inFormat.mPixelAspectRatio, true, true, frame);
        Failed(made))
        return made;
    if (DogEarsEnabled())
        frame->SetDogEarText(kDogEarText);
    // Drawn before the frame enters the cache, so no other reader can pick up a half-drawn
    // picture, and a failed drawing is never stored.
    if (model)
        if (const Result drawn = DrawCaptionsIntoFrame(*model, frame); Failed(drawn))
            return drawn;
    // Must come before the move below, which empties the local reference. The caller and the cache
    // then share one frame.
    VF::SharedVideoFrameCache::InsertIntoCache(frame, id, kCaptionFramePriority);
    outFrame = std::move(frame);
    return 0;
}

// Draws in place into the frame's own memory. The caller must already have checked the format,
// because the base address is simply taken as 8-bit BGRA bytes.
Result CaptioningImporterStream::DrawCaptionsIntoFrame(const noxcaptioning::CaptioningRenderableModel& inModel,
                                                       const ZEP::InterfaceRef<MF::IVideoFrame>& inFrame)
{
    const ZEP::InterfaceRef<VF::IVideoFrameMemoryAccess> memory(inFrame);
    const ZEP::InterfaceRef<VF::IVideoFramePlanes> planes(inFrame);
    // Both views of the frame are needed, one for the address and one for the size and row length.
    // If either is absent, nothing is drawn.
    if (!memory || !planes)
        return kResultCannotDrawCaptions;
    // The frame is the format's rectangle: the captions are laid out over the whole of it.
    const noxcaptioningui::BGRAPixels pixels{.base = reinterpret_cast<std::uint8_t*>(memory->GetBaseAddress()),
                                             .width = planes->GetPlaneWidth(0),
                                             .height = planes->GetPlaneHeight(0),
                                             .rowBytes = planes->GetRowBytes(0)};
    // Uses the pixel size of the frame and gives no offset, so captions are placed relative to the
    // frame's own corner, wherever the requested rectangle began.
    const noxcaptioning::CaptionRect layout{.width = static_cast<float>(pixels.width),
                                            .height = static_cast<float>(pixels.height)};
    const Result drawn = noxcaptioningui::DrawCaption(inModel, pixels, layout);
    return Failed(drawn) ? drawn : 0;
}

bool CaptioningImporterStream::IsLargeMovieStream()
{
    return false;
}

bool CaptioningImporterStream::CanRemovePulldown()
{
    return false;
}

std::int32_t CaptioningImporterStream::GetPulldownCadence()
{
    return 0;
}

// The start of the first caption, so that the poster shows some text and not the blank lead-in.
// Without captions it is time zero.
void CaptioningImporterStream::GetPosterFrameTime(TickTime& outTime)
{
    const CaptionState state = GetCaptionState();
    outTime = state.list && !state.list->IsEmpty() ? state.list->GetBeginTime() : noxmediatypes::kTime_Zero;
}

bool CaptioningImporterStream::SupportsGetSourceVideo()
{
    return true;
}

// Adjusts the requested format to one that GetSourceVideo can deliver. With open captions
// rendered, a request for 3840 by 2160 on a 1920 by 1080 stream comes back as 1920 by 1080;
// otherwise the requested size stays and only the pixel format may change.
Result CaptioningImporterStream::SelectBestFrameFormat(const TickTime&, BE::FrameFormat& ioFormat,
                                                       const MF::BinaryData&)
{
    const auto layout = ioFormat.mPixelFormat.GetLayout();
    // A request for any layout, or for BGRA of any depth, settles on 8 bits. Other layouts are
    // left alone unless captions are rendered.
    if (layout == noxmediatypes::PixelProperty::kLayoutAny || layout == noxmediatypes::PixelProperty::kLayoutBGRA)
        ioFormat.mPixelFormat = noxmediatypes::kPixelFormat_BGRA_4444_8u;
    if (RendersOpenCaptions())
    {
        ioFormat.mRenderQuality = noxmediatypes::kRenderQuality_High;
        ioFormat.mFrameRect = mFrameRect;
        ioFormat.mPixelAspectRatio = mPixelAspectRatio;
        ioFormat.mFieldType = noxmediatypes::kFieldType_Progressive;
        // Overrides whatever layout was asked for, since GetSourceVideo refuses to draw captions
        // into anything else.
        ioFormat.mPixelFormat = noxmediatypes::kPixelFormat_BGRA_4444_8u;
    }
    return 0;
}

void CaptioningImporterStream::GetIdentifierForFrame(Guid& outID, const TickTime& inTime,
                                                     const BE::FrameFormat& inFormat, const MF::BinaryData&)
{
    const auto model = RendersOpenCaptions() ? GetRenderableModel(inTime) : nullptr;
    outID = IdentifierForFrame(model.get(), inFormat);
}

// Neither the time nor the stream is mixed in directly. Without a model, one frame of a given
// format can therefore serve all times and all caption streams. With a model, the picture is told
// apart by the model's own hash.
Guid CaptioningImporterStream::IdentifierForFrame(const noxcaptioning::CaptioningRenderableModel* inModel,
                                                  const BE::FrameFormat& inFormat)
{
    ZEP::MixHash hash;
    if (inModel)
    {
        const MF::VideoFrameRect& rect = inFormat.mFrameRect;
        // The area is given as left, top, width and height, not as four sides: left 100 and right
        // 740 become 100 and 640.
        const noxcaptioning::CaptionRect area{static_cast<float>(rect.left), static_cast<float>(rect.top),
                                              static_cast<float>(rect.right - rect.left),
                                              static_cast<float>(rect.bottom - rect.top)};
        // The picture also depends on the pixels it is drawn into and their shape.
        hash.MixInGuid(inModel->CalculateHash(area, noxcaptioning::CaptionScale{}));
        hash.MixInValue(inFormat.mPixelFormat.fourCC);
        hash.MixInValue(inFormat.mPixelFormat.properties);
        hash.MixInValue(inFormat.mPixelAspectRatio.GetNumerator());
        hash.MixInValue(inFormat.mPixelAspectRatio.GetDenominator());
    }
    else
    {
        hash.MixInText(kTransparentFrameText);
        // Hashes the whole record as raw bytes, so a difference in any field gives another
        // identifier. The format must stay plain data for this: a pointer member would be hashed
        // by its address and not by what it points to.
        hash.MixInData(&inFormat, sizeof inFormat);
    }
    return ZEP::MixHashToGuid(hash);
}

void CaptioningImporterStream::GetIdentifierForFrame(Guid& outID, const TickTime& inTime,
                                                     const BE::FrameFormat& inFormat, const MF::BinaryData& inSettings,
                                                     const noxmediatypes::ColorProfile&)
{
    GetIdentifierForFrame(outID, inTime, inFormat, inSettings);
}

// No identifier is offered for these requests, in line with GetVideo, which this stream does not
// offer either.
void CaptioningImporterStream::GetIdentifierForRequest(Guid& outID, const TickTime&, const BE::FrameFormat&,
                                                       const MF::BinaryData&, const TickTime&, const TickTime&,
                                                       noxmediatypes::RenderQuality, noxmediatypes::FieldType, bool,
                                                       bool, bool, double)
{
    outID = Guid();
}

Guid CaptioningImporterStream::GetContentStateID()
{
    return VideoImporterStream::GetContentStateID();
}

bool CaptioningImporterStream::HasFixedColorProfiles()
{
    return false;
}

void CaptioningImporterStream::GetFixedColorProfiles(std::vector<noxmediatypes::ColorProfile>&) {}

bool CaptioningImporterStream::ColorProfileIsUncertain()
{
    return false;
}

// Nothing has to be quietened for captions, so the holder is emptied and the request is reported
// as handled.
void CaptioningImporterStream::CreateSourceUnquieter(std::shared_ptr<void>& outUnquieter, bool, bool, bool& outHandled)
{
    outUnquieter.reset();
    outHandled = true;
}

// BE::IRollCrawlVideoSource

bool CaptioningImporterStream::IsRollCrawl()
{
    return false;
}

Result CaptioningImporterStream::GetRollCrawlInfo(BE::RollCrawlInfo&)
{
    return kResultNotOffered;
}

Result CaptioningImporterStream::GetRollCrawlPage(const ZEP::InterfaceRef<MF::IVideoFrame>&, std::int32_t, std::int32_t)
{
    return kResultNotOffered;
}

// BE::IAsyncVideoSource

bool CaptioningImporterStream::SupportsAsyncIO()
{
    return true;
}

Result CaptioningImporterStream::InitiateAsyncIO(const TickTime& inTime, const BE::FrameFormat& inFormat,
                                                 const MF::BinaryData& inSettings)
{
    return InitiateAsyncIO(inTime, inFormat, inSettings, noxmediatypes::ColorProfile{});
}

// Works synchronously: the frame is finished or has failed by the time this returns, and the
// result says which. The local reference is dropped and the cache keeps the frame. Should the
// cache have let it go before the read, GetSourceVideo renders it again.
Result CaptioningImporterStream::InitiateAsyncIO(const TickTime& inTime, const BE::FrameFormat& inFormat,
                                                 const MF::BinaryData& inSettings, const noxmediatypes::ColorProfile&)
{
    // Rendering the frame puts it into the shared cache, where the finished read will find it.
    ZEP::InterfaceRef<MF::IVideoFrame> frame;
    return GetSourceVideo(inTime, inFormat, inSettings, false, frame);
}

// Nothing is ever pending, because InitiateAsyncIO completes its work before it returns.
void CaptioningImporterStream::CancelAsyncIO(const TickTime&, const BE::FrameFormat&, const MF::BinaryData&) {}

void CaptioningImporterStream::CancelAsyncIO(const TickTime&, const BE::FrameFormat&, const MF::BinaryData&,
                                             const noxmediatypes::ColorProfile&)
{
}

// BE::ICaptioningSource

noxcaptioning::StreamFormat CaptioningImporterStream::GetCaptionStreamFormat()
{
    return GetCaptionState().format;
}

// Gives a shared reference, null before the first scan. Calling this and GetCaptionStreamFormat
// takes two snapshots, between which a scan may end; code in this class that needs a matching pair
// calls GetCaptionState once.
void CaptioningImporterStream::GetCaptionList(noxcaptioning::CaptionListRef& outList)
{
    outList = GetCaptionState().list;
}

// BE::INotification

noxcore::utility::ImmutableString CaptioningImporterStream::GetStationID()
{
    return mStationID;
}
} // namespace ML
