// The identifiers of a video stream's frames in the shared frame cache, and the stream's way into the cache.
#include "ML/Inc/Importer/VideoImporterStream.h"

#include "Foundation/Exceptions.h"
#include "Foundation/MixHash.h"
#include "Foundation/PathUtils.h"
#include "Importer/Video/VideoDebugFlags.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "MediaFramework/FrameGeometry.h"
#include "VideoFrame/SharedVideoFrameCache.h"
#include "VideoFrame/VideoFrame.h"

#include <bit>
#include <cstring>

namespace ML
{
using noxcore::utility::Guid;
using noxmediatypes::FrameRate;
using noxmediatypes::TickTime;

namespace
{
// Builds the identifiers under which a stream's frames are stored in the shared frame cache, and
// moves frames in and out of it. Both identifier forms start from HashFrame; a plain frame then
// adds its color profile, a request its times, quality, flags and value. AddFrameToCache finishes
// a frame and keys it by its own final format, while GetFrameFromCache first fills the gaps in the
// asked format. The two must derive defaults alike, because a format that differs in one member
// yields another identifier and the stored frame is not found.
constexpr std::string_view kFrameCacheSeed = "VideoSourceFrameCache";
// A seed of its own keeps the identifier of a request for an absent still apart from the one the
// same request gets once the file exists.
constexpr std::string_view kMissingStillSeed = "Missing Numbered Still";

void MixInFormat(ZEP::MixHash& ioHash, const BE::FrameFormat& inFormat)
{
    // The struct is hashed as raw bytes, so placeholder members such as an unspecified quality
    // count as values of their own. Callers that want a match must fill them in first.
    ioHash.MixInData(&inFormat, sizeof inFormat);
}

void MixInData(ZEP::MixHash& ioHash, const MF::BinaryData& inData)
{
    ioHash.MixInData(MF::BinaryData::GetData(inData), MF::BinaryData::GetSize(inData));
}

/// Items common to both forms: the seed, the stream, the format, the frame and the settings.
ZEP::MixHash HashFrame(std::uint64_t inFrame, const BE::FrameFormat& inFormat, const MF::BinaryData& inSettings,
                       const Guid& inStreamID)
{
    // The order of these steps is part of the identifier. Changing it, or adding an item, changes
    // the identifiers of both forms, and frames stored under the earlier ones are no longer found.
    ZEP::MixHash hash;
    hash.MixInText(kFrameCacheSeed);
    hash.MixInGuid(inStreamID);
    MixInFormat(hash, inFormat);
    hash.MixInValue(inFrame);
    MixInData(hash, inSettings);
    return hash;
}

/// The frame number of an identifier: the stream's signed frame, widened as unsigned 32 bits.
std::uint64_t IdentifierFrame(std::int32_t inFrame)
{
    // The step through 32 bits matters for negative frames: -1 becomes 4294967295, whereas a
    // direct widening to 64 bits would give 18446744073709551615 and so another identifier.
    return static_cast<std::uint32_t>(inFrame);
}

} // namespace

namespace VideoSourceFrameCache
{
// Reads the format off the frame itself, apart from the quality, which the caller must supply. A
// null frame throws.
BE::FrameFormat FormatForFrame(const ZEP::InterfaceRef<MF::IVideoFrame>& inFrame,
                               noxmediatypes::RenderQuality inQuality)
{
    if (!inFrame)
        throw ZEP::NullInterfaceException();
    return BE::FrameFormat{.mPixelFormat = inFrame->GetPixelFormat(),
                           .mFrameRect = inFrame->GetBounds(),
                           .mPixelAspectRatio = inFrame->GetPixelAspectRatio(),
                           .mFieldType = inFrame->GetFieldType(),
                           .mRenderQuality = inQuality};
}

Guid GetIdentifierForFrame(std::uint64_t inFrame, const BE::FrameFormat& inFormat, const MF::BinaryData& inSettings,
                           const noxmediatypes::ColorProfile& inProfile, const Guid& inStreamID)
{
    ZEP::MixHash hash = HashFrame(inFrame, inFormat, inSettings, inStreamID);
    // A profile without a name adds nothing, even if it carries data, so it gives the same
    // identifier as no profile at all. A named profile adds its name, and its data only when there
    // is some.
    if (!inProfile.mName.empty())
    {
        hash.MixInText(inProfile.mName);
        if (!inProfile.mData.IsEmpty())
            MixInData(hash, inProfile.mData);
    }
    return ZEP::MixHashToGuid(hash);
}

// The request form takes no color profile. The quality and field type are mixed in besides those
// already inside the format, so two requests for one format still differ when these arguments do.
Guid GetIdentifierForFrame(std::uint64_t inFrame, const BE::FrameFormat& inFormat, const MF::BinaryData& inSettings,
                           const Guid& inStreamID, const TickTime& inFirst, const TickTime& inSecond,
                           noxmediatypes::RenderQuality inQuality, noxmediatypes::FieldType inFieldType, bool inFlagA,
                           bool inFlagB, bool inFlagC, double inValue)
{
    ZEP::MixHash hash = HashFrame(inFrame, inFormat, inSettings, inStreamID);
    hash.MixInValue(inFirst.GetTicks());
    hash.MixInValue(inSecond.GetTicks());
    hash.MixInValue(inQuality);
    hash.MixInValue(inFieldType);
    hash.MixInValue(static_cast<std::uint8_t>(inFlagA));
    hash.MixInValue(static_cast<std::uint8_t>(inFlagB));
    hash.MixInValue(static_cast<std::uint8_t>(inFlagC));
    // The value is hashed by its bit pattern, not by comparison: 0.0 and -0.0 compare equal but
    // give different identifiers.
    hash.MixInValue(std::bit_cast<std::uint64_t>(inValue));
    return ZEP::MixHashToGuid(hash);
}
} // namespace VideoSourceFrameCache

void VideoImporterStream::GetIdentifierForFrame(Guid& outID, const TickTime& inTime, const BE::FrameFormat& inFormat,
                                                const MF::BinaryData& inSettings)
{
    GetIdentifierForFrame(outID, inTime, inFormat, inSettings, noxmediatypes::ColorProfile());
}

void VideoImporterStream::GetIdentifierForFrame(Guid& outID, const TickTime& inTime, const BE::FrameFormat& inFormat,
                                                const MF::BinaryData& inSettings,
                                                const noxmediatypes::ColorProfile& inProfile)
{
    // The time is reduced to a frame number first, so all times that TimeToFrame puts in one frame
    // share one identifier.
    const std::uint64_t frame = IdentifierFrame(TimeToFrame(inTime, inFormat.mPixelFormat));
    // Keyed by the profile that a read would use, so that a frame that a plug-in keeps under a profile the stream
    // does not fix is found by the reads that ask for it.
    outID = VideoSourceFrameCache::GetIdentifierForFrame(frame, inFormat, inSettings, SelectColorProfile(inProfile),
                                                         mFrameCacheID);
}

void VideoImporterStream::GetIdentifierForRequest(Guid& outID, const TickTime& inTime, const BE::FrameFormat& inFormat,
                                                  const MF::BinaryData& inSettings, const TickTime& inFirst,
                                                  const TickTime& inSecond, noxmediatypes::RenderQuality inQuality,
                                                  noxmediatypes::FieldType inFieldType, bool inFlagA, bool inFlagB,
                                                  bool inFlagC, double inValue)
{
    // The signed number is kept because GetStillFileName needs it below; only the hash gets the
    // widened form.
    const std::int32_t frame = TimeToFrame(inTime, inFormat.mPixelFormat);
    Guid id = VideoSourceFrameCache::GetIdentifierForFrame(IdentifierFrame(frame), inFormat, inSettings, mFrameCacheID,
                                                           inFirst, inSecond, inQuality, inFieldType, inFlagA, inFlagB,
                                                           inFlagC, inValue);
    UTF16String stillPath;
    // The disk is looked at on each request for a numbered still. While the file is absent the
    // identifier is the re-hashed one; as soon as the file is there, the same request gets the
    // plain one again, so a substitute picture is not taken for the real still.
    if (IsNumberedStills() && GetStillFileName(frame, stillPath) && !ZEP::PathUtils::ExistsOnDisk(stillPath))
    {
        ZEP::MixHash hash;
        hash.MixInText(kMissingStillSeed);
        hash.MixInGuid(id);
        id = ZEP::MixHashToGuid(hash);
    }
    outID = id;
}

// Finishes a frame to the stream's alpha, pixel aspect ratio and field type, then stores it. When
// no copy was needed along the way, the object made read-only here can be the caller's own frame.
noxcore::Result VideoImporterStream::AddFrameToCache(const ZEP::InterfaceRef<MF::IVideoFrame>& inFrame,
                                                     std::int32_t inFrameNumber, const MF::BinaryData& inSettings,
                                                     const noxmediatypes::ColorProfile& inProfile,
                                                     noxmediatypes::RenderQuality inQuality)
{
    if (!inFrame)
        throw ZEP::NullInterfaceException();
    noxmediatypes::PixelAspectRatio streamRatio;
    GetPixelAspectRatio(streamRatio);
    MF::VideoFrameRect streamRect;
    GetFrameRect(streamRect);
    const noxmediatypes::FieldType streamFieldType = GetFieldType();
    // The expected ratio depends on the size of the frame as well as on the stream, so a reduced
    // frame is not simply given the stream's ratio.
    const noxmediatypes::PixelAspectRatio expectedRatio =
        MF::AdjustPixelAspectRatioForNonUniformDownsample(streamRatio, streamRect, inFrame->GetBounds());

    // A cache hit is answered as it stands, so the frame gets the stream's alpha before it enters.
    ZEP::InterfaceRef<MF::IVideoFrame> frame = inFrame;
    FixUpAlpha(frame);
    // Only a frame with a wrong ratio or field type is made writeable here. A read-only frame that
    // already agrees skips the block below and is stored uncopied.
    if (!(frame->GetPixelAspectRatio() == expectedRatio) || frame->GetFieldType() != streamFieldType)
        frame = VF::MakeWriteableVideoFrame(frame, noxmediatypes::kRenderQuality_High);
    if (!frame->IsReadOnly())
    {
        // The setters have to run before MakeReadOnly, which closes the frame to changes because
        // the cache hands the same frame to several readers.
        ComputeAlphaBounds(frame);
        frame->SetPixelAspectRatio(expectedRatio);
        frame->SetFieldType(streamFieldType);
        // Frames that enter the cache are marked with the name of the plug-in that made them.
        if (DogEarsEnabled())
            frame->SetDogEarText(mModuleDisplayName);
        frame->MakeReadOnly();
    }

    // GetFrameFromCache uses the same rule, and the two must stay alike. For a 1920x1080 stream, a
    // 1920x1080 frame counts as high quality and a 960x540 frame as draft.
    noxmediatypes::RenderQuality quality = inQuality;
    if (quality == noxmediatypes::kRenderQuality_Unspecified)
        quality =
            frame->GetBounds() == streamRect ? noxmediatypes::kRenderQuality_High : noxmediatypes::kRenderQuality_Draft;
    // Taken from the finished frame rather than from inFrame, since the ratio and field type may
    // have been changed above and belong to the key.
    const BE::FrameFormat format = VideoSourceFrameCache::FormatForFrame(frame, quality);
    FrameRate rate;
    GetFrameRate(rate);
    Guid id;
    GetIdentifierForFrame(id, TickTime::FromFrames(inFrameNumber, rate), format, inSettings, inProfile);
    VF::SharedVideoFrameCache::InsertIntoCache(frame, id, VF::kFrameCachePriority_Default);
    return kResultImporterSuccess;
}

noxcore::Result VideoImporterStream::GetFrameFromCache(ZEP::InterfaceRef<MF::IVideoFrame>& outFrame,
                                                       std::int32_t inFrameNumber, const BE::FrameFormat& inFormat,
                                                       const MF::BinaryData& inSettings,
                                                       const noxmediatypes::ColorProfile& inProfile)
{
    FrameRate rate;
    GetFrameRate(rate);
    MF::VideoFrameRect streamRect;
    GetFrameRect(streamRect);

    // The gaps are filled in a copy. An empty rectangle stands for the stream's full frame and
    // must be settled before the quality, which is derived by comparing that rectangle with the
    // stream's.
    BE::FrameFormat format = inFormat;
    if (format.mFrameRect == MF::VideoFrameRect{})
        format.mFrameRect = streamRect;
    if (format.mRenderQuality == noxmediatypes::kRenderQuality_Unspecified)
        format.mRenderQuality =
            format.mFrameRect == streamRect ? noxmediatypes::kRenderQuality_High : noxmediatypes::kRenderQuality_Draft;
    // Any and Unknown would be hashed as ordinary values and match only themselves, so the
    // stream's own ratio takes their place. The field type below is treated likewise.
    if (format.mPixelAspectRatio == noxmediatypes::kPixelAspectRatio_Any ||
        format.mPixelAspectRatio == noxmediatypes::kPixelAspectRatio_Unknown)
        GetPixelAspectRatio(format.mPixelAspectRatio);
    if (format.mFieldType == noxmediatypes::kFieldType_Unspecified)
        format.mFieldType = GetFieldType();

    Guid id;
    GetIdentifierForFrame(id, TickTime::FromFrames(inFrameNumber, rate), format, inSettings, inProfile);
    ZEP::InterfaceRef<MF::IVideoFrame> found = VF::SharedVideoFrameCache::RetrieveFromCache(id);
    // On a miss outFrame keeps what it held.
    if (!found)
        return kResultFrameNotCached;
    outFrame = std::move(found);
    return kResultImporterSuccess;
}
} // namespace ML
