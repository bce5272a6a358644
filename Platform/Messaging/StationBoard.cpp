// The process's stations, their listeners and the user-interface queue, in one place under one mutex.
#include "Core/Trace.h"
#include "Messaging/Listener.h"
#include "Messaging/MainThread.h"
#include "Messaging/StationRegistry.h"
#include "Messaging/StationUtils.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ZEP
{
namespace detail
{
// What a station holds of a listener. The link outlives its listener's wish to listen: a delivery holds the
// link's mutex, and leaving clears the pointer under it, so no delivery reaches a listener that has left.
struct ListenerLink
{
    std::recursive_mutex mutex;   // held for each delivery; recursive, so that a handler may pump again
    Listener* listener = nullptr; // guarded by mutex; null once the listener has stopped listening
};
} // namespace detail

namespace
{
const noxcore::trace::Channel& MessagingTrace()
{
    static const auto* sChannel = new noxcore::trace::Channel("Messaging");
    return *sChannel;
}
} // namespace

class StationBoard
{
public:
    using LinkPtr = std::shared_ptr<detail::ListenerLink>;

    // Immortal: messages may be posted and listeners may leave while the process ends.
    static StationBoard& Instance()
    {
        static auto* sBoard = new StationBoard;
        return *sBoard;
    }

    bool RegisterStation(const StationID& inStation)
    {
        std::lock_guard lock(mMutex);
        Station& station = mStations[inStation];
        if (station.serial != kUnregistered)
            return false;
        station.serial = mNextSerial++;
        return true;
    }

    StationID RegisterUniqueStation()
    {
        for (;;)
        {
            std::lock_guard lock(mMutex);
            StationID name = StationID::FromASCII("ZEP.UniqueStation." + std::to_string(mNextUnique++));
            Station& station = mStations[name];
            if (station.serial == kUnregistered)
            {
                station.serial = mNextSerial++;
                return name;
            }
        }
    }

    bool DisposeStation(const StationID& inStation)
    {
        std::vector<LinkPtr> released;
        std::lock_guard lock(mMutex);
        const auto found = mStations.find(inStation);
        if (found == mStations.end() || found->second.serial == kUnregistered)
            return false;
        released.swap(found->second.listeners);
        mStations.erase(found);
        return true;
    }

    bool IsStationRegistered(const StationID& inStation)
    {
        std::lock_guard lock(mMutex);
        const auto found = mStations.find(inStation);
        return found != mStations.end() && found->second.serial != kUnregistered;
    }

    bool Post(const StationID& inStation, const Message& inMessage, bool inWakeUIThread)
    {
        std::unique_ptr<Message> copy = inMessage.Clone();
        std::function<void()> wakeUp;
        {
            std::lock_guard lock(mMutex);
            const auto found = mStations.find(inStation);
            if (found == mStations.end() || found->second.serial == kUnregistered)
                return false;
            mQueue.push_back(Posted{inStation, found->second.serial, std::move(copy), {}});
            if (inWakeUIThread)
                wakeUp = TakeWakeUp();
        }
        if (wakeUp)
            RunWakeUp(wakeUp);
        return true;
    }

    void PostCall(std::function<void()> inCall)
    {
        std::function<void()> wakeUp;
        {
            std::lock_guard lock(mMutex);
            mQueue.push_back(Posted{{}, kUnregistered, nullptr, std::move(inCall)});
            wakeUp = TakeWakeUp();
        }
        if (wakeUp)
            RunWakeUp(wakeUp);
    }

    void AddListener(const StationID& inStation, Listener* inListener)
    {
        if (!inListener)
            return;
        std::lock_guard lock(mMutex);
        std::vector<LinkPtr>& listeners = mStations[inStation].listeners;
        if (std::find(listeners.begin(), listeners.end(), inListener->mLink) == listeners.end())
            listeners.push_back(inListener->mLink);
    }

    void RemoveListener(const StationID& inStation, Listener* inListener)
    {
        if (!inListener)
            return;
        {
            std::lock_guard lock(mMutex);
            const auto found = mStations.find(inStation);
            if (found != mStations.end())
                std::erase(found->second.listeners, inListener->mLink);
        }
        // A delivery that began before the removal ends before the caller goes on.
        std::lock_guard waitForDelivery(inListener->mLink->mutex);
    }

    void StopListening(Listener& inListener)
    {
        {
            std::lock_guard lock(mMutex);
            for (auto& [name, station] : mStations)
                std::erase(station.listeners, inListener.mLink);
        }
        std::lock_guard linkLock(inListener.mLink->mutex);
        inListener.mLink->listener = nullptr;
    }

    std::size_t Flush()
    {
        std::size_t count = 0;
        {
            std::lock_guard lock(mMutex);
            count = mQueue.size();
        }
        std::size_t taken = 0;
        for (; taken < count; ++taken)
        {
            std::unique_lock lock(mMutex);
            if (mQueue.empty())
                break;
            Posted posted = std::move(mQueue.front());
            mQueue.pop_front();
            if (posted.message)
            {
                std::vector<LinkPtr> listeners = ListenersOf(posted);
                lock.unlock();
                Deliver(*posted.message, listeners);
            }
            else
            {
                lock.unlock();
                Call(posted.call);
            }
            // posted, and what it holds, is released here without the lock
        }
        return taken;
    }

    std::size_t PostedCount()
    {
        std::lock_guard lock(mMutex);
        return mQueue.size();
    }

    /// Returns once no call of the earlier wake-up runs on any thread, so that its owner may go. It must not be
    /// called from within a wake-up.
    void SetWakeUp(std::function<void()> inWakeUp)
    {
        std::function<void()> previous; // let go after the lock
        std::unique_lock lock(mMutex);
        previous = std::exchange(mWakeUp, std::move(inWakeUp));
        mWakeUpsEnded.wait(lock, [this] { return mWakeUpsRunning == 0; });
    }

private:
    static constexpr std::uint64_t kUnregistered = 0;

    /// A copy of the wake-up, counted as running until RunWakeUp ends; called with mMutex held.
    std::function<void()> TakeWakeUp()
    {
        if (!mWakeUp)
            return {};
        ++mWakeUpsRunning;
        return mWakeUp;
    }

    /// Calls a wake-up from TakeWakeUp outside the lock, and counts it as ended whatever it does.
    void RunWakeUp(const std::function<void()>& inWakeUp)
    {
        struct Ended
        {
            StationBoard& board;
            ~Ended()
            {
                const std::lock_guard lock(board.mMutex);
                if (--board.mWakeUpsRunning == 0)
                    board.mWakeUpsEnded.notify_all();
            }
        } ended{*this};
        inWakeUp();
    }

    // A station exists while it is registered, and also while listeners wait for a name to be registered.
    struct Station
    {
        std::uint64_t serial = kUnregistered; // a new one for each registration of the name
        std::vector<LinkPtr> listeners;
    };

    // A message for a station, or a call for the main thread (message empty).
    struct Posted
    {
        StationID station;
        std::uint64_t serial; // of the station's registration that the message was posted to
        std::unique_ptr<Message> message;
        std::function<void()> call;
    };

    std::vector<LinkPtr> ListenersOf(const Posted& inPosted) const
    {
        const auto found = mStations.find(inPosted.station);
        if (found == mStations.end() || found->second.serial != inPosted.serial)
            return {}; // disposed since, perhaps registered again: the message is not for the new station
        return found->second.listeners;
    }

    static void Deliver(const Message& inMessage, const std::vector<LinkPtr>& inListeners)
    {
        for (const LinkPtr& link : inListeners)
        {
            std::lock_guard linkLock(link->mutex);
            if (!link->listener)
                continue;
            try
            {
                link->listener->DispatchMessage(inMessage);
            }
            catch (const std::exception& exception)
            {
                NOX_TRACE(MessagingTrace(), "a listener threw on message ", inMessage.GetMessageID(), ": ",
                          exception.what());
            }
            catch (...)
            {
                NOX_TRACE(MessagingTrace(), "a listener threw on message ", inMessage.GetMessageID());
            }
        }
    }

    static void Call(const std::function<void()>& inCall)
    {
        try
        {
            if (inCall)
                inCall();
        }
        catch (const std::exception& exception)
        {
            NOX_TRACE(MessagingTrace(), "a main-thread call threw: ", exception.what());
        }
        catch (...)
        {
            NOX_TRACE(MessagingTrace(), "a main-thread call threw");
        }
    }

    std::mutex mMutex;
    std::map<StationID, Station> mStations; // guarded by mMutex
    std::uint64_t mNextSerial = 1;          // guarded by mMutex
    std::uint64_t mNextUnique = 0;          // guarded by mMutex
    std::deque<Posted> mQueue;              // guarded by mMutex; the user-interface queue
    std::function<void()> mWakeUp;          // guarded by mMutex
    std::size_t mWakeUpsRunning = 0;        // guarded by mMutex: copies of a wake-up being called
    std::condition_variable mWakeUpsEnded;  // with mMutex: mWakeUpsRunning fell to 0
};

Listener::Listener() : mLink(std::make_shared<detail::ListenerLink>())
{
    mLink->listener = this;
}

Listener::~Listener()
{
    StopListening();
}

void Listener::StopListening()
{
    StationBoard::Instance().StopListening(*this);
}

bool StationRegistry::RegisterStation(const StationID& inStation)
{
    return StationBoard::Instance().RegisterStation(inStation);
}

StationID StationRegistry::RegisterUniqueStation()
{
    return StationBoard::Instance().RegisterUniqueStation();
}

bool StationRegistry::DisposeStation(const StationID& inStation)
{
    return StationBoard::Instance().DisposeStation(inStation);
}

bool StationRegistry::IsStationRegistered(const StationID& inStation)
{
    return StationBoard::Instance().IsStationRegistered(inStation);
}

bool StationUtils::PostMessageToUIThread(const StationID& inStation, const Message& inMessage, bool inWakeUIThread)
{
    return StationBoard::Instance().Post(inStation, inMessage, inWakeUIThread);
}

void StationUtils::AddListener(const StationID& inStation, Listener* inListener)
{
    StationBoard::Instance().AddListener(inStation, inListener);
}

void StationUtils::RemoveListener(const StationID& inStation, Listener* inListener)
{
    StationBoard::Instance().RemoveListener(inStation, inListener);
}

std::size_t StationUtils::FlushPostedMessagesOnUIThread()
{
    return StationBoard::Instance().Flush();
}

std::size_t StationUtils::GetPostedCount()
{
    return StationBoard::Instance().PostedCount();
}

void StationUtils::SetUIThreadWakeUp(std::function<void()> inWakeUp)
{
    StationBoard::Instance().SetWakeUp(std::move(inWakeUp));
}

void AsyncCallFromMainThread(std::function<void()> inCall)
{
    StationBoard::Instance().PostCall(std::move(inCall));
}
} // namespace ZEP
