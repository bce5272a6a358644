#pragma once
// The plug-in crash report: what the user is told after a plug-in faulted inside a guarded call.
// The application may replace the way it is shown; by default it is one line on standard error.
// Any thread may show it; the handler is called outside any lock of this library.
#include "Core/Export.h"
#include "Core/Text.h"

#include <functional>
#include <string>

namespace ML
{
/// Shows the report (inKind is the kind of plug-in, "Importer"; inDisplayName the plug-in's name).
using PluginCrashReportHandler = std::function<void(const std::string& inKind, const UTF16String& inDisplayName)>;

NOX_PLATFORM_API void ShowPluginCrashReportDialog(const std::string& inKind, const UTF16String& inDisplayName);
/// Replaces the handler; an empty one brings the default back. Returns the previous handler.
NOX_PLATFORM_API PluginCrashReportHandler SetPluginCrashReportHandler(PluginCrashReportHandler inHandler);
} // namespace ML
