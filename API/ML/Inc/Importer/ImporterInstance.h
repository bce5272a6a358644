#pragma once
// An importer instance is one file opened in an importer plug-in on behalf of one importer: the importer's main
// file (instance 0) or the file of one further stream group. It keeps what the plug-in handed back when it opened
// the file (its file reference and private data), makes every plug-in call about that file, and decides when the
// plug-in may keep the file open.
//
// The plug-in file is opened lazily and closed ("quieted") whenever nobody needs it. Work that needs the open file
// runs inside an unquiet period, usually through ImporterInstanceUnquieter:
//
//     const ML::ImporterInstanceUnquieter period(instance);
//     if (Failed(period.GetResult()))
//         return period.GetResult();
//     ... plug-in calls ...
//
// Quieting happens only between periods, when the idle sweep, the open-file manager, the memory resource cache or
// the importer asks for it. Every open instance is registered with the open-file manager and in the process-wide
// instance registry that the sweep reads.
//
// Ownership: an instance lives while counted references to it live; its importer holds it in its instance list.
// The open-file manager, the memory resource cache and the instance registry hold it weakly.
//
// Threads: any thread may use an instance. Beginning and ending a period on an open file is lock-free; opening,
// reopening and quieting hold the instance's mutex, which instance 0 shares with its importer and every other
// instance has for itself. Lock order: the instance's mutex, then the instance registry's. The open-file manager,
// the sweep and touches only try the instance's mutex and never block on it.
#include "Core/Gate.h"
#include "Core/ImmutableString.h"
#include "Core/RecursiveMutex.h"
#include "Core/Result.h"
#include "Core/Text.h"
#include "Foundation/Object.h"
#include "IntakeHub/Export.h"
#include "ML/Inc/Importer/ParamRect.h"
#include "MediaFramework/BinaryData.h"
#include "MediaFramework/OpenFileOwner.h"
#include "MediaTypes/FrameRate.h"
#include "MediaTypes/PixelAspectRatio.h"
#include "MediaTypes/TickTime.h"
#include "Plugin/ImporterPlugin.h"
#include "PluginSupport/IPluginModule.h"
#include "PluginSupport/MemoryResourceCache.h"

#include <any>
#include <atomic>
#include <cstdint>
#include <memory>

