/*
 * Drives one mapped copy of the scripted plug-in by finding its control functions by name at each
 * use and calling them through function types spelled out here. The constructor maps the library
 * and clears its script; the setters then pass entries on, and the recorded calls are copied back
 * for a test to inspect. The compiler cannot check those function types against
 * ScriptedPluginAPI.h, so a changed declaration there needs the same change here. The script
 * itself lives in the library; the handle owns only its reference to the library and the function
 * object behind the indexing hook.
 */
#include "ScriptedPluginControl.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>

std::string ScriptedPlugin::BuiltPath()
{
    return std::string(INTAKEHUB_TEST_PLUGIN_DIR) + "/libScriptedPlugin.so";
}

std::string ScriptedPlugin::CopyInto(const std::string& inFolder, const std::string& inFileName)
{
    // Makes missing parent folders too and accepts a folder that exists; copy_file would fail
    // without it.
    std::filesystem::create_directories(inFolder);
    std::string path = inFolder + "/" + inFileName;
    std::filesystem::copy_file(BuiltPath(), path, std::filesystem::copy_options::overwrite_existing);
    return path;
}

ScriptedPlugin::ScriptedPlugin(const std::string& inPath) : mPath(inPath)
{
    // RTLD_NOW resolves the library's function references here, so an unresolved one fails the
    // constructor and not a later call. RTLD_LOCAL keeps the identically named exports of several
    // copies out of the global symbol scope.
    mHandle = dlopen(mPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!mHandle)
        throw std::runtime_error("cannot load the scripted plug-in " + mPath + ": " + dlerror());
    // If the copy was already loaded, dlopen returns that same copy, along with whatever script an
    // earlier user left in it.
    Reset();
}

ScriptedPlugin::~ScriptedPlugin()
{
    // The plug-in holds a bare pointer to the function object that mIndexingHook owns. The host
    // may keep the library mapped after this handle goes, so the pointer is withdrawn before the
    // member is destroyed.
    if (mIndexingHook)
        Lookup<void (*)(ScriptedIndexingHook, void*)>("xScriptedSetIndexingHook")(nullptr, nullptr);
    // Drops this handle's reference only; the library stays mapped while another dlopen reference
    // to it remains.
    dlclose(mHandle);
}

// Function must be a function pointer type, as the symbol's address is cast to it unchecked. The
// template can be defined here because its uses are all in this file.
template <class Function>
Function ScriptedPlugin::Lookup(const char* inName) const
{
    void* symbol = dlsym(mHandle, inName);
    if (!symbol)
        throw std::runtime_error(std::string("the scripted plug-in lacks ") + inName);
    return reinterpret_cast<Function>(symbol);
}

void ScriptedPlugin::Reset()
{
    Lookup<void (*)()>("xScriptedReset")();
}

void ScriptedPlugin::SetImporterID(std::uint32_t inImporterID)
{
    Lookup<void (*)(std::uint32_t)>("xScriptedSetImporterID")(inImporterID);
}

void ScriptedPlugin::SetResult(std::int32_t inSelector, std::int32_t inResult)
{
    Lookup<void (*)(std::int32_t, std::int32_t)>("xScriptedSetResult")(inSelector, inResult);
}

void ScriptedPlugin::QueueResult(std::int32_t inSelector, std::int32_t inResult)
{
    Lookup<void (*)(std::int32_t, std::int32_t)>("xScriptedQueueResult")(inSelector, inResult);
}

void ScriptedPlugin::SetCrash(std::int32_t inSelector, std::int32_t inCrashKind)
{
    Lookup<void (*)(std::int32_t, std::int32_t)>("xScriptedSetCrash")(inSelector, inCrashKind);
}

void ScriptedPlugin::AddWrite(std::int32_t inSelector, std::int32_t inParam, std::uint32_t inOffset, const void* inData,
                              std::uint32_t inSize)
{
    Lookup<void (*)(std::int32_t, std::int32_t, std::uint32_t, const void*, std::uint32_t)>("xScriptedAddWrite")(
        inSelector, inParam, inOffset, inData, inSize);
}

void ScriptedPlugin::AddTableWrite(std::int32_t inSelector, std::int32_t inParam, std::uint32_t inTableOffset,
                                   std::uint32_t inEntry, std::uint32_t inOffset, const void* inData,
                                   std::uint32_t inSize)
{
    Lookup<void (*)(std::int32_t, std::int32_t, std::uint32_t, std::uint32_t, std::uint32_t, const void*,
                    std::uint32_t)>("xScriptedAddTableWrite")(inSelector, inParam, inTableOffset, inEntry, inOffset,
                                                              inData, inSize);
}

