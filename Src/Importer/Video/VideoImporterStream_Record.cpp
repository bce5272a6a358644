// The stream's "VideoStreamInfo" record inside the importer state record.
#include "ML/Inc/Importer/VideoImporterStream.h"

#include "Importer/File/StreamInfoAdapters.h"

#include <array>
#include <optional>

namespace ML
{
namespace serialization = noxcore::serialization;
using noxmediatypes::PixelFormat;

namespace
{
/// The properties that a stored pixel format without "properties" reads as: any colour.
constexpr noxmediatypes::PixelFormatProperties kStoredPixelFormatDefaultProperties = 0x3C000;

/// Matte colour components of the packed 0x00BBGGRR value.
constexpr unsigned kRedShift = 0;
// Together with the red and blue shifts this fixes the byte order for both WriteMatteColor and
// ReadMatteColor, so the two directions cannot drift apart.
constexpr unsigned kGreenShift = 8;
constexpr unsigned kBlueShift = 16;

// Both members are written every time, so a record made here never depends on the default that
// ReadPixelFormat has for "properties".
Variant WritePixelFormat(const PixelFormat& inFormat)
{
    Variant object = serialization::NewObject();
    AddValueToObject(object, "fourcc", inFormat.fourCC);
    AddValueToObject(object, "properties", inFormat.properties);
    return object;
}

PixelFormat ReadPixelFormat(const Variant& inValue)
{
    serialization::AsObject(inValue);
    // The default goes in before the optional read below, which replaces it only when "properties"
    // is stored. Setting it afterwards would overwrite a stored value. "fourcc" has no such
    // fallback here.
    PixelFormat format{GetValueInObject<std::uint32_t>(inValue, "fourcc"), kStoredPixelFormatDefaultProperties};
    GetOptionalValueInObject(inValue, "properties", format.properties);
    return format;
}

// Splits the packed colour into three members. The cast to eight bits keeps just the lowest byte
// after each shift, so no mask is needed: 0x00336699 gives mRed 0x99, mGreen 0x66 and mBlue 0x33.
// Bits 24 to 31 are not stored.
Variant WriteMatteColor(std::uint32_t inColor)
{
    Variant object = serialization::NewObject();
    AddValueToObject(object, "mRed", static_cast<std::uint8_t>(inColor >> kRedShift));
    AddValueToObject(object, "mGreen", static_cast<std::uint8_t>(inColor >> kGreenShift));
    AddValueToObject(object, "mBlue", static_cast<std::uint8_t>(inColor >> kBlueShift));
    return object;
}

// Inverse of WriteMatteColor: 0x99, 0x66 and 0x33 become 0x00336699 again. Each component is
// widened to 32 bits before its shift, and the top byte of the result is always zero, whatever the
// colour held there when it was written.
std::uint32_t ReadMatteColor(const Variant& inValue)
{
    serialization::AsObject(inValue);
    return static_cast<std::uint32_t>(GetValueInObject<std::uint8_t>(inValue, "mRed")) << kRedShift |
           static_cast<std::uint32_t>(GetValueInObject<std::uint8_t>(inValue, "mGreen")) << kGreenShift |
           static_cast<std::uint32_t>(GetValueInObject<std::uint8_t>(inValue, "mBlue")) << kBlueShift;
}

/// Profile data as text: two lower-case hexadecimal digits a byte.
std::string EncodeProfileData(const MF::BinaryData& inData)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    const std::uint8_t* bytes = MF::BinaryData::GetData(inData);
    const std::size_t size = MF::BinaryData::GetSize(inData);
    // Two characters for each byte, so the appends below need no further allocation. Empty data
    // skips the loop and gives an empty string.
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i)
    {
        // The high half of the byte comes first, and DecodeProfileData relies on that order: 0xAF
        // becomes "af". The bytes are unsigned, so both indexes stay within 0 to 15.
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0xF]);
    }
    return text;
}

