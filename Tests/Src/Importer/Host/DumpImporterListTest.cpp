#include "Importer/Host/DumpImporterList.h"

#include "ML/Inc/Importer/ImporterFactory.h"
#include "PluginSupport/PluginLoader.h"
#include "Src/Importer/Host/FactoryClassRegistration.h"
#include "Support/ScriptedPluginControl.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <memory>

namespace
{
constexpr std::u16string_view kHeader =
    u"\r\n------------------------\r\nStratum Importer List\r\n------------------------\r\n";

class DumpImporterListTest : public ::testing::Test
{
protected:
    void SetUp() override { TestSupport::RegisterImporterFactoryClass(); }

    /// Two scripted plug-ins, loaded the way start-up loads plug-ins: the factory keeps the modules that initialised.
    void LoadTwoPlugins()
    {
        const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "dump-importer-list";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);

        ScriptedPlugin alpha(ScriptedPlugin::CopyInto(folder.string(), "libAlpha.so"));
        alpha.SetImporterID(0x414C5048);
        alpha.SetCapability(offsetof(ImporterCapabilities, priority), 5);
        alpha.AddFileType(0x4D4F5620, 0, "Movie", {"mov", "qt"});
        alpha.AddFileType(0x544F4E45, 0, "Tone", {});

        ScriptedPlugin bravo(ScriptedPlugin::CopyInto(folder.string(), "libBravo.so"));
        bravo.SetImporterID(0x42524156);
        bravo.SetCapability(offsetof(ImporterCapabilities, priority), 0xFFFFFFFF);
        bravo.AddFileType(0x57415645, 0, "Wave", {"wav"});

        mFactory = ML::ImporterFactory::GetInstance();
        std::vector<ZEP::InterfaceRef<ML::IPluginModule>> modules;
        const ML::PluginScanReport report = ML::LoadPlugins(mFactory, {folder.string()}, modules);
        ASSERT_EQ(report.mRegistered.size(), 2u);
    }

    static UTF16String Run(const UTF16String& inArguments)
    {
        noxcore::console::UTF16StringStream output;
        IntakeHub::DumpImporterList().Run(inArguments, output);
        return output.str();
    }

    ZEP::InterfaceRef<ML::ImporterFactory> mFactory;
};
} // namespace

TEST_F(DumpImporterListTest, NamesTheCommandAndItsHelp)
{
    const IntakeHub::DumpImporterList command;
    EXPECT_EQ(command.GetName(), u"ML.DumpImporterList");
    EXPECT_EQ(command.GetHelp(), u"ML.DumpImporterList [x = dump just extensions]  - Lists ST Importer info for all "
                                 u"loaded importer plug-ins");
}

TEST_F(DumpImporterListTest, WithoutModulesPrintsTheHeaderOnly)
{
    EXPECT_EQ(Run(u""), UTF16String(kHeader) + u"\r\n");
}

// Descriptions are numbered from 1 in every module; a file type without extensions still gets its two lines.
TEST_F(DumpImporterListTest, ListsEveryLoadedPluginWithItsFileTypes)
{
    LoadTwoPlugins();
    const UTF16String expected = UTF16String(kHeader) + u"\r\nAlpha\r\nPriority = 5\r\n"
                                                        u"Description 1: Movie (*.mov,*.qt)\r\nExtensions: MOV; QT \r\n"
                                                        u"Description 2: Alpha\r\nExtensions: \r\n\r\n"
                                                        u"\r\nBravo\r\nPriority = -1\r\n"
                                                        u"Description 1: Wave (*.wav)\r\nExtensions: WAV \r\n\r\n"
                                                        u"\r\n";
    for (const char16_t* arguments : {u"", u" x", u"-x", u"xx", u"detail"})
        EXPECT_EQ(Run(arguments), expected) << "arguments \"" << std::filesystem::path(arguments) << "\"";
}

TEST_F(DumpImporterListTest, TheFirstWordXListsExtensionsOnly)
{
    LoadTwoPlugins();
    const UTF16String expected = UTF16String(kHeader) + u"\r\nAlpha\r\nPriority = 5\r\nExtensions: MOV;\r\nQT\r\n\r\n" +
                                 u"\r\nBravo\r\nPriority = -1\r\nExtensions: WAV\r\n\r\n" + u"\r\n";
    for (const char16_t* arguments : {u"x", u"X", u"x anything"})
        EXPECT_EQ(Run(arguments), expected) << "arguments \"" << std::filesystem::path(arguments) << "\"";
}

TEST_F(DumpImporterListTest, RunsThroughTheConsole)
{
    LoadTwoPlugins();
    noxcore::console::CommandRegistry::RegisterCommand(UTF16String(IntakeHub::DumpImporterList::kName),
                                                       UTF16String(IntakeHub::DumpImporterList::kHelp),
                                                       [] { return std::make_unique<IntakeHub::DumpImporterList>(); });
    noxcore::console::UTF16StringStream output;
    EXPECT_EQ(noxcore::console::CommandRegistry::RunCommandLine(u"ML.DumpImporterList X", output), 0);
    EXPECT_EQ(output.str(), Run(u"x"));
}
