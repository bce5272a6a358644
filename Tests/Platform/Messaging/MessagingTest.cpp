/*
 * Exercises the path of a message from a post on some thread, through one shared queue, to the
 * listeners of its station on the thread that pumps. Main-thread calls travel in the same queue
 * and keep their place among the messages. Stations are registered by ID, and disposing one cuts
 * off what is still queued for it. RecordingListener notes what arrives, and its hook lets a test
 * post, throw or block from inside a delivery. The later tests check that replacing a wake-up or
 * leaving a station waits for a call still running on another thread.
 */
#include "Core/Gate.h"
#include "Foundation/ThreadManager.h"
#include "Messaging/MainThread.h"
#include "Messaging/StationUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace ML
{
// Must stay in namespace ML: the message ID is a hash of the qualified type name, and a test below
// spells out that name.
class IndexingProgress final : public ZEP::MessageImpl<IndexingProgress>, public ZEP::Allocated<IndexingProgress>
{
public:
    IndexingProgress(UTF16String inTitle, float inProgress) : mTitle(std::move(inTitle)), mProgress(inProgress) {}
    UTF16String mTitle;
    float mProgress;
};

// Has no fields; its ID alone tells a receiver what happened.
class IndexingFinished final : public ZEP::MessageImpl<IndexingFinished>, public ZEP::Allocated<IndexingFinished>
{
};
} // namespace ML

namespace
{
using namespace std::chrono_literals;
using ML::IndexingFinished;
using ML::IndexingProgress;
using ZEP::StationRegistry;
using ZEP::StationUtils;

// Limit for things that must happen. The waits return as soon as the event comes, so the length
// costs time only when a test fails.
constexpr auto kPatience = 20s;

// Notes what reached it: the message's kind, and whether it arrived on the thread that pumps.
class RecordingListener : public ZEP::Listener
{
public:
    // StopListening waits for a delivery in progress on another thread. It has to be called here,
    // while the members that HandleMessage writes to still exist.
    ~RecordingListener() override { StopListening(); }

    void HandleMessage(const ZEP::Message& inMessage) override
    {
        mOnPumpThread.push_back(std::this_thread::get_id() == mPumpThread);
        if (const auto* progress = ZEP::MessageCast<IndexingProgress>(inMessage))
            mReceived.push_back("progress " + std::to_string(progress->mProgress));
        else if (ZEP::MessageCast<IndexingFinished>(inMessage))
            mReceived.push_back("finished");
        else
            mReceived.push_back("other");
        // Runs after the message is recorded, so a hook can count the current one through
        // mReceived, and a hook that throws still leaves its record.
        if (mOnMessage)
            mOnMessage();
    }

    // Taken from the thread that creates the listener, so a delivery counts as on the pump thread
    // only if that same thread flushes.
    std::thread::id mPumpThread = std::this_thread::get_id();
    std::vector<std::string> mReceived;
    std::vector<bool> mOnPumpThread;
    std::function<void()> mOnMessage;
};

// Each test gets stations of its own and leaves an empty queue behind.
class MessagingTest : public ::testing::Test
{
protected:
    // The queue is shared by the whole process; leftovers would upset the counts that the tests
    // expect from a flush.
    void SetUp() override { StationUtils::FlushPostedMessagesOnUIThread(); }
    // The stations go first, so the flush drops messages still queued for them instead of
    // delivering them. The wake-up is cleared because a test's lambda refers to locals that ended
    // with the test body.
    void TearDown() override
    {
        StationRegistry::DisposeStation(mStation);
        StationRegistry::DisposeStation(mOtherStation);
        StationUtils::FlushPostedMessagesOnUIThread();
        StationUtils::SetUIThreadWakeUp({});
    }

