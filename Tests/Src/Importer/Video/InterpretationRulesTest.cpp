/*
 * Tests how a rules text file turns a picture size into a whole-number aspect ratio. The fixture
 * registers a plugins folder, a test writes the rules text below it, and Lookup then builds a new
 * rules object for its one question, so text and registration have to be in place before the call.
 * A hit comes back as a Ratio and a miss as an empty optional, which lets EXPECT_EQ compare both
 * alike.
 */
#include "ML/Inc/Importer/InterpretationRules.h"

#include "Foundation/DirectoryRegistry.h"
#include "StillsFolder.h"

#include <optional>

namespace
{
struct Ratio
{
    unsigned int numerator = 0;
    unsigned int denominator = 0;
    // Compares the two numbers and not their quotient, so 10/11 and 20/22 differ and the tests pin
    // the exact scaling.
    bool operator==(const Ratio&) const = default;
};

// GoogleTest finds this operator through the namespace of Ratio; without it a mismatch would print
// as raw bytes.
std::ostream& operator<<(std::ostream& ioStream, const Ratio& inRatio)
{
    return ioStream << inRatio.numerator << "/" << inRatio.denominator;
}

class InterpretationRulesTest : public StillsFolderTest
{
protected:
    void SetUp() override
    {
        StillsFolderTest::SetUp();
        ZEP::DirectoryRegistry::RegisterDirectory(ZEP::kDirectoryPluginsLocalized, Path("plugins"));
    }
    void TearDown() override
    {
        // The registry is reached through static calls, not through the fixture, so the entry of
        // SetUp is replaced here before the base class tears down.
        ZEP::DirectoryRegistry::RegisterDirectory(ZEP::kDirectoryPluginsLocalized, u"");
        StillsFolderTest::TearDown();
    }

    void WriteRules(const std::string& inText) const { Write("plugins/Interpretation Rules.txt", inText); }

