// intakehub: the example host. It stands where a video editor would: it sets the settings it was given, starts the
// library, runs one command through the exported API and shuts the library down again.
//
//     intakehub [--set NAME=VALUE]... console COMMAND [ARGS]...
//
// Results go to standard output. Errors go to standard error, each naming what it concerns and saying in words
// what went wrong, with the result code after it; the exit status is then 1.
#include "BackEnd/Backend.h"
#include "Core/Console.h"
#include "Core/DebugDatabase.h"
#include "Core/GeneralResults.h"
#include "Core/Text.h"
#include "IntakeHub/IntakeHub.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace
{
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;

/// The result code as it is printed after an error: 0xA00F0030.
std::string FormatResult(noxcore::Result inResult)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(inResult));
    return text;
}

/// What a result means, in words, for the results that the host's commands can meet.
std::string DescribeResult(noxcore::Result inResult)
{
    switch (inResult)
    {
    case noxcore::kResultConsoleUnknownCommand:
        return "there is no console command of that name";
    case noxcore::kResultConsoleCommandFailed:
        return "the console command failed";
    default:
        return "the operation failed";
    }
}

void ReportError(std::string_view inSubject, std::string_view inWhat)
{
    std::cerr << "intakehub: " << inSubject << ": " << inWhat << '\n';
}

void ReportError(std::string_view inSubject, std::string_view inDetail, noxcore::Result inResult)
{
    std::string what = DescribeResult(inResult);
    if (!inDetail.empty())
        what.append(" (").append(inDetail).append(")");
    ReportError(inSubject, what + " " + FormatResult(inResult));
}

/// `--set NAME=VALUE`: a back-end preference when NAME is one, a debug setting otherwise.
bool ApplySetting(const std::string& inAssignment)
{
    const std::size_t equals = inAssignment.find('=');
    if (equals == std::string::npos || equals == 0)
    {
        ReportError("--set " + inAssignment, "expected NAME=VALUE");
        return false;
    }
    const std::string_view name = std::string_view(inAssignment).substr(0, equals);
    const std::string_view value = std::string_view(inAssignment).substr(equals + 1);

    switch (BE::GetBackend()->GetPreferences()->SetValueFromText(name, value))
    {
    case BE::PreferenceTextOutcome::Set:
        return true;
    case BE::PreferenceTextOutcome::NotABool:
        ReportError("--set " + inAssignment, "the preference takes true or false");
        return false;
    case BE::PreferenceTextOutcome::NotANumber:
        ReportError("--set " + inAssignment, "the preference takes a whole number");
        return false;
    case BE::PreferenceTextOutcome::UnknownPreference:
        break;
    }
    noxcore::debug::DebugDatabase::Instance().SetFromAssignment(inAssignment);
    return true;
}

/// Keeps the library started for its scope.
class LibraryScope
{
public:
    LibraryScope() { IntakeHub::Initialize(); }
    ~LibraryScope() { IntakeHub::Shutdown(); }
    LibraryScope(const LibraryScope&) = delete;
    LibraryScope& operator=(const LibraryScope&) = delete;
};

/// `console COMMAND [ARGS]...`: runs one console command and prints what it wrote.
int RunConsoleCommand(const std::string& inCommand, const std::vector<std::string>& inArguments)
{
    std::string arguments;
    for (const std::string& argument : inArguments)
    {
        if (!arguments.empty())
            arguments += ' ';
        arguments += argument;
    }

    noxcore::console::UTF16StringStream output;
    std::string error;
    const noxcore::Result result = noxcore::console::CommandRegistry::RunCommand(
        noxcore::utility::UTF8to16(inCommand), noxcore::utility::UTF8to16(arguments), output, &error);
    // What a failing command wrote before it failed is still its output.
    std::cout << noxcore::utility::UTF16to8(output.str()) << std::flush;
    if (noxcore::Failed(result))
    {
        ReportError("console " + inCommand, error, result);
        return kExitFailure;
    }
    return kExitSuccess;
}
} // namespace

int main(int argc, char** argv)
{
    CLI::App app("The example host of the media import library.", "intakehub");
    app.require_subcommand(1);

    std::vector<std::string> settings;
    app.add_option("--set", settings, "Sets a preference or a debug setting before the command (repeatable)")
        ->type_name("NAME=VALUE")
        ->take_all()
        ->allow_extra_args(false);

    CLI::App* console = app.add_subcommand("console", "Runs a console command, such as ML.DumpImporterList");
    std::string command;
    std::vector<std::string> commandArguments;
    console->add_option("COMMAND", command, "The command's name")->required();
    console->add_option("ARGS", commandArguments, "The command's arguments");
    console->positionals_at_end();

    try
    {
        app.parse(argc, argv);
    }
    catch (const CLI::ParseError& error)
    {
        return app.exit(error) == 0 ? kExitSuccess : kExitFailure;
    }

    for (const std::string& setting : settings)
        if (!ApplySetting(setting))
            return kExitFailure;

    const LibraryScope library;
    if (console->parsed())
        return RunConsoleCommand(command, commandArguments);
    return kExitFailure;
}
