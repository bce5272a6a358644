#pragma once
// The media layer's request that an importer read its medium again, posted by the application to the importer's
// station (BE::IMediaInfo::GetStationID). The importer refreshes on the thread that delivers the message.
#include "Messaging/Message.h"

namespace ML
{
class RefreshMediaMessage final : public ZEP::MessageImpl<RefreshMediaMessage>,
                                  public ZEP::Allocated<RefreshMediaMessage>
{
};
} // namespace ML
