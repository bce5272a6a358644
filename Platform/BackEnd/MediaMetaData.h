#pragma once
// What the project model asks of an opened file's metadata: its start times, reels and log comment, how its
// pictures are to be read (field order, pixel aspect ratio, drop frame), its scenes and the change states of its
// XMP parts. The file importer implements it; the application holds it by counted reference.
#include "BackEnd/ClipLoggingInfo.h"
#include "BackEnd/MediaScene.h"
#include "Core/Guid.h"
#include "Core/Result.h"
#include "Core/Text.h"
#include "Foundation/Object.h"
#include "MediaFramework/BinaryData.h"
#include "MediaTypes/FrameRate.h"
#include "MediaTypes/PixelAspectRatio.h"
#include "MediaTypes/TickTime.h"
#include "MediaTypes/VideoFrameTypes.h"
#include "Messaging/Message.h"
#include "Messaging/StationRegistry.h"
#include "XMP/Metadata/MetadataPath.h"

#include <cstdint>
#include <ctime>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace BE
{
/// The kind of a metadata item that ReadMetaDatum and WriteMetaDatum carry.
enum MetaDataType : std::int32_t
{
    kMetaDataType_XMP = 0, // a whole XMP packet; the only kind that files serve
};

/// Every operation may be called from any thread; the getters answer what the file importer last read.
struct IMediaMetaData : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IMediaMetaData, ZEP::ZEPUnknown, "{3dfb9242-8f68-485c-b136-6d308e733f1c}")

    /// Whether a start timecode can be written into the file.
    virtual bool CanWriteTimecode() const = 0;
    /// Makes the values the file's start times, reels and log comment, and writes them into its metadata;
    /// inFrameRate and inDropFrame give the timecodes' form. The settings data is not used.
    virtual noxcore::Result SetTimeInfo(const MF::BinaryData& inSettings, const noxmediatypes::TickTime& inOrigTime,
                                        const noxmediatypes::TickTime& inAltTime, const UTF16String& inOrigReel,
                                        const UTF16String& inAltReel, const UTF16String& inLogComment,
                                        const noxmediatypes::FrameRate& inFrameRate, bool inDropFrame) = 0;
    virtual noxmediatypes::TickTime GetOrigTime() = 0;
    virtual noxmediatypes::TickTime GetAltTime() = 0;
    virtual UTF16String GetLogComment() = 0;
    virtual UTF16String GetOrigReel() = 0;
    virtual UTF16String GetAltReel() = 0;
    virtual bool GetIsDropFrame() = 0;
    virtual bool GetIsDropnessIndeterminate() { return false; }
    virtual noxmediatypes::PixelAspectRatio GetPixelAspectRatio() = 0;
    virtual noxmediatypes::FieldType GetFieldType() = 0;
    virtual bool GetUseAlternateStart() = 0;
    /// Writes what was logged and how the clip was captured, with what the streams tell of the media, into the
    /// file's XMP and queues the write. inCaptureSettings may be empty.
    virtual noxcore::Result InjectMetadata(ZEP::InterfaceRef<IClipLoggingInfo> inLoggingInfo,
                                           ZEP::InterfaceRef<ICaptureSettings> inCaptureSettings) = 0;
    /// The logged values that the file's XMP holds. An out-value is replaced only by a value that the XMP holds;
    /// outGood is false when it holds none. Always 0x20070000.
    virtual noxcore::Result GetXMPCaptureProperties(UTF16String& outTapeName, UTF16String& outTitle,
                                                    UTF16String& outDescription, UTF16String& outScene,
                                                    UTF16String& outShotName, UTF16String& outLogComment,
                                                    UTF16String& outComment, UTF16String& outClient,
                                                    std::time_t& outShotDate, bool& outGood,
                                                    UTF16String& outIdentifier) = 0;
    /// Fills in what the XMP lacks of the media's own properties; with inCommit, queues the write when something
    /// changed.
    virtual noxcore::Result UpdateXMPMetadataFromMedia(bool inCommit) = 0;
    /// The file's XMP packet (kMetaDataType_XMP only; other kinds answer 0xA00F0001).
    virtual noxcore::Result ReadMetaDatum(const MF::BinaryData& inSettings, MetaDataType inType, void* inReserved,
                                          MF::BinaryData& outData) = 0;
    /// Replaces the file's XMP packet and queues its write; MediaMetaDataChangedMessage follows an accepted one and
    /// MediaMetaDataWriteCompleteMessage its end. outRequestID (may be null) receives the write's ID, 0 when
    /// nothing was queued. inChangedPaths names the properties that changed (empty: the whole packet).
    virtual noxcore::Result WriteMetaDatum(const MF::BinaryData& inSettings, MetaDataType inType, void* inReserved,
                                           const MF::BinaryData& inData, bool inWakeUIThread, bool inReserved2,
                                           std::int32_t* outRequestID,
                                           const std::vector<noxmetadata::Path>& inChangedPaths) = 0;
    virtual std::vector<MediaSceneRecord> GetMediaScenes() = 0;
    virtual bool GetIsPreviewRenderNoAlphaDetected() = 0;
    /// The change state of an XMP part ("/metadata" when the name is empty): 0, -1 when the part has none, or
    /// 0xA0070077 when the file's format cannot take XMP.
    virtual noxcore::Result GetMetadataState(noxcore::utility::Guid& outState, const std::string& inPartName) = 0;
    /// The station from which the file's notices come.
    virtual ZEP::StationID GetStationID() = 0;
    /// XMP can be written into the file: its format takes XMP and the file is not read-only.
    virtual bool CanWriteXMPToFile() const = 0;
};

