// The filters are built once per process, so this program has one set of modules for all its tests.
#include "ML/Inc/Importer/ImportableFileTypeUtils.h"

#include "Foundation/File.h"
#include "ML/Inc/Importer/ImporterFactory.h"
#include "MainModule/MainModule.h"
#include "Src/Importer/Host/FactoryClassRegistration.h"
#include "Src/Importer/Host/FakeMediaModule.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string_view>
#include <thread>

namespace
{
namespace Utils = ML::ImportableFileTypeUtils;
using ::testing::ElementsAre;
using ::testing::Pair;
using TestSupport::FakeMediaModule;
using TestSupport::MakeFileDesc;
using namespace std::string_literals;

constexpr std::uint32_t kJpeg = 0x4A504547;
constexpr std::uint32_t kWave = 0x57415645;
constexpr std::uint32_t kSynth = 0x53594E54;
constexpr std::uint32_t kMovie = 0x4D4F5620;
constexpr std::uint32_t kMpeg4 = 0x4D503420;

/// Text with NUL separators, written with "|" for readability.
UTF16String Pairs(std::u16string_view inText)
{
    UTF16String text(inText);
    std::ranges::replace(text, u'|', u'\0');
    return text;
}

UTF16String Filter(ML::ImportableFileType inType, bool inWildcard)
{
    UTF16String filter;
    Utils::GetImportableFileFilter(inType, inWildcard, filter);
    return filter;
}

Utils::ExtensionSet Extensions(ML::ImportableFileType inType)
{
    Utils::ExtensionSet extensions;
    Utils::GetImportableFileExtensions(inType, extensions);
    return extensions;
}

bool sConverterWildcard = false;

void AddConverterEntries(bool inWildcard, UTF16String& ioFilter, Utils::ExtensionSet& ioExtensions)
{
    sConverterWildcard = inWildcard;
    ioFilter += Pairs(u"Converted (*.cnv)|*.cnv|");
    ioExtensions.insert(u"CNV");
}

class ImportableFileTypeUtilsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        TestSupport::RegisterImporterFactoryClass();
        sFactory = ML::ImporterFactory::GetInstance();
        AddModule({MakeFileDesc(kJpeg, u"*.jpg;*.Jpeg", ML::kFileTypeFlagStill, u"JPEG Image (*.jpg,*.jpeg)")});
        AddModule({MakeFileDesc(kWave, u"*.WAV", ML::kFileTypeFlagAudioOnly, u"Wave Audio (*.wav)"),
                   MakeFileDesc(kSynth, u"", ML::kFileTypeFlagAudioOnly, u"Tone")});
        AddModule({MakeFileDesc(kMovie, u"*.MOV;*.QT", ML::kFileTypeFlagAudioVideo, u"QuickTime (*.mov,*.qt)")});
        AddModule({MakeFileDesc(kMovie, u"*.MOV;*.QT", ML::kFileTypeFlagAudioVideo, u"QuickTime (*.mov,*.qt)"),
                   MakeFileDesc(kMpeg4, u"*.MP4", ML::kFileTypeFlagAudioVideo, u"MPEG-4 (*.mp4)")});
    }
    static void TearDownTestSuite() { sFactory.Reset(); }

    static void AddModule(ML::FileDescList inFileTypes)
    {
        sFactory->AddModuleFileTypes(ZEP::MakeObject<FakeMediaModule>(1, std::move(inFileTypes)));
    }

    static ZEP::InterfaceRef<ML::ImporterFactory> sFactory;
};
ZEP::InterfaceRef<ML::ImporterFactory> ImportableFileTypeUtilsTest::sFactory;
} // namespace

TEST_F(ImportableFileTypeUtilsTest, MovieFilterListsEachPatternOnceThenEachFileTypeByDescription)
{
    EXPECT_EQ(Filter(ML::kImportableFileTypeMovie, false),
              Pairs(u"Movie Files|*.MOV;*.QT;*.MP4;*.mvp;*.mvpx;|"
                    u"MPEG-4 (*.mp4)|*.MP4|QuickTime (*.mov,*.qt)|*.MOV;*.QT||"));
    EXPECT_THAT(Extensions(ML::kImportableFileTypeMovie), ElementsAre(u"MOV", u"MP4", u"MVP", u"MVPX", u"QT"));
}

