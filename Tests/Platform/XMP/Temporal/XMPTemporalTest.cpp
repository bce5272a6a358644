// Tracks, markers and ingredients of temporal XMP: what a packet keeps, what a damaged one gives, and that a
// document made of documents stays flat.
#include "XMP/Temporal/XMPDocOpsTemporal.h"
#include "XMP/XMP.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// A time scale, in units per second: 25 frames at 25/1 convert to exactly this number. One frame
// at 30000/1001 is a whole 8475667200 units, so the conversions tested below need no rounding.
constexpr std::int64_t kTicks = 254016000000;

// Goes through the serialized text, so what the caller reads back was really in the packet and not
// just in the object in memory.
SXMPMeta RoundTrip(const SXMPMeta& inXMP)
{
    std::string packet;
    inXMP.SerializeToBuffer(&packet);
    return SXMPMeta(packet.data(), packet.size());
}

// Sets values that are easy to lose on the way: characters that XML must escape in the name and
// the location, a parameter whose name is empty, and a start and a duration with different scales.
XMPTemporalMetadataInfo FullMarker()
{
    XMPTemporalMetadataInfo marker;
    marker.name = "Take 2 <good> & \"clean\"";
    marker.comment = "zweite Fassung";
    // One and a half seconds: 381024000000 units at kTicks per second.
    marker.startTime = {kTicks * 3 / 2, kTicks, 1};
    marker.duration = {1001, 30000, 1001};
    marker.type = "Cue";
    marker.location = "https://example.org/a?b=1&c=2";
    marker.target = "_blank";
    marker.cuePointType = "Navigation";
    marker.cuePointParams = {{"scene", "7"}, {"", "empty name"}};
    marker.speaker = "Speaker 1";
    marker.probability = "0.875";
    marker.markerID = "{6D1A3F20-9B4C-4E57-8A21-3C5B7D9E0F42}";
    return marker;
}

TEST(XMPTemporalTest, TracksAndTheirMarkersSurviveAPacket)
{
    SXMPMeta xmp;
    XMPDocOpsTemporal doc;
    // The document works on xmp itself, so tracks and markers made through doc and its XMPTrack
    // handles are in xmp when it is serialized.
    doc.NewXMP(&xmp, "");
    doc.CreateTrack("Markers", "", {30000, 1001}).AddMarker(FullMarker());
    XMPTrack speech = doc.CreateTrack("Transcript", "Speech", {25, 1});
    speech.AddMarker({.name = "hello", .startTime = {0, 25, 1}, .duration = {12, 25, 1}});

    SXMPMeta read = RoundTrip(xmp);
    XMPDocOpsTemporal reader;
    reader.OpenXMP(&read, "");
    const std::optional<XMPTrack> markers = reader.FindTrackByName("Markers");
    ASSERT_TRUE(markers);
    EXPECT_EQ(markers->GetFrameRate(), (XMPFrameRate{30000, 1001}));
    // Compares whole markers, so a field that is lost or changed in the packet fails here even
    // though no line names it.
    EXPECT_EQ(markers->GetMarkers(), std::vector<XMPTemporalMetadataInfo>{FullMarker()});
    const std::optional<XMPTrack> byType = reader.FindTrackByType("Speech");
    ASSERT_TRUE(byType);
    EXPECT_EQ(byType->GetName(), "Transcript");
    EXPECT_EQ(byType->GetMarkers().at(0).name, "hello");
    // A name that no track has gives an empty optional, not an error.
    EXPECT_FALSE(reader.FindTrackByName("Chapters"));
}

