/*
 * Registers small commands with the static CommandRegistry, runs them by name and checks both the
 * result code and the text they write. Each registration hands over a factory, and the registry
 * uses it to obtain the command that it runs. The tests do not unregister anything, so each one
 * works with a name of its own.
 */
#include "Core/Console.h"
#include "Core/GeneralResults.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

using namespace noxcore::console;

namespace
{
/// Writes what it was given, so that a test sees the argument text.
class EchoCommand final : public Command
{
public:
    // The base class is given Test.Echo even when the command is registered as Test.Again; it is
    // found under the name passed to RegisterCommand.
    explicit EchoCommand(UTF16String inPrefix)
        : Command(u"Test.Echo", u"Test.Echo <text>"), mPrefix(std::move(inPrefix))
    {
    }
    void Run(const UTF16String& inArguments, UTF16OutputStream& outStream) override
    {
        // The brackets make leading blanks and an empty argument visible in the output.
        outStream << mPrefix << u"[" << inArguments << u"]";
        EndLine(outStream);
    }

private:
    // Tells which of several registrations produced the output.
    UTF16String mPrefix;
};

class FailingCommand final : public Command
{
public:
    FailingCommand() : Command(u"Test.Fail", u"") {}
    void Run(const UTF16String&, UTF16OutputStream& outStream) override
    {
        outStream << u"partial";
        throw std::runtime_error("The requested interface has not been registered.");
    }
};

TEST(ConsoleTest, RunsACommandWithTheTextAfterTheFirstBlank)
{
    CommandRegistry::RegisterCommand(u"Test.Echo", u"Test.Echo <text>",
                                     [] { return std::make_unique<EchoCommand>(u"echo"); });
    // Just one blank separates name and arguments; further blanks belong to the arguments, so two
    // blanks before x give "[ x]".
    const struct
    {
        UTF16String line;
        UTF16String output;
    } cases[] = {
        {u"Test.Echo", u"echo[]\r\n"},
        {u"Test.Echo x", u"echo[x]\r\n"},
        {u"Test.Echo x y", u"echo[x y]\r\n"},
        {u"Test.Echo  x", u"echo[ x]\r\n"},
    };
    for (const auto& entry : cases)
    {
        // A fresh stream for each line keeps the output of earlier cases out of the comparison.
        UTF16StringStream output;
        EXPECT_EQ(CommandRegistry::RunCommandLine(entry.line, output), noxcore::kResultSuccess);
        EXPECT_EQ(output.str(), entry.output);
    }
}

TEST(ConsoleTest, RegisteringANameAgainReplacesTheCommand)
{
    CommandRegistry::RegisterCommand(u"Test.Again", u"first", [] { return std::make_unique<EchoCommand>(u"first"); });
    CommandRegistry::RegisterCommand(u"Test.Again", u"second", [] { return std::make_unique<EchoCommand>(u"second"); });
    UTF16StringStream output;
    EXPECT_EQ(CommandRegistry::RunCommand(u"Test.Again", u"", output), noxcore::kResultSuccess);
    EXPECT_EQ(output.str(), u"second[]\r\n");
    // Collects each entry of that name, so a first registration that was still listed would make
    // two elements and fail the comparison.
    std::vector<UTF16String> helps;
    for (const auto& info : CommandRegistry::ListCommands())
        if (info.name == u"Test.Again")
            helps.push_back(info.help);
    EXPECT_EQ(helps, std::vector<UTF16String>{u"second"});
}

TEST(ConsoleTest, FailuresComeBackAsResults)
{
    // Both runs share this stream, so the final check for "partial" also proves that the unknown
    // command wrote nothing.
    UTF16StringStream output;
    EXPECT_EQ(CommandRegistry::RunCommandLine(u"Test.Missing arg", output), noxcore::kResultConsoleUnknownCommand);

    CommandRegistry::RegisterCommand(u"Test.Fail", u"", [] { return std::make_unique<FailingCommand>(); });
    std::string error;
    // The exception does not leave RunCommandLine; its what() text arrives through the optional
    // last argument.
    EXPECT_EQ(CommandRegistry::RunCommandLine(u"Test.Fail", output, &error), noxcore::kResultConsoleCommandFailed);
    EXPECT_EQ(error, "The requested interface has not been registered.");
    // What was written before the exception stays.
    EXPECT_EQ(output.str(), u"partial");
}
} // namespace
