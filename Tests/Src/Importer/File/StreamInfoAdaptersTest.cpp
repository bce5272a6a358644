/*
 * Pins the JSON form in which stream records are stored, and how that form is read back into typed
 * values. A builder writes one record holding many kinds of value, and a fixed text states what it
 * must become; one test compares the writer with that text, another feeds the same text to the
 * reader. The remaining tests cover the edges of reading: absent keys, values of another kind,
 * damaged arrays that must leave their target alone, and stored stream groups that do not fit
 * their streams. The tests keep no state between them, so they can run in any order.
 */
#include "Importer/File/StreamInfoAdapters.h"
#include "Importer/File/ImporterStateConsistency.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace serialization = noxcore::serialization;
using ML::Variant;
using noxcore::utility::Guid;
using noxmediatypes::FrameRate;
using noxmediatypes::PixelAspectRatio;
using noxmediatypes::TickTime;

namespace
{
// The fixed underlying type matters: the enum is stored as its plain signed number, so None has to
// come out as -1 and not as a large unsigned value.
enum class TestFieldType : std::int32_t
{
    None = -1,
    Upper = 1,
};

// The record names its members mLeft, mTop, mRight and mBottom, while this type has the bare
// lower-case names. No adapter is declared for it here, so it shows that a rectangle type is
// accepted by its member names alone.
struct TestRect
{
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

constexpr Guid kCaptionClass = Guid::FromString("{52147027-0a97-43ea-b5d1-17f1bd38662f}");
// The cast makes the value negative: 0xA0070065 is 2684813413 unsigned, and less 2^32 that is
// -1610153883, the number the stored text holds.
constexpr std::int32_t kBadWidthResult = static_cast<std::int32_t>(0xA0070065);

// The length is passed along with the pointer, so the parser gets the exact bytes, including the
// lone 0xFF in the stream label, which is not valid UTF-8.
Variant Parse(const std::string& inText)
{
    return serialization::JSONParse(inText.data(), inText.size());
}

// Every kind of value, as a record writer adds it. The text is what records on disk hold: if it changes, records
// written by earlier builds no longer read back.
Variant BuildEveryKind()
{
    Variant record = serialization::NewObject();
    ML::AddValueToObject(record, "mVersion", std::uint32_t{10});
    ML::AddValueToObject(record, "mOpenResult", kBadWidthResult);
    // The signed value is widened to 64 bits and stored as unsigned: -2 becomes 2^64 - 2, that is
    // 18446744073709551614.
    ML::AddValueToObject(record, "mChannelType", ML::SignExtendedUnsigned{-2});
    // Contrast with the channel type above: a plain 32-bit unsigned value is not sign-extended, so
    // all bits set is stored as 4294967295.
    ML::AddValueToObject(record, "mNumAudioChannels", std::uint32_t{0xFFFFFFFF});
    ML::AddValueToObject(record, "mFieldType", TestFieldType::None);
    ML::AddValueToObject(record, "mDropFrame", true);
    // A byte string goes into the text unchanged, even where it is not valid UTF-8, whereas the
    // UTF-16 title below is converted to UTF-8.
    ML::AddValueToObject(record, "mStreamLabel", std::string("Cam\xC3\xA9 \xFF"));
    ML::AddValueToObject(record, "mTitle", UTF16String(u"Gr\u00F6\u00DFe \u6620"));
    ML::AddValueToObject(record, "mContentStateID", kCaptionClass);
    ML::AddValueToObject(record, "mDuration", TickTime(-5));
    ML::AddValueToObject(record, "mFrameRate", noxmediatypes::kFrameRate_VideoNTSC);
    ML::AddValueToObject(record, "mPixelAspectRatio", noxmediatypes::kPixelAspectRatio_NTSC_DV);
    ML::AddValueToObject(record, "mRawTimecode", ML::RawTimecodeRec{1, 2, 3, 4});
    // Arrays and maps are first turned into a Variant by their Make function and then added with
    // AddToObject; AddValueToObject does the conversion itself for single values.
    serialization::AddToObject(record, "mScenes", ML::MakeSceneArray({{TickTime(0), noxmediatypes::kTime_OneSecond}}));
    // The first member is the audio index and the second the video index. "No stream" is stored as
    // the largest 64-bit number, 18446744073709551615, so a reader must not take it for a real
    // index.
    serialization::AddToObject(record, "mStreamGroups", ML::MakeStreamGroupArray({{0, ML::kStreamIndexNone}}));
    ML::AddValueToObject(record, "mFrameRect", TestRect{0, 0, 1920, 1080});
    serialization::AddToObject(record, "mAudioChannelLayout", ML::MakeChannelLayoutArray({{100}, {101}}));
    serialization::AddToObject(record, "mMetadataStateMap", ML::MakeMetadataStateMapObject({{"xmp", kCaptionClass}}));
    serialization::AddToObject(record, "mMediaFiles", ML::MakeStringArray({u"/media/a.mov"}));
    return record;
}

// Keys stand in sorted order, not in the order they were added: mVersion is added first but comes
// last. Guids are written in upper case although the constant is given in lower case. The title
// literal is split after \x9F because the following "e" is a hex digit and would otherwise become
// part of the escape.
const std::string kEveryKindText =
    "{\"mAudioChannelLayout\":[{\"channellabel\":100},{\"channellabel\":101}],"
    "\"mChannelType\":18446744073709551614,"
    "\"mContentStateID\":\"{52147027-0A97-43EA-B5D1-17F1BD38662F}\","
    "\"mDropFrame\":true,"
    "\"mDuration\":{\"ticks\":-5},"
    "\"mFieldType\":-1,"
    "\"mFrameRate\":{\"ticksperframe\":8475667200},"
    "\"mFrameRect\":{\"mBottom\":1080,\"mLeft\":0,\"mRight\":1920,\"mTop\":0},"
    "\"mMediaFiles\":[\"/media/a.mov\"],"
    "\"mMetadataStateMap\":{\"xmp\":\"{52147027-0A97-43EA-B5D1-17F1BD38662F}\"},"
    "\"mNumAudioChannels\":4294967295,"
    "\"mOpenResult\":-1610153883,"
    "\"mPixelAspectRatio\":{\"denominator\":11,\"numerator\":10},"
    "\"mRawTimecode\":{\"mFrames\":4,\"mHours\":1,\"mMinutes\":2,\"mSeconds\":3},"
    "\"mScenes\":[{\"sceneDuration\":{\"ticks\":254016000000},\"sceneStart\":{\"ticks\":0}}],"
    "\"mStreamGroups\":[{\"mAudioIndex\":0,\"mVideoIndex\":18446744073709551615}],"
    "\"mStreamLabel\":\"Cam\xC3\xA9 \xFF\","
    "\"mTitle\":\"Gr\xC3\xB6\xC3\x9F"
    "e \xE6\x98\xA0\","
    "\"mVersion\":10}";

TEST(StreamInfoAdaptersTest, EveryKindIsStoredInItsFixedForm)
{
    EXPECT_EQ(serialization::GetJSONUTF8String(BuildEveryKind()), kEveryKindText);
}

// Reads the fixed text rather than the builder's output, so a change made to writer and reader
// alike cannot pass unnoticed.
TEST(StreamInfoAdaptersTest, StoredTextReadsBackIntoTheSameValues)
{
    const Variant record = Parse(kEveryKindText);
    EXPECT_EQ(ML::GetValueInObject<std::uint32_t>(record, "mVersion"), 10u);
    EXPECT_EQ(ML::GetValueInObject<std::int32_t>(record, "mOpenResult"), kBadWidthResult);
    // The way back from the unsigned form: 18446744073709551614 must give -2 again.
    EXPECT_EQ(ML::GetValueInObject<ML::SignExtendedUnsigned>(record, "mChannelType").mValue, -2);
    EXPECT_EQ(ML::GetValueInObject<std::uint32_t>(record, "mNumAudioChannels"), 0xFFFFFFFFu);
    EXPECT_EQ(ML::GetValueInObject<TestFieldType>(record, "mFieldType"), TestFieldType::None);
    EXPECT_TRUE(ML::GetValueInObject<bool>(record, "mDropFrame"));
    EXPECT_EQ(ML::GetValueInObject<std::string>(record, "mStreamLabel"), "Cam\xC3\xA9 \xFF");
    EXPECT_EQ(ML::GetValueInObject<UTF16String>(record, "mTitle"), u"Gr\u00F6\u00DFe \u6620");
    EXPECT_EQ(ML::GetValueInObject<Guid>(record, "mContentStateID"), kCaptionClass);
    EXPECT_EQ(ML::GetValueInObject<TickTime>(record, "mDuration"), TickTime(-5));
    EXPECT_EQ(ML::GetValueInObject<FrameRate>(record, "mFrameRate"), noxmediatypes::kFrameRate_VideoNTSC);
    const auto ratio = ML::GetValueInObject<PixelAspectRatio>(record, "mPixelAspectRatio");
    EXPECT_EQ(ratio.GetNumerator(), 10);
    EXPECT_EQ(ratio.GetDenominator(), 11);
    EXPECT_EQ(ML::GetValueInObject<ML::RawTimecodeRec>(record, "mRawTimecode"), (ML::RawTimecodeRec{1, 2, 3, 4}));
    const auto rect = ML::GetValueInObject<TestRect>(record, "mFrameRect");
    EXPECT_EQ(rect.right, 1920);
    EXPECT_EQ(rect.bottom, 1080);

    std::vector<BE::MediaSceneRecord> scenes;
    // The array readers fill a variable passed in, so each target starts empty here. The
    // dereference relies on the key being present, which the fixed text ensures.
    ML::ReadSceneArray(*serialization::GetVariantInObject(record, "mScenes"), scenes);
    EXPECT_EQ(scenes, (std::vector<BE::MediaSceneRecord>{{TickTime(0), noxmediatypes::kTime_OneSecond}}));
    std::vector<ML::StreamGroup> groups;
    ML::ReadStreamGroupArray(*serialization::GetVariantInObject(record, "mStreamGroups"), groups);
    EXPECT_EQ(groups, (std::vector<ML::StreamGroup>{{0, ML::kStreamIndexNone}}));
    noxmediatypes::AudioChannelLayout layout;
    ML::ReadChannelLayoutArray(*serialization::GetVariantInObject(record, "mAudioChannelLayout"), layout);
    EXPECT_EQ(layout, (noxmediatypes::AudioChannelLayout{{100}, {101}}));
    ML::MetadataStateMap states;
    ML::ReadMetadataStateMap(*serialization::GetVariantInObject(record, "mMetadataStateMap"), states);
    EXPECT_EQ(states, (ML::MetadataStateMap{{"xmp", kCaptionClass}}));
    EXPECT_EQ(ML::GetValueInObject<std::vector<UTF16String>>(record, "mMediaFiles"),
              (std::vector<UTF16String>{u"/media/a.mov"}));
}

TEST(StreamInfoAdaptersTest, AbsentKeysAndEmptyObjectsGiveTheDefaults)
{
    // Covers two different cases: keys missing from the record altogether, and keys whose object
    // is there but lacks some or all of its members.
    const Variant record = Parse("{\"mDuration\":{},\"mFrameRate\":{},\"mPixelAspectRatio\":{\"numerator\":4294967297},"
                                 "\"mRawTimecode\":{\"mHours\":-1},\"mSigned\":4294967295,\"mGroup\":{}}");
    EXPECT_EQ(ML::GetValueInObject<TickTime>(record, "mAbsent"), noxmediatypes::kTime_Zero);
    EXPECT_EQ(ML::GetValueInObject<TickTime>(record, "mDuration"), noxmediatypes::kTime_Zero);
    // A missing rate does not read as 0 ticks per frame but as the largest 64-bit tick count.
    EXPECT_EQ(ML::GetValueInObject<FrameRate>(record, "mAbsent").GetTicksPerFrame(), INT64_MAX);
    // A stored tick count of 0 is no rate as well: a rate that is not positive is no rate.
    EXPECT_TRUE(ML::GetValueInObject<FrameRate>(record, "mFrameRate").IsZero());
    const auto ratio = ML::GetValueInObject<PixelAspectRatio>(record, "mPixelAspectRatio");
    EXPECT_EQ(ratio.GetNumerator(), 1); // 2^32 + 1 keeps its low 32 bits
    EXPECT_EQ(ratio.GetDenominator(), 0);
    EXPECT_EQ(ML::GetValueInObject<ML::RawTimecodeRec>(record, "mRawTimecode"), (ML::RawTimecodeRec{-1, 0, 0, 0}));
    EXPECT_EQ(ML::GetValueInObject<std::int32_t>(record, "mSigned"), -1); // an unsigned holder of a signed value
    // Missing indexes become 0, which is a real stream index, and not kStreamIndexNone. A group
    // without audio or video therefore has to store that value explicitly.
    EXPECT_EQ(ML::GetValueInObject<ML::StreamGroup>(record, "mGroup"), (ML::StreamGroup{0, 0}));
    EXPECT_EQ(ML::GetValueInObject<Guid>(record, "mAbsent"), Guid());
    EXPECT_EQ(ML::GetValueInObject<std::uint64_t>(record, "mAbsent"), 0u);
    EXPECT_EQ(ML::GetValueInObject<UTF16String>(record, "mAbsent"), u"");
    EXPECT_FALSE(ML::GetValueInObject<bool>(record, "mAbsent"));
    EXPECT_TRUE(ML::GetValueInObject<std::vector<ML::StreamGroup>>(record, "mAbsent").empty());

    // The two readers differ only when the key is absent: the optional one leaves the target as it
    // was, the plain one overwrites it with the default, here an empty string.
    UTF16String reel = u"kept";
    ML::GetOptionalValueInObject(record, "mAltReel", reel);
    EXPECT_EQ(reel, u"kept");
    ML::GetValueInObject(record, "mAltReel", reel);
    EXPECT_EQ(reel, u"");
}

// Nothing is coerced between kinds: the text "true" is no bool, 5 is no bool, and 1.5 is not cut
// down to 1.
TEST(StreamInfoAdaptersTest, AValueOfAnotherKindThrowsTheCastFailure)
{
    const Variant record = Parse("{\"text\":\"true\",\"number\":5,\"object\":{},\"array\":[1],\"null\":null,"
                                 "\"fraction\":1.5,\"flag\":true}");
    EXPECT_THROW(ML::GetValueInObject<bool>(record, "text"), boost::bad_any_cast);
    EXPECT_THROW(ML::GetValueInObject<bool>(record, "number"), boost::bad_any_cast);
    EXPECT_THROW(ML::GetValueInObject<std::int32_t>(record, "text"), boost::bad_any_cast);
    EXPECT_THROW(ML::GetValueInObject<std::int32_t>(record, "fraction"), boost::bad_any_cast);
    // A key holding null counts as present, so it throws, while an absent key gives 0.
    EXPECT_THROW(ML::GetValueInObject<std::uint64_t>(record, "null"), boost::bad_any_cast);
    EXPECT_THROW(ML::GetValueInObject<std::uint64_t>(record, "flag"), boost::bad_any_cast);
    EXPECT_THROW(ML::GetValueInObject<TickTime>(record, "number"), boost::bad_any_cast);
    EXPECT_THROW(ML::GetValueInObject<FrameRate>(record, "array"), boost::bad_any_cast);
    EXPECT_THROW(ML::GetValueInObject<std::vector<ML::StreamGroup>>(record, "object"), boost::bad_any_cast);
    // The outer kind is right here; it is the element 1, not being an object, that fails.
    EXPECT_THROW(ML::GetValueInObject<std::vector<ML::StreamGroup>>(record, "array"), boost::bad_any_cast);
    EXPECT_THROW(ML::GetValueInObject<std::string>(record, "number"), boost::bad_any_cast);
    EXPECT_THROW(ML::GetValueInObject<Guid>(record, "number"), boost::bad_any_cast);
    EXPECT_THROW(ML::GetValueInObject<ML::MetadataStateMap>(record, "number"), boost::bad_any_cast);
    // Only the kind of the stored value is checked by throwing. Text that does not parse gives the
    // default Guid, so a caller must test for that itself.
    EXPECT_EQ(ML::GetValueInObject<Guid>(record, "text"), Guid()); // text that is no Guid
}

// The map can be stored as an object or as an array of [key, Guid] pairs, and both must give the
// same map whatever the order of the pairs.
TEST(StreamInfoAdaptersTest, MetadataStateMapReadsFromPairsAsFromAnObject)
{
    // Passing the literal through Guid and back yields the text in the form AsString gives, so it
    // can be compared with the result below.
    const std::string a = Guid::FromString("{00000000-0000-0000-0000-00000000000A}").AsString();
    const std::string b = Guid::FromString("{00000000-0000-0000-0000-00000000000B}").AsString();
    ML::MetadataStateMap fromObject;
    ML::ReadMetadataStateMap(Parse("{\"a\":\"" + a + "\",\"b\":\"" + b + "\"}"), fromObject);
    ML::MetadataStateMap fromPairs;
    ML::ReadMetadataStateMap(Parse("[[\"b\",\"" + b + "\"],[\"a\",\"" + a + "\"],[\"a\",\"" + b + "\"]]"), fromPairs);
    EXPECT_EQ(fromPairs, fromObject);
    EXPECT_EQ(fromPairs.at("a").AsString(), a); // the first of two equal keys stays
}

TEST(StreamInfoAdaptersTest, DamagedArraysAreRefusedBeforeTheTargetChanges)
{
    const std::string a = Guid::FromString("{00000000-0000-0000-0000-00000000000A}").AsString();
    // The target starts with an entry, so both a lost entry and a half-finished read would show up
    // in the comparison with the copy.
    ML::MetadataStateMap states{{"kept", Guid()}};
    const ML::MetadataStateMap before = states;
    // A pair without its Guid; a pair that is no array.
    for (const std::string& damaged : {"[[\"a\",\"" + a + "\"],[\"b\"]]", "[[\"a\",\"" + a + "\"],[]]"})
        EXPECT_THROW(ML::ReadMetadataStateMap(Parse(damaged), states), ML::RecordFormatError) << damaged;
    // A pair of the wrong length is a format error, but an element that is no array at all is a
    // cast failure; callers have to expect both exceptions. The sound first pair would end up in
    // the map if the reader inserted as it went.
    EXPECT_THROW(ML::ReadMetadataStateMap(Parse("[[\"a\",\"" + a + "\"],\"b\"]"), states), boost::bad_any_cast);
    EXPECT_EQ(states, before);

    std::vector<ML::StreamGroup> groups{{7, 7}};
    // The first group is sound and the second is not, so this fails only after one element could
    // already have been read.
    EXPECT_THROW(ML::ReadStreamGroupArray(Parse("[{\"mAudioIndex\":1},5]"), groups), boost::bad_any_cast);
    EXPECT_EQ(groups, (std::vector<ML::StreamGroup>{{7, 7}}));

    std::vector<int> records{1};
    const auto reader = [](const Variant& inRecord) { return ML::GetValueInObject<int>(inRecord, "n"); };
    EXPECT_THROW(ML::ReadRecordArray(Parse("[{\"n\":2},[3]]"), records, reader), boost::bad_any_cast);
    EXPECT_EQ(records, std::vector<int>{1});
    // A successful read appends to what the target holds: 1 stays in front of the new 2 and 3.
    ML::ReadRecordArray(Parse("[{\"n\":2},{\"n\":3}]"), records, reader);
    EXPECT_EQ(records, (std::vector<int>{1, 2, 3}));
}

TEST(StreamInfoAdaptersTest, AnEmptyNestedRecordIsRefusedWhenWritten)
{
    // Stands in for an interface reference: the array writer tests each element as a bool before
    // accepting its record.
    struct Reference
    {
        bool mSet;
        explicit operator bool() const { return mSet; }
    };
    // The writer ignores its argument and returns an object even for an unset reference, so the
    // exception expected below can come only from the test of the element, not from the writer.
    const auto writer = [](const Reference&) { return serialization::NewObject(); };
    EXPECT_EQ(serialization::GetJSONUTF8String(ML::MakeRecordArray(std::vector<Reference>{{true}}, writer)), "[{}]");
    // One unset element fails the whole array, even after a valid one.
    EXPECT_THROW(ML::MakeRecordArray(std::vector<Reference>{{true}, {false}}, writer), ZEP::NullInterfaceException);
}

// Checks the counts and indexes of a stored record against each other: at least one instance, no
// more instances than groups, no more audio streams than instances, and each index below its
// stream count unless it is kStreamIndexNone.
TEST(StreamInfoAdaptersTest, StoredStreamsMustFitTheirGroups)
{
    using Groups = std::vector<ML::StreamGroup>;
    constexpr auto kNone = ML::kStreamIndexNone;
    struct Case
    {
        const char* mWhat;
        Groups mGroups;
        std::size_t mInstances, mAudio, mVideo;
        bool mConsistent;
    };
    // Each refused row breaks a single rule and keeps the others, so a failure points at one
    // check. Indexes count from 0: audio index 1 with 1 stream is already past the end, as is
    // video index 2 with 2 streams.
    const Case cases[] = {
        {"audio and video in one group", {{0, 0}}, 1, 1, 1, true},
        {"a group without audio", {{kNone, 0}, {0, kNone}}, 2, 1, 1, true},
        {"no instance at all", {}, 0, 0, 0, false},
        {"more instances than groups", {{0, 0}, {kNone, 1}}, 3, 1, 2, false},
        {"more audio streams than instances", {{0, 0}, {1, 1}}, 2, 3, 2, false},
        {"an audio index past its streams", {{1, 0}}, 1, 1, 1, false},
        {"a video index past its streams", {{0, 0}, {kNone, 2}}, 2, 1, 2, false},
    };
    // EXPECT lets the loop go on after a mismatch, and the row's description tells which case
    // failed.
    for (const Case& test : cases)
        EXPECT_EQ(ML::StoredStreamsAreConsistent(test.mGroups, test.mInstances, test.mAudio, test.mVideo),
                  test.mConsistent)
            << test.mWhat;
}
} // namespace