// The times are text as another program might write it: a count, then optionally f and a rate,
// then s and a divisor. A bare count takes the track's rate, here f30000s1001. A start with a zero
// rate, a negative divisor, no number or more than 64 bits drops the marker without disturbing the
// track.
TEST(XMPTemporalTest, MarkerTimesOfAnotherProgramAreReadOrPassedOver)
{
    struct Case
    {
        const char* mStart = nullptr;
        const char* mDuration = nullptr;
        std::optional<XMPTime> mStartRead; // empty: the marker is passed over
        XMPTime mDurationRead;
    };
    const Case cases[] = {
        {"50", "25", XMPTime{50, 30000, 1001}, {25, 30000, 1001}},     // bare counts are frames of the track's rate
        {"7f254016000000", "", XMPTime{7, kTicks, 1}, {0, kTicks, 1}}, // no duration: a point in time
        {"-3f48000", "1f48000", XMPTime{-3, 48000, 1}, {1, 48000, 1}},
        {"12f0", "1", std::nullopt, {}},
        {"12f25s-1", "1", std::nullopt, {}},
        {"twelve", "1", std::nullopt, {}},
        {"99999999999999999999", "1", std::nullopt, {}},
        {"", "1", std::nullopt, {}},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.mStart);
        // Written by hand, since our own writer would not produce such times. The plain text items
        // before the track and before the marker must be passed over without ending the search.
        const std::string packet = std::string(R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF
 xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about=""
 xmlns:xmpDM="http://ns.adobe.com/xmp/1.0/DynamicMedia/"><xmpDM:Tracks><rdf:Bag>
 <rdf:li>not a track</rdf:li>
 <rdf:li rdf:parseType="Resource"><xmpDM:trackType>Speech</xmpDM:trackType><xmpDM:frameRate>f30000s1001</xmpDM:frameRate>
 <xmpDM:markers><rdf:Seq><rdf:li>not a marker</rdf:li><rdf:li rdf:parseType="Resource"><xmpDM:startTime>)") +
                                   each.mStart + "</xmpDM:startTime><xmpDM:duration>" + each.mDuration +
                                   "</xmpDM:duration></rdf:li></rdf:Seq></xmpDM:markers></rdf:li>"
                                   "</rdf:Bag></xmpDM:Tracks></rdf:Description></rdf:RDF></x:xmpmeta>";
        SXMPMeta xmp(packet.data(), packet.size());
        XMPDocOpsTemporal doc;
        doc.OpenXMP(&xmp, "");
        const std::optional<XMPTrack> track = doc.FindTrackByType("Speech");
        ASSERT_TRUE(track);
        const std::vector<XMPTemporalMetadataInfo> markers = track->GetMarkers();
        // Fatal on purpose: markers[0] below may be used only when there is exactly one marker.
        ASSERT_EQ(markers.size(), each.mStartRead ? 1u : 0u);
        if (each.mStartRead)
        {
            EXPECT_EQ(markers[0].startTime, *each.mStartRead);
            EXPECT_EQ(markers[0].duration, each.mDurationRead);
        }
    }
}

TEST(XMPTemporalTest, TimesConvertBetweenScalesWithoutOverflow)
{
    EXPECT_EQ((XMPTime{25, 25, 1}.ToScale(kTicks)), kTicks);
    // 30 frames at 30000/1001 last 1.001 seconds, which is 30 times 8475667200 units.
    EXPECT_EQ((XMPTime{30, 30000, 1001}.ToScale(kTicks)), 8475667200 * 30);
    EXPECT_EQ((XMPTime{-1, 2, 1}.ToScale(kTicks)), -kTicks / 2);
    // The scale stays the same, so the value must come back unchanged, although multiplying before
    // dividing would leave the 64-bit range on the way.
    EXPECT_EQ((XMPTime{INT64_MAX, kTicks, 1}.ToScale(kTicks)), INT64_MAX);
    // Here the result itself does not fit into 64 bits, and the answer is empty instead of a
    // wrapped or clamped number.
    EXPECT_EQ((XMPTime{INT64_MAX, 1, 1}.ToScale(kTicks)), std::nullopt);
    // A rate or a divisor of zero gives an empty answer, not a division by zero.
    EXPECT_EQ((XMPTime{1, 0, 1}.ToScale(kTicks)), std::nullopt);
    EXPECT_EQ((XMPTime{1, 25, 0}.ToScale(kTicks)), std::nullopt);
}

// Tracks holds a plain text where an array belongs. Searching treats that as having no tracks, but
// creating one throws, and the last lines check that the text is still there.
TEST(XMPTemporalTest, APacketWhoseTracksAreNoArrayIsRefusedNotOverwritten)
{
    SXMPMeta xmp;
    xmp.SetProperty(kXMP_NS_DM, "Tracks", "a text");
    XMPDocOpsTemporal doc;
    doc.OpenXMP(&xmp, "");
    EXPECT_FALSE(doc.FindTrackByType("Speech"));
    EXPECT_THROW(doc.CreateTrack("Markers", "", {25, 1}), XMP_Error);
    std::string value;
    EXPECT_TRUE(xmp.GetProperty(kXMP_NS_DM, "Tracks", &value, nullptr));
    EXPECT_EQ(value, "a text");
}

