// Debug settings and trace channels.
#include "Core/DebugDatabase.h"
#include "Core/Trace.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

using noxcore::debug::DebugDatabase;

namespace
{
// The tests share the single DebugDatabase instance, so it is emptied after each one.
class DebugDatabaseTest : public ::testing::Test
{
protected:
    void TearDown() override { DebugDatabase::Instance().Clear(); }
};

TEST_F(DebugDatabaseTest, AFlagIsOnOnlyForTheTextTrue)
{
    auto& database = DebugDatabase::Instance();
    EXPECT_FALSE(database.GetFlag(u"ML.SimulateGrowingFiles"));
    // The comparison is exact: a capital letter, another word for yes or a trailing blank leaves
    // the flag off.
    for (const char16_t* text : {u"True", u"1", u"yes", u"true "})
    {
        database.SetEntry(u"ML.SimulateGrowingFiles", text);
        EXPECT_FALSE(database.GetFlag(u"ML.SimulateGrowingFiles"));
    }
    database.SetEntry(u"ML.SimulateGrowingFiles", u"true");
    EXPECT_TRUE(database.GetFlag(u"ML.SimulateGrowingFiles"));
}

TEST_F(DebugDatabaseTest, AnUnsetEntryGivesTheDefault)
{
    auto& database = DebugDatabase::Instance();
    EXPECT_EQ(database.GetEntry(u"CloseAlwaysTimeoutInSeconds", u"300"), u"300");
    database.SetEntry(u"CloseAlwaysTimeoutInSeconds", u"60");
    EXPECT_EQ(database.GetEntry(u"CloseAlwaysTimeoutInSeconds", u"300"), u"60");
    // An empty text is a value, not an absence.
    database.SetEntry(u"CloseAlwaysTimeoutInSeconds", u"");
    EXPECT_EQ(database.GetEntry(u"CloseAlwaysTimeoutInSeconds", u"300"), u"");
}

TEST_F(DebugDatabaseTest, AssignmentsOfTheCommandLineSetEntries)
{
    auto& database = DebugDatabase::Instance();
    EXPECT_TRUE(database.SetFromAssignment("RenderOpenCaptions=true"));
    // Only the first "=" separates name and value, so this stores "a=b" under "Path".
    EXPECT_TRUE(database.SetFromAssignment("Path=a=b"));
    EXPECT_FALSE(database.SetFromAssignment("NoValue"));
    // An assignment needs a non-empty name. The search for the empty name below confirms that the
    // refused text left no entry behind.
    EXPECT_FALSE(database.SetFromAssignment("=orphan"));
    EXPECT_TRUE(database.GetFlag(u"RenderOpenCaptions"));
    EXPECT_EQ(database.GetEntry(u"Path"), u"a=b");
    EXPECT_FALSE(database.FindEntry(u"").has_value());
}

TEST_F(DebugDatabaseTest, ACachedFlagFollowsEveryKindOfChange)
{
    static constexpr std::u16string_view kName = u"EnableDogEars";
    // The same object is read throughout the test, so a value it remembered from before a change
    // would show up as a wrong answer.
    static const noxcore::debug::CachedDebugFlag sFlag(kName);
    auto& database = DebugDatabase::Instance();
    EXPECT_FALSE(sFlag.Get());
    database.SetEntry(kName, u"true");
    EXPECT_TRUE(sFlag.Get());
    EXPECT_TRUE(sFlag.Get()) << "a second read without a change answers the same";
    // Changing an unrelated setting may make the flag look again, but must not alter its answer.
    database.SetEntry(u"SomethingElse", u"1");
    EXPECT_TRUE(sFlag.Get()) << "another setting's change does not turn the flag off";

    // Each way of changing the settings is seen by the next read, however often it was read before.
    const std::vector<std::pair<std::function<void()>, bool>> changes{
        {[&] { database.SetEntry(kName, u"yes"); }, false},
        {[&] { database.SetFromAssignment("EnableDogEars=true"); }, true},
        {[&] { database.RemoveEntry(kName); }, false},
        {[&] { database.SetEntry(kName, u"true"); }, true},
        {[&] { database.Clear(); }, false},
    };
    // The order matters, as each step starts from the state left by the one before, and the
    // expected value flips each time. A change that went unnoticed would therefore return the old,
    // wrong value.
    for (const auto& [change, expected] : changes)
    {
        change();
        EXPECT_EQ(sFlag.Get(), expected);
        // The second read covers the answer given when nothing has changed since the first.
        EXPECT_EQ(sFlag.Get(), expected);
    }
}

/// Counts how often it is formatted.
struct Counted
{
    // A pointer, because operator<< receives the value as const and still has to count.
    int* count;
};
std::ostream& operator<<(std::ostream& ioStream, const Counted& inValue)
{
    ++*inValue.count;
    return ioStream << "counted";
}

class TraceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The sink captures this and writes to mLines, so TearDown has to remove it before the
        // fixture goes away.
        noxcore::trace::SetTraceSink([this](std::string_view inChannel, std::string_view inLine) {
            std::lock_guard lock(mLinesMutex); // sinks are called from the writing threads
            mLines.push_back(std::string(inChannel) + ": " + std::string(inLine));
        });
    }
    void TearDown() override
    {
        noxcore::trace::SetTraceSink(nullptr);
        // Channels are switched by name for the whole process, so one left on would affect the
        // test that expects it to be off.
        noxcore::trace::EnableChannel("CPixCacheSuite", false);
    }
    std::mutex mLinesMutex;
    std::vector<std::string> mLines; // guarded by mLinesMutex
};

