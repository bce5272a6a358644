// The metadata write queue, through the real file handlers on small wave files.
#include "MetadataTestSupport.h"

#include "Core/Clock.h"
#include "Core/GeneralResults.h"
#include "MediaFramework/FileManager.h"

#include <gmock/gmock.h>

#include <future>

namespace MetadataTest
{
namespace
{
using ML::MetadataManager::GetPendingWriteCount;
using ML::MetadataManager::UnquietPeriodBegin;
using ML::MetadataManager::UnquietPeriodEnd;
using namespace std::chrono_literals;

// Adds nothing to the base fixture; the separate type only groups these tests under their own
// name. The tests take mFolder, Write, Flush, PumpUntil and the mCompletions list from the base.
class WriteQueueTest : public MetadataTestBase
{
};

TEST_F(WriteQueueTest, ANewerWriteReplacesThePendingOneAndOnlyItIsCommittedOnTheMainThread)
{
    // Installed before the first Write, so that the queue's retry is timed by this clock, which
    // moves only on Advance.
    noxcore::ManualClock clock;
    const noxcore::ScopedClock installed(clock);
    const UTF16String clip = MakeWave("clip.wav");
    UnquietPeriodBegin(clip); // a plug-in has the file open: nothing commits

    int first = 0;
    int second = 0;
    ASSERT_EQ(Write(clip, PacketWithTitle("first"), &first), 0);
    // Tried once and put back; its retry waits on the clock. A request that a pass holds is not counted, so the
    // count is read only after the pass.
    Flush();
    EXPECT_EQ(GetPendingWriteCount(), 1u);

    // A second write to the same path gets a request ID of its own, yet the count stays at 1: it
    // takes the place of the pending one instead of queueing behind it.
    ASSERT_EQ(Write(clip, PacketWithTitle("second"), &second), 0);
    EXPECT_NE(first, 0);
    EXPECT_NE(second, first);
    EXPECT_EQ(GetPendingWriteCount(), 1u);
    Flush();
    EXPECT_TRUE(mCompletions.empty()) << "a write committed during an unquiet period, or the replaced one completed";
    EXPECT_EQ(TitleInFile(ToPath(clip)), "");

    // With the period over, the scheduled retry commits the newer write.
    UnquietPeriodEnd(clip);
    // The retry must already be waiting on the clock before time moves; a wait that began after
    // the advance would count its second from the later time and not come due.
    ASSERT_TRUE(clock.WaitForTimedWaiters(1, 5000ms));
    clock.Advance(1000ms);
    ASSERT_TRUE(PumpUntil([&] { return !mCompletions.empty(); }));
    // One more pass after the first completion gives a late completion of the replaced write the
    // chance to arrive before the count is checked.
    Flush();
    ASSERT_EQ(mCompletions.size(), 1u) << "the replaced write was completed";
    EXPECT_EQ(mCompletions[0].mResult, 0);
    EXPECT_EQ(mCompletions[0].mRequestID, second);
    EXPECT_EQ(mCompletions[0].mPath, clip);
    EXPECT_EQ(mCompletions[0].mThread, std::this_thread::get_id());
    EXPECT_EQ(TitleInFile(ToPath(clip)), "second");
    EXPECT_EQ(GetPendingWriteCount(), 0u);
}

TEST_F(WriteQueueTest, ABusyFileIsTriedAgainEachSecondOfTheClock)
{
    noxcore::ManualClock clock;
    const noxcore::ScopedClock installed(clock);
    const UTF16String clip = MakeWave("clip.wav");

    // Another writer holds the file: the handlers answer an external failure, which passes by itself.
    auto holder = std::make_unique<SXMPFiles>();
    // The handle stays open until holder.reset(), so the pass that Flush runs meets a file in use
    // and puts the request back.
    ASSERT_TRUE(holder->OpenFile(ToPath(clip).string(), kXMP_UnknownFile, kXMPFiles_OpenForUpdate));
    ASSERT_EQ(Write(clip, PacketWithTitle("later")), 0);
    Flush();
    EXPECT_TRUE(mCompletions.empty());
    EXPECT_EQ(GetPendingWriteCount(), 1u);
    holder.reset();

    // Nothing is tried before the retry delay has passed on the clock: the retry waits for its time.
    ASSERT_TRUE(clock.WaitForTimedWaiters(1, 5000ms));
    // 999 ms and then 1 ms make up the delay of 1000 ms, which pins the retry to the full second
    // and not to some moment before it.
    clock.Advance(999ms);
    ASSERT_TRUE(clock.WaitForTimedWaiters(1, 5000ms));
    // Delivers whatever is already posted to this thread, so that an empty list means no early
    // commit and not an undelivered completion.
    ZEP::StationUtils::FlushPostedMessagesOnUIThread();
    EXPECT_TRUE(mCompletions.empty());
    EXPECT_EQ(GetPendingWriteCount(), 1u);
    clock.Advance(1ms);
    ASSERT_TRUE(PumpUntil([&] { return !mCompletions.empty(); }));
    EXPECT_EQ(mCompletions[0].mResult, 0);
    EXPECT_EQ(TitleInFile(ToPath(clip)), "later");
}

TEST_F(WriteQueueTest, WritesAfterTerminateAndAFreshStartAreCommitted)
{
    noxcore::ManualClock clock;
    const noxcore::ScopedClock installed(clock);
    const UTF16String clip = MakeWave("clip.wav");

    // Left with a retry scheduled on a clock that never moves, then terminated.
    UnquietPeriodBegin(clip);
    ASSERT_EQ(Write(clip, PacketWithTitle("dropped")), 0);
    Flush();
    // Drops the pending request together with its scheduled retry; no completion is reported for
    // it.
    ML::MetadataManager::Terminate();
    EXPECT_EQ(GetPendingWriteCount(), 0u);
    UnquietPeriodEnd(clip);

    // The clock is not advanced in this test, so this write has to be committed by the first pass
    // of the new queue and not by a retry.
    ASSERT_EQ(Write(clip, PacketWithTitle("after restart")), 0);
    ASSERT_TRUE(PumpUntil([&] { return !mCompletions.empty(); })) << "the new queue never ran a pass";
    Flush();
    ASSERT_EQ(mCompletions.size(), 1u) << "a terminated write was completed";
    EXPECT_EQ(mCompletions[0].mResult, 0);
    EXPECT_EQ(TitleInFile(ToPath(clip)), "after restart");
}

TEST_F(WriteQueueTest, WritesThatMustNotReachTheFileEndOnceAndLeaveItAlone)
{
    // One way for a queued write to fail: beforeCommit, where set, changes the file between
    // queueing and commit, and result is what the single completion must carry.
    struct Case
    {
        const char* name;
        std::function<void(const UTF16String&)> beforeCommit;
        std::string packet;
        XMPDate expectedDate;
        noxcore::Result result;
    };
    // The file is made moments before the write, so its date cannot match the first of January
    // 2000 and the commit sees a changed file. Without hasDate the date fields would not count as
    // set.
    XMPDate longAgo{};
    longAgo.year = 2000;
    longAgo.month = 1;
    longAgo.day = 1;
    longAgo.hasDate = 1;
    const Case cases[] = {
        {"changed on disk after the packet was made",
         {},
         PacketWithTitle("stale"),
         longAgo,
         noxcore::kResultChangedOnDisk},
        {"deleted while queued", [](const UTF16String& inPath) { std::filesystem::remove(ToPath(inPath)); },
         PacketWithTitle("gone"), XMPDate{}, noxcore::kResultFileNotFound},
        {"malformed packet", {}, "<x:xmpmeta", XMPDate{}, noxcore::kResultBusy},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        mCompletions.clear();
        // The index of the case goes into the name (clip-0.wav, clip-1.wav, clip-2.wav), so no
        // case meets the file or the queue state of another.
        const UTF16String clip = MakeWave(std::string("clip-") + std::to_string(&c - cases) + ".wav");
        const std::string before = ReadBytes(ToPath(clip));

        // The period holds the commit off until beforeCommit has run; without it the write could
        // be finished before the file is deleted.
        UnquietPeriodBegin(clip);
        ASSERT_EQ(Write(clip, c.packet, nullptr, &c.expectedDate), 0);
        // An empty std::function tests false, and calling it would throw.
        if (c.beforeCommit)
            c.beforeCommit(clip);
        UnquietPeriodEnd(clip);
        ASSERT_TRUE(PumpUntil([&] { return !mCompletions.empty(); }));
        Flush();

        ASSERT_EQ(mCompletions.size(), 1u);
        EXPECT_EQ(mCompletions[0].mResult, c.result);
        EXPECT_EQ(GetPendingWriteCount(), 0u) << "an abandoned write is retried";
        // The deleted file has no bytes to compare; for the other cases the file must be identical
        // byte for byte.
        if (std::filesystem::exists(ToPath(clip)))
        {
            EXPECT_EQ(ReadBytes(ToPath(clip)), before);
        }

        // The path is free again: a plug-in can still open the file.
        auto begin = std::async(std::launch::async, [&] { UnquietPeriodBegin(clip); });
        // UnquietPeriodBegin waits while a commit holds the path, so it runs on another thread and
        // this one limits the wait. Once the future is ready the period has begun, and the call
        // below ends it.
        ASSERT_EQ(begin.wait_for(5s), std::future_status::ready) << "the failed commit left the path claimed";
        UnquietPeriodEnd(clip);
    }
}

TEST_F(WriteQueueTest, FormatsTheHandlersCannotWriteAreRefusedAtOnce)
{
    const std::filesystem::path notes = mFolder / "notes.txt";
    std::ofstream(notes) << "plain text";
    int requestID = 0;
    // The refusal comes from Write itself: no ID is handed out, nothing is queued and no
    // completion follows. The folder below is refused in the same way.
    EXPECT_EQ(Write(noxcore::utility::UTF8to16(notes.string()), PacketWithTitle("x"), &requestID),
              noxcore::kResultBusy);
    EXPECT_EQ(Write(noxcore::utility::UTF8to16(mFolder.string()), PacketWithTitle("x"), &requestID),
              noxcore::kResultBusy);
    EXPECT_EQ(requestID, 0);
    EXPECT_EQ(GetPendingWriteCount(), 0u);
    Flush();
    EXPECT_TRUE(mCompletions.empty());
}

TEST_F(WriteQueueTest, AFlushWithoutAQueueStillCallsBackOnTheMainThread)
{
    ML::MetadataManager::Terminate();
    // A default thread ID belongs to no thread, so it serves as "not called yet".
    std::thread::id calledOn;
    ML::MetadataManager::FlushPendingWrites([&] { calledOn = std::this_thread::get_id(); });
    EXPECT_EQ(calledOn, std::thread::id()) << "the callable ran on the caller's stack";
    ASSERT_TRUE(PumpUntil([&] { return calledOn != std::thread::id(); }));
    EXPECT_EQ(calledOn, std::this_thread::get_id());
}

/// An owner of a handle on the file that, when asked to close, checks whether a plug-in could open the file now.
class ProbingOwner final : public ZEP::Object<ProbingOwner, MF::IOpenFileOwner>
{
public:
    explicit ProbingOwner(UTF16String inPath) : mPath(std::move(inPath)) {}
    // Starts a plug-in's open on another thread and gives it 200 ms. A timeout means that it is
    // still held up by the claim on the path, which leaves mPluginGotIn false.
    noxcore::Result RequestClose(std::uint32_t inFileNumber) override
    {
        mAsked = true;
        mPlugin = std::async(std::launch::async, [this] {
            UnquietPeriodBegin(mPath);
            mTitleSeenByPlugin = TitleInFile(noxcore::utility::UTF16to8(mPath));
            UnquietPeriodEnd(mPath);
        });
        mPluginGotIn = mPlugin.wait_for(200ms) == std::future_status::ready;
        MF::FileManager::UnregisterOpenFile(this, inFileNumber);
        return noxcore::kResultSuccess;
    }