/// A saved document with IDs, optionally made of an ingredient of its own.
SXMPMeta Document(const SXMPMeta* inIngredient = nullptr)
{
    SXMPMeta xmp;
    XMPDocOpsTemporal doc;
    doc.NewXMP(&xmp, "");
    if (inIngredient)
        doc.AddIngredientXMPTemporal(*inIngredient, {}, {1, 1, 1}, {}, {1, 1, 1}, "inner.wav");
    // Must come before the return: the flat pantry test finds and compares these documents by the
    // InstanceID they carry from here.
    doc.PrepareForSave("");
    return xmp;
}

// A missing property gives an empty string, because the result of GetProperty is dropped and value
// stays as it was.
std::string Text(const SXMPMeta& inXMP, const char* inNS, const std::string& inPath)
{
    std::string value;
    inXMP.GetProperty(inNS, inPath, &value, nullptr);
    return value;
}

// Middle was made of inner, so adding middle brings two documents. Adding middle again and then
// inner itself adds ingredients but no further pantry entries. The file without IDs becomes an
// ingredient only, which makes four ingredients and two pantry entries.
TEST(XMPTemporalTest, EachIngredientIsKeptOnceInAFlatPantry)
{
    const SXMPMeta inner = Document();
    const SXMPMeta middle = Document(&inner);
    SXMPMeta withoutIDs;
    withoutIDs.SetProperty(kXMP_NS_DC, "format", "audio/wav");

    SXMPMeta xmp;
    XMPDocOpsTemporal doc;
    doc.NewXMP(&xmp, "");
    // The largest count serves as the duration of the whole source, and must be written out as it
    // is: the d9223372036854775807 expected in fromPart below.
    const XMPTime whole{INT64_MAX, kTicks, 1};
    // The first pair of times is the place in the new document, start and duration, and the second
    // pair the part of the source. Start kTicks and duration 2 * kTicks become
    // f254016000000d508032000000 in toPart.
    doc.AddIngredientXMPTemporal(middle, {kTicks, kTicks, 1}, {2 * kTicks, kTicks, 1}, {0, kTicks, 1}, whole, "middle");
    doc.AddIngredientXMPTemporal(middle, {5, 25, 1}, {5, 25, 1}, {0, 25, 1}, {5, 25, 1}, "middle");
    doc.AddIngredientXMPTemporal(inner, {}, {}, {}, {}, "inner.wav");
    doc.AddIngredientXMPTemporal(withoutIDs, {}, {}, {}, {}, "plain.wav");
    const SXMPMeta read = RoundTrip(xmp);

    EXPECT_EQ(read.CountArrayItems(kXMP_NS_XMP_MM, "Ingredients"), 4);
    EXPECT_EQ(Text(read, kXMP_NS_XMP_MM, "Ingredients[1]/stRef:toPart"),
              "time:254016000000f254016000000d508032000000f254016000000");
    EXPECT_EQ(Text(read, kXMP_NS_XMP_MM, "Ingredients[1]/stRef:fromPart"),
              "time:0f254016000000d9223372036854775807f254016000000");
    EXPECT_EQ(Text(read, kXMP_NS_XMP_MM, "Ingredients[1]/stRef:instanceID"),
              Text(middle, kXMP_NS_XMP_MM, "InstanceID"));
    EXPECT_EQ(Text(read, kXMP_NS_XMP_MM, "Ingredients[4]/stRef:filePath"), "plain.wav");
    // No ID is made up for an ingredient that has none; its file path is what identifies it.
    EXPECT_EQ(Text(read, kXMP_NS_XMP_MM, "Ingredients[4]/stRef:instanceID"), "");

    // The middle document and the inner one beside it; neither nests a pantry of its own.
    ASSERT_EQ(read.CountArrayItems(kXMP_NS_XMP_MM, "Pantry"), 2);
    EXPECT_EQ(Text(read, kXMP_NS_XMP_MM, "Pantry[1]/xmpMM:InstanceID"), Text(middle, kXMP_NS_XMP_MM, "InstanceID"));
    EXPECT_EQ(Text(read, kXMP_NS_XMP_MM, "Pantry[2]/xmpMM:InstanceID"), Text(inner, kXMP_NS_XMP_MM, "InstanceID"));
    // The pantry copy of middle keeps its ingredient list, so its tie to inner survives, while its
    // own pantry is taken out and its content placed beside it.
    EXPECT_TRUE(read.DoesPropertyExist(kXMP_NS_XMP_MM, "Pantry[1]/xmpMM:Ingredients"));
    EXPECT_FALSE(read.DoesPropertyExist(kXMP_NS_XMP_MM, "Pantry[1]/xmpMM:Pantry"));
}
} // namespace