TEST_F(ImportableFileTypeUtilsTest, StillFilterUpperCasesExtensionsButKeepsPatterns)
{
    EXPECT_EQ(Filter(ML::kImportableFileTypeStill, false),
              Pairs(u"Still Image Files|*.jpg;*.Jpeg;|JPEG Image (*.jpg,*.jpeg)|*.jpg;*.Jpeg||"));
    EXPECT_THAT(Extensions(ML::kImportableFileTypeStill), ElementsAre(u"JPEG", u"JPG"));
}

// A wildcard filter must not become the answer for a later request without the wildcard, nor the reverse.
TEST_F(ImportableFileTypeUtilsTest, WildcardAndPatternFiltersAreKeptApart)
{
    EXPECT_EQ(Filter(ML::kImportableFileTypeAudio, true), Pairs(u"Audio Files|*.*|Wave Audio (*.wav)|*.WAV||"));
    EXPECT_EQ(Filter(ML::kImportableFileTypeAudio, false), Pairs(u"Audio Files|*.WAV;|Wave Audio (*.wav)|*.WAV||"));
    EXPECT_EQ(Filter(ML::kImportableFileTypeAudio, true), Pairs(u"Audio Files|*.*|Wave Audio (*.wav)|*.WAV||"));
    EXPECT_THAT(Extensions(ML::kImportableFileTypeAudio), ElementsAre(u"WAV"));
}

TEST_F(ImportableFileTypeUtilsTest, AllSupportedFilterEndsWithTheEditorsProjectsAndAnyFile)
{
    ASSERT_EQ(CFM::GetApplicationType(), CFM::kApplicationTypeCinefold);
    EXPECT_EQ(Filter(ML::kImportableFileTypeAll, false),
              Pairs(u"All Supported Media|*.jpg;*.Jpeg;*.WAV;*.MOV;*.QT;*.MP4;*.mvp;*.mvpx;|"
                    u"JPEG Image (*.jpg,*.jpeg)|*.jpg;*.Jpeg|MPEG-4 (*.mp4)|*.MP4|QuickTime (*.mov,*.qt)|*.MOV;*.QT|"
                    u"Wave Audio (*.wav)|*.WAV|"
                    u"Halvern Maravex Projects (*.mvp)|*.mvp|Halvern Maravex Projects (*.mvpx)|*.mvpx|"
                    u"CMX3600 EDLs (*.edl)|*.edl|All Files (*.*)|*.*||"));
    EXPECT_THAT(Extensions(ML::kImportableFileTypeAll),
                ElementsAre(u"*", u"EDL", u"JPEG", u"JPG", u"MOV", u"MP4", u"MVP", u"MVPX", u"QT", u"WAV"));
    EXPECT_EQ(Filter(ML::kImportableFileTypeAll, true).substr(0, 24), Pairs(u"All Supported Files|*.*|"));
}

