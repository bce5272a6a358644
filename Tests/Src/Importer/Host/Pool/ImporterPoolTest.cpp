#include "Importer/Host/ImporterPool.h"

#include "IntakeHub/FileOpenExclusion.h"
#include "IntakeHub/IntakeHub.h"
#include "ML/Inc/Importer/ImporterFactory.h"
#include "Src/Importer/Core/Importer/TestImporter.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using ImporterTests::TestImporter;
using ML::ImporterPool;
using ML::InformationMap;
using MediaInfoRef = ZEP::InterfaceRef<BE::IMediaInfo>;
using SequenceRef = boost::shared_ptr<MF::StillSequence>;

namespace
{
const UTF16String kPath = u"/media/clip.mov";

MF::BinaryData Settings(std::string_view inText)
{
    return MF::BinaryData::FromText(inText);
}

SequenceRef NumericSequence(std::int32_t inLastFrame)
{
    return boost::make_shared<MF::StillSequence>(noxcore::filesupport::Dir(u"/media/stills/"), u"frame", u".png", 1,
                                                 inLastFrame, 4, true);
}

class ImporterPoolTest : public ::testing::Test
{
protected:
    MediaInfoRef NewImporter(UTF16String inPoolKey = {}) { return ZEP::MakeObject<TestImporter>(inPoolKey); }

    void Add(const MediaInfoRef& inImporter, const UTF16String& inPath, const MF::BinaryData& inSettings,
             const MF::BinaryData& inRequested = {}, const SequenceRef& inSequence = {},
             const InformationMap& inMap = {}, bool inOneGroup = false)
    {
        mPool->AddImporter(inImporter, inPath, inSequence, inSettings, inRequested, inMap, inOneGroup);
    }

    MediaInfoRef Find(const UTF16String& inPath, MF::BinaryData& ioSettings, const SequenceRef& inSequence = {})
    {
        MediaInfoRef found;
        mPool->FindImporter(found, inPath, inSequence, ioSettings, mFoundMap, mFoundOneGroup);
        return found;
    }
    MediaInfoRef Find(const UTF16String& inPath, const MF::BinaryData& inSettings, const SequenceRef& inSequence = {})
    {
        MF::BinaryData settings = inSettings;
        return Find(inPath, settings, inSequence);
    }

    /// For threads: the map and the flag stay local.
    MediaInfoRef FindFromThread(const UTF16String& inPath, const MF::BinaryData& inSettings)
    {
        MF::BinaryData settings = inSettings;
        InformationMap map;
        bool oneGroup = false;
        MediaInfoRef found;
        mPool->FindImporter(found, inPath, SequenceRef(), settings, map, oneGroup);
        return found;
    }

    ZEP::InterfaceRef<ImporterPool> mPool = ImporterPool::Instance();
    InformationMap mFoundMap;
    bool mFoundOneGroup = false;
};
} // namespace

TEST_F(ImporterPoolTest, SettingsChooseAmongTheEntriesOfAPath)
{
    const MediaInfoRef first = NewImporter();
    const MediaInfoRef second = NewImporter();
    Add(first, kPath, Settings("a"), {}, {}, {{u"key", u"first"}}, true);
    Add(second, kPath, Settings("b"), {}, {}, {{u"key", u"second"}}, false);

    EXPECT_EQ(Find(kPath, Settings("a")), first);
    EXPECT_EQ(mFoundMap.at(u"key"), u"first");
    EXPECT_TRUE(mFoundOneGroup);
    EXPECT_EQ(Find(kPath, Settings("b")), second);
    EXPECT_EQ(mFoundMap.at(u"key"), u"second");
    EXPECT_FALSE(mFoundOneGroup);
    EXPECT_FALSE(Find(kPath, Settings("c")));
    EXPECT_FALSE(Find(kPath, MF::BinaryData()));
    // Keys are compared unit by unit: case and separators count.
    EXPECT_FALSE(Find(u"/media/CLIP.mov", Settings("a")));
    EXPECT_FALSE(Find(u"/media//clip.mov", Settings("a")));
}

// A plug-in may rewrite the settings while it opens the file; asking again with what was asked for finds the
// importer and hands back the settings it runs with. A miss leaves the caller's values alone.
TEST_F(ImporterPoolTest, RequestedSettingsFindTheImporterAndComeBackChanged)
{
    const MediaInfoRef importer = NewImporter();
    Add(importer, kPath, Settings("after open"), Settings("asked"), {}, {{u"k", u"v"}}, true);

    MF::BinaryData settings = Settings("asked");
    EXPECT_EQ(Find(kPath, settings), importer);
    EXPECT_EQ(settings.AsText(), "after open");

    mFoundMap = {{u"mine", u"kept"}};
    mFoundOneGroup = false;
    MF::BinaryData other = Settings("other");
    EXPECT_FALSE(Find(kPath, other));
    EXPECT_EQ(other.AsText(), "other");
    EXPECT_EQ(mFoundMap, (InformationMap{{u"mine", u"kept"}}));
    EXPECT_FALSE(mFoundOneGroup);
}

TEST_F(ImporterPoolTest, EmptySettingsNeverMatchThroughTheRequestedOnes)
{
    const MediaInfoRef importer = NewImporter();
    Add(importer, kPath, Settings("filled by the plug-in"), MF::BinaryData());
    EXPECT_FALSE(Find(kPath, MF::BinaryData()));
}

