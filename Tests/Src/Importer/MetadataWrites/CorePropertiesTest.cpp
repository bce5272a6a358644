// The media's own properties in an opened file's XMP, over the scripted plug-in and a real wave file: the code
// tables, which stored values are kept and which are written again (texts of earlier versions count as absent), and
// the creation date's text.
#include "Src/Importer/File/FileImporterTestSupport.h"

#include "BackEnd/ClipLoggingInfo.h"
#include "ML/Inc/Importer/MetadataManager.h"
#include "XMP/Files/XMPFiles.h"
#include "XMP/Metadata/NamespaceDefinitions.h"
#include "XMP/XMPNamespaces.h"
#include "XMP/XMPUtils.h"

#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>

namespace FileImporterTests
{
namespace
{
using Properties = std::map<std::string, std::string>; // xmpDM property (or struct field path): text

// Scales whole seconds to the ticks that TickTime takes: 3725 seconds become 3725 times this
// value, which a 64-bit integer holds with ample room.
constexpr std::int64_t kTicksPerSecond = 254016000000;

/// A PCM wave file of a few samples: a file whose XMP the file handlers read and write.
void MakeWave(const std::string& inPath)
{
    std::string bytes = "RIFF";
    // Appends the low inBytes bytes of the value, lowest first, as RIFF requires on any host:
    // put(16000, 4) gives 80 3E 00 00.
    const auto put = [&bytes](std::uint32_t inValue, int inBytes) {
        for (int at = 0; at < inBytes; ++at)
            bytes.push_back(static_cast<char>((inValue >> (8 * at)) & 0xFF));
    };
    constexpr std::uint32_t kDataSize = 64;
    // The RIFF size counts what follows the size field: "WAVE" (4), the fmt header and body (8 +
    // 16), the data header (8) and 64 bytes of samples, 100 in all for a file of 108 bytes. It has
    // to change with any chunk added here.
    put(4 + 8 + 16 + 8 + kDataSize, 4);
    bytes += "WAVEfmt ";
    put(16, 4);
    put(1, 2);     // PCM
    put(1, 2);     // mono
    put(8000, 4);  // samples per second
    // Follows from the other fields: 8000 samples a second times a block of 2 bytes.
    put(16000, 4); // bytes per second
    put(2, 2);     // block align
    put(16, 2);    // bits per sample
    bytes += "data";
    put(kDataSize, 4);
    // 64 zero bytes are 32 silent samples of 16 bits.
    bytes.append(kDataSize, '\0');
    WriteText(inPath, bytes);
}

/// What an editor logged: a scene alone.
class LoggedScene final : public ZEP::Object<LoggedScene, BE::IClipLoggingInfo>
{
public:
    // PAL runs at 25 frames a second, the rate that the logged frame rate test expects to replace
    // a stored 29.97.
    noxmediatypes::FrameRate GetFrameRate() override { return noxmediatypes::kFrameRate_VideoPAL; }
    UTF16String GetDescription() override { return {}; }
    UTF16String GetAltTapeName() override { return {}; }
    UTF16String GetScene() override { return u"Scene 1"; }
    UTF16String GetShotName() override { return {}; }
    std::time_t GetShotDate() override { return 0; }
    UTF16String GetLogComment() override { return {}; }
};

// Prepares the scripted plug-in's answers, then lets each test open a wave file with chosen stored
// properties and read back the XMP that the importer would write.
class CorePropertiesTest : public FileImporterTest
{
protected:
    void SetUp() override
    {
        FileImporterTest::SetUp();
        noxmetadata::Initialize();
        ML::FileImporter::InitializeStatics();
        // An upper-field 720 x 480 clip at 25 frames a second without alpha, with 16-bit stereo at 48 kHz.
        WriteInfo<std::int8_t>(Plugin(), offsetof(imFileInfoRec8, fieldType), kImpFieldTypeUpperFirst);
        // The type given to WriteInfo is spelled out because the value goes to a raw offset: its
        // width has to fit the field, here one byte for the flag.
        WriteInfo<std::uint8_t>(Plugin(), offsetof(imFileInfoRec8, hasAudio), 1);
        WriteInfo<std::int32_t>(Plugin(), offsetof(imFileInfoRec8, numChannels), 2);
        WriteInfo<float>(Plugin(), offsetof(imFileInfoRec8, sampleRate), 48000.0f);
        WriteInfo<std::uint32_t>(Plugin(), offsetof(imFileInfoRec8, sampleType), kImpSampleType16Bit);
        // 96000 sample frames, two seconds at 48 kHz.
        WriteInfo<std::int64_t>(Plugin(), offsetof(imFileInfoRec8, audDuration), std::int64_t{2} * 48000);
    }
    // Stops the metadata manager before the importer's statics go, and leaves the base, which was
    // set up first, for last.
    void TearDown() override
    {
        ML::MetadataManager::Terminate();
        ML::FileImporter::ShutdownStatics();
        FileImporterTest::TearDown();
    }

