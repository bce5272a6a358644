/*
 * Converts trees of Variant values to JSON text and back, and builds, copies and searches such
 * trees. Writing goes through ToJSON, which mirrors the tree as a boost::json value for the
 * library to serialize; reading lets Boost parse the text and has FromJSON rebuild the result as a
 * tree. Children sit behind shared pointers, so a plain copy of a Variant still shares them;
 * DeepCopy separates two trees, and the adding functions that take a const reference rely on it.
 * No state is kept between calls.
 */
#include "Core/Serialization.h"

#include <boost/json.hpp>

#include <cmath>
#include <cstring>
#include <utility>

namespace noxcore::serialization
{
namespace
{
// Tries the permitted types one after another. The pointer form of any_cast matches the exact type
// and yields null otherwise, with no conversion: a plain int or a const char* in a tree matches
// none of the branches and ends in the exception at the bottom. Recursion follows the depth of the
// tree, and no limit is applied here.
boost::json::value ToJSON(const Variant& inValue)
{
    if (inValue.empty())
        return nullptr;
    if (const auto* flag = boost::any_cast<bool>(&inValue))
        return *flag;
    if (const auto* number = boost::any_cast<std::int64_t>(&inValue))
        return *number;
    if (const auto* number = boost::any_cast<std::uint64_t>(&inValue))
        return *number;
    if (const auto* number = boost::any_cast<double>(&inValue))
    {
        if (!std::isfinite(*number))
            throw JSONError("a number that is not finite has no JSON text");
        return *number;
    }
    if (const auto* text = boost::any_cast<UTF8String>(&inValue))
        return boost::json::string(*text);
    if (const auto* object = boost::any_cast<ObjectType>(&inValue))
    {
        boost::json::object json;
        json.reserve(object->size());
        // The map's order is ascending byte order; the JSON object keeps the order of insertion.
        for (const auto& [key, member] : *object)
            json.emplace(key, member ? ToJSON(*member) : boost::json::value(nullptr));
        return json;
    }
    if (const auto* array = boost::any_cast<ArrayType>(&inValue))
    {
        boost::json::array json;
        json.reserve(array->size());
        for (const auto& element : *array)
            json.push_back(element ? ToJSON(*element) : boost::json::value(nullptr));
        return json;
    }
    throw JSONError(std::string("a serialization value of type ") + inValue.type().name() + " has no JSON text");
}

// Recursion is bounded because the parser has already refused text nested deeper than
// kMaximumJSONDepth.
Variant FromJSON(const boost::json::value& inValue)
{
    switch (inValue.kind())
    {
    case boost::json::kind::null:
        return {};
    case boost::json::kind::bool_:
        return inValue.get_bool();
    case boost::json::kind::int64:
        return inValue.get_int64();
    // The parser picks this kind for integers above the signed range: 9223372036854775807 arrives
    // as int64, 9223372036854775808 as uint64.
    case boost::json::kind::uint64:
        return inValue.get_uint64();
    case boost::json::kind::double_:
        return inValue.get_double();
    case boost::json::kind::string:
    {
        const boost::json::string& text = inValue.get_string();
        return UTF8String(text.data(), text.size());
    }
    case boost::json::kind::array:
    {
        ArrayType array;
        array.reserve(inValue.get_array().size());
        for (const auto& element : inValue.get_array())
            array.push_back(std::make_shared<Variant>(FromJSON(element)));
        return array;
    }
    case boost::json::kind::object:
    {
        ObjectType object;
        for (const auto& member : inValue.get_object())
            object.insert_or_assign(UTF8String(member.key()), std::make_shared<Variant>(FromJSON(member.value())));
        return object;
    }
    }
    return {};
}
} // namespace

Variant NewObject()
{
    return ObjectType{};
}

Variant NewArray()
{
    return ArrayType{};
}

bool IsObject(const Variant& inValue)
{
    return boost::any_cast<ObjectType>(&inValue) != nullptr;
}

bool IsArray(const Variant& inValue)
{
    return boost::any_cast<ArrayType>(&inValue) != nullptr;
}

// The reference form of any_cast gives access to the held map itself, so changes made through the
// result land in inValue.
ObjectType& AsObject(Variant& inValue)
{
    return boost::any_cast<ObjectType&>(inValue);
}

const ObjectType& AsObject(const Variant& inValue)
{
    return boost::any_cast<const ObjectType&>(inValue);
}

ArrayType& AsArray(Variant& inValue)
{
    return boost::any_cast<ArrayType&>(inValue);
}

const ArrayType& AsArray(const Variant& inValue)
{
    return boost::any_cast<const ArrayType&>(inValue);
}

// Copying a boost::any that holds a map or vector duplicates the container but only the pointers
// in it, hence the walk that gives each child a new Variant. Null child pointers stay null.
Variant DeepCopy(const Variant& inValue)
{
    if (const auto* object = boost::any_cast<ObjectType>(&inValue))
    {
        ObjectType copy;
        for (const auto& [key, member] : *object)
            copy.emplace(key, member ? std::make_shared<Variant>(DeepCopy(*member)) : VariantPtr());
        return copy;
    }
    if (const auto* array = boost::any_cast<ArrayType>(&inValue))
    {
        ArrayType copy;
        copy.reserve(array->size());
        for (const auto& element : *array)
            copy.push_back(element ? std::make_shared<Variant>(DeepCopy(*element)) : VariantPtr());
        return copy;
    }
    return inValue;
}

void AddToObject(Variant& ioObject, std::string_view inKey, const Variant& inValue)
{
    // The copy is finished before the object is touched, so an object can be added to itself.
    // Being a temporary, it selects the moving overload.
    AddToObject(ioObject, inKey, DeepCopy(inValue));
}

void AddToObject(Variant& ioObject, std::string_view inKey, Variant&& inValue)
{
    AsObject(ioObject).insert_or_assign(UTF8String(inKey), std::make_shared<Variant>(std::move(inValue)));
}

void AppendToArray(Variant& ioArray, const Variant& inValue)
{
    AppendToArray(ioArray, DeepCopy(inValue));
}

void AppendToArray(Variant& ioArray, Variant&& inValue)
{
    AsArray(ioArray).push_back(std::make_shared<Variant>(std::move(inValue)));
}

// The result shares ownership with the tree: changing the pointed-to value changes the tree, and
// the value outlives removal of the member. An empty pointer also comes back when the key exists
// but holds a null pointer; ObjectHasProperty tells the two cases apart.
VariantPtr GetVariantInObject(const Variant& inObject, std::string_view inKey)
{
    const ObjectType& object = AsObject(inObject);
    const auto found = object.find(inKey);
    return found == object.end() ? VariantPtr() : found->second;
}

bool ObjectHasProperty(const Variant& inObject, std::string_view inKey)
{
    return AsObject(inObject).contains(inKey);
}

UTF8String GetJSONUTF8String(const Variant& inValue)
{
    return boost::json::serialize(ToJSON(inValue));
}

Variant JSONParse(const char* inText, std::size_t inLength)
{
    // A null pointer with length 0 passes on as empty text, which the parser then reports as an
    // error like any other incomplete text.
    if (!inText && inLength != 0)
        throw JSONError("no JSON text");
    boost::json::parse_options options;
    options.max_depth = kMaximumJSONDepth;
    options.allow_invalid_utf8 = true;
    boost::json::error_code error;
    // The parsed value lives only until it becomes the tree: it takes its memory from one block, on the stack for
    // a text of a few kilobytes, rather than a block of the heap for each value.
    unsigned char block[8192];
    // Must be declared before the parsed value, which uses its memory and so has to be destroyed
    // first. FromJSON copies strings and numbers out, so the returned tree does not refer to the
    // block.
    boost::json::monotonic_resource resource(block, sizeof block);
    const boost::json::value parsed =
        boost::json::parse(boost::json::string_view(inText ? inText : "", inLength), error, &resource, options);
    // With the error-code overload a failed parse does not throw but returns a null value; without
    // this test damaged text would read as JSON null.
    if (error)
        throw JSONError("damaged JSON text: " + error.message());
    return FromJSON(parsed);
}

Variant JSONParse(const char* inText)
{
    return JSONParse(inText, inText ? std::strlen(inText) : 0);
}
} // namespace noxcore::serialization
