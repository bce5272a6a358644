// Opening, reopening, quieting and closing an importer instance's plug-in file.
#include "ML/Inc/Importer/ImporterInstance.h"

#include "Core/Clock.h"
#include "Core/Contract.h"
#include "Foundation/Exceptions.h"
#include "Foundation/PathUtils.h"
#include "Importer/Core/ImporterInstanceRegistry.h"
#include "ML/Inc/Importer/ImporterModule.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "ML/Inc/Importer/MetadataManager.h"
#include "MediaFramework/FileManager.h"
#include "PluginSupport/PluginMemory.h"
#include "PluginSupport/SDKString.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace ML
{
namespace
{
using noxcore::Failed;
using noxcore::Result;
using noxcore::Succeeded;
using noxcore::threads::RecursiveMutexLock;
using noxcore::threads::RecursiveMutexTryLock;
using ZEP::kResultSuccess;

// Value of mFileReference while no file is open; IsFileClosed and the open paths test for it.
constexpr std::int64_t kNoFileReference = -1;
// Index under which an instance registers its file with the file manager. CloseOpenFile turns down
// any other index.
constexpr std::uint32_t kOwnFileIndex = 0;
// Limits how often QuietSynchronous tries to claim the state. With the timeout below, waiting at
// the gate takes at most about 10 x 1000 ms in total, and a single wait that times out ends the
// attempt at once.
constexpr std::int32_t kQuietRounds = 10;
constexpr std::int32_t kQuietTimeoutMs = 1000;
/// Back-off of the lock-free period begin: spins that double up to this, then a sleep of a millisecond.
constexpr std::uint32_t kMaximumSpins = 16;

// Turns a plug-in's answer code into the host's result type.
Result Translate(std::int32_t inPluginAnswer)
{
    return ImporterResultTranslation::ImporterErrorToZEPResult(inPluginAnswer);
}

// For callers that cannot go on without the cache. ReleaseOpenFile asks for the cache directly
// instead, because it has to finish without one.
ZEP::InterfaceRef<PollenetSupport::MemoryResourceCache> RequireMemoryResourceCache()
{
    ZEP::InterfaceRef<PollenetSupport::MemoryResourceCache> cache = PollenetSupport::GetMemoryResourceCache();
    if (!cache)
        throw ZEP::NullInterfaceException();
    return cache;
}

UTF16String TitleText(const imFileInfoRec8& inFileInfo)
{
    // Stops at the first zero or at the end of the array, so a title that fills the whole array
    // without a terminator is not read past its end.
    std::size_t units = 0;
    while (units < kImpFileInfoTitleUnits && inFileInfo.title[units] != 0)
        ++units;
    return UTF16String(reinterpret_cast<const char16_t*>(inFileInfo.title), units);
}
} // namespace

ImporterInstance::ImporterInstance() = default;

// Quiets the file first, which also stops asynchronous work and gives up the registrations, and
// then has the plug-in close it and drop its private data.
ImporterInstance::~ImporterInstance()
{
    // A plug-in may open a file without private data of its own: its registrations are still given up, or the
    // registry and the open-file manager would count it open for the rest of the process.
    if (mPrivateData == nullptr && !mRegistered)
        return;
    try
    {
        (void)QuietSynchronous(false, kQuietTimeoutMs);
        // Sent even when the quiet did not succeed, since this is the last chance to give the
        // private data back to the plug-in. Without private data there is nothing to hand over.
        if (mModule && mPrivateData != nullptr)
            (void)mModule->CallImportModuleInstance(kImpSelCloseFile, &mFileReference, mPrivateData);
    }
    catch (...)
    {
        // A destructor throws nothing; the plug-in's crash report has been shown already.
    }
    mPrivateData = nullptr;
}

void ImporterInstance::Init(const ZEP::InterfaceRef<IPluginModule>& inModule, std::uint32_t inFileType, bool inNoFile,
                            std::uint32_t inCallbackInstanceID, std::uint32_t inInstanceIndex,
                            const MF::BinaryData& inSettings, std::shared_ptr<noxcore::threads::RecursiveMutex> inMutex)
{
    mModule = inModule;
    mFileType = inFileType;
    mNoFile = inNoFile;
    // An instance without a path takes the module's display name, so a real path has to be set
    // before Init.
    if (GetPath().empty())
    {
        const ZEP::InterfaceRef<IMediaModule> mediaModule(mModule);
        SetPath(mediaModule->GetDisplayName());
    }
    mCallbackInstanceID = inCallbackInstanceID;
    mInstanceIndex = inInstanceIndex;
    // Kept for a reopen that comes before the file information was read; GetFileInfo drops them.
    mCreationSettings = inSettings;
    // Instances given the same mutex exclude one another during opens, quiets and file-information
    // calls. Without one, the instance makes its own.
    mMutex = inMutex ? std::move(inMutex) : std::make_shared<noxcore::threads::RecursiveMutex>();
}

// ---------------------------------------------------------------------------------------------------------------
// Fields

std::shared_ptr<noxcore::threads::RecursiveMutex> ImporterInstance::GetMutex()
{
    return mMutex;
}

ZEP::InterfaceRef<IPluginModule> ImporterInstance::GetModule()
{
    return mModule;
}

std::uint32_t ImporterInstance::GetFileType()
{
    return mFileType;
}

bool ImporterInstance::IsFileClosed()
{
    return mFileReference == kNoFileReference;
}

void* ImporterInstance::GetPrivateData()
{
    return mPrivateData;
}

// The texts have their own mutex, so reading them does not wait for a plug-in call that runs under
// mMutex.
UTF16String ImporterInstance::GetTitle()
{
    const std::lock_guard lock(mTextMutex);
    return mTitle;
}

void ImporterInstance::SetTitle(const UTF16String& inTitle)
{
    const std::lock_guard lock(mTextMutex);
    mTitle = inTitle;
}

UTF16String ImporterInstance::GetPath()
{
    const std::lock_guard lock(mTextMutex);
    return mPath;
}

void ImporterInstance::SetPath(const UTF16String& inPath)
{
    // Normalised before the lock to keep it short. Both forms are then replaced together, so no
    // reader finds the new path beside the old normalised one.
    UTF16String normalized = ZEP::PathUtils::ToNormalizedPath(inPath);
    const std::lock_guard lock(mTextMutex);
    mPath = inPath;
    mNormalizedPath = std::move(normalized);
}

UTF16String ImporterInstance::GetFilePath()
{
    return GetPath();
}

// This form of the path goes to the plug-in, the file manager and the metadata manager.
UTF16String ImporterInstance::GetNormalizedPath() const
{
    const std::lock_guard lock(mTextMutex);
    return mNormalizedPath;
}

noxcore::utility::ImmutableString ImporterInstance::GetLabel()
{
    const std::lock_guard lock(mTextMutex);
    return mLabel;
}

void ImporterInstance::SetLabel(const noxcore::utility::ImmutableString& inLabel)
{
    const std::lock_guard lock(mTextMutex);
    mLabel = inLabel;
}

std::uint32_t ImporterInstance::GetFileCount()
{
    return mFileCount.load(std::memory_order_acquire);
}

ZEP::InterfaceRef<IImporterInstance> ImporterInstance::GetMainInterface()
{
    return ZEP::InterfaceRef<IImporterInstance>(this);
}

// Valid only after Init has set the module.
IPluginModule& ImporterInstance::GetPluginModule() const
{
    return *mModule;
}

ImporterModule& ImporterInstance::GetImporterModule() const
{
    const ZEP::InterfaceRef<ImporterModule> module(mModule);
    return *module; // the plug-in support library keeps the module alive while its importers live
}

// ---------------------------------------------------------------------------------------------------------------
// Opening

Result ImporterInstance::Open()
{
    // An instance without a file succeeds without calling the plug-in and without touching mState.
    if (mNoFile)
        return kResultSuccess;
    const RecursiveMutexLock lock(*mMutex, "ImporterInstance::Open");
    const Result result = OpenPluginFile(false);
    if (Succeeded(result))
    {
        // Nonzero when the plug-in reported extra memory on opening; the cache can then ask for
        // the file to be quieted to get that memory back.
        if (mExtraMemory != 0)
            AddMemoryItem();
        // Published last: once the state is not negative, other threads may begin periods without
        // the mutex and rely on the file being open. A failed open leaves the state as it was.
        mState.store(kInstanceStateOpen, std::memory_order_release);
    }
    return result;
}

// Leaves mState and the memory item to its caller, UnquietPeriodBegin. A file that is already open
// is not filtered out here; its reference and private data are passed to the plug-in again.
Result ImporterInstance::OpenIfNeeded(bool inOpenFlag)
{
    if (mNoFile && mFileReference == kNoFileReference)
        return kResultSuccess;
    const RecursiveMutexLock lock(*mMutex, "ImporterInstance::OpenIfNeeded");
    return OpenPluginFile(inOpenFlag);
}

// Common part of opening and reopening; the callers hold mMutex. It succeeds without registering
// anything when the plug-in has no file reference to show afterwards.
Result ImporterInstance::OpenPluginFile(bool inOpenFlag)
{
    // While the instance is disabled, the plug-in is not called at all.
    if (mDisableCount.load(std::memory_order_acquire) != 0)
        return kInstanceErrorRefused;
    if (GetPluginModule().GetSupportsVersion8())
    {
        const UTF16String path = GetNormalizedPath();
        ImporterOpenRecord record{};
        record.hostInstance = this;
        record.fileType = mFileType;
        record.path = reinterpret_cast<const ImpUTF16Char*>(path.c_str());
        // The current reference and private data go along, so that on a reopen the plug-in gets
        // back what it kept from before the quiet.
        record.fileReference = mFileReference;
        record.privateData = mPrivateData;
        record.openFlag = inOpenFlag ? 1 : 0;
        record.callbackInstanceID = mCallbackInstanceID;
        record.instanceIndex = mInstanceIndex;
        // The plug-in writes the file reference straight into the member, while the private data
        // comes back in the record and is taken over only on success.
        const std::int32_t answer = GetPluginModule().CallOpenFile(&record, &mFileReference);
        if (answer != kImpErrNone)
            return Translate(answer);
        mPrivateData = record.privateData;
        // Only the instance with index 0 takes over the extra memory, so other instances do not
        // enter it in the cache as well.
        if (mInstanceIndex == 0)
            mExtraMemory = record.extraMemory;
    }
    if (mFileReference == kNoFileReference)
        return kResultSuccess;
    MarkUsed();
    // A reopen of an instance that is still registered must not register it twice, since
    // ReleaseOpenFile unregisters just once.
    if (!mRegistered)
    {
        RegisterOpenInstance();
        // The checker takes the short-lived reference that registering makes of this instance for its last one;
        // the caller of Open holds the instance throughout.
        RegisterWithFileManager(); // NOLINT(clang-analyzer-cplusplus.NewDelete)
        mRegistered = true;        // NOLINT(clang-analyzer-cplusplus.NewDelete)
    }
    return kResultSuccess;
}

// Asks the plug-in for the file's information, then for a stream label. Only the first answer
// decides the result. The caller owns the record and frees what the plug-in put into it.
Result ImporterInstance::GetFileInfo(imFileInfoRec8& ioFileInfo)
{
    if (mDisableCount.load(std::memory_order_acquire) != 0)
        return kInstanceErrorRefused;
    const RecursiveMutexLock lock(*mMutex, "ImporterInstance::GetFileInfo");
    ImporterModule& module = GetImporterModule();
    const ImporterCapabilities capabilities = module.GetCapabilities();

    ImporterFileAccessRecord access = MakeFileAccessRecord(mFileType);
    const UTF16String path = GetNormalizedPath();
    access.path = reinterpret_cast<const ImpUTF16Char*>(path.c_str());
    ioFileInfo.privateData = mPrivateData;
    ioFileInfo.instanceIndex = mInstanceIndex;
    ioFileInfo.callbackInstanceID = mCallbackInstanceID;
    ioFileInfo.canProvidePeakAudio = capabilities.canProvidePeakAudio != 0 ? 1 : 0;

    const std::int32_t answer = module.CallGetFileInfo(&access, &ioFileInfo);

    // Taken back before the answer is looked at, because the plug-in may have allocated or
    // replaced its private data during the call.
    mPrivateData = ioFileInfo.privateData;
    if (capabilities.hasStreamTitles != 0)
    {
        const UTF16String title = TitleText(ioFileInfo);
        // An empty title leaves the earlier one in place.
        if (!title.empty())
            SetTitle(title);
    }
    // From now on UnquietPeriodBegin reopens through OpenIfNeeded, without asking for the file
    // information again.
    mFileInfoRead = true;
    mCreationSettings = MF::BinaryData();

    ImporterStreamLabelRecord labelRecord{};
    labelRecord.privateData = mPrivateData;
    labelRecord.settings = ioFileInfo.settings;
    labelRecord.instanceIndex = mInstanceIndex;
    // A plug-in that does not answer this selector leaves the label unchanged, and the call's
    // result is not passed on.
    if (module.CallImportModuleInstance(kImpSelGetStreamLabel, &labelRecord, mPrivateData) == kImpErrNone)
    {
        // The label string belongs to the plug-in support's string store; this call fetches it and
        // frees it in one step.
        if (const auto label = SDKString::FindAndDeallocate(&labelRecord.label))
            SetLabel(noxcore::utility::ImmutableString(noxcore::utility::UTF8to16(*label)));
    }
    return Translate(answer);
}

// Reopens an instance whose file information was never read, handing the creation settings to the
// plug-in on the way. The caller holds mMutex and stores the new state itself.
Result ImporterInstance::ReopenWithFileInfo(bool inOpenFlag)
{
    const Result opened = OpenPluginFile(inOpenFlag);
    if (Failed(opened))
        return opened;

    imFileInfoRec8 fileInfo{};
    const std::uint8_t* settings = MF::BinaryData::GetData(mCreationSettings);
    const std::size_t settingsSize = MF::BinaryData::GetSize(mCreationSettings);
    // Without version 7 the plug-in only reads the settings where they are; with it, it gets a block of its own.
    void* lentSettings = nullptr;
    if (settings != nullptr && GetPluginModule().GetSupportsVersion7())
    {
        fileInfo.settings = ::CfNewPtr(static_cast<std::int32_t>(settingsSize));
        if (fileInfo.settings != nullptr)
            std::memcpy(fileInfo.settings, settings, settingsSize);
    }
    else
    {
        lentSettings = const_cast<std::uint8_t*>(settings);
        fileInfo.settings = lentSettings;
    }

    Result result = GetFileInfo(fileInfo);

    // The plug-in may have replaced the block: free the one the record holds now, and never the lent settings.
    if (fileInfo.settings != nullptr && fileInfo.settings != lentSettings)
        ::CfDisposePtr(fileInfo.settings);
    // Nobody reads the codec description here, but the plug-in may have allocated it, so it is
    // freed.
    SDKString::Deallocate(fileInfo.codecDescription);
    // For a reopen this answer only says that the file is open, so it becomes plain success before
    // the failure test below.
    if (result == kResultLastStreamGroup)
        result = kResultSuccess;
    // The file that this reopen opened is closed again: the instance stays quiet, and a file left open under a
    // quiet instance would never be quieted and stay registered for good.
    if (Failed(result))
        (void)ReleaseOpenFile();
    return result;
}

// ---------------------------------------------------------------------------------------------------------------
// Unquiet periods

Result ImporterInstance::UnquietPeriodBegin(bool inOpenFlag, bool inFailIfQuiet, bool inDoNotWait)
{
    // Starts a period during which the file stays open. While mState is not negative it counts the
    // running periods, and a begin just adds one without the mutex. A negative state means that
    // the file is quiet or being quieted; the begin then reopens it under the mutex. A begin that
    // succeeds needs one UnquietPeriodEnd, a failed one needs none.
    bool counted = false;
    std::uint32_t spins = 1;
    std::int64_t state = mState.load(std::memory_order_acquire);
    while (state >= 0)
    {
        // A failed exchange loads the current value into state, so the loop condition tests fresh
        // data. With two periods running, 2 becomes 3; once a quiet has made the state negative,
        // the loop ends uncounted.
        if (mState.compare_exchange_weak(state, state + 1, std::memory_order_acq_rel))
        {
            counted = true;
            break;
        }
        // Lost exchanges yield 1, 2, 4, 8 and 16 times; the next loss finds spins at 32, sleeps
        // for a millisecond and starts again from 1.
        if (spins > kMaximumSpins)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            spins = 1;
        }
        else
        {
            for (std::uint32_t spin = 0; spin < spins; ++spin)
                std::this_thread::yield();
            spins *= 2;
        }
    }

    if (!counted)
    {
        // Refusals come before the metadata manager is told of the period, so they have nothing to
        // undo.
        if (inFailIfQuiet)
            return kInstanceErrorRefused;
        // The exchange runs in either case, so the first thread claims the reopen even with
        // inDoNotWait. Later threads are refused with inDoNotWait and otherwise wait at the mutex
        // below.
        if (mReopening.exchange(1, std::memory_order_acq_rel) != 0 && inDoNotWait)
            return kInstanceErrorRefused;
    }

    // Copied once, so that the end after a failed reopen names the same path as the begin, even if
    // SetPath runs in between.
    const UTF16String path = GetNormalizedPath();
    MetadataManager::UnquietPeriodBegin(path);

    if (!counted)
    {
        const RecursiveMutexLock lock(*mMutex, "ImporterInstance::UnquietPeriodBegin");
        // Read again under the mutex, because another thread may have finished the reopen while
        // this one waited. QuietIfPossible and QuietSynchronous claim the state with this mutex
        // held, so they cannot make it negative before the increment.
        std::int64_t current = mState.load(std::memory_order_acquire);
        if (current >= 0)
        {
            // Another thread reopened the file meanwhile.
            mState.fetch_add(1, std::memory_order_acq_rel);
            mReopening.store(0, std::memory_order_release);
        }
        else
        {
            // The first reopen before any file information was read also reads it; later ones only
            // open the file.
            const Result reopened = mFileInfoRead ? OpenIfNeeded(inOpenFlag) : ReopenWithFileInfo(inOpenFlag);
            if (Failed(reopened))
            {
                RestoreQuietAfterFailedReopen();
                MetadataManager::UnquietPeriodEnd(path);
                return reopened;
            }
            if (mExtraMemory != 0)
                AddMemoryItem();
            // The 1 is this caller's own period, so no separate increment follows. It is stored
            // only after the file is open, as lock-free begins rely on it.
            mState.store(1, std::memory_order_release);
            mReopening.store(0, std::memory_order_release);
        }
    }

    MarkUsed();
    // Closed after the period is counted. A quiet that slips through the gate before this still
    // fails to claim the state, because the count is no longer idle.
    mPeriodGate.Close();
    if (mExtraMemory != 0)
        RequireMemoryResourceCache()->TouchItem(mMemoryItem);
    return kInstanceResultSuccess;
}