TEST_F(ImporterPoolTest, StillSequenceStateMustMatch)
{
    const MediaInfoRef single = NewImporter();
    const MediaInfoRef sequence = NewImporter();
    const SequenceRef threeFrames = NumericSequence(3);
    Add(single, kPath, Settings("s"));
    Add(sequence, kPath, Settings("s"), {}, threeFrames);

    EXPECT_EQ(Find(kPath, Settings("s")), single);
    EXPECT_EQ(Find(kPath, Settings("s"), MF::StillSequence::MakeDefaultStillSequencePtr()), single)
        << "a sequence of type none is a single file";
    EXPECT_EQ(Find(kPath, Settings("s"), NumericSequence(3)), sequence);
    EXPECT_FALSE(Find(kPath, Settings("s"), NumericSequence(4))) << "the sequence grew by a frame";
}

TEST_F(ImporterPoolTest, ADeadEntryIsErasedAndTheLookupGoesOn)
{
    MediaInfoRef dead = NewImporter();
    const MediaInfoRef alive = NewImporter();
    Add(dead, kPath, Settings("s"));
    Add(alive, kPath, Settings("s"));
    dead.Reset();

    EXPECT_EQ(mPool->GetEntryCount(kPath), 2u);
    EXPECT_EQ(Find(kPath, Settings("s")), alive);
    EXPECT_EQ(mPool->GetEntryCount(kPath), 1u);
}

// The application's removal goes through the factory to the pool.
TEST_F(ImporterPoolTest, RemoveByPathErasesOnlyTheEarliestEntry)
{
    const MediaInfoRef first = NewImporter();
    const MediaInfoRef second = NewImporter();
    Add(first, kPath, Settings("s"));
    Add(second, kPath, Settings("s"));

    mPool->RemoveImporter(u"/media/unknown.mov");
    EXPECT_EQ(mPool->GetEntryCount(kPath), 2u);
    ML::ImporterFactory::GetInstance()->RemoveImporter(kPath);
    EXPECT_EQ(Find(kPath, Settings("s")), second);
    mPool->RemoveImporter(kPath);
    EXPECT_FALSE(Find(kPath, Settings("s")));
}

// Two importers of one path: the one added later dies first. Erasing the path's earliest entry would take the
// live importer's entry and leave the dead one.
TEST_F(ImporterPoolTest, ADyingImporterErasesOnlyItsOwnEntry)
{
    const MediaInfoRef earlier = NewImporter(kPath);
    MediaInfoRef later = NewImporter(kPath);
    Add(earlier, kPath, Settings("s"));
    Add(later, kPath, Settings("s"));

    later.Reset();
    EXPECT_EQ(mPool->GetEntryCount(kPath), 1u);
    EXPECT_EQ(Find(kPath, Settings("s")), earlier);
}

TEST_F(ImporterPoolTest, AnImporterWithoutWeakReferencesIsNotPooled)
{
    const MediaInfoRef importer = ZEP::MakeObject<TestImporter>(UTF16String(), false);
    Add(importer, kPath, Settings("s"));
    EXPECT_EQ(mPool->GetEntryCount(kPath), 0u);
    EXPECT_FALSE(Find(kPath, Settings("s")));
}

TEST_F(ImporterPoolTest, BeingPooledKeepsNothingAlive)
{
    MediaInfoRef importer = NewImporter();
    const ZEP::WeakRef<BE::IMediaInfo> watch(importer);
    Add(importer, kPath, Settings("s"));
    importer.Reset();
    EXPECT_FALSE(watch.Lock());
}

// An importer whose last reference goes while a lookup holds it comes back to the pool from its destructor; the
// lookup releases it only after unlocking. Run under the sanitizers, this also races adds, lookups and deaths.
TEST_F(ImporterPoolTest, LookupsAddsAndDeathsRaceCleanly)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([this] {
            for (int round = 0; round < kRounds; ++round)
            {
                MediaInfoRef importer = NewImporter(kPath);
                Add(importer, kPath, Settings("s"));
                MediaInfoRef found = FindFromThread(kPath, Settings("s"));
                importer.Reset();
                found.Reset();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(Find(kPath, Settings("s")));
    EXPECT_EQ(mPool->GetEntryCount(kPath), 0u);
}

// The factory's road: look in the pool, take the path's exclusion, look again, open and pool. However many threads
// open one new path at once, one importer is made and all of them get it.
TEST_F(ImporterPoolTest, ManyThreadsOpeningOnePathGetOneImporter)
{
    constexpr int kThreads = 8;
    std::atomic<int> made{0};
    std::vector<MediaInfoRef> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            MediaInfoRef importer = FindFromThread(kPath, Settings("s"));
            if (!importer)
            {
                const IntakeHub::FileOpenExclusion exclusion(kPath);
                importer = FindFromThread(kPath, Settings("s"));
                if (!importer)
                {
                    ++made;
                    importer = NewImporter(kPath);
                    Add(importer, kPath, Settings("s"));
                }
            }
            results[t] = importer;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(made.load(), 1);
    for (const MediaInfoRef& result : results)
        EXPECT_EQ(result, results[0]);
}

// Pooled entries outlive any one open only while the library runs: start-up holds the pool, the last shutdown lets
// it and its entries go.
TEST(ImporterPoolLifetimeTest, StartUpHoldsThePoolUntilTheLastShutdown)
{
    ASSERT_FALSE(ImporterPool::Existing());
    ASSERT_EQ(IntakeHub::Initialize(), 0);
    const MediaInfoRef importer = ZEP::MakeObject<TestImporter>();
    ImporterPool::Instance()->AddImporter(importer, kPath, {}, Settings("s"), {}, {}, false);
    EXPECT_EQ(ImporterPool::Existing()->GetEntryCount(kPath), 1u);

    ASSERT_EQ(IntakeHub::Shutdown(), 0);
    EXPECT_FALSE(ImporterPool::Existing());
}
