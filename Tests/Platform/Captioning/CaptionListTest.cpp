// Caption lists: the written text gives back exactly what was written, its hash names what the captions are, and the
// captions at a time are found without walking the list.
#include "CaptionTestSupport.h"
#include "Captioning/RenderableModel.h"
#include "Captioning/Serialization.h"

#include <gtest/gtest.h>

namespace
{
using namespace noxcaptioning;
using namespace CaptionTest;
using noxcore::utility::Guid;

// The caption has one block of two lines: the text sits in the only span of the first, and the
// second stays empty, so losing a trailing empty line would show. The tests rely on this shape:
// they read blocks[0].lines[0].spans[0] unchecked, and one damages the field "block 1234", which
// comes from the x given here.
Caption Make(double inBegin, double inEnd, UTF16String inText, CaptionStyle inStyle = {})
{
    return Caption{.begin = Seconds(inBegin),
                   .end = Seconds(inEnd),
                   .blocks = {CaptionBlock{
                       .x = 1234,
                       .y = kPositionScale,
                       .anchor = AnchorPoint::BottomRight,
                       .lines = {CaptionLine{.indent = 3, .spans = {{std::move(inText), inStyle}}}, CaptionLine{}}}}};
}

CaptionTrackList SampleTracks()
{
    CaptionTrackList tracks;
    tracks.SetCaptionList(
        MakeTrackFormat(kStreamFormat_CEA608, 1),
        std::make_shared<const CaptionList>(std::vector<Caption>{
            Make(1, 2, u"plain"),
            // Text that a careless writer would break: separators, escapes, line ends, characters beyond Latin.
            Make(1.5, 4, u" 100% %41 \n\r\ttab\u00A0\u266A\u2588 \U0001F600 ",
                 {.italic = true, .underline = true, .color = 0x80FF0000}),
            Make(3, 3.5, u""),
        }));
    tracks.SetCaptionList(kStreamFormat_TTML,
                          std::make_shared<const CaptionList>(std::vector<Caption>{Make(0, 10, u"ttml")}));
    return tracks;
}

TEST(CaptionListTest, WrittenTextReadsBackExactlyAndRefusesEveryDamage)
{
    const CaptionTrackList tracks = SampleTracks();
    const std::string text = SerializeOutToString(tracks, noxmediatypes::kTimeDisplay_25Timecode);

    CaptionTrackList read;
    // Differs from the value written, so the check after reading proves that the reader set it.
    noxmediatypes::TimeDisplay display = kTimeDisplay_NotKnown;
    ASSERT_TRUE(SerializeInFromString(text, read, display)) << text;
    EXPECT_EQ(display, noxmediatypes::kTimeDisplay_25Timecode);
    ASSERT_EQ(read.GetCaptionTracks().size(), 2u);
    for (const auto& [format, list] : tracks.GetCaptionTracks())
    {
        ASSERT_TRUE(read.GetCaptionList(format));
        EXPECT_EQ(read.GetCaptionList(format)->GetCaptions(), list->GetCaptions());
    }
    // Equality of captions is not enough: writing what was read must also give the same characters
    // again.
    EXPECT_EQ(SerializeOutToString(read, display), text);

    // Every shorter text is incomplete, and a changed field is no longer the format.
    for (std::size_t length = 0; length < text.size(); ++length)
    {
        // A new list for each length, so that IsEmpty speaks of this read alone: a refused text
        // must not leave behind the captions that came before the cut.
        CaptionTrackList partial;
        EXPECT_FALSE(SerializeInFromString(text.substr(0, length), partial, display)) << length;
        EXPECT_TRUE(partial.IsEmpty());
    }
    // The last pair swaps the times of the first caption: 254016000000 ticks are its 1 s and
    // 508032000000 its 2 s, so it would end before it begins. "%25" is an escaped percent sign,
    // cut here to a single digit.
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"block 1234", "block 12345"},
             {"span 3", "span 4"},
             {"noxcaptions 1", "noxcaptions 2"},
             {"%25", "%2"},
             {"caption 254016000000 508032000000", "caption 508032000000 254016000000"}})
    {
        std::string damaged = text;
        // The search texts must match what the writer really produces. Without this stop, a change
        // of the written form would make replace() throw instead of naming the missing field.
        ASSERT_NE(damaged.find(from), std::string::npos) << from;
        damaged.replace(damaged.find(from), from.size(), to);
        CaptionTrackList refused;
        EXPECT_FALSE(SerializeInFromString(damaged, refused, display)) << to;
    }
}

