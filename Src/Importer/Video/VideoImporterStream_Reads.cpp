// Frame reads of a video stream: into a destination (GetVideo, GetVideoRegion), in a format of the stream's
// choosing (GetSourceVideo), from the files of a numbered-still stream, and the pages of a roll/crawl title; with
// the alpha fix-ups that every delivered frame gets.
#include "ML/Inc/Importer/VideoImporterStream.h"

#include "Core/Contract.h"
#include "Foundation/ClassFactory.h"
#include "Foundation/Exceptions.h"
#include "Foundation/PathUtils.h"
#include "Importer/Video/VideoDebugFlags.h"
#include "ML/Inc/Importer/ImporterFactory.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "MediaFramework/FrameGeometry.h"
#include "MediaFramework/MediaType.h"
#include "MediaLayer/StaticImageFactory.h"
#include "MediaTypes/Pulldown.h"
#include "PluginSupport/FrameDescriptor.h"
#include "PluginSupport/PluginConversions.h"
#include "PluginSupport/SDKString.h"
#include "VideoFrame/SharedVideoFrameCache.h"
#include "VideoFrame/VideoFrameManipulators.h"

#include <algorithm>

namespace ML
{
using noxmediatypes::TickTime;
using FrameRef = ZEP::InterfaceRef<MF::IVideoFrame>;
namespace Manipulators = VF::VideoFrameManipulators;

// The handle record of the C header and the frame library's are one record.
static_assert(sizeof(ImpCPix) == sizeof(VF::CPix) &&
                  offsetof(ImpCPix, planeAddress) == offsetof(VF::CPix, planeAddress) &&
                  offsetof(ImpCPix, planeRowBytes) == offsetof(VF::CPix, planeRowBytes) &&
                  offsetof(ImpCPix, alphaType) == offsetof(VF::CPix, alphaType),
              "frame handle records agree");

namespace
{
/// The bit depth at which a still file is read when no importer opens it.
constexpr std::int32_t kStaticImageBits = 8;
/// A plug-in of continuous time counts its frame record's times in milliseconds, one unit a frame.
constexpr std::int32_t kContinuousTimeScale = 1000;
constexpr std::int32_t kContinuousTimeSampleSize = 1;
// Pixel format codes that start with one of these two characters are left alone by FixUpAlpha.
constexpr std::uint8_t kFourCCPluginMark = 0x40;  // '@'
constexpr std::uint8_t kFourCCPrivateMark = 0x5F; // '_'

/// Disposes a frame handle when it goes.
class CPixGuard
{
public:
    // Takes ownership of the handle, so the code that passes it in must not dispose it as well.
    explicit CPixGuard(VF::CPixHand inHandle = nullptr) : mHandle(inHandle) {}
    ~CPixGuard() { VF::DisposeCPix(mHandle); }
    // A copy would dispose the same handle a second time.
    CPixGuard(const CPixGuard&) = delete;
    CPixGuard& operator=(const CPixGuard&) = delete;
    // Lends the handle; it is valid only as long as the guard lives.
    VF::CPixHand Get() const { return mHandle; }

private:
    VF::CPixHand mHandle;
};

/// Releases an SDK string when it goes.
class SDKStringGuard
{
public:
    // Keeps a reference, not the string, so what is released is whatever the variable holds when
    // the guard goes. The variable must outlive the guard.
    explicit SDKStringGuard(CfSDKString& inString) : mString(inString) {}
    ~SDKStringGuard() { SDKString::Deallocate(mString); }
    SDKStringGuard(const SDKStringGuard&) = delete;
    SDKStringGuard& operator=(const SDKStringGuard&) = delete;

private:
    CfSDKString& mString;
};

bool IsBelowMedium(noxmediatypes::RenderQuality inQuality)
{
    // Compares the numbers of the enumeration, so the result depends on the qualities being
    // declared in rising order.
    return static_cast<std::int32_t>(inQuality) < static_cast<std::int32_t>(noxmediatypes::kRenderQuality_Medium);
}

bool IsCustomCode(const noxmediatypes::PixelFormat& inFormat)
{
    // The first character of a code sits in its lowest byte: 0x31323340 & 0xFF is 0x40, so that
    // format counts as custom.
    const auto first = static_cast<std::uint8_t>(inFormat.fourCC & 0xFF);
    return first == kFourCCPluginMark || first == kFourCCPrivateMark;
}

/// A frame of the stream's size in the destination's format, for a read whose destination is of another size.
noxcore::Result MakeStreamSizedFrame(const FrameRef& inLike, const MF::VideoFrameRect& inStreamRect, FrameRef& outFrame)
{
    // Only the size comes from the stream. Pixel format and aspect ratio follow inLike, so the
    // later copy into the destination changes the size and not the format.
    return VF::CreateVideoFrame(inLike->GetPixelFormat(), inStreamRect.Width(), inStreamRect.Height(),
                                inLike->GetPixelAspectRatio(), false, false, outFrame);
}
} // namespace

// The arguments of one destination read, bundled so that GetVideo and GetVideoRegion share one
// path. The settings and the destination are held by reference, so a DestinationRead must not
// outlive the call that built it. The region members come last and have defaults, which lets
// GetVideo leave them out.
struct VideoImporterStream::DestinationRead
{
    // The time as asked for. The time really read, after clamping and pulldown mapping, travels
    // beside this record as a separate argument.
    TickTime mTime;
    const MF::BinaryData& mSettings;
    TickTime mSecondTime;
    TickTime mThirdTime;
    const FrameRef& mDestination;
    noxmediatypes::RenderQuality mQuality{};
    BE::VideoReadFlags mFlags;
    bool mIsRegion = false;
    BE::RegionMatrix mMatrix{};
    MF::VideoFrameRect mRegion;
};

// The field type and the value are ignored; the field type given to the plug-in is that of the
// frame it paints into.
noxcore::Result VideoImporterStream::GetVideo(const TickTime& inTime, const MF::BinaryData& inSettings,
                                              const TickTime& inSecondTime, const TickTime& inThirdTime,
                                              const FrameRef& inDestination, noxmediatypes::RenderQuality inQuality,
                                              noxmediatypes::FieldType /*inFieldType*/,
                                              const BE::VideoReadFlags& inFlags, double /*inValue*/)
{
    // A reference of its own keeps the frame alive for the whole read, even if the caller's
    // variable is reassigned meanwhile.
    const FrameRef destination = inDestination;
    return GetVideoInternal(
        DestinationRead{inTime, inSettings, inSecondTime, inThirdTime, destination, inQuality, inFlags});
}

noxcore::Result VideoImporterStream::GetVideoRegion(
    const TickTime& inTime, const MF::BinaryData& inSettings, const TickTime& inSecondTime, const TickTime& inThirdTime,
    const FrameRef& inDestination, noxmediatypes::RenderQuality inQuality, noxmediatypes::FieldType /*inFieldType*/,
    const BE::VideoReadFlags& inFlags, double /*inValue*/, const BE::RegionMatrix& inMatrix,
    const MF::VideoFrameRect& inRegion)
{
    // Held for the length of the read, as in GetVideo, because DestinationRead stores only a
    // reference to it.
    const FrameRef destination = inDestination;
    return GetVideoInternal(DestinationRead{inTime, inSettings, inSecondTime, inThirdTime, destination, inQuality,
                                            inFlags, true, inMatrix, inRegion});
}

// Clamps the time, undoes pulldown if asked, and leaves the picture itself to GetVideoCore. With
// pulldown that can mean two reads, of the mapped frame and of the one before it, merged into one
// picture. Without pulldown work is the destination itself, and one read paints straight into it.
noxcore::Result VideoImporterStream::GetVideoInternal(const DestinationRead& inRead)
{
    if (!inRead.mDestination)
        throw ZEP::NullInterfaceException();
    noxmediatypes::FrameRate rate;
    GetFrameRate(rate);
    MF::VideoFrameRect streamRect;
    GetFrameRect(streamRect);

    TickTime time = ClampTime(inRead.mTime, noxmediatypes::kPixelFormat_Any);
    bool needsEarlierFrame = false;
    FrameRef work = inRead.mDestination;
    if (inRead.mFlags.mRemovePulldown)
    {
        // Replaces the time by that of the frame to read and sets needsEarlierFrame when one frame
        // does not hold both fields of the picture.
        time = noxmediatypes::MapPulldownFrameTo2997Frame(time, rate, GetPulldownCadence(), needsEarlierFrame);
        // Fields are merged at the stream's size; the destination gets the finished picture.
        if (inRead.mDestination->GetBounds() != streamRect)
        {
            const noxcore::Result made = MakeStreamSizedFrame(inRead.mDestination, streamRect, work);
            if (noxcore::Failed(made))
                return made;
        }
    }

    noxcore::Result result = GetVideoCore(inRead, time, work);
    if (noxcore::Failed(result))
        return result;

    // One frame back. For a time in frame 0 this is negative, and GetVideoCore demands a time of
    // at least zero, so the merge is skipped and the first frame stands alone.
    const TickTime earlierTime = time.AddFrames(-1, rate);
    if (needsEarlierFrame && earlierTime >= noxmediatypes::kTime_Zero)
    {
        FrameRef earlier;
        // The earlier picture needs a frame of its own, since work already holds the later one and
        // the merge reads both.
        result = MakeStreamSizedFrame(work, streamRect, earlier);
        if (noxcore::Succeeded(result))
            result = GetVideoCore(inRead, earlierTime, earlier);
        // The merged picture goes back into work, which is either the destination or the frame
        // copied to it below.
        if (noxcore::Succeeded(result))
            result = Manipulators::MergePulldownFrames(work, earlier, work);
        if (noxcore::Failed(result))
            return result;
    }
    // Only a pulldown read with a destination of another size gets here with a separate frame;
    // this copy does the resizing.
    if (work != inRead.mDestination)
        result = Manipulators::CopyRect(work, work->GetBounds(), inRead.mDestination, inRead.mDestination->GetBounds(),
                                        inRead.mQuality, Manipulators::kCopyColorAndAlpha);
    return result;
}

// Reads one picture at a time that is already mapped. Later frames of numbered stills come from
// their files; everything else goes through ReadFrameFromPlugin, after which the alpha is fixed up
// and the read's own flags are applied.
noxcore::Result VideoImporterStream::GetVideoCore(const DestinationRead& inRead, const TickTime& inTime,
                                                  const FrameRef& inDestination)
{
    IImporterInstance& instance = *Instance();
    // Held for the whole read. The mutex has to be recursive, because GetNumberedStillsVideo and
    // GetSourceVideo, both reached from here, lock it again on the same thread.
    const noxcore::threads::RecursiveMutexLock lock(*instance.GetMutex(), "VideoImporterStream::GetVideoCore");
    NOX_INPUT_CONTRACT_NAMED(inTime >= noxmediatypes::kTime_Zero, "inTime >= noxmediatypes::kTime_Zero",
                             "VideoImporterStream::GetVideoCore");
    noxmediatypes::FrameRate rate;
    GetFrameRate(rate);
    MF::VideoFrameRect streamRect;
    GetFrameRect(streamRect);

    FrameRef destination = inDestination;
    // Frame 0 is left out because the first still is this stream's own file and takes the ordinary
    // path below.
    if (mNumberOfStills > 1 && inTime >= TickTime::FromFrames(1, rate))
    {
        const noxcore::Result result = GetNumberedStillsVideo(inTime, inRead.mSettings, destination, inRead.mQuality);
        if (noxcore::Failed(result))
            return result;
        // The still has already been finished by the source or loader that delivered it, so only
        // the flags of this read remain to be applied.
        if (inRead.mFlags.mForceOpaqueAlpha)
            Manipulators::OpaqueAlpha(destination);
        if (inRead.mFlags.mInvertAlpha)
            Manipulators::InvertAlpha(destination);
        return noxcore::kResultSuccess;
    }

    // The target is the frame the plug-in paints. It differs from the destination only for a
    // direct large-movie read whose destination is not of the stream's size.
    FrameRef target = destination;
    const bool direct = inRead.mFlags.mDirectLargeMovie && IsLargeMovieStream();
    if (direct)
    {
        // A direct read needs a destination whose memory can be reached; without that interface
        // the read is answered as busy and nothing is painted.
        if (!ZEP::InterfaceRef<VF::IVideoFrameMemoryAccess>(destination))
            return noxcore::kResultBusy;
        if (destination->GetBounds() != streamRect)
        {
            const noxcore::Result made = MakeStreamSizedFrame(destination, streamRect, target);
            if (noxcore::Failed(made))
                return made;
        }
    }

    // The plug-in paints a new picture, which the stream's alpha inversion has not reached yet, into a destination
    // that may have carried an earlier one.
    if (!target->IsReadOnly())
        target->SetAlphaInversionApplied(false);
    // The record carries only the raw handle, so the guard must live until the plug-in has
    // returned.
    const CPixGuard handle(VF::NewCPixFromVideoFrame(target));
    // MakeFrameRecord leaves the destination and the private data at zero; both are filled in here
    // before the record is used.
    ImporterFrameRecord record = MakeFrameRecord(inRead, inTime, target);
    record.destination = reinterpret_cast<ImpCPixHandle>(handle.Get());
    record.privateData = instance.GetPrivateData();

    noxcore::Result result = 0;
    {
        // The period covers only the plug-in's work and ends with this block, before the picture
        // is processed further. Its result has to be checked first, since the plug-in must not be
        // called if the period could not begin.
        const ImporterInstanceUnquieter period(Instance());
        if (noxcore::Failed(period.GetResult()))
            return period.GetResult();
        result = ReadFrameFromPlugin(inRead, inTime, target, record);
    }
    if (noxcore::Failed(result))
        return result;

    // Fields are removed while the picture still has the stream's size. After a resizing copy the
    // lines of the two fields would be blended and could no longer be told apart. Progressive
    // frames and reads that are not direct skip this.
    const noxmediatypes::FieldType fieldType = target->GetFieldType();
    if (direct &&
        (fieldType == noxmediatypes::kFieldType_UpperFirst || fieldType == noxmediatypes::kFieldType_LowerFirst))
        Manipulators::DeinterlaceVideoFrame(target, Manipulators::kDeinterlace_KeepFirstField);
    if (target != destination)
        Manipulators::CopyRect(target, target->GetBounds(), destination, destination->GetBounds(),
                               noxmediatypes::kRenderQuality_High, Manipulators::kCopyColorAndAlpha);
    // The stream's own alpha comes first and the flags of this read work on that result. The
    // bounds come last, because they may be measured from the alpha that is finally in the frame.
    FixUpAlpha(destination);
    if (inRead.mFlags.mForceOpaqueAlpha)
        Manipulators::OpaqueAlpha(destination);
    if (inRead.mFlags.mInvertAlpha)
        Manipulators::InvertAlpha(destination);
    ComputeAlphaBounds(destination);
    return result;
}

// Describes one read in the plug-in's units, where a time divided by the scale gives seconds. At
// 25 frames a second with a sample size of 100 the scale is 2500; frame 10 becomes 1000, and 1000
// / 2500 is 0.4 seconds, the same as 10 / 25.
ImporterFrameRecord VideoImporterStream::MakeFrameRecord(const DestinationRead& inRead, const TickTime& inTime,
                                                         const FrameRef& inTarget)
{
    const MF::VideoFrameRect bounds = inTarget->GetBounds();
    const bool continuous = IsContinuousTime();
    noxmediatypes::FrameRate rate;
    GetFrameRate(rate);
    TickTime duration;
    GetDuration(duration);
    const std::int32_t sampleSize =
        continuous ? kContinuousTimeSampleSize : static_cast<std::int32_t>(mVideoSampleSize);
    // For continuous time a frame is a thousandth of a second: 2 seconds is frame 2000, and with a
    // sample size of 1 the record's time is 2000 as well.
    const noxmediatypes::FrameRate unitRate = continuous ? noxmediatypes::kFrameRate_Video1000 : rate;
    // The last frame that can be asked for: a duration of 10 frames gives 9. An empty duration
    // would give -1 and is raised to 0.
    const std::int64_t lastFrame = std::max<std::int64_t>(TickTime::ToFrame64(duration, unitRate) - 1, 0);
    // A time in the plug-in's units: its frame, within the stream, times the units of a frame.
    const auto units = [&](const TickTime& inAt) -> std::int32_t {
        // A stream without a rate and a time before the start both become 0, so the second and
        // third times need no check of their own.
        if (rate.IsZero() || inAt < noxmediatypes::kTime_Zero)
            return 0;
        const std::int64_t frame = std::min(TickTime::ToFrame64(inAt, unitRate), lastFrame);
        // The product is formed in 64 bits and then limited. Frame 3000000 with a sample size of
        // 1001 would be 3003000000, more than 32 signed bits hold, and is passed as INT32_MAX.
        return static_cast<std::int32_t>(std::min<std::int64_t>(frame * sampleSize, INT32_MAX));
    };

    // Starts at zero, so members not set below, the region's among them, reach the plug-in as
    // zero.
    ImporterFrameRecord record{};
    record.width = bounds.Width();
    record.height = bounds.Height();
    record.left = bounds.left;
    record.top = bounds.top;
    // The rectangle to render is the whole frame, hence the same four numbers again.
    record.renderWidth = bounds.Width();
    record.renderHeight = bounds.Height();
    record.renderLeft = bounds.left;
    record.renderTop = bounds.top;
    // The record only points at the settings' bytes; the caller's settings must stay alive and
    // unchanged until the plug-in returns.
    record.settings = MF::BinaryData::GetData(inRead.mSettings);
    record.settingsSize = static_cast<std::uint32_t>(MF::BinaryData::GetSize(inRead.mSettings));
    record.flags = IsBelowMedium(inRead.mQuality) ? kImpFrameFlagDraft : 0;
    record.pixelFormat = VF::BEToSDKPixelFormat(inTarget->GetPixelFormat());
    record.scale =
        continuous ? kContinuousTimeScale : static_cast<std::int32_t>(mVideoSampleSize * rate.GetFramesPerSecond());
    record.sampleSize = sampleSize;
    record.time = units(inTime);
    record.secondTime = units(inRead.mSecondTime);
    record.thirdTime = units(inRead.mThirdTime);
    // The SDK's field types are the small numbers 0 to 3.
    record.fieldType = static_cast<std::uint8_t>(BEToSDKFieldType(inTarget->GetFieldType()));
    record.renderQuality = BEToSDKRenderQuality(inRead.mQuality);
    // Only GetVideoRegion sets this. For other reads isRegion stays 0, along with the matrix and
    // the region.
    if (inRead.mIsRegion)
    {
        record.isRegion = 1;
        std::copy(inRead.mMatrix.begin(), inRead.mMatrix.end(), record.matrix);
        record.regionLeft = inRead.mRegion.left;
        record.regionTop = inRead.mRegion.top;
        record.regionRight = inRead.mRegion.right;
        record.regionBottom = inRead.mRegion.bottom;
    }
    return record;
}

// Tries the two ways to a picture in turn: a frame delivered by GetSourceVideo is copied into the
// destination, and without one the plug-in paints the destination itself through the record.
noxcore::Result VideoImporterStream::ReadFrameFromPlugin(const DestinationRead& inRead, const TickTime& inTime,
                                                         const FrameRef& inDestination, ImporterFrameRecord& ioRecord)
{
    noxmediatypes::PixelAspectRatio ratio;
    GetPixelAspectRatio(ratio);
    // Size and field type follow the frame to be painted, but the aspect ratio is the stream's.
    // The rectangle starts at 0, 0 wherever the frame's own bounds lie.
    BE::FrameFormat format{.mPixelFormat = inDestination->GetPixelFormat(),
                           .mFrameRect = {0, 0, ioRecord.width, ioRecord.height},
                           .mPixelAspectRatio = ratio,
                           .mFieldType = inDestination->GetFieldType(),
                           .mRenderQuality = inRead.mQuality};
    // Comes before the read so that whatever it settles in the format goes into both the cache
    // lookup and the request to the plug-in.
    SelectBestFrameFormat(inTime, format, inRead.mSettings);
    FrameRef delivered;
    // The result is not needed: GetSourceVideo sets its frame only on success, so an empty
    // reference covers failure and lack of support alike, and both lead to the plug-in call below.
    GetSourceVideo(inTime, format, inRead.mSettings, false, delivered);
    if (delivered)
        return Manipulators::CopyFrame(delivered, inDestination, inRead.mQuality);
    return Instance()->CallImportModule(kImpSelGetFrame, &ioRecord);
}

noxcore::Result VideoImporterStream::GetSourceVideo(const TickTime& inTime, const BE::FrameFormat& inFormat,
                                                    const MF::BinaryData& inSettings, bool inCachedOnly,
                                                    FrameRef& outFrame)
{
    return GetSourceVideo(inTime, inFormat, inSettings, noxmediatypes::ColorProfile(), inCachedOnly, outFrame);
}

// Looks for the frame in rising order of cost: the shared cache, the still files, the asynchronous
// reader, and last a call to the plug-in. A success may come without a frame, when the
// asynchronous reader succeeds but finds none and no plug-in call follows, so callers must test
// outFrame too.
noxcore::Result VideoImporterStream::GetSourceVideo(const TickTime& inTime, const BE::FrameFormat& inFormat,
                                                    const MF::BinaryData& inSettings,
                                                    const noxmediatypes::ColorProfile& inProfile, bool inCachedOnly,
                                                    FrameRef& outFrame)
{
    const noxmediatypes::ColorProfile& profile = SelectColorProfile(inProfile);
    // The clamped time is used from here on, so a time beyond the stream's limits finds the same
    // cache entry as the frame it is clamped to.
    const TickTime time = ClampTime(inTime, inFormat.mPixelFormat);
    noxmediatypes::FrameRate rate;
    GetFrameRate(rate);

    noxcore::utility::Guid id;
    GetIdentifierForFrame(id, time, inFormat, inSettings, profile);
    if (FrameRef cached = VF::SharedVideoFrameCache::RetrieveFromCache(id))
    {
        // The cached frame is shared, so the field type is changed only after the frame has been
        // made writeable. The cache entry itself is not replaced.
        if (cached->GetFieldType() != GetFieldType())
        {
            cached = VF::MakeWriteableVideoFrame(cached, noxmediatypes::kRenderQuality_High);
            cached->SetFieldType(GetFieldType());
        }
        outFrame = std::move(cached);
        return kResultImporterSuccess;
    }

    // A cached-only read opens no still files, and frame 0 goes on below because its picture is in
    // this stream's own file.
    if (IsNumberedStills() && time >= TickTime::FromFrames(1, rate) && !inCachedOnly)
        return GetNumberedStillsVideo(TimeToFrame(time, inFormat.mPixelFormat), inFormat, inSettings, profile,
                                      inCachedOnly, outFrame);

    // This is the answer for a stream that has neither asynchronous reading nor GetSourceVideo,
    // and for a cached-only miss on a stream without asynchronous reading.
    noxcore::Result asyncResult = kResultUnsupported;
    if (SupportsAsyncIO())
    {
        FrameRef found;
        asyncResult = FindFrame(time, inFormat, inSettings, profile, found);
        if (noxcore::Succeeded(asyncResult) && found)
        {
            FinishDeliveredFrame(found);
            outFrame = std::move(found);
            return asyncResult;
        }
    }
    // From here on the plug-in would have to be called, which a cached-only read must not do. The
    // answer is then that of the asynchronous attempt.
    if (!mSupportsGetSourceVideo || inCachedOnly)
        return asyncResult;

    const ImporterInstanceUnquieter period(Instance());
    if (noxcore::Failed(period.GetResult()))
        return period.GetResult();
    ImporterSourceVideoRecord record{};
    // Must outlive the call, because the handle the plug-in delivers is read from it afterwards.
    SourceVideoRequest request;
    FillSourceVideoRecord(record, request, time, inFormat, inSettings, profile);
    noxcore::Result result = 0;
    {
        // Frees the profile name when the block ends, on success and failure alike, and not before
        // the plug-in has returned.
        const SDKStringGuard name(record.colorProfileName);
        const noxcore::threads::RecursiveMutexLock lock(*Instance()->GetMutex(), "VideoImporterStream::GetSourceVideo");
        result = Instance()->CallImportModule(kImpSelGetSourceVideo, &record);
    }
    // The delivered handle is the host's from now on, whatever the answer.
    const CPixGuard delivered(reinterpret_cast<VF::CPixHand>(request.mDelivered));
    // Checked only after the guard has taken the handle, so that a frame delivered along with an
    // error is still disposed.
    if (noxcore::Failed(result))
        return result;
    FrameRef frame = VF::GetVideoFrameFromCPix(delivered.Get());
    // A plug-in may report success and deliver no picture; that is answered as a frame not found.
    if (!frame)
        return kResultFrameNotCached;
    FinishDeliveredFrame(frame);
    outFrame = std::move(frame);
    return kResultImporterSuccess;
}

// Brings a frame from the plug-in or the asynchronous reader to the stream's alpha, field type and
// aspect ratio. The reference may point to another frame afterwards, so callers must go on with
// ioFrame and not with an earlier copy of the reference.
void VideoImporterStream::FinishDeliveredFrame(FrameRef& ioFrame)
{
    FixUpAlpha(ioFrame);
    ComputeAlphaBounds(ioFrame);
    noxmediatypes::PixelAspectRatio streamRatio;
    GetPixelAspectRatio(streamRatio);
    MF::VideoFrameRect streamRect;
    GetFrameRect(streamRect);
    // A frame smaller than the stream may have been reduced differently in width and height; the
    // ratio is worked out from both rectangles so that the picture keeps its shape.
    const noxmediatypes::PixelAspectRatio ratio =
        MF::AdjustPixelAspectRatioForNonUniformDownsample(streamRatio, streamRect, ioFrame->GetBounds());
    if (ioFrame->GetFieldType() != GetFieldType() || !(ioFrame->GetPixelAspectRatio() == ratio))
    {
        // Making the frame writeable may mean a copy, so it is done only on a mismatch, and both
        // values are then set together.
        ioFrame = VF::MakeWriteableVideoFrame(ioFrame, noxmediatypes::kRenderQuality_High);
        ioFrame->SetFieldType(GetFieldType());
        ioFrame->SetPixelAspectRatio(ratio);
    }
    // Delivered frames carry the name of the plug-in that made them.
    if (DogEarsEnabled() && !ioFrame->IsReadOnly())
        ioFrame->SetDogEarText(mModuleDisplayName);
}

// Gives a frame the stream's alpha type, inverts its alpha if the stream's is inverted, and makes
// it opaque if the stream has none. Frames without alpha and frames in a custom format are left as
// they are. A frame that needs work is made writeable first, which may replace the caller's
// reference.
void VideoImporterStream::FixUpAlpha(FrameRef& ioFrame)
{
    if (!ioFrame)
        throw ZEP::NullInterfaceException();
    if (IsCustomCode(ioFrame->GetPixelFormat()) || !ioFrame->HasAlpha())
        return;
    // The mark on the frame prevents a second inversion, which would restore the original alpha.
    const bool invert = GetFrameAlphaInverted() && !ioFrame->IsAlphaInversionApplied();
    // A frame of the stream's alpha type has it already. For a stream without alpha the type tells only of a
    // read-only frame that its alpha was made opaque: a writeable one may have been painted again since, as a
    // destination keeps the type of its earlier picture. Such a frame (one that a plug-in kept in the cache on its
    // way here, most often) goes on as it is, neither copied nor painted again.
    const bool hasStreamAlpha = ioFrame->GetAlphaType() == mFrameAlphaType &&
                                (mFrameAlphaType != noxmediatypes::kAlphaChannel_None || ioFrame->IsReadOnly());
    if (hasStreamAlpha && !invert)
        return;
    ioFrame = VF::MakeWriteableVideoFrame(ioFrame, noxmediatypes::kRenderQuality_High);
    ioFrame->SetAlphaType(mFrameAlphaType);
    // The inversion is applied once to a picture, however many frames and roads it passes.
    if (invert)
    {
        Manipulators::InvertAlpha(ioFrame);
        ioFrame->SetAlphaInversionApplied(true);
    }
    // Comes after the inversion on purpose: inverting an alpha that was already made opaque would
    // leave the picture fully transparent.
    if (mFrameAlphaType == noxmediatypes::kAlphaChannel_None)
        Manipulators::OpaqueAlpha(ioFrame);
}

// Sets the alpha bounds to the whole frame, or to measured bounds for a still with straight alpha.
// Motion video is not measured, which spares a scan of the pixels for each frame.
void VideoImporterStream::ComputeAlphaBounds(FrameRef& ioFrame)
{
    const MF::VideoFrameRect bounds = ioFrame->GetBounds();
    // Starts as the full frame, so this value stands if GetAlphaBounds leaves it unset.
    MF::VideoFrameRect current = bounds;
    ioFrame->GetAlphaBounds(current);
    MF::VideoFrameRect target = bounds;
    std::uint32_t durationType = 0;
    GetDurationType(durationType);
    // Both the stream and the frame must have straight alpha. Measuring is worth its cost only
    // while the recorded bounds are invalid or merely the full frame.
    if (durationType == kVideoDurationType_Still && mFrameAlphaType == noxmediatypes::kAlphaChannel_Straight &&
        ioFrame->GetAlphaType() == noxmediatypes::kAlphaChannel_Straight && ioFrame->HasAlpha() &&
        (current == MF::kVideoFrameRect_Invalid || current == bounds))
        target = Manipulators::CalculateAlphaBounds(ioFrame);
    // Returning here when nothing changes avoids making a read-only frame writeable for no gain.
    if (current == target)
        return;
    ioFrame = VF::MakeWriteableVideoFrame(ioFrame, noxmediatypes::kRenderQuality_High);
    ioFrame->SetAlphaBounds(target);
}

// Numbered stills

ZEP::InterfaceRef<BE::IVideoSource> VideoImporterStream::OpenStillSource(const UTF16String& inPath)
{
    const auto factory = ZEP::CreateClassInstanceRef<IMediaInfoFactory>(kImporterFactoryClassID);
    if (!factory)
        return {};
    ParamRect bounds;
    bounds.mRight = mTargetFrameSize.right;
    bounds.mBottom = mTargetFrameSize.bottom;
    bool oneGroup = false;
    ZEP::InterfaceRef<BE::IMediaInfo> media;
    MF::BinaryData settings;
    BE::DependencyMap information;
    // The stream's own target size, rates and aspect ratio are passed on, so that a still is
    // opened under the same terms as the stream it belongs to. The settings and dependencies that
    // come back are dropped.
    if (noxcore::Failed(factory->CreateMediaInfo(inPath, mTargetVideoFrameRate, mTargetAudioFrameRate, bounds,
                                                 mTargetPixelAspectRatio, false, oneGroup, media, settings, information,
                                                 true, false)) ||
        !media)
        return {};
    return ZEP::InterfaceRef<BE::IVideoSource>(media->GetStreams(MF::kMediaType_Video, mStreamIndex));
}

// Reads a still into a given frame: it asks the overload below for a picture in the destination's
// format, then copies that picture over.
noxcore::Result VideoImporterStream::GetNumberedStillsVideo(const TickTime& inTime, const MF::BinaryData& inSettings,
                                                            const FrameRef& inDestination,
                                                            noxmediatypes::RenderQuality inQuality)
{
    const noxcore::threads::RecursiveMutexLock lock(*Instance()->GetMutex(),
                                                    "VideoImporterStream::GetNumberedStillsVideo");
    noxmediatypes::FrameRate rate;
    GetFrameRate(rate);
    // The field type is left open, while the rest of the format is taken from the destination.
    const BE::FrameFormat format{.mPixelFormat = inDestination->GetPixelFormat(),
                                 .mFrameRect = inDestination->GetBounds(),
                                 .mPixelAspectRatio = inDestination->GetPixelAspectRatio(),
                                 .mFieldType = noxmediatypes::kFieldType_Unspecified,
                                 .mRenderQuality = inQuality};
    FrameRef still;
    const std::int32_t frame = TickTime::ToFrame32(ClampTime(inTime, noxmediatypes::kPixelFormat_Any), rate);
    const noxcore::Result result =
        GetNumberedStillsVideo(frame, format, inSettings, noxmediatypes::ColorProfile(), false, still);
    if (noxcore::Failed(result))
        return result;
    // No test for null is needed, because the overload returns success only after it has set the
    // frame.
    return Manipulators::CopyFrame(still, inDestination, inQuality);
}

// Walks back from the asked frame until a still can be read. With 5 stills, frame 7 starts at
// index 4; if that file is absent, 3 is tried, then 2. A negative frame or a stream without stills
// never enters the loop and is answered as not found.
noxcore::Result VideoImporterStream::GetNumberedStillsVideo(std::int32_t inFrame, const BE::FrameFormat& inFormat,
                                                            const MF::BinaryData& inSettings,
                                                            const noxmediatypes::ColorProfile& inProfile,
                                                            bool inCachedOnly, FrameRef& outFrame)
{
    // A missing or unreadable still shows the nearest earlier one; the first still is this stream's own file.
    for (std::int32_t frame = std::min(inFrame, mNumberOfStills - 1); frame >= 0; --frame)
    {
        UTF16String path;
        // A still without a name or a file is passed over, which is how a gap in the numbering
        // shows the picture before it.
        if (!GetStillFileName(frame, path) || !ZEP::PathUtils::ExistsOnDisk(path))
            continue;
        // Each still is a source of its own with one picture, so it is read at time zero whatever
        // its number in the sequence.
        if (const ZEP::InterfaceRef<BE::IVideoSource> source = OpenStillSource(path))
        {
            FrameRef still;
            const noxcore::Result result =
                source->GetSourceVideo(noxmediatypes::kTime_Zero, inFormat, inSettings, inProfile, inCachedOnly, still);
            if (noxcore::Succeeded(result) && still)
            {
                outFrame = std::move(still);
                return result;
            }
            // An importer that opened the file but could not read it settles the matter for this
            // still: the search moves to the earlier one without trying the static image loader.
            continue;
        }
        // The static image loader is not used for the first still, and nothing earlier is left to
        // show, so the search ends here.
        if (frame == 0)
            break;
        if (FrameRef image = StaticImageFactory::LoadImage(path, kStaticImageBits, inFormat.mFrameRect.Width(),
                                                           inFormat.mFrameRect.Height(), inFormat.mPixelFormat,
                                                           inFormat.mPixelAspectRatio, inFormat.mRenderQuality, false))
        {
            outFrame = std::move(image);
            return kResultImporterSuccess;
        }
    }
    return kResultFrameNotCached;
}

// Roll/crawl titles

noxcore::Result VideoImporterStream::GetRollCrawlInfo(BE::RollCrawlInfo& outInfo)
{
    if (!IsRollCrawl())
        return kResultPluginError;
    const ImporterInstanceUnquieter period(Instance());
    ImporterRollCrawlInfoRecord record{.privateData = Instance()->GetPrivateData()};
    // The reference keeps the module loaded in memory terms for the length of the call; a missing
    // module throws instead of returning an error.
    const ZEP::InterfaceRef<IPluginModule> module = Instance()->GetModule();
    if (!module)
        throw ZEP::NullInterfaceException();
    if (module->CallImportModuleInstance(kImpSelGetRollCrawlInfo, &record, nullptr) != kImpErrNone)
        return kResultPluginError;
    // Copied only after the plug-in has answered without error, so outInfo is unchanged on
    // failure. A kind other than crawl counts as a roll.
    outInfo = BE::RollCrawlInfo{.mIsCrawl = record.kind == kImpRollCrawlCrawl,
                                .mPageWidth = record.pageWidth,
                                .mPageHeight = record.pageHeight,
                                .mPreRollFrames = record.preRollFrames,
                                .mPostRollFrames = record.postRollFrames};
    return kResultImporterSuccess;
}

// Has the plug-in paint one part of a title's page straight into the destination's memory. The
// bounds describe the destination, while inPageLeft and inPageTop say where on the page that part
// begins.
noxcore::Result VideoImporterStream::GetRollCrawlPage(const FrameRef& inDestination, std::int32_t inPageLeft,
                                                      std::int32_t inPageTop)
{
    if (!inDestination)
        throw ZEP::NullInterfaceException();
    const ZEP::InterfaceRef<VF::IVideoFramePlanes> planes(inDestination);
    // The plug-in writes through a bare address, past the frame's own protection, so a read-only
    // frame has to be refused here, as does one that gives no access to its planes.
    if (!planes || inDestination->IsReadOnly())
        return kResultPluginError;
    const ImporterInstanceUnquieter period(Instance());
    const MF::VideoFrameRect bounds = inDestination->GetBounds();
    // Only plane 0 is passed, with the bytes per row the plug-in needs to step from line to line.
    // The address is valid while the frame lives, which the caller's reference must ensure until
    // the call returns.
    ImporterRollCrawlPageRecord record{.privateData = Instance()->GetPrivateData(),
                                       .pixels = planes->GetPlaneAddress(0),
                                       .rowBytes = static_cast<std::int32_t>(planes->GetRowBytes(0)),
                                       .pixelFormat = VF::BEToSDKPixelFormat(inDestination->GetPixelFormat()),
                                       .left = bounds.left,
                                       .top = bounds.top,
                                       .right = bounds.right,
                                       .bottom = bounds.bottom,
                                       .pageLeft = inPageLeft,
                                       .pageTop = inPageTop};
    const ZEP::InterfaceRef<IPluginModule> module = Instance()->GetModule();
    if (!module)
        throw ZEP::NullInterfaceException();
    if (module->CallImportModuleInstance(kImpSelGetRollCrawlFrame, &record, nullptr) != kImpErrNone)
        return kResultPluginError;
    return kResultImporterSuccess;
}
} // namespace ML
