#include "Importer/Core/GrowingFileManager.h"

#include "BackEnd/Backend.h"
#include "BackEnd/Preferences.h"
#include "BackEnd/PreferencesChanged.h"
#include "Core/Trace.h"
#include "Foundation/Exceptions.h"
#include "Foundation/PathUtils.h"
#include "Importer/Core/PluginContentState.h"
#include "MainModule/MainModule.h"
#include "Messaging/StationUtils.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <utility>

namespace ML
{
namespace
{
using noxcore::threads::Executor;
using noxcore::threads::QueueOnlyOnce;
using noxcore::utility::Guid;

constexpr std::uint32_t kMillisecondsPerSecond = 1000;

/// The manager whose tick runs on this thread, if any.
thread_local const GrowingFileManager* sTickOfThread = nullptr;

const noxcore::trace::Channel& GrowingFilesTrace()
{
    static const noxcore::trace::Channel sChannel("GrowingFiles");
    return sChannel;
}

ZEP::InterfaceRef<BE::IFileCache> FileCacheOfBackend()
{
    const ZEP::InterfaceRef<BE::IBackend> backend = BE::GetBackend();
    if (!backend)
        throw ZEP::NullInterfaceException();
    ZEP::InterfaceRef<BE::IFileCache> fileCache = backend->GetFileCache();
    if (!fileCache)
        throw ZEP::NullInterfaceException();
    return fileCache;
}

/// The back end's file cache: its executor runs the ticks, and its refresh of a path reaches every importer opened
/// from that path.
GrowingFileRefreshTarget FileCacheTarget()
{
    return GrowingFileRefreshTarget{
        .mExecutor = [] { return FileCacheOfBackend()->GetExecutor(); },
        .mRefreshPath = [](const UTF16String& inPath) { FileCacheOfBackend()->RefreshFile(inPath); },
    };
}

template <class T>
T ReadPreferenceOr(const BE::IPreferences& inPreferences, std::string_view inName, T inDefault)
{
    BE::SerializeableValue<T> value(inDefault);
    try
    {
        BE::ReadPreference(inPreferences, inName, value);
    }
    catch (const BE::exSerializeableTypeMismatch&)
    {
        return inDefault; // a failed read keeps the default
    }
    return value.Get();
}
} // namespace

GrowingFileManager& GrowingFileManager::Instance()
{
    // Made once and never destroyed: it lives until the process ends, and a destructor run after main has
    // returned would release plug-in modules.
    static const std::shared_ptr<GrowingFileManager>* const sManager =
        new std::shared_ptr<GrowingFileManager>(Create(FileCacheTarget()));
    return **sManager;
}

std::shared_ptr<GrowingFileManager> GrowingFileManager::Create(GrowingFileRefreshTarget inTarget)
{
    auto manager = std::make_shared<GrowingFileManager>(Token{}, std::move(inTarget));
    manager->StartListening();
    return manager;
}

GrowingFileManager::GrowingFileManager(Token, GrowingFileRefreshTarget inTarget) : mTarget(std::move(inTarget)) {}

GrowingFileManager::~GrowingFileManager()
{
    // Before the members go: a notice being delivered on another thread ends first.
    StopListening();
}

void GrowingFileManager::StartListening()
{
    ZEP::StationUtils::AddListener(ZEP::StationID(BE::kPreferencesChangedStationName), this);
}

UTF16String GrowingFileManager::KeyOf(const UTF16String& inPath)
{
    return ZEP::PathUtils::IsNormalizedPath(inPath) ? ZEP::PathUtils::Win::StripUNC(inPath) : inPath;
}

void GrowingFileManager::AddGrowingFile(const UTF16String& inPath, const ZEP::InterfaceRef<IPluginModule>& inModule)
{
    UTF16String key = KeyOf(inPath);
    {
        const noxcore::threads::RecursiveMutexLock lock(mMutex, "GrowingFileManager::AddGrowingFile");
        mWatched.insert_or_assign(std::move(key), inModule);
    }
    UpdateRefreshTimer();
}

void GrowingFileManager::RemoveGrowingFile(const UTF16String& inPath)
{
    const UTF16String key = KeyOf(inPath);
    ZEP::InterfaceRef<IPluginModule> module; // released after the lock: the last reference may unload a plug-in
    const noxcore::threads::RecursiveMutexLock lock(mMutex, "GrowingFileManager::RemoveGrowingFile");
    if (const auto found = mWatched.find(key); found != mWatched.end())
    {
        module = std::move(found->second);
        mWatched.erase(found);
    }
}

bool GrowingFileManager::IsGrowingFile(const UTF16String& inPath) const
{
    const UTF16String key = KeyOf(inPath);
    const noxcore::threads::RecursiveMutexLock lock(mMutex, "GrowingFileManager::IsGrowingFile");
    return mWatched.contains(key);
}

Guid GrowingFileManager::GetGrowingFileInfo(const UTF16String& inPath)
{
    ZEP::InterfaceRef<IPluginModule> module;
    {
        const noxcore::threads::RecursiveMutexLock lock(mMutex, "GrowingFileManager::GetGrowingFileInfo");
        const auto found = mWatched.find(KeyOf(inPath));
        if (found == mWatched.end())
            return Guid();
        module = found->second;
    }
    if (!module)
        throw ZEP::NullInterfaceException();
    Guid state;
    (void)QueryPluginContentState(*module, inPath, state); // whatever it answered, the field tells
    return state;
}

void GrowingFileManager::Startup()
{
    bool watching = false;
    {
        const noxcore::threads::RecursiveMutexLock lock(mMutex, "GrowingFileManager::Startup");
        mShutDown = false;
        watching = !mWatched.empty();
    }
    // Paths that importers outliving the last shutdown added meanwhile are looked at again.
    if (watching)
        UpdateRefreshTimer();
}

void GrowingFileManager::Shutdown()
{
    WatchedPaths forgotten; // modules released after the locks
    {
        const noxcore::threads::RecursiveMutexLock lock(mMutex, "GrowingFileManager::Shutdown");
        mShutDown = true;
        forgotten.swap(mWatched);
    }
    // A shutdown from within a tick (a refresh that reaches the library's shutdown) waits for the others only.
    const std::uint32_t own = sTickOfThread == this ? 1 : 0;
    std::unique_lock tickLock(mTickMutex);
    mTickEnded.wait(tickLock, [&] { return mRunningTicks == own; });
}

std::uint32_t GrowingFileManager::GetTickDelayMs() const
{
    const noxcore::threads::RecursiveMutexLock lock(mMutex, "GrowingFileManager::GetTickDelayMs");
    return mScheduler ? mScheduler->GetDelayMs() : 0;
}

void GrowingFileManager::HandleMessage(const ZEP::Message& inMessage)
{
    if (ZEP::MessageCast<BE::PreferencesGeneralChangedMessage>(inMessage))
        UpdateRefreshTimer();
}

std::uint32_t GrowingFileManager::ReadRefreshIntervalMs()
{
    const ZEP::InterfaceRef<BE::IBackend> backend = BE::GetBackend();
    if (!backend)
        throw ZEP::NullInterfaceException();
    const ZEP::InterfaceRef<BE::IPreferences> preferences = backend->GetPreferences();
    if (!preferences)
        throw ZEP::NullInterfaceException();

    const bool enabled = ReadPreferenceOr(*preferences, BE::kPrefsEnableGrowingFiles, true);
    const bool enabledHeadless = ReadPreferenceOr(*preferences, BE::kPrefsEnableGrowingFilesHeadless, false);
    const std::int32_t seconds = ReadPreferenceOr(*preferences, BE::kPrefsGrowingFilesInterval, std::int32_t{60});
    if (!enabledHeadless && !(enabled && !CFM::GetIsHeadless()))
        return 0;
    // An interval that is not positive refreshes nothing, as 0 does; one too long for the clock is cut to its
    // longest delay.
    if (seconds <= 0)
        return 0;
    constexpr std::uint32_t kLongestSeconds = std::numeric_limits<std::uint32_t>::max() / kMillisecondsPerSecond;
    return std::min(static_cast<std::uint32_t>(seconds), kLongestSeconds) * kMillisecondsPerSecond;
}

void GrowingFileManager::UpdateRefreshTimer()
{
    const std::uint32_t intervalMs = ReadRefreshIntervalMs();
    if (intervalMs == 0)
        return; // a scheduler made earlier is left as it is

    std::shared_ptr<QueueOnlyOnce> released; // the old scheduler goes after the lock
    const noxcore::threads::RecursiveMutexLock lock(mMutex, "GrowingFileManager::UpdateRefreshTimer");
    if (!mScheduler || intervalMs != mIntervalMs)
    {
        std::shared_ptr<Executor> executor = mTarget.mExecutor();
        std::weak_ptr<GrowingFileManager> weak = weak_from_this();
        released = std::exchange(mScheduler, QueueOnlyOnce::Create(
                                                 [weak] {
                                                     if (const auto manager = weak.lock())
                                                         manager->Refresh();
                                                 },
                                                 std::move(executor), intervalMs));
        mIntervalMs = intervalMs;
    }
    if (!mWatched.empty())
        mScheduler->Schedule();
}

/// Marks the tick that runs on this thread for its scope.
class GrowingFileManager::TickPeriod
{
public:
    explicit TickPeriod(GrowingFileManager& inManager)
        : mManager(inManager), mOuterTick(std::exchange(sTickOfThread, &inManager))
    {
        const std::lock_guard lock(mManager.mTickMutex);
        ++mManager.mRunningTicks;
    }
    ~TickPeriod()
    {
        {
            const std::lock_guard lock(mManager.mTickMutex);
            --mManager.mRunningTicks;
        }
        mManager.mTickEnded.notify_all();
        sTickOfThread = mOuterTick;
    }
    TickPeriod(const TickPeriod&) = delete;
    TickPeriod& operator=(const TickPeriod&) = delete;

private:
    GrowingFileManager& mManager;
    const GrowingFileManager* const mOuterTick;
};

void GrowingFileManager::Refresh()
{
    // Marked before the flag is read: a shutdown that finds no tick marked has set the flag for the next one.
    const TickPeriod period(*this);
    WatchedPaths watched;
    std::shared_ptr<QueueOnlyOnce> running; // this run's scheduler; the next tick gets a fresh one
    {
        const noxcore::threads::RecursiveMutexLock lock(mMutex, "GrowingFileManager::Refresh");
        if (mShutDown)
            return;
        watched = mWatched;
        running = std::move(mScheduler);
    }
    for (const auto& [path, module] : watched)
    {
        // One path that cannot be refreshed now keeps its watch and lets the others have theirs.
        try
        {
            mTarget.mRefreshPath(path);
        }
        catch (const std::exception& error)
        {
            NOX_TRACE(GrowingFilesTrace(), "refresh of a growing file failed: ", error.what());
        }
        catch (...)
        {
            NOX_TRACE(GrowingFilesTrace(), "refresh of a growing file failed");
        }
    }
    UpdateRefreshTimer();
}
} // namespace ML