// The converters' pairs come before the fixed project pairs, which are then not repeated.
TEST_F(ImportableFileTypeUtilsTest, ProjectConvertersJoinOnlyTheFilterWithProjects)
{
    UTF16String untouched = u"keep";
    Utils::GetImportableFileFilter(ML::kImportableFileTypeProjectConverter, true, untouched);
    EXPECT_EQ(untouched, u"keep") << "no handler registered";

    Utils::RegisterProjectConverterFileFilterHandler(&AddConverterEntries);
    UTF16String converters;
    Utils::GetImportableFileFilter(ML::kImportableFileTypeProjectConverter, true, converters);
    EXPECT_EQ(converters, Pairs(u"Converted (*.cnv)|*.cnv|"));
    EXPECT_TRUE(sConverterWildcard) << "the caller's wildcard choice reaches the handler";

    const UTF16String withProjects = Filter(ML::kImportableFileTypeAllWithProjects, false);
    EXPECT_FALSE(sConverterWildcard);
    const UTF16String tail = Pairs(u"Wave Audio (*.wav)|*.WAV|Converted (*.cnv)|*.cnv|"
                                   u"Halvern Cinefold Projects (*.cfproj)|*.cfproj|"
                                   u"Halvern Maravex Projects (*.mvp)|*.mvp|Halvern Maravex Projects (*.mvpx)|*.mvpx|"
                                   u"CMX3600 EDLs (*.edl)|*.edl|All Files (*.*)|*.*||");
    ASSERT_GE(withProjects.size(), tail.size());
    EXPECT_EQ(withProjects.substr(withProjects.size() - tail.size()), tail);
    EXPECT_TRUE(Extensions(ML::kImportableFileTypeAllWithProjects).contains(u"CFPROJ"));
    EXPECT_EQ(Filter(ML::kImportableFileTypeAll, false).find(u"Converted"), UTF16String::npos)
        << "not in the filter without projects";
    EXPECT_THAT(Extensions(ML::kImportableFileTypeProjectConverter), ElementsAre(u"CNV"));
}

TEST_F(ImportableFileTypeUtilsTest, AnUnknownCategoryChangesNothing)
{
    UTF16String filter = u"keep";
    Utils::ExtensionSet extensions{u"KEEP"};
    Utils::GetImportableFileFilter(static_cast<ML::ImportableFileType>(9), false, filter);
    Utils::GetImportableFileExtensions(static_cast<ML::ImportableFileType>(0), extensions);
    EXPECT_EQ(filter, u"keep");
    EXPECT_THAT(extensions, ElementsAre(u"KEEP"));
}

// First requests from several threads at once build one filter; every caller gets the whole of it.
TEST_F(ImportableFileTypeUtilsTest, ConcurrentFirstRequestsAgree)
{
    std::vector<UTF16String> filters(4);
    std::vector<std::thread> threads;
    threads.reserve(filters.size());
    for (UTF16String& filter : filters)
        threads.emplace_back([&filter] { Utils::GetImportableFileFilter(ML::kImportableFileTypeStill, true, filter); });
    for (std::thread& thread : threads)
        thread.join();
    for (const UTF16String& filter : filters)
        EXPECT_EQ(filter, Pairs(u"Still Image Files|*.*|JPEG Image (*.jpg,*.jpeg)|*.jpg;*.Jpeg||"));
}

TEST_F(ImportableFileTypeUtilsTest, FileTypesIncludeTheCompositingProjectTypes)
{
    Utils::FileTypeSet types{1, 2};
    Utils::GetImportableFileTypes(types);
    EXPECT_THAT(types, ElementsAre(0x45676750u, 0x45677850u, kJpeg, kMovie, kMpeg4, kSynth, kWave));
}

TEST_F(ImportableFileTypeUtilsTest, ExtensionSetsGroupByDescriptionBeforeItsParenthesis)
{
    Utils::FilterDescriptorMap sets;
    sets[u"QuickTime "].mExtensionSet.insert(u"MOOV");
    Utils::GetFileExtensionSets(sets);

    std::vector<std::pair<UTF16String, std::pair<Utils::ExtensionSet, Utils::FileTypeSet>>> flattened;
    for (const auto& [description, descriptor] : sets)
        flattened.push_back({description, {descriptor.mExtensionSet, descriptor.mFileTypeSet}});
    using Sets = std::pair<Utils::ExtensionSet, Utils::FileTypeSet>;
    EXPECT_THAT(flattened, ElementsAre(Pair(u"AAF ", Sets{{u"AAF"}, {}}), Pair(u"CMX3600 EDLs ", Sets{{u"EDL"}, {}}),
                                       Pair(u"Final Cut Pro XML ", Sets{{u"XML"}, {}}),
                                       Pair(u"Halvern Cinefold Projects ", Sets{{u"CFPROJ"}, {}}),
                                       Pair(u"Halvern Maravex Projects ", Sets{{u"MVP", u"MVPX"}, {}}),
                                       Pair(u"JPEG Image ", Sets{{u"Jpeg", u"jpg"}, {kJpeg}}),
                                       Pair(u"MPEG-4 ", Sets{{u"MP4"}, {kMpeg4}}),
                                       Pair(u"QuickTime ", Sets{{u"MOOV", u"MOV", u"QT"}, {kMovie}}),
                                       Pair(u"Wave Audio ", Sets{{u"WAV"}, {kWave}})));
}