namespace ML
{
class ImporterModule;

/// Values of the instance's state word. A value above kInstanceStateOpen counts the unquiet periods that run.
constexpr std::int64_t kInstanceStateQuiet = -10000;          // the plug-in file is closed, or was never opened
constexpr std::int64_t kInstanceStateQuietRequested = -20000; // QuietIfPossible has claimed the instance
constexpr std::int64_t kInstanceStateOpen = 0;                // open, and no unquiet period runs

/// Results of the instance's own operations.
constexpr noxcore::Result kInstanceResultSuccess = noxcore::MakeResult(0x20070000);
constexpr noxcore::Result kInstanceErrorRefused = noxcore::MakeResult(0xA00F0001); // disabled, quiet or busy reopening
constexpr noxcore::Result kInstanceErrorBusy = noxcore::MakeResult(0xA00F0009);    // unquiet periods run
constexpr noxcore::Result kInstanceErrorQuietTimeout = noxcore::MakeResult(0xA00F000B);

/// The answer of CloseOpenFile and SetFileCount when they cannot act.
constexpr std::int32_t kInstanceCannotAct = -1;
/// The most files that a plug-in may say it holds open for one instance.
constexpr std::uint32_t kInstanceMaximumFileCount = 1000;

/// The operations of an importer instance that the rest of the library calls.
struct IImporterInstance : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IImporterInstance, ZEP::ZEPUnknown, "{1e4236f7-ff7b-4d1b-bf30-16c41fbba50b}")

    /// The importer's mutex for instance 0, the instance's own for the others.
    virtual std::shared_ptr<noxcore::threads::RecursiveMutex> GetMutex() = 0;
    virtual ZEP::InterfaceRef<IPluginModule> GetModule() = 0;
    virtual std::uint32_t GetFileType() = 0;
    /// The plug-in holds no file reference (-1).
    virtual bool IsFileClosed() = 0;
    virtual void* GetPrivateData() = 0;
    /// Opens the plug-in file for the first time; called once, by the importer's open.
    virtual noxcore::Result Open() = 0;
    virtual noxcore::Result OpenIfNeeded(bool inOpenFlag) = 0;
    virtual UTF16String GetTitle() = 0;
    virtual void SetTitle(const UTF16String& inTitle) = 0;
    virtual UTF16String GetPath() = 0;
    /// Also stores the normalized path, the key of the open-file manager and the metadata manager.
    virtual void SetPath(const UTF16String& inPath) = 0;
    virtual UTF16String GetFilePath() = 0;

    /// Any selector, without period or lock; never throws. Open, trim check and trim answer success at once.
    virtual noxcore::Result CallImportModule(std::int32_t inSelector, void* inParam) = 0;
    /// Calls the plug-in inside an unquiet period (the save selector without one) under the instance's mutex;
    /// answers the plug-in's own number. inUseFileReference puts the file reference in place of inParam1.
    virtual std::int32_t UnquietAndCallImportModuleInstance(std::int32_t inSelector, void* inParam1, void* inParam2,
                                                            bool inUseFileReference, bool inOpenFlag) = 0;
    /// Calls the plug-in's asynchronous importer, creating it once per open period of the file.
    virtual noxcore::Result CallAsyncModule(std::int32_t inAsyncSelector, void* inRecord,
                                            const MF::BinaryData& inSettings) = 0;

    /// Quiets the file when no unquiet period runs; kInstanceErrorBusy otherwise.
    virtual noxcore::Result QuietIfPossible(bool inFlag) = 0;
    /// Waits (inTimeoutMs per round, ten rounds) for the running periods to end, then quiets the file.
    virtual noxcore::Result QuietSynchronous(bool inFlag, std::int32_t inTimeoutMs) = 0;
    /// Begins and at once ends a period: reopens the file without keeping it open.
    virtual noxcore::Result Unquiet(bool inOpenFlag, bool inFailIfQuiet, bool inDoNotWait) = 0;
    /// Begins an unquiet period, reopening a quiet file. A success is matched by exactly one UnquietPeriodEnd, a
    /// failure by none. inFailIfQuiet refuses a quiet file; inDoNotWait refuses while another thread reopens.
    virtual noxcore::Result UnquietPeriodBegin(bool inOpenFlag, bool inFailIfQuiet, bool inDoNotWait) = 0;
    virtual void UnquietPeriodEnd() = 0;

    /// The file's creation day (local midnight, as time_t) and time of day in ticks.
    virtual noxcore::Result GetCreationDateTime(const std::any& inUnused, std::int64_t& outDate,
                                                std::int64_t& outTimeOfDay) = 0;
    /// These three answer the plug-in's own number; 5 when no period could begin.
    virtual std::int32_t CheckTrim(const std::any& inUnused, void* inRecord) = 0;
    virtual std::int32_t TrimFile(const std::any& inUnused, void* inRecord) = 0;
    virtual std::int32_t CalcSize(const std::any& inUnused, void* inRecord) = 0;

    /// Reads one stream group's file information, and the group's label.
    virtual noxcore::Result GetFileInfo(imFileInfoRec8& ioFileInfo) = 0;
    /// The number of files the plug-in holds open for this instance; kInstanceCannotAct above
    /// kInstanceMaximumFileCount.
    virtual std::int32_t SetFileCount(std::uint32_t inCount) = 0;
    virtual std::uint32_t GetFileCount() = 0;
    virtual noxcore::Result DoDeferredProcessing(const std::any& inUnused, void* inRecord) = 0;
    /// The plug-in's setup of synthetic media or of a file's settings, through the static selector and without a
    /// period. Fills the record's frame, ratio and rate fields from the arguments first (inSampleDuration: the
    /// ticks of one audio sample). A new path that the plug-in hands back becomes the instance's path.
    virtual noxcore::Result CreateSyntheticMedia(ImporterSyntheticMediaRecord& ioRecord,
                                                 const noxmediatypes::FrameRate& inVideoRate,
                                                 const noxmediatypes::TickTime& inSampleDuration,
                                                 const ParamRect& inBounds,
                                                 const noxmediatypes::PixelAspectRatio& inPixelAspectRatio) = 0;
    virtual noxcore::utility::ImmutableString GetLabel() = 0;
    virtual void SetLabel(const noxcore::utility::ImmutableString& inLabel) = 0;
    /// From now on the instance refuses to open, to read file information and the record-building calls.
    virtual void Disable() = 0;
    virtual ZEP::InterfaceRef<IImporterInstance> GetMainInterface() = 0;
};

