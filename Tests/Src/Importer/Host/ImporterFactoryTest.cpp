#include "ML/Inc/Importer/ImporterFactory.h"

#include "PluginSupport/PluginImpl.h"
#include "PluginSupport/PluginLoader.h"
#include "Src/Importer/Host/FakeMediaModule.h"
#include "Support/ScriptedPluginControl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>

namespace
{
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using TestSupport::FakeMediaModule;
using TestSupport::MakeFileDesc;

constexpr std::uint32_t kMovie = 0x4D4F5620; // 'MOV '
constexpr std::uint32_t kJpeg = 0x4A504547;  // 'JPEG'
constexpr std::uint32_t kWave = 0x57415645;  // 'WAVE'
constexpr std::uint32_t kTone = 0x544F4E45;  // 'TONE'

using ModuleRef = ZEP::InterfaceRef<FakeMediaModule>;

std::vector<ML::IMediaModule*> Raw(const ML::MediaModuleList& inModules)
{
    std::vector<ML::IMediaModule*> raw;
    for (const auto& module : inModules)
        raw.push_back(module.Get());
    return raw;
}

UTF16String Decimal(std::uint32_t inValue)
{
    return noxcore::utility::FormatInteger(static_cast<std::int32_t>(inValue));
}

class ImporterFactoryTest : public ::testing::Test
{
protected:
    ModuleRef AddModule(std::int32_t inPriority, ML::FileDescList inFileTypes)
    {
        auto module = ZEP::MakeObject<FakeMediaModule>(inPriority, std::move(inFileTypes));
        mFactory->AddModuleFileTypes(module);
        return module;
    }

    ML::MediaModuleList List(void (ML::IImporterFactory::*inGetter)(ML::MediaModuleList&))
    {
        ML::MediaModuleList modules{ModuleRef()}; // whatever the caller had is replaced
        (*mFactory.Get().*inGetter)(modules);
        return modules;
    }

    ZEP::InterfaceRef<ML::ImporterFactory> mFactory = ML::ImporterFactory::GetInstance();
};
} // namespace

TEST_F(ImporterFactoryTest, IsOneObjectUnderEveryInterfaceUntilTheLastReleaseGoes)
{
    EXPECT_EQ(ML::ImporterFactory::GetInstance(), mFactory);
    EXPECT_EQ(ZEP::InterfaceRef<ML::ImporterFactory>(ML::ImporterFactory::Create()), mFactory);
    const ZEP::InterfaceRef<ZEP::ZEPUnknown> unknown(mFactory);
    EXPECT_TRUE(ZEP::InterfaceRef<ML::IImporterFactory>(unknown));
    EXPECT_TRUE(ZEP::InterfaceRef<ML::IPluginModuleFactory>(unknown));
    ZEP::InterfaceRef<ZEP::ZEPUnknown> main;
    mFactory->GetMainInterface(main);
    EXPECT_EQ(main, unknown);

    AddModule(1, {MakeFileDesc(kMovie, u"*.MOV")});
    main.Reset();
    mFactory.Reset();
    mFactory = ML::ImporterFactory::GetInstance();
    EXPECT_THAT(List(&ML::IImporterFactory::GetAllModules), ::testing::SizeIs(1)) << "kept alive by `unknown`";
}

TEST_F(ImporterFactoryTest, ANewFactoryAfterTheLastReleaseStartsEmpty)
{
    AddModule(1, {MakeFileDesc(kMovie, u"*.MOV")});
    mFactory.Reset();
    mFactory = ML::ImporterFactory::GetInstance();
    EXPECT_THAT(List(&ML::IImporterFactory::GetAllModules), IsEmpty());
    EXPECT_THAT(Raw([&] {
                    ML::MediaModuleList modules;
                    mFactory->GetPriorityOrderedModulesByFilePath(modules, u"clip.mov");
                    return modules;
                }()),
                IsEmpty());
}