TEST(CaptionListTest, HashFollowsTheCaptionsAndNothingElse)
{
    const CaptionListRef list = SampleTracks().GetCaptionList(MakeTrackFormat(kStreamFormat_CEA608, 1));
    const CaptionListRef again = SampleTracks().GetCaptionList(MakeTrackFormat(kStreamFormat_CEA608, 1));
    const StreamFormat cc1 = MakeTrackFormat(kStreamFormat_CEA608, 1);
    EXPECT_EQ(list->CalculateHash(cc1, false), again->CalculateHash(cc1, false));
    // The same captions on another 608 channel must hash differently, so the format passed in is
    // part of the hash.
    EXPECT_NE(list->CalculateHash(cc1, false), list->CalculateHash(MakeTrackFormat(kStreamFormat_CEA608, 2), false));

    // Works on a copy and moves one block from x 1234 to 1235, leaving texts and times alone. With
    // false the hash must notice the move; with true it must ignore it.
    std::vector<Caption> moved = list->GetCaptions();
    moved[0].blocks[0].x += 1;
    const CaptionList layoutChanged(moved);
    EXPECT_NE(layoutChanged.CalculateHash(cc1, false), list->CalculateHash(cc1, false));
    EXPECT_EQ(layoutChanged.CalculateHash(cc1, true), list->CalculateHash(cc1, true));
}

TEST(CaptionListTest, FindsTheCaptionsShowingAtATime)
{
    const CaptionListRef list = SampleTracks().GetCaptionList(MakeTrackFormat(kStreamFormat_CEA608, 1));
    // The empty-texted caption is kept: it still draws its lines' place.
    const std::vector<std::pair<double, std::vector<UTF16String>>> cases = {
        {0.5, {}}, {1.0, {u"plain"}}, {1.7, {u"plain", u"<styled>"}}, {2.0, {u"<styled>"}}, {3.2, {u"<styled>", u""}},
        {4.0, {}},
    };
    // A caption shows from its begin up to, but not including, its end: at 2.0 "plain" is gone,
    // and at 4.0 nothing is left. Captions showing together come in order of their begin.
    for (const auto& [time, texts] : cases)
    {
        std::vector<UTF16String> found;
        // The italic caption is recorded by a short name instead of its long text of special
        // characters.
        for (const Caption* caption : list->GetCaptionsAt(Seconds(time)))
            found.push_back(caption->blocks[0].lines[0].spans[0].style.italic
                                ? u"<styled>"
                                : caption->blocks[0].lines[0].spans[0].text);
        EXPECT_EQ(found, texts) << time;
    }
    EXPECT_EQ(list->GetBeginTime(), Seconds(1));
    // The list ends with the latest end, 4 s from the second caption, not with the end of the last
    // caption, 3.5 s.
    EXPECT_EQ(list->GetEndTime(), Seconds(4));

    // A frame shows what covers its middle; a model's hash does not depend on when it shows.
    const CaptionTrackList tracks = SampleTracks();
    const auto rate = noxmediatypes::kFrameRate_Film24;
    // A quarter of a frame before 1 s, the frame starts while nothing shows. Its middle lies half
    // a frame later, at 1 s plus 1/96 s, inside the first caption, so there is a model.
    EXPECT_FALSE(GetModelFromData(tracks, rate, Seconds(1) - noxmediatypes::TickTime(rate.GetTicksPerFrame() / 4),
                                  MakeTrackFormat(kStreamFormat_CEA608, 1)) == nullptr);
    EXPECT_EQ(GetModelFromData(tracks, rate, Seconds(5), MakeTrackFormat(kStreamFormat_CEA608, 1)), nullptr);
    // A track that the list does not hold gives null, just as a time without captions does.
    EXPECT_EQ(GetModelFromData(tracks, rate, Seconds(1), MakeTrackFormat(kStreamFormat_CEA608, 3)), nullptr);
    const CaptionRect rect{0, 0, 1920, 1080};
    // Both times used for the hashes, 1 s and 9 s, must stay inside the TTML caption of 0 to 10 s,
    // since the model is used without a null check.
    const Guid early = GetModelFromData(tracks, rate, Seconds(1), kStreamFormat_TTML)->CalculateHash(rect, {});
    EXPECT_EQ(GetModelFromData(tracks, rate, Seconds(9), kStreamFormat_TTML)->CalculateHash(rect, {}), early);
    EXPECT_NE(GetModelFromData(tracks, rate, Seconds(9), kStreamFormat_TTML)->CalculateHash({0, 0, 1280, 720}, {}),
              early);
}
} // namespace