/// The importer instance. Made by the importer (ZEP::MakeObject, then Init once before any other call).
class INTAKEHUB_API ImporterInstance final
    : public ZEP::Object<ImporterInstance, IImporterInstance, ZEP::IWeakReferenceCapable, MF::IOpenFileOwner>
{
public:
    ZEP_CLASS_ID("{cde52427-27b6-4257-af27-4cc429cf3c1d}")

    ImporterInstance();
    ~ImporterInstance() override;

    /// inMutex: the importer's mutex for instance 0; empty gives the instance a mutex of its own. A path not yet
    /// set becomes the module's display name.
    void Init(const ZEP::InterfaceRef<IPluginModule>& inModule, std::uint32_t inFileType, bool inNoFile,
              std::uint32_t inCallbackInstanceID, std::uint32_t inInstanceIndex, const MF::BinaryData& inSettings,
              std::shared_ptr<noxcore::threads::RecursiveMutex> inMutex);

    // IImporterInstance
    std::shared_ptr<noxcore::threads::RecursiveMutex> GetMutex() override;
    ZEP::InterfaceRef<IPluginModule> GetModule() override;
    std::uint32_t GetFileType() override;
    bool IsFileClosed() override;
    void* GetPrivateData() override;
    noxcore::Result Open() override;
    noxcore::Result OpenIfNeeded(bool inOpenFlag) override;
    UTF16String GetTitle() override;
    void SetTitle(const UTF16String& inTitle) override;
    UTF16String GetPath() override;
    void SetPath(const UTF16String& inPath) override;
    UTF16String GetFilePath() override;
    noxcore::Result CallImportModule(std::int32_t inSelector, void* inParam) override;
    std::int32_t UnquietAndCallImportModuleInstance(std::int32_t inSelector, void* inParam1, void* inParam2,
                                                    bool inUseFileReference, bool inOpenFlag) override;
    noxcore::Result CallAsyncModule(std::int32_t inAsyncSelector, void* inRecord,
                                    const MF::BinaryData& inSettings) override;
    noxcore::Result QuietIfPossible(bool inFlag) override;
    noxcore::Result QuietSynchronous(bool inFlag, std::int32_t inTimeoutMs) override;
    noxcore::Result Unquiet(bool inOpenFlag, bool inFailIfQuiet, bool inDoNotWait) override;
    noxcore::Result UnquietPeriodBegin(bool inOpenFlag, bool inFailIfQuiet, bool inDoNotWait) override;
    void UnquietPeriodEnd() override;
    noxcore::Result GetCreationDateTime(const std::any& inUnused, std::int64_t& outDate,
                                        std::int64_t& outTimeOfDay) override;
    std::int32_t CheckTrim(const std::any& inUnused, void* inRecord) override;
    std::int32_t TrimFile(const std::any& inUnused, void* inRecord) override;
    std::int32_t CalcSize(const std::any& inUnused, void* inRecord) override;
    noxcore::Result GetFileInfo(imFileInfoRec8& ioFileInfo) override;
    std::int32_t SetFileCount(std::uint32_t inCount) override;
    std::uint32_t GetFileCount() override;
    noxcore::Result DoDeferredProcessing(const std::any& inUnused, void* inRecord) override;
    noxcore::Result CreateSyntheticMedia(ImporterSyntheticMediaRecord& ioRecord,
                                         const noxmediatypes::FrameRate& inVideoRate,
                                         const noxmediatypes::TickTime& inSampleDuration, const ParamRect& inBounds,
                                         const noxmediatypes::PixelAspectRatio& inPixelAspectRatio) override;
    noxcore::utility::ImmutableString GetLabel() override;
    void SetLabel(const noxcore::utility::ImmutableString& inLabel) override;
    void Disable() override;
    ZEP::InterfaceRef<IImporterInstance> GetMainInterface() override;

    // MF::IOpenFileOwner: the open-file manager's request to close file 0. Never blocks on a working importer.
    noxcore::Result RequestClose(std::uint32_t inFileNumber) override;
    /// The same request by its own name, as the sweep makes it; kInstanceCannotAct when it cannot act.
    std::int32_t CloseOpenFile(std::uint32_t inFileIndex);

    /// The state word (kInstanceState*, or the number of running periods).
    std::int64_t GetState() const { return mState.load(std::memory_order_acquire); }
    /// The tick count (noxcore::utility::HighPrecisionTime) of the last use.
    std::uint64_t GetLastUseTime() const { return mLastUseTime.load(std::memory_order_acquire); }
    std::uint32_t GetInstanceIndex() const { return mInstanceIndex; }

private:
    using AsyncEntry = ImporterAsyncEntryFunc;

    noxcore::Result OpenPluginFile(bool inOpenFlag);
    /// Calls the asynchronous importer under the crash guard; a fault answers kImpErrOther.
    std::int32_t CallAsyncEntry(AsyncEntry inEntry, std::int32_t inAsyncSelector, void* inRecord);
    noxcore::Result ReopenWithFileInfo(bool inOpenFlag);
    /// The memory cache's request to give the plug-in's extra memory back.
    void QuietExtraMemoryItem(ML::PollenetSupport::MemoryItemID inItem);
    void AddMemoryItem();
    /// Restores the quiet state after a reopen failed, so that the instance stays usable.
    void RestoreQuietAfterFailedReopen();
    /// Closes the file in the plug-in and gives up what an open file holds: the asynchronous importer, the
    /// registrations and the memory item. Answers the plug-in's number for the quiet. Takes mMutex.
    std::int32_t ReleaseOpenFile();
    void MarkUsed();
    void RegisterOpenInstance();
    void UnregisterOpenInstance();
    void RegisterWithFileManager();
    void UnregisterFromFileManager();
    /// The importer module behind mModule; throws ZEP::NullInterfaceException when there is none.
    ImporterModule& GetImporterModule() const;
    IPluginModule& GetPluginModule() const;
    ImporterFileAccessRecord MakeFileAccessRecord(std::uint32_t inFileType) const;
    /// Sizing and trimming: inside a period, with an access record beside the caller's; 5 when no period begins.
    std::int32_t CallWithFileAccess(std::int32_t inSelector, void* inRecord, bool inAccessRecordFirst);
    /// Reads the text fields under the leaf lock.
    UTF16String GetNormalizedPath() const;

    std::atomic<std::uint32_t> mDisableCount{0};
    ZEP::InterfaceRef<IPluginModule> mModule; // set by Init
    std::uint32_t mFileType = 0;              // set by Init
    bool mNoFile = false;                     // set by Init
    std::int64_t mFileReference = -1;         // written by the plug-in under mMutex; -1 when closed

    /// Guards the text fields below, which any thread may read while another sets them. A leaf: nothing is called
    /// while it is held.
    mutable std::mutex mTextMutex;
    UTF16String mPath;                        // guarded by mTextMutex
    UTF16String mNormalizedPath;              // guarded by mTextMutex
    UTF16String mTitle;                       // guarded by mTextMutex
    noxcore::utility::ImmutableString mLabel; // guarded by mTextMutex

    void* mPrivateData = nullptr; // the plug-in's; changed under mMutex
    std::uint32_t mCallbackInstanceID = 0;
    std::uint32_t mInstanceIndex = 0;
    std::shared_ptr<noxcore::threads::RecursiveMutex> mMutex;
    std::atomic<std::int64_t> mState{kInstanceStateQuiet};
    std::atomic<std::uint64_t> mReopening{0};
    noxcore::threads::Gate mPeriodGate{true};
    std::atomic<std::uint32_t> mFileCount{1};
    /// Written under mMutex; read by the lock-free period begin.
    std::atomic<std::uint64_t> mExtraMemory{0};
    std::atomic<ML::PollenetSupport::MemoryItemID> mMemoryItem{ML::PollenetSupport::kNoMemoryItem}; // likewise
    AsyncEntry mAsyncEntry = nullptr;                                                               // under mMutex
    void* mAsyncPrivateData = nullptr;                                                              // under mMutex
    bool mRegistered = false;                                                                       // under mMutex
    bool mFileInfoRead = false;                                                                     // under mMutex
    MF::BinaryData mCreationSettings;                                                               // under mMutex
    std::atomic<std::uint64_t> mLastUseTime{0};
};

