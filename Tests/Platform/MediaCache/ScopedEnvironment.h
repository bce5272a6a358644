#pragma once
// Sets an environment variable for its scope and puts the old value back.
#include <stdlib.h>

#include <optional>
#include <string>

namespace TestSupport
{
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* inName, const std::string& inValue) : mName(inName)
    {
        if (const char* old = ::getenv(inName))
            mOld = old;
        ::setenv(inName, inValue.c_str(), 1);
    }
    ~ScopedEnvironment()
    {
        if (mOld)
            ::setenv(mName, mOld->c_str(), 1);
        else
            ::unsetenv(mName);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* mName;
    std::optional<std::string> mOld;
};
} // namespace TestSupport