void ImporterInstance::RestoreQuietAfterFailedReopen()
{
    // The instance stays quiet and the next begin tries the reopen again, with or without inDoNotWait.
    mState.store(kInstanceStateQuiet, std::memory_order_release);
    // Cleared after the state is back to quiet; left set, it would make each later begin with
    // inDoNotWait refuse.
    mReopening.store(0, std::memory_order_release);
}

void ImporterInstance::UnquietPeriodEnd()
{
    // The time of use is renewed before the count drops, so a quiet that becomes possible through
    // this end already sees it.
    MarkUsed();
    // fetch_sub returns the value before the subtraction: 1 means that the last period has ended
    // and waiting quiets may pass, while going from 3 to 2 leaves the gate closed.
    if (mState.fetch_sub(1, std::memory_order_acq_rel) == 1)
        mPeriodGate.Open();
    MetadataManager::UnquietPeriodEnd(GetNormalizedPath());
}

// Begins a period and ends it again on return, when the guard is destroyed. What remains is the
// reopened file, which may be quieted again at any time afterwards.
Result ImporterInstance::Unquiet(bool inOpenFlag, bool inFailIfQuiet, bool inDoNotWait)
{
    const ImporterInstanceUnquieter period(ZEP::InterfaceRef<IImporterInstance>(this), inOpenFlag, inFailIfQuiet,
                                           inDoNotWait);
    return period.GetResult();
}

