#pragma once
// Named values that the project model keeps with a project, a sequence or a clip ("Seq.Metadata", ...).
#include "BackEnd/SerializeableValue.h"
#include "Core/ImmutableString.h"
#include "Foundation/Object.h"

#include <optional>

namespace BE
{
/// Offered through lookup by the objects that keep values. Any thread; values are copies.
struct IProperties : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IProperties, ZEP::ZEPUnknown, "{6A1E0C57-8E0B-4B8C-9E44-2B7F1D0C8A31}")

    /// The value under the key; empty when there is none.
    virtual std::optional<PreferenceValue> GetValue(const noxcore::utility::ImmutableString& inKey) const = 0;
};

/// Reads the key as a T into outValue; false (outValue untouched) when the key holds nothing. A value of another
/// type throws exSerializeableTypeMismatch.
template <class T>
bool ReadProperty(const IProperties& inProperties, const noxcore::utility::ImmutableString& inKey,
                  SerializeableValue<T>& outValue)
{
    const std::optional<PreferenceValue> value = inProperties.GetValue(inKey);
    if (!value)
        return false;
    outValue.Assign(*value);
    return true;
}
} // namespace BE