// A module's file types become the factory's: extensions from the filter text, flags with the cross reference.
TEST_F(ImporterFactoryTest, AddingAModuleRegistersItsFileTypes)
{
    const auto movie = AddModule(
        2, {MakeFileDesc(kMovie, u"*.MOV;*.QT", ML::kFileTypeFlagCanWriteMetadata), MakeFileDesc(kTone, u"")});
    const auto better = AddModule(9, {MakeFileDesc(kMovie, u"*.MOV", 0)});

    EXPECT_EQ(mFactory->FindExtensionFromFileType(kMovie), u".MOV");
    EXPECT_EQ(mFactory->FindExtensionFromFileType(kTone), u"") << "an empty filter registers no extension";
    EXPECT_EQ(mFactory->FindImporterModule(kMovie), better);
    EXPECT_EQ(mFactory->FindImporterModule(kTone), movie);
    EXPECT_TRUE(mFactory->ImporterCanWriteMetaData(kMovie)) << "the first registration decides";

    ML::MediaModuleList candidates;
    mFactory->GetPriorityOrderedModulesByFilePath(candidates, u"/media/clip.QT");
    EXPECT_THAT(Raw(candidates), ElementsAre(movie.Get()));
    mFactory->GetPriorityOrderedModulesByFilePath(candidates, u"/media/clip.mov");
    EXPECT_THAT(Raw(candidates), ElementsAre(better.Get(), movie.Get()));
    EXPECT_THAT(Raw(List(&ML::IImporterFactory::GetAllModules)), ElementsAre(movie.Get(), better.Get()));

    EXPECT_THROW(mFactory->AddModuleFileTypes({}), ZEP::NullInterfaceException);
}

TEST_F(ImporterFactoryTest, ExtensionRegistrationTakesEachPatternWithoutItsStar)
{
    mFactory->RegisterExtensions(kMovie, u"*.mov;*.qt");
    mFactory->RegisterExtensions(kJpeg, u"*;*.jpg;;*.JPEG;");
    mFactory->AddCrossReference(kJpeg, 1, ML::kFileTypeFlagStill, AddModule(1, {}));

    EXPECT_EQ(mFactory->FindExtensionFromFileType(kMovie), u".MOV");
    EXPECT_EQ(mFactory->FindExtensionFromFileType(kJpeg), u".JPG") << "a star alone names no extension";
    EXPECT_TRUE(mFactory->IsStillFilePath(u"/p/photo.jpeg"));
    EXPECT_FALSE(mFactory->IsStillFilePath(u"/p/noextension")) << "no empty extension was registered";
}

TEST_F(ImporterFactoryTest, CategoryListsFollowTheFirstRegistrationOfEachFileType)
{
    const auto still = AddModule(1, {MakeFileDesc(kJpeg, u"*.JPG", ML::kFileTypeFlagStill)});
    const auto audio = AddModule(1, {MakeFileDesc(kWave, u"*.WAV", ML::kFileTypeFlagAudioOnly),
                                     MakeFileDesc(kMovie, u"*.MOV", ML::kFileTypeFlagAudioVideo)});
    // Declares the movie type as still, but the type's first registration says audio and video.
    const auto late = AddModule(1, {MakeFileDesc(kMovie, u"*.MOV", ML::kFileTypeFlagStill)});
    const auto synthetic = AddModule(1, {MakeFileDesc(kTone, u"", 0)});
    synthetic->mNoFile = true;

    EXPECT_THAT(Raw(List(&ML::IImporterFactory::GetStillModules)), ElementsAre(still.Get()));
    EXPECT_THAT(Raw(List(&ML::IImporterFactory::GetAudioOnlyModules)), ElementsAre(audio.Get()));
    EXPECT_THAT(Raw(List(&ML::IImporterFactory::GetAudioVideoModules)), ElementsAre(audio.Get(), late.Get()));
    EXPECT_THAT(Raw(List(&ML::IImporterFactory::GetNoFileModules)), ElementsAre(synthetic.Get()));
    EXPECT_TRUE(mFactory->ImporterIsStill(kJpeg));
    EXPECT_FALSE(mFactory->ImporterIsStill(kMovie));
    EXPECT_TRUE(mFactory->IsStillFilePath(u"/p/a.Jpg"));
    EXPECT_FALSE(mFactory->IsStillFilePath(u"/p/a.mov"));
}

