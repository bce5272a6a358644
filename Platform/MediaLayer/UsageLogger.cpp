#include "MediaLayer/UsageLogger.h"

#include "Core/DebugDatabase.h"
#include "Core/Serialization.h"
#include "Core/Trace.h"
#include "Foundation/DirectoryRegistry.h"
#include "Foundation/PathUtils.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace ML
{
namespace
{
namespace serialization = noxcore::serialization;

noxcore::trace::Channel sTrace("UsageLogger"); // NOLINT(cert-err58-cpp): no memory at load ends the process anyway

class LocalUsageLogger final : public ZEP::Object<LocalUsageLogger, IUsageLogger>
{
public:
    std::uint32_t GetFlags() const override
    {
        return noxcore::debug::DebugDatabase::Instance().GetFlag(kUsageLoggingSetting) ? kUsageLoggerEnabled
                                                                                       : kUsageLoggerNoFlags;
    }

    std::uint32_t BeginEvent(const UTF16String& inCategory, const UTF16String& inAction,
                             const UTF16String& inName) override
    {
        if (!IsEnabled())
            return kNoUsageEvent;
        std::uint32_t event;
        do
            event = mLastEvent.fetch_add(1, std::memory_order_relaxed) + 1;
        while (event == kNoUsageEvent);
        serialization::Variant line = NewLine(event);
        AddText(line, "category", inCategory);
        AddText(line, "action", inAction);
        AddText(line, "name", inName);
        Append(line);
        return event;
    }

    void AddEventValue(std::uint32_t inEvent, const UTF16String& inName, const UTF16String& inValue) override
    {
        if (inEvent == kNoUsageEvent || !IsEnabled())
            return;
        serialization::Variant line = NewLine(inEvent);
        AddText(line, "name", inName);
        AddText(line, "value", inValue);
        Append(line);
    }

private:
    bool IsEnabled() const { return (GetFlags() & kUsageLoggerEnabled) != 0; }

    static serialization::Variant NewLine(std::uint32_t inEvent)
    {
        serialization::Variant line = serialization::NewObject();
        serialization::AddToObject(line, "event", std::uint64_t{inEvent});
        serialization::AddToObject(line, "process", static_cast<std::int64_t>(::getpid()));
        return line;
    }

    static void AddText(serialization::Variant& ioLine, std::string_view inKey, const UTF16String& inText)
    {
        serialization::AddToObject(ioLine, inKey, noxcore::utility::UTF16to8(inText));
    }

    /// One write of the whole line to a file opened for appending, so concurrent writers never split a line.
    void Append(const serialization::Variant& inLine)
    {
        const std::string text = serialization::GetJSONUTF8String(inLine) + "\n";
        const UTF16String path = GetUsageLogPath();
        std::lock_guard lock(mWriteMutex);
        if (noxcore::Failed(ZEP::PathUtils::PreparePathForWrite(ZEP::PathUtils::GetFullDirectoryPart(path))))
        {
            NOX_TRACE(sTrace, "no folder for the usage log");
            return;
        }
        const int file =
            ::open(noxcore::utility::UTF16to8(path).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (file < 0)
        {
            NOX_TRACE(sTrace, "the usage log cannot be opened, errno ", errno);
            return;
        }
        const ssize_t written = ::write(file, text.data(), text.size());
        if (written != static_cast<ssize_t>(text.size()))
            NOX_TRACE(sTrace, "a usage line was not written whole, errno ", errno);
        ::close(file);
    }

    std::atomic<std::uint32_t> mLastEvent{kNoUsageEvent};
    std::mutex mWriteMutex;
};
} // namespace

ZEP::InterfaceRef<IUsageLogger> GetUsageLogger()
{
    static const ZEP::InterfaceRef<IUsageLogger> sLogger = ZEP::MakeObject<LocalUsageLogger>();
    return sLogger;
}

UTF16String GetUsageLogPath()
{
    return ZEP::PathUtils::AddTrailingSlash(ZEP::DirectoryRegistry::FindDirectory(ZEP::kDirectoryUserCache)) +
           kUsageLogFileName;
}
} // namespace ML
