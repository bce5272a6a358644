/*
 * Tests the helpers that take numbered file names apart, step them, build them and count a run of
 * them on disk. The parser splits off at most nine digits for a 32-bit number, while stepping a
 * path works on the whole digit run and so goes beyond that range. Both look at the last path
 * component, leaving the numbers and dots of folders alone. The counting tests need real files and
 * use the folder fixture; the others work on strings.
 */
#include "ML/Inc/Importer/NumberedStills.h"
#include "ML/Inc/Importer/NumericFileNameParser.h"
#include "StillsFolder.h"

using ML::NumberedStills;
using noxcore::utility::UTF16to8;

namespace
{
// The last nine digits at most become the number, as nine digits fit into 32 bits: a1234567890
// gives the prefix a1 and the number 234567890. With a number the suffix keeps the extension;
// without one the extension is dropped and the suffix is empty.
TEST(NumericFileNameParserTest, SplitsTheNameAtItsLastNumber)
{
    // The fields follow the table's columns: a path, then how it splits.
    const struct // NOLINT(clang-analyzer-optin.performance.Padding)
    {
        const char16_t* path;
        bool numbered;
        const char16_t* prefix;
        const char16_t* suffix;
        std::int32_t number;
        std::int32_t digits;
        bool leadingZero;
    } cases[] = {
        {u"/a/shot_0007.tif", true, u"shot_", u".tif", 7, 4, true},
        {u"clip12b.mov", true, u"clip", u"b.mov", 12, 2, false},
        {u"x5.png", true, u"x", u".png", 5, 1, false},
        {u"a1234567890.jpg", true, u"a1", u".jpg", 234567890, 9, false},
        {u"title.png", false, u"title", u"", 0, 0, false},
        // The folder's number and dot are not the file's.
        {u"/reel.7/day 2/take.png", false, u"take", u"", 0, 0, false},
        // Digits of other scripts count as digits.
        {u"/s/frame\u0661\u0662.png", true, u"frame", u".png", 12, 2, false},
    };
    for (const auto& entry : cases)
    {
        // Every output starts with a value that the case does not expect, so a field the parser
        // fails to write shows up.
        bool numbered = !entry.numbered;
        UTF16String prefix = u"old";
        UTF16String suffix = u"old";
        std::int32_t number = -1;
        std::int32_t digits = -1;
        bool leadingZero = !entry.leadingZero;
        ML::NumericFileNameParser::ParseFileName(entry.path, numbered, prefix, suffix, number, digits, leadingZero);
        SCOPED_TRACE(UTF16to8(entry.path));
        EXPECT_EQ(numbered, entry.numbered);
        EXPECT_EQ(prefix, entry.prefix);
        EXPECT_EQ(suffix, entry.suffix);
        EXPECT_EQ(number, entry.number);
        EXPECT_EQ(digits, entry.digits);
        EXPECT_EQ(leadingZero, entry.leadingZero);
    }

    // An empty name leaves prefix and suffix alone.
    bool numbered = true;
    UTF16String prefix = u"p";
    UTF16String suffix = u"s";
    std::int32_t number = 3;
    std::int32_t digits = 3;
    bool leadingZero = true;
    ML::NumericFileNameParser::ParseFileName(u"/folder/", numbered, prefix, suffix, number, digits, leadingZero);
    // The flag and the number are still reset for an empty name, so callers must check the flag
    // before they use prefix or suffix.
    EXPECT_FALSE(numbered);
    EXPECT_EQ(prefix, u"p");
    EXPECT_EQ(suffix, u"s");
    EXPECT_EQ(number, 0);
}

TEST(NumberedStillsTest, IncrementFilePathStepsTheNumberOfTheFileName)
{
    // The digit count is a minimum width: 009 steps to 010, 010 steps back to 009, and 999 grows
    // to 1000. A name without a number gets the step appended, so cover becomes cover1. A step
    // below zero answers false.
    const struct
    {
        const char16_t* path;
        std::int32_t step;
        bool answer;
        const char16_t* out;
    } cases[] = {
        {u"/seq/img_009.jpg", 1, true, u"/seq/img_010.jpg"},
        {u"/seq/img_999.jpg", 1, true, u"/seq/img_1000.jpg"},
        {u"/seq/img_0007.jpg", 25, true, u"/seq/img_0032.jpg"},
        {u"/seq/img_010.jpg", -1, true, u"/seq/img_009.jpg"},
        {u"/seq/img_000.jpg", -1, false, u""},
        {u"/seq/cover.jpg", 1, true, u"/seq/cover1.jpg"},
        {u"/seq/0042.dpx", 1, true, u"/seq/0043.dpx"},
        {u"/seq/img_009", 1, true, u"/seq/img_010"},
        // A run of digits beyond 32 bits steps exactly instead of starting again from the step.
        {u"/seq/img_99999999999.jpg", 1, true, u"/seq/img_100000000000.jpg"},
        {u"/seq/img_4294967296.jpg", 2147483647, true, u"/seq/img_6442450943.jpg"},
        // Dots and numbers of folders stay as they are.
        {u"/media/v1.2/clip0007", 1, true, u"/media/v1.2/clip0008"},
        {u"/media/take.3/cover", 1, true, u"/media/take.3/cover1"},
        {u"/media/7/12", 1, true, u"/media/7/13"},
    };
    for (const auto& entry : cases)
    {
        // The old text must be gone afterwards, even in the case that answers false.
        UTF16String out = u"old";
        EXPECT_EQ(NumberedStills::IncrementFilePath(entry.path, out, entry.step), entry.answer) << UTF16to8(entry.path);
        EXPECT_EQ(out, entry.out) << UTF16to8(entry.path);
    }

    UTF16String out;
    // A step of zero also answers false, but here the output receives the unchanged path, unlike a
    // step below zero.
    EXPECT_FALSE(NumberedStills::IncrementFilePath(u"/seq/img_009.jpg", out, 0));
    EXPECT_EQ(out, u"/seq/img_009.jpg");
}

TEST(NumberedStillsTest, IsIncrementalFilePathLooksAtTheFileNameOnly)
{
    EXPECT_TRUE(NumberedStills::IsIncrementalFilePath(u"/seq/img_009.jpg"));
    EXPECT_TRUE(NumberedStills::IsIncrementalFilePath(u"/seq/img_009"));
    EXPECT_FALSE(NumberedStills::IsIncrementalFilePath(u"/seq/cover.jpg"));
    // The digits must stand directly before the extension or the end of the name. This is stricter
    // than the parser, which accepts a name such as clip12b.mov.
    EXPECT_FALSE(NumberedStills::IsIncrementalFilePath(u"/seq/img_9b.jpg"));
    EXPECT_FALSE(NumberedStills::IsIncrementalFilePath(u"/media/v1.2/cover"));
    // Nothing stands before the extension here, and the 7 of the folder must not fill in.
    EXPECT_FALSE(NumberedStills::IsIncrementalFilePath(u"/media/take7/.jpg"));
}

TEST(NumberedStillsTest, GenerateNumberedFileNamePadsToTheDigitsOfTheLargestNumber)
{
    UTF16String out;
    // The third argument sets the width: 120 has three digits, so 7 becomes 007, placed before the
    // extension.
    NumberedStills::GenerateNumberedFileName(u"/x/shot.jpg", 7, 120, out);
    EXPECT_EQ(out, u"/x/shot007.jpg");
    NumberedStills::GenerateNumberedFileName(u"/x/shot.jpg", 7, 0, out);
    EXPECT_EQ(out, u"/x/shot7.jpg");
    // The width only pads and never cuts: 1234 keeps its four digits although 99 asks for two.
    NumberedStills::GenerateNumberedFileName(u"/x/shot.jpg", 1234, 99, out);
    EXPECT_EQ(out, u"/x/shot1234.jpg");
    // The minus sign adds no width, so -10 counts as two digits and 3 becomes 03.
    NumberedStills::GenerateNumberedFileName(u"/x.y/shot", 3, -10, out);
    EXPECT_EQ(out, u"/x.y/shot03");
}

TEST(NumberedStillsTest, TextNumbersReadAsTheyFit)
{
    // Leading blanks are skipped and reading stops at the first character that is no digit. A
    // number outside 32 bits gives 0 and is not clamped, so a result of 0 can also mean unreadable
    // text.
    EXPECT_EQ(ML::UTF16StringToInt(u"  42x"), 42);
    EXPECT_EQ(ML::UTF16StringToInt(u"-2147483648"), -2147483647 - 1);
    EXPECT_EQ(ML::UTF16StringToInt(u"2147483648"), 0);
    EXPECT_EQ(ML::UTF16StringToInt(u"99999999999999999999"), 0);
    EXPECT_EQ(ML::UTF16StringToInt(u""), 0);
    EXPECT_EQ(ML::UTF16StringToInt(u"-"), 0);
    EXPECT_EQ(ML::IntToUTF16String(-12), u"-12");
}

using NumberedStillsFolderTest = StillsFolderTest;

// GoogleTest refuses TEST and TEST_F in one suite, so the tests with files run under the alias as
// a suite of their own.
TEST_F(NumberedStillsFolderTest, CountsTheRunThatStartsAtThePath)
{
    WriteAll({"img_006.jpg", "img_007.jpg", "img_008.jpg", "img_009.jpg", "img_010.jpg", "img_011.jpg", "img_013.jpg",
              "cover.jpg"});
    // Counting begins at the given file and ends at the first gap: 007 to 011 make 5, while 006
    // lies before the start and 013 behind the missing 012.
    EXPECT_EQ(NumberedStills::CountNumberedStillsFrames(Path("img_007.jpg")), 5);
    EXPECT_EQ(NumberedStills::CountNumberedStillsFrames(Path("img_013.jpg")), 1);
    EXPECT_EQ(NumberedStills::CountNumberedStillsFrames(Path("img_012.jpg")), 0);
    // The file itself counts, and the next name would be cover1.jpg, which does not exist.
    EXPECT_EQ(NumberedStills::CountNumberedStillsFrames(Path("cover.jpg")), 1);
}

TEST_F(NumberedStillsFolderTest, CountsOnlyTheFilesOfItsOwnFolder)
{
    // A numbered folder beside the stills, and a file name without extension in a folder with a dot: the count
    // steps the file's number, never the folder's.
    WriteAll({"take.1/shot_1", "take.1/shot_2", "take.2/shot_1", "take.2/shot_2", "take.2/shot_3"});
    EXPECT_EQ(NumberedStills::CountNumberedStillsFrames(Path("take.1/shot_1")), 2);
    // A number beyond 32 bits is followed by the next number, not by the step counted from zero.
    WriteAll({"big/f99999999999.png", "big/f00000000001.png"});
    // The next name is f100000000000.png, which does not exist. Counting from zero would reach
    // f00000000001.png and give more than 1.
    EXPECT_EQ(NumberedStills::CountNumberedStillsFrames(Path("big/f99999999999.png")), 1);
}
} // namespace