// ---------------------------------------------------------------------------------------------------------------
// Quieting

Result ImporterInstance::QuietIfPossible(bool inFlag)
{
    // Quiets only an idle instance and does not wait for running periods. A quiet one succeeds at
    // once; with, say, two periods running the exchange fails and the caller gets
    // kInstanceErrorBusy.
    const RecursiveMutexLock lock(*mMutex, "ImporterInstance::QuietIfPossible");
    std::int64_t expected = kInstanceStateOpen;
    if (mState.load(std::memory_order_acquire) < 0)
        return kResultSuccess;
    // The claim makes the state negative, so new begins leave the lock-free path and wait for the
    // mutex held here.
    if (!mState.compare_exchange_strong(expected, kInstanceStateQuietRequested, std::memory_order_acq_rel))
        return kInstanceErrorBusy;
    // Locks the same mutex again on this thread, which works only because it is recursive.
    const Result result = QuietSynchronous(inFlag, kQuietTimeoutMs);
    // A quiet that could not run leaves the file open: give the claim back, so that periods can begin again.
    expected = kInstanceStateQuietRequested;
    // Takes effect only while the claim still stands. If the file was released but the plug-in
    // reported an error, the state is already quiet and stays so.
    if (Failed(result))
        mState.compare_exchange_strong(expected, kInstanceStateOpen, std::memory_order_acq_rel);
    return result;
}

