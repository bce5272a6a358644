/*
 * Keeps a process-wide table of named on/off switches and one sink for trace lines. A Channel
 * looks its switch up once when constructed and holds a pointer to it, so later EnableChannel
 * calls reach it without another lookup. A single mutex guards the table, while the switches
 * themselves are atomic.
 */
#include "Core/Trace.h"

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

namespace noxcore::trace
{
namespace
{
struct ChannelTable
{
    std::mutex mutex;
    // The switches live as long as the process: channels keep pointers to them.
    std::map<std::string, std::unique_ptr<std::atomic<bool>>, std::less<>> switches; // guarded by mutex
    TraceSink sink;                                                                  // guarded by mutex
};

ChannelTable& Table()
{
    // Never destroyed: static channels of other libraries may still write while the process ends.
    static ChannelTable* sTable = new ChannelTable;
    return *sTable;
}

// The caller must hold the table's mutex. An unknown name gets a new switch that is off, so a
// channel can be enabled before it is constructed, and channels of the same name share one switch.
std::atomic<bool>& SwitchOf(ChannelTable& ioTable, std::string_view inName)
{
    auto found = ioTable.switches.find(inName);
    if (found == ioTable.switches.end())
        found = ioTable.switches.emplace(std::string(inName), std::make_unique<std::atomic<bool>>(false)).first;
    return *found->second;
}
} // namespace

Channel::Channel(std::string_view inName) : mName(inName)
{
    ChannelTable& table = Table();
    std::lock_guard lock(table.mutex);
    mEnabled = &SwitchOf(table, inName);
}

void Channel::Emit(const std::string& inLine) const
{
    ChannelTable& table = Table();
    TraceSink sink;
    {
        std::lock_guard lock(table.mutex);
        // The sink is copied under the lock and called after its release, so a sink may itself
        // trace or call the functions below without deadlock. It may also run on several threads
        // at once.
        sink = table.sink;
    }
    if (sink)
        sink(mName, inLine);
    else
        std::fprintf(stderr, "[%s] %s\n", mName.c_str(), inLine.c_str());
}

void EnableChannel(std::string_view inName, bool inEnabled)
{
    ChannelTable& table = Table();
    std::lock_guard lock(table.mutex);
    SwitchOf(table, inName).store(inEnabled, std::memory_order_relaxed);
}

// Unlike EnableChannel, asking about an unknown name adds no entry.
bool IsChannelEnabled(std::string_view inName)
{
    ChannelTable& table = Table();
    std::lock_guard lock(table.mutex);
    const auto found = table.switches.find(inName);
    return found != table.switches.end() && found->second->load(std::memory_order_relaxed);
}

// Another thread may still be running its copy of the previous sink after this returns.
TraceSink SetTraceSink(TraceSink inSink)
{
    ChannelTable& table = Table();
    std::lock_guard lock(table.mutex);
    TraceSink previous = std::move(table.sink);
    table.sink = std::move(inSink);
    return previous;
}
} // namespace noxcore::trace
