#pragma once
// The FFmpeg importer spoken to as the host speaks to it: the built plug-in loaded with dlopen, called through its
// entry point with a call record that carries the host's suite record, and the records of the plug-in interface.
#include "Plugin/ImporterPlugin.h"
#include "PluginSupport/PollenetSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <string>

namespace FFmpegImporterTests
{
class PluginCaller
{
public:
    PluginCaller()
    {
        mLibrary = dlopen(INTAKEHUB_PLUGIN_DIR "/FFmpegImporter.so", RTLD_NOW | RTLD_LOCAL);
        if (mLibrary)
            mEntry = reinterpret_cast<ImporterEntryFunc>(dlsym(mLibrary, kImporterEntryPointName));
        mCallRecord.recordVersion = kImporterCallRecordVersion;
        mCallRecord.suites = ML::GetPluginSuitePtr();
    }
    ~PluginCaller()
    {
        if (mLibrary)
            dlclose(mLibrary);
    }
    PluginCaller(const PluginCaller&) = delete;
    PluginCaller& operator=(const PluginCaller&) = delete;

    bool IsLoaded() const { return mEntry != nullptr; }
    std::string LoadError() const { return mLibrary ? "no entry point" : dlerror(); }
    void* Library() const { return mLibrary; }
    /// The host's suite record that every call carries.
    const PluginSuiteRecord* Suites() const { return mCallRecord.suites; }

    std::int32_t Call(std::int32_t inSelector, void* inParam1 = nullptr, void* inParam2 = nullptr)
    {
        return mEntry(inSelector, &mCallRecord, inParam1, inParam2);
    }

private:
    void* mLibrary = nullptr;
    ImporterEntryFunc mEntry = nullptr;
    ImporterCallRecord mCallRecord{};
};
} // namespace FFmpegImporterTests
