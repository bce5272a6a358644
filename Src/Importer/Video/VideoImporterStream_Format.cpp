// The frame format in which the plug-in delivers a request: the lists the plug-in declares at set-up (pixel
// formats, preferred frame sizes, fixed colour profiles) and the choice for one request, remembered per request.
#include "ML/Inc/Importer/VideoImporterStream.h"

#include "Core/Contract.h"
#include "Foundation/Exceptions.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "MediaFramework/FrameGeometry.h"
#include "PluginSupport/FrameDescriptor.h"
#include "PluginSupport/SDKString.h"

#include <tuple>

namespace ML
{
using noxmediatypes::PixelFormat;

namespace
{
/// Guards the answers of SelectBestFrameFormat of every stream. Held only around a look-up or an insertion,
/// never across a plug-in call.
noxcore::threads::RecursiveMutex& BestFrameFormatsMutex()
{
    // A local static is built on first use, and the language makes that safe across threads. All
    // streams share this one lock, although each has its own map.
    static noxcore::threads::RecursiveMutex sMutex;
    return sMutex;
}

// Only a rectangle equal to the default one counts as empty; one without area at another position
// does not.
bool IsEmptyRect(const MF::VideoFrameRect& inRect)
{
    return inRect == MF::VideoFrameRect{};
}

bool IsHighQuality(noxmediatypes::RenderQuality inQuality)
{
    // Relies on the numeric order of the enumeration: Medium and everything above it count as
    // high.
    return static_cast<std::int32_t>(inQuality) >= static_cast<std::int32_t>(noxmediatypes::kRenderQuality_Medium);
}

/// The plug-in's own list calls go straight to the module and answer its own numbers.
std::int32_t CallModule(IImporterInstance& inInstance, std::int32_t inSelector, void* inParam1, void* inParam2)
{
    // The local reference keeps the module alive for the length of the call.
    const ZEP::InterfaceRef<IPluginModule> module = inInstance.GetModule();
    if (!module)
        throw ZEP::NullInterfaceException();
    return module->CallImportModuleInstance(inSelector, inParam1, inParam2);
}

// The index travels as the pointer's value, not as the address of a variable, so it must not be
// dereferenced.
void* IndexParameter(std::uint32_t inIndex)
{
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(inIndex));
}
} // namespace

// Orders the keys of the remembered answers by pixel format, frame size, pixel aspect ratio, field
// type and quality. Only the width and height of the rectangle count, so two requests that differ
// just in position share an entry. A new field that affects the plug-in's choice must be added
// here, or different requests would be taken for the same one.
bool VideoImporterStream::FrameFormatLess::operator()(const BE::FrameFormat& inLeft,
                                                      const BE::FrameFormat& inRight) const
{
    const auto key = [](const BE::FrameFormat& inFormat) {
        return std::make_tuple(inFormat.mPixelFormat.fourCC, inFormat.mPixelFormat.properties,
                               inFormat.mFrameRect.Width(), inFormat.mFrameRect.Height());
    };
    if (key(inLeft) != key(inRight))
        return key(inLeft) < key(inRight);
    const auto ratio = [](const BE::FrameFormat& inFormat) {
        return std::make_pair(inFormat.mPixelAspectRatio.GetNumerator(), inFormat.mPixelAspectRatio.GetDenominator());
    };
    // Equality is decided by the ratio type's own operator, and the numbers are compared only when
    // it finds a difference.
    if (!(inLeft.mPixelAspectRatio == inRight.mPixelAspectRatio))
        return ratio(inLeft) < ratio(inRight);
    return std::make_pair(static_cast<std::int32_t>(inLeft.mFieldType), inLeft.mRenderQuality) <
           std::make_pair(static_cast<std::int32_t>(inRight.mFieldType), inRight.mRenderQuality);
}

