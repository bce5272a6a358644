/*
 * Builds Variant trees, writes them as JSON text, parses that text and compares what comes back,
 * both by value and by stored type. Values are read with boost::any_cast, which throws unless the
 * type matches exactly, so a number that returns as another kind fails its test even if it is
 * numerically equal. Further cases feed in broken text, trees with no JSON form and containers of
 * the wrong kind, and expect an exception for each.
 */
#include "Core/Serialization.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace serialization = noxcore::serialization;
using serialization::Variant;

namespace
{
// Copies the member out of the tree. A missing key gives an empty Variant instead of a null
// dereference, so a following any_cast throws and the test fails cleanly. A null member gives an
// empty Variant too, so ObjectHasProperty is needed to tell the two apart.
Variant Member(const Variant& inObject, std::string_view inKey)
{
    const serialization::VariantPtr member = serialization::GetVariantInObject(inObject, inKey);
    return member ? *member : Variant();
}

TEST(SerializationTest, IntegerExtremesAndTextSurviveTheTripThroughJSONText)
{
    Variant record = serialization::NewObject();
    serialization::AddToObject(record, "min", std::numeric_limits<std::int64_t>::min());
    serialization::AddToObject(record, "max", std::numeric_limits<std::int64_t>::max());
    serialization::AddToObject(record, "umax", std::numeric_limits<std::uint64_t>::max());
    // The literal is split after \x9F because a hex escape takes in as many hex digits as follow;
    // the "e" would otherwise become part of the escape. The same holds for the "b" after \xFE.
    serialization::AddToObject(record, "text",
                               std::string("Gr\xC3\xB6\xC3\x9F"
                                           "e \xE6\x98\xA0 \xF0\x9F\x8E\xAC \"q\"\n"));
    // A file name that is not UTF-8 is kept byte for byte.
    serialization::AddToObject(record, "bytes",
                               std::string("a\xFF\xFE"
                                           "b"));
    serialization::AddToObject(record, "half", 0.5);
    serialization::AddToObject(record, "flag", false);
    serialization::AddToObject(record, "none", Variant());

    // The expected text has no blanks, lists the members by key and not in the order of adding,
    // and passes bytes above 0x7F through unescaped.
    const std::string text = serialization::GetJSONUTF8String(record);
    EXPECT_EQ(text, "{\"bytes\":\"a\xFF\xFE"
                    "b\",\"flag\":false,\"half\":5E-1,\"max\":9223372036854775807,"
                    "\"min\":-9223372036854775808,\"none\":null,"
                    "\"text\":\"Gr\xC3\xB6\xC3\x9F"
                    "e \xE6\x98\xA0 \xF0\x9F\x8E\xAC \\\"q\\\"\\n\","
                    "\"umax\":18446744073709551615}");

    const Variant back = serialization::JSONParse(text.c_str());
    // The kind depends on the size of the number: min and max fit into 64 signed bits and return
    // as int64_t, while umax does not fit and returns as uint64_t.
    EXPECT_EQ(boost::any_cast<std::int64_t>(Member(back, "min")), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(boost::any_cast<std::int64_t>(Member(back, "max")), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(boost::any_cast<std::uint64_t>(Member(back, "umax")), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(boost::any_cast<std::string>(Member(back, "text")), boost::any_cast<std::string>(Member(record, "text")));
    EXPECT_EQ(boost::any_cast<std::string>(Member(back, "bytes")), "a\xFF\xFE"
                                                                   "b");
    EXPECT_EQ(boost::any_cast<double>(Member(back, "half")), 0.5);
    EXPECT_FALSE(boost::any_cast<bool>(Member(back, "flag")));
    // Both checks are needed: the first proves that the member exists, the second that its value
    // is null.
    EXPECT_TRUE(serialization::ObjectHasProperty(back, "none"));
    EXPECT_TRUE(Member(back, "none").empty());
    EXPECT_EQ(serialization::GetJSONUTF8String(back), text);
}

TEST(SerializationTest, MembersAreWrittenInAscendingByteOrderWhateverTheOrderOfAdding)
{
    Variant object = serialization::NewObject();
    // By bytes the order is B (0x42), _ (0x5F), a (0x61), ab, b (0x62) and then the key starting
    // with 0xC3. The last one shows that bytes compare as unsigned; as signed char, 0xC3 would be
    // negative and come first.
    for (const char* key : {"b", "\xC3\xA9", "a", "_", "B", "ab"})
        serialization::AddToObject(object, key, std::int64_t{1});
    serialization::AddToObject(object, "b", std::int64_t{2}); // replaces, keeps one member
    EXPECT_EQ(serialization::GetJSONUTF8String(object), "{\"B\":1,\"_\":1,\"a\":1,\"ab\":1,\"b\":2,\"\xC3\xA9\":1}");
}

TEST(SerializationTest, NumbersReadAsTheNarrowestExactKind)
{
    // The third number is 2^63, one more than int64_t can hold, and so the smallest that needs
    // uint64_t. A decimal point makes a double even where the value is whole, as in 1.0.
    const Variant array = serialization::JSONParse("[5,-1,9223372036854775808,18446744073709551615,1.0]");
    const auto& elements = serialization::AsArray(array);
    ASSERT_EQ(elements.size(), 5u);
    EXPECT_EQ(boost::any_cast<std::int64_t>(*elements[0]), 5);
    EXPECT_EQ(boost::any_cast<std::int64_t>(*elements[1]), -1);
    EXPECT_EQ(boost::any_cast<std::uint64_t>(*elements[2]), std::uint64_t{1} << 63);
    EXPECT_EQ(boost::any_cast<std::uint64_t>(*elements[3]), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(boost::any_cast<double>(*elements[4]), 1.0);
}

TEST(SerializationTest, DamagedTextIsRefusedWithAnError)
{
    // The brackets are balanced, so nothing but the nesting, one level over the limit, can cause
    // the refusal.
    const std::string tooDeep =
        std::string(serialization::kMaximumJSONDepth + 1, '[') + std::string(serialization::kMaximumJSONDepth + 1, ']');
    for (const std::string& damaged :
         {std::string(), std::string("{"), std::string("{\"a\":}"), std::string("[1,]"), std::string("{\"a\":1} x"),
          std::string("nul"), std::string("{\"a\" 1}"), std::string("\"open"), tooDeep})
        EXPECT_THROW(serialization::JSONParse(damaged.data(), damaged.size()), serialization::JSONError) << damaged;

    // The length form reads exactly the bytes given.
    const char text[] = "{\"a\":1}trailing";
    // The object {"a":1} is exactly 7 bytes long. The form without a length reads on to the
    // terminating NUL and meets "trailing".
    EXPECT_NO_THROW(serialization::JSONParse(text, 7));
    EXPECT_THROW(serialization::JSONParse(text), serialization::JSONError);
}

TEST(SerializationTest, ATreeThatJSONCannotCarryIsRefused)
{
    Variant object = serialization::NewObject();
    // Adding NaN succeeds; the error comes only when the tree is written.
    serialization::AddToObject(object, "n", std::numeric_limits<double>::quiet_NaN());
    EXPECT_THROW(serialization::GetJSONUTF8String(object), serialization::JSONError);

    // Reusing the key "n" replaces the NaN, which leaves the int32_t as the sole reason for the
    // second refusal.
    serialization::AddToObject(object, "n", std::int32_t{5}); // only the 64-bit kinds belong in a tree
    EXPECT_THROW(serialization::GetJSONUTF8String(object), serialization::JSONError);
}

TEST(SerializationTest, AddedValuesAreCopiesAndLookupsNeedAnObject)
{
    Variant child = serialization::NewObject();
    serialization::AddToObject(child, "x", std::int64_t{1});
    Variant inner = serialization::NewArray();
    serialization::AppendToArray(inner, child);
    Variant parent = serialization::NewObject();
    serialization::AddToObject(parent, "list", inner);

    // Changing what was added, at any depth, leaves the tree alone.
    serialization::AddToObject(child, "x", std::int64_t{2});
    // This changes the child held by inner, two levels below parent. If adding copied only the
    // pointers to the elements, "y" would show up in the text of parent.
    serialization::AddToObject(*serialization::AsArray(inner)[0], "y", true);
    EXPECT_EQ(serialization::GetJSONUTF8String(parent), "{\"list\":[{\"x\":1}]}");

    // An absent key is an ordinary answer, a null pointer, whereas a lookup in something that is
    // not an object throws, as the array shows next.
    EXPECT_FALSE(serialization::GetVariantInObject(parent, "absent"));
    EXPECT_FALSE(serialization::ObjectHasProperty(parent, "absent"));
    EXPECT_THROW(serialization::GetVariantInObject(inner, "x"), boost::bad_any_cast);
    Variant number = std::int64_t{3};
    EXPECT_THROW(serialization::AddToObject(number, "x", true), boost::bad_any_cast);
    EXPECT_THROW(serialization::AppendToArray(parent, true), boost::bad_any_cast);
}
} // namespace
