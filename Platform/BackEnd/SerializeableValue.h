#pragma once
#include "Core/Export.h"
#include "Core/Text.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace BE
{
/// What a back-end preference holds: a flag, a whole number, 8-bit text or UTF-16 text.
using PreferenceValue = std::variant<bool, std::int32_t, std::string, UTF16String>;

/// Thrown when a value is read as a type other than the one it holds.
class NOX_PLATFORM_API exSerializeableTypeMismatch : public std::runtime_error
{
public:
    exSerializeableTypeMismatch() : std::runtime_error("A serializeable value was read as the wrong type.") {}
};

/// A typed value in which back-end preferences are read. Assigning from a PreferenceValue that holds another type
/// throws exSerializeableTypeMismatch and leaves the value as it was.
template <class T>
class SerializeableValue
{
    static_assert(std::is_same_v<T, bool> || std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::string> ||
                      std::is_same_v<T, UTF16String>,
                  "a serializeable value is a bool, an int32_t, 8-bit or UTF-16 text");

public:
    SerializeableValue() = default;
    explicit SerializeableValue(T inValue) : mValue(std::move(inValue)) {}

    void Assign(const PreferenceValue& inValue)
    {
        const T* held = std::get_if<T>(&inValue);
        if (!held)
            throw exSerializeableTypeMismatch();
        mValue = *held;
    }

    const T& Get() const { return mValue; }

private:
    T mValue{};
};
} // namespace BE
