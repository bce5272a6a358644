#pragma once
// The process environment as tests use it: a test sets and clears variables (INTAKEHUB_HOME above all) from its
// own thread while no other thread of its own runs, and the library reads them only in calls that the test makes.
// That is why these calls are safe here, and why the checker's warning about them is answered once, in this file.
//
//     const TestSupport::ScopedEnvironment home("INTAKEHUB_HOME", scratch.Path().string());
#include <stdlib.h>

#include <optional>
#include <string>

namespace TestSupport
{
/// The variable's value, or nothing when it is not set.
inline std::optional<std::string> GetEnvironment(const char* inName)
{
    const char* value = ::getenv(inName); // NOLINT(concurrency-mt-unsafe): see the top of this file
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}

/// False when the variable could not be set.
inline bool SetEnvironment(const char* inName, const std::string& inValue)
{
    return ::setenv(inName, inValue.c_str(), 1) == 0; // NOLINT(concurrency-mt-unsafe): see the top of this file
}

inline void ClearEnvironment(const char* inName)
{
    ::unsetenv(inName); // NOLINT(concurrency-mt-unsafe): see the top of this file
}

/// Sets a variable for its own life; the value before it (or its absence) comes back when it goes.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* inName, const std::string& inValue) : mName(inName), mEarlier(GetEnvironment(inName))
    {
        SetEnvironment(inName, inValue);
    }
    /// Clears a variable for its own life.
    ScopedEnvironment(const char* inName, std::nullopt_t) : mName(inName), mEarlier(GetEnvironment(inName))
    {
        ClearEnvironment(inName);
    }
    ~ScopedEnvironment()
    {
        if (mEarlier)
            SetEnvironment(mName.c_str(), *mEarlier);
        else
            ClearEnvironment(mName.c_str());
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string mName;
    std::optional<std::string> mEarlier;
};
} // namespace TestSupport
