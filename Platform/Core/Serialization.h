#pragma once
// The serialization tree: what stored records (the importer state record, stream descriptions, usage events) are
// built from before they become JSON text, and what JSON text is read back into.
//
// A value (Variant) is a boost::any that holds exactly one of:
//   bool, std::int64_t, std::uint64_t, double, UTF8String (bytes, UTF-8 by convention), ObjectType, ArrayType,
//   or nothing (JSON null).
// An object maps byte-string keys to shared values and keeps its keys in ascending byte order, so JSON text lists
// members in that order whatever order they were added in. An array keeps insertion order.
//
// 64-bit integers stay exact both ways: text that fits a signed 64-bit number reads as std::int64_t, a larger
// non-negative one as std::uint64_t, anything else numeric as double. Text bytes that are not valid UTF-8 are written
// unchanged and read back unchanged, so a file name that is not UTF-8 survives a record.
//
// Reading a member as the wrong kind throws boost::bad_any_cast; damaged JSON text throws JSONError. A tree is plain
// data owned by whoever built it; one tree is not to be changed from two threads at once.
#include "Core/Export.h"
#include "Core/Text.h"

#include <boost/any.hpp>

#include <cstddef>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace noxcore::serialization
{
using Variant = boost::any;
using VariantPtr = std::shared_ptr<Variant>;
using ObjectType = std::map<UTF8String, VariantPtr, std::less<>>;
using ArrayType = std::vector<VariantPtr>;

/// Nesting deeper than this is refused when JSON text is read, so damaged text cannot exhaust the stack.
constexpr std::size_t kMaximumJSONDepth = 64;

/// Damaged JSON text, or a tree that JSON text cannot carry (a value of another kind, a number that is not finite).
class NOX_PLATFORM_API JSONError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// An empty object, an empty array.
NOX_PLATFORM_API Variant NewObject();
NOX_PLATFORM_API Variant NewArray();

NOX_PLATFORM_API bool IsObject(const Variant& inValue);
NOX_PLATFORM_API bool IsArray(const Variant& inValue);

/// The object or array that a value holds; boost::bad_any_cast for any other kind.
NOX_PLATFORM_API ObjectType& AsObject(Variant& inValue);
NOX_PLATFORM_API const ObjectType& AsObject(const Variant& inValue);
NOX_PLATFORM_API ArrayType& AsArray(Variant& inValue);
NOX_PLATFORM_API const ArrayType& AsArray(const Variant& inValue);

/// Stores a deep copy of inValue under inKey, replacing a member of that key; the moving form takes the value over.
/// ioObject must hold an object.
NOX_PLATFORM_API void AddToObject(Variant& ioObject, std::string_view inKey, const Variant& inValue);
NOX_PLATFORM_API void AddToObject(Variant& ioObject, std::string_view inKey, Variant&& inValue);

/// Appends a deep copy of inValue (or takes it over). ioArray must hold an array.
NOX_PLATFORM_API void AppendToArray(Variant& ioArray, const Variant& inValue);
NOX_PLATFORM_API void AppendToArray(Variant& ioArray, Variant&& inValue);

/// The member's value, or empty when the key is absent. inObject must hold an object.
NOX_PLATFORM_API VariantPtr GetVariantInObject(const Variant& inObject, std::string_view inKey);
NOX_PLATFORM_API bool ObjectHasProperty(const Variant& inObject, std::string_view inKey);

/// A copy that shares nothing with inValue.
NOX_PLATFORM_API Variant DeepCopy(const Variant& inValue);

/// The value as compact JSON text (no blanks, no byte-order mark, no terminator).
NOX_PLATFORM_API UTF8String GetJSONUTF8String(const Variant& inValue);

/// Reads one JSON value from exactly inLength bytes, or from NUL-terminated text. Blanks around the value are
/// allowed; anything else after it is not.
NOX_PLATFORM_API Variant JSONParse(const char* inText, std::size_t inLength);
NOX_PLATFORM_API Variant JSONParse(const char* inText);
} // namespace noxcore::serialization
