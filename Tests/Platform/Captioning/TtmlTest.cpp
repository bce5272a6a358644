// TTML reading on small hand-made documents: the times in every form the reader takes, nested timing, lines,
// styles and regions; and documents that must give nothing.
#include "Captioning/Serialization.h"

#include <gtest/gtest.h>

namespace
{
using namespace noxcaptioning;
using noxmediatypes::TickTime;

// The parameters on the root decide how times are read: a frame lasts 1001/30000 s and a tick
// 1/10000000 s. The paragraphs use clock times with a fraction or with frames, a duration, ticks,
// milliseconds, minutes and hours. The line break and indentation inside the first one are part of
// the test, so reformatting this text changes the input.
constexpr const char* kDocument = R"(<?xml version="1.0" encoding="UTF-8"?>
<tt xmlns="http://www.w3.org/ns/ttml" xmlns:tts="http://www.w3.org/ns/ttml#styling"
    xmlns:ttp="http://www.w3.org/ns/ttml#parameter" ttp:frameRate="30" ttp:frameRateMultiplier="1000 1001"
    ttp:tickRate="10000000">
  <head>
    <styling><style xml:id="em" tts:fontStyle="italic" tts:color="#FFFF00"/></styling>
    <layout><region xml:id="top" tts:origin="10% 10%" tts:extent="80% 20%" tts:textAlign="center"/></layout>
  </head>
  <body>
    <div>
      <p begin="00:00:01.500" end="00:00:03.000">Hello,
         <span style="em">world</span><br/>second   line</p>
      <p begin="00:00:04:15" dur="2s" region="top">Frames at 29.97</p>
      <p begin="100000000t" end="12500ms">Ticks and milliseconds</p>
    </div>
    <div begin="20s">
      <p begin="1m" end="1.5m">Nested in a later div</p>
      <p begin="0.5h" end="xyz">Unreadable end</p>
    </div>
  </body>
</tt>)";

// Times are given as a ratio of whole numbers, so that values such as 1001/30000 s can be compared
// for equality without passing through floating point.
TickTime Seconds(std::int64_t inNumerator, std::int64_t inDenominator = 1)
{
    return TickTime::FromRatio(inNumerator, inDenominator);
}

TEST(TtmlTest, ReadsTimesLinesStylesAndRegions)
{
    CaptionTrackList tracks;
    noxmediatypes::TimeDisplay display = kTimeDisplay_NotKnown;
    ASSERT_TRUE(SerializeInFromString(kDocument, tracks, display));
    // The display follows from the frame rate: 30 times 1000/1001 is 29.97.
    EXPECT_EQ(display, noxmediatypes::kTimeDisplay_2997NonDropTimecode);
    const CaptionListRef list = tracks.GetCaptionList(kStreamFormat_TTML);
    ASSERT_TRUE(list);
    const auto& captions = list->GetCaptions();
    // Five paragraphs give four captions: the one whose end is "xyz" is dropped, without spoiling
    // the others or the whole document.
    ASSERT_EQ(captions.size(), 4u);

    // A run of white space, line break included, becomes one space, and only the br element starts
    // a new line.
    EXPECT_EQ(GetCaptionText(captions[0]), u"Hello, world\nsecond line");
    EXPECT_EQ(captions[0].begin, Seconds(3, 2));
    EXPECT_EQ(captions[0].end, Seconds(3));
    const auto& spans = captions[0].blocks.at(0).lines.at(0).spans;
    ASSERT_EQ(spans.size(), 2u);
    // The span gets its look through the style it refers to. The colour #FFFF00 names no alpha and
    // is read as opaque, so FF comes in front.
    EXPECT_EQ(spans[1], (CaptionSpan{u"world", {.italic = true, .underline = false, .color = 0xFFFFFF00}}));
    EXPECT_EQ(captions[0].blocks[0].anchor, AnchorPoint::BottomCenter); // no region: the bottom of the screen

    // 4 s and 15 frames of 1001/30000 s.
    EXPECT_EQ(captions[1].begin, Seconds(4) + Seconds(std::int64_t{15} * 1001, 30000));
    // A duration counts from the paragraph's own begin.
    EXPECT_EQ(captions[1].end, captions[1].begin + Seconds(2));
    EXPECT_EQ(captions[1].blocks[0].anchor, AnchorPoint::TopCenter);
    // The region runs from 10% to 90% across, so its centre is the middle. Its top at 10% of the
    // height gives 0, because positions count from the edge of the safe area and not of the
    // screen.
    EXPECT_EQ(captions[1].blocks[0].x, kPositionScale / 2);
    EXPECT_EQ(captions[1].blocks[0].y, 0);

    // 100000000 ticks at 10000000 a second.
    EXPECT_EQ(captions[2].begin, Seconds(10));
    EXPECT_EQ(captions[2].end, Seconds(25, 2));
    // Both times count from the begin of the enclosing div: 20 s plus 1 minute is 80 s, and 20 s
    // plus 1.5 minutes is 110 s.
    EXPECT_EQ(captions[3].begin, Seconds(80));
    EXPECT_EQ(captions[3].end, Seconds(110));
}

TEST(TtmlTest, DamagedOrHostileDocumentsGiveNoCaptions)
{
    std::string deep = R"(<tt xmlns="http://www.w3.org/ns/ttml"><body><div>)";
    for (int i = 0; i < 100; ++i)
        deep += "<span>";
    // Apart from the deep nesting, each text holds a paragraph with good times of 1 s to 2 s, so
    // bad timing cannot be what gets it refused.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"malformed XML", R"(<tt xmlns="http://www.w3.org/ns/ttml"><body><p begin="1s" end="2s">open)"},
        {"entity expansion through a document type", R"(<!DOCTYPE tt [<!ENTITY a "aaaa">]>
            <tt xmlns="http://www.w3.org/ns/ttml"><body><p begin="1s" end="2s">&a;</p></body></tt>)"},
        {"nesting without bound", deep},
        {"another vocabulary", R"(<html><body><p begin="1s" end="2s">no</p></body></html>)"},
    };
    for (const auto& [fault, text] : cases)
    {
        CaptionTrackList tracks;
        noxmediatypes::TimeDisplay display = kTimeDisplay_NotKnown;
        EXPECT_FALSE(SerializeInFromString(text, tracks, display)) << fault;
        EXPECT_TRUE(tracks.IsEmpty()) << fault;
        // A refused document must leave the caller's display as it was, not only the tracks.
        EXPECT_EQ(display, kTimeDisplay_NotKnown) << fault;
    }
}
} // namespace
