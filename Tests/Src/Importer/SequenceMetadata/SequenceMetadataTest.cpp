// The XMP of an exported sequence range, judged by exiftool and by reading the packet back: markers, speech in the
// outer sequence's time, ingredients with the parts used, nested sequences (a cycle among them) and the marker hash.
#include "Src/Importer/FileXMP/FileXMPTestSupport.h"

#include "BackEnd/Project/MemoryProject.h"
#include "IntakeHub/SequenceMetadata.h"
#include "MediaFramework/MediaType.h"
#include "XMP/Temporal/XMPDocOpsTemporal.h"

#include <boost/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace
{
using noxmediatypes::TickTime;
// Ticks in a second. A frame at 25 a second is a whole number of them, 10160640000. Ticks()
// repeats the number as text, so the two must change together.
constexpr std::int64_t kSecond = 254016000000;

// The product is cut to whole ticks. The tests use whole and half seconds, which a double holds
// exactly, so no rounding gets into the compared strings.
TickTime Seconds(double inSeconds)
{
    return TickTime(static_cast<std::int64_t>(inSeconds * kSecond));
}

/// A time as the packet writes it, in ticks.
std::string Ticks(double inSeconds)
{
    // The form is a count, an "f" and the units in a second: 4.5 s is
    // "1143072000000f254016000000".
    return std::to_string(Seconds(inSeconds).GetTicks()) + "f254016000000";
}

// A start and a duration, not a start and an end: Part(4, 4) covers 4 s to 8 s.
std::string Part(double inStart, double inDuration)
{
    return "time:" + Ticks(inStart) + "d" + Ticks(inDuration);
}

// A property that is not there gives an empty string, because GetProperty then leaves the value as
// it was.
std::string Text(const SXMPMeta& inXMP, const char* inNS, const std::string& inPath)
{
    std::string value;
    inXMP.GetProperty(inNS, inPath, &value, nullptr);
    return value;
}

// The library is not started here: an application may export a sequence before it starts the library.
class SequenceMetadataTest : public FileXMPTest::FileXMPTestBase
{
protected:
    /// A media clip whose file carries a speech track with the given (text, start, duration) in seconds.
    ZEP::InterfaceRef<BE::MemoryMasterClip> Clip(
        const std::string& inName, double inMediaStart = 0,
        const std::vector<std::tuple<std::string, double, double>>& inSpeech = {}, bool inStill = false)
    {
        SXMPMeta xmp;
        XMPDocOpsTemporal doc;
        doc.NewXMP(&xmp, "");
        // A clip without speech gets no track at all, rather than an empty one.
        if (!inSpeech.empty())
        {
            XMPTrack track = doc.CreateTrack("Transcript", "Speech", {25, 1});
            for (const auto& [text, start, duration] : inSpeech)
                track.AddMarker({.name = text,
                                 .startTime = {Seconds(start).GetTicks(), kSecond, 1},
                                 .duration = {Seconds(duration).GetTicks(), kSecond, 1},
                                 .speaker = "Ana",
                                 .probability = "0.9"});
        }
        // The document has to be finished before the packet is put into the file on the next line.
        doc.PrepareForSave("");
        // Even a still is backed by a wave file, which carries its packet. Only the display path
        // below differs, and that is where the file name of the ingredient comes from.
        const UTF16String path = MakeWaveWithXMP(inName + ".wav", xmp);
        auto media = ZEP::MakeObject<BE::MemoryMedia>(
            BE::MemoryMedia::Fields{.displayPath = inStill ? noxcore::utility::UTF8to16("/stills/" + inName) : path,
                                    .startTime = Seconds(inMediaStart),
                                    .stillVideo = inStill,
                                    .mediaInfo = ZEP::InterfaceRef<BE::IMediaInfo>(OpenXMP(path))});
        return BE::MemoryMasterClip::ForMedia(noxcore::utility::UTF8to16(inName), media);
    }

    // The rate of 25 frames a second is what the exported markers track states as "f25".
    static ZEP::InterfaceRef<BE::MemorySequence> Sequence(const char16_t* inName)
    {
        return ZEP::MakeObject<BE::MemorySequence>(inName, noxmediatypes::kFrameRate_VideoPAL);
    }

    // The packet is parsed again, so the tests judge what was serialized. The range is given as a
    // start and a duration, in seconds of the sequence.
    static SXMPMeta Export(const ZEP::InterfaceRef<BE::ISequence>& inSequence, double inStart, double inDuration,
                           bool inFresh = false, const ZEP::InterfaceRef<BE::IProject>& inProject = {})
    {
        std::string packet;
        EXPECT_EQ(IntakeHub::MetadataForSequence(inProject, inSequence, Seconds(inStart), Seconds(inDuration), inFresh,
                                                 packet),
                  0);
        return SXMPMeta(packet.data(), packet.size());
    }

    /// What exiftool reads of the packet, as structures.
    boost::json::object ExifTool(const std::string& inPacket)
    {
        const std::filesystem::path file = mFolder / "export.xmp";
        std::ofstream(file, std::ios::binary) << inPacket;
        std::string output;
        // The switches ask for JSON (-j), raw values instead of display texts (-n) and nested
        // structures instead of flattened tags (-struct). Without exiftool the output stays empty
        // and the parse below throws, so the test fails instead of passing unseen.
        if (FILE* pipe = ::popen(("exiftool -j -n -struct -XMP:All '" + file.string() + "' 2>/dev/null").c_str(), "r"))
        {
            char buffer[4096];
            for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
                output.append(buffer, read);
            ::pclose(pipe);
        }
        // The tool answers with an array of one object per file; one file was given.
        return boost::json::parse(output).as_array().at(0).as_object();
    }
};

std::string Field(const boost::json::value& inStruct, const char* inName)
{
    const boost::json::value* found = inStruct.as_object().if_contains(inName);
    if (!found)
        return {};
    // A value that is not a string, such as a number, is compared by its JSON text; a missing
    // field gives an empty string.
    return found->is_string() ? std::string(found->as_string()) : boost::json::serialize(*found);
}

TEST_F(SequenceMetadataTest, ASequenceWithNestingStillsMarkersAndSpeechExportsWhatExifToolReads)
{
    // Speech of the voice file, in its own time.
    const std::vector<std::tuple<std::string, double, double>> speech = {
        {"hello", 11, 1}, {"later", 20, 2}, {"edge", 13.5, 2}};
    // The media's own time starts at 100 s. That offset shows up in the parts used of the source,
    // but not in the speech times, which count from the start of the file.
    const auto voice = Clip("voice", 100, speech);
    const auto logo = Clip("logo.png", 0, {}, true);

    // Inner: the voice again, from 10 s of its source.
    const auto inner = Sequence(u"Inner");
    // The three times are the start and end in the sequence and the start in the source. Inner's 0
    // s is therefore the voice's 10 s, and "hello" at 11 s is heard at 1 s of Inner.
    inner->AddTrack(MF::kMediaType_Audio)->AddClip(voice, Seconds(0), Seconds(20), Seconds(10));

    const auto edit = Sequence(u"Edit");
    edit->AddMarker({.name = u"Scene 1", .comment = u"good take", .start = Seconds(3), .duration = Seconds(1)});
    edit->AddMarker({.name = u"Outside", .start = Seconds(20), .duration = Seconds(1)});
    // This marker runs from 1.5 s to 2.5 s, so it begins before the exported range but reaches
    // into it.
    edit->AddMarker({.name = u"Link",
                     .textName = u"Chapter One",
                     .start = Seconds(1.5),
                     .duration = Seconds(1),
                     .type = u"WebLink",
                     .webLinkEnabled = true,
                     .webLinkURL = u"https://example.org/",
                     .webLinkFrameTarget = u"main",
                     .cuePointEnabled = true,
                     .cuePointNavigation = true,
                     .cuePointParameters = {{u"scene", u"1"}}});
    const auto video = edit->AddTrack(MF::kMediaType_Video);
    video->AddClip(logo, Seconds(0), Seconds(4));
    // The item runs to 10 s but the range ends at 8 s, so only four seconds of it are exported,
    // taken from 1 s to 5 s of Inner.
    video->AddClip(BE::MemoryMasterClip::ForSequence(inner), Seconds(4), Seconds(10), Seconds(1));
    edit->AddTrack(MF::kMediaType_Audio)->AddClip(voice, Seconds(2), Seconds(6), Seconds(10));
    const auto muted = edit->AddTrack(MF::kMediaType_Audio);
    // The source starts at 11 s, exactly at "hello", so an export that ignored the muting would
    // show the word at 2 s.
    muted->AddClip(voice, Seconds(2), Seconds(3), Seconds(11));
    muted->SetMuted(true);

    const auto project = ZEP::MakeObject<BE::MemoryProject>(u"/projects/film.cfproj");
    std::string packet;
    // The start is 2 s and the duration 6 s, so the range is 2 s to 8 s.
    ASSERT_EQ(IntakeHub::MetadataForSequence(project, edit, Seconds(2), Seconds(6), true, packet), 0);
    const boost::json::object tags = ExifTool(packet);

    // Markers that touch [2 s, 8 s], in the sequence's time, then the speech heard, in ascending order.
    const boost::json::array& tracks = tags.at("Tracks").as_array();
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(Field(tracks[0], "TrackName"), "Markers");
    EXPECT_EQ(Field(tracks[0], "FrameRate"), "f25");
    const boost::json::array& markers = tracks[0].at("Markers").as_array();
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(Field(markers[0], "Name"), "Scene 1");
    EXPECT_EQ(Field(markers[0], "Comment"), "good take");
    EXPECT_EQ(Field(markers[0], "StartTime"), Ticks(3));
    EXPECT_EQ(Field(markers[0], "Duration"), Ticks(1));
    // The text name is written in place of "Link", the plain name. The markers keep the order in
    // which they were added: this one starts at 1.5 s and still follows the one at 3 s.
    EXPECT_EQ(Field(markers[1], "Name"), "Chapter One");
    EXPECT_EQ(Field(markers[1], "Location"), "https://example.org/");
    EXPECT_EQ(Field(markers[1], "Target"), "main");
    EXPECT_EQ(Field(markers[1], "CuePointType"), "Navigation");
    EXPECT_EQ(Field(markers[1].at("CuePointParams").as_array().at(0), "Key"), "scene");

    EXPECT_EQ(Field(tracks[1], "TrackType"), "Speech");
    const boost::json::array& heard = tracks[1].at("Markers").as_array();
    // A word's place is the item's start plus its distance from the item's source start: 13.5 s in
    // the audio item is 2 + (13.5 - 10) = 5.5 s. In the nested item it is 3.5 s of Inner and so 4
    // + (3.5 - 1) = 6.5 s. "later", at 20 s, would fall at 12 s and 13 s, past both items, and is
    // left out.
    const std::vector<std::tuple<std::string, double, double>> expected = {
        {"hello", 3, 1},     // the audio item: source 10 s is at 2 s
        {"hello", 4, 1},     // the nested item: source 1 s of Inner is at 4 s, and Inner's 0 s is its voice's 10 s
        {"edge", 5.5, 0.5},  // cut by the audio item's end at 6 s
        {"edge", 6.5, 1.5}}; // cut by the end of the range at 8 s
    ASSERT_EQ(heard.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(Field(heard[i], "Name"), std::get<0>(expected[i]));
        EXPECT_EQ(Field(heard[i], "StartTime"), Ticks(std::get<1>(expected[i])));
        EXPECT_EQ(Field(heard[i], "Duration"), Ticks(std::get<2>(expected[i])));
        EXPECT_EQ(Field(heard[i], "Speaker"), "Ana");
    }

    // Video tracks first, then audio; the still covers its whole item and may use any of the image.
    const boost::json::array& ingredients = tags.at("Ingredients").as_array();
    // The columns are the file, the part of the exported sequence and the part of the source. The
    // still is not cut to the range: it starts at 0 s although the range starts at 2 s, and its
    // source part has the longest duration 64 bits can hold. Inner is cut at 8 s.
    const std::vector<std::tuple<std::string, std::string, std::string>> parts = {
        {"logo.png", Part(0, 4), "time:0f254016000000d9223372036854775807f254016000000"},
        {"Inner", Part(4, 4), Part(1, 4)},
        {"voice.wav", Part(2, 4), Part(110, 4)}, // the media's own time starts at 100 s
        {"voice.wav", Part(2, 1), Part(111, 1)}, // a muted track's clip is used, though not heard
    };
    ASSERT_EQ(ingredients.size(), parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(Field(ingredients[i], "FilePath"), std::get<0>(parts[i]));
        EXPECT_EQ(Field(ingredients[i], "ToPart"), std::get<1>(parts[i]));
        EXPECT_EQ(Field(ingredients[i], "FromPart"), std::get<2>(parts[i]));
    }
    // logo, Inner, voice (also the ingredient of Inner): each document once.
    EXPECT_EQ(tags.at("Pantry").as_array().size(), 3u);

    const SXMPMeta xmp(packet.data(), packet.size());
    // The project path is kept inside the creator atom, so this namespace has to be registered for
    // it to be written and read.
    EXPECT_EQ(Text(xmp, kXMP_NS_CreatorAtom, "windowsAtom/creatorAtom:uncProjectPath"), "/projects/film.cfproj");
    EXPECT_FALSE(Text(xmp, kXMP_NS_XMP_MM, "DocumentID").empty());
}

TEST_F(SequenceMetadataTest, AnExportBeforeTheLibraryStartsStillWritesTheProjectPath)
{
    // A process of its own, in which nothing has registered the creator atom's namespace yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto project = ZEP::MakeObject<BE::MemoryProject>(u"/projects/film.cfproj");
    // The "threadsafe" style runs the test program anew for the child, so nothing registered by
    // earlier tests is carried over. The child can report only through its exit code: 0 when the
    // path was read back from the packet, 1 otherwise.
    EXPECT_EXIT(
        {
            std::string packet;
            IntakeHub::MetadataForSequence(project, Sequence(u"Edit"), {}, Seconds(1), true, packet);
            const SXMPMeta xmp(packet.data(), packet.size());
            const bool written =
                Text(xmp, kXMP_NS_CreatorAtom, "windowsAtom/creatorAtom:uncProjectPath") == "/projects/film.cfproj";
            std::exit(written ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(SequenceMetadataTest, NestedSpeechFollowsTheSpeedOfTheNestingClip)
{
    // Inner: the voice from 10 s of its source, so that "hello" is heard at 1 s of Inner.
    const auto inner = Sequence(u"Inner");
    inner->AddTrack(MF::kMediaType_Audio)
        ->AddClip(Clip("voice", 0, {{"hello", 11, 1}}), Seconds(0), Seconds(20), Seconds(10));
    // Inner at double speed from 4 s: its 1 s is at 4.5 s, and its second of speech lasts half a second.
    const auto edit = Sequence(u"Edit");
    // The last two arguments are the speed as a fraction, 2/1. The item takes four seconds of the
    // sequence, 4 s to 8 s, and so uses eight seconds of Inner.
    edit->AddTrack(MF::kMediaType_Video)
        ->AddClip(BE::MemoryMasterClip::ForSequence(inner), Seconds(4), Seconds(8), Seconds(0), 2, 1);

    const SXMPMeta xmp = Export(edit, 0, 10, true);
    // The edit has no markers of its own, so the speech track is the first and only one looked at.
    ASSERT_EQ(xmp.CountArrayItems(kXMP_NS_DM, "Tracks[1]/xmpDM:markers"), 1);
    // The distance in Inner is divided by the speed: 4 + 1 / 2 = 4.5 s.
    EXPECT_EQ(Text(xmp, kXMP_NS_DM, "Tracks[1]/xmpDM:markers[1]/xmpDM:startTime"), Ticks(4.5));
    EXPECT_EQ(Text(xmp, kXMP_NS_DM, "Tracks[1]/xmpDM:markers[1]/xmpDM:duration"), Ticks(0.5));
    EXPECT_EQ(Text(xmp, kXMP_NS_XMP_MM, "Ingredients[1]/stRef:fromPart"), Part(0, 8));
}

TEST_F(SequenceMetadataTest, ASequenceNestedInItselfEndsWhereItWouldRepeat)
{
    const auto outer = Sequence(u"Outer");
    const auto inner = Sequence(u"Inner");
    const auto outerClip = BE::MemoryMasterClip::ForSequence(outer);
    const auto innerClip = BE::MemoryMasterClip::ForSequence(inner);
    // The references run in a circle: Outer holds Inner's clip, and Inner holds Outer's. A walk
    // that did not remember the sequences it is inside would never end.
    outer->AddTrack(MF::kMediaType_Video)->AddClip(innerClip, Seconds(0), Seconds(10));
    inner->AddTrack(MF::kMediaType_Video)->AddClip(outerClip, Seconds(0), Seconds(10));
    // A clip placed after the repeated sequence shows that only the repetition is left out and the
    // rest of Inner is still visited.
    inner->AddTrack(MF::kMediaType_Video)->AddClip(Clip("clip"), Seconds(0), Seconds(10));

    const SXMPMeta xmp = Export(outer, 0, 10, true);
    // Outer holds Inner; Inner holds the clip but not Outer again.
    ASSERT_EQ(xmp.CountArrayItems(kXMP_NS_XMP_MM, "Ingredients"), 1);
    EXPECT_EQ(Text(xmp, kXMP_NS_XMP_MM, "Ingredients[1]/stRef:filePath"), "Inner");
    // Inner's own ingredients are listed in its entry of the pantry, not in those of the exported
    // sequence.
    EXPECT_EQ(xmp.CountArrayItems(kXMP_NS_XMP_MM, "Pantry[1]/xmpMM:Ingredients"), 1);
    EXPECT_EQ(Text(xmp, kXMP_NS_XMP_MM, "Pantry[1]/xmpMM:Ingredients[1]/stRef:filePath"), "clip.wav");

    // The sequences and clips are counted references that hold each other, so they would never be
    // released; emptying one clip opens the circle.
    outerClip->ClearContent(); // the cycle of references
}

TEST_F(SequenceMetadataTest, WhatTheSequenceHoldsDecidesWhichPartsAreWritten)
{
    struct Case
    {
        const char* mName;
        std::function<void(BE::MemorySequence&)> mFill;
        bool mFresh;
        int mMarkersTracks; // -1: no track list at all
        int mMarkers;
        int mIngredients;
    };
    const auto clip = Clip("clip");
    const auto addClip = [&](BE::MemorySequence& ioSequence) {
        ioSequence.AddTrack(MF::kMediaType_Video)->AddClip(clip, Seconds(0), Seconds(5));
    };
    // Every case is exported over 1 s to 5 s. Having markers decides whether there is a track, and
    // the range decides only how many markers are in it: a marker at 30 s still leads to a track,
    // with nothing in it.
    const Case cases[] = {
        {"no markers", addClip, true, -1, 0, 1},
        {"markers all outside the range",
         [&](BE::MemorySequence& ioSequence) {
             ioSequence.AddMarker({.start = Seconds(30), .duration = Seconds(1)});
             addClip(ioSequence);
         },
         true, 1, 0, 1},
        {"a marker ending where the range begins",
         [&](BE::MemorySequence& ioSequence) { ioSequence.AddMarker({.start = Seconds(0), .duration = Seconds(1)}); },
         true, 1, 1, 0},
        {"markers and ingredients ignored in a new document",
         [&](BE::MemorySequence& ioSequence) {
             // The marker and the clip both lie inside the range, so without the setting below
             // each would be written.
             ioSequence.AddMarker({.start = Seconds(2), .duration = Seconds(1)});
             addClip(ioSequence);
             ioSequence.SetValue(noxcore::utility::ImmutableString(u"Seq.IgnoreMarkersAndIngredients"), true);
         },
         true, -1, 0, 0},
        {"an item after the range",
         [&](BE::MemorySequence& ioSequence) {
             ioSequence.AddTrack(MF::kMediaType_Video)->AddClip(clip, Seconds(6), Seconds(9));
         },
         true, -1, 0, 0},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.mName);
        const auto sequence = Sequence(u"Edit");
        each.mFill(*sequence);
        const SXMPMeta xmp = Export(sequence, 1, 4, each.mFresh);
        if (each.mMarkersTracks < 0)
            EXPECT_FALSE(xmp.DoesPropertyExist(kXMP_NS_DM, "Tracks"));
        else
        {
            EXPECT_EQ(xmp.CountArrayItems(kXMP_NS_DM, "Tracks"), each.mMarkersTracks);
            EXPECT_EQ(xmp.CountArrayItems(kXMP_NS_DM, "Tracks[1]/xmpDM:markers"), each.mMarkers);
        }
        // A missing array counts as 0, so this also covers the cases without any ingredient.
        EXPECT_EQ(xmp.CountArrayItems(kXMP_NS_XMP_MM, "Ingredients"), each.mIngredients);
    }

    std::string empty;
    // Without a sequence the call still succeeds, and the result is an empty packet rather than an
    // empty string. It is compared byte for byte, so the options and the padding used below have
    // to match those of the library.
    EXPECT_EQ(IntakeHub::MetadataForSequence({}, {}, {}, {}, false, empty), 0);
    std::string expected;
    SXMPMeta().SerializeToBuffer(&expected, 0, 0);
    EXPECT_EQ(empty, expected);
}

TEST_F(SequenceMetadataTest, TheStoredDocumentIsContinuedUnlessAFreshOneIsAsked)
{
    const auto sequence = Sequence(u"Edit");
    sequence->AddMarker({.name = u"new", .start = Seconds(1), .duration = Seconds(1)});
    // An earlier export: its own markers track, and a stored transcript.
    const SXMPMeta earlier = Export(sequence, 0, 10, true);
    std::string stored;
    earlier.SerializeToBuffer(&stored);
    // The export reads the document it is to continue from this value of the sequence.
    sequence->SetValue(noxcore::utility::ImmutableString(u"Seq.Metadata"), stored);

    const SXMPMeta continued = Export(sequence, 0, 10, false);
    // A continued document gets an identity of its own and names the stored one as its source, so
    // the new ID must differ from the old.
    EXPECT_EQ(Text(continued, kXMP_NS_XMP_MM, "DerivedFrom/stRef:documentID"),
              Text(earlier, kXMP_NS_XMP_MM, "DocumentID"));
    EXPECT_NE(Text(continued, kXMP_NS_XMP_MM, "DocumentID"), Text(earlier, kXMP_NS_XMP_MM, "DocumentID"));
    ASSERT_EQ(continued.CountArrayItems(kXMP_NS_DM, "Tracks"), 1); // found again, not added twice
    // The stored track already holds the marker and the export adds it again, hence two; markers
    // of the stored document are not replaced.
    EXPECT_EQ(continued.CountArrayItems(kXMP_NS_DM, "Tracks[1]/xmpDM:markers"), 2);

    const SXMPMeta fresh = Export(sequence, 0, 10, true);
    EXPECT_FALSE(fresh.DoesPropertyExist(kXMP_NS_XMP_MM, "DerivedFrom"));
    // A fresh document takes nothing from the stored value, though it is still set on the
    // sequence.
    EXPECT_EQ(fresh.CountArrayItems(kXMP_NS_DM, "Tracks[1]/xmpDM:markers"), 1);

    // A damaged stored packet, or one whose tracks could not take markers, is no document: a new one is made.
    SXMPMeta textTracks;
    // As plain text the property is not an array, so no track could be added to it.
    textTracks.SetProperty(kXMP_NS_DM, "Tracks", "a text");
    std::string textTracksPacket;
    textTracks.SerializeToBuffer(&textTracksPacket);
    for (const std::string& damaged : {std::string("<x:xmpmeta"), textTracksPacket})
    {
        sequence->SetValue(noxcore::utility::ImmutableString(u"Seq.Metadata"), damaged);
        // One marker shows that nothing was continued: had the stored value been used, the export
        // would have failed or found something else there.
        EXPECT_EQ(Export(sequence, 0, 10, false).CountArrayItems(kXMP_NS_DM, "Tracks[1]/xmpDM:markers"), 1);
    }
}

TEST_F(SequenceMetadataTest, SpeechAtTheSameStartIsKeptOnce)
{
    // The two words start together but differ in length, so only the start can decide that they
    // are the same; the one added first stays.
    const auto voice = Clip("voice", 0, {{"first", 1, 1}, {"second", 1, 2}});
    const auto sequence = Sequence(u"Edit");
    sequence->AddTrack(MF::kMediaType_Audio)->AddClip(voice, Seconds(0), Seconds(5));
    const SXMPMeta xmp = Export(sequence, 0, 5, true);
    ASSERT_EQ(xmp.CountArrayItems(kXMP_NS_DM, "Tracks[1]/xmpDM:markers"), 1);
    EXPECT_EQ(Text(xmp, kXMP_NS_DM, "Tracks[1]/xmpDM:markers[1]/xmpDM:name"), "first");
}

TEST(MarkerHashTest, TheHashFollowsEveryShownFieldAndNothingElse)
{
    // Markers are mixed into a hash that begins with this text, so a missing list and an empty one
    // both give the hash of the text alone. The text must match the library's.
    ZEP::MixHash seed;
    seed.MixInText("Marker Hash/Guid");
    const noxcore::utility::Guid none = ZEP::MixHashToGuid(seed);
    EXPECT_EQ(IntakeHub::GetMarkerHashGuid({}), none);
    EXPECT_EQ(IntakeHub::GetMarkerHashGuid(ZEP::MakeObject<BE::MemoryMarkers>()), none);

    const BE::MemoryMarker::Fields base{
        .name = u"a",
        .start = Seconds(1),
        .duration = Seconds(1),
        .guid = noxcore::utility::Guid::FromString("{6D1A3F20-9B4C-4E57-8A21-3C5B7D9E0F42}")};
    // New objects are made on each call, so equal results show that the hash depends on the fields
    // and not on which object holds them.
    const auto hashOf = [](const BE::MemoryMarker::Fields& inFields) {
        auto markers = ZEP::MakeObject<BE::MemoryMarkers>();
        markers->Add(ZEP::MakeObject<BE::MemoryMarker>(inFields));
        markers->Add({}); // a null marker is passed over
        return IntakeHub::GetMarkerHashGuid(markers);
    };
    const noxcore::utility::Guid baseHash = hashOf(base);
    EXPECT_EQ(hashOf(base), baseHash);
    EXPECT_NE(baseHash, none);

    std::vector<std::pair<const char*, BE::MemoryMarker::Fields>> changes;
    // Each change starts from a copy of the base, its GUID included, so a different hash can come
    // only from what the edit set.
    const auto change = [&](const char* inName, auto inEdit) {
        BE::MemoryMarker::Fields fields = base;
        inEdit(fields);
        changes.emplace_back(inName, fields);
    };
    change("name", [](auto& f) { f.name = u"b"; });
    change("comment", [](auto& f) { f.comment = u"c"; });
    change("start", [](auto& f) { f.start = Seconds(2); });
    change("duration", [](auto& f) { f.duration = Seconds(2); });
    change("type", [](auto& f) { f.type = u"Chapter"; });
    change("web link", [](auto& f) { f.webLinkEnabled = true; });
    // The parameters are set together with the switch of the cue point, so this entry speaks for
    // the two as a pair.
    change("cue point parameters", [](auto& f) {
        f.cuePointEnabled = true;
        f.cuePointParameters = {{u"k", u"v"}};
    });
    for (const auto& [name, fields] : changes)
        EXPECT_NE(hashOf(fields), baseHash) << name;

    // A web link's address counts only while the link is on.
    BE::MemoryMarker::Fields hiddenLink = base;
    hiddenLink.webLinkURL = u"https://example.org/";
    // This is the counterpart of the "web link" change above, where turning the link on was enough
    // to change the hash.
    EXPECT_EQ(hashOf(hiddenLink), baseHash);
}
} // namespace
