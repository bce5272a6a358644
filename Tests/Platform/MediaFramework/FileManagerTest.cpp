// The open-file manager: its limit, the order in which it asks owners to close, weak owners and closing by path.
#include "MediaFramework/FileManager.h"
#include "Core/GeneralResults.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <string>
#include <vector>

namespace
{
/// An owner of one handle; it closes when asked unless it is busy, and records the order of the requests.
class FakeOwner final : public ZEP::Object<FakeOwner, MF::IOpenFileOwner>
{
public:
    FakeOwner(std::string inName, std::vector<std::string>& ioAsked) : mName(std::move(inName)), mAsked(ioAsked) {}
    noxcore::Result RequestClose(std::uint32_t inFileNumber) override
    {
        // Noted before the busy check, so a refused request shows up in the order too.
        mAsked.push_back(mName);
        if (mBusy)
            return noxcore::kResultBusy;
        // The entry goes away while the manager is still inside its request, so the manager has to
        // cope with its list changing during the call.
        MF::FileManager::UnregisterOpenFile(this, inFileNumber); // as a real owner does when it closes
        return noxcore::kResultSuccess;
    }

    std::string mName;
    bool mBusy = false;
    std::vector<std::string>& mAsked;
};

class FileManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { MF::FileManager::SetOpenFileLimit(3); }
    // The manager's state is static and would leak into the next test. Owners that have closed
    // already are unregistered a second time, which must do no harm; a limit of 0 brings back the
    // one derived from the process.
    void TearDown() override
    {
        for (const auto& owner : mOwners)
            MF::FileManager::UnregisterOpenFile(owner.Get(), 0);
        MF::FileManager::SetOpenFileLimit(0);
    }
    ZEP::InterfaceRef<FakeOwner> Open(const std::string& inName, const UTF16String& inPath = u"/media/a.mov")
    {
        auto owner = ZEP::MakeObject<FakeOwner>(inName, mAsked);
        // The manager holds owners weakly, so this list keeps alive those whose returned reference
        // a test ignores, such as "fourth".
        mOwners.push_back(owner);
        MF::FileManager::RegisterOpenFile(owner, inPath, 0, 1);
        return owner;
    }

    // Declared before mOwners and so destroyed after it, since the owners hold a reference to this
    // list.
    std::vector<std::string> mAsked;
    std::vector<ZEP::InterfaceRef<FakeOwner>> mOwners;
};

TEST_F(FileManagerTest, ClosesTheLeastRecentlyTouchedHandlesAboveTheLimitPassingOverBusyOnes)
{
    const auto first = Open("first");
    const auto second = Open("second");
    const auto third = Open("third");
    MF::FileManager::TouchOpenFile(first.Get(), 0); // second is now the least recently used
    second->mBusy = true;
    EXPECT_TRUE(mAsked.empty());

    // Four handles exceed the limit of 3. Second is asked first and refuses, then third closes;
    // that brings the count back to 3, so first is not asked.
    Open("fourth");
    EXPECT_THAT(mAsked, ::testing::ElementsAre("second", "third"));
    EXPECT_EQ(MF::FileManager::GetOpenFileCount(), 3u);
}

TEST_F(FileManagerTest, OwnersAreHeldWeaklyAndForgottenWhenTheyDie)
{
    {
        auto gone = ZEP::MakeObject<FakeOwner>("gone", mAsked);
        // This one entry counts as two handles.
        MF::FileManager::RegisterOpenFile(gone, u"/media/a.mov", 0, 2);
    } // destroyed without unregistering: only the manager's entry remains
    EXPECT_EQ(MF::FileManager::GetOpenFileCount(), 2u);
    Open("live");
    // With "live" the count was 2 + 1 = 3, still within the limit. This makes it 4, and dropping
    // the dead entry's two is enough, so no living owner is asked.
    Open("newest");
    EXPECT_TRUE(mAsked.empty()) << "a dead owner was called";
    EXPECT_EQ(MF::FileManager::GetOpenFileCount(), 2u);
}

TEST_F(FileManagerTest, ClosingByPathAsksEveryOwnerOfTheFileAndReportsABusyOne)
{
    // High enough that opening files asks nobody to close, so the list holds only requests made by
    // path.
    MF::FileManager::SetOpenFileLimit(100);
    const auto a = Open("a", u"/media/./clip.mov");
    const auto b = Open("b", u"/media/clip.mov");
    Open("other", u"/media/other.mov");

    b->mBusy = true;
    // A busy owner does not end the search: a is asked and closes although b refuses. The "./" in
    // a's path must not hide it.
    EXPECT_EQ(MF::FileManager::TryToCloseFileWithoutBlocking(u"/media/clip.mov"), noxcore::kResultBusy);
    EXPECT_THAT(mAsked, ::testing::UnorderedElementsAre("a", "b"));

    b->mBusy = false;
    mAsked.clear();
    EXPECT_EQ(MF::FileManager::TryToCloseFileWithoutBlocking(u"/media//clip.mov"), noxcore::kResultSuccess);
    // Only b is left, as a unregistered itself in the first attempt.
    EXPECT_THAT(mAsked, ::testing::ElementsAre("b"));
    // With no owner left for the path there is nothing to close, and that is a success.
    EXPECT_EQ(MF::FileManager::TryToCloseFileWithoutBlocking(u"/media/clip.mov"), noxcore::kResultSuccess);
}

TEST(FileManagerLimitTest, FollowsTheProcessLimitOfOpenFiles)
{
    MF::FileManager::SetOpenFileLimit(0);
    EXPECT_GE(MF::FileManager::GetOpenFileLimit(), MF::FileManager::kMinimumOpenFileLimit);
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    // Half the limit is expected only where it reaches the minimum and the limit is finite;
    // otherwise only the lower bound above is checked.
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur / 2 >= MF::FileManager::kMinimumOpenFileLimit)
    {
        EXPECT_EQ(MF::FileManager::GetOpenFileLimit(), limit.rlim_cur / 2);
    }
}
} // namespace
