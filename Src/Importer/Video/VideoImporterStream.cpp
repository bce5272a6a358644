// The video stream object: set-up from the plug-in's file information and the answers of a video source.
#include "ML/Inc/Importer/VideoImporterStream.h"

#include "Core/Text.h"
#include "Foundation/Exceptions.h"
#include "Foundation/PathUtils.h"
#include "ML/Inc/Importer/ImporterModule.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "PluginSupport/PluginConversions.h"
#include "PluginSupport/SDKString.h"
#include "VideoFrame/CPix.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace ML
{
using noxmediatypes::FrameRate;
using noxmediatypes::TickTime;

namespace
{
/// The smallest frame that the back end treats as a large movie.
constexpr std::int32_t kLargeMovieMinimumWidth = 640;
// Both limits are inclusive and both must be met: 640 by 480 qualifies, 720 by 479 does not.
constexpr std::int32_t kLargeMovieMinimumHeight = 480;
/// An alpha kind that older plug-ins send for an alpha channel to be ignored.
constexpr std::uint8_t kAlphaKindIgnoreAlternate = 7;

/// The packed matte colour of the record's three components.
std::uint32_t PackMatteColor(std::uint8_t inRed, std::uint8_t inGreen, std::uint8_t inBlue)
{
    // Red takes the lowest byte and the top byte stays zero, so 0x10, 0x20, 0x30 pack to
    // 0x00302010. The casts come before the shifts to keep the arithmetic unsigned.
    return static_cast<std::uint32_t>(inRed) | static_cast<std::uint32_t>(inGreen) << 8 |
           static_cast<std::uint32_t>(inBlue) << 16;
}
} // namespace

// A value outside the three known ones becomes Unknown instead of an error. Init relies on this:
// it settles an unknown still as progressive and marks any other unknown stream as uncertain.
noxmediatypes::FieldType SDKToBEFieldType(std::int8_t inFieldType)
{
    switch (inFieldType)
    {
    case kImpFieldTypeProgressive:
        return noxmediatypes::kFieldType_Progressive;
    case kImpFieldTypeUpperFirst:
        return noxmediatypes::kFieldType_UpperFirst;
    case kImpFieldTypeLowerFirst:
        return noxmediatypes::kFieldType_LowerFirst;
    default:
        return noxmediatypes::kFieldType_Unknown;
    }
}

VideoImporterStream::VideoImporterStream() = default;
VideoImporterStream::~VideoImporterStream() = default;

// The order of the steps matters. The instance and still count come first, the duration type is
// derived from the count, SetRateAndLength reads the duration type, and the pulldown test reads
// the resulting rate. The format and profile lists come after the instance because they call the
// plug-in through it. The record is not const because its codec description is taken out and
// released.
noxcore::Result VideoImporterStream::Init(imFileInfoRec8& ioInfo, const VideoStreamSetup& inSetup)
{
    // Negative sizes are refused before any member changes; zero is let through.
    if (ioInfo.width < 0 || ioInfo.height < 0)
        return kResultBadHeader;

    SetImporterInstance(inSetup.mInstance, inSetup.mStillSequence, inSetup.mNumberOfStills);
    mTargetVideoFrameRate = inSetup.mTargetVideoFrameRate;
    mTargetAudioFrameRate = inSetup.mTargetAudioFrameRate;
    mTargetFrameSize = {inSetup.mTargetFrameSize.mLeft, inSetup.mTargetFrameSize.mTop, inSetup.mTargetFrameSize.mRight,
                        inSetup.mTargetFrameSize.mBottom};
    mTargetPixelAspectRatio = inSetup.mTargetPixelAspectRatio;
    mStreamIndex = inSetup.mStreamIndex;

    mFrameRect = {0, 0, ioInfo.width, ioInfo.height};
    mFieldType = SDKToBEFieldType(ioInfo.fieldType);
    // This runs before the uncertainty flags are set, so a still settled here is not marked
    // uncertain merely because its field type was missing.
    if (mFieldType == noxmediatypes::kFieldType_Unknown && ioInfo.isStill != 0)
        mFieldType = noxmediatypes::kFieldType_Progressive;
    mPixelAspectRatio = inSetup.mPixelAspectRatio;

    // A numbered-still stream is an ordinary clip, whatever the record says of its first file.
    const bool oneFile = mNumberOfStills <= 1;
    // A single file flagged as a still becomes Still, and a single file whose length is not fixed
    // becomes Open. Everything else is Fixed, including a sequence of two or more stills.
    if (oneFile && ioInfo.isStill != 0)
        mDurationType = kVideoDurationType_Still;
    else if (oneFile && ioInfo.durationKind != kImpDurationFixed)
        mDurationType = MF::kDurationType_Open;
    else
        mDurationType = MF::kDurationType_Fixed;

    mVideoSampleSize = static_cast<std::uint32_t>(ioInfo.vidSampleSize);
    mIsRollCrawl = ioInfo.isRollCrawl != 0;
    mFrameVidSubType = ioInfo.subType;
    mFrameAlphaInverted = ioInfo.alphaInverted != 0;
    mCanMatrixTransform = ioInfo.canTransform != 0;
    SetAlpha(ioInfo);
    SetRateAndLength(ioInfo);

    // Pulldown is accepted only at the NTSC video rate, so this must follow SetRateAndLength. A
    // single still has the zero rate and therefore drops the flag.
    mHasPulldown = ioInfo.hasPulldown != 0 && mFrameRate == noxmediatypes::kFrameRate_VideoNTSC;
    if (mHasPulldown)
        mPulldownCadence = static_cast<std::int32_t>(ioInfo.pulldownCadence);
    mSupportsAsync = ioInfo.supportsAsyncIO != 0;
    mSupportsGetSourceVideo = ioInfo.supportsGetSourceVideo != 0;
    mPixelAspectRatioUncertain = (ioInfo.uncertainty & kImpUncertainPixelAspect) != 0;
    // The field type is uncertain either because none is known or because the plug-in says so,
    // even when it named one.
    mFieldTypeUncertain =
        mFieldType == noxmediatypes::kFieldType_Unknown || (ioInfo.uncertainty & kImpUncertainFieldType) != 0;
    mFrameAlphaInfoUncertain = (ioInfo.uncertainty & kImpUncertainAlpha) != 0;
    mColorProfileIsUncertain = (ioInfo.uncertainty & kImpUncertainColorProfile) != 0;

    EnumPixelFormatSupport(inSetup.mSettings);
    if (ioInfo.hasFixedColorProfiles == kImpHasFixedColorProfiles)
        EnumFixedColorProfiles();
    // The description is released as it is read. Without one, mCodecDescription is not assigned
    // here and GetCodecDescription falls back to the module's subtype names.
    if (const auto description = SDKString::FindAndDeallocate(&ioInfo.codecDescription))
        mCodecDescription = noxcore::utility::UTF8to16(*description);
    return kResultImporterSuccess;
}

void VideoImporterStream::SetAlpha(const imFileInfoRec8& inInfo)
{
    // Cleared first, so that straight, ignored and missing alpha report a matte colour of zero;
    // only the premultiplied kinds set it.
    mFrameAlphaMatteColor = 0;
    switch (inInfo.alphaType)
    {
    case kImpAlphaStraight:
        mFrameAlphaType = noxmediatypes::kAlphaChannel_Straight;
        break;
    case kImpAlphaPremultipliedBlack:
        mFrameAlphaType = noxmediatypes::kAlphaChannel_Premultiplied;
        mFrameAlphaMatteColor = kBlackMatteColor;
        break;
    case kImpAlphaPremultipliedWhite:
        mFrameAlphaType = noxmediatypes::kAlphaChannel_Premultiplied;
        mFrameAlphaMatteColor = kWhiteMatteColor;
        break;
    // The three premultiplied kinds share one alpha type and differ only in the matte: black,
    // white, or the record's own colour.
    case kImpAlphaPremultipliedMatte:
        mFrameAlphaType = noxmediatypes::kAlphaChannel_Premultiplied;
        mFrameAlphaMatteColor = PackMatteColor(inInfo.matteRed, inInfo.matteGreen, inInfo.matteBlue);
        break;
    case kImpAlphaIgnore:
    case kAlphaKindIgnoreAlternate:
        mFrameAlphaType = noxmediatypes::kAlphaChannel_Ignore;
        break;
    // A kind that is not listed is treated as no alpha channel, not as an error.
    default:
        mFrameAlphaType = noxmediatypes::kAlphaChannel_None;
        break;
    }
}

// Takes one of three paths: numbered stills, a single still, or an ordinary clip. It needs
// mNumberOfStills and mDurationType to be set already, and only the last path reads the poster
// frame.
void VideoImporterStream::SetRateAndLength(const imFileInfoRec8& inInfo)
{
    // The sequence's length comes from its file count and the target rate, not from the record: 48
    // stills at 24 frames a second last two seconds.
    if (mNumberOfStills > 1)
    {
        mFrameRate = mTargetVideoFrameRate;
        mDuration = TickTime::FromFrames(mNumberOfStills, mFrameRate);
        return;
    }
    // One picture has no rate of its own and is given the open length. ClampTime answers 0 for
    // such a stream before it looks at the rate.
    if (mDurationType == kVideoDurationType_Still)
    {
        mFrameRate = noxmediatypes::kFrameRate_Zero;
        mDuration = kOpenVideoDurationTicks;
        return;
    }
    // A scale or sample size that is not positive gives no rate, and the sample size is never divided by then.
    mFrameRate = ConvertTDBToFrameRate(TDB_TimeRecord{0, inInfo.vidScale, inInfo.vidSampleSize});
    // The record's duration is in units of the scale, so dividing by the sample size gives frames:
    // 300300 with a sample size of 1001 is 300 frames. The division drops a partial last frame,
    // and the positive check also prevents a division by zero.
    if (inInfo.durationKind == kImpDurationUnknown)
        mDuration = kOpenVideoDurationTicks;
    else if (inInfo.vidSampleSize > 0 && inInfo.vidDuration > 0)
        mDuration = TickTime::FromFrames(inInfo.vidDuration / inInfo.vidSampleSize, mFrameRate);
    else
        mDuration = noxmediatypes::kTime_Zero;
    // Zero leaves mPosterFrameTime as it was.
    if (inInfo.posterFrame != 0)
        mPosterFrameTime = TickTime::FromFrames(inInfo.posterFrame, mFrameRate);
}

// Both null checks come before the first assignment, so an instance that is null or has no module
// throws without replacing the one already held.
void VideoImporterStream::SetImporterInstance(ZEP::InterfaceRef<IImporterInstance> inInstance,
                                              boost::shared_ptr<MF::StillSequence> inStillSequence,
                                              std::int32_t inNumberOfStills)
{
    if (!inInstance)
        throw ZEP::NullInterfaceException();
    const ZEP::InterfaceRef<IMediaModule> module(inInstance->GetModule());
    if (!module)
        throw ZEP::NullInterfaceException();
    // The module reference was taken above because inInstance may not be used after this move.
    mImporterInstance = std::move(inInstance);
    mModuleDisplayName = noxcore::utility::UTF16to8(module->GetDisplayName());
    mStillSequence = std::move(inStillSequence);
    mNumberOfStills = inNumberOfStills;
}

void VideoImporterStream::SetContentStateID(const noxcore::utility::Guid& inContentState,
                                            const noxcore::utility::Guid& inFrameCacheID)
{
    mContentStateID = inContentState;
    mFrameCacheID = inFrameCacheID;
}

void VideoImporterStream::SetFieldType(noxmediatypes::FieldType inFieldType)
{
    mFieldType = inFieldType;
}

// The count is raised first because Adopt takes over a reference that is already counted; the
// returned reference gives it back when it goes.
ZEP::InterfaceRef<VideoImporterStream> VideoImporterStream::GetRef()
{
    AddRef();
    return ZEP::InterfaceRef<VideoImporterStream>::Adopt(this);
}

void VideoImporterStream::GetStreamFrameRate(FrameRate& outRate)
{
    outRate = mFrameRate;
}

// The reference returned is to the member itself and is not null. Calling this before
// SetImporterInstance has succeeded throws, which spares callers their own null check.
ZEP::InterfaceRef<IImporterInstance>& VideoImporterStream::Instance()
{
    if (!mImporterInstance)
        throw ZEP::NullInterfaceException();
    return mImporterInstance;
}

ZEP::InterfaceRef<IMediaModule> VideoImporterStream::MediaModule()
{
    ZEP::InterfaceRef<IMediaModule> module(Instance()->GetModule());
    if (!module)
        throw ZEP::NullInterfaceException();
    return module;
}

// Limits a request to the start of the last frame. TimeToFrame, the still-name look-up and the
// asynchronous calls all go through it, so they agree on the time that a request means.
TickTime VideoImporterStream::ClampTime(const TickTime& inTime, const noxmediatypes::PixelFormat& inFormat)
{
    if (mDurationType == kVideoDurationType_Still && mNumberOfStills < 2)
        return noxmediatypes::kTime_Zero;
    FrameRate rate;
    GetFrameRate(rate);
    const VF::CfPixelFormat code = VF::BEToSDKPixelFormat(inFormat);
    // Without a rate there is no last frame to compute, and the two timed compressed formats keep
    // the exact time asked for.
    if (rate.IsZero() || code == kSDKPixelFormat_TimedCompressed0 || code == kSDKPixelFormat_TimedCompressed2)
        return inTime;
    // A negative time is handed on unchanged and is not raised to 0.
    if (inTime < noxmediatypes::kTime_Zero)
        return inTime;
    TickTime duration;
    GetDuration(duration);
    // A stream shorter than one frame has no last frame to clamp to: its only time is 0.
    const std::int64_t count = TickTime::ToFrame64(duration, rate);
    if (count < 1)
        return noxmediatypes::kTime_Zero;
    // With 100 frames at 25 a second, the last frame starts at 3.96 s. A request for 5 s becomes
    // 3.96 s, while 2.5 s stays as it is. Times within range are not rounded to a frame start.
    return std::min(inTime, TickTime::FromFrames(count - 1, rate));
}

// A continuous-time module has its frames counted at the fixed kFrameRate_Video1000 rate, not at
// the stream's own, so the same time can give a different number from one module to another.
std::int32_t VideoImporterStream::TimeToFrame(const TickTime& inTime, const noxmediatypes::PixelFormat& inFormat)
{
    const TickTime clamped = ClampTime(inTime, inFormat);
    return TickTime::ToFrame32(clamped, IsContinuousTime() ? noxmediatypes::kFrameRate_Video1000 : mFrameRate);
}

bool VideoImporterStream::GetStillFileName(std::int32_t inFrame, UTF16String& outPath)
{
    if (!mStillSequence)
        return false;
    // A frame past the end repeats the last still: with 10 stills, frame 12 asks for index 9.
    return mStillSequence->GenerateNthFileName(std::min(inFrame, mNumberOfStills - 1), outPath);
}

// The time is clamped as for a frame read, then turned into an index at the stream's rate for the
// overload above.
bool VideoImporterStream::GetStillFileName(const TickTime& inTime, UTF16String& outPath)
{
    FrameRate rate;
    GetFrameRate(rate);
    return GetStillFileName(TickTime::ToFrame32(ClampTime(inTime, noxmediatypes::kPixelFormat_Any), rate), outPath);
}

// MF::ISource

void VideoImporterStream::GetDuration(TickTime& outDuration)
{
    outDuration = mDuration;
}

void VideoImporterStream::GetDurationType(std::uint32_t& outDurationType)
{
    outDurationType = mDurationType;
}

// BE::IVideoSource

void VideoImporterStream::GetFrameRate(FrameRate& outRate)
{
    outRate = mFrameRate;
}

void VideoImporterStream::GetFrameRect(MF::VideoFrameRect& outRect)
{
    outRect = mFrameRect;
}

void VideoImporterStream::GetPixelAspectRatio(noxmediatypes::PixelAspectRatio& outRatio)
{
    outRatio = mPixelAspectRatio;
}

bool VideoImporterStream::IsPixelAspectRatioUncertain()
{
    return mPixelAspectRatioUncertain;
}

noxmediatypes::FieldType VideoImporterStream::GetFieldType()
{
    return mFieldType;
}

noxmediatypes::FieldType VideoImporterStream::GetNativeFieldType()
{
    return GetFieldType();
}

bool VideoImporterStream::IsFieldTypeUncertain()
{
    return mFieldTypeUncertain;
}

noxmediatypes::AlphaChannel VideoImporterStream::GetFrameAlphaType()
{
    return mFrameAlphaType;
}

bool VideoImporterStream::GetFrameAlphaInverted()
{
    return mFrameAlphaInverted;
}

// This follows from the alpha type alone, so it holds for both alpha kinds that SetAlpha maps to
// Ignore.
bool VideoImporterStream::GetFrameAlphaIgnored()
{
    return mFrameAlphaType == noxmediatypes::kAlphaChannel_Ignore;
}

std::uint32_t VideoImporterStream::GetFrameAlphaMatteColor()
{
    return mFrameAlphaMatteColor;
}

bool VideoImporterStream::IsAlphaInfoUncertain()
{
    return mFrameAlphaInfoUncertain;
}

// Appends to the caller's list without clearing it and keeps the plug-in's order. The filter drops
// custom formats and does not ask for standard ones, so a format that is neither is listed here
// too.
void VideoImporterStream::GetSupportedPixelFormats(std::vector<noxmediatypes::PixelFormat>& ioFormats)
{
    std::copy_if(mPixelTypes.begin(), mPixelTypes.end(), std::back_inserter(ioFormats),
                 [](const noxmediatypes::PixelFormat& inFormat) { return !VF::IsCustomBEPixelFormat(inFormat); });
}

// The counterpart of GetSupportedPixelFormats: it appends whatever is not standard. A format that
// is neither standard nor custom appears in both lists.
void VideoImporterStream::GetSupportedCustomPixelFormats(std::vector<noxmediatypes::PixelFormat>& ioFormats)
{
    std::copy_if(mPixelTypes.begin(), mPixelTypes.end(), std::back_inserter(ioFormats),
                 [](const noxmediatypes::PixelFormat& inFormat) { return !VF::IsStandardBEPixelFormat(inFormat); });
}

bool VideoImporterStream::IsNumberedStills()
{
    return mNumberOfStills > 1;
}

std::uint32_t VideoImporterStream::GetFrameVidSubType()
{
    return mFrameVidSubType;
}

// The plug-in's own text wins. Otherwise the module's file types are searched for the instance's
// file type and, within it, for the stream's subtype code.
void VideoImporterStream::GetCodecDescription(UTF16String& outDescription)
{
    if (!mCodecDescription.empty())
    {
        outDescription = mCodecDescription;
        return;
    }
    const ZEP::InterfaceRef<IMediaModule> module = MediaModule();
    const std::uint32_t fileType = Instance()->GetFileType();
    FileDescList fileTypes;
    module->GetSupportedFileTypes(fileTypes);
    for (const FileDesc& desc : fileTypes)
    {
        // The search goes on after a matching type without the subtype, so a type may be listed in
        // several entries.
        if (desc.mFileType != fileType)
            continue;
        for (const FileSubtype& subtype : desc.mSubtypes)
        {
            if (subtype.mCode == mFrameVidSubType)
            {
                outDescription = subtype.mName;
                return;
            }
        }
    }
    // Clearing keeps an earlier text in the caller's string from passing for an answer.
    outDescription.clear();
}

// The capability is read from the module on each call and not stored in the stream. An instance
// whose module does not yield an ImporterModule throws.
bool VideoImporterStream::IsContinuousTime()
{
    const ZEP::InterfaceRef<ImporterModule> module(Instance()->GetModule());
    if (!module)
        throw ZEP::NullInterfaceException();
    return module->GetCapabilities().canDoContinuousTime != 0;
}

bool VideoImporterStream::CanMatrixTransform()
{
    return mCanMatrixTransform;
}

// Size alone is not enough: modules without a file, single stills, streams of open length and
// continuous-time modules answer false whatever their frame size.
bool VideoImporterStream::IsLargeMovieStream()
{
    if (MediaModule()->IsNoFile())
        return false;
    std::uint32_t durationType = 0;
    GetDurationType(durationType);
    if (durationType != MF::kDurationType_Fixed || IsContinuousTime())
        return false;
    return mFrameRect.Width() >= kLargeMovieMinimumWidth && mFrameRect.Height() >= kLargeMovieMinimumHeight;
}

bool VideoImporterStream::CanRemovePulldown()
{
    std::uint32_t durationType = 0;
    GetDurationType(durationType);
    return mHasPulldown && durationType != kVideoDurationType_Still;
}

// Init writes the cadence only when it accepts the pulldown flag, so read it together with
// CanRemovePulldown.
std::int32_t VideoImporterStream::GetPulldownCadence()
{
    return mPulldownCadence;
}

void VideoImporterStream::GetPosterFrameTime(TickTime& outTime)
{
    outTime = mPosterFrameTime;
}

bool VideoImporterStream::SupportsGetSourceVideo()
{
    return mSupportsGetSourceVideo;
}

noxcore::utility::Guid VideoImporterStream::GetContentStateID()
{
    return mContentStateID;
}

bool VideoImporterStream::HasFixedColorProfiles()
{
    return !mFixedColorProfiles.empty();
}

void VideoImporterStream::GetFixedColorProfiles(std::vector<noxmediatypes::ColorProfile>& outProfiles)
{
    outProfiles = mFixedColorProfiles;
}

bool VideoImporterStream::ColorProfileIsUncertain()
{
    return mColorProfileIsUncertain;
}

// The period is returned as a shared_ptr<void>, which still destroys it as its real type. The
// caller keeps the pointer for as long as the source must stay usable, and dropping the last copy
// ends the period.
void VideoImporterStream::CreateSourceUnquieter(std::shared_ptr<void>& outUnquieter, bool inFailIfQuiet,
                                                bool inDoNotWait, bool& outHandled)
{
    // Handled is reported even when the period fails to begin; the caller learns of that from an
    // empty outUnquieter.
    outHandled = true;
    auto period = std::make_shared<ImporterInstanceUnquieter>(Instance(), false, inFailIfQuiet, inDoNotWait);
    // A period that did not begin ends nothing when it goes.
    if (noxcore::Succeeded(period->GetResult()))
        outUnquieter = std::move(period);
    else
        outUnquieter.reset();
}

bool VideoImporterStream::IsRollCrawl()
{
    return mIsRollCrawl;
}

bool VideoImporterStream::SupportsAsyncIO()
{
    return mSupportsAsync;
}
} // namespace ML
