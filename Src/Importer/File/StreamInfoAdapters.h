#pragma once
// The value adapters: how every in-memory value of a stored record (the importer state record, the video and audio
// stream descriptions) becomes a value of the serialization tree, and how it is read back. One family serves all
// records, so a value type looks the same in every record:
//
//   bool                           bool
//   signed integers, enumerations  signed 64-bit, sign-extended
//   unsigned integers              unsigned 64-bit, zero-extended
//   SignExtendedUnsigned           unsigned 64-bit holding the 32-bit value sign-extended (-2 is 18446744073709551614)
//   std::string (8-bit text)       the bytes unchanged
//   UTF16String                    UTF-8
//   Guid                           its text, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
//   TickTime                       {"ticks"}
//   FrameRate                      {"ticksperframe"}
//   PixelAspectRatio               {"numerator", "denominator"}, unsigned
//   RawTimecodeRec                 {"mHours", "mMinutes", "mSeconds", "mFrames"}
//   MediaSceneRecord               {"sceneStart", "sceneDuration"}
//   StreamGroup                    {"mAudioIndex", "mVideoIndex"}
//   a frame rectangle              {"mLeft", "mTop", "mRight", "mBottom"}
//   AudioChannelDescription        {"channellabel"}
//   std::vector of any of these    an array, in vector order
//   MetadataStateMap               an object, one member per entry
//
// Reading: every integer reader takes a signed or an unsigned 64-bit holder and keeps the low bits of its own width,
// so a value read back into its own type is the value written. An absent key gives the type's default (0, false,
// empty text, the all-zero Guid, no frame rate, an empty vector); a key that holds another kind throws
// boost::bad_any_cast; a structure that cannot be a record (a short metadata-state entry) throws RecordFormatError.
// A reader builds its whole result before it hands it over, so a throw leaves the caller's target unchanged.
//
// The adapters keep no state; they work on the caller's tree on the caller's thread.
#include "BackEnd/MediaScene.h"
#include "Core/Guid.h"
#include "Core/Serialization.h"
#include "Core/Text.h"
#include "Foundation/Exceptions.h"
#include "IntakeHub/Export.h"
#include "ML/Inc/Importer/RawTimecode.h"
#include "ML/Inc/Importer/StreamGroup.h"
#include "MediaTypes/AudioChannelDescription.h"
#include "MediaTypes/FrameRate.h"
#include "MediaTypes/PixelAspectRatio.h"
#include "MediaTypes/TickTime.h"

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace ML
{
using noxcore::serialization::Variant;

/// A record whose structure is damaged beyond a wrong kind of value.
class INTAKEHUB_INSIDE_API RecordFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// A 32-bit value of an unsigned kind (the audio channel and sample types, a pulldown cadence) that may hold a
/// negative marker: stored as an unsigned 64-bit number holding the value sign-extended.
struct SignExtendedUnsigned
{
    std::int32_t mValue = 0;
};

/// The Guid of each part of a file's metadata, by part name.
using MetadataStateMap = std::map<std::string, noxcore::utility::Guid>;

/// A rectangle of pixels with 32-bit edges named left, top, right and bottom.
template <class T>
concept FrameRectangle = requires(T inRect)
{
    inRect.left;
    inRect.top;
    inRect.right;
    inRect.bottom;
};

/// The integer rule: an unsigned 64-bit holder as it is, otherwise a signed 64-bit holder, as 64 bits.
INTAKEHUB_INSIDE_API std::uint64_t ReadIntegerBits(const Variant& inValue);

/// Write, Read and Default of one value type.
template <class T>
struct ValueAdapter;

template <class T>
Variant MakeVariant(const T& inValue)
{
    return ValueAdapter<T>::Write(inValue);
}

template <class T>
void AddValueToObject(Variant& ioObject, std::string_view inKey, const T& inValue)
{
    noxcore::serialization::AddToObject(ioObject, inKey, MakeVariant(inValue));
}

template <class T>
T GetValueInObject(const Variant& inObject, std::string_view inKey)
{
    const noxcore::serialization::VariantPtr member = noxcore::serialization::GetVariantInObject(inObject, inKey);
    return member ? ValueAdapter<T>::Read(*member) : ValueAdapter<T>::Default();
}

/// Assigns what the one-argument form answers, so an absent key resets outValue to the default.
template <class T>
void GetValueInObject(const Variant& inObject, std::string_view inKey, T& outValue)
{
    outValue = GetValueInObject<T>(inObject, inKey);
}

/// Leaves ioValue unchanged when the key is absent.
template <class T>
void GetOptionalValueInObject(const Variant& inObject, std::string_view inKey, T& ioValue)
{
    if (noxcore::serialization::ObjectHasProperty(inObject, inKey))
        ioValue = GetValueInObject<T>(inObject, inKey);
}

// ----------------------------------------------------------------------------------------------------------------
// Scalars

template <>
struct ValueAdapter<bool>
{
    static Variant Write(bool inValue) { return inValue; }
    static bool Read(const Variant& inValue) { return boost::any_cast<bool>(inValue); }
    static bool Default() { return false; }
};

template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) struct ValueAdapter<T>
{
    static Variant Write(T inValue)
    {
        if constexpr (std::is_signed_v<T>)
            return static_cast<std::int64_t>(inValue);
        else
            return static_cast<std::uint64_t>(inValue);
    }
    static T Read(const Variant& inValue) { return static_cast<T>(ReadIntegerBits(inValue)); }
    static T Default() { return 0; }
};