    /// An opened importer of a wave file whose XMP holds the xmpDM properties.
    ZEP::InterfaceRef<ML::FileImporter> OpenWith(const Properties& inStored)
    {
        // The counter gives every file of a test its own name, so a test that opens two importers
        // does not overwrite the first one's file.
        const std::string path = mMediaFolder + "clip" + std::to_string(++mFiles) + ".wav";
        MakeWave(path);
        SXMPMeta xmp;
        for (const auto& [name, text] : inStored)
            xmp.SetProperty(kXMP_NS_DM, name, text);
        SXMPFiles file;
        EXPECT_TRUE(file.OpenFile(path, kXMP_UnknownFile, kXMPFiles_OpenForUpdate));
        file.PutXMP(xmp);
        // PutXMP only hands the packet over; the handler writes it to the file on closing. That
        // has to happen before Open, or the importer would not find the stored values.
        file.CloseFile();
        const Opened opened = Open(noxcore::utility::UTF8to16(path));
        // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns one. Positive codes count as success too.
        EXPECT_GE(opened.mResult, 0);
        return opened.mImporter;
    }

    /// The importer's XMP as it would be written.
    static SXMPMeta XMPOf(ML::FileImporter& inImporter)
    {
        MF::BinaryData packet;
        // Takes the importer's serialized packet and parses it again, so the result is a snapshot:
        // a test has to call this anew after each change to the importer.
        EXPECT_EQ(inImporter.ReadXMPBinary(packet), 0);
        const std::string text = packet.AsText();
        return SXMPMeta(text.data(), text.size());
    }

    // Tells an absent property (nullopt) from one that is present with an empty text; the frame
    // size test relies on that to show that no unit was written.
    static std::optional<std::string> Stored(const SXMPMeta& inXMP, const char* inNamespace, const std::string& inPath)
    {
        std::string text;
        if (!inXMP.GetProperty(inNamespace, inPath, &text, nullptr))
            return std::nullopt;
        return text;
    }