TEST(ImportableFileTypeUtilsSniffers, ProjectExtensions)
{
    struct Case
    {
        const char16_t* path;
        bool cinefold;
        bool maravex;
    };
    const Case cases[] = {
        {u"/p/edit.cfproj", true, false},
        {u"/p/EDIT.CFPROJ", true, false},
        {u"/p/edit.cfproj.bak", false, false},
        {u"/p/comp.mvp", false, true},
        {u"/p/comp.MVPX", false, true},
        {u"/p/comp.mv", false, false},
        {u"/p/mvp", false, false},
        {u"", false, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Utils::IsCinefoldProject(c.path), c.cinefold) << std::filesystem::path(c.path);
        EXPECT_EQ(Utils::IsMaravexProject(c.path), c.maravex) << std::filesystem::path(c.path);
    }
}

TEST(ImportableFileTypeUtilsSniffers, InterchangeFilesAreRecognisedByTheirFirstThousandBytes)
{
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "interchange";
    std::filesystem::create_directories(folder);
    const auto write = [&folder](const std::string& inName, const std::string& inContents) {
        const std::filesystem::path path = folder / inName;
        EXPECT_EQ(ZEP::File::WriteFileReplacing(path.u16string(), inContents.data(), inContents.size()), 0);
        return path.u16string();
    };
    const std::string valid = "<?XML version=\"1.0\"?>\n<!DOCTYPE xmeml>\n<XMEML version=\"5\"><Sequence id=\"a\">";

    struct Case
    {
        const char* what;
        UTF16String path;
        bool expected;
    };
    const Case cases[] = {
        {"markers in any case", write("cut.XML", valid), true},
        {"a clip instead of a sequence", write("clip.xml", "<?xml version=\"1.0\"?><xmeml version=\"4\"><clip>"), true},
        {"no content element", write("bare.xml", "<?xml version=\"1.0\"?><xmeml version=\"4\">"), false},
        {"not an interchange file", write("other.xml", "<?xml version=\"1.0\"?><svg><project>"), false},
        {"marker after the first 1000 bytes",
         write("late.xml", "<?xml version=\"1.0\"?>" + std::string(1000, ' ') + "<xmeml version=\"4\"><sequence>"),
         false},
        {"other extension", write("cut.txt", valid), false},
        {"empty file", write("empty.xml", ""), false},
        {"missing file", (folder / "missing.xml").u16string(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utils::IsFCPProject(c.path), c.expected) << c.what;
}

TEST(ImportableFileTypeUtilsErrors, ResultsTranslateToFileServerNumbers)
{
    const std::pair<std::uint32_t, std::int32_t> cases[] = {
        {0xA0070065, 10000}, {0xA0070066, 10001}, {0xA00F0006, 10002}, {0, 10003},          {0xA007006D, 10003},
        {0xA0070064, 10003}, {0x20070000, 10003}, {0xA0070069, 10004}, {0xA007006C, 10007}, {0xA007006F, 10008},
        {0xA0070073, 10009}, {0xA0070074, 10010}, {0xA007007A, 10011}, {0xA007007F, 10012}, {0xA0070083, 10016},
        {0xA0070086, 10019}, {0xA0070087, 10003},
    };
    for (const auto& [result, expected] : cases)
        EXPECT_EQ(Utils::TranslateZEPResultToFileServerError(noxcore::MakeResult(result)), expected)
            << std::hex << result;
}
