#pragma once
// The name of one XMP property, as the metadata layer passes it around.
#include <cstdint>
#include <string>

namespace noxmetadata
{
/// Names a top-level property of a namespace, or a field of a structure that one holds. Plain data.
struct Path
{
    enum class Kind : std::uint32_t
    {
        Property = 0,
        StructField = 1,
    };

    Kind mKind = Kind::Property;
    std::string mNamespaceURI;
    std::string mPropertyName;
    /// For Kind::StructField: the field's namespace and name; empty otherwise.
    std::string mFieldNamespaceURI;
    std::string mFieldName;
};
} // namespace noxmetadata
