/*
 * Checks how numbered or listed still images become frames: which name belongs to a frame index,
 * how many frames there are, and when the modification state changes. The fixture writes small
 * files into a scratch folder and turns frame indexes back into bare names for comparison. A
 * sequence made from a folder and one file name looks for its run on disk, while one made from a
 * range or a list takes its frames as given, whether the files exist or not. Splitting a name
 * around its number is tested separately, without files.
 */
#include "MediaFramework/StillSequence.h"

#include "Support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

using MF::StillSequence;
using noxcore::utility::UTF16to8;
using noxcore::utility::UTF8to16;

namespace
{
class StillSequenceTest : public ::testing::Test
{
protected:
    void SetUp() override { mFolder = mScratch.Prefix(); }

    void Write(const std::string& inName, const std::string& inBytes = "still") const
    {
        // An existing file is replaced, and the temporary stream closes with the statement, so a
        // state taken next sees the new content.
        std::ofstream(mFolder + inName, std::ios::binary) << inBytes;
    }
    UTF16String Folder() const { return UTF8to16(mFolder); }
    noxcore::filesupport::Dir Dir() const { return noxcore::filesupport::Dir(Folder()); }
    std::string Nth(const StillSequence& inSequence, std::int32_t inIndex) const
    {
        UTF16String path;
        if (!inSequence.GenerateNthFileName(inIndex, path))
            return "(none)";
        // Cuts off the folder by length, which works because generated paths begin with exactly
        // the prefix that the files were written under.
        return UTF16to8(path).substr(mFolder.size());
    }

