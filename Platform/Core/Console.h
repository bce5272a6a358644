#pragma once
// Console commands for developers: a command has a name ("ML.DumpImporterList") and a help text, and runs with the
// rest of the command line as its argument text, writing to a UTF-16 output stream.
//
// The registry owns a command: it keeps the creator given at registration and makes a fresh command for each run.
// Registering a name again replaces the earlier creator and help. Registration and runs may come from any thread;
// a run happens on the calling thread, outside the registry's lock.
//
// The output stream carries no number or locale facets for char16_t: write texts, and end lines with EndLine
// (not std::endl).
#include "Core/Export.h"
#include "Core/Result.h"
#include "Core/Text.h"

#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace noxcore::console
{
using UTF16OutputStream = std::basic_ostream<char16_t>;
using UTF16StringStream = std::basic_ostringstream<char16_t>;

/// Writes carriage return and line feed, then flushes.
NOX_PLATFORM_API void EndLine(UTF16OutputStream& ioStream);

class NOX_PLATFORM_API Command
{
public:
    Command(const UTF16String& inName, const UTF16String& inHelp) : mName(inName), mHelp(inHelp) {}
    virtual ~Command() = default;

    /// Exceptions leave Run to the caller of the registry.
    virtual void Run(const UTF16String& inArguments, UTF16OutputStream& outStream) = 0;

    const UTF16String& GetName() const { return mName; }
    const UTF16String& GetHelp() const { return mHelp; }

private:
    UTF16String mName;
    UTF16String mHelp;
};

using CommandCreator = std::function<std::unique_ptr<Command>()>;

class NOX_PLATFORM_API CommandRegistry
{
public:
    static void RegisterCommand(const UTF16String& inName, const UTF16String& inHelp, CommandCreator inCreator);

    struct CommandInfo
    {
        UTF16String name;
        UTF16String help;
    };
    /// Registered commands in name order.
    static std::vector<CommandInfo> ListCommands();

    /// Runs "NAME ARGUMENTS": the name is the text up to the first blank, the arguments what follows that blank.
    /// kResultConsoleUnknownCommand for a name that is not registered; kResultConsoleCommandFailed when the
    /// command throws, with the exception's text in outError when given.
    static Result RunCommandLine(const UTF16String& inLine, UTF16OutputStream& outStream,
                                 std::string* outError = nullptr);
    static Result RunCommand(const UTF16String& inName, const UTF16String& inArguments, UTF16OutputStream& outStream,
                             std::string* outError = nullptr);
};
} // namespace noxcore::console