// Narrows a request to something the stream can deliver, then lets the plug-in confirm or replace
// it. Missing size, pixel format, frame size, aspect ratio and quality are settled in that order,
// because the later steps read the earlier results. The settled format is the key under which the
// answer is remembered, so the plug-in is asked only when no answer is stored.
noxcore::Result VideoImporterStream::SelectBestFrameFormat(const noxmediatypes::TickTime& /*inTime*/,
                                                           BE::FrameFormat& ioFormat, const MF::BinaryData& inSettings)
{
    // An empty rectangle means the stream's own size, and the ratio is replaced with it so that
    // the two belong together.
    if (IsEmptyRect(ioFormat.mFrameRect))
    {
        GetFrameRect(ioFormat.mFrameRect);
        GetPixelAspectRatio(ioFormat.mPixelAspectRatio);
    }

    const bool offered = std::find(mPixelTypes.begin(), mPixelTypes.end(), ioFormat.mPixelFormat) != mPixelTypes.end();
    // A format that the plug-in did not list is replaced by the nearest listed one. The second
    // search runs only when the first finds no candidate.
    if (ioFormat.mPixelFormat == noxmediatypes::kPixelFormat_Any || !offered)
    {
        const PixelFormat candidate = noxmediatypes::SelectNearestSourcePixelFormat(
            mPixelTypes, ioFormat.mPixelFormat.properties, ioFormat.mRenderQuality);
        ioFormat.mPixelFormat =
            candidate != noxmediatypes::kPixelFormat_Invalid
                ? candidate
                : noxmediatypes::SelectNearestPixelFormat({ioFormat.mPixelFormat}, noxmediatypes::kPixelFormat_Invalid,
                                                          mPixelTypes, ioFormat.mRenderQuality, false);
    }
    ImporterSelectFrameFormatRecord record{};
    // Taken after the pixel format is settled but before size, ratio, field type and quality
    // change, so the plug-in sees the request beside the stream's proposal in record.chosen.
    record.requested = BEFrameFormatToSDKClipFrameDescriptor(ioFormat);

    noxmediatypes::PixelAspectRatio streamRatio;
    GetPixelAspectRatio(streamRatio);
    MF::VideoFrameRect streamRect;
    GetFrameRect(streamRect);
    const noxmediatypes::PixelAspectRatio requestedRatio = ioFormat.mPixelAspectRatio;
    // Only two real ratios give a factor; a stream whose ratio is not known yet keeps the width.
    if (!(requestedRatio == streamRatio) && requestedRatio.IsValid() && streamRatio.IsValid())
    {
        // Restates the width in the stream's pixels. A width of 720 at a ratio of 10:11 on a
        // square-pixel stream gives 654.55, and with the half added it truncates to 655. The
        // height does not change.
        const double factor = requestedRatio.AsDouble() / streamRatio.AsDouble();
        // Half up, then truncated: what plug-ins were always given for such a request.
        const double width = ioFormat.mFrameRect.Width() * factor + 0.5;
        ioFormat.mFrameRect.right = ioFormat.mFrameRect.left + static_cast<std::int32_t>(width);
    }
    ioFormat.mFieldType = GetFieldType();

    // Compared after the width conversion, so a request in another pixel ratio can still turn out
    // to be the native size.
    const bool native = ioFormat.mFrameRect == streamRect;
    if (native || IsHighQuality(ioFormat.mRenderQuality))
        ioFormat.mFrameRect = streamRect;
    else
    {
        // Starts from the full frame and accepts a listed size that is smaller in one direction
        // and still as tall as the request. For a 1920 by 1080 stream and a height of 500, 960 by
        // 540 is taken and 480 by 270 is refused as too short.
        const auto listed = mPreferredFrameRects.find(ioFormat.mPixelFormat);
        MF::VideoFrameRect best = streamRect;
        if (listed != mPreferredFrameRects.end())
            for (const MF::VideoFrameRect& rect : listed->second)
                if ((rect.Width() < best.Width() || rect.Height() < best.Height()) &&
                    rect.Height() >= ioFormat.mFrameRect.Height())
                    best = rect;
        ioFormat.mFrameRect = best;
    }
    // A listed size may shrink width and height by different amounts, so the ratio is worked out
    // again from the stream's ratio and both rectangles.
    ioFormat.mPixelAspectRatio =
        MF::AdjustPixelAspectRatioForNonUniformDownsample(streamRatio, streamRect, ioFormat.mFrameRect);
    // Only High and Draft remain, and a full-size draft counts as High. Requests that lead to the
    // same frame therefore share one remembered answer.
    ioFormat.mRenderQuality = IsHighQuality(ioFormat.mRenderQuality) || ioFormat.mFrameRect == streamRect
                                  ? noxmediatypes::kRenderQuality_High
                                  : noxmediatypes::kRenderQuality_Draft;

    {
        const noxcore::threads::RecursiveMutexLock memo(BestFrameFormatsMutex());
        // The look-up needs the fully settled format, because that is what the insertion below
        // uses as its key. The stored result code is returned with the format, so a plug-in's
        // failure is remembered too.
        const auto found = mBestFrameFormats.find(ioFormat);
        if (found != mBestFrameFormats.end())
        {
            ioFormat = found->second.second;
            return found->second.first;
        }
    }

    // Copied because ioFormat may be overwritten with the plug-in's choice before the answer is
    // stored.
    const BE::FrameFormat key = ioFormat;
    record.chosen = BEFrameFormatToSDKClipFrameDescriptor(key);
    // A failure here returns without storing anything, so the next request tries again.
    const ImporterInstanceUnquieter period(Instance());
    if (noxcore::Failed(period.GetResult()))
        return period.GetResult();
    noxcore::Result result = 0;
    {
        // The instance's lock is held for the plug-in call only and is released before the memo
        // lock is taken again, so the two are not nested here.
        const noxcore::threads::RecursiveMutexLock lock(*Instance()->GetMutex(),
                                                        "VideoImporterStream::SelectBestFrameFormat");
        record.privateData = Instance()->GetPrivateData();
        record.settings = MF::BinaryData::GetData(inSettings);
        result = Instance()->CallImportModule(kImpSelSelectFrameFormat, &record);
    }
    // The plug-in's record is read back only on success. After any other answer ioFormat keeps the
    // stream's own proposal.
    if (noxcore::Succeeded(result))
        ioFormat = SDKClipFrameDescriptorToBEFrameFormat(record.chosen);
    else if (result == kResultUnsupported)
        result = 0; // the plug-in leaves the choice to the stream
    const noxcore::threads::RecursiveMutexLock memo(BestFrameFormatsMutex());
    // Two threads can both miss the look-up and both ask the plug-in, since no memo lock is held
    // meanwhile; the later answer then replaces the earlier one.
    mBestFrameFormats.insert_or_assign(key, std::make_pair(result, ioFormat));
    return result;
}

