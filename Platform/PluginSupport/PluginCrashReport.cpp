#include "PluginSupport/PluginCrashReport.h"

#include "Core/Text.h"

#include <cstdio>
#include <mutex>

namespace ML
{
namespace
{
void ShowOnStandardError(const std::string& inKind, const UTF16String& inDisplayName)
{
    const std::string name = noxcore::utility::UTF16to8(inDisplayName);
    std::fprintf(stderr, "%s plug-in \"%s\" crashed; the call into it was stopped.\n", inKind.c_str(), name.c_str());
}

struct HandlerSlot
{
    std::mutex mMutex;
    PluginCrashReportHandler mHandler; // guarded by mMutex; empty means the default
};

HandlerSlot& Slot()
{
    static HandlerSlot* const sSlot = new HandlerSlot;
    return *sSlot;
}
} // namespace

void ShowPluginCrashReportDialog(const std::string& inKind, const UTF16String& inDisplayName)
{
    PluginCrashReportHandler handler;
    {
        std::lock_guard lock(Slot().mMutex);
        handler = Slot().mHandler;
    }
    if (handler)
        handler(inKind, inDisplayName);
    else
        ShowOnStandardError(inKind, inDisplayName);
}

PluginCrashReportHandler SetPluginCrashReportHandler(PluginCrashReportHandler inHandler)
{
    std::lock_guard lock(Slot().mMutex);
    PluginCrashReportHandler previous = std::move(Slot().mHandler);
    Slot().mHandler = std::move(inHandler);
    return previous;
}
} // namespace ML
