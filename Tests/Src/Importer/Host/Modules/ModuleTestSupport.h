#pragma once
// A fixture for importer-module tests: a private home folder (so the registry is the test's own), a copy of the
// scripted plug-in in a plug-in folder, and importer modules made for it.
#include "ML/Inc/Importer/ImporterFactory.h"
#include "ML/Inc/Importer/ImporterModule.h"
#include "PluginSupport/PluginCrashReport.h"
#include "PluginSupport/PluginImpl.h"
#include "Support/Environment.h"
#include "Support/ScriptedPluginControl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The thread sanitizer delivers signals through a handler of its own, which a jump out of a fault cannot leave;
// under it a plug-in's crash is not tested.
#if defined(__SANITIZE_THREAD__)
constexpr bool kPluginFaultsAreCaught = false;
#else
constexpr bool kPluginFaultsAreCaught = true;
#endif
#define SKIP_UNLESS_PLUGIN_FAULTS_ARE_CAUGHT()                                                                         \
    if (!kPluginFaultsAreCaught)                                                                                       \
    GTEST_SKIP() << "plug-in faults are not delivered under the thread sanitizer"

class ModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "modules-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        mFolder = pattern;
        mHome.emplace(kHomeVariable, mFolder + "/home");
        mPluginFolder = mFolder + "/plugins";
        mPluginPath = ScriptedPlugin::CopyInto(mPluginFolder, "libScriptedModule.so");
        mPlugin = std::make_unique<ScriptedPlugin>(mPluginPath);
        mPreviousCrashHandler =
            ML::SetPluginCrashReportHandler([this](const std::string& inKind, const UTF16String& inName) {
                mCrashReports.push_back({inKind, inName});
            });
        // Modules register their file types with the process-wide factory; holding it keeps them for the test.
        mFactory = ML::ImporterFactory::GetInstance();
    }

    void TearDown() override
    {
        mFactory.Reset();
        ML::SetPluginCrashReportHandler(mPreviousCrashHandler);
        mPlugin.reset();
        mHome.reset();
        std::error_code error;
        std::filesystem::remove_all(mFolder, error);
    }

    ZEP::InterfaceRef<ML::ImporterModule> MakeModule() const
    {
        auto module = ZEP::MakeObject<ML::ImporterModule>();
        module->SetLibrary(ZEP::InterfaceRef<ML::IPluginLibrary>(ML::PluginImpl::Create(mPluginPath)));
        return module;
    }

    ScriptedPlugin& Plugin() { return *mPlugin; }

    struct CrashReport
    {
        std::string mKind;
        UTF16String mDisplayName;
    };

    static constexpr const char* kHomeVariable = "INTAKEHUB_HOME";

    std::string mFolder;
    std::optional<TestSupport::ScopedEnvironment> mHome;
    std::string mPluginFolder;
    std::string mPluginPath;
    std::unique_ptr<ScriptedPlugin> mPlugin;
    std::vector<CrashReport> mCrashReports;
    ML::PluginCrashReportHandler mPreviousCrashHandler;
    ZEP::InterfaceRef<ML::ImporterFactory> mFactory;
};