// Value of one hexadecimal digit, for example 12 for 'c'. An empty result marks a character that
// is no digit, which keeps it distinct from the valid digit value 0. Upper case is accepted too,
// although EncodeProfileData writes lower case only.
std::optional<std::uint8_t> HexDigit(char inCharacter)
{
    if (inCharacter >= '0' && inCharacter <= '9')
        return static_cast<std::uint8_t>(inCharacter - '0');
    if (inCharacter >= 'a' && inCharacter <= 'f')
        return static_cast<std::uint8_t>(inCharacter - 'a' + 10);
    if (inCharacter >= 'A' && inCharacter <= 'F')
        return static_cast<std::uint8_t>(inCharacter - 'A' + 10);
    return std::nullopt;
}

MF::BinaryData DecodeProfileData(const std::string& inText)
{
    // Tested before the loop, which takes two characters at a time: with "abc" the last digit
    // would have no partner at i + 1.
    if (inText.size() % 2 != 0)
        throw RecordFormatError("colour profile data of odd length");
    std::vector<std::uint8_t> bytes;
    bytes.reserve(inText.size() / 2);
    for (std::size_t i = 0; i < inText.size(); i += 2)
    {
        const auto high = HexDigit(inText[i]);
        const auto low = HexDigit(inText[i + 1]);
        // This asks whether a digit was found, not whether it is nonzero, so "00" passes. It has
        // to come before the dereferences below, which need both values to be present.
        if (!high || !low)
            throw RecordFormatError("colour profile data that is not hexadecimal");
        // The shift binds tighter than the bitwise or: "af" gives 10 << 4 | 15, which is 175 or
        // 0xAF.
        bytes.push_back(static_cast<std::uint8_t>(*high << 4 | *low));
    }
    // Empty text gives a default-constructed object, because data() of an empty vector may be a
    // null pointer and is not passed on.
    return bytes.empty() ? MF::BinaryData() : MF::BinaryData(bytes.data(), bytes.size());
}

// Writes one object for each profile, in the order of the vector. No profiles give an empty array,
// which ReadColorProfiles turns into the same empty vector as an absent member.
Variant WriteColorProfiles(const std::vector<noxmediatypes::ColorProfile>& inProfiles)
{
    Variant array = serialization::NewArray();
    for (const auto& profile : inProfiles)
    {
        Variant object = serialization::NewObject();
        AddValueToObject(object, "mName", profile.mName);
        AddValueToObject(object, "mData", EncodeProfileData(profile.mData));
        serialization::AppendToArray(array, std::move(object));
    }
    return array;
}

// Takes the whole stream record rather than the array, so that it can treat a missing
// "mFixedColorProfiles" as no profiles. A RecordFormatError from DecodeProfileData passes through
// to the caller and the profiles gathered so far are dropped.
std::vector<noxmediatypes::ColorProfile> ReadColorProfiles(const Variant& inObject)
{
    std::vector<noxmediatypes::ColorProfile> profiles;
    const auto member = serialization::GetVariantInObject(inObject, "mFixedColorProfiles");
    if (!member)
        return profiles;
    for (const auto& element : serialization::AsArray(*member))
    {
        const Variant& object = detail::ElementOf(element);
        serialization::AsObject(object);
        profiles.push_back({GetValueInObject<std::string>(object, "mName"),
                            DecodeProfileData(GetValueInObject<std::string>(object, "mData"))});
    }
    return profiles;
}

using PreferredRects = std::map<PixelFormat, std::vector<MF::VideoFrameRect>>;

// The map key is a structure and not a string, so the map is stored as an array of two-element
// arrays: the pixel format first, its rectangles second. ReadPreferredRects picks them out by
// these positions.
Variant WritePreferredRects(const PreferredRects& inRects)
{
    Variant array = serialization::NewArray();
    for (const auto& [format, rects] : inRects)
    {
        Variant entry = serialization::NewArray();
        serialization::AppendToArray(entry, WritePixelFormat(format));
        serialization::AppendToArray(entry, MakeVariant(rects));
        serialization::AppendToArray(array, std::move(entry));
    }
    return array;
}

