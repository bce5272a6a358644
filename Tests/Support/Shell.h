#pragma once
// Runs the outside tools that judge a test's results (ffmpeg, ffprobe, exiftool) through the shell.
#include <stdio.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace TestSupport
{
/// Whether a shell command succeeds; its output and errors are dropped.
inline bool RunQuietly(const std::string& inCommand)
{
    return std::system((inCommand + " >/dev/null 2>&1").c_str()) == 0;
}

/// Standard output of a shell command; empty when it cannot be started.
inline std::string Output(const std::string& inCommand)
{
    std::string text;
    if (FILE* const pipe = ::popen(inCommand.c_str(), "r"))
    {
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            text.append(buffer, got);
        ::pclose(pipe);
    }
    return text;
}
} // namespace TestSupport