    /// The ratio that a fresh rules object gives the size; nothing when no rule matches.
    static std::optional<Ratio> Lookup(int inWidth, int inHeight)
    {
        // A rule may itself give 1/1, so the returned bool, not the numbers, tells a hit from a
        // miss.
        Ratio ratio{1, 1};
        if (!ML::InterpretationRules().LookupAspect(inWidth, inHeight, ratio.numerator, ratio.denominator))
        {
            EXPECT_EQ(ratio, (Ratio{1, 1})) << "a miss must leave the preset";
            return std::nullopt;
        }
        return ratio;
    }
};

TEST_F(InterpretationRulesTest, EachLineBecomesARuleWithAWholeNumberRatio)
{
    // Whole numbers stay as written while they fit; fractions are scaled up towards 65535. For
    // 0.9, 65535 × 0.9 = 58981.5 is cut to 58981, and 58981 / 0.9 = 65534.4 to 65534. Quotients
    // from 1/10 to 10 make a rule, both ends included.
    const struct
    {
        const char* line = nullptr;
        std::optional<Ratio> ratio;
    } cases[] = {
        {"720, 480 = 0.9/1/\"D1/DV NTSC\"", Ratio{58981, 65534}},
        {"720, 480= 0.9/1/\"equals sign behind the height\"", Ratio{58981, 65534}},
        {"720,480 =0.9/1/\"no blanks\"", Ratio{58981, 65534}},
        {"720, 480 = 10/11/\"whole\"", Ratio{10, 11}},
        {"720, 480 = 100000/90000/\"halved\"", Ratio{50000, 45000}},
        {"720, 480 = 1.5/1/\"wide\"", Ratio{65535, 43690}},
        {"720, 480 = 0.1/1/\"narrowest\"", Ratio{6553, 65530}},
        {"720, 480 = 0.5/0.5/\"square\"", Ratio{1, 1}},
        {"720, 480 = 1/0/\"zero denominator\"", Ratio{1, 1}},
        {"720, 480 = 10/1/\"widest\"", Ratio{10, 1}},
        {"720, 480 = 1/10/\"narrow\"", Ratio{1, 10}},
        // 65535 / 1.2 = 54612.5 and 54612 × 1.2 = 65534.4, both cut to whole numbers.
        {"720, 480 = 1.2e0/1/\"exponent\"", Ratio{65534, 54612}},
        {"720, 480 widescreen 16:9 = 1.2/1/\"text before the equals sign\"", Ratio{65534, 54612}},
        {"720, 480 = 1.2/1", Ratio{65534, 54612}}, // no name
        {"720, 480 = 11/1/\"too wide\"", std::nullopt},
        {"720, 480 = 1/11/\"too narrow\"", std::nullopt},
        {"720, 480 = 0/1/\"zero\"", std::nullopt},
        {"720, 480 = -1/1/\"negative\"", std::nullopt},
        {"720, 480 = 1/-1/\"negative denominator\"", std::nullopt},
        {"720, 480 = 1/", std::nullopt},
        {"720 480 = 1/1/\"no comma\"", std::nullopt},
        {"720, 480 = 0,9/1/\"decimal comma\"", std::nullopt},
        // Numbers that are not finite or do not fit.
        {"720, 480 = inf/1/\"x\"", std::nullopt},
        {"720, 480 = nan/1/\"x\"", std::nullopt},
        {"720, 480 = 1e999/1e999/\"x\"", std::nullopt},
        {"720, 480 = 5000000000/5000000000/\"x\"", std::nullopt},
        {"720, 480 = 0x10/0x10/\"x\"", std::nullopt},
        {"# 720, 480 = 1.2/1/\"comment\"", std::nullopt},
    };
    for (const auto& entry : cases)
    {
        WriteRules(std::string(entry.line) + "\n");
        EXPECT_EQ(Lookup(720, 480), entry.ratio) << entry.line;
    }
}

TEST_F(InterpretationRulesTest, SizesOutsideTheirTypeMakeNoRule)
{
    // Cut to 32 bits, 4294967296 would become 0 and 2147483648 would become -2147483648. The first
    // two lookups ask for just those sizes, so a reader that wraps would be caught.
    WriteRules("4294967296, 480 = 1.2/1/\"x\"\n"
               "720, 2147483648 = 1.2/1/\"x\"\n"
               "-720, 0 = 1.2/1/\"kept as written\"\n");
    EXPECT_EQ(Lookup(0, 480), std::nullopt);
    EXPECT_EQ(Lookup(720, -2147483647 - 1), std::nullopt);
    EXPECT_EQ(Lookup(-720, 0), (Ratio{65534, 54612}));
}

TEST_F(InterpretationRulesTest, LinesEndAtCarriageReturnsFirst)
{
    // Once the text holds a carriage return, that character ends the lines, and the line feed left
    // at the start of the next one is skipped like a blank.
    WriteRules("# rules\r\n"
               "   \t720, 480 = 0.9/1/\"indented\"\r\n"
               "\r\n"
               "720, 576 = 1.0926/1/\"first\"\r"
               "720, 576 = 1.5/1/\"second\"\r"
               "x\r"
               "1920, 1080 = 1/1/\"last, no line end\"");
    EXPECT_EQ(Lookup(720, 480), (Ratio{58981, 65534}));
    EXPECT_EQ(Lookup(720, 576), (Ratio{65534, 59980})); // the first rule of a size wins
    EXPECT_EQ(Lookup(1920, 1080), (Ratio{1, 1}));
    EXPECT_EQ(Lookup(640, 480), std::nullopt);

    // Line feeds alone, but a carriage return further on: all up to it is one line, and only its beginning reads.
    WriteRules("720, 480 = 0.9/1/\"one\"\n1280, 720 = 1.5/1/\"two\"\n640, 480 = 1.5/1/\"three\"\r");
    EXPECT_EQ(Lookup(720, 480), (Ratio{58981, 65534}));
    EXPECT_EQ(Lookup(1280, 720), std::nullopt);

    // The same line feeds without any carriage return do separate the rules, so the second size is
    // found now.
    WriteRules("720, 480 = 0.9/1/\"one\"\n1280, 720 = 1.5/1/\"two\"\n");
    EXPECT_EQ(Lookup(1280, 720), (Ratio{65535, 43690}));
}

TEST_F(InterpretationRulesTest, TheTextEndsAtItsFirstNul)
{
    // The NUL is added as a single char because a string literal holding it would be cut there
    // when converted to std::string.
    WriteRules(std::string("720, 480 = 0.9/1/\"one\"\n") + '\0' + "1280, 720 = 1.5/1/\"two\"\n");
    EXPECT_EQ(Lookup(720, 480), (Ratio{58981, 65534}));
    EXPECT_EQ(Lookup(1280, 720), std::nullopt);
}

TEST_F(InterpretationRulesTest, AMissingOrEmptyFileGivesNoRules)
{
    // No rules text has been written yet at this point, so this lookup covers the missing file.
    EXPECT_EQ(Lookup(720, 480), std::nullopt);
    WriteRules("");
    EXPECT_EQ(Lookup(720, 480), std::nullopt);
    ZEP::DirectoryRegistry::RegisterDirectory(ZEP::kDirectoryPluginsLocalized, Path("nowhere"));
    EXPECT_EQ(Lookup(720, 480), std::nullopt);
}
} // namespace