// Asks the plug-in for its pixel formats and then for the preferred frame sizes of each. Init
// calls it once the instance is set, and SelectBestFrameFormat works from both lists.
void VideoImporterStream::EnumPixelFormatSupport(const MF::BinaryData& inSettings)
{
    IImporterInstance& instance = *Instance();
    const ImporterInstanceUnquieter period(Instance());
    const noxcore::threads::RecursiveMutexLock lock(*instance.GetMutex(),
                                                    "VideoImporterStream::EnumPixelFormatSupport");
    const void* settings = MF::BinaryData::GetData(inSettings);

    mPixelTypes.clear();
    for (std::uint32_t index = 0;; ++index)
    {
        // The plug-in gives no count, so the index rises until it answers an error or leaves the
        // format at the bad value. Presetting that value also ends the loop for a plug-in that
        // reports success but writes nothing.
        ImporterPixelFormatRecord record{
            .privateData = instance.GetPrivateData(), .pixelFormat = kImpPixelFormatBad, .settings = settings};
        if (CallModule(instance, kImpSelPixelFormatByIndex, IndexParameter(index), &record) != kImpErrNone ||
            record.pixelFormat == kImpPixelFormatBad)
            break;
        mPixelTypes.push_back(VF::SDKToBEPixelFormat(record.pixelFormat));
    }
    // Keeps the list from being empty, so that format selection has at least one candidate.
    if (mPixelTypes.empty())
        mPixelTypes.push_back(MF::kPixelFormat_BGRA_4444_8u);

    mPreferredFrameRects.clear();
    for (const PixelFormat& format : mPixelTypes)
    {
        std::vector<MF::VideoFrameRect> rects;
        for (;;)
        {
            // The index is the number of sizes collected so far, so each pass asks for the next
            // one with a fresh record.
            ImporterPreferredFrameSizeRecord record{.privateData = instance.GetPrivateData(),
                                                    .settings = settings,
                                                    .pixelFormat = VF::BEToSDKPixelFormat(format),
                                                    .index = static_cast<std::uint32_t>(rects.size())};
            const std::int32_t answer = CallModule(instance, kImpSelPreferredFrameSizeByIndex, &record, nullptr);
            // Two answers carry a size: "more follow" for all but the last, and no error for the
            // last. Two "more follow" answers and then no error give three sizes.
            if (answer != kImpErrNone && answer != kImpPreferredFrameSizeMoreFollow)
                break;
            rects.push_back({0, 0, static_cast<std::int32_t>(record.width), static_cast<std::int32_t>(record.height)});
            if (answer != kImpPreferredFrameSizeMoreFollow)
                break;
        }
        // A format without preferred sizes gets one empty rectangle, so each listed format has an
        // entry with at least one element.
        if (rects.empty())
            rects.push_back({});
        mPreferredFrameRects[format] = std::move(rects);
    }
}

