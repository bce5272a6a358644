#pragma once
// A fixture for importer-instance tests: a module over a copy of the scripted plug-in, scripted to open a file with
// a file reference and private data of its own and to give the reference up when it quiets the file.
#include "Src/Importer/Host/Modules/ModuleTestSupport.h"

#include "Core/DebugDatabase.h"
#include "ML/Inc/Importer/ImporterInstance.h"
#include "MediaFramework/FileManager.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstddef>
#include <string_view>

class InstanceTest : public ModuleTest
{
protected:
    static constexpr std::int64_t kPluginFileReference = 42;
    static constexpr std::uint64_t kPluginPrivateData = 0xFEED;
    static constexpr std::int64_t kNoFileReference = -1;
    static constexpr std::uint32_t kFileType = 0x54535420; // 'TST '

    void SetUp() override
    {
        ModuleTest::SetUp();
        mModule = MakeModule();
        ScriptOpenAndQuiet();
    }

    void TearDown() override
    {
        mModule.Reset();
        ModuleTest::TearDown();
    }

    void ScriptOpenAndQuiet()
    {
        Plugin().SetResult(kImpSelOpenFile, kImpErrNone);
        Plugin().AddWrite(kImpSelOpenFile, 1, 0, &kPluginFileReference, sizeof kPluginFileReference);
        Plugin().AddWrite(kImpSelOpenFile, 2, offsetof(ImporterOpenRecord, privateData), &kPluginPrivateData,
                          sizeof kPluginPrivateData);
        Plugin().SetResult(kImpSelQuietFile, kImpErrNone);
        Plugin().AddWrite(kImpSelQuietFile, 1, 0, &kNoFileReference, sizeof kNoFileReference);
        Plugin().SetResult(kImpSelCloseFile, kImpErrNone);
        Plugin().SetResult(kImpSelGetFileInfo, kImpErrNone);
    }

    /// A new instance at inIndex, with its own mutex, not yet opened.
    ZEP::InterfaceRef<ML::ImporterInstance> MakeInstance(std::uint32_t inIndex = 0,
                                                         const UTF16String& inPath = u"/media/clip.tst")
    {
        auto instance = ZEP::MakeObject<ML::ImporterInstance>();
        if (!inPath.empty())
            instance->SetPath(inPath);
        instance->Init(ZEP::InterfaceRef<ML::IPluginModule>(mModule), kFileType, false, 7, inIndex, {}, {});
        return instance;
    }

    /// A new instance, opened, its file information read once, and forgotten calls.
    ZEP::InterfaceRef<ML::ImporterInstance> MakeOpenInstance(std::uint32_t inIndex = 0)
    {
        auto instance = MakeInstance(inIndex);
        EXPECT_EQ(instance->Open(), 0);
        imFileInfoRec8 info{};
        EXPECT_EQ(instance->GetFileInfo(info), 0);
        Plugin().ForgetCalls();
        return instance;
    }

    static ZEP::InterfaceRef<ML::IImporterInstance> AsInterface(
        const ZEP::InterfaceRef<ML::ImporterInstance>& inInstance)
    {
        return ZEP::InterfaceRef<ML::IImporterInstance>(inInstance);
    }

    std::size_t CountCalls(std::int32_t inSelector) const
    {
        const auto calls = mPlugin->Calls();
        return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), inSelector));
    }

    ZEP::InterfaceRef<ML::ImporterModule> mModule;
};

/// Sets a sweep setting in the debug database and reads the settings again; the destructor puts the built-in
/// value back.
class ScopedSweepSetting
{
public:
    ScopedSweepSetting(std::u16string_view inName, std::u16string_view inText, std::u16string_view inDefault)
        : mName(inName), mDefault(inDefault)
    {
        noxcore::debug::DebugDatabase::Instance().SetEntry(mName, inText);
        ML::ReadSweepSettings();
    }
    ~ScopedSweepSetting()
    {
        noxcore::debug::DebugDatabase::Instance().SetEntry(mName, mDefault);
        ML::ReadSweepSettings();
        noxcore::debug::DebugDatabase::Instance().RemoveEntry(mName);
    }

private:
    UTF16String mName;
    UTF16String mDefault;
};
