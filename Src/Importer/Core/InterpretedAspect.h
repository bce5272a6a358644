#pragma once
// The pixel aspect ratio that the interpretation rules give a frame size: what an importer answers when neither its
// plug-in nor its metadata knows the ratio. Loads the rules at every call; any thread.
#include "ML/Inc/Importer/InterpretationRules.h"
#include "ML/Inc/Importer/ParamRect.h"

#include <cstdint>
#include <limits>
#include <utility>

namespace ML
{
/// The ratio of the first rule for the size of inBounds, as numerator and denominator; 1 and 1 when no rule names
/// that size.
inline std::pair<std::uint32_t, std::uint32_t> AspectFromInterpretationRules(const ParamRect& inBounds)
{
    const InterpretationRules rules;
    unsigned int numerator = 1;
    unsigned int denominator = 1;
    const std::int64_t width = static_cast<std::int64_t>(inBounds.mRight) - inBounds.mLeft;
    const std::int64_t height = static_cast<std::int64_t>(inBounds.mBottom) - inBounds.mTop;
    constexpr std::int64_t kLargest = std::numeric_limits<int>::max();
    constexpr std::int64_t kLeast = std::numeric_limits<int>::min();
    // A size beyond what the rules can name has none of them.
    if (width >= kLeast && width <= kLargest && height >= kLeast && height <= kLargest)
        rules.LookupAspect(static_cast<int>(width), static_cast<int>(height), numerator, denominator);
    return {numerator, denominator};
}
} // namespace ML
