/*
 * Looks up texts of the form key=default in the shared Localizer, with and without a translation,
 * and fills their numbered placeholders with values. Translations stay in that one instance until
 * they are cleared, which the fixture does after each test.
 */
#include "Core/Localizer.h"

#include <gtest/gtest.h>

using noxcore::config::FillPlaceholder;
using noxcore::config::Localize;
using noxcore::config::Localizer;

namespace
{
// The part before the first "=" is the key under which a translation is set; the rest is the
// default text.
constexpr const char* kFilePath = "$$$/Stratum/MediaLayer/Importer/AnlyFilePath=File Path: ^0";
constexpr const char* kSourceAudio =
    "$$$/Stratum/MediaLayer/Importer/SourceAudioFormat_AudioRate-SampleType-ChannelType=Source Audio Format: ^0 Hz - "
    "^1 - ^2";

class LocalizerTest : public ::testing::Test
{
protected:
    void TearDown() override { Localizer::Get().ClearTranslations(); }
};

TEST_F(LocalizerTest, GivesTheDefaultTextWithoutATranslation)
{
    EXPECT_EQ(Localizer::Get().Lookup(kFilePath), u"File Path: ^0");
    // "=" inside the default text belongs to the text.
    EXPECT_EQ(Localizer::Get().Lookup("$$$/A/B=x=y"), u"x=y");
}

TEST_F(LocalizerTest, GivesTheTranslationOfTheKey)
{
    Localizer::Get().SetTranslation("$$$/Stratum/MediaLayer/Importer/AnlyFilePath", u"Dateipfad: ^0");
    EXPECT_EQ(Localizer::Get().Lookup(kFilePath), u"Dateipfad: ^0");
    // The UTF-16 form of the same string finds the translation that was set under a narrow key.
    EXPECT_EQ(Localizer::Get().Lookup(u"$$$/Stratum/MediaLayer/Importer/AnlyFilePath=File Path: ^0"), u"Dateipfad: ^0");
}

TEST_F(LocalizerTest, FillsEachPlaceholderOnceInOrder)
{
    EXPECT_EQ(Localize(kSourceAudio, {u"48000", u"16 bit", u"Stereo"}),
              u"Source Audio Format: 48000 Hz - 16 bit - Stereo");
    // One call fills only the first match, so the second ^0 remains.
    UTF16String text = u"^0 and ^0";
    FillPlaceholder(text, 0, u"x");
    EXPECT_EQ(text, u"x and ^0");
}

TEST_F(LocalizerTest, AppendsAValueWhoseTranslationLostThePlaceholder)
{
    // With no ^0 to replace, the value goes to the end: "Path: " becomes "Path: /media/a.mov", and
    // the value is not lost.
    Localizer::Get().SetTranslation("$$$/Stratum/MediaLayer/Importer/AnlyFilePath", u"Path: ");
    EXPECT_EQ(Localize(kFilePath, {u"/media/a.mov"}), u"Path: /media/a.mov");
}
} // namespace