// Waits for running periods to end, claims the state and releases the file. The gate is only a
// place to wait; the exchange on mState decides. A period that begins between the two makes the
// exchange fail, and the next round waits again.
Result ImporterInstance::QuietSynchronous(bool /*inFlag*/, std::int32_t inTimeoutMs)
{
    std::unique_lock<noxcore::threads::RecursiveMutex> lock(*mMutex, std::defer_lock);
    bool claimed = false;
    for (std::int32_t round = 0; round < kQuietRounds && !claimed; ++round)
    {
        // A wait that times out ends the whole attempt instead of using up another round.
        if (!mPeriodGate.PassThrough(inTimeoutMs))
            return kInstanceErrorQuietTimeout;
        mMutex->Lock("ImporterInstance::QuietSynchronousB");
        // Another thread finished the quiet while this one waited, so the plug-in must not be
        // asked a second time.
        if (mState.load(std::memory_order_acquire) == kInstanceStateQuiet)
        {
            mMutex->Unlock();
            return kResultSuccess;
        }
        // Two separate variables, because a failed exchange overwrites its expected value. Open is
        // met on a direct call, the requested state when QuietIfPossible has claimed it.
        std::int64_t fromOpen = kInstanceStateOpen;
        std::int64_t fromRequested = kInstanceStateQuietRequested;
        claimed = mState.compare_exchange_strong(fromOpen, kInstanceStateQuiet, std::memory_order_acq_rel) ||
                  mState.compare_exchange_strong(fromRequested, kInstanceStateQuiet, std::memory_order_acq_rel);
        if (!claimed)
            mMutex->Unlock();
    }
    if (!claimed)
        return kInstanceErrorQuietTimeout;
    // The loop left the mutex locked. The guard adopts it without locking again and unlocks it
    // even if the plug-in call throws.
    lock = std::unique_lock<noxcore::threads::RecursiveMutex>(*mMutex, std::adopt_lock);
    const std::int32_t answer = ReleaseOpenFile();
    return answer == kImpErrNone ? kInstanceResultSuccess : Translate(answer);
}

