// What the file importer adds to a file's information: field order and alpha from the plug-in's metadata items,
// the pixel aspect ratio of the interpretation rules, and the deferred importer of the same file.
#include "FileImporterTestSupport.h"

#include "Foundation/DirectoryRegistry.h"
#include "ML/Inc/Importer/InterpretationRules.h"

namespace
{
using namespace FileImporterTests;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kAlphaItem = 0x414C4641;       // 'ALFA'
constexpr std::uint32_t kFieldOrderItem = 0x4669656C;  // 'Fiel'
constexpr std::uint32_t kFieldLayoutItem = 0x4649454C; // 'FIEL'
constexpr std::uint32_t kProgressiveItem = 0x4D727678; // 'Mrvx'

/// An item of inSize bytes, zero but for the little-endian 32-bit values given by offset.
Bytes Item(std::size_t inSize, std::initializer_list<std::pair<std::size_t, std::uint32_t>> inValues = {})
{
    // Values are written byte by byte, so an offset needs no alignment, and bytes past the end are
    // dropped. Item(5, {{2, 1}}) sets byte 2 to 1 and bytes 3 and 4 to 0 and loses the fourth;
    // Item(10, {{8, 2u << 8}}) sets byte 8 to 0 and byte 9 to 2.
    Bytes bytes(inSize, 0);
    for (const auto& [offset, value] : inValues)
        for (std::size_t index = 0; index < 4 && offset + index < inSize; ++index)
            bytes[offset + index] = static_cast<std::uint8_t>(value >> (8 * index));
    return bytes;
}

class FileImporterReadsTest : public FileImporterTest
{
protected:
    /// An opened importer whose plug-in keeps exactly these metadata items (none: it keeps no items at all).
    ZEP::InterfaceRef<ML::FileImporter> OpenWithItems(const std::vector<std::pair<std::uint32_t, Bytes>>& inItems)
    {
        // Drops the items of the previous call. The description is not scripted again, since
        // mModule learnt the file types in SetUp.
        Plugin().Reset();
        ScriptOpenableFile(Plugin());
        for (const auto& [kind, bytes] : inItems)
            Plugin().SetMetaDataItem(kind, bytes);
        // Each open gets a file name of its own. The content state is the same for all of them, so
        // under a repeated name the importer could be restored from the record of an earlier case.
        const Opened opened = Open(AddFile("items-" + std::to_string(++mFileNumber) + ".tst"));
        EXPECT_GE(opened.mResult, 0);
        return opened.mImporter;
    }

