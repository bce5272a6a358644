#pragma once
// The usage logger: usage events of the application (a file was imported, with what codecs) written to a local
// file, one JSON line for each call, in the cache folder. Nothing leaves the machine. It is off unless the debug
// setting "ML.UsageLogging" is "true"; the setting is read at every call, so it can be turned on and off while the
// process runs.
//
// An event is begun from three texts (category, action, name) and answers an event number, unique in the process;
// values are then added to it by number. Lines:
//     {"action":"Open","category":"Data","event":1,"name":"ImportedFile","process":4242}
//     {"event":1,"name":"FileHash","process":4242,"value":"{...}"}
// Lines of several processes may interleave in the file; each line is written whole.
//
// Any thread may call.
#include "Core/Export.h"
#include "Core/Text.h"
#include "Foundation/Object.h"

#include <cstdint>

namespace ML
{
/// Flags that a usage logger reports.
enum UsageLoggerFlags : std::uint32_t
{
    kUsageLoggerNoFlags = 0,
    kUsageLoggerEnabled = 2, // events are being written
};

/// The debug setting that switches usage logging on.
inline constexpr const char16_t* kUsageLoggingSetting = u"ML.UsageLogging";
/// The log's file name inside the cache folder.
inline constexpr const char16_t* kUsageLogFileName = u"Usage Log.jsonl";
/// The event number answered while logging is off; no event has it.
constexpr std::uint32_t kNoUsageEvent = 0;

struct IUsageLogger : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IUsageLogger, ZEP::ZEPUnknown, "{A4D27E19-0C5B-4E83-9F6A-2B81C7D3E405}")

    virtual std::uint32_t GetFlags() const = 0;
    /// kNoUsageEvent, and nothing written, while logging is off.
    virtual std::uint32_t BeginEvent(const UTF16String& inCategory, const UTF16String& inAction,
                                     const UTF16String& inName) = 0;
    /// Writes nothing while logging is off, or for kNoUsageEvent.
    virtual void AddEventValue(std::uint32_t inEvent, const UTF16String& inName, const UTF16String& inValue) = 0;
};

/// The process's logger, made on first use and kept for the process.
NOX_PLATFORM_API ZEP::InterfaceRef<IUsageLogger> GetUsageLogger();

/// Where the logger writes: the cache folder and kUsageLogFileName.
NOX_PLATFORM_API UTF16String GetUsageLogPath();
} // namespace ML
