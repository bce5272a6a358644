/*
 * Keeps one process-wide map from command name to help text and creator, and runs commands out of
 * it. A command line is split into name and arguments, then the creator is copied out under the
 * registry's mutex, and the command is created, run and destroyed with the mutex released.
 * Exceptions from the creator or the run end here as a result code with optional text.
 */
#include "Core/Console.h"

#include "Core/GeneralResults.h"

#include <exception>
#include <map>
#include <mutex>

namespace noxcore::console
{
namespace
{
struct RegisteredCommand
{
    UTF16String help;
    CommandCreator creator;
};

struct Registry
{
    std::mutex mutex;
    std::map<UTF16String, RegisteredCommand> commands; // guarded by mutex
};

// Built on first use, so static initialisers elsewhere may register commands whatever order they
// run in.
Registry& TheRegistry()
{
    static Registry sRegistry;
    return sRegistry;
}
} // namespace

void EndLine(UTF16OutputStream& ioStream)
{
    ioStream.write(u"\r\n", 2);
    ioStream.flush();
}

void CommandRegistry::RegisterCommand(const UTF16String& inName, const UTF16String& inHelp, CommandCreator inCreator)
{
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.commands.insert_or_assign(inName, RegisteredCommand{inHelp, std::move(inCreator)});
}

std::vector<CommandRegistry::CommandInfo> CommandRegistry::ListCommands()
{
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    std::vector<CommandInfo> list;
    for (const auto& [name, command] : registry.commands)
        list.push_back({name, command.help});
    return list;
}

Result CommandRegistry::RunCommandLine(const UTF16String& inLine, UTF16OutputStream& outStream, std::string* outError)
{
    // Only the first blank separates: "A  b" gives the name "A" and the arguments " b". A leading
    // blank gives an empty name.
    const std::size_t blank = inLine.find(u' ');
    const UTF16String name = inLine.substr(0, blank);
    // Without the npos test, npos + 1 would wrap to 0 and pass the whole line as arguments.
    const UTF16String arguments = blank == UTF16String::npos ? UTF16String() : inLine.substr(blank + 1);
    return RunCommand(name, arguments, outStream, outError);
}

Result CommandRegistry::RunCommand(const UTF16String& inName, const UTF16String& inArguments,
                                   UTF16OutputStream& outStream, std::string* outError)
{
    // A copy, so that a running command may register or replace commands, even itself, without
    // locking the mutex twice.
    CommandCreator creator;
    {
        Registry& registry = TheRegistry();
        std::lock_guard lock(registry.mutex);
        const auto found = registry.commands.find(inName);
        if (found == registry.commands.end())
            return kResultConsoleUnknownCommand;
        creator = found->second.creator;
    }
    try
    {
        // An empty creator and one that returns null fail alike.
        std::unique_ptr<Command> command = creator ? creator() : nullptr;
        if (!command)
        {
            if (outError)
                *outError = "the command could not be created";
            return kResultConsoleCommandFailed;
        }
        command->Run(inArguments, outStream);
        return kResultSuccess;
    }
    catch (const std::exception& inError)
    {
        if (outError)
            *outError = inError.what();
    }
    catch (...)
    {
        if (outError)
            *outError = "unknown exception";
    }
    return kResultConsoleCommandFailed;
}
} // namespace noxcore::console
