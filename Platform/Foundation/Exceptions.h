#pragma once
#include "Core/Export.h"
#include "Core/Result.h"

#include <stdexcept>
#include <string>

namespace ZEP
{
/// Root of the object model's exceptions.
class NOX_PLATFORM_API Exception : public std::runtime_error
{
public:
    explicit Exception(const std::string& inWhat, noxcore::Result inResult = noxcore::MakeResult(0x80000000))
        : std::runtime_error(inWhat), mResult(inResult)
    {
    }
    noxcore::Result GetResult() const { return mResult; }

private:
    noxcore::Result mResult;
};

class NOX_PLATFORM_API NullInterfaceException : public Exception
{
public:
    NullInterfaceException() : Exception("A NULL interface pointer has been dereferenced.") {}
};

class NOX_PLATFORM_API InterfaceNotFoundException : public Exception
{
public:
    InterfaceNotFoundException() : Exception("The requested interface has not been registered.") {}
};

class NOX_PLATFORM_API IllegalComparisonException : public Exception
{
public:
    IllegalComparisonException() : Exception("An illegal comparison has been made.") {}
};
} // namespace ZEP
