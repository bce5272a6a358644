#pragma once
// This test program started again as a second process that runs one test of its own: the tests of what processes
// share (state records, the plug-in cache, cache folders) give it its part through environment variables.
//
//     const pid_t child = TestSupport::StartThisProgramAgain("second-process", "Child.DoesItsPart",
//                                                            {{"CHILD_HOME", home}});
//     EXPECT_EQ(TestSupport::WaitForChild(child), 0);
//
// The variables go into the child's environment alone; this process's own is never changed, so other threads may
// read it meanwhile.
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace TestSupport
{
/// Variables for the child: name and value. They replace any of the same name in this process's environment.
using ChildEnvironment = std::vector<std::pair<std::string, std::string>>;

/// Starts this program again as inName with only inTest selected; the child's process ID, or -1 when it could not
/// be started.
inline pid_t StartThisProgramAgain(const std::string& inName, const std::string& inTest,
                                   const ChildEnvironment& inEnvironment)
{
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const char* const equals = std::strchr(*entry, '=');
        const std::string name(*entry, equals ? static_cast<std::size_t>(equals - *entry) : std::strlen(*entry));
        bool replaced = false;
        for (const auto& [childName, value] : inEnvironment)
            replaced = replaced || childName == name;
        if (!replaced)
            variables.emplace_back(*entry);
    }
    for (const auto& [name, value] : inEnvironment)
        variables.push_back(name + "=" + value);
    std::vector<char*> environment;
    environment.reserve(variables.size() + 1);
    for (std::string& variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);

    std::string name = inName;
    std::string filter = "--gtest_filter=" + inTest;
    char* arguments[] = {name.data(), filter.data(), nullptr};
    pid_t child = 0;
    if (::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, arguments, environment.data()) != 0)
        return -1;
    return child;
}

/// Waits for a child of StartThisProgramAgain; its exit status, or -1 when it was not started or did not end by
/// itself (a signal, a crash).
inline int WaitForChild(pid_t inChild)
{
    if (inChild <= 0)
        return -1;
    int status = 0;
    pid_t ended = 0;
    do
        ended = ::waitpid(inChild, &status, 0);
    while (ended < 0 && errno == EINTR);
    if (ended != inChild || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
} // namespace TestSupport
