/*
 * Checks the pool that lets equal requests share one audio source. Sources are added under a
 * document, a path or stream index, a rate, a time, a GUID and settings bytes; a lookup compares
 * these and the channel layout. The pool does not keep its sources alive, so the tests hold the
 * references and release them to create dead entries. Most cases go through a fixture with a pool
 * of its own, and the last one covers the instance shared through Create.
 */
#include "ML/Inc/Importer/AudioSourcePool.h"
#include "TestAudioSource.h"

#include <gtest/gtest.h>

namespace
{
using namespace sourcetest;
using noxcore::utility::Guid;
using noxmediatypes::AudioChannelLayout;

constexpr Guid kDocument = Guid::FromString("{d0c00000-0000-4000-8000-000000000001}");
constexpr Guid kState = Guid::FromString("{57a7e000-0000-4000-8000-000000000002}");
const std::uint8_t kSettingsBytes[] = {1, 2, 3};

// The fields of one pooled source; each test varies one.
struct Fields
{
    UTF16String path = u"3";
    FrameRate rate = kRate48k;
    TickTime time = BlocksAt48k(3);
    Guid guid = kState;
    MF::BinaryData data{kSettingsBytes, sizeof(kSettingsBytes)};
    // Passed when finding and removing but not when adding, where the pool is given the source
    // itself.
    AudioChannelLayout layout = noxmediatypes::CreateStereoChannelLayout();
};

// The pool is built directly and not through Create, so entries of one test cannot appear in
// another. The helpers default to the same Fields, so calls without arguments all address one key.
class AudioSourcePoolTest : public ::testing::Test
{
protected:
    void Add(const ZEP::InterfaceRef<TestAudioSource>& inSource, const Fields& inFields = {})
    {
        mPool->AddAudioSource(inSource, kDocument, inFields.path, inFields.rate, inFields.time, inFields.guid,
                              inFields.data);
    }
    ML::AudioSourceRef Find(const Fields& inFields = {})
    {
        return mPool->FindAudioSource(kDocument, inFields.path, inFields.rate, inFields.time, inFields.guid,
                                      inFields.data, inFields.layout);
    }
    void Remove(const ZEP::InterfaceRef<TestAudioSource>& inSource, const Fields& inFields = {})
    {
        // The source goes along with the fields because several sources may be stored under equal
        // fields, and the fields alone would not tell which entry to drop.
        mPool->RemoveAudioSource(*inSource, kDocument, inFields.path, inFields.rate, inFields.time, inFields.guid,
                                 inFields.data, inFields.layout);
    }

