// The importer's frame caches, as plug-ins reach them through the frame-cache suite: the frames of a stream group's
// video stream go to the shared frame cache under that stream's keys, and raw frames stay in the importer's own
// raw-data map.
#include "ML/Inc/Importer/Importer.h"

#include "ML/Inc/Importer/ImporterResults.h"

namespace ML
{
namespace
{
/// The video stream of a group: empty when the group does not exist or has no video stream. A video slot that
/// holds an empty reference throws ZEP::NullInterfaceException.
ZEP::InterfaceRef<VideoImporterStream> VideoStreamOfGroup(
    const std::vector<StreamGroup>& inGroups, const std::vector<ZEP::InterfaceRef<VideoImporterStream>>& inVideo,
    std::uint64_t inGroup)
{
    if (inGroup >= inGroups.size() || !inGroups[inGroup].HasVideo())
        return {};
    const std::uint64_t video = inGroups[inGroup].mVideoIndex;
    if (video >= inVideo.size())
        return {};
    const ZEP::InterfaceRef<VideoImporterStream>& stream = inVideo[video];
    if (!stream)
        throw ZEP::NullInterfaceException();
    return stream;
}
} // namespace

noxcore::Result Importer::AddFrameToCache(const ZEP::InterfaceRef<MF::IVideoFrame>& inFrame, std::uint64_t inGroup,
                                          std::int32_t inFrameNumber, const MF::BinaryData& inSettings,
                                          const noxmediatypes::ColorProfile& inProfile,
                                          noxmediatypes::RenderQuality inQuality)
{
    ZEP::InterfaceRef<VideoImporterStream> stream;
    {
        std::lock_guard lock(mListMutex);
        stream = VideoStreamOfGroup(mStreamGroups, mVideoStreams, inGroup);
    }
    if (!stream)
        return kResultStreamNotFound;
    // The stream does its own locking; no importer lock is held across the call.
    return stream->AddFrameToCache(inFrame, inFrameNumber, inSettings, inProfile, inQuality);
}

noxcore::Result Importer::GetFrameFromCache(ZEP::InterfaceRef<MF::IVideoFrame>& outFrame, std::uint64_t inGroup,
                                            std::int32_t inFrameNumber, const BE::FrameFormat& inFormat,
                                            const MF::BinaryData& inSettings,
                                            const noxmediatypes::ColorProfile& inProfile)
{
    ZEP::InterfaceRef<VideoImporterStream> stream;
    {
        std::lock_guard lock(mListMutex);
        if (mVideoStreams.empty())
            return kResultStreamNotFound;
        stream = VideoStreamOfGroup(mStreamGroups, mVideoStreams, inGroup);
    }
    if (!stream)
        return kResultStreamNotFound;
    return stream->GetFrameFromCache(outFrame, inFrameNumber, inFormat, inSettings, inProfile);
}

noxcore::Result Importer::AddRawFrameToCache(const RawData& inFrame, std::int32_t inKey)
{
    const std::size_t bytes = inFrame->GetByteSize();
    mRawData->Insert(RawDataKey{.mKey = static_cast<std::uint32_t>(inKey)}, inFrame, bytes);
    return kResultImporterSuccess;
}

noxcore::Result Importer::GetRawFrameFromCache(RawData& outFrame, std::int32_t inKey)
{
    return mRawData->Find(RawDataKey{.mKey = static_cast<std::uint32_t>(inKey)}, outFrame) ? kResultImporterSuccess
                                                                                           : kResultStreamNotFound;
}

void Importer::QuietFile()
{
    mRawData->Clear();
}
} // namespace ML
