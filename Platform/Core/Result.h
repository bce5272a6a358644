#pragma once
#include <cstdint>

/// Results of library operations: a signed 32-bit number, and a value that is not negative is a success
/// (both 0 and the "success with information" family 0x2007xxxx occur).
namespace noxcore
{
using Result = std::int32_t;

constexpr Result kResultSuccess = 0;

constexpr bool Succeeded(Result inResult)
{
    return inResult >= 0;
}

constexpr bool Failed(Result inResult)
{
    return inResult < 0;
}

/// Builds a result constant from its unsigned spelling, as the result families are written (0xA0070064).
constexpr Result MakeResult(std::uint32_t inBits)
{
    return static_cast<Result>(inBits);
}
} // namespace noxcore