    // gtest builds a new fixture for each test, so these IDs are registered afresh each time.
    ZEP::StationID mStation = StationRegistry::RegisterUniqueStation();
    ZEP::StationID mOtherStation = StationRegistry::RegisterUniqueStation();
};

TEST(MessageTest, IDsComeFromTheQualifiedTypeName)
{
    EXPECT_EQ(ZEP::TypeNameOf<ML::IndexingProgress>(), "ML::IndexingProgress");
    // 32-bit FNV-1a of "ML::IndexingProgress", worked out apart from the code under test.
    std::uint32_t expected = 2166136261u;
    // FNV-1a takes the exclusive or first and multiplies second. The cast keeps a negative char
    // from spreading its sign into the upper bits, and the product is meant to wrap at 32 bits.
    for (char c : std::string("ML::IndexingProgress"))
        expected = (expected ^ static_cast<std::uint8_t>(c)) * 16777619u;
    EXPECT_EQ(IndexingProgress::ID(), expected);
    EXPECT_NE(IndexingProgress::ID(), IndexingFinished::ID());
    EXPECT_EQ(IndexingProgress(u"a", 0.5f).GetMessageID(), IndexingProgress::ID());
}

TEST(MessageTest, ACloneCarriesTheIDAndTheFields)
{
    const IndexingProgress original(u"clip.mov", 0.75f);
    const std::unique_ptr<ZEP::Message> clone = original.Clone();
    // Clone returns the base type, so the copy has to be cast back before its fields can be read.
    const auto* copy = ZEP::MessageCast<IndexingProgress>(*clone);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, &original);
    EXPECT_EQ(copy->mTitle, u"clip.mov");
    EXPECT_EQ(copy->mProgress, 0.75f);
    EXPECT_EQ(ZEP::MessageCast<IndexingFinished>(*clone), nullptr);
}

TEST_F(MessagingTest, MessagesPostedOnAWorkerReachTheStationsListenersOnlyWhenPumped)
{
    RecordingListener listener, bystander;
    StationUtils::AddListener(mStation, &listener);
    StationUtils::AddListener(mStation, &listener); // joins once
    StationUtils::AddListener(mOtherStation, &bystander);

    // The messages are temporaries that end with their statements, long before the pump, so the
    // queue must own what it delivers.
    std::thread worker([&] {
        StationUtils::PostMessageToUIThread(mStation, IndexingProgress(u"clip", 0.25f), false);
        StationUtils::PostMessageToUIThread(mStation, IndexingFinished(), true);
    });
    worker.join();
    EXPECT_TRUE(listener.mReceived.empty()) << "delivered before the pump";

    // Two messages were posted and two are counted; the listener that was added twice still
    // receives each of them once.
    EXPECT_EQ(StationUtils::FlushPostedMessagesOnUIThread(), 2u);
    EXPECT_EQ(listener.mReceived, (std::vector<std::string>{"progress 0.250000", "finished"}));
    EXPECT_EQ(listener.mOnPumpThread, (std::vector<bool>{true, true}));
    EXPECT_TRUE(bystander.mReceived.empty()) << "a listener of another station got the message";
}

TEST_F(MessagingTest, MainThreadCallsRunInOrderWithMessages)
{
    RecordingListener listener;
    StationUtils::AddListener(mStation, &listener);
    StationUtils::PostMessageToUIThread(mStation, IndexingFinished(), false);
    // The call is queued even though it is made on the main thread itself, and it runs between the
    // two messages around it.
    ZEP::AsyncCallFromMainThread([&] { listener.mReceived.push_back("call"); });
    StationUtils::PostMessageToUIThread(mStation, IndexingFinished(), false);
    EXPECT_TRUE(listener.mReceived.empty()) << "a main-thread call ran on the posting thread";

    StationUtils::FlushPostedMessagesOnUIThread();
    EXPECT_EQ(listener.mReceived, (std::vector<std::string>{"finished", "call", "finished"}));
}

TEST_F(MessagingTest, WhatAHandlerPostsWaitsForTheNextPump)
{
    RecordingListener listener;
    StationUtils::AddListener(mStation, &listener);
    listener.mOnMessage = [&] {
        // Only the first delivery posts again. Without this condition each pump would leave
        // another message behind.
        if (listener.mReceived.size() == 1)
            StationUtils::PostMessageToUIThread(mStation, IndexingFinished(), false);
    };
    StationUtils::PostMessageToUIThread(mStation, IndexingFinished(), false);

    // A flush handles just what was queued when it began. Otherwise a handler that posts in reply
    // could keep the pump from ever returning.
    EXPECT_EQ(StationUtils::FlushPostedMessagesOnUIThread(), 1u);
    EXPECT_EQ(listener.mReceived.size(), 1u);
    EXPECT_EQ(StationUtils::FlushPostedMessagesOnUIThread(), 1u);
    EXPECT_EQ(listener.mReceived.size(), 2u);
}

