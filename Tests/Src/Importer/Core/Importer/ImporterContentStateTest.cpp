#include "ML/Inc/Importer/Importer.h"

#include "Plugin/ImporterPlugin.h"
#include "Src/Importer/Core/Importer/TestImporter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

using ImporterTests::TestImporter;
using noxcore::utility::Guid;

namespace
{
/// A plug-in module whose static call runs a test's function; nothing else is asked of it here.
class AnsweringModule final : public ZEP::Object<AnsweringModule, ML::IPluginModule>
{
public:
    explicit AnsweringModule(std::function<std::int32_t(std::int32_t, void*)> inAnswer) : mAnswer(std::move(inAnswer))
    {
    }
    UTF16String GetRegistryKeyName() const override { return u"Importer"; }
    noxcore::Result SerializeToRegistry(ZEP::RegistryKey&, bool&) override { return -1; }
    noxcore::Result SerializeFromRegistry(ZEP::RegistryKey&) override { return -1; }
    void GetMainInterface(ZEP::InterfaceRef<ZEP::ZEPUnknown>& outInterface) override
    {
        outInterface = ZEP::InterfaceRef<ZEP::ZEPUnknown>(AsUnknown());
    }
    bool GetSupportsVersion7() override { return false; }
    bool GetSupportsVersion8() override { return true; }
    std::int32_t CallImportModuleStatic(std::int32_t inSelector, void* inParam1, void*) override
    {
        return mAnswer(inSelector, inParam1);
    }
    std::int32_t CallImportModuleInstance(std::int32_t, void*, void*) override { return -1; }
    std::int32_t CallOpenFile(void*, void*) override { return -1; }

private:
    std::function<std::int32_t(std::int32_t, void*)> mAnswer;
};

ZEP::InterfaceRef<TestImporter> ImporterWithPlugin(std::function<std::int32_t(std::int32_t, void*)> inAnswer)
{
    auto importer = ZEP::MakeObject<TestImporter>();
    importer->Init(ZEP::MakeObject<AnsweringModule>(std::move(inAnswer)), 0, noxmediatypes::kFrameRate_Zero,
                   noxmediatypes::kFrameRate_Zero, {}, {});
    return importer;
}

constexpr Guid kPluginState = Guid::FromString("{0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9}");
} // namespace

TEST(ImporterContentStateTest, ThePluginNamesTheStateOfTheNormalizedPath)
{
    UTF16String askedPath;
    std::string presetText;
    const auto importer = ImporterWithPlugin([&](std::int32_t inSelector, void* inRecord) {
        EXPECT_EQ(inSelector, kImpSelQueryContentState);
        auto* record = static_cast<ImporterContentStateRecord*>(inRecord);
        askedPath = reinterpret_cast<const char16_t*>(record->path);
        presetText = record->contentState;
        std::snprintf(record->contentState, sizeof record->contentState, "%s", "0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9");
        return 5;
    });

    Guid state;
    EXPECT_EQ(importer->GetContentStateFromPlugin(u"/media/./cuts/../clip.mov", state), 5) << "not translated";
    EXPECT_EQ(state, kPluginState);
    EXPECT_EQ(askedPath, u"/media/clip.mov");
    EXPECT_EQ(presetText, "00000000-0000-0000-0000-000000000000");
}

// A plug-in that fills the whole field without a terminator, or writes no Guid, must not make the host read past
// the record (the address sanitizer watches) nor hand out a state it did not give.
TEST(ImporterContentStateTest, AStateThatIsNotGuidTextIsTheNullGuid)
{
    for (const auto& fill : std::vector<std::function<void(char*)>>{
             [](char* inField) { std::memset(inField, 'F', sizeof(CfPluginID)); },
             [](char* inField) { std::snprintf(inField, sizeof(CfPluginID), "%s", "not a guid"); }})
    {
        const auto importer = ImporterWithPlugin([&](std::int32_t, void* inRecord) {
            fill(static_cast<ImporterContentStateRecord*>(inRecord)->contentState);
            return 0;
        });
        Guid state = kPluginState;
        EXPECT_EQ(importer->GetContentStateFromPlugin(u"/media/clip.mov", state), 0);
        EXPECT_EQ(state, Guid());
    }
}

TEST(ImporterContentStateTest, WithoutAModuleThePluginCannotBeAsked)
{
    const auto importer = ZEP::MakeObject<TestImporter>();
    Guid state;
    EXPECT_THROW(importer->GetContentStateFromPlugin(u"/media/clip.mov", state), ZEP::NullInterfaceException);
}

TEST(ImporterContentStateTest, TheFileDateStateFollowsTheDateAndThePath)
{
    const char* home = std::getenv("INTAKEHUB_HOME");
    const std::filesystem::path folder =
        std::filesystem::path(home != nullptr ? home : ::testing::TempDir()) / "content state";
    std::filesystem::create_directories(folder);
    const std::filesystem::path first = folder / "first.mov";
    const std::filesystem::path second = folder / "second.mov";
    std::ofstream(first) << "media";
    std::ofstream(second) << "media";
    std::filesystem::last_write_time(second, std::filesystem::last_write_time(first));
    const UTF16String firstPath = noxcore::utility::UTF8to16(first.string());
    const UTF16String secondPath = noxcore::utility::UTF8to16(second.string());

    const Guid firstState = ML::Importer::MakeFileDateContentState(firstPath);
    EXPECT_NE(firstState, Guid());
    EXPECT_EQ(ML::Importer::MakeFileDateContentState(firstPath), firstState);
    EXPECT_NE(ML::Importer::MakeFileDateContentState(secondPath), firstState) << "same date, other path";

    std::filesystem::last_write_time(first, std::filesystem::last_write_time(first) - std::chrono::hours(24));
    EXPECT_NE(ML::Importer::MakeFileDateContentState(firstPath), firstState) << "the file was rewritten";
    EXPECT_EQ(ML::Importer::MakeFileDateContentState(noxcore::utility::UTF8to16((folder / "missing.mov").string())),
              Guid());
}
