#pragma once
// The back end's notice that the user's general preferences changed. Whoever follows a preference (the growing-file
// watch follows its interval) listens on the station and reads the preferences again when the notice arrives:
//
//     ZEP::StationUtils::AddListener(ZEP::StationID(BE::kPreferencesChangedStationName), this);
//     ...
//     if (inMessage.GetMessageID() == BE::PreferencesGeneralChangedMessage::ID())
//         ReadPreferencesAgain();
//
// The back end registers the station when it is built and posts the notice, after its own lock is released, each
// time a preference takes a new value; setting a preference to the value it has posts nothing. The notice carries
// nothing: a listener reads what it follows.
#include "Messaging/Message.h"

namespace BE
{
inline constexpr const char16_t* kPreferencesChangedStationName = u"be.preferences.changed";

class PreferencesGeneralChangedMessage final : public ZEP::MessageImpl<PreferencesGeneralChangedMessage>,
                                               public ZEP::Allocated<PreferencesGeneralChangedMessage>
{
};
} // namespace BE
