#pragma once
// The frame rectangle that a creator of media asks for. Plain value; any thread.
#include <cstdint>

namespace ML
{
struct ParamRect
{
    std::int32_t mLeft = 0;
    std::int32_t mTop = 0;
    std::int32_t mRight = 0;
    std::int32_t mBottom = 0;
    constexpr bool operator==(const ParamRect&) const = default;
};
} // namespace ML