TEST_F(MessagingTest, AThrowingListenerDoesNotStopTheOthersOrThePump)
{
    RecordingListener thrower, second;
    thrower.mOnMessage = [] { throw std::runtime_error("handler failed"); };
    StationUtils::AddListener(mStation, &thrower);
    StationUtils::AddListener(mStation, &second);
    StationUtils::PostMessageToUIThread(mStation, IndexingFinished(), false);
    // Throws an int where the listener throws a std::exception, so the pump has to contain
    // exceptions of both kinds.
    ZEP::AsyncCallFromMainThread([] { throw 1; });
    StationUtils::PostMessageToUIThread(mStation, IndexingFinished(), false);

    // Two messages and one call make three. Failed items count too, and a message counts once
    // however many listeners it has.
    EXPECT_EQ(StationUtils::FlushPostedMessagesOnUIThread(), 3u);
    EXPECT_EQ(second.mReceived.size(), 2u);
}

TEST_F(MessagingTest, NothingReachesAListenerThatLeftOrAStationThatWasDisposed)
{
    // Held by pointer so that it can be destroyed while a message for its station is still queued.
    auto gone = std::make_unique<RecordingListener>();
    RecordingListener removed, keeper;
    StationUtils::AddListener(mStation, gone.get());
    StationUtils::AddListener(mStation, &removed);
    StationUtils::AddListener(mOtherStation, &keeper);
    // Both messages are posted while the three listeners are still joined: who receives a message
    // is settled at delivery, not when it is posted.
    StationUtils::PostMessageToUIThread(mStation, IndexingFinished(), false);
    StationUtils::PostMessageToUIThread(mOtherStation, IndexingFinished(), false);

    gone.reset(); // a dangling delivery would show under the address sanitizer
    StationUtils::RemoveListener(mStation, &removed);
    // Disposed and registered again: the queued message was for the old station.
    StationRegistry::DisposeStation(mOtherStation);
    ASSERT_TRUE(StationRegistry::RegisterStation(mOtherStation));
    // Joining again rules out lost membership as the reason why keeper hears nothing.
    StationUtils::AddListener(mOtherStation, &keeper);

    StationUtils::FlushPostedMessagesOnUIThread();
    EXPECT_TRUE(removed.mReceived.empty());
    EXPECT_TRUE(keeper.mReceived.empty());
}

TEST_F(MessagingTest, PostingNeedsARegisteredStationAndListenersMayJoinBeforeIt)
{
    const ZEP::StationID later = ZEP::StationID::FromASCII("test.station.registered.later");
    RecordingListener early;
    StationUtils::AddListener(later, &early);
    // A refused post returns false and leaves nothing in the queue, so the message is not
    // delivered once the station is registered.
    EXPECT_FALSE(StationUtils::PostMessageToUIThread(later, IndexingFinished(), false));
    EXPECT_EQ(StationUtils::GetPostedCount(), 0u);

    ASSERT_TRUE(StationRegistry::RegisterStation(later));
    EXPECT_FALSE(StationRegistry::RegisterStation(later)) << "a name was registered twice";
    EXPECT_TRUE(StationUtils::PostMessageToUIThread(later, IndexingFinished(), false));
    StationUtils::FlushPostedMessagesOnUIThread();
    // The listener joined before the station existed and did not have to join again after
    // registration.
    EXPECT_EQ(early.mReceived, std::vector<std::string>{"finished"});

    // The fixture knows nothing of this station, so the test disposes it. Left registered, the
    // fixed name would be refused if the test ran again in the same process.
    EXPECT_TRUE(StationRegistry::DisposeStation(later));
    EXPECT_FALSE(StationRegistry::DisposeStation(later));
    EXPECT_FALSE(StationRegistry::IsStationRegistered(later));
}

