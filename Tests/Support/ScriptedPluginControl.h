#pragma once
// Tests' handle on the scripted test plug-in. It maps the same library file that the host loads (the dynamic
// loader hands both the same copy) and reaches the plug-in's control functions by name, so a test scripts what
// that copy answers and reads what it was sent.
//
//     const std::string path = ScriptedPlugin::CopyInto(folder, "libFirst.so");
//     ScriptedPlugin plugin(path);
//     plugin.SetResult(kImpSelGetFileInfo, kImpErrBadHeader);
//     ... the host loads the folder ...
//     EXPECT_THAT(plugin.Calls(), Contains(kImpSelInit));
//
// Copies under different names are separate plug-ins with separate scripts. A handle keeps its copy mapped.
#include "Plugin/ImporterPlugin.h"
#include "ScriptedPlugin/ScriptedPluginAPI.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class ScriptedPlugin
{
public:
    /// The library as built.
    static std::string BuiltPath();
    /// Copies the built library into inFolder under inFileName and answers the copy's path.
    static std::string CopyInto(const std::string& inFolder, const std::string& inFileName);

    /// Maps the library at inPath and resets its script. Throws std::runtime_error when it cannot.
    explicit ScriptedPlugin(const std::string& inPath);
    ~ScriptedPlugin();
    ScriptedPlugin(const ScriptedPlugin&) = delete;
    ScriptedPlugin& operator=(const ScriptedPlugin&) = delete;

    const std::string& Path() const { return mPath; }

    void Reset();
    void SetImporterID(std::uint32_t inImporterID);
    void SetResult(std::int32_t inSelector, std::int32_t inResult);
    void QueueResult(std::int32_t inSelector, std::int32_t inResult);
    void SetCrash(std::int32_t inSelector, std::int32_t inCrashKind);
    void AddWrite(std::int32_t inSelector, std::int32_t inParam, std::uint32_t inOffset, const void* inData,
                  std::uint32_t inSize);
    /// Writes into the block that entry inEntry of the pointer table at byte inTableOffset of the record points to.
    void AddTableWrite(std::int32_t inSelector, std::int32_t inParam, std::uint32_t inTableOffset,
                       std::uint32_t inEntry, std::uint32_t inOffset, const void* inData, std::uint32_t inSize);
    void SetCapture(std::int32_t inSelector, std::int32_t inParam, std::uint32_t inSize);

    /// A 32-bit field of the capability record (offsetof(ImporterCapabilities, ...)), set at initialisation.
    void SetCapability(std::uint32_t inOffset, std::uint32_t inValue);
    void SetFileInfoVersion(const std::string& inGuidText);
    void SetAcceleratorName(const std::u16string& inName);
    /// A file type with the given extensions ("mov", "qt"), in the order of the enumeration.
    void AddFileType(std::uint32_t inFileType, std::uint32_t inFlags, const std::string& inShortName,
                     const std::vector<std::string>& inExtensions, bool inExtraFlagBit9 = false,
                     bool inCanWriteMetadata = false);
    void SetSubtypes(std::uint32_t inFileType, const std::vector<std::pair<std::uint32_t, std::u16string>>& inSubtypes);

    /// The bytes of the metadata item of a kind; from the first one on, the plug-in answers metadata requests.
    void SetMetaDataItem(std::uint32_t inKind, const std::vector<std::uint8_t>& inBytes);

    /// A write for one call of the selector; calls use the queued writes in order.
    void QueueWrite(std::int32_t inSelector, std::int32_t inParam, std::uint32_t inOffset, const void* inData,
                    std::uint32_t inSize);
    /// Frames: the plug-in paints the destinations of kImpSelGetFrame (see xScriptedSetPaintsFrames), hands over
    /// queued frame handles from kImpSelGetSourceVideo and kAsyncSelFindFrame, and offers an asynchronous importer.
    void SetPaintsFrames(bool inOn);
    void QueueDeliveredFrame(void* inHandle);
    void SetAsyncImporter(bool inOn);

    /// Indexing (see xScriptedQueueDeferredRequest): a successful open asks the host to index the file with the task;
    /// a call of kImpSelDeferredProcessing reports the pass and answers its result; the hook runs at the start of
    /// each such call, on the host's thread, with the call's number (1 for the first since the reset). The hook is
    /// kept until Reset or until this handle goes.
    void QueueDeferredRequest(std::uint32_t inTask);
    void QueueIndexingPass(std::int32_t inResult, float inProgress, std::uint8_t inRefresh, bool inCallAgain);
    void SetIndexingHook(std::function<void(std::int32_t)> inHook);

    /// Opens a real descriptor for each opened file and closes it when the file is quieted or closed.
    void SetOpensRealFiles(bool inOn);
    /// Descriptors open now; outMostOpen receives the most open at once since the reset.
    std::int32_t OpenFileCount(std::int32_t* outMostOpen = nullptr) const;
    /// The selectors received, in order.
    std::vector<std::int32_t> Calls() const;
    /// Everything kept of each call, in order.
    std::vector<ScriptedPluginCall> CallDetails() const;
    void ForgetCalls();

    /// The suite record that the host handed the plug-in with its latest call; null before the first call.
    const PluginSuiteRecord* SuiteRecord() const;
    /// A suite as the plug-in acquires it through that record; null when there is no record or no such suite.
    /// The acquisition is released at once: the host's tables live for the process.
    template <class Suite>
    const Suite* AcquireSuite(const char* inName, std::int32_t inVersion) const
    {
        const PluginSuiteRecord* record = SuiteRecord();
        const void* suite = nullptr;
        if (record == nullptr || record->acquireSuite(inName, inVersion, &suite) != 0)
            return nullptr;
        record->releaseSuite(inName, inVersion);
        return static_cast<const Suite*>(suite);
    }

private:
    template <class Function>
    Function Lookup(const char* inName) const;

    std::string mPath;
    void* mHandle = nullptr;
    std::unique_ptr<std::function<void(std::int32_t)>> mIndexingHook;
};