    const ZEP::InterfaceRef<ML::AudioSourcePool> mPool = ZEP::MakeObject<ML::AudioSourcePool>();
};

TEST_F(AudioSourcePoolTest, FindsTheFirstLiveSourceAddedAndNoDeadOne)
{
    auto first = TestAudioSource::Make({});
    const auto second = TestAudioSource::Make({});
    Add(first);
    Add(second);
    EXPECT_EQ(Find(), first);
    // This was the last reference, so the source dies here. The lookup then steps over its entry
    // to the second source, but does not erase it: the entry count stays at 2.
    first.Reset();
    EXPECT_EQ(Find(), second) << "the pool must not keep a source alive";
    EXPECT_EQ(mPool->GetEntryCount(), 2U);
}

TEST_F(AudioSourcePoolTest, EntriesOfDeadSourcesGoWhenAnotherSourceJoinsTheirKey)
{
    // Sources that never remove their entries would otherwise pile up in the pool for the life of the process.
    const auto live = TestAudioSource::Make({});
    Add(live);
    // Each temporary source dies at the end of its statement, leaving a dead entry under "other".
    // The next Add to that key clears it away, so after five rounds one dead entry remains beside
    // the live one under its own key.
    for (int made = 0; made < 5; ++made)
        Add(TestAudioSource::Make({}), {.path = u"other"});
    EXPECT_EQ(mPool->GetEntryCount(), 2U) << "one live, and the last dead one until the next joins";
    EXPECT_EQ(Find(), live);
}

TEST_F(AudioSourcePoolTest, AStreamIndexIsThePathOfItsDigits)
{
    const auto source = TestAudioSource::Make({});
    // The index 7 is stored as the path "7", so both kinds of lookup reach the same entry. The
    // settings were added empty, which is why the path lookup must override the default three
    // bytes.
    mPool->AddAudioSource(source, kDocument, std::uint64_t{7}, kRate48k, BlocksAt48k(3), kState, {});
    EXPECT_EQ(Find({.path = u"7", .data = {}}), source);
    EXPECT_EQ(mPool->FindAudioSource(kDocument, std::uint64_t{7}, kRate48k, BlocksAt48k(3), kState, {},
                                     noxmediatypes::CreateStereoChannelLayout()),
              source);
}

TEST_F(AudioSourcePoolTest, EveryFieldMustMatch)
{
    const std::uint8_t otherBytes[] = {1, 2, 4};
    // The same two labels as stereo in the opposite order, so a comparison that ignored channel
    // order would wrongly match.
    const AudioChannelLayout swapped = {{noxmediatypes::kAudioChannelLabel_Right},
                                        {noxmediatypes::kAudioChannelLabel_Left}};
    // Each row changes one field and keeps the defaults for the rest, so a hit names the field
    // that was ignored. The settings appear twice: once with the same length and a different last
    // byte, once as a two-byte prefix, which catches a comparison that overlooks the length.
    const Fields kMisses[] = {
        {.path = u"4"},
        {.rate = FrameRate::FromFramesPerSecond(44100)},
        {.time = BlocksAt48k(2)},
        {.guid = kDocument},
        {.data = MF::BinaryData(otherBytes, sizeof(otherBytes))},
        {.data = MF::BinaryData(kSettingsBytes, 2)},
        {.layout = swapped},
    };
    const auto source = TestAudioSource::Make({});
    Add(source);
    // Proves that the unchanged fields do match; without it the misses below could pass for an
    // unrelated reason.
    EXPECT_EQ(Find(), source);
    // Iterating by reference into the array lets the pointer difference in the message give the
    // index of the failing row.
    for (const Fields& miss : kMisses)
        EXPECT_FALSE(Find(miss)) << &miss - kMisses;
    // The document is not part of Fields, so its mismatch is tried separately with an empty GUID.
    EXPECT_FALSE(
        mPool->FindAudioSource(Guid{}, u"3", kRate48k, BlocksAt48k(3), kState, Fields{}.data, Fields{}.layout));

    // The first source is still pooled under the same fields with three settings bytes, so the
    // lookup must also tell empty settings from filled ones.
    const auto plain = TestAudioSource::Make({});
    Add(plain, {.data = {}});
    EXPECT_EQ(Find({.data = {}}), plain) << "empty settings match empty settings";
}

TEST_F(AudioSourcePoolTest, ASourceRemovesOnlyItsOwnEntry)
{
    const auto earlier = TestAudioSource::Make({});
    const auto later = TestAudioSource::Make({});
    Add(earlier);
    Add(later);
    // Both sources share one key and the earlier one comes first in lookups, so removing by fields
    // alone would take out the wrong entry.
    Remove(later);
    EXPECT_EQ(Find(), earlier) << "another source's entry of the same fields was removed";
    EXPECT_EQ(mPool->GetEntryCount(), 1U);
    // Removing a source that has no entry left does nothing; in particular it does not fall back
    // to the other source's entry.
    Remove(later);
    EXPECT_EQ(mPool->GetEntryCount(), 1U);
    Remove(earlier);
    EXPECT_EQ(mPool->GetEntryCount(), 0U);
}

TEST(AudioSourcePoolInstanceTest, ALaterCreateAfterTheLastReleaseBuildsAnEmptyPool)
{
    auto pool = ML::AudioSourcePool::Create();
    // While someone holds the pool, Create returns that same one. The reference made here ends
    // with the statement, which leaves the local variable as the last holder this test has.
    EXPECT_EQ(ML::AudioSourcePool::Create(), pool);
    const auto source = TestAudioSource::Make({});
    // The source stays alive to the end of the test, so the zero count below comes from a new pool
    // and not from a dead entry being cleared.
    pool->AddAudioSource(source, kDocument, std::uint64_t{0}, kRate48k, BlocksAt48k(1), kState, {});
    pool.Reset();
    EXPECT_EQ(ML::AudioSourcePool::Create()->GetEntryCount(), 0U);
}
} // namespace
