#pragma once
// What the application asks of a source of captions, and how a source says that it has them.
//
// A caption source gives one caption track of a media file. The list it hands out is the caller's own copy
// reference: lists are immutable (Captioning/CaptionList.h), so holding one never blocks the source, which may
// replace its list at any time. Any thread.
#include "Captioning/CaptionList.h"
#include "Captioning/StreamFormat.h"
#include "Core/ImmutableString.h"
#include "Foundation/Object.h"
#include "Messaging/Message.h"

namespace BE
{
struct ICaptioningSource : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(ICaptioningSource, ZEP::ZEPUnknown, "{1FCE0D00-D42C-418B-B66F-EA9738307EC6}")

    virtual noxcaptioning::StreamFormat GetCaptionStreamFormat() = 0;
    /// Empty while the source has no captions.
    virtual void GetCaptionList(noxcaptioning::CaptionListRef& outList) = 0;
};

/// An object that announces changes on a message station of its own; listeners join that station.
struct INotification : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(INotification, ZEP::ZEPUnknown, "{66E4C8B0-23F6-4471-AECC-FC567D40FF1D}")

    virtual noxcore::utility::ImmutableString GetStationID() = 0;
};

/// Posted by a caption source on its own station when a caption scan has given it a (new) caption list.
class CaptionScanningFinishedMessage final : public ZEP::MessageImpl<CaptionScanningFinishedMessage>,
                                             public ZEP::Allocated<CaptionScanningFinishedMessage>
{
public:
    explicit CaptionScanningFinishedMessage(ZEP::InterfaceRef<ICaptioningSource> inSource)
        : mSource(std::move(inSource))
    {
    }
    ZEP::InterfaceRef<ICaptioningSource> mSource;
};
} // namespace BE