TEST_F(TraceTest, ADisabledChannelNeitherFormatsNorWrites)
{
    static const noxcore::trace::Channel sChannel("CPixCacheSuite");
    int formatted = 0;
    // The count rises only when the last argument is streamed, so 0 proves that a disabled channel
    // skips the formatting and not just the output.
    NOX_TRACE(sChannel, "frame ", 7, ' ', Counted{&formatted});
    EXPECT_EQ(formatted, 0);
    EXPECT_TRUE(mLines.empty());
}

TEST_F(TraceTest, EnablingByNameReachesChannelsDeclaredBeforeAndAfter)
{
    // One channel object exists before its name is enabled and the other is created afterwards;
    // both must end up enabled.
    static const noxcore::trace::Channel sBefore("CPixCacheSuite");
    noxcore::trace::EnableChannel("CPixCacheSuite");
    static const noxcore::trace::Channel sAfter("CPixCacheSuite");
    int formatted = 0;
    NOX_TRACE(sBefore, "frame ", 7, ' ', Counted{&formatted});
    NOX_TRACE(sAfter, "second");
    EXPECT_EQ(formatted, 1);
    // The arguments are joined without separators: "frame ", 7, ' ' and the counted value give
    // "frame 7 counted".
    EXPECT_EQ(mLines, (std::vector<std::string>{"CPixCacheSuite: frame 7 counted", "CPixCacheSuite: second"}));
    EXPECT_FALSE(noxcore::trace::IsChannelEnabled("SimulatedDuration"));
}
} // namespace

namespace
{
TEST_F(TraceTest, ChannelsAndSettingsMayBeUsedFromManyThreadsAtOnce)
{
    static const noxcore::trace::Channel sChannel("SimulatedDuration");
    std::vector<std::thread> threads;
    threads.reserve(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
            {
                // For the same i, threads with an even t switch the channel on and those with an
                // odd t switch it off, so the switch changes while others are tracing.
                noxcore::trace::EnableChannel("SimulatedDuration", (i + t) % 2 == 0);
                NOX_TRACE(sChannel, "tick ", i);
                DebugDatabase::Instance().SetEntry(u"ML.SimulateGrowingFiles", i % 2 ? u"true" : u"false");
                (void)DebugDatabase::Instance().GetFlag(u"ML.SimulateGrowingFiles");
            }
        });
    // After the joins no thread writes to mLines any more, which is why the loop below reads it
    // without the mutex.
    for (std::thread& thread : threads)
        thread.join();
    // TearDown switches off another channel and does not touch the database, so this test resets
    // both itself.
    noxcore::trace::EnableChannel("SimulatedDuration", false);
    DebugDatabase::Instance().Clear();
    // How many lines arrive depends on the timing, so only their beginnings are checked, not their
    // number.
    for (const std::string& line : mLines)
        EXPECT_TRUE(line.starts_with("SimulatedDuration: tick ")) << line;
}
} // namespace