/// Enumerations are of the signed kind: their 32-bit value sign-extended.
template <class T>
requires std::is_enum_v<T>
struct ValueAdapter<T>
{
    static Variant Write(T inValue) { return static_cast<std::int64_t>(static_cast<std::int32_t>(inValue)); }
    static T Read(const Variant& inValue)
    {
        return static_cast<T>(static_cast<std::int32_t>(static_cast<std::uint32_t>(ReadIntegerBits(inValue))));
    }
    static T Default() { return static_cast<T>(0); }
};

template <>
struct ValueAdapter<SignExtendedUnsigned>
{
    static Variant Write(SignExtendedUnsigned inValue)
    {
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(inValue.mValue));
    }
    static SignExtendedUnsigned Read(const Variant& inValue)
    {
        return {static_cast<std::int32_t>(static_cast<std::uint32_t>(ReadIntegerBits(inValue)))};
    }
    static SignExtendedUnsigned Default() { return {}; }
};

template <>
struct INTAKEHUB_INSIDE_API ValueAdapter<std::string>
{
    static Variant Write(const std::string& inValue);
    static std::string Read(const Variant& inValue);
    static std::string Default() { return {}; }
};

template <>
struct INTAKEHUB_INSIDE_API ValueAdapter<UTF16String>
{
    static Variant Write(const UTF16String& inValue);
    static UTF16String Read(const Variant& inValue);
    static UTF16String Default() { return {}; }
};

template <>
struct INTAKEHUB_INSIDE_API ValueAdapter<noxcore::utility::Guid>
{
    static Variant Write(const noxcore::utility::Guid& inValue);
    /// Text that is no Guid gives the all-zero Guid.
    static noxcore::utility::Guid Read(const Variant& inValue);
    static noxcore::utility::Guid Default() { return {}; }
};

// ----------------------------------------------------------------------------------------------------------------
// Small objects: the value must hold an object; each absent field takes its own default.

template <>
struct INTAKEHUB_INSIDE_API ValueAdapter<noxmediatypes::TickTime>
{
    static Variant Write(const noxmediatypes::TickTime& inValue);
    static noxmediatypes::TickTime Read(const Variant& inValue);
    static noxmediatypes::TickTime Default() { return noxmediatypes::kTime_Zero; }
};

