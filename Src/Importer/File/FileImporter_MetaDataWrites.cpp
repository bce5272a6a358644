// Writes of an opened file's XMP: a packet from the application or the importer's own edited XMP object is queued
// on the metadata write queue, and the importer's station hears when a packet was accepted and when it was written.
#include "ML/Inc/Importer/FileImporter.h"

#include "Core/GeneralResults.h"
#include "Core/Localizer.h"
#include "ML/Inc/Importer/MetadataManager.h"
#include "MainModule/MainModule.h"
#include "Messaging/StationUtils.h"
#include "PluginSupport/SDKErrors.h"

#include <utility>

namespace ML
{
namespace
{
using noxcore::threads::RecursiveMutexLock;
using Members = ZEP::SharedObject<FileImporterMembers>;

constexpr char kFileBusyText[] = "$$$/Stratum/MediaLayer/Importer/FileBusy=The file is busy, and couldn't be updated.";

/// Tells the user that the file could not be written, except where the application shows no such messages.
void ReportBusyFile()
{
    if (CFM::GetApplicationType() == CFM::kApplicationTypeMediaService)
        return;
    SDKErrors::SetSDKErrorString(noxcore::config::Localize(kFileBusyText), {});
}

/// The request IDs of a message: one write, or none (0) when nothing was queued.
std::set<std::uint32_t> RequestSet(std::int32_t inRequestID)
{
    return {static_cast<std::uint32_t>(inRequestID)};
}
} // namespace

SXMPMeta* FileImporter::LoadedXMP()
{
    ReadXMPData();
    return mXMPHoldsFilePacket ? mXMPMeta.get() : nullptr;
}

std::int32_t FileImporter::CommitXMPToDisk(const MF::BinaryData& inPacket, std::int32_t* outRequestID,
                                           const std::vector<noxmetadata::Path>& inChangedPaths)
{
    if (!static_cast<BE::IMediaMetaData*>(this)->CanWriteXMPToFile())
        return noxcore::kResultBusy;

    const RecursiveMutexLock lock(*GetMutex(), "FileImporter::CommitXMPToDisk");
    // An empty block stands for the importer's XMP. When that could not be loaded or serialized there is nothing
    // to write: an empty packet would replace the file's own.
    MF::BinaryData packet = inPacket;
    if (packet.IsEmpty() && (LoadedXMP() == nullptr || noxcore::Failed(ReadXMPBinary(packet))))
        return noxcore::kResultBusy;

    UTF16String path;
    noxcore::utility::Guid documentID;
    noxcore::utility::Guid contentStateID;
    {
        const Members::WritePtr members(mMembers, "SharedObject/FileImporter::CommitXMPToDisk1");
        path = members->mNormalizedPath;
        documentID = members->mDocumentID;
        contentStateID = members->mContentStateID;
        // The parts' states are read again from the XMP once it has been written.
        members->mMetadataStateMap.clear();
    }

    // The queued write holds the importer until its completion has run.
    MetadataManager::WriteMetadataCompletionRoutine completion =
        [station = GetStationID(), importer = ZEP::InterfaceRef<FileImporter>(this)](
            const UTF16String& inPath, std::int32_t inResult, std::int32_t inRequestID) {
            OnMetadataWriteComplete(station, importer, inPath, inResult, inRequestID);
        };
    const XMPDate noDateCheck{};
    const std::int32_t result = MetadataManager::WriteMetadataAsync(
        path, packet, &documentID, &contentStateID, std::move(completion), MetadataManager::kRetryWithoutLimit,
        &noDateCheck, outRequestID, &inChangedPaths);
    if (noxcore::Failed(result))
        ReportBusyFile();
    else
        mXMPNoContentState = false;
    return result;
}

std::int32_t FileImporter::WriteXMPBinary(const MF::BinaryData& inPacket, std::int32_t* outRequestID,
                                          const std::vector<noxmetadata::Path>& inChangedPaths)
{
    // Parsed before anything changes: a packet that does not parse throws and leaves the importer as it was.
    const std::string text = inPacket.AsText();
    auto xmp = std::make_unique<SXMPMeta>(text.data(), text.size());

    std::int32_t result = noxcore::kResultBusy;
    {
        const RecursiveMutexLock lock(*GetMutex(), "FileImporter::WriteXMPBinary");
        // Loaded first, so that a later load does not put the file's old packet back over the new one.
        ReadXMPData();
        mXMPMeta = std::move(xmp);
        mXMPHoldsFilePacket = true;
        mXMPNoContentState = false;
        result = CommitXMPToDisk(inPacket, outRequestID, inChangedPaths);
    }
    // The start times and reels follow the new packet.
    ReadXMPTimeInfo();
    return result;
}

noxcore::Result FileImporter::WriteMetaDatum(const MF::BinaryData& /*inSettings*/, BE::MetaDataType inType,
                                             void* /*inReserved*/, const MF::BinaryData& inData, bool inWakeUIThread,
                                             bool /*inReserved2*/, std::int32_t* outRequestID,
                                             const std::vector<noxmetadata::Path>& inChangedPaths)
{
    std::int32_t result = noxcore::kResultBusy;
    std::int32_t requestID = 0;
    if (inType == BE::kMetaDataType_XMP)
        result = WriteXMPBinary(inData, &requestID, inChangedPaths);
    if (noxcore::Succeeded(result))
    {
        const BE::MediaMetaDataChangedMessage changed(ZEP::InterfaceRef<BE::IMediaMetaData>(this),
                                                      RequestSet(requestID));
        ZEP::StationUtils::PostMessageToUIThread(GetStationID(), changed, inWakeUIThread);
    }
    if (outRequestID != nullptr)
        *outRequestID = noxcore::Succeeded(result) ? requestID : 0;
    return result;
}

noxcore::Result FileImporter::ReadMetaDatum(const MF::BinaryData& /*inSettings*/, BE::MetaDataType inType,
                                            void* /*inReserved*/, MF::BinaryData& outData)
{
    if (inType != BE::kMetaDataType_XMP)
        return noxcore::kResultBusy;
    return ReadXMPBinary(outData);
}

void FileImporter::OnMetadataWriteComplete(const ZEP::StationID& inStation,
                                           const ZEP::InterfaceRef<FileImporter>& inImporter,
                                           const UTF16String& /*inPath*/, std::int32_t inResult,
                                           std::int32_t inRequestID)
{
    if (noxcore::Failed(inResult))
        ReportBusyFile();
    const BE::MediaMetaDataWriteCompleteMessage complete(inResult, ZEP::InterfaceRef<BE::IMediaMetaData>(inImporter),
                                                         RequestSet(inRequestID));
    ZEP::StationUtils::PostMessageToUIThread(inStation, complete, true);
}
} // namespace ML