TEST_F(MessagingTest, UniqueStationsHaveDistinctNames)
{
    EXPECT_NE(mStation, mOtherStation);
    EXPECT_TRUE(StationRegistry::IsStationRegistered(mStation));
    // RegisterUniqueStation has already registered the ID it returned, so registering it once more
    // fails.
    EXPECT_FALSE(StationRegistry::RegisterStation(mStation));
}

TEST_F(MessagingTest, OnlyPostsThatAskForItWakeTheApplication)
{
    int wakeUps = 0;
    // The wake-up runs inside the posting call, on the same thread, so a plain int is enough and
    // can be checked right after each post.
    StationUtils::SetUIThreadWakeUp([&] { ++wakeUps; });
    StationUtils::PostMessageToUIThread(mStation, IndexingFinished(), false);
    EXPECT_EQ(wakeUps, 0);
    StationUtils::PostMessageToUIThread(mStation, IndexingFinished(), true);
    EXPECT_EQ(wakeUps, 1);
    // A main-thread call has no flag to ask for a wake-up; it wakes the application by itself.
    ZEP::AsyncCallFromMainThread([] {});
    EXPECT_EQ(wakeUps, 2);
}

TEST_F(MessagingTest, ReplacingTheWakeUpWaitsForACallOfTheOldOneOnAnotherThread)
{
    // The application lets its wake-up's owner go once the wake-up is replaced: no call may still be in it then.
    std::promise<void> calledPromise;
    std::future<void> called = calledPromise.get_future();
    std::atomic<bool> ended{false};
    // Signals that it has begun, then lingers 100 ms before setting ended. A replacement that did
    // not wait would return within that time and find ended still false.
    StationUtils::SetUIThreadWakeUp([&] {
        calledPromise.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ended = true;
    });
    std::thread poster([&] { StationUtils::PostMessageToUIThread(mStation, IndexingFinished(), true); });
    // The old wake-up must have begun before it is replaced; otherwise it might never be called
    // and ended would stay false.
    called.wait();
    StationUtils::SetUIThreadWakeUp({});
    EXPECT_TRUE(ended) << "the old wake-up was still running when its replacement returned";
    poster.join();
    StationUtils::FlushPostedMessagesOnUIThread();
}

TEST_F(MessagingTest, LeavingWaitsForADeliveryThatRunsOnAnotherThread)
{
    RecordingListener listener;
    noxcore::threads::Gate release(false);
    std::promise<void> inHandlerPromise;
    std::future<void> inHandler = inHandlerPromise.get_future();
    listener.mOnMessage = [&] {
        inHandlerPromise.set_value();
        release.PassThrough();
    };
    StationUtils::AddListener(mStation, &listener);
    StationUtils::PostMessageToUIThread(mStation, IndexingFinished(), false);
    // The pump gets a thread of its own because the handler will hold it at the gate.
    std::thread pump([] { StationUtils::FlushPostedMessagesOnUIThread(); });
    ASSERT_EQ(inHandler.wait_for(kPatience), std::future_status::ready);

    // StopListening is expected to block, so it runs on a third thread and leaves this one free to
    // open the gate.
    std::future<void> left = std::async(std::launch::async, [&] { listener.StopListening(); });
    EXPECT_NE(left.wait_for(50ms), std::future_status::ready) << "left while its handler still ran";
    release.Open();
    EXPECT_EQ(left.wait_for(kPatience), std::future_status::ready);
    pump.join();
}

TEST(ThreadManagerTest, OnlyTheProcessesFirstThreadIsTheMainThread)
{
    // Holds because gtest runs the test bodies on the thread that called RUN_ALL_TESTS, here the
    // first of the process.
    EXPECT_TRUE(ZEP::ThreadManager::CurrentThreadIsMainThread());
    // Starts as true, so the check passes only if the worker really stored false.
    bool onWorker = true;
    std::thread([&] { onWorker = ZEP::ThreadManager::CurrentThreadIsMainThread(); }).join();
    EXPECT_FALSE(onWorker);
}
} // namespace
