#include "MediaLayer/OpenCommands.h"

#include "Core/GeneralResults.h"
#include "Foundation/RegistryKey.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace ML::OpenCommands
{
namespace
{
using noxcore::utility::UTF16to8;
using noxcore::utility::UTF8to16;

constexpr char16_t kClassesKey[] = u"Classes";
constexpr char16_t kDefaultValue[] = u"";
constexpr char16_t kFlagsValue[] = u"Flags";
/// Byte limits of the stored texts, their terminating NUL included.
constexpr std::size_t kProgramIDLimit = 128;
constexpr std::size_t kCommandLimit = 260;
constexpr std::size_t kProgramPathLimit = 260;
/// What the started program's process reports when its program could not be run.
constexpr int kExecFailedStatus = 127;

ZEP::RegistryKey ClassesKey()
{
    return ZEP::RegistryKey::Root().OpenSubKey(kClassesKey);
}

ZEP::RegistryKey CommandKey(const UTF16String& inProgramID)
{
    return ClassesKey().OpenSubKey(inProgramID).OpenSubKey(u"shell").OpenSubKey(u"open").OpenSubKey(u"command");
}

/// A stored text that fits its limit.
std::optional<std::string> ReadText(const ZEP::RegistryKey& inKey, const UTF16String& inName, std::size_t inLimit)
{
    UTF16String value;
    if (noxcore::Failed(inKey.GetStringValue(inName, value)))
        return std::nullopt;
    std::string text = UTF16to8(value);
    if (text.size() + 1 > inLimit)
        return std::nullopt;
    return text;
}

/// The file to execute for a program of a registered command. A path stands as it is, made absolute first: the
/// program may start in another folder. A bare name is what PATH finds, as an executable file; nothing when PATH
/// has none, for a program is never taken from the current folder by its bare name.
std::optional<std::string> ExecutableOf(const std::string& inProgram)
{
    if (inProgram.find('/') != std::string::npos)
    {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(inProgram, error);
        return error ? std::nullopt : std::optional<std::string>(absolute.string());
    }
    const char* const searchPath = std::getenv("PATH"); // NOLINT(concurrency-mt-unsafe): set before start-up
    std::string_view folders = searchPath != nullptr ? searchPath : "";
    while (!folders.empty())
    {
        const std::size_t end = folders.find(':');
        const std::string_view folder = folders.substr(0, end);
        folders.remove_prefix(end == std::string_view::npos ? folders.size() : end + 1);
        if (folder.empty())
            continue;
        std::string candidate = std::string(folder) + "/" + inProgram;
        struct stat status
        {
        };
        if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

/// Closes a descriptor on every way out.
class Descriptor
{
public:
    explicit Descriptor(int inDescriptor = -1) : mDescriptor(inDescriptor) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { Close(); }
    int Get() const { return mDescriptor; }
    void Close()
    {
        if (mDescriptor >= 0)
            ::close(mDescriptor);
        mDescriptor = -1;
    }

private:
    int mDescriptor;
};
} // namespace

noxcore::Result Register(const UTF16String& inExtension, const UTF16String& inProgramID, const UTF16String& inCommand,
                         const UTF16String& inFlags)
{
    ZEP::RegistryKey extension = ClassesKey().OpenSubKey(inExtension);
    noxcore::Result result = extension.SetStringValue(kDefaultValue, inProgramID);
    ZEP::RegistryKey command = CommandKey(inProgramID);
    if (noxcore::Succeeded(result))
        result = command.SetStringValue(kDefaultValue, inCommand);
    if (noxcore::Succeeded(result))
        result = inFlags.empty() ? noxcore::kResultSuccess : command.SetStringValue(kFlagsValue, inFlags);
    return result;
}

std::optional<OpenCommand> Find(std::string_view inExtension)
{
    if (inExtension.empty())
        return std::nullopt;
    const std::optional<std::string> programID =
        ReadText(ClassesKey().OpenSubKey(UTF8to16(inExtension)), kDefaultValue, kProgramIDLimit);
    if (!programID || programID->empty())
        return std::nullopt;
    const ZEP::RegistryKey commandKey = CommandKey(UTF8to16(*programID));
    std::optional<std::string> command = ReadText(commandKey, kDefaultValue, kCommandLimit);
    if (!command)
        return std::nullopt;
    OpenCommand found{.mCommand = std::move(*command), .mFlags = {}};
    if (std::optional<std::string> flags = ReadText(commandKey, kFlagsValue, kCommandLimit))
        found.mFlags = std::move(*flags);
    return found;
}

std::optional<std::string> ProgramPathOf(std::string_view inCommand)
{
    // UTF-8 bytes of a character never equal a quote or a blank, so a byte walk steps over whole characters.
    std::string_view program;
    if (!inCommand.empty() && inCommand.front() == '"')
    {
        const std::string_view rest = inCommand.substr(1);
        program = rest.substr(0, rest.find('"'));
    }
    else
        program = inCommand.substr(0, inCommand.find(' '));
    if (program.empty() || program.size() >= kProgramPathLimit)
        return std::nullopt;
    return std::string(program);
}

std::string WorkingFolderOf(std::string_view inProgramPath)
{
    const std::size_t slash = inProgramPath.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(inProgramPath.substr(0, slash));
}

noxcore::Result StartProgram(const std::string& inProgram, const std::vector<std::string>& inArguments,
                             const std::string& inWorkingFolder)
{
    // Everything the new process needs is made before it exists: between fork and exec only calls that are safe
    // in the child of a threaded process run.
    const std::optional<std::string> executable = ExecutableOf(inProgram);
    if (!executable)
        return noxcore::kResultBusy;
    const std::string& program = *executable;
    std::vector<char*> argv;
    argv.reserve(inArguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : inArguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const char* const folder = inWorkingFolder.empty() ? nullptr : inWorkingFolder.c_str();
    sigset_t noSignalsBlocked;
    sigemptyset(&noSignalsBlocked);

    // The exec's failure comes back through a pipe that a successful exec closes.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return noxcore::kResultBusy;
    Descriptor readEnd(ends[0]);
    Descriptor writeEnd(ends[1]);

    // Two forks: the program's process is the child of a short-lived one, so that the system collects it and the
    // caller never waits for the program.
    const pid_t intermediate = ::fork();
    if (intermediate < 0)
        return noxcore::kResultBusy;
    if (intermediate == 0)
    {
        const pid_t launched = ::fork();
        if (launched != 0)
            ::_exit(launched < 0 ? kExecFailedStatus : 0);
        ::sigprocmask(SIG_SETMASK, &noSignalsBlocked, nullptr); // NOLINT(concurrency-mt-unsafe): a lone thread
        if (folder == nullptr || ::chdir(folder) == 0)
            ::execv(argv[0], argv.data());
        const int error = errno;
        [[maybe_unused]] const ssize_t written = ::write(ends[1], &error, sizeof error);
        ::_exit(kExecFailedStatus);
    }

    writeEnd.Close();
    int status = 0;
    while (::waitpid(intermediate, &status, 0) < 0 && errno == EINTR)
    {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return noxcore::kResultBusy;
    int error = 0;
    ssize_t got = 0;
    do
        got = ::read(readEnd.Get(), &error, sizeof error);
    while (got < 0 && errno == EINTR);
    return got == 0 ? noxcore::kResultSuccess : noxcore::kResultBusy;
}
} // namespace ML::OpenCommands