void ScriptedPlugin::SetCapture(std::int32_t inSelector, std::int32_t inParam, std::uint32_t inSize)
{
    Lookup<void (*)(std::int32_t, std::int32_t, std::uint32_t)>("xScriptedSetCapture")(inSelector, inParam, inSize);
}

// Always writes four bytes, so inOffset must name a field of that width or its neighbours are
// overwritten. Writes run in the order given, so the later of two values for one field wins.
void ScriptedPlugin::SetCapability(std::uint32_t inOffset, std::uint32_t inValue)
{
    AddWrite(kImpSelInit, 1, inOffset, &inValue, sizeof inValue);
}

void ScriptedPlugin::SetFileInfoVersion(const std::string& inGuidText)
{
    char text[sizeof(ImporterCapabilities::fileInfoVersion)] = {};
    inGuidText.copy(text, sizeof text - 1); // the rest stays zero: the text ends within the field
    // Sends the whole field, zeros included, so nothing that was in the host's record shows after
    // a short text. A text too long for the field is cut.
    AddWrite(kImpSelInit, 1, offsetof(ImporterCapabilities, fileInfoVersion), text, sizeof text);
}

void ScriptedPlugin::SetAcceleratorName(const std::u16string& inName)
{
    Lookup<void (*)(const ImpUTF16Char*)>("xScriptedSetAcceleratorName")(inName.c_str());
}

void ScriptedPlugin::AddFileType(std::uint32_t inFileType, std::uint32_t inFlags, const std::string& inShortName,
                                 const std::vector<std::string>& inExtensions, bool inExtraFlagBit9,
                                 bool inCanWriteMetadata)
{
    // Zeroed first: the end of the short name and the end of the extension list both rely on bytes
    // that are never written.
    ImporterFileTypeRecord record{};
    record.fileType = inFileType;
    record.flags = inFlags;
    record.extraFlagBit9 = inExtraFlagBit9 ? 1 : 0;
    record.canWriteMetadata = inCanWriteMetadata ? 1 : 0;
    std::strncpy(record.shortName, inShortName.c_str(), sizeof record.shortName - 1);
    std::size_t at = 0;
    for (const std::string& extension : inExtensions)
    {
        // The 2 covers the extension's own terminator and the zero byte that closes the list. With
        // "mov" and "qt", at goes from 0 to 4 to 7, and byte 7 stays zero, so 8 bytes are needed.
        if (at + extension.size() + 2 > sizeof record.extensions)
            throw std::invalid_argument("the extensions do not fit in the file-type record");
        std::memcpy(record.extensions + at, extension.c_str(), extension.size() + 1);
        at += extension.size() + 1;
    }
    Lookup<void (*)(const ImporterFileTypeRecord*)>("xScriptedAddFileType")(&record);
}

void ScriptedPlugin::SetMetaDataItem(std::uint32_t inKind, const std::vector<std::uint8_t>& inBytes)
{
    Lookup<void (*)(std::uint32_t, const void*, std::uint32_t)>("xScriptedSetMetaDataItem")(
        inKind, inBytes.data(), static_cast<std::uint32_t>(inBytes.size()));
}

void ScriptedPlugin::SetSubtypes(std::uint32_t inFileType,
                                 const std::vector<std::pair<std::uint32_t, std::u16string>>& inSubtypes)
{
    std::vector<ImporterSubtypeEntry> entries(inSubtypes.size());
    for (std::size_t i = 0; i < inSubtypes.size(); ++i)
    {
        entries[i].subtype = inSubtypes[i].first;
        // Unit by unit: the entry is packed, so its name is never handed out as a pointer.
        const std::u16string& name = inSubtypes[i].second;
        // Counts two-byte units and keeps the last one zero as terminator: a 64-byte field would
        // take 31 units, and a longer name is cut.
        const std::size_t units = std::min<std::size_t>(name.size(), sizeof(ImporterSubtypeEntry::name) / 2 - 1);
        for (std::size_t unit = 0; unit < units; ++unit)
            entries[i].name[unit] = name[unit];
    }
    Lookup<void (*)(std::uint32_t, const ImporterSubtypeEntry*, std::int32_t)>("xScriptedSetSubtypes")(
        inFileType, entries.data(), static_cast<std::int32_t>(entries.size()));
}

