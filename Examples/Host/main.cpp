// intakehub: the example host. It stands where a video editor would: it sets the settings it was given, starts the
// library, runs one command through the exported API and shuts the library down again.
//
//     intakehub [--set NAME=VALUE]... console COMMAND [ARGS]...
//     intakehub [--set NAME=VALUE]... xmp FILE...
//     intakehub [--set NAME=VALUE]... xmp --write PACKET FILE...
//
// Results go to standard output. Errors go to standard error, each naming what it concerns and saying in words
// what went wrong, with the result code after it; the exit status is then 1.
#include "BackEnd/Backend.h"
#include "Core/Console.h"
#include "Core/DebugDatabase.h"
#include "Core/GeneralResults.h"
#include "Core/Text.h"
#include "IntakeHub/IntakeHub.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "Messaging/StationUtils.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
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
    case noxcore::kResultBusy:
        return "the file's format cannot hold XMP, or the file stayed busy";
    case noxcore::kResultFileNotFound:
        return "the file is missing, is a folder, or cannot be written";
    case noxcore::kResultChangedOnDisk:
        return "the file changed on disk while the write waited";
    case ML::kResultUnsupported:
        return "the file's XMP cannot be read";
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
/// Reports a file that is missing or is a folder, so that its error says so rather than what the library makes of
/// a path without a file. True when the path names a file.
bool CheckMediaFile(const std::string& inFile)
{
    std::error_code error;
    const auto status = std::filesystem::status(inFile, error);
    if (!std::filesystem::exists(status))
    {
        ReportError(inFile, "there is no such file " + FormatResult(noxcore::kResultFileNotFound));
        return false;
    }
    if (std::filesystem::is_directory(status))
    {
        ReportError(inFile, "this is a folder, not a media file " + FormatResult(noxcore::kResultFileNotFound));
        return false;
    }
    return true;
}

/// `xmp FILE...`: prints each file's packet. The files are only read: no IDs are written back.
int PrintMetadata(const std::vector<std::string>& inFiles)
{
    int status = kExitSuccess;
    for (const std::string& file : inFiles)
    {
        if (!CheckMediaFile(file))
        {
            status = kExitFailure;
            continue;
        }
        MF::BinaryData packet;
        bool writable = false;
        bool noContentState = false;
        const int result =
            IntakeHub::ReadMetadataFromPath(noxcore::utility::UTF8to16(file), false, packet, writable, noContentState);
        if (noxcore::Failed(result))
        {
            ReportError(file, "", result);
            status = kExitFailure;
            continue;
        }
        std::cout << packet.AsText() << '\n';
    }
    std::cout << std::flush;
    return status;
}

/// Runs the main-thread queue until inDone holds. The library wakes this thread whenever it queues a call.
class MainThreadPump
{
public:
    MainThreadPump()
    {
        ZEP::StationUtils::SetUIThreadWakeUp([this] {
            const std::lock_guard lock(mMutex);
            mWoken = true;
            mWake.notify_one();
        });
    }
    ~MainThreadPump() { ZEP::StationUtils::SetUIThreadWakeUp({}); }
    MainThreadPump(const MainThreadPump&) = delete;
    MainThreadPump& operator=(const MainThreadPump&) = delete;

    template <class Predicate>
    void RunUntil(Predicate inDone)
    {
        while (true)
        {
            ZEP::StationUtils::FlushPostedMessagesOnUIThread();
            if (inDone())
                return;
            std::unique_lock lock(mMutex);
            // The time limit only guards against a wake-up lost between the pump and the wait.
            mWake.wait_for(lock, std::chrono::milliseconds(100), [this] { return mWoken; });
            mWoken = false;
        }
    }

private:
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mWoken = false; // guarded by mMutex
};

/// `xmp --write PACKET FILE...`: writes the packet in the file PACKET into each file and waits for every outcome.
int WriteMetadata(const std::string& inPacketFile, const std::vector<std::string>& inFiles)
{
    std::ifstream stream(inPacketFile, std::ios::binary);
    if (!stream)
    {
        ReportError(inPacketFile, "the packet file cannot be read");
        return kExitFailure;
    }
    const std::string packetText{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    const MF::BinaryData packet = MF::BinaryData::FromText(packetText);

    MainThreadPump pump;
    std::map<std::string, int> outcomes; // written on the main thread only, by the completions
    // A file named twice is written once: the second write replaces the first, which then never completes.
    std::set<std::string> queued;
    int status = kExitSuccess;
    for (const std::string& file : inFiles)
    {
        if (queued.count(file) != 0)
            continue;
        if (!CheckMediaFile(file))
        {
            status = kExitFailure;
            continue;
        }
        const int result = IntakeHub::WriteMetadataToPath(
            noxcore::utility::UTF8to16(file), packet,
            [&outcomes, file](const UTF16String&, int inResult, int) { outcomes[file] = inResult; }, nullptr, nullptr);
        if (noxcore::Failed(result))
        {
            ReportError(file, "", result);
            status = kExitFailure;
            continue;
        }
        queued.insert(file);
    }
    pump.RunUntil([&] { return outcomes.size() == queued.size(); });

    for (const auto& [file, result] : outcomes)
    {
        if (noxcore::Failed(result))
        {
            ReportError(file, "", result);
            status = kExitFailure;
        }
    }
    return status;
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

    CLI::App* xmp = app.add_subcommand("xmp", "Prints each file's XMP packet, or writes one into each file");
    std::string packetFile;
    std::vector<std::string> xmpFiles;
    xmp->add_option("--write", packetFile, "Writes the packet in this file into each file")->type_name("PACKET");
    xmp->add_option("FILE", xmpFiles, "The media files")->required();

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
    if (xmp->parsed())
        return packetFile.empty() ? PrintMetadata(xmpFiles) : WriteMetadata(packetFile, xmpFiles);
    return kExitFailure;
}