/// An absent key is no rate; so is an object without "ticksperframe" (a tick count of 0 is no rate).
template <>
struct INTAKEHUB_INSIDE_API ValueAdapter<noxmediatypes::FrameRate>
{
    static Variant Write(const noxmediatypes::FrameRate& inValue);
    static noxmediatypes::FrameRate Read(const Variant& inValue);
    static noxmediatypes::FrameRate Default() { return noxmediatypes::kFrameRate_Zero; }
};

template <>
struct INTAKEHUB_INSIDE_API ValueAdapter<noxmediatypes::PixelAspectRatio>
{
    static Variant Write(const noxmediatypes::PixelAspectRatio& inValue);
    static noxmediatypes::PixelAspectRatio Read(const Variant& inValue);
    static noxmediatypes::PixelAspectRatio Default() { return {}; }
};

template <>
struct INTAKEHUB_INSIDE_API ValueAdapter<RawTimecodeRec>
{
    static Variant Write(const RawTimecodeRec& inValue);
    static RawTimecodeRec Read(const Variant& inValue);
    static RawTimecodeRec Default() { return {}; }
};

template <>
struct INTAKEHUB_INSIDE_API ValueAdapter<BE::MediaSceneRecord>
{
    static Variant Write(const BE::MediaSceneRecord& inValue);
    static BE::MediaSceneRecord Read(const Variant& inValue);
    static BE::MediaSceneRecord Default() { return {}; }
};

/// Absent indexes read 0, not kStreamIndexNone: a stored group always names both.
template <>
struct INTAKEHUB_INSIDE_API ValueAdapter<StreamGroup>
{
    static Variant Write(const StreamGroup& inValue);
    static StreamGroup Read(const Variant& inValue);
    static StreamGroup Default() { return {0, 0}; }
};

template <>
struct INTAKEHUB_INSIDE_API ValueAdapter<noxmediatypes::AudioChannelDescription>
{
    static Variant Write(const noxmediatypes::AudioChannelDescription& inValue);
    static noxmediatypes::AudioChannelDescription Read(const Variant& inValue);
    static noxmediatypes::AudioChannelDescription Default() { return {}; }
};

template <FrameRectangle T>
struct ValueAdapter<T>
{
    static Variant Write(const T& inValue)
    {
        Variant object = noxcore::serialization::NewObject();
        AddValueToObject(object, "mLeft", static_cast<std::int32_t>(inValue.left));
        AddValueToObject(object, "mTop", static_cast<std::int32_t>(inValue.top));
        AddValueToObject(object, "mRight", static_cast<std::int32_t>(inValue.right));
        AddValueToObject(object, "mBottom", static_cast<std::int32_t>(inValue.bottom));
        return object;
    }
    static T Read(const Variant& inValue)
    {
        noxcore::serialization::AsObject(inValue);
        T rect{};
        rect.left = GetValueInObject<std::int32_t>(inValue, "mLeft");
        rect.top = GetValueInObject<std::int32_t>(inValue, "mTop");
        rect.right = GetValueInObject<std::int32_t>(inValue, "mRight");
        rect.bottom = GetValueInObject<std::int32_t>(inValue, "mBottom");
        return rect;
    }
    static T Default() { return {}; }
};

// ----------------------------------------------------------------------------------------------------------------
// Arrays and maps

namespace detail
{
INTAKEHUB_INSIDE_API const Variant& ElementOf(const noxcore::serialization::VariantPtr& inElement);
}

template <class T>
struct ValueAdapter<std::vector<T>>
{
    static Variant Write(const std::vector<T>& inValues)
    {
        Variant array = noxcore::serialization::NewArray();
        for (const T& value : inValues)
            noxcore::serialization::AppendToArray(array, MakeVariant(value));
        return array;
    }
    static std::vector<T> Read(const Variant& inValue)
    {
        std::vector<T> values;
        const auto& array = noxcore::serialization::AsArray(inValue);
        values.reserve(array.size());
        for (const auto& element : array)
            values.push_back(ValueAdapter<T>::Read(detail::ElementOf(element)));
        return values;
    }
    static std::vector<T> Default() { return {}; }
};

