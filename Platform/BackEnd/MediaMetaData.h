#pragma once
// What the project model asks of an opened file's metadata: its start times, reels and log comment, how its
// pictures are to be read (field order, pixel aspect ratio, drop frame), its scenes and the change states of its
// XMP parts. The file importer implements it; the application holds it by counted reference.
#include "BackEnd/MediaScene.h"
#include "Core/Guid.h"
#include "Core/Result.h"
#include "Core/Text.h"
#include "Foundation/Object.h"
#include "MediaTypes/PixelAspectRatio.h"
#include "MediaTypes/TickTime.h"
#include "MediaTypes/VideoFrameTypes.h"
#include "Messaging/Message.h"
#include "Messaging/StationRegistry.h"

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace BE
{
/// Every operation may be called from any thread; the getters answer what the file importer last read.
struct IMediaMetaData : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IMediaMetaData, ZEP::ZEPUnknown, "{3dfb9242-8f68-485c-b136-6d308e733f1c}")

    /// Whether a start timecode can be written into the file.
    virtual bool CanWriteTimecode() const = 0;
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
} // namespace BE
