// 608 decoding: an ".scc" file judged against ffmpeg's reading of it, and the parts ffmpeg does not show (other
// channels, paint-on, styles, damaged bytes) against captions worked out by hand.
#include "CaptionTestSupport.h"
#include "Captioning/EncodedStream.h"
#include "Support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace
{
using namespace noxcaptioning;
using namespace CaptionTest;

// A line is a time code, a tab and hex words of two bytes. The top bit of a byte is odd parity: c1
// without it is 41, "A". Control codes are sent twice and count once. The lines give four
// captions: two pop-on ones, then the roll-up with one row and with two.
constexpr const char* kScc = "Scenario_V1.0\n\n"
                             // pop-on "CAFÉ♪": the extended É replaces the E sent before it
                             "00:00:01:00\t9420 9420 94ae 94ae 9470 9470 43c1 4645 92a1 92a1 9137 9137 942f 942f\n\n"
                             // pop-on on two rows, the second in italics
                             "00:00:03:00\t9420 9420 94ae 94ae 94d0 94d0 4c49 ce45 204f ce45 946e 946e f4f7 ef80 "
                             "942f 942f\n\n"
                             "00:00:05:15\t942c 942c\n\n"
                             // roll-up of two rows
                             "00:00:06:00\t9425 9425 94ad 94ad 9470 9470 4649 52d3 5480\n\n"
                             "00:00:07:00\t94ad 94ad 9470 9470 d345 434f cec4\n\n"
                             "00:00:08:00\t942c 942c\n";

struct Judged
{
    double begin, end;
    std::string text;
};

// Turns a time such as "00:00:01,500" into 1.5. The parts start at 0, so those that sscanf does
// not reach add nothing.
double SrtSeconds(const std::string& inText)
{
    int h = 0, m = 0, s = 0, ms = 0;
    std::sscanf(inText.c_str(), "%d:%d:%d,%d", &h, &m, &s, &ms);
    return h * 3600 + m * 60 + s + ms / 1000.0;
}

/// ffmpeg's captions of the file, tags and trailing blanks removed.
std::vector<Judged> FfmpegCaptions(const std::string& inPath)
{
    const std::string srt = Run("ffmpeg -v error -i '" + inPath + "' -f srt - 2>/dev/null");
    std::vector<Judged> captions;
    std::istringstream lines(srt);
    std::string line;
    const std::regex timing(R"((\S+) --> (\S+))");
    const std::regex tags(R"(<[^>]*>|\{[^}]*\})");
    while (std::getline(lines, line))
    {
        std::smatch match;
        // A timing line opens a new caption, and the text lines after it are added to that one
        // until the next timing line.
        if (std::regex_match(line, match, timing))
        {
            captions.push_back({SrtSeconds(match[1]), SrtSeconds(match[2]), {}});
            continue;
        }
        // Skips what precedes the first timing line, blank lines and SRT's running numbers. A
        // caption row made up of digits alone would be skipped too, so kScc must not contain one.
        if (captions.empty() || line.empty() || std::all_of(line.begin(), line.end(), ::isdigit))
            continue;
        // Tags go before the blanks: a blank in front of a closing tag is not at the end of the
        // line until the tag is gone.
        line = std::regex_replace(line, tags, "");
        // For a line of nothing but blanks the search gives npos, and npos + 1 wraps to 0, so the
        // whole line is erased.
        line.erase(line.find_last_not_of(" \r") + 1);
        captions.back().text += (captions.back().text.empty() ? "" : "\n") + line;
    }
    return captions;
}

// Decodes the data into a list of tracks; the tests then pick a channel from it with
// GetCaptionList.
CaptionTrackListRef Decode(const DataChunkList& inChunks)
{
    EncodedStream stream;
    stream.SetData(kStreamFormat_CEA608, inChunks);
    return stream.ConvertToCaptioningDataModel(nullptr);
}

std::string TextOf(const Caption& inCaption)
{
    return noxcore::utility::UTF16to8(GetCaptionText(inCaption));
}

TEST(CEA608Test, PopOnAndRollUpAgreeWithFfmpeg)
{
    TestSupport::ScratchFolder folder("captions608");
    const std::string path = folder.Prefix() + "judge.scc";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // on disk before ffmpeg reads it.
    std::ofstream(path) << kScc;
    const std::vector<Judged> expected = FfmpegCaptions(path);
    ASSERT_EQ(expected.size(), 4u) << "ffmpeg read the file differently than this test expects";

    const CaptionListRef list = Decode(ChunksFromScc(kScc))->GetCaptionList(MakeTrackFormat(kStreamFormat_CEA608, 1));
    ASSERT_TRUE(list);
    // The loop indexes both lists with one counter, so their sizes must agree first.
    ASSERT_EQ(list->GetCaptions().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        const Caption& caption = list->GetCaptions()[i];
        EXPECT_EQ(TextOf(caption), expected[i].text) << "caption " << i;
        // ffmpeg counts a frame as 33 ms; the test's reader counts 1/30 s.
        EXPECT_NEAR(caption.begin.GetSeconds(), expected[i].begin, 0.02) << "caption " << i;
        // The second caption ends at 5 s and 15 frames: 5.500 here against 5.495 from ffmpeg. Even
        // at frame 29 the two differ by less than 0.01 s, so 0.02 leaves room without hiding a
        // wrong frame.
        EXPECT_NEAR(caption.end.GetSeconds(), expected[i].end, 0.02) << "caption " << i;
    }
    // The second row of the second caption is in italics, on the last grid row.
    const CaptionBlock& italicRow = list->GetCaptions()[1].blocks.at(1);
    EXPECT_TRUE(italicRow.lines.at(0).spans.at(0).style.italic);
    // Rows count from 0, so the last of the fifteen is 14, scaled from grid rows to the caption's
    // position units.
    EXPECT_EQ(italicRow.y, 14 * kPositionScale / kGridRows);
}

/// One block of pairs on a field, as entries.
DataChunkRef Pairs(double inSeconds, std::uint32_t inField, const std::vector<std::uint16_t>& inPairs)
{
    // A pair becomes three bytes: a lead byte with the field in its low bits, then the pair's high
    // and low byte. Pair 0x9420 on field 1 gives FD 94 20.
    std::vector<std::uint8_t> bytes;
    for (const std::uint16_t pair : inPairs)
        bytes.insert(bytes.end(), {static_cast<std::uint8_t>(0xFC | inField), static_cast<std::uint8_t>(pair >> 8),
                                   static_cast<std::uint8_t>(pair)});
    return Chunk(Seconds(inSeconds), bytes);
}

// One hand-made input. "fault" names the rule under test and is printed when it fails, "channel"
// is the CC number to read, and "texts" must match in number and order as well as in wording.
struct HandCase
{
    const char* fault;
    std::uint32_t channel;
    DataChunkList chunks;
    std::vector<std::string> texts; // of the captions, in order
};

// Some rows turn on single bits. 0x94 is 0x14 without parity, and 0x1c adds the channel bit 0x08,
// which makes it CC2. 0x60 has two bits set, an even number, so it fails parity. Of three carriage
// returns in a row the second is taken as a repeat and the third acts again; a third action would
// push "ab" out of the three-row window.
TEST(CEA608Test, DecodesChannelsModesAndDamageAsTheBytesSay)
{
    // Every pair below carries its parity bit; the hex was worked out by hand from the character codes.
    const std::vector<HandCase> cases = {
        {"CC2 follows the channel bit of its control codes",
         2,
         {Pairs(1, 0, {0x1c20, 0x1c20, 0x1c70, 0x6162, 0x1c2f}), Pairs(2, 0, {0x1c2c})},
         {"ab"}},
        {"CC3 lives on field 2", 3, {Pairs(1, 1, {0x9420, 0x9470, 0x58d9, 0x942f}), Pairs(2, 1, {0x942c})}, {"XY"}},
        {"paint-on shows each block as it is written",
         1,
         {Pairs(1, 0, {0x9429, 0x9470, 0x6162}), Pairs(2, 0, {0x58d9}), Pairs(3, 0, {0x942c})},
         {"ab", "abXY"}},
        {"backspace and delete to end of row take characters away",
         1,
         {Pairs(1, 0, {0x9429, 0x9470, 0x6162, 0x58d9, 0x94a1}), Pairs(2, 0, {0x9470, 0x94a4}), Pairs(3, 0, {0x942c})},
         {"abX"}},
        {"a control code sent three times acts twice",
         1,
         {Pairs(1, 0, {0x9426, 0x9470, 0x6162, 0x94ad, 0x94ad, 0x94ad, 0x58d9}), Pairs(2, 0, {0x942c})},
         {"ab\nXY"}},
        {"a bad first byte shows a solid block; a bad second byte drops the pair",
         1,
         {Pairs(1, 0, {0x9429, 0x9470, 0x6062, 0x6160, 0x58d9}), Pairs(2, 0, {0x942c})},
         {"\xE2\x96\x88"
          "bXY"}},
        {"text-mode data is no caption",
         1,
         {Pairs(1, 0, {0x9429, 0x9470, 0x6162, 0x942a, 0x58d9}), Pairs(2, 0, {0x9429, 0xdada}), Pairs(3, 0, {0x942c})},
         {"ab", "abZZ"}},
        {"XDS packets on field 2 are skipped",
         3,
         {Pairs(1, 1, {0x9429, 0x9470, 0x0101, 0x6162, 0x8f80, 0x58d9}), Pairs(2, 1, {0x942c})},
         {"XY"}},
        {"tab offsets move the cursor",
         1,
         {Pairs(1, 0, {0x9429, 0x9470, 0x6162, 0x97a2, 0x58d9}), Pairs(2, 0, {0x942c})},
         {"ab  XY"}},
    };
    for (const HandCase& test : cases)
    {
        const CaptionListRef list =
            Decode(test.chunks)->GetCaptionList(MakeTrackFormat(kStreamFormat_CEA608, test.channel));
        // An empty list would be dereferenced below, so this ends the whole test. The comparison
        // at the end of the loop uses EXPECT, and later cases still run after a mismatch.
        ASSERT_TRUE(list) << test.fault;
        std::vector<std::string> texts;
        for (const Caption& caption : list->GetCaptions())
            texts.push_back(TextOf(caption));
        EXPECT_EQ(texts, test.texts) << test.fault;
    }
}

// Nothing erases the caption here, so its end cannot come from the data: the decoder closes it
// kTrailingCaptionTime after the last chunk, at 1 s.
TEST(CEA608Test, MidRowCodesSplitStylesAndTheLastCaptionOutlastsTheData)
{
    // Paint-on "ab", a mid-row code for red underlined, "XY".
    const CaptionListRef list = Decode({Pairs(1, 0, {0x9429, 0x9470, 0x6162, 0x9129, 0x58d9})})
                                    ->GetCaptionList(MakeTrackFormat(kStreamFormat_CEA608, 1));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->GetCaptions().size(), 1u);
    const auto& spans = list->GetCaptions()[0].blocks.at(0).lines.at(0).spans;
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0].text, u"ab");
    // A mid-row code takes up one cell that shows as a blank. That blank belongs to the new style,
    // so the second span starts with it and the first stays "ab".
    EXPECT_EQ(spans[1].text, u" XY");
    EXPECT_EQ(spans[1].style, (CaptionStyle{.italic = false, .underline = true, .color = 0xFFFF0000}));
    EXPECT_EQ(list->GetEndTime(), Seconds(1) + kTrailingCaptionTime);
}
} // namespace