    int mFileNumber = 0;
};

TEST_F(FileImporterReadsTest, TheFieldOrderIsTheFirstFieldItemThatThePluginHas)
{
    // One set of items and the field type they must lead to; mUncertain is expected only where no
    // usable item decides.
    struct Case
    {
        const char* mWhat;
        std::vector<std::pair<std::uint32_t, Bytes>> mItems;
        noxmediatypes::FieldType mFieldType;
        bool mUncertain;
    };
    // A field order item needs 6 bytes and has its value at offset 2: 0 is progressive, 1 upper
    // first, 7 lower first. A layout item needs 18 bytes: 2 at offset 6 means progressive, while
    // with 1 there the value at offset 10 decides, 0 for upper first and 1 or 9 for lower first.
    // With both items present, order 0 wins over a layout that alone would give lower first.
    const Case cases[] = {
        {"a plug-in without items", {}, noxmediatypes::kFieldType_Unknown, true},
        {"no field item", {{kAlphaItem, Item(10)}}, noxmediatypes::kFieldType_Unknown, true},
        {"field order 0", {{kFieldOrderItem, Item(6, {{2, 0}})}}, noxmediatypes::kFieldType_Progressive, false},
        {"field order 1", {{kFieldOrderItem, Item(6, {{2, 1}})}}, noxmediatypes::kFieldType_UpperFirst, false},
        {"field order 7", {{kFieldOrderItem, Item(6, {{2, 7}})}}, noxmediatypes::kFieldType_LowerFirst, false},
        {"interlaced layout, first field first",
         {{kFieldLayoutItem, Item(18, {{6, 1}, {10, 0}})}},
         noxmediatypes::kFieldType_UpperFirst,
         false},
        {"interlaced layout, second field first",
         {{kFieldLayoutItem, Item(18, {{6, 1}, {10, 9}})}},
         noxmediatypes::kFieldType_LowerFirst,
         false},
        {"one-field layout",
         {{kFieldLayoutItem, Item(18, {{6, 2}, {10, 9}})}},
         noxmediatypes::kFieldType_Progressive,
         false},
        {"field order before layout",
         {{kFieldOrderItem, Item(6, {{2, 0}})}, {kFieldLayoutItem, Item(18, {{6, 1}, {10, 1}})}},
         noxmediatypes::kFieldType_Progressive,
         false},
        {"a short field order counts as absent",
         {{kFieldOrderItem, Item(5, {{2, 1}})}, {kFieldLayoutItem, Item(18, {{6, 1}, {10, 1}})}},
         noxmediatypes::kFieldType_LowerFirst,
         false},
        {"a short layout counts as absent",
         {{kFieldLayoutItem, Item(17, {{6, 1}, {10, 1}})}},
         noxmediatypes::kFieldType_Unknown,
         true},
        {"the progressive marker", {{kProgressiveItem, Item(1)}}, noxmediatypes::kFieldType_Progressive, false},
    };
    for (const Case& test : cases)
    {
        const ZEP::InterfaceRef<ML::FileImporter> importer = OpenWithItems(test.mItems);
        // Starts at 99 so that an output left unwritten shows up in the comparison.
        noxmediatypes::FieldType fieldType = 99;
        bool uncertain = false;
        // The result is not compared here, because a plug-in without items answers
        // kResultUnsupported; a later test covers that.
        importer->ReadFieldType({}, fieldType, uncertain);
        EXPECT_EQ(fieldType, test.mFieldType) << test.mWhat;
        EXPECT_EQ(uncertain, test.mUncertain) << test.mWhat;
    }
}

TEST_F(FileImporterReadsTest, TheAlphaItemGivesTheKindTheMatteColourAndInversion)
{
    // The colour the caller had before the call. Only a premultiplied item replaces it, so the
    // other cases expect it back unchanged.
    constexpr std::uint32_t kPreset = 0xABCDEF;
    struct Case
    {
        const char* mWhat;
        Bytes mItem;
        noxmediatypes::AlphaChannel mAlpha;
        std::uint32_t mMatte;
        bool mInverted;
        bool mUncertain;
    };
    // Byte 9 holds the kind: 0 straight, 1 premultiplied, 2 ignored, 3 none. Bytes 6 to 8 hold the
    // matte colour, lowest byte first, so 0x11, 0x22, 0x33 become 0x332211.
    Bytes premultiplied = Item(10);
    premultiplied[6] = 0x11;
    premultiplied[7] = 0x22;
    premultiplied[8] = 0x33;
    premultiplied[9] = 1;
    Bytes inverted = Item(10);
    inverted[2] = 0x02;
    inverted[9] = 3;
    Bytes otherFlags = Item(10);
    // Every bit but 0x02, the one that means inverted, so none of the others may turn inversion
    // on.
    otherFlags[2] = 0xFD;
    // The last two cases leave the alpha at its start value of 77. Kind 9 is read but not known,
    // so it is not uncertain; an item of 9 bytes ends before the kind at byte 9 and counts as
    // missing, which is uncertain.
    const Case cases[] = {
        {"straight", Item(10), noxmediatypes::kAlphaChannel_Straight, kPreset, false, false},
        {"premultiplied over a colour", premultiplied, noxmediatypes::kAlphaChannel_Premultiplied, 0x332211, false,
         false},
        {"ignored", Item(10, {{8, 2u << 8}}), noxmediatypes::kAlphaChannel_Ignore, kPreset, false, false},
        {"none, inverted", inverted, noxmediatypes::kAlphaChannel_None, kPreset, true, false},
        {"other flag bits", otherFlags, noxmediatypes::kAlphaChannel_Straight, kPreset, false, false},
        {"an unknown kind", Item(10, {{8, 9u << 8}}), 77, kPreset, false, false},
        {"a short item", Item(9), 77, kPreset, false, true},
    };
    for (const Case& test : cases)
    {
        const ZEP::InterfaceRef<ML::FileImporter> importer = OpenWithItems({{kAlphaItem, test.mItem}});
        noxmediatypes::AlphaChannel alpha = 77;
        std::uint32_t matte = kPreset;
        bool invertedFlag = false;
        bool uncertain = false;
        // Even an unknown kind or a short item is no error; the caller learns of the missing item
        // from the uncertain flag alone.
        EXPECT_GE(importer->ReadAlphaInfo({}, alpha, matte, invertedFlag, uncertain), 0) << test.mWhat;
        EXPECT_EQ(alpha, test.mAlpha) << test.mWhat;
        EXPECT_EQ(matte, test.mMatte) << test.mWhat;
        EXPECT_EQ(invertedFlag, test.mInverted) << test.mWhat;
        EXPECT_EQ(uncertain, test.mUncertain) << test.mWhat;
    }
}

TEST_F(FileImporterReadsTest, APluginThatKeepsNoItemsIsAskedOnceOnly)
{
    const ZEP::InterfaceRef<ML::FileImporter> importer = OpenWithItems({});
    // Forgets the calls made during the open, so the count at the end covers the two reads alone.
    Plugin().ForgetCalls();
    noxmediatypes::FieldType fieldType = 0;
    bool uncertain = false;
    EXPECT_EQ(importer->ReadFieldType({}, fieldType, uncertain), ML::kResultUnsupported);
    noxmediatypes::AlphaChannel alpha = 0;
    std::uint32_t matte = 0;
    bool inverted = false;
    EXPECT_EQ(importer->ReadAlphaInfo({}, alpha, matte, inverted, uncertain), ML::kResultUnsupported);
    // The field type read makes the one call and learns that there are no items. The importer
    // remembers this, so the alpha read gives the same result without asking again.
    EXPECT_EQ(CountCalls(kImpSelGetMetaData), 1u);
}

TEST_F(FileImporterReadsTest, AnItemIsAskedForItsSizeAndThenForItsBytes)
{
    const Bytes scenes = Item(24, {{0, 30}, {4, 1}, {8, 45}, {12, 10}});
    const ZEP::InterfaceRef<ML::FileImporter> importer = OpenWithItems({{0x41447363, scenes}});
    Bytes item;
    EXPECT_EQ(ML::FileImporterTestAccess::ReadMetaData(*importer, 0x41447363, item), 0);
    EXPECT_EQ(item, scenes);
    // The vector still holds the 24 bytes of the first read, so the empty check below shows that a
    // missing kind clears the output while the call itself succeeds.
    EXPECT_EQ(ML::FileImporterTestAccess::ReadMetaData(*importer, kAlphaItem, item), ML::kResultImporterSuccess);
    EXPECT_TRUE(item.empty()) << "a kind that the file does not have";
}

TEST_F(FileImporterReadsTest, AFieldOrderThatThePluginLeavesOpenIsTakenFromTheItems)
{
    Plugin().Reset();
    ScriptOpenableFile(Plugin());
    // ScriptOpenableFile has already scripted a progressive field type. These writes follow it for
    // the same record, so the plug-in ends up telling an unknown and uncertain one.
    WriteInfo<std::int8_t>(Plugin(), offsetof(imFileInfoRec8, fieldType), kImpFieldTypeUnknown);
    WriteInfo<std::uint32_t>(Plugin(), offsetof(imFileInfoRec8, uncertainty), kImpUncertainFieldType);
    // Means lower field first, which differs from the progressive default of the script, so the
    // expected answer can come only from this item.
    Plugin().SetMetaDataItem(kFieldLayoutItem, Item(18, {{6, 1}, {10, 1}}));
    const Opened opened = Open(AddFile("fields.tst"));
    ASSERT_GE(opened.mResult, 0);
    const ZEP::InterfaceRef<BE::IVideoSource> video(opened.mImporter->GetStreams(MF::kMediaType_Video, 0));
    ASSERT_TRUE(video);
    EXPECT_EQ(video->GetFieldType(), noxmediatypes::kFieldType_LowerFirst);
    // The plug-in's own uncertainty mark must go once an item has settled the order.
    EXPECT_FALSE(video->IsFieldTypeUncertain());
}

TEST_F(FileImporterTest, ThePixelAspectRatioOfAFrameSizeComesFromTheInterpretationRules)
{
    const std::string rules = mFolder + "/rules";
    fs::create_directories(rules);
    // A rule maps a width and height to a numerator, a denominator and a quoted name; here 720 x
    // 480 gives 10/11.
    WriteText(rules + "/Interpretation Rules.txt", "# width, height = ratio\n720, 480 = 10/11/\"D1/DV NTSC\"\n");
    ZEP::DirectoryRegistry::RegisterDirectory(ZEP::kDirectoryPluginsLocalized, noxcore::utility::UTF8to16(rules));
    const Opened opened = Open(AddFile("clip.tst"));
    ASSERT_GE(opened.mResult, 0);

    struct Case
    {
        ML::ParamRect mBounds;
        std::int32_t mNumerator = 0;
        std::int32_t mDenominator = 0;
    };
    // Only the size counts: 820 - 100 and 500 - 20 are again 720 x 480 and give 10/11. A size
    // without a rule gives 1/1. The last width, INT32_MAX - INT32_MIN, is 4294967295 and does not
    // fit a signed 32-bit number, yet it must end as an unmatched size too.
    for (const Case& test : {Case{{0, 0, 720, 480}, 10, 11}, Case{{100, 20, 820, 500}, 10, 11},
                             Case{{0, 0, 1920, 1080}, 1, 1}, Case{{INT32_MIN, 0, INT32_MAX, 480}, 1, 1}})
    {
        noxmediatypes::PixelAspectRatio ratio;
        bool uncertain = false;
        EXPECT_EQ(opened.mImporter->ReadPixelAspectRatio({}, test.mBounds, ratio, uncertain), 0);
        EXPECT_EQ(ratio.GetNumerator(), test.mNumerator) << test.mBounds.mRight;
        EXPECT_EQ(ratio.GetDenominator(), test.mDenominator) << test.mBounds.mRight;
        EXPECT_TRUE(uncertain) << "a ratio from a frame size alone is a guess";
    }
    // RegisterDirectory is a static call whose effect outlasts the fixture, so the entry is
    // replaced to keep this test's rules away from later ones.
    ZEP::DirectoryRegistry::RegisterDirectory(ZEP::kDirectoryPluginsLocalized, u"");
}

TEST_F(FileImporterTest, TheDeferredImporterOpensThroughThePluginAndLeavesTheRecordAlone)
{
    const UTF16String clip = AddFile("clip.tst");
    const Opened first = Open(clip);
    ASSERT_GE(first.mResult, 0);
    const std::string recordPath = OnlyRecordPath();
    const std::string record = ReadText(recordPath);

    // The first open also went through the plug-in; without this, PluginOpenedAFile() would be
    // true whatever the deferred importer did.
    Plugin().ForgetCalls();
    const ZEP::InterfaceRef<ML::Importer> deferred =
        first.mImporter->CreateDeferredImporter(noxcore::utility::ImmutableString(u"DeferredStation"));
    ASSERT_TRUE(deferred);
    EXPECT_NE(deferred.Get(), static_cast<ML::Importer*>(first.mImporter.Get()));
    EXPECT_TRUE(deferred->IsDeferredImporter());
    EXPECT_TRUE(PluginOpenedAFile()) << "a deferred importer never restores from the record";
    EXPECT_EQ(deferred->GetStreamCount(MF::kMediaType_Video), 1u);
    EXPECT_EQ(ReadText(recordPath), record);

    // With the record gone, a write cannot hide behind identical content, as it could in the
    // comparison above.
    fs::remove(recordPath);
    ASSERT_TRUE(first.mImporter->CreateDeferredImporter(noxcore::utility::ImmutableString(u"DeferredStation")));
    EXPECT_FALSE(fs::exists(recordPath)) << "nor does it write one";

    // When the plug-in cannot describe the file, the caller gets an empty reference and not an
    // importer that failed to open.
    Plugin().SetResult(kImpSelGetFileInfo, kImpErrBadHeader);
    EXPECT_FALSE(first.mImporter->CreateDeferredImporter(noxcore::utility::ImmutableString(u"DeferredStation")));
}
} // namespace
