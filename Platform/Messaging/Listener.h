#pragma once
// A receiver of the messages posted to the stations it listens to.
#include "Core/Export.h"
#include "Messaging/Message.h"

#include <memory>

namespace ZEP
{
namespace detail
{
struct ListenerLink;
}

/// Joins stations through StationUtils::AddListener. Messages arrive on the thread that pumps the user-interface
/// queue (StationUtils::FlushPostedMessagesOnUIThread), through DispatchMessage, which hands them to HandleMessage.
/// Leaving every station waits for a delivery that runs on another thread, so that no message reaches a listener
/// that is gone. The base destructor leaves as a last resort, when the derived part is already destroyed: a class
/// whose listener may be reached while it is being destroyed calls StopListening first in its own destructor.
/// Do not stop listening while holding a lock that the handler takes.
class NOX_PLATFORM_API Listener
{
public:
    Listener();
    virtual ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    virtual void DispatchMessage(const Message& inMessage) { HandleMessage(inMessage); }
    virtual void HandleMessage(const Message& inMessage) = 0;

    /// Leaves every station; no message is delivered to this listener after it returns.
    void StopListening();

private:
    friend class StationBoard;
    std::shared_ptr<detail::ListenerLink> mLink;
};
} // namespace ZEP