    UTF16String mPath;
    bool mAsked = false;
    bool mPluginGotIn = false;
    // A member, because the future of std::async waits for its task when destroyed. As a local of
    // RequestClose it would wait for the plug-in, which waits for the write, which waits for
    // RequestClose to return.
    std::future<void> mPlugin;
    std::string mTitleSeenByPlugin;
};

TEST_F(WriteQueueTest, ClosesTheLibrarysHandlesOnlyOnceThePathIsClaimed)
{
    const UTF16String clip = MakeWave("clip.wav");
    const ZEP::InterfaceRef<ProbingOwner> owner = ZEP::MakeObject<ProbingOwner>(clip);
    MF::FileManager::RegisterOpenFile(owner, clip, 0, 1);

    ASSERT_EQ(Write(clip, PacketWithTitle("claimed")), 0);
    ASSERT_TRUE(PumpUntil([&] { return !mCompletions.empty(); }));
    // The plug-in's thread writes mTitleSeenByPlugin; waiting for it first makes the read below
    // ordered after that write.
    owner->mPlugin.wait();

    EXPECT_TRUE(owner->mAsked);
    EXPECT_EQ(mCompletions[0].mResult, 0);
    EXPECT_FALSE(owner->mPluginGotIn) << "a plug-in could open the file between the close and the write";
    // Seeing the new title shows that the plug-in got in only after the commit.
    EXPECT_EQ(owner->mTitleSeenByPlugin, "claimed");
}
} // namespace
} // namespace MetadataTest