// Gives up everything that an open file holds: asynchronous work, the plug-in's open file, both
// registrations and the memory item. It leaves mState to its callers, QuietSynchronous and
// ReopenWithFileInfo, and keeps mPrivateData for a reopen or the final close.
std::int32_t ImporterInstance::ReleaseOpenFile()
{
    const RecursiveMutexLock lock(*mMutex, "ImporterInstance::ReleaseOpenFile");
    if (mAsyncPrivateData != nullptr)
    {
        // Both members are emptied before the calls, so a second pass finds nothing to stop.
        // Stopping comes before disposing, and both before the file itself is quieted.
        const AsyncEntry entry = std::exchange(mAsyncEntry, nullptr);
        void* asyncPrivateData = std::exchange(mAsyncPrivateData, nullptr);
        if (entry != nullptr)
        {
            CallAsyncEntry(entry, kAsyncSelStop, asyncPrivateData);
            CallAsyncEntry(entry, kAsyncSelDispose, asyncPrivateData);
        }
    }

    NOX_INPUT_CONTRACT_NAMED(mModule, "mModule != NULL", "ML::ImporterInstance::QuietSynchronous");
    std::int32_t answer = kImpErrNone;
    // Without private data the plug-in is not called, and the release counts as successful.
    if (mPrivateData != nullptr)
        answer = GetPluginModule().CallImportModuleInstance(kImpSelQuietFile, &mFileReference, mPrivateData);

    // Unregistered even when the plug-in's quiet failed: the instance is quiet from here on, and a registration
    // left behind would count a file as open forever.
    if (mRegistered)
    {
        UnregisterOpenInstance();
        UnregisterFromFileManager();
        mRegistered = false;
    }
    if (mExtraMemory != 0)
    {
        // A missing cache is accepted, since the destructor also comes this way and the rest still
        // has to be cleared.
        if (const auto cache = PollenetSupport::GetMemoryResourceCache())
            cache->RemoveItem(mMemoryItem);
        // Reset so that the next open starts from what the plug-in reports then.
        // QuietExtraMemoryItem sets this to zero beforehand, which skips this block for an item
        // the cache has already taken.
        mExtraMemory = 0;
        mMemoryItem = PollenetSupport::kNoMemoryItem;
    }
    return answer;
}