std::vector<ScriptedPluginCall> ScriptedPlugin::CallDetails() const
{
    // The count is read once, so calls that arrive during the copying are left out. An index that
    // is no longer valid, after a concurrent ForgetCalls for instance, is skipped.
    const auto count = Lookup<std::int32_t (*)()>("xScriptedGetCallCount")();
    const auto get = Lookup<std::int32_t (*)(std::int32_t, ScriptedPluginCall*)>("xScriptedGetCall");
    std::vector<ScriptedPluginCall> calls;
    for (std::int32_t i = 0; i < count; ++i)
    {
        ScriptedPluginCall call{};
        if (get(i, &call) == 0)
            calls.push_back(call);
    }
    return calls;
}

std::vector<std::int32_t> ScriptedPlugin::Calls() const
{
    std::vector<std::int32_t> selectors;
    for (const ScriptedPluginCall& call : CallDetails())
        selectors.push_back(call.selector);
    return selectors;
}

void ScriptedPlugin::QueueDeferredRequest(std::uint32_t inTask)
{
    Lookup<void (*)(std::uint32_t)>("xScriptedQueueDeferredRequest")(inTask);
}

void ScriptedPlugin::QueueIndexingPass(std::int32_t inResult, float inProgress, std::uint8_t inRefresh,
                                       bool inCallAgain)
{
    Lookup<void (*)(std::int32_t, float, std::uint8_t, std::uint8_t)>("xScriptedQueueIndexingPass")(
        inResult, inProgress, inRefresh, inCallAgain ? 1 : 0);
}

// A C callback cannot carry captured state, so the plug-in gets a captureless lambda as the
// function and the std::function's address as its context. An empty inHook is registered all the
// same, and calling it throws std::bad_function_call.
void ScriptedPlugin::SetIndexingHook(std::function<void(std::int32_t)> inHook)
{
    // On the heap, so the address given to the plug-in stays valid when ownership moves into the
    // member.
    auto hook = std::make_unique<std::function<void(std::int32_t)>>(std::move(inHook));
    const ScriptedIndexingHook trampoline = [](void* inContext, std::int32_t inCallNumber) {
        (*static_cast<std::function<void(std::int32_t)>*>(inContext))(inCallNumber);
    };
    Lookup<void (*)(ScriptedIndexingHook, void*)>("xScriptedSetIndexingHook")(trampoline, hook.get());
    // Only now is the earlier function object destroyed, after the plug-in has been given the new
    // one. No call of the earlier hook may still be running at this point.
    mIndexingHook = std::move(hook);
}

void ScriptedPlugin::ForgetCalls()
{
    Lookup<void (*)()>("xScriptedForgetCalls")();
}

void ScriptedPlugin::QueueWrite(std::int32_t inSelector, std::int32_t inParam, std::uint32_t inOffset,
                                const void* inData, std::uint32_t inSize)
{
    Lookup<void (*)(std::int32_t, std::int32_t, std::uint32_t, const void*, std::uint32_t)>("xScriptedQueueWrite")(
        inSelector, inParam, inOffset, inData, inSize);
}

void ScriptedPlugin::SetPaintsFrames(bool inOn)
{
    Lookup<void (*)(std::int32_t)>("xScriptedSetPaintsFrames")(inOn ? 1 : 0);
}

void ScriptedPlugin::QueueDeliveredFrame(void* inHandle)
{
    Lookup<void (*)(void*)>("xScriptedQueueDeliveredFrame")(inHandle);
}

void ScriptedPlugin::SetAsyncImporter(bool inOn)
{
    Lookup<void (*)(std::int32_t)>("xScriptedSetAsyncImporter")(inOn ? 1 : 0);
}

void ScriptedPlugin::SetOpensRealFiles(bool inOn)
{
    Lookup<void (*)(std::int32_t)>("xScriptedSetOpensRealFiles")(inOn ? 1 : 0);
}

std::int32_t ScriptedPlugin::OpenFileCount(std::int32_t* outMostOpen) const
{
    return Lookup<std::int32_t (*)(std::int32_t*)>("xScriptedGetOpenFileCount")(outMostOpen);
}

const PluginSuiteRecord* ScriptedPlugin::SuiteRecord() const
{
    return Lookup<const PluginSuiteRecord* (*)()>("xScriptedGetSuiteRecord")();
}
