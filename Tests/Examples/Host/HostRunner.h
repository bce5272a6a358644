#pragma once
// The example host as a user runs it: the built program, on a machine where the library has never run before
// (a fresh INTAKEHUB_HOME), with only the plug-ins that ship beside the library.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace HostTests
{
struct Outcome
{
    int mStatus = -1;
    std::string mOutput;
    std::string mErrors;
};

inline std::filesystem::path ProgramFolder()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

inline std::string ReadFile(const std::filesystem::path& inPath)
{
    std::ifstream stream(inPath, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

/// The text as one word of a shell command line, whatever bytes it holds.
inline std::string Quoted(const std::string& inText)
{
    std::string quoted = "'";
    for (const char letter : inText)
        quoted += letter == '\'' ? std::string("'\\''") : std::string(1, letter);
    return quoted + "'";
}

class HostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/intakehub-host-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        mScratch = folder;
        mHome = mScratch / "home";
    }
    void TearDown() override { std::filesystem::remove_all(mScratch); }

    /// Runs a shell command line (every command of it) with the host's environment: INTAKEHUB_HOME at this
    /// test's folder, no extra plug-in folders. HOST in the line stands for the built host.
    Outcome Run(const std::string& inLine)
    {
        std::string line = inLine;
        for (std::size_t at; (at = line.find("HOST")) != std::string::npos;)
            line.replace(at, 4, (ProgramFolder() / "intakehub").string());
        const std::string command = "unset INTAKEHUB_PLUGIN_PATH; export INTAKEHUB_HOME='" + mHome.string() + "'; { " +
                                    line + "\n} >'" + (mScratch / "out").string() + "' 2>'" +
                                    (mScratch / "err").string() + "'";
        const int status = std::system(command.c_str()); // NOLINT(concurrency-mt-unsafe): one thread runs it
        Outcome outcome;
        outcome.mStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        outcome.mOutput = ReadFile(mScratch / "out");
        outcome.mErrors = ReadFile(mScratch / "err");
        return outcome;
    }

    /// Makes a file in this test's folder with ffmpeg: its inputs, filters and codecs are the arguments.
    std::filesystem::path Make(const std::string& inName, const std::string& inArguments)
    {
        std::filesystem::path file = mScratch / inName;
        const Outcome made = Run("ffmpeg -nostdin -v error -y " + inArguments + " " + Quoted(file.string()));
        EXPECT_EQ(made.mStatus, 0) << inName << ": " << made.mErrors;
        return file;
    }

    std::filesystem::path mScratch;
    std::filesystem::path mHome;
};
} // namespace HostTests