    const TestSupport::ScratchFolder mScratch{"intakehub-stills"};
    std::string mFolder;
};

TEST(SplitTrailingNumberTest, TakesTheLastRunOfAtMostNineDigits)
{
    const struct
    {
        const char16_t* name;
        bool numbered;
        const char16_t* prefix;
        const char16_t* digits;
        // Prefix, digits and suffix joined give the name back in every case. Of the ten digits in
        // "a1234567890" only the last nine are taken, and the leading 1 stays in the prefix; a
        // name without digits is all prefix.
        const char16_t* suffix;
    } cases[] = {
        {u"shot_0007", true, u"shot_", u"0007", u""},
        {u"clip12b", true, u"clip", u"12", u"b"},
        {u"a1234567890", true, u"a1", u"234567890", u""},
        {u"v2_take", true, u"v", u"2", u"_take"},
        {u"0042", true, u"", u"0042", u""},
        {u"title", false, u"title", u"", u""},
    };
    for (const auto& entry : cases)
    {
        MF::NumberedName name;
        EXPECT_EQ(MF::SplitTrailingNumber(entry.name, name), entry.numbered) << UTF16to8(entry.name);
        EXPECT_EQ(name.prefix, entry.prefix);
        EXPECT_EQ(name.digits, entry.digits);
        EXPECT_EQ(name.suffix, entry.suffix);
    }
}

TEST_F(StillSequenceTest, ADefaultSequenceStandsForASingleFile)
{
    const auto sequence = StillSequence::MakeDefaultStillSequencePtr();
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(sequence->GetStillSequenceType(), MF::kStillSequenceType_None);
    EXPECT_EQ(sequence->GetNumberOfFrames(), 0);
    EXPECT_TRUE(sequence->GetModificationState().IsNull());
    EXPECT_EQ(Nth(*sequence, 0), "(none)");

    Write("cover.jpg");
    // The file exists but its name holds no number, so it starts no run.
    EXPECT_EQ(StillSequence(Folder(), u"cover.jpg").GetStillSequenceType(), MF::kStillSequenceType_None);
}

TEST_F(StillSequenceTest, APathStartsTheRunOfConsecutiveFilesThatFollowIt)
{
    for (const char* name :
         {"img_006.jpg", "img_007.jpg", "img_008.jpg", "img_009.jpg", "img_010.jpg", "img_011.jpg", "img_013.jpg"})
        Write(name);
    const StillSequence sequence(Folder(), u"img_007.jpg");
    EXPECT_EQ(sequence.GetStillSequenceType(), MF::kStillSequenceType_Numeric);
    // Img_006 lies before the named file and is not counted. Frame 3 is 7 + 3 = 10, written with
    // the same three digits as the starting name.
    EXPECT_EQ(sequence.GetNumberOfFrames(), 5); // 007 to 011; the gap at 012 ends it
    EXPECT_EQ(Nth(sequence, 0), "img_007.jpg");
    EXPECT_EQ(Nth(sequence, 3), "img_010.jpg");
    EXPECT_EQ(Nth(sequence, 5), "(none)");
    EXPECT_EQ(Nth(sequence, -1), "(none)");

    // The file named as the start does not exist, so there is no run at all.
    EXPECT_EQ(StillSequence(Folder(), u"img_099.jpg").GetNumberOfFrames(), 0);
}

TEST_F(StillSequenceTest, NumericNamesArePaddedOnlyWhenAsked)
{
    // Numbers run from 1, so frame 6 is number 7, padded to four digits. Frame 12344 is number
    // 12345, which is wider than four digits and is not cut.
    const StillSequence padded(Dir(), u"shot_", u".tif", 1, 12345, 4, true);
    EXPECT_EQ(padded.GetNumberOfFrames(), 12345);
    EXPECT_EQ(Nth(padded, 6), "shot_0007.tif");
    EXPECT_EQ(Nth(padded, 12344), "shot_12345.tif");

    // From 7 to 100 there are 100 - 7 + 1 = 94 frames. With padding off, the width of 3 has no
    // effect on "frame7".
    const StillSequence plain(Dir(), u"frame", u".png", 7, 100, 3, false);
    EXPECT_EQ(plain.GetNumberOfFrames(), 94);
    EXPECT_EQ(Nth(plain, 0), "frame7.png");
    EXPECT_EQ(Nth(plain, 93), "frame100.png");

    // A range may hold numbers whose files are missing: the frames stay where the numbers put them.
    const StillSequence gaps(Dir(), u"g", u".png", 1, 5, 1, false);
    EXPECT_EQ(gaps.GetNumberOfFrames(), 5);
    EXPECT_EQ(Nth(gaps, 2), "g3.png");

    // A last number below the first gives no frames rather than a negative count.
    EXPECT_EQ(StillSequence(Dir(), u"x", u".png", 5, 4, 1, false).GetNumberOfFrames(), 0);
}

TEST_F(StillSequenceTest, AlphabeticalSequencesKeepTheirOrder)
{
    const StillSequence sequence(Dir(), std::vector<UTF16String>{u"b.jpg", u"a.jpg"});
    EXPECT_EQ(sequence.GetStillSequenceType(), MF::kStillSequenceType_Alphabetical);
    EXPECT_EQ(sequence.GetNumberOfFrames(), 2);
    EXPECT_EQ(Nth(sequence, 0), "b.jpg");
    EXPECT_EQ(Nth(sequence, 1), "a.jpg");
}

TEST_F(StillSequenceTest, TheModificationStateFollowsTheMemberFiles)
{
    Write("s1.png");
    Write("s2.png");
    Write("other.png");
    // A new sequence is built on each call, so equal states come from the files and not from a
    // remembered value.
    const auto stateNow = [&] { return StillSequence(Dir(), u"s", u".png", 1, 3, 1, false).GetModificationState(); };
    const noxcore::utility::Guid before = stateNow();
    EXPECT_FALSE(before.IsNull());
    EXPECT_EQ(stateNow(), before);

    Write("other.png", "changed, but no member");
    Write("s01.png"); // not a name that the sequence gives
    EXPECT_EQ(stateNow(), before);

    // Number 3 was in the range all along, so the frame count stays 3; the arrival of its file
    // alone changes the state.
    Write("s3.png");
    const noxcore::utility::Guid grown = stateNow();
    EXPECT_NE(grown, before);

    // The new text is longer than "still", so the file's size changes along with its time.
    Write("s2.png", "rewritten");
    EXPECT_NE(stateNow(), grown);

    // The same for a list of names, which includes names that are missing.
    const auto listState = [&] {
        return StillSequence(Dir(), std::vector<UTF16String>{u"s1.png", u"gone.png"}).GetModificationState();
    };
    const noxcore::utility::Guid listed = listState();
    EXPECT_EQ(listState(), listed);
    // A listed name counts even while its file is missing, so the file's appearance must show in
    // the state.
    Write("gone.png");
    EXPECT_NE(listState(), listed);
}
} // namespace