Result ImporterInstance::RequestClose(std::uint32_t inFileNumber)
{
    return CloseOpenFile(inFileNumber);
}

// Closing here means quieting: the instance can reopen the file with its next period.
std::int32_t ImporterInstance::CloseOpenFile(std::uint32_t inFileIndex)
{
    if (inFileIndex != kOwnFileIndex)
        return kInstanceCannotAct;
    // Only tries the lock, so the caller is not held up by an instance in the middle of a long
    // plug-in call.
    const RecursiveMutexTryLock lock(*mMutex, "ImporterInstance::CloseOpenFile");
    if (!lock.IsLocked())
        return kInstanceCannotAct;
    return QuietIfPossible(false);
}

void ImporterInstance::AddMemoryItem()
{
    // The callback holds the instance weakly; a strong reference would let the cache keep it
    // alive. Once the instance is gone, the callback does nothing.
    const ZEP::WeakRef<ImporterInstance> weakSelf(ZEP::InterfaceRef<ImporterInstance>(this));
    mMemoryItem =
        RequireMemoryResourceCache()->AddItem(mExtraMemory.load(), [weakSelf](PollenetSupport::MemoryItemID inID) {
            if (const auto self = weakSelf.Lock())
                self->QuietExtraMemoryItem(inID);
        });
}