// The format must be one that the stream lists; any other breaks the contract instead of answering
// zero.
std::uint64_t VideoImporterStream::GetNumPreferredFrameRects(const PixelFormat& inFormat)
{
    const auto found = mPreferredFrameRects.find(inFormat);
    NOX_OUTPUT_CONTRACT_NAMED(found != mPreferredFrameRects.end(), "iter != mPreferredFrameRects.end()",
                              "VideoImporterStream::GetNumPreferredFrameRects");
    return found->second.size();
}

void VideoImporterStream::GetPreferredFrameRect(MF::VideoFrameRect& outRect, const PixelFormat& inFormat,
                                                std::uint64_t inIndex)
{
    const auto found = mPreferredFrameRects.find(inFormat);
    NOX_OUTPUT_CONTRACT_NAMED(found != mPreferredFrameRects.end(), "iter != mPreferredFrameRects.end()",
                              "VideoImporterStream::GetPreferredFrameRect");
    // The index must be below GetNumPreferredFrameRects for the same format; the vector access
    // below does no check of its own.
    NOX_OUTPUT_CONTRACT_NAMED(inIndex < found->second.size(), "inIndex < iter->second.size()",
                              "VideoImporterStream::GetPreferredFrameRect");
    outRect = found->second[inIndex];
}

// Asks the plug-in twice: first without a buffer to learn the data size, then with a block of that
// size. It answers false when the index has no usable profile, and writes outProfile only after
// all checks have passed.
bool VideoImporterStream::GetFixedColorProfile(std::uint32_t inIndex, noxmediatypes::ColorProfile& outProfile)
{
    IImporterInstance& instance = *Instance();
    // The plug-in is asked whether or not the file could be reopened; it answers for what it knows.
    const ImporterInstanceUnquieter period(Instance());
    ImporterFixedColorProfileRecord sizing{.privateData = instance.GetPrivateData()};
    const std::int32_t sized = CallModule(instance, kImpSelFixedColorProfileByIndex, IndexParameter(inIndex), &sizing);
    // The sizing call may already have produced a name. It is released whatever the answer,
    // because the second call supplies its own.
    SDKString::Deallocate(sizing.name);
    // A negative size must stop here, since the cast below would turn it into a huge allocation.
    if (sized != kImpErrNone || sizing.dataSize < 0)
        return false;

    std::vector<std::uint8_t> block(static_cast<std::size_t>(sizing.dataSize));
    // A profile may have no data: the plug-in then gets a null pointer with size 0, and the result
    // holds empty data under its name.
    ImporterFixedColorProfileRecord filling{.privateData = instance.GetPrivateData(),
                                            .dataSize = sizing.dataSize,
                                            .data = block.empty() ? nullptr : block.data()};
    if (CallModule(instance, kImpSelFixedColorProfileByIndex, IndexParameter(inIndex), &filling) != kImpErrNone)
    {
        SDKString::Deallocate(filling.name);
        return false;
    }
    // A profile without a name is refused, because the name is what the plug-in is later given to
    // identify it.
    const std::optional<std::string> name = SDKString::FindAndDeallocate(&filling.name);
    if (!name || name->empty())
        return false;
    outProfile.mName = *name;
    outProfile.mData = block.empty() ? MF::BinaryData() : MF::BinaryData(block.data(), block.size());
    return true;
}

// Stops at the first index that gives no usable profile, so the list holds an unbroken run from
// index 0. It appends without clearing and is meant to run once for a stream.
void VideoImporterStream::EnumFixedColorProfiles()
{
    for (std::uint32_t index = 0;; ++index)
    {
        noxmediatypes::ColorProfile profile;
        if (!GetFixedColorProfile(index, profile))
            break;
        mFixedColorProfiles.push_back(std::move(profile));
    }
}

// Returns a reference to a stored profile or to a static empty one, so the caller must not keep it
// beyond a change to the list.
const noxmediatypes::ColorProfile& VideoImporterStream::SelectColorProfile(
    const noxmediatypes::ColorProfile& inRequested)
{
    static const noxmediatypes::ColorProfile sNoProfile;
    if (mFixedColorProfiles.empty())
        return sNoProfile;
    const auto named = std::find(mFixedColorProfiles.begin(), mFixedColorProfiles.end(), inRequested);
    // A request without a name or without a match gets the first profile. A stream with fixed
    // profiles thus always yields one of its own.
    return named != mFixedColorProfiles.end() && !inRequested.mName.empty() ? *named : mFixedColorProfiles.front();
}
} // namespace ML