/// An entry with fewer than two elements is refused.
PreferredRects ReadPreferredRects(const Variant& inObject)
{
    PreferredRects rects;
    const auto member = serialization::GetVariantInObject(inObject, "mPreferredFrameRects");
    if (!member)
        return rects;
    for (const auto& element : serialization::AsArray(*member))
    {
        const auto& entry = serialization::AsArray(detail::ElementOf(element));
        // Guards the accesses to entry[0] and entry[1] below. Elements after the second are
        // ignored.
        if (entry.size() < 2)
            throw RecordFormatError("a preferred frame size entry without its sizes");
        // emplace does not replace an existing key: if two entries hold the same pixel format, the
        // first one's rectangles are kept.
        rects.emplace(ReadPixelFormat(detail::ElementOf(entry[0])),
                      ValueAdapter<std::vector<MF::VideoFrameRect>>::Read(detail::ElementOf(entry[1])));
    }
    return rects;
}

// Reads an optional member with a reader function. The default stands in for an absent member
// only; a member that is present goes to the reader, and whatever the reader throws reaches the
// caller. T appears in both the reader and the default, so a call with a plain 0 for an unsigned
// value must name T explicitly, or deduction finds two different types.
template <class T>
T ReadObjectValue(const Variant& inObject, std::string_view inKey, T (*inReader)(const Variant&), T inDefault)
{
    const auto member = serialization::GetVariantInObject(inObject, inKey);
    return member ? inReader(*member) : inDefault;
}
} // namespace

// Builds the record in a local object and hands it over at the end, so an exception on the way
// leaves outObject untouched. The keys are the ones ReadStreamInfo looks up, so a renamed or added
// member needs the same change there.
void VideoImporterStream::WriteStreamInfo(Variant& outObject)
{
    Variant object = serialization::NewObject();
    // Written for other readers of the record: ReadStreamInfo does not look at it.
    AddValueToObject(object, "classID", kVideoImporterStreamClassID);
    AddValueToObject(object, "mTargetVideoFrameRate", mTargetVideoFrameRate);
    AddValueToObject(object, "mTargetAudioFrameRate", mTargetAudioFrameRate);
    AddValueToObject(object, "mTargetFrameSize", mTargetFrameSize);
    AddValueToObject(object, "mTargetPixelAspectRatio", mTargetPixelAspectRatio);
    AddValueToObject(object, "mFrameRate", mFrameRate);
    AddValueToObject(object, "mDuration", mDuration);
    AddValueToObject(object, "mFieldType", static_cast<std::int32_t>(mFieldType));
    AddValueToObject(object, "mFieldTypeUncertain", mFieldTypeUncertain);
    AddValueToObject(object, "mFrameAlphaType", mFrameAlphaType);
    AddValueToObject(object, "mFrameAlphaInverted", mFrameAlphaInverted);
    serialization::AddToObject(object, "mFrameAlphaMatteColor", WriteMatteColor(mFrameAlphaMatteColor));
    AddValueToObject(object, "mFrameAlphaInfoUncertain", mFrameAlphaInfoUncertain);
    AddValueToObject(object, "mFrameRect", mFrameRect);
    AddValueToObject(object, "mPixelAspectRatio", mPixelAspectRatio);
    AddValueToObject(object, "mPixelAspectRatioUncertain", mPixelAspectRatioUncertain);
    AddValueToObject(object, "mVideoSampleSize", mVideoSampleSize);
    AddValueToObject(object, "mPosterFrameTime", mPosterFrameTime);
    // Stored as a signed number, and ReadStreamInfo casts it back to unsigned: 0xFFFFFFFF is
    // written as -1 and returns as 0xFFFFFFFF. The same holds for mFrameVidSubType.
    AddValueToObject(object, "mDurationType", static_cast<std::int32_t>(mDurationType));
    AddValueToObject(object, "mSupportsAsync", mSupportsAsync);
    AddValueToObject(object, "mIsRollCrawl", mIsRollCrawl);
    AddValueToObject(object, "mFrameVidSubType", static_cast<std::int32_t>(mFrameVidSubType));
    AddValueToObject(object, "mHasPulldown", mHasPulldown);
    AddValueToObject(object, "mCanMatrixTransform", mCanMatrixTransform);
    // The wrapper type selects how the number is stored, so ReadStreamInfo has to ask for the same
    // type and then unwrap mValue.
    AddValueToObject(object, "mPulldownCadence", SignExtendedUnsigned{mPulldownCadence});
    Variant pixelTypes = serialization::NewArray();
    for (const PixelFormat& format : mPixelTypes)
        serialization::AppendToArray(pixelTypes, WritePixelFormat(format));
    serialization::AddToObject(object, "mPixelTypes", std::move(pixelTypes));
    AddValueToObject(object, "mSupportsGetSourceVideo", mSupportsGetSourceVideo);
    AddValueToObject(object, "mNumberOfStills", mNumberOfStills);
    AddValueToObject(object, "mContentStateID", mContentStateID);
    AddValueToObject(object, "mStreamIndex", mStreamIndex);
    serialization::AddToObject(object, "mPreferredFrameRects", WritePreferredRects(mPreferredFrameRects));
    serialization::AddToObject(object, "mFixedColorProfiles", WriteColorProfiles(mFixedColorProfiles));
    AddValueToObject(object, "mColorProfileIsUncertain", mColorProfileIsUncertain);
    AddValueToObject(object, "mCodecDescription", mCodecDescription);
    outObject = std::move(object);
}