void ImporterInstance::QuietExtraMemoryItem(PollenetSupport::MemoryItemID /*inItem*/)
{
    const RecursiveMutexLock lock(*mMutex, "ImporterInstance::QuietExtraMemoryItem");
    // Zeroed before the quiet, so that ReleaseOpenFile does not try to remove the item from the
    // cache again.
    const std::uint64_t amount = mExtraMemory.exchange(0);
    // The cache has taken the item already: it is gone whatever the quiet answers.
    mMemoryItem = PollenetSupport::kNoMemoryItem;
    if (Failed(QuietIfPossible(false)))
    {
        // An instance that is busy keeps its file open, so its memory is entered again as a new
        // item. With an amount of 4096, for instance, the value returns to 4096 and a later
        // request can try once more.
        mExtraMemory = amount;
        if (amount != 0)
            AddMemoryItem();
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Registrations

void ImporterInstance::MarkUsed()
{
    // The time is stored without the mutex, so it is recorded even while another thread is busy
    // with the instance.
    mLastUseTime.store(noxcore::utility::HighPrecisionTime::GetTickCount(), std::memory_order_release);
    RequestInstanceSweep();
    // Only tried, because period begins and ends come through here and must not wait for a plug-in
    // call. If the lock is taken, just the file manager's touch is skipped.
    const RecursiveMutexTryLock lock(*mMutex, "ImporterInstance::MarkUsed");
    if (lock.IsLocked() && mRegistered)
        MF::FileManager::TouchOpenFile(this, kOwnFileIndex);
}

void ImporterInstance::RegisterOpenInstance()
{
    RequestInstanceSweep();
    InstanceRegistry::ReadSweepSettingsOnce();
    // The pointer serves as the key for Erase, and the reference beside it is weak, so being
    // registered does not keep the instance alive.
    InstanceRegistry::Insert(this, ZEP::WeakRef<ImporterInstance>(ZEP::InterfaceRef<ImporterInstance>(this)));
}

void ImporterInstance::UnregisterOpenInstance()
{
    InstanceRegistry::Erase(this);
}

void ImporterInstance::RegisterWithFileManager()
{
    // Path and file count are handed over as they are at this moment; a later change of the count
    // needs a new registration, which SetFileCount makes.
    MF::FileManager::RegisterOpenFile(ZEP::InterfaceRef<ImporterInstance>(this), GetNormalizedPath(), kOwnFileIndex,
                                      mFileCount.load(std::memory_order_acquire));
}

void ImporterInstance::UnregisterFromFileManager()
{
    MF::FileManager::UnregisterOpenFile(this, kOwnFileIndex);
}

std::int32_t ImporterInstance::SetFileCount(std::uint32_t inCount)
{
    // A count above the maximum is turned down before anything changes.
    if (inCount > kInstanceMaximumFileCount)
        return kInstanceCannotAct;
    const RecursiveMutexLock lock(*mMutex, "ImporterInstance::SetFileCount");
    mFileCount.store(inCount, std::memory_order_release);
    if (mRegistered)
    {
        // Unregistering and registering again is how the file manager learns the new count; the
        // mutex keeps an open or quiet from coming between the two.
        UnregisterFromFileManager();
        RegisterWithFileManager();
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// The unquiet guard

ImporterInstanceUnquieter::ImporterInstanceUnquieter(ZEP::InterfaceRef<IImporterInstance> inInstance, bool inOpenFlag,
                                                     bool inFailIfQuiet, bool inDoNotWait)
    : mInstance(std::move(inInstance))
{
    // Without an instance no period begins, and the destructor has nothing to end.
    if (mInstance)
        mResult = mInstance->UnquietPeriodBegin(inOpenFlag, inFailIfQuiet, inDoNotWait);
}

ImporterInstanceUnquieter::ImporterInstanceUnquieter(const ImporterInstanceUnquieter& inOther)
    : mInstance(inOther.mInstance)
{
    // The copy begins a period of its own, so that each guard ends just the one it began. While
    // the source's period runs, this only raises the count, for example from 1 to 2.
    if (mInstance)
        mResult = mInstance->UnquietPeriodBegin(false, false, false);
}

ImporterInstanceUnquieter::~ImporterInstanceUnquieter()
{
    // A begin that failed was not counted; ending it anyway would take away another holder's
    // period and could let the file be quieted under it.
    if (mInstance && !Failed(mResult))
        mInstance->UnquietPeriodEnd();
}
} // namespace ML