/// Keeps an instance's plug-in file open for its scope. The begin's result is GetResult(); a guard whose begin
/// failed ends nothing. A copy begins a period of its own. Also handed out as the video stream's source unquieter.
class INTAKEHUB_API ImporterInstanceUnquieter
{
public:
    explicit ImporterInstanceUnquieter(ZEP::InterfaceRef<IImporterInstance> inInstance, bool inOpenFlag = false,
                                       bool inFailIfQuiet = false, bool inDoNotWait = false);
    ImporterInstanceUnquieter(const ImporterInstanceUnquieter& inOther);
    ImporterInstanceUnquieter& operator=(const ImporterInstanceUnquieter&) = delete;
    virtual ~ImporterInstanceUnquieter();

    /// -1 when there is no instance.
    noxcore::Result GetResult() const { return mResult; }

private:
    ZEP::InterfaceRef<IImporterInstance> mInstance;
    noxcore::Result mResult = -1;
};

// The idle sweep closes the plug-in files of instances that were not used for a while. It runs on a one-thread
// executor, once per burst of requests, after a minimum delay; every use of an instance requests one.

/// Start-up and shutdown steps of the library. Requests before the start and after the stop do nothing.
INTAKEHUB_API void StartInstanceSweeper();
INTAKEHUB_API void StopInstanceSweeper();
/// Any thread.
INTAKEHUB_API void RequestInstanceSweep();
/// The sweep itself; runs on the sweep executor, and tests call it directly.
INTAKEHUB_API void SweepIdleInstances();
/// Reads the four sweep settings from the debug database; the first registered instance does it once per process.
INTAKEHUB_API void ReadSweepSettings();

/// The sweep's settings as they stand.
struct InstanceSweepSettings
{
    std::int32_t mCloseAlwaysTimeoutInSeconds;
    std::int32_t mCloseIfContentionTimeoutInSeconds;
    std::int32_t mNumberOfInstancesBeforeContention;
    std::int32_t mMinimumDelayBetweenFlushesInSeconds;
};
INTAKEHUB_API InstanceSweepSettings GetInstanceSweepSettings();
/// The number of instances in the registry, alive or not.
INTAKEHUB_API std::size_t GetRegisteredInstanceCount();
} // namespace ML
