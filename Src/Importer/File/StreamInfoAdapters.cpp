/*
 * Converts values to and from the variants of the serialization tree, with a Write and a Read per
 * type that must agree on keys and integer types. Compound values are built from simpler ones: a
 * scene holds two times, and each time is itself an object with a "ticks" field. A value of the
 * wrong kind ends in an exception instead of a default, which lets ReadImporterStateFile reject a
 * damaged record as a whole.
 */
#include "Importer/File/StreamInfoAdapters.h"

namespace ML
{
namespace serialization = noxcore::serialization;
using noxcore::utility::Guid;
using noxmediatypes::TickTime;

namespace
{
// The elements of an initializer list are const, so each variant is copied into the object, not
// moved.
Variant ObjectOf(std::initializer_list<std::pair<std::string_view, Variant>> inMembers)
{
    Variant object = serialization::NewObject();
    for (const auto& [key, value] : inMembers)
        serialization::AddToObject(object, key, value);
    return object;
}

/// The value must hold an object before its fields are read: a number where an object belongs is a wrong kind.
const Variant& RequireObject(const Variant& inValue)
{
    serialization::AsObject(inValue);
    return inValue;
}
} // namespace

// Accepts both integer kinds that a variant may hold. A signed -1 comes back as
// 18446744073709551615, the same 64 bits. Anything else throws boost::bad_any_cast from the second
// cast, which, unlike the pointer form above it, does not report failure as null.
std::uint64_t ReadIntegerBits(const Variant& inValue)
{
    if (const auto* unsignedValue = boost::any_cast<std::uint64_t>(&inValue))
        return *unsignedValue;
    return static_cast<std::uint64_t>(boost::any_cast<std::int64_t>(inValue));
}

namespace detail
{
const Variant& ElementOf(const serialization::VariantPtr& inElement)
{
    // Static, so that the returned reference outlives the call. A null element thus reads as an
    // empty variant, and a cast of it to a string throws boost::bad_any_cast instead of following
    // a null pointer.
    static const Variant kNothing;
    return inElement ? *inElement : kNothing;
}
} // namespace detail

Variant ValueAdapter<std::string>::Write(const std::string& inValue)
{
    return inValue;
}

std::string ValueAdapter<std::string>::Read(const Variant& inValue)
{
    // The cast wants exactly a std::string: a number is not turned into text but throws.
    return boost::any_cast<const std::string&>(inValue);
}

Variant ValueAdapter<UTF16String>::Write(const UTF16String& inValue)
{
    return noxcore::utility::UTF16to8(inValue);
}

UTF16String ValueAdapter<UTF16String>::Read(const Variant& inValue)
{
    return noxcore::utility::UTF8to16(boost::any_cast<const std::string&>(inValue));
}

Variant ValueAdapter<Guid>::Write(const Guid& inValue)
{
    return inValue.AsString();
}

Guid ValueAdapter<Guid>::Read(const Variant& inValue)
{
    Guid guid;
    Guid::Parse(boost::any_cast<const std::string&>(inValue), guid);
    return guid;
}

// Whole ticks are stored, so a time survives the round trip without rounding.
Variant ValueAdapter<TickTime>::Write(const TickTime& inValue)
{
    return ObjectOf({{"ticks", MakeVariant(inValue.GetTicks())}});
}

TickTime ValueAdapter<TickTime>::Read(const Variant& inValue)
{
    return TickTime(GetValueInObject<std::int64_t>(RequireObject(inValue), "ticks"));
}

// Holds the length of a frame in ticks, not frames per second, so a larger number means a slower
// rate.
Variant ValueAdapter<noxmediatypes::FrameRate>::Write(const noxmediatypes::FrameRate& inValue)
{
    return ObjectOf({{"ticksperframe", MakeVariant(inValue.GetTicksPerFrame())}});
}

noxmediatypes::FrameRate ValueAdapter<noxmediatypes::FrameRate>::Read(const Variant& inValue)
{
    return noxmediatypes::FrameRate(GetValueInObject<std::int64_t>(RequireObject(inValue), "ticksperframe"));
}

// Both parts are stored as unsigned 32-bit numbers and cast back to signed by Read: -1 is written
// as 4294967295 and the cast makes it -1 again.
Variant ValueAdapter<noxmediatypes::PixelAspectRatio>::Write(const noxmediatypes::PixelAspectRatio& inValue)
{
    return ObjectOf({{"numerator", MakeVariant(static_cast<std::uint32_t>(inValue.GetNumerator()))},
                     {"denominator", MakeVariant(static_cast<std::uint32_t>(inValue.GetDenominator()))}});
}

noxmediatypes::PixelAspectRatio ValueAdapter<noxmediatypes::PixelAspectRatio>::Read(const Variant& inValue)
{
    RequireObject(inValue);
    return {static_cast<std::int32_t>(GetValueInObject<std::uint32_t>(inValue, "numerator")),
            static_cast<std::int32_t>(GetValueInObject<std::uint32_t>(inValue, "denominator"))};
}

Variant ValueAdapter<RawTimecodeRec>::Write(const RawTimecodeRec& inValue)
{
    return ObjectOf({{"mHours", MakeVariant(inValue.mHours)},
                     {"mMinutes", MakeVariant(inValue.mMinutes)},
                     {"mSeconds", MakeVariant(inValue.mSeconds)},
                     {"mFrames", MakeVariant(inValue.mFrames)}});
}

// The four values are passed by position, so their order must follow the fields of RawTimecodeRec;
// they share one type, and a swap would still compile.
RawTimecodeRec ValueAdapter<RawTimecodeRec>::Read(const Variant& inValue)
{
    RequireObject(inValue);
    return {GetValueInObject<std::int32_t>(inValue, "mHours"), GetValueInObject<std::int32_t>(inValue, "mMinutes"),
            GetValueInObject<std::int32_t>(inValue, "mSeconds"), GetValueInObject<std::int32_t>(inValue, "mFrames")};
}

Variant ValueAdapter<BE::MediaSceneRecord>::Write(const BE::MediaSceneRecord& inValue)
{
    return ObjectOf(
        {{"sceneStart", MakeVariant(inValue.sceneStart)}, {"sceneDuration", MakeVariant(inValue.sceneDuration)}});
}

BE::MediaSceneRecord ValueAdapter<BE::MediaSceneRecord>::Read(const Variant& inValue)
{
    RequireObject(inValue);
    return {GetValueInObject<TickTime>(inValue, "sceneStart"), GetValueInObject<TickTime>(inValue, "sceneDuration")};
}

// kStreamIndexNone gets no special form and is stored as the number it is, so its value belongs to
// the record format.
Variant ValueAdapter<StreamGroup>::Write(const StreamGroup& inValue)
{
    return ObjectOf(
        {{"mAudioIndex", MakeVariant(inValue.mAudioIndex)}, {"mVideoIndex", MakeVariant(inValue.mVideoIndex)}});
}

StreamGroup ValueAdapter<StreamGroup>::Read(const Variant& inValue)
{
    RequireObject(inValue);
    return {GetValueInObject<std::uint64_t>(inValue, "mAudioIndex"),
            GetValueInObject<std::uint64_t>(inValue, "mVideoIndex")};
}

Variant ValueAdapter<noxmediatypes::AudioChannelDescription>::Write(
    const noxmediatypes::AudioChannelDescription& inValue)
{
    return ObjectOf({{"channellabel", MakeVariant(inValue.mChannelLabel)}});
}

noxmediatypes::AudioChannelDescription ValueAdapter<noxmediatypes::AudioChannelDescription>::Read(
    const Variant& inValue)
{
    return {GetValueInObject<std::int32_t>(RequireObject(inValue), "channellabel")};
}

Variant ValueAdapter<MetadataStateMap>::Write(const MetadataStateMap& inValue)
{
    Variant object = serialization::NewObject();
    for (const auto& [part, guid] : inValue)
        AddValueToObject(object, part, guid);
    return object;
}

// Takes two layouts: an object with part names as keys, as Write makes it, or an array of pairs
// such as [["part", "{...}"]].
MetadataStateMap ValueAdapter<MetadataStateMap>::Read(const Variant& inValue)
{
    MetadataStateMap map;
    if (serialization::IsObject(inValue))
    {
        for (const auto& [part, guid] : serialization::AsObject(inValue))
            map.emplace(part, ValueAdapter<Guid>::Read(detail::ElementOf(guid)));
        return map;
    }
    for (const auto& element : serialization::AsArray(inValue))
    {
        const auto& entry = serialization::AsArray(detail::ElementOf(element));
        // Checked before entry[0] and entry[1] are used, as indexing does not check the size
        // itself. Elements after the second are ignored.
        if (entry.size() < 2)
            throw RecordFormatError("a metadata-state entry holds fewer than a part name and a Guid");
        map.emplace(ValueAdapter<std::string>::Read(detail::ElementOf(entry[0])),
                    ValueAdapter<Guid>::Read(detail::ElementOf(entry[1])));
    }
    return map;
}
} // namespace ML