/// Posted from an importer's station when its file was deleted.
class MediaInfoDeletedMessage final : public ZEP::MessageImpl<MediaInfoDeletedMessage>,
                                      public ZEP::Allocated<MediaInfoDeletedMessage>
{
};

/// Posted from an importer's station when metadata of its file changed; the set names the requests.
class MediaMetaDataChangedMessage final : public ZEP::MessageImpl<MediaMetaDataChangedMessage>,
                                          public ZEP::Allocated<MediaMetaDataChangedMessage>
{
public:
    MediaMetaDataChangedMessage(ZEP::InterfaceRef<IMediaMetaData> inMetaData, std::set<std::uint32_t> inRequestIDs)
        : mMetaData(std::move(inMetaData)), mRequestIDs(std::move(inRequestIDs))
    {
    }
    ZEP::InterfaceRef<IMediaMetaData> mMetaData;
    std::set<std::uint32_t> mRequestIDs;
};

/// Posted from an importer's station when a queued write of its XMP ended, with the write's result.
class MediaMetaDataWriteCompleteMessage final : public ZEP::MessageImpl<MediaMetaDataWriteCompleteMessage>,
                                                public ZEP::Allocated<MediaMetaDataWriteCompleteMessage>
{
public:
    MediaMetaDataWriteCompleteMessage(std::int32_t inResult, ZEP::InterfaceRef<IMediaMetaData> inMetaData,
                                      std::set<std::uint32_t> inRequestIDs)
        : mResult(inResult), mMetaData(std::move(inMetaData)), mRequestIDs(std::move(inRequestIDs))
    {
    }
    std::int32_t mResult;
    ZEP::InterfaceRef<IMediaMetaData> mMetaData;
    std::set<std::uint32_t> mRequestIDs;
};

/// Posted from an importer's station when its start times, reels or log comment were set.
class MediaMetaDataLoggingInfoChangedMessage final : public ZEP::MessageImpl<MediaMetaDataLoggingInfoChangedMessage>,
                                                     public ZEP::Allocated<MediaMetaDataLoggingInfoChangedMessage>
{
};
} // namespace BE