/// Read back from an object (member name = key, member value = Guid text), or from an array of [key, Guid text]
/// pairs. An array entry with fewer than two elements throws RecordFormatError. Entries go in in the order met;
/// the first of two equal keys stays.
template <>
struct INTAKEHUB_INSIDE_API ValueAdapter<MetadataStateMap>
{
    static Variant Write(const MetadataStateMap& inValue);
    static MetadataStateMap Read(const Variant& inValue);
    static MetadataStateMap Default() { return {}; }
};

// The named builders and readers of the records. A reader appends to what the caller passes in, and only once the
// whole value has been decoded.

inline Variant MakeSceneArray(const std::vector<BE::MediaSceneRecord>& inScenes)
{
    return MakeVariant(inScenes);
}
inline Variant MakeStreamGroupArray(const std::vector<StreamGroup>& inGroups)
{
    return MakeVariant(inGroups);
}
inline Variant MakeStringArray(const std::vector<UTF16String>& inTexts)
{
    return MakeVariant(inTexts);
}
inline Variant MakeChannelLayoutArray(const noxmediatypes::AudioChannelLayout& inLayout)
{
    return MakeVariant(inLayout);
}
inline Variant MakeMetadataStateMapObject(const MetadataStateMap& inMap)
{
    return MakeVariant(inMap);
}

template <class T>
void AppendDecodedArray(const Variant& inArray, std::vector<T>& ioValues)
{
    std::vector<T> decoded = ValueAdapter<std::vector<T>>::Read(inArray);
    ioValues.insert(ioValues.end(), std::make_move_iterator(decoded.begin()), std::make_move_iterator(decoded.end()));
}

inline void ReadSceneArray(const Variant& inArray, std::vector<BE::MediaSceneRecord>& ioScenes)
{
    AppendDecodedArray(inArray, ioScenes);
}
inline void ReadStreamGroupArray(const Variant& inArray, std::vector<StreamGroup>& ioGroups)
{
    AppendDecodedArray(inArray, ioGroups);
}
inline void ReadStringArray(const Variant& inArray, std::vector<UTF16String>& ioTexts)
{
    AppendDecodedArray(inArray, ioTexts);
}
inline void ReadChannelLayoutArray(const Variant& inArray, noxmediatypes::AudioChannelLayout& ioLayout)
{
    AppendDecodedArray(inArray, ioLayout);
}
inline void ReadMetadataStateMap(const Variant& inValue, MetadataStateMap& ioMap)
{
    MetadataStateMap decoded = ValueAdapter<MetadataStateMap>::Read(inValue);
    ioMap.merge(decoded);
}

/// An array of nested records (importer instances, audio and video streams), each written by its own record's
/// writer: inWriter(reference) answers the element's object. An empty reference throws ZEP::NullInterfaceException.
template <class Reference, class Writer>
Variant MakeRecordArray(const std::vector<Reference>& inRecords, Writer&& inWriter)
{
    Variant array = noxcore::serialization::NewArray();
    for (const Reference& record : inRecords)
    {
        if (!record)
            throw ZEP::NullInterfaceException();
        noxcore::serialization::AppendToArray(array, inWriter(record));
    }
    return array;
}

/// Hands each element, which must hold an object, to inReader(element) and appends the references it answers.
template <class Reference, class Reader>
void ReadRecordArray(const Variant& inArray, std::vector<Reference>& ioRecords, Reader&& inReader)
{
    std::vector<Reference> decoded;
    for (const auto& element : noxcore::serialization::AsArray(inArray))
    {
        const Variant& record = detail::ElementOf(element);
        noxcore::serialization::AsObject(record);
        decoded.push_back(inReader(record));
    }
    ioRecords.insert(ioRecords.end(), std::make_move_iterator(decoded.begin()), std::make_move_iterator(decoded.end()));
}
} // namespace ML