    int mFiles = 0;
};

// Runs one lookup over pairs of code and text. The trace names the table and the code, since a
// failure inside the loop would otherwise not show which row it was.
template <class Code>
void ExpectTexts(const char* inTable, UTF16String (*inLookup)(Code),
                 std::initializer_list<std::pair<Code, const char16_t*>> inCases)
{
    for (const auto& [code, text] : inCases)
    {
        SCOPED_TRACE(std::string(inTable) + " " + std::to_string(code));
        EXPECT_EQ(inLookup(code), text);
    }
}

// The lookups are static, so a plain TEST is enough: no plug-in, file or importer is needed.
TEST(CorePropertyTextsTest, EveryCodeGivesTheTextThatFilesHold)
{
    using ML::FileImporter;
    // Codes outside the table, negative ones included, give an empty text and not a default order.
    ExpectTexts<noxmediatypes::FieldType>("field order", &FileImporter::GetXMPFieldOrder,
                                          {{0, u"Progressive"}, {1, u"Upper"}, {2, u"Lower"}, {3, u""}, {-1, u""}});
    // Code 3 shares "none" with code 0, while codes past it are empty, so 3 is a known value and
    // must not fall into the default.
    ExpectTexts<noxmediatypes::AlphaChannel>(
        "alpha", &FileImporter::GetXMPAlphaMode,
        {{0, u"none"}, {1, u"straight"}, {2, u"pre-multiplied"}, {3, u"none"}, {4, u""}, {-1, u""}});
    // Codes 1 to 5 are one pattern shifted left by a frame each time (WSSWW, SSWWW, SWWWS and so
    // on), and 6 to 10 do the same with WWWSW. Anything else is "Unknown", not empty.
    ExpectTexts<std::int32_t>("pulldown", &FileImporter::GetXMPPullDown,
                              {{0, u"Unknown"},
                               {1, u"WSSWW"},
                               {2, u"SSWWW"},
                               {3, u"SWWWS"},
                               {4, u"WWWSS"},
                               {5, u"WWSSW"},
                               {6, u"WWWSW"},
                               {7, u"WWSWW"},
                               {8, u"WSWWW"},
                               {9, u"SWWWW"},
                               {10, u"WWWWS"},
                               {11, u"Unknown"},
                               {-1, u"Unknown"}});
    // Several codes share a text: 1 and 2 are both "8Int", and 11 to 14 repeat the texts of 3 to
    // 6. A text therefore does not lead back to a single code.
    ExpectTexts<std::uint32_t>("sample type", &FileImporter::GetXMPAudioSampleType,
                               {{0, u"Other"},
                                {1, u"8Int"},
                                {2, u"8Int"},
                                {3, u"16Int"},
                                {4, u"24Int"},
                                {5, u"32Int"},
                                {6, u"32Float"},
                                {7, u"Compressed"},
                                {8, u"Packed"},
                                {9, u"Other"},
                                {10, u"Other"},
                                {11, u"16Int"},
                                {12, u"24Int"},
                                {13, u"32Int"},
                                {14, u"32Float"},
                                {15, u"Other"}});
    // The code is the number of channels; counts without a name of their own, such as 4 and 32,
    // give "Other".
    ExpectTexts<std::uint32_t>("channels", &FileImporter::GetXMPAudioChannelType,
                               {{0, u"Other"},
                                {1, u"Mono"},
                                {2, u"Stereo"},
                                {4, u"Other"},
                                {6, u"5.1"},
                                {8, u"7.1"},
                                {16, u"16 Channel"},
                                {32, u"Other"}});
}

TEST_F(CorePropertiesTest, AnUpdateKeepsStoredValuesButRewritesTextsOfEarlierVersions)
{
    // The expected list need not be complete: the loop checks only the names it holds, so a
    // property left out of it is not tested.
    struct Case
    {
        const char* name;
        Properties stored;
        Properties expected;
    };
    // What the media set up in SetUp gives: upper field first, no alpha, 16-bit samples, two
    // channels and 48000.0f written without a decimal part. The first three cases must end here,
    // whether a value was absent or held an old text; "48k" is replaced as well.
    const Properties canonical{{"videoFieldOrder", "Upper"},
                               {"videoAlphaMode", "none"},
                               {"audioSampleType", "16Int"},
                               {"audioChannelType", "Stereo"},
                               {"audioSampleRate", "48000"}};
    // The Japanese texts as earlier versions stored them: Shift-JIS bytes read as Windows-1252 characters, the
    // bytes that it leaves undefined as the control characters of their number.
    const Case cases[] = {
        {"nothing stored", {}, canonical},
        {"display texts of earlier versions",
         {{"videoFieldOrder", "Oberes Halbbild"},
          {"videoAlphaMode", "Kein Alpha"},
          {"audioSampleType", "32 bits en virgule flottante"},
          {"audioChannelType", "Stéréo"},
          {"audioSampleRate", "48k"}},
         canonical},
        {"Japanese texts of earlier versions",
         {{"videoFieldOrder", "ƒvƒ\u008DƒOƒŒƒbƒVƒu"},
          {"videoAlphaMode", "ƒXƒgƒŒ\u0081[ƒg"},
          {"audioSampleType", "‚»‚Ì‘¼"},
          {"audioChannelType", "ƒXƒeƒŒƒI"}},
         canonical},
        {"values of the file's own",
         {{"videoAlphaMode", "straight"},
          {"audioSampleType", "24Int"},
          {"audioChannelType", "Mono"},
          {"audioSampleRate", "44100"}},
         {{"videoAlphaMode", "straight"},
          {"audioSampleType", "24Int"},
          {"audioChannelType", "Mono"},
          {"audioSampleRate", "44100"}}},
        {"a legacy text of another property",
         {{"videoFieldOrder", "Kein Alpha"}, {"audioChannelType", "Oberes Halbbild"}},
         {{"videoFieldOrder", "Kein Alpha"}, {"audioChannelType", "Oberes Halbbild"}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto importer = OpenWith(c.stored);
        // The last case shows that an old text counts only for its own property: "Kein Alpha" is
        // replaced in videoAlphaMode but kept in videoFieldOrder.
        EXPECT_EQ(importer->UpdateXMPMetadataFromMedia(false), ML::kResultImporterSuccess);
        const SXMPMeta xmp = XMPOf(*importer);
        for (const auto& [name, text] : c.expected)
            EXPECT_EQ(Stored(xmp, kXMP_NS_DM, name), text) << name;
    }
}

TEST_F(CorePropertiesTest, TheFrameSizeGetsItsUnitOnlyWhenASideIsWritten)
{
    std::string width;
    std::string height;
    std::string unit;
    // The sides and the unit are fields of one struct, so each needs a composed path. The same
    // paths serve as keys for storing values through OpenWith below.
    SXMPUtils::ComposeStructFieldPath(kXMP_NS_DM, "videoFrameSize", kXMP_NS_XMP_Dimensions, "w", &width);
    SXMPUtils::ComposeStructFieldPath(kXMP_NS_DM, "videoFrameSize", kXMP_NS_XMP_Dimensions, "h", &height);
    SXMPUtils::ComposeStructFieldPath(kXMP_NS_DM, "videoFrameSize", kXMP_NS_XMP_Dimensions, "unit", &unit);

    const auto fresh = OpenWith({});
    ASSERT_TRUE(fresh->SetCoreXMPProperties(false));
    const SXMPMeta xmp = XMPOf(*fresh);
    EXPECT_EQ(Stored(xmp, kXMP_NS_DM, width), "720");
    EXPECT_EQ(Stored(xmp, kXMP_NS_DM, height), "480");
    EXPECT_EQ(Stored(xmp, kXMP_NS_DM, unit), "pixel");
    EXPECT_EQ(Stored(xmp, kXMP_NS_DM, "videoPixelAspectRatio"), "1/1");

    // Both sides already right: nothing about the size is written.
    const auto matching = OpenWith({{width, "720"}, {height, "480"}});
    matching->SetCoreXMPProperties(true);
    // The file was stored without a unit, so its absence here shows that the matching sides caused
    // no write at all.
    EXPECT_EQ(Stored(XMPOf(*matching), kXMP_NS_DM, unit), std::nullopt);
}

TEST_F(CorePropertiesTest, AStoredFrameRateIsKeptWhenItIsANumberAndReplacedWhenItIsNot)
{
    // The 25.0 is the clip's own rate. A row with an empty text opens a file without the property
    // instead of storing an empty one.
    const std::pair<const char*, double> cases[] = {{"", 25.0}, {"fast", 25.0}, {"29.97", 29.97}};
    for (const auto& [stored, expected] : cases)
    {
        SCOPED_TRACE(std::string("videoFrameRate \"") + stored + "\"");
        const auto importer = OpenWith(*stored != '\0' ? Properties{{"videoFrameRate", stored}} : Properties{});
        EXPECT_EQ(importer->UpdateXMPMetadataFromMedia(false), ML::kResultImporterSuccess);
        double rate = 0.0;
        // Compared as a number, so the test does not depend on how the rate is spelled in the XMP.
        ASSERT_TRUE(XMPOf(*importer).GetProperty_Float(kXMP_NS_DM, "videoFrameRate", &rate, nullptr));
        EXPECT_DOUBLE_EQ(rate, expected);
    }
}

TEST_F(CorePropertiesTest, ALoggedFrameRateReplacesAStoredOneThatDiffersOrIsNoNumber)
{
    // 29.97 is well off the logged 25 and gives way, but 25.00005 differs by only 0.00005 and
    // stays as stored: the comparison allows a small tolerance.
    const std::pair<const char*, double> cases[] = {{"29.97", 25.0}, {"fast", 25.0}, {"25.00005", 25.00005}};
    for (const auto& [stored, expected] : cases)
    {
        SCOPED_TRACE(std::string("videoFrameRate \"") + stored + "\"");
        const auto importer = OpenWith({{"videoFrameRate", stored}});
        // A stored "fast" cannot be read as a number; that must not escape as an exception, nor
        // keep the scene, checked below, from being written.
        EXPECT_NO_THROW(importer->SetCaptureXMPProperties(ZEP::MakeObject<LoggedScene>(), {}));
        const SXMPMeta xmp = XMPOf(*importer);
        double rate = 0.0;
        ASSERT_TRUE(xmp.GetProperty_Float(kXMP_NS_DM, "videoFrameRate", &rate, nullptr));
        EXPECT_DOUBLE_EQ(rate, expected);
        EXPECT_EQ(Stored(xmp, kXMP_NS_DM, "scene"), "Scene 1");
    }
}

TEST_F(CorePropertiesTest, AnInjectionReplacesTheValuesThatAnUpdateKeeps)
{
    // The file's field order is what its video stream reports: the alpha and audio values stand for the rest.
    const auto importer = OpenWith({{"videoAlphaMode", "straight"}, {"audioChannelType", "Mono"}});
    // The check after this update proves that "Mono" was kept, so the "Stereo" found later can
    // only come from the injection.
    importer->UpdateXMPMetadataFromMedia(false);
    EXPECT_EQ(Stored(XMPOf(*importer), kXMP_NS_DM, "audioChannelType"), "Mono");

    importer->InjectMetadata(ZEP::MakeObject<LoggedScene>(), {});
    const SXMPMeta xmp = XMPOf(*importer);
    EXPECT_EQ(Stored(xmp, kXMP_NS_DM, "videoAlphaMode"), "none");
    EXPECT_EQ(Stored(xmp, kXMP_NS_DM, "audioChannelType"), "Stereo");
    EXPECT_EQ(Stored(xmp, kXMP_NS_DM, "scene"), "Scene 1");
}

TEST_F(CorePropertiesTest, AnUncertainFieldTypeLeavesTheFieldOrderAlone)
{
    // Set before OpenWith, so that the flag is in place when the importer opens the file.
    WriteInfo<std::uint32_t>(Plugin(), offsetof(imFileInfoRec8, uncertainty), kImpUncertainFieldType);
    const auto importer = OpenWith({{"videoFieldOrder", "Oberes Halbbild"}});
    // Makes sure that the flag reached the video stream; otherwise the check at the end would say
    // nothing about uncertain types.
    ASSERT_TRUE(
        ZEP::InterfaceRef<BE::IVideoSource>(importer->GetStreams(MF::kMediaType_Video, 0))->IsFieldTypeUncertain());
    // The stored text is one that an update replaces with "Upper" when the type is certain, so its
    // survival shows that the uncertain type was not written.
    importer->SetCoreXMPProperties(true);
    EXPECT_EQ(Stored(XMPOf(*importer), kXMP_NS_DM, "videoFieldOrder"), "Oberes Halbbild");
}

TEST_F(CorePropertiesTest, TheCreationDateIsTheLocalDayAndTheTimeOfDayInWholeSeconds)
{
    const char* const zone = std::getenv("TZ");
    // Copied into a string because setenv may invalidate the pointer that getenv returned. With
    // the zone set to UTC the local day is the UTC day, and the expected texts can end in Z on any
    // machine.
    const std::optional<std::string> previousZone = zone != nullptr ? std::optional<std::string>(zone) : std::nullopt;
    ::setenv("TZ", "UTC", 1);
    ::tzset();

    // The first argument gives the day and the ticks give the time within it: 3725 seconds are one
    // hour, two minutes and five seconds.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {59 * kTicksPerSecond, "1970-01-01T00:00:59Z"},
        {3600 * kTicksPerSecond, "1970-01-01T01:00:00Z"},
        {3725 * kTicksPerSecond, "1970-01-01T01:02:05Z"},
        {3725 * kTicksPerSecond + kTicksPerSecond - 1, "1970-01-01T01:02:05Z"}, // a part of a second is dropped
        {86399 * kTicksPerSecond, "1970-01-01T23:59:59Z"},
    };
    const auto importer = OpenWith({});
    // One importer serves all rows, so each call also has to replace the date that the previous
    // one left.
    for (const auto& [timeOfDay, expected] : cases)
    {
        SCOPED_TRACE(expected);
        importer->SetXMPMediaCreationDate(0, noxmediatypes::TickTime(timeOfDay));
        EXPECT_EQ(Stored(XMPOf(*importer), kXMP_NS_XMP, "CreateDate"), expected);
    }
    // 365 days lead from the first of January 1970 to the first of January 1971, and the 366th to
    // the second.
    importer->SetXMPMediaCreationDate(std::time_t{86400} * 366, noxmediatypes::TickTime(0));
    EXPECT_EQ(Stored(XMPOf(*importer), kXMP_NS_XMP, "CreateDate"), "1971-01-02T00:00:00Z");

    // The zone belongs to the whole process, so later tests would see the change. A variable that
    // was not set is removed again, not left empty, and tzset makes the C library take up the
    // restored value.
    if (previousZone)
        ::setenv("TZ", previousZone->c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}
} // namespace
} // namespace FileImporterTests
