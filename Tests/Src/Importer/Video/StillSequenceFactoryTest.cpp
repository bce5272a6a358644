/*
 * Tests how a folder and one sample file name become a still sequence, either alphabetical by
 * extension or numeric by prefix, number and suffix. The factory answers 0 and sets the shared
 * pointer, or answers an error code and leaves the pointer as it was. A numeric sequence draws on
 * a given candidate list or, when that is empty, on the files of the folder. Frames turns a
 * sequence back into names relative to the test folder, so that a test can compare the whole order
 * at once.
 */
#include "ML/Inc/Importer/StillSequenceFactory.h"
#include "StillsFolder.h"

using ML::StillSequenceFactory;

namespace
{
class StillSequenceFactoryTest : public StillsFolderTest
{
protected:
    noxcore::filesupport::Dir Dir() const { return noxcore::filesupport::Dir(Path("")); }
    std::vector<std::string> Frames(const MF::StillSequence& inSequence) const
    {
        std::vector<std::string> names;
        UTF16String path;
        // The loop ends when the sequence refuses an index. A range such as 2 to 2147483647 would
        // list over two billion names, so tests with wide ranges ask for the first and last number
        // instead.
        for (std::int32_t i = 0; inSequence.GenerateNthFileName(i, path); ++i)
            names.push_back(Relative(path));
        return names;
    }
};

TEST_F(StillSequenceFactoryTest, AlphabeticalTakesTheFilesOfTheExtensionInNameOrder)
{
    WriteAll({"b.JPG", "a.jpg", "C.jpg", "d.png", "e.jpeg", "noext"});
    Write("sub.jpg/inner.jpg"); // a folder is no member
    boost::shared_ptr<MF::StillSequence> sequence;
    // The sample name only supplies the extension and need not exist. Case is ignored, so .JPG
    // matches, but .jpeg is a different extension.
    ASSERT_EQ(StillSequenceFactory::MakeAlphabeticalStillSequence(Dir(), u"x.Jpg", sequence), 0);
    // The checks below dereference the pointer, so a null one has to end the test here.
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(sequence->GetStillSequenceType(), MF::kStillSequenceType_Alphabetical);
    // Plain code unit order would put C.jpg first, as capitals come before small letters; folding
    // the case places it last.
    EXPECT_EQ(Frames(*sequence), (std::vector<std::string>{"a.jpg", "b.JPG", "C.jpg"}));
}

TEST_F(StillSequenceFactoryTest, AlphabeticalFailuresLeaveTheSequenceAlone)
{
    WriteAll({"a.jpg", "readme"});
    // Starting from a real sequence shows that a failure neither clears nor replaces the pointer.
    const auto earlier = MF::StillSequence::MakeDefaultStillSequencePtr();
    boost::shared_ptr<MF::StillSequence> sequence = earlier;
    EXPECT_EQ(StillSequenceFactory::MakeAlphabeticalStillSequence(Dir(), u"readme", sequence),
              ML::kResultStillNameNoExtension);
    EXPECT_EQ(StillSequenceFactory::MakeAlphabeticalStillSequence(Dir(), u"x.tif", sequence),
              ML::kResultNoStillsInSequence);
    EXPECT_EQ(sequence, earlier);
}

TEST_F(StillSequenceFactoryTest, NameOrderFoldsOnlyAToZ)
{
    EXPECT_TRUE(StillSequenceFactory::StillNameLess(u"a.jpg", u"B.jpg"));
    EXPECT_TRUE(StillSequenceFactory::StillNameLess(u"ab", u"abc"));
    // Names that differ only in the case of A to Z are equal in this order: neither is less than
    // the other.
    EXPECT_FALSE(StillSequenceFactory::StillNameLess(u"ABC", u"abc"));
    EXPECT_FALSE(StillSequenceFactory::StillNameLess(u"abc", u"ABC"));
    // Units compare as unsigned numbers, and letters beyond A to Z keep their case.
    EXPECT_TRUE(StillSequenceFactory::StillNameLess(u"z", u"\u00c9"));
    // U+00C9 and U+00E9 are the two cases of one letter; if they were folded, neither would be
    // less and this would fail.
    EXPECT_TRUE(StillSequenceFactory::StillNameLess(u"\u00c9", u"\u00e9"));
}

TEST_F(StillSequenceFactoryTest, PaddedNumbersNeedTheirDigitsAndNoExtraLeadingZero)
{
    // The sample has four digits with leading zeros. The range runs from shot_0001 to shot_12345,
    // whose longer number is accepted because it has no leading zero.
    const std::vector<UTF16String> candidates = {u"shot_0001.tif",  u"shot_0002.tif", u"shot_12345.tif",
                                                 u"shot_01234.tif", u"shot_003.tif",  u"Shot_0004.tif",
                                                 u"shot_0005.png",  u"shot_00x6.tif"};
    boost::shared_ptr<MF::StillSequence> sequence;
    ASSERT_EQ(StillSequenceFactory::MakeNumericStillSequence(Dir(), u"shot_0007.tif", candidates, sequence), 0);
    EXPECT_EQ(sequence->GetStillSequenceType(), MF::kStillSequenceType_Numeric);
    EXPECT_EQ(sequence->GetFirstNumber(), 1);
    EXPECT_EQ(sequence->GetLastNumber(), 12345);
    // The frame count comes from the range, 12345 - 1 + 1, and not from the few candidates.
    EXPECT_EQ(sequence->GetNumberOfFrames(), 12345);
    UTF16String path;
    ASSERT_TRUE(sequence->GenerateNthFileName(0, path));
    EXPECT_EQ(Relative(path), "shot_0001.tif");
}

TEST_F(StillSequenceFactoryTest, UnpaddedNumbersTakeAnyDigitRun)
{
    boost::shared_ptr<MF::StillSequence> sequence;
    // The sample frame7.png has no leading zero, so frame07.png matches too and supplies the first
    // number 7.
    ASSERT_EQ(StillSequenceFactory::MakeNumericStillSequence(Dir(), u"frame7.png", {u"frame07.png", u"frame100.png"},
                                                             sequence),
              0);
    EXPECT_EQ(sequence->GetFirstNumber(), 7);
    EXPECT_EQ(sequence->GetLastNumber(), 100);
    EXPECT_FALSE(sequence->IsZeroPadded());
}

TEST_F(StillSequenceFactoryTest, NumericWalksTheFolderWhenNoCandidatesAreGiven)
{
    WriteAll({"f_03.exr", "f_04.exr", "f_07.exr", "f_08.jpg", "g_01.exr"});
    boost::shared_ptr<MF::StillSequence> sequence;
    // f_08.jpg has another extension and g_01.exr another prefix, so neither widens the range 3 to
    // 7.
    ASSERT_EQ(StillSequenceFactory::MakeNumericStillSequence(Dir(), u"f_04.exr", {}, sequence), 0);
    // The gap at 05 and 06 stays inside the range.
    EXPECT_EQ(Frames(*sequence),
              (std::vector<std::string>{"f_03.exr", "f_04.exr", "f_05.exr", "f_06.exr", "f_07.exr"}));

    // A given list is used as it is: files of the folder that are not in it do not count.
    ASSERT_EQ(StillSequenceFactory::MakeNumericStillSequence(Dir(), u"f_04.exr", {u"f_04.exr"}, sequence), 0);
    EXPECT_EQ(Frames(*sequence), (std::vector<std::string>{"f_04.exr"}));
}

TEST_F(StillSequenceFactoryTest, NumbersBeyond32BitsMakeNoMember)
{
    boost::shared_ptr<MF::StillSequence> sequence;
    // 2147483647 is the largest signed 32-bit number and still counts; one more already makes no
    // member.
    ASSERT_EQ(StillSequenceFactory::MakeNumericStillSequence(
                  Dir(), u"f5.png",
                  {u"f2.png", u"f2147483647.png", u"f2147483648.png", u"f99999999999999999999999.png"}, sequence),
              0);
    EXPECT_EQ(sequence->GetFirstNumber(), 2);
    EXPECT_EQ(sequence->GetLastNumber(), 2147483647);

    // Cut to 32 bits, 4294967296 would be 0 and would wrongly make a member. The sample f5.png
    // does not count as a member by itself either.
    EXPECT_EQ(StillSequenceFactory::MakeNumericStillSequence(Dir(), u"f5.png", {u"f4294967296.png"}, sequence),
              ML::kResultNoStillsInSequence);
}

TEST_F(StillSequenceFactoryTest, NumericFailuresLeaveTheSequenceAlone)
{
    boost::shared_ptr<MF::StillSequence> sequence;
    EXPECT_EQ(StillSequenceFactory::MakeNumericStillSequence(Dir(), u"title.png", {u"title1.png"}, sequence),
              ML::kResultStillNameNotNumbered);
    // Each candidate misses one part of the pattern: a.png the number, b1.png the prefix and
    // a1.jpg the extension.
    EXPECT_EQ(
        StillSequenceFactory::MakeNumericStillSequence(Dir(), u"a1.png", {u"a.png", u"b1.png", u"a1.jpg"}, sequence),
        ML::kResultNoStillsInSequence);
    EXPECT_EQ(sequence, nullptr);
}
} // namespace