// Restores the members from a record laid out as in WriteStreamInfo. The matte colour, the pixel
// types, the preferred rectangles and the colour profiles may be absent and then read as 0 or
// empty.
void VideoImporterStream::ReadStreamInfo(const Variant& inObject)
{
    serialization::AsObject(inObject);
    // Everything is decoded before any member changes, so a damaged record leaves the stream as it was.
    const auto targetVideoRate = GetValueInObject<noxmediatypes::FrameRate>(inObject, "mTargetVideoFrameRate");
    const auto targetAudioRate = GetValueInObject<noxmediatypes::FrameRate>(inObject, "mTargetAudioFrameRate");
    const auto targetFrameSize = GetValueInObject<MF::VideoFrameRect>(inObject, "mTargetFrameSize");
    const auto targetRatio = GetValueInObject<noxmediatypes::PixelAspectRatio>(inObject, "mTargetPixelAspectRatio");
    const auto frameRate = GetValueInObject<noxmediatypes::FrameRate>(inObject, "mFrameRate");
    const auto duration = GetValueInObject<noxmediatypes::TickTime>(inObject, "mDuration");
    const auto fieldType = GetValueInObject<std::int32_t>(inObject, "mFieldType");
    const auto fieldTypeUncertain = GetValueInObject<bool>(inObject, "mFieldTypeUncertain");
    const auto alphaType = GetValueInObject<std::uint32_t>(inObject, "mFrameAlphaType");
    const auto alphaInverted = GetValueInObject<bool>(inObject, "mFrameAlphaInverted");
    // An absent matte colour reads as 0, which is black in the packed form.
    const auto matteColor = ReadObjectValue<std::uint32_t>(inObject, "mFrameAlphaMatteColor", ReadMatteColor, 0);
    const auto alphaUncertain = GetValueInObject<bool>(inObject, "mFrameAlphaInfoUncertain");
    const auto frameRect = GetValueInObject<MF::VideoFrameRect>(inObject, "mFrameRect");
    const auto ratio = GetValueInObject<noxmediatypes::PixelAspectRatio>(inObject, "mPixelAspectRatio");
    const auto ratioUncertain = GetValueInObject<bool>(inObject, "mPixelAspectRatioUncertain");
    const auto sampleSize = GetValueInObject<std::uint32_t>(inObject, "mVideoSampleSize");
    const auto posterTime = GetValueInObject<noxmediatypes::TickTime>(inObject, "mPosterFrameTime");
    const auto durationType = GetValueInObject<std::int32_t>(inObject, "mDurationType");
    const auto supportsAsync = GetValueInObject<bool>(inObject, "mSupportsAsync");
    const auto isRollCrawl = GetValueInObject<bool>(inObject, "mIsRollCrawl");
    const auto subType = GetValueInObject<std::int32_t>(inObject, "mFrameVidSubType");
    const auto hasPulldown = GetValueInObject<bool>(inObject, "mHasPulldown");
    const auto canTransform = GetValueInObject<bool>(inObject, "mCanMatrixTransform");
    const auto cadence = GetValueInObject<SignExtendedUnsigned>(inObject, "mPulldownCadence");
    // Stays empty when "mPixelTypes" is absent, and the assignment below then clears any pixel
    // types the stream had before.
    std::vector<PixelFormat> pixelTypes;
    if (const auto member = serialization::GetVariantInObject(inObject, "mPixelTypes"))
        for (const auto& element : serialization::AsArray(*member))
            pixelTypes.push_back(ReadPixelFormat(detail::ElementOf(element)));
    const auto supportsSourceVideo = GetValueInObject<bool>(inObject, "mSupportsGetSourceVideo");
    const auto numberOfStills = GetValueInObject<std::int32_t>(inObject, "mNumberOfStills");
    const auto contentState = GetValueInObject<noxcore::utility::Guid>(inObject, "mContentStateID");
    const auto streamIndex = GetValueInObject<std::uint64_t>(inObject, "mStreamIndex");
    PreferredRects preferredRects = ReadPreferredRects(inObject);
    std::vector<noxmediatypes::ColorProfile> profiles = ReadColorProfiles(inObject);
    const auto profileUncertain = GetValueInObject<bool>(inObject, "mColorProfileIsUncertain");
    // Not const, unlike most of the locals above, so that the string can be moved into its member
    // instead of copied.
    auto codecDescription = GetValueInObject<UTF16String>(inObject, "mCodecDescription");

    // From here on the decoded values are only handed to the members. Reading of a further member
    // belongs above this point, otherwise a failure in it would leave the stream half updated.
    mTargetVideoFrameRate = targetVideoRate;
    mTargetAudioFrameRate = targetAudioRate;
    mTargetFrameSize = targetFrameSize;
    mTargetPixelAspectRatio = targetRatio;
    mFrameRate = frameRate;
    mDuration = duration;
    mFieldType = static_cast<noxmediatypes::FieldType>(fieldType);
    mFieldTypeUncertain = fieldTypeUncertain;
    mFrameAlphaType = alphaType;
    mFrameAlphaInverted = alphaInverted;
    mFrameAlphaMatteColor = matteColor;
    mFrameAlphaInfoUncertain = alphaUncertain;
    mFrameRect = frameRect;
    mPixelAspectRatio = ratio;
    mPixelAspectRatioUncertain = ratioUncertain;
    mVideoSampleSize = sampleSize;
    mPosterFrameTime = posterTime;
    mDurationType = static_cast<std::uint32_t>(durationType);
    mSupportsAsync = supportsAsync;
    mIsRollCrawl = isRollCrawl;
    mFrameVidSubType = static_cast<std::uint32_t>(subType);
    mHasPulldown = hasPulldown;
    mCanMatrixTransform = canTransform;
    mPulldownCadence = cadence.mValue;
    mPixelTypes = std::move(pixelTypes);
    mSupportsGetSourceVideo = supportsSourceVideo;
    mNumberOfStills = numberOfStills;
    mContentStateID = contentState;
    mStreamIndex = streamIndex;
    mPreferredFrameRects = std::move(preferredRects);
    mFixedColorProfiles = std::move(profiles);
    mColorProfileIsUncertain = profileUncertain;
    mCodecDescription = std::move(codecDescription);
    // The record has no entry for this ID; it is derived from the content state. It must follow
    // the assignment of mContentStateID, or it would take the ID from before the read.
    mFrameCacheID = mContentStateID;
}
} // namespace ML
