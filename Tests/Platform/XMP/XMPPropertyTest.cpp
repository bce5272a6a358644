// Reading and writing nodes through paths: forms, typed values, language alternatives, namespaces and handles.
#include "XMP/XMP.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

namespace
{
// Gives the ID of the XMP_Error that the operation throws, or -1 if it returns normally, so the
// tests compare with -1 to ask for success. An exception of another type is not caught here and
// fails the running test.
XMP_Int32 ErrorOf(const std::function<void()>& inOperation)
{
    try
    {
        inOperation();
    }
    catch (const XMP_Error& error)
    {
        return error.GetID();
    }
    return -1;
}

// Builds an ordered array of two structures. Each append adds an empty structure item first, so
// that the set after it has an item to put its field in.
TEST(XMPPropertyTest, PathsReachFieldsItemsAndTheLastItem)
{
    SXMPMeta xmp;
    xmp.AppendArrayItem(kXMP_NS_XMP_MM, "History", kXMP_PropArrayIsOrdered, "", kXMP_PropValueIsStruct);
    xmp.SetProperty(kXMP_NS_XMP_MM, "History[1]/stEvt:action", "created");
    xmp.AppendArrayItem(kXMP_NS_XMP_MM, "History", kXMP_PropArrayIsOrdered, "", kXMP_PropValueIsStruct);
    // last() is worked out when the path is used: two items exist by now, so it names item 2,
    // which is read back below as History[2].
    xmp.SetProperty(kXMP_NS_XMP_MM, "History[last()]/stEvt:instanceID", "second");

    std::string value;
    // The first step may carry the schema's own prefix or leave it out; both spellings reach the
    // same node.
    EXPECT_TRUE(xmp.GetProperty(kXMP_NS_XMP_MM, "xmpMM:History[1]/stEvt:action", &value, nullptr));
    EXPECT_EQ(value, "created");
    EXPECT_TRUE(xmp.GetProperty(kXMP_NS_XMP_MM, "History[2]/stEvt:instanceID", &value, nullptr));
    EXPECT_EQ(value, "second");
    // Two ways to be missing: an item past the end of the array, and a field that an existing item
    // lacks. Both answer false rather than throw.
    EXPECT_FALSE(xmp.DoesPropertyExist(kXMP_NS_XMP_MM, "History[3]"));
    EXPECT_FALSE(xmp.DoesPropertyExist(kXMP_NS_XMP_MM, "History[1]/stEvt:when"));
    EXPECT_EQ(xmp.CountArrayItems(kXMP_NS_XMP_MM, "History"), 2);
}

// Only the field is ever set, never videoFrameSize itself, so the structure bit on the parent
// shows that the set created it with the right form.
TEST(XMPPropertyTest, ASetMakesTheStructuresOnItsWay)
{
    SXMPMeta xmp;
    std::string path;
    SXMPUtils::ComposeStructFieldPath(kXMP_NS_DM, "videoFrameSize", kXMP_NS_XMP_Dimensions, "w", &path);
    // The composed path gives the field its namespace's registered prefix and leaves the first
    // step as it was passed in.
    EXPECT_EQ(path, "videoFrameSize/stDim:w");
    xmp.SetProperty(kXMP_NS_DM, path, "1920");

    XMP_OptionBits form = 0;
    ASSERT_TRUE(xmp.GetProperty(kXMP_NS_DM, "videoFrameSize", nullptr, &form));
    EXPECT_TRUE(form & kXMP_PropValueIsStruct);
}

// All the cases work on one object. A set that created part of its path before it threw would
// therefore leave a node behind for the checks after the loop to find.
TEST(XMPPropertyTest, FailedSetsChangeNothing)
{
    SXMPMeta xmp;
    // An empty array and a simple value give the cases below an existing node of each form to
    // collide with.
    xmp.SetProperty(kXMP_NS_DC, "subject", "", kXMP_PropValueIsArray);
    xmp.SetProperty(kXMP_NS_DM, "tapeName", "Reel 1");

    // The operations capture xmp by reference and run only in the loop; mFault names the failing
    // row in the test's output.
    struct Case
    {
        const char* mFault;
        std::function<void()> mOperation;
        XMP_Int32 mExpectedID;
    };
    // An index never appends: subject has no items, so subject[1] is already past the end. Path
    // errors differ by cause: an unknown prefix gives kXMPErr_BadSchema, whereas a bad index, a
    // bad name or a node of the wrong form gives kXMPErr_BadXPath.
    const Case cases[] = {
        {"a missing array item", [&] { xmp.SetProperty(kXMP_NS_XMP_MM, "History[last()]/stEvt:action", "x"); },
         kXMPErr_BadXPath},
        {"an item past the end", [&] { xmp.SetProperty(kXMP_NS_DC, "subject[1]", "x"); }, kXMPErr_BadXPath},
        {"a field below a simple value", [&] { xmp.SetProperty(kXMP_NS_DM, "tapeName/stDim:w", "1"); },
         kXMPErr_BadXPath},
        {"a simple value over an array", [&] { xmp.SetProperty(kXMP_NS_DC, "subject", "x"); }, kXMPErr_BadXPath},
        {"an unregistered prefix", [&] { xmp.SetProperty(kXMP_NS_DM, "tapeName/nope:x", "1"); }, kXMPErr_BadSchema},
        {"a step without a prefix", [&] { xmp.SetProperty(kXMP_NS_DM, "frame/w", "1"); }, kXMPErr_BadXPath},
        {"a malformed index", [&] { xmp.SetProperty(kXMP_NS_DC, "subject[0]", "1"); }, kXMPErr_BadXPath},
        {"a name that XML cannot carry", [&] { xmp.SetProperty(kXMP_NS_DM, "tape name", "1"); }, kXMPErr_BadXPath},
        {"invalid UTF-8", [&] { xmp.SetProperty(kXMP_NS_DM, "tapeName", "\xFF"); }, kXMPErr_BadUnicode},
        {"a value for a structure", [&] { xmp.SetProperty(kXMP_NS_DM, "x", "v", kXMP_PropValueIsStruct); },
         kXMPErr_BadParam},
        {"unsupported options", [&] { xmp.SetProperty(kXMP_NS_DM, "x", "v", 0x1); }, kXMPErr_BadOptions},
    };
    for (const Case& operation : cases)
        EXPECT_EQ(ErrorOf(operation.mOperation), operation.mExpectedID) << operation.mFault;

    // These nodes would exist if a set had made the first steps of its path before it refused a
    // later one: frame/w, for instance, fails only at its second step.
    EXPECT_FALSE(xmp.DoesPropertyExist(kXMP_NS_XMP_MM, "History"));
    EXPECT_FALSE(xmp.DoesPropertyExist(kXMP_NS_DM, "frame"));
    EXPECT_FALSE(xmp.DoesPropertyExist(kXMP_NS_DM, "x"));
    EXPECT_EQ(xmp.CountArrayItems(kXMP_NS_DC, "subject"), 0);
    // Three cases aim at tapeName or below it: a field, an unregistered prefix and invalid UTF-8.
    // The old value has to outlast them all.
    std::string tape;
    xmp.GetProperty(kXMP_NS_DM, "tapeName", &tape, nullptr);
    EXPECT_EQ(tape, "Reel 1");
}

// The same typed set is tried twice on a structure, first without and then with
// kXMP_DeleteExisting, so that the option alone accounts for the different result.
TEST(XMPPropertyTest, DeleteExistingReplacesANodeOfAnyForm)
{
    SXMPMeta xmp;
    xmp.SetStructField(kXMP_NS_DM, "videoFrameRate", kXMP_NS_XMP_Dimensions, "w", "odd");
    EXPECT_EQ(ErrorOf([&] { xmp.SetProperty_Float(kXMP_NS_DM, "videoFrameRate", 25.0); }), kXMPErr_BadXPath);

    xmp.SetProperty_Float(kXMP_NS_DM, "videoFrameRate", 29.97002997002997, kXMP_DeleteExisting);
    double rate = 0;
    XMP_OptionBits form = 0;
    ASSERT_TRUE(xmp.GetProperty_Float(kXMP_NS_DM, "videoFrameRate", &rate, &form));
    // Compared exactly, not nearly: the value is kept as text, so that text must hold enough
    // digits to give back the same double. A shortened 29.97 would fail here.
    EXPECT_EQ(rate, 29.97002997002997);
    EXPECT_EQ(form & kXMP_PropValueIsStruct, 0u);
}

// Stores each text as a plain string and reads it in three ways. A read that cannot take the text
// must throw kXMPErr_BadValue; the mIs... columns say which reads succeed, and the value columns
// count only for those.
TEST(XMPPropertyTest, TypedValuesReadTheirTextsAndRefuseOthers)
{
    SXMPMeta xmp;
    // The fields follow the table's columns, a text and then what each typed read makes of it.
    struct Case // NOLINT(clang-analyzer-optin.performance.Padding)
    {
        const char* mText;
        bool mIsBool;
        bool mBool;
        bool mIsInt;
        std::int64_t mInt;
        bool mIsFloat;
        double mFloat;
    };
    // "1" is readable as all three types, but "-42" is no boolean. "25.5" and "1e3" are refused as
    // integers rather than cut short. 9007199254740993 is 2^53 + 1: it fits 64 bits exactly, while
    // the nearest double is 9007199254740992.
    const Case cases[] = {
        {"True", true, true, false, 0, false, 0},
        {"false", true, false, false, 0, false, 0},
        {"1", true, true, true, 1, true, 1.0},
        {"-42", false, false, true, -42, true, -42.0},
        {" 48000 ", false, false, true, 48000, true, 48000.0},
        {"9007199254740993", false, false, true, 9007199254740993, true, 9007199254740992.0},
        {"25.5", false, false, false, 0, true, 25.5},
        {"1e3", false, false, false, 0, true, 1000.0},
        {"48k", false, false, false, 0, false, 0},
        {"", false, false, false, 0, false, 0},
        {"+-1", false, false, false, 0, false, 0},
        {"nan", false, false, false, 0, false, 0},
        {"yes", false, false, false, 0, false, 0},
    };
    for (const Case& text : cases)
    {
        xmp.SetProperty(kXMP_NS_DM, "value", text.mText);
        // Fresh outputs for each row, so that a refused read can be seen to leave them alone.
        bool asBool = false;
        std::int64_t asInt = 0;
        double asFloat = 0;
        EXPECT_EQ(ErrorOf([&] { xmp.GetProperty_Bool(kXMP_NS_DM, "value", &asBool, nullptr); }),
                  text.mIsBool ? -1 : kXMPErr_BadValue)
            << text.mText;
        EXPECT_EQ(ErrorOf([&] { xmp.GetProperty_Int64(kXMP_NS_DM, "value", &asInt, nullptr); }),
                  text.mIsInt ? -1 : kXMPErr_BadValue)
            << text.mText;
        EXPECT_EQ(ErrorOf([&] { xmp.GetProperty_Float(kXMP_NS_DM, "value", &asFloat, nullptr); }),
                  text.mIsFloat ? -1 : kXMPErr_BadValue)
            << text.mText;
        // After a refused read the output must still hold its starting value: for "48k" that is
        // false, 0 and 0.0, with no partly read 48.
        EXPECT_EQ(asBool, text.mIsBool && text.mBool) << text.mText;
        EXPECT_EQ(asInt, text.mIsInt ? text.mInt : 0) << text.mText;
        EXPECT_EQ(asFloat, text.mIsFloat ? text.mFloat : 0.0) << text.mText;
    }

    // This is 2^32, too large for the 32-bit read, which must refuse it rather than wrap to 0. The
    // text is checked even though no output is asked for.
    xmp.SetProperty(kXMP_NS_DM, "value", "4294967296");
    EXPECT_EQ(ErrorOf([&] { xmp.GetProperty_Int(kXMP_NS_DM, "value", nullptr, nullptr); }), kXMPErr_BadValue);
    xmp.SetProperty_Int64(kXMP_NS_DM, "value", 4294967296);
    std::string text;
    xmp.GetProperty(kXMP_NS_DM, "value", &text, nullptr);
    EXPECT_EQ(text, "4294967296");
    // An absent property is no error for a typed read, unlike a text that cannot be converted:
    // nothing is thrown.
    EXPECT_EQ(ErrorOf([&] { xmp.GetProperty_Int(kXMP_NS_DM, "absent", nullptr, nullptr); }), -1);
    EXPECT_EQ(ErrorOf([&] { xmp.SetProperty_Float(kXMP_NS_DM, "value", std::numeric_limits<double>::infinity()); }),
              kXMPErr_BadParam);
}

// A structure has no text of its own. The plain read succeeds with an empty string, while the
// numeric read throws kXMPErr_BadXPath, not kXMPErr_BadValue, because the form of the node is
// wrong and not its text.
TEST(XMPPropertyTest, ACompositeReadsAsAnEmptyValueButNotAsANumber)
{
    SXMPMeta xmp;
    xmp.SetStructField(kXMP_NS_DM, "startTimecode", kXMP_NS_DM, "timeValue", "00:00:01:00");
    // Starts with a text, so that a read which left the output alone would not pass for one that
    // empties it.
    std::string value = "untouched";
    XMP_OptionBits form = 0;
    ASSERT_TRUE(xmp.GetProperty(kXMP_NS_DM, "startTimecode", &value, &form));
    EXPECT_EQ(value, "");
    EXPECT_TRUE(form & kXMP_PropValueIsStruct);
    EXPECT_EQ(ErrorOf([&] { xmp.GetProperty_Int(kXMP_NS_DM, "startTimecode", nullptr, nullptr); }), kXMPErr_BadXPath);
}

// The language is the item's only qualifier, so deleting it must clear both the language bit and
// the general qualifier bit, while the item itself stays.
TEST(XMPPropertyTest, DeleteRemovesANodeAndItsQualifierBits)
{
    SXMPMeta xmp;
    xmp.SetLocalizedText(kXMP_NS_DC, "title", "", "x-default", "Harbour");
    xmp.DeleteProperty(kXMP_NS_DC, "title[1]/?xml:lang");
    XMP_OptionBits options = 0;
    ASSERT_TRUE(xmp.GetProperty(kXMP_NS_DC, "title[1]", nullptr, &options));
    EXPECT_EQ(options & (kXMP_PropHasLang | kXMP_PropHasQualifiers), 0u);

    xmp.DeleteProperty(kXMP_NS_DC, "title");
    EXPECT_FALSE(xmp.DoesPropertyExist(kXMP_NS_DC, "title"));
    // The title is already gone here: deleting an absent node does nothing and does not throw.
    EXPECT_NO_THROW(xmp.DeleteProperty(kXMP_NS_DC, "title"));
}

// The default and the British item hold the same text, so only the returned language tells which
// of the two was chosen.
TEST(XMPPropertyTest, LocalizedTextChoosesTheBestLanguage)
{
    SXMPMeta xmp;
    xmp.SetLocalizedText(kXMP_NS_DC, "title", "", "x-default", "Harbour");
    xmp.SetLocalizedText(kXMP_NS_DC, "title", "en", "en-GB", "Harbour");
    xmp.SetLocalizedText(kXMP_NS_DC, "title", "de", "de-DE", "Hafen");
    ASSERT_EQ(xmp.CountArrayItems(kXMP_NS_DC, "title"), 3);

    struct Case
    {
        const char* mGeneric;
        const char* mSpecific;
        const char* mExpectedLanguage;
        const char* mExpectedText;
    };
    // The expected languages are in lower case although the items were set as "en-GB" and "de-DE":
    // SetLocalizedText stores the tag that way, and x-default is unaffected.
    const Case cases[] = {
        {"de", "de-DE", "de-de", "Hafen"},       // exact, case aside
        {"de", "de-AT", "de-de", "Hafen"},       // first of the generic language
        {"", "EN-gb", "en-gb", "Harbour"},       // case does not matter
        {"fr", "fr-FR", "x-default", "Harbour"}, // fallback
        {"", "x-default", "x-default", "Harbour"},
    };
    for (const Case& query : cases)
    {
        std::string language;
        std::string text;
        ASSERT_TRUE(
            xmp.GetLocalizedText(kXMP_NS_DC, "title", query.mGeneric, query.mSpecific, &language, &text, nullptr))
            << query.mSpecific;
        EXPECT_EQ(language, query.mExpectedLanguage) << query.mSpecific;
        EXPECT_EQ(text, query.mExpectedText) << query.mSpecific;
    }
}

// The order of the three sets matters, as each starts from what the last one left. The default
// equals the British text when that changes from "Pier" to "Jetty", so it changes too; "Steg" is a
// new item and leaves it alone.
TEST(XMPPropertyTest, SettingALanguageKeepsTheDefaultInStep)
{
    SXMPMeta xmp;
    // A first text makes the default as well.
    xmp.SetLocalizedText(kXMP_NS_DC, "description", "", "en-GB", "Pier");
    std::string text;
    xmp.GetLocalizedText(kXMP_NS_DC, "description", "", "x-default", nullptr, &text, nullptr);
    EXPECT_EQ(text, "Pier");

    // The default follows the item whose text it held ...
    xmp.SetLocalizedText(kXMP_NS_DC, "description", "", "en-GB", "Jetty");
    xmp.GetLocalizedText(kXMP_NS_DC, "description", "", "x-default", nullptr, &text, nullptr);
    EXPECT_EQ(text, "Jetty");

    // ... but not another language's.
    xmp.SetLocalizedText(kXMP_NS_DC, "description", "", "de", "Steg");
    xmp.GetLocalizedText(kXMP_NS_DC, "description", "", "x-default", nullptr, &text, nullptr);
    EXPECT_EQ(text, "Jetty");
    // The three items are the default, made unasked by the first set, the British text, which was
    // replaced and not added again, and the German one.
    EXPECT_EQ(xmp.CountArrayItems(kXMP_NS_DC, "description"), 3);
}

// An existing simple value is neither turned into a language alternative nor reported as merely
// missing: both calls throw.
TEST(XMPPropertyTest, LocalizedTextRefusesANodeThatIsNoAlternative)
{
    SXMPMeta xmp;
    xmp.SetProperty(kXMP_NS_DC, "title", "plain");
    EXPECT_EQ(ErrorOf([&] { xmp.SetLocalizedText(kXMP_NS_DC, "title", "", "x-default", "x"); }), kXMPErr_BadXPath);
    EXPECT_EQ(ErrorOf([&] { xmp.GetLocalizedText(kXMP_NS_DC, "title", "", "x-default", nullptr, nullptr, nullptr); }),
              kXMPErr_BadXPath);
}

// Registration is static and belongs to no object. It returns true only when the namespace ends up
// with the suggested prefix; the output gives the prefix actually in force, without the colon that
// a suggestion may end in.
TEST(XMPPropertyTest, RegisteringANamespaceKeepsEveryPrefixUnique)
{
    std::string prefix;
    EXPECT_TRUE(SXMPMeta::RegisterNamespace("http://example.com/ns/reel/", "reel:", &prefix));
    EXPECT_EQ(prefix, "reel");
    // The same URI again keeps its prefix; another URI cannot take it.
    EXPECT_FALSE(SXMPMeta::RegisterNamespace("http://example.com/ns/reel/", "spool", &prefix));
    EXPECT_EQ(prefix, "reel");
    EXPECT_FALSE(SXMPMeta::RegisterNamespace("http://example.com/ns/other-reel/", "reel", &prefix));
    // Which prefix is made up instead is left open; it only has to differ from the one already
    // taken.
    EXPECT_NE(prefix, "reel");
    EXPECT_FALSE(SXMPMeta::RegisterNamespace(kXMP_NS_DM, "dm", &prefix));
    EXPECT_EQ(prefix, "xmpDM");

    // Refused in turn are an empty URI, a prefix that starts with a digit and so is no XML name,
    // and an empty prefix.
    EXPECT_EQ(ErrorOf([] { SXMPMeta::RegisterNamespace("", "x1", nullptr); }), kXMPErr_BadParam);
    EXPECT_EQ(ErrorOf([] { SXMPMeta::RegisterNamespace("http://example.com/a/", "1bad", nullptr); }), kXMPErr_BadParam);
    EXPECT_EQ(ErrorOf([] { SXMPMeta::RegisterNamespace("http://example.com/a/", "", nullptr); }), kXMPErr_BadParam);

    // A registered prefix serves in paths at once.
    SXMPMeta xmp;
    xmp.SetProperty(kXMP_NS_DM, "tapeName/?reel:side", "A");
    EXPECT_TRUE(xmp.DoesPropertyExist(kXMP_NS_DM, "tapeName/?reel:side"));
}

// The handles are all made before the set, while the tree is empty. The change made through copy
// must then appear in each handle that shares the tree and stay out of the clone, which has its
// own.
TEST(XMPPropertyTest, CopiesShareATreeAndClonesDoNot)
{
    SXMPMeta original;
    SXMPMeta copy = original;
    SXMPMeta clone = original.Clone();
    SXMPMeta fromRef(original.GetInternalRef());
    copy.SetProperty(kXMP_NS_DC, "format", "video/mp4");

    EXPECT_TRUE(original.DoesPropertyExist(kXMP_NS_DC, "format"));
    EXPECT_TRUE(fromRef.DoesPropertyExist(kXMP_NS_DC, "format"));
    EXPECT_FALSE(clone.DoesPropertyExist(kXMP_NS_DC, "format"));
    EXPECT_EQ(fromRef.GetInternalRef(), original.GetInternalRef());
    // A null reference names no tree to share, so the constructor throws instead of making an
    // empty object.
    EXPECT_EQ(ErrorOf([] { SXMPMeta(XMPMetaRef{}); }), kXMPErr_BadParam);
}

// The inner block destroys maker, the first handle. The survivor takes its share inside the block,
// while maker still holds the tree, and from then on keeps the tree alive by itself.
TEST(XMPPropertyTest, ATreeOutlivesTheHandleThatMadeIt)
{
    XMPMetaRef ref = nullptr;
    SXMPMeta survivor;
    {
        SXMPMeta maker;
        maker.SetProperty(kXMP_NS_DC, "format", "video/mp4");
        ref = maker.GetInternalRef();
        survivor = SXMPMeta(ref);
    }
    std::string format;
    EXPECT_TRUE(survivor.GetProperty(kXMP_NS_DC, "format", &format, nullptr));
    EXPECT_EQ(format, "video/mp4");
}
} // namespace
