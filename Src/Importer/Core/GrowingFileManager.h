#pragma once
// Files that are still being written while they are imported. Reading a file's information hands such a file's
// path to the manager, with the module of its importer, and takes it back once the file stops growing. While any
// path is watched, a tick every GrowingFilesInterval seconds (the user's preference) asks for each watched path to
// be refreshed, which brings its importer up to date with what has been written since. The metadata code asks
// here whether a path grows, and for a growing file's content state.
//
// Ownership: the process has one manager, made on first use and kept until the process ends. A watched path holds
// its module, so that its content state can be asked of the plug-in; it holds no importer.
//
// Threads: any thread may call it. Ticks run on the refresh target's executor (the back end's file cache's);
// preference notices arrive on the user-interface thread. The mutex is never held across a plug-in call or a
// refresh, so a refresh may read the file's information again and join or leave the watch from within.
#include "Core/Executor.h"
#include "Core/Guid.h"
#include "Core/QueueOnlyOnce.h"
#include "Core/RecursiveMutex.h"
#include "Core/Text.h"
#include "Foundation/Object.h"
#include "IntakeHub/Export.h"
#include "Messaging/Listener.h"
#include "PluginSupport/IPluginModule.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace ML
{
/// Where ticks run, and what a tick does for each watched path. The process's manager uses the back end's file
/// cache: its executor runs the ticks, and its refresh of a path reaches the importer registered for that path.
struct GrowingFileRefreshTarget
{
    /// The executor of the ticks; it may throw when the back end is missing.
    std::function<std::shared_ptr<noxcore::threads::Executor>()> mExecutor;
    /// Refreshes one watched path. It may throw: the tick goes on with the next path and still arms the next tick.
    std::function<void(const UTF16String&)> mRefreshPath;
};

class INTAKEHUB_INSIDE_API GrowingFileManager final : public ZEP::Listener,
                                                      public std::enable_shared_from_this<GrowingFileManager>
{
public:
    /// The process's manager, over the back end's file cache.
    static GrowingFileManager& Instance();

    /// A manager of its own over inTarget, listening to the preference notices; for tests. Posted ticks hold it
    /// weakly, so releasing it cancels them.
    static std::shared_ptr<GrowingFileManager> Create(GrowingFileRefreshTarget inTarget);

    ~GrowingFileManager() override;
    GrowingFileManager(const GrowingFileManager&) = delete;
    GrowingFileManager& operator=(const GrowingFileManager&) = delete;

    /// Watches inPath (an importer's instance string); an earlier entry of the same path is replaced. Arms the
    /// tick when the preferences ask for refreshing.
    void AddGrowingFile(const UTF16String& inPath, const ZEP::InterfaceRef<IPluginModule>& inModule);
    /// Stops watching inPath. The armed tick is left alone: with nothing watched it arms no further one.
    void RemoveGrowingFile(const UTF16String& inPath);
    bool IsGrowingFile(const UTF16String& inPath) const;
    /// The content state that the plug-in of a watched path tells for it; the null Guid for a path that is not
    /// watched (no plug-in is called) or that the plug-in has nothing to say about.
    noxcore::utility::Guid GetGrowingFileInfo(const UTF16String& inPath);

    /// The library's start-up: ticks run again after an earlier shutdown.
    void Startup();
    /// The library's shutdown: forgets every path and waits for the ticks that are running to end (a tick that
    /// calls it waits for the others); a tick that is already posted does nothing.
    void Shutdown();

    /// Delay of the tick scheduler in milliseconds; 0 while there is none.
    std::uint32_t GetTickDelayMs() const;

    /// BE::PreferencesGeneralChangedMessage re-reads the refresh preferences; other messages are ignored.
    void HandleMessage(const ZEP::Message& inMessage) override;

private:
    struct Token
    {
    };

public:
    GrowingFileManager(Token, GrowingFileRefreshTarget inTarget);

private:
    using WatchedPaths = std::map<UTF16String, ZEP::InterfaceRef<IPluginModule>>;

    /// Paths are looked up, stored and removed by this key.
    static UTF16String KeyOf(const UTF16String& inPath);
    /// The interval that the preferences ask for, in milliseconds; 0 when growing files are not refreshed.
    static std::uint32_t ReadRefreshIntervalMs();

    void StartListening();
    /// Makes the tick scheduler anew when there is none or the interval changed, and arms it while paths are
    /// watched.
    void UpdateRefreshTimer();
    /// One tick: every watched path once, in key order, then the next tick.
    void Refresh();
    class TickPeriod;

    const GrowingFileRefreshTarget mTarget;
    mutable noxcore::threads::RecursiveMutex mMutex;
    WatchedPaths mWatched;                                       // guarded by mMutex
    std::shared_ptr<noxcore::threads::QueueOnlyOnce> mScheduler; // guarded by mMutex
    std::uint32_t mIntervalMs = 0;                               // guarded by mMutex; of the last scheduler made
    bool mShutDown = false;                                      // guarded by mMutex

    /// The ticks that run now, so that a shutdown can wait for them: a refresh that went on past the library's
    /// shutdown would reopen files through plug-ins that are going away. More than one may run: settling the
    /// file cache lets its executor start a new item while an earlier one still runs.
    std::mutex mTickMutex;
    std::condition_variable mTickEnded;
    std::uint32_t mRunningTicks = 0; // guarded by mTickMutex
};
} // namespace ML