TEST_F(ImporterFactoryTest, InstanceStringsNameAModuleByImporterIDOrAFileType)
{
    AddModule(1, {MakeFileDesc(kMovie, u"*.MOV")});
    const auto high = AddModule(8, {MakeFileDesc(kMovie, u"*.MOV")});
    const auto named = AddModule(0, {MakeFileDesc(kWave, u"*.WAV")});
    named->mInstanceText = Decimal(kMovie); // its importer ID happens to read like the movie type

    EXPECT_EQ(mFactory->FindModuleByInstanceString(Decimal(kMovie)), named) << "an importer ID is looked for first";
    EXPECT_EQ(mFactory->FindModuleByInstanceString(Decimal(kWave)), named);
    named->mInstanceText.clear();
    EXPECT_EQ(mFactory->FindModuleByInstanceString(Decimal(kMovie)), high);
    EXPECT_FALSE(mFactory->FindModuleByInstanceString(u"clip.mov"));
    EXPECT_FALSE(mFactory->FindModuleByInstanceString(u""));
}

TEST_F(ImporterFactoryTest, SyntheticInstanceStringsNameAModuleWithoutFiles)
{
    const auto synthetic = AddModule(1, {MakeFileDesc(kTone, u"")});
    synthetic->mNoFile = true;
    synthetic->mImporterID = 0x42415253; // 'BARS'
    AddModule(1, {MakeFileDesc(kWave, u"*.WAV")});

    struct Case
    {
        UTF16String instanceString;
        bool synthetic;
    };
    const Case cases[] = {
        {Decimal(0x42415253), true}, // the importer ID of the module without files
        {Decimal(kTone), true},      // a file type whose first module makes synthetic media
        {Decimal(kWave), false},     {u"0", false}, {u"bars", false}, {u"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mFactory->ImporterIsSynthetic(c.instanceString), c.synthetic)
            << std::filesystem::path(c.instanceString);
}

TEST_F(ImporterFactoryTest, TheOpenCallbackReleasesWhatItHeldWhenReplaced)
{
    const auto held = std::make_shared<int>(0);
    mFactory->SetOpenCallback([held](const UTF16String&) { return 0; });
    EXPECT_EQ(held.use_count(), 2);
    mFactory->SetOpenCallback({});
    EXPECT_EQ(held.use_count(), 1);
}

// The plug-in loader's road: probe, let the module describe itself, register. A module whose plug-in failed its
// initialisation is not taken; a library without the importer entry point is no importer.
TEST_F(ImporterFactoryTest, TakesInitialisedImporterPluginsOnly)
{
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "factory-plugins";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    ScriptedPlugin good(ScriptedPlugin::CopyInto(folder.string(), "libGood.so"));
    good.SetImporterID(0x474F4F44);
    good.AddFileType(kMovie, 0, "Movie", {"mov"});
    ScriptedPlugin failing(ScriptedPlugin::CopyInto(folder.string(), "libFailing.so"));
    failing.SetResult(kImpSelInit, kImpErrOther);
    failing.AddFileType(kWave, 0, "Wave", {"wav"});

    std::vector<ZEP::InterfaceRef<ML::IPluginModule>> loaded;
    const ML::PluginScanReport report = ML::LoadPlugins(mFactory, {folder.string()}, loaded);
    const auto modules = List(&ML::IImporterFactory::GetAllModules);
    ASSERT_THAT(modules, ::testing::SizeIs(1));
    EXPECT_EQ(modules.front()->GetDisplayName(), u"Good");
    ML::MediaModuleList candidates;
    mFactory->GetPriorityOrderedModulesByFilePath(candidates, u"clip.mov");
    EXPECT_THAT(Raw(candidates), ElementsAre(modules.front().Get()));

    ZEP::InterfaceRef<ML::IPluginModule> probed;
    ML::PluginKind kind = ML::PluginKind::Importer;
    const auto notAPlugin = ML::PluginImpl::Create(ScriptedPlugin::BuiltPath() + ".missing");
    EXPECT_EQ(mFactory->ProbeLibrary(probed, notAPlugin, kind), 0);
    EXPECT_EQ(kind, ML::PluginKind::NotAPlugin);
    EXPECT_FALSE(probed);
    EXPECT_THROW(mFactory->ProbeLibrary(probed, {}, kind), ZEP::NullInterfaceException);

    const auto library = ML::PluginImpl::Create((folder / "libGood.so").string());
    EXPECT_EQ(mFactory->ProbeLibrary(probed, library, kind), 0);
    EXPECT_EQ(kind, ML::PluginKind::Importer);
    EXPECT_TRUE(ZEP::InterfaceRef<ML::ImporterModule>(probed));
}
