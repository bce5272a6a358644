#pragma once
#include "BackEnd/SerializeableValue.h"
#include "Foundation/Object.h"

#include <optional>
#include <string_view>

namespace BE
{
/// Names of the user preferences that the library reads. The same names are what an application's settings
/// command line uses (`--set GrowingFilesInterval=30`).
inline constexpr std::string_view kPrefsEnableGrowingFiles = "EnableGrowingFiles";                 // bool, true
inline constexpr std::string_view kPrefsEnableGrowingFilesHeadless = "EnableGrowingFilesHeadless"; // bool, false
inline constexpr std::string_view kPrefsGrowingFilesInterval = "GrowingFilesInterval";             // seconds, 60
inline constexpr std::string_view kPrefsCaptioningEnableScanningOnImport =
    "CaptioningEnableScanningOnImport"; // bool, false
/// Whether a read of a file's XMP may write the document and instance IDs that it lacks back into the file. Off, so
/// that opening a file never changes it, unless the application turns it on.
inline constexpr std::string_view kPrefsWriteIDsOnRead = "WriteIDsOnRead"; // bool, false
/// Whether a source builds its peak file in the background in one pass (on), or peak by peak as its blocks are read.
inline constexpr std::string_view kPrefsAutoPeakGeneration = "AutoPeakGeneration"; // bool, true
/// Whether new media-cache files go into the media file's own folder first, and into the media cache only when that
/// folder cannot take them.
inline constexpr std::string_view kPrefsMediaCacheFilesSideBySide = "MediaCacheFilesSideBySide"; // bool, false

/// What a text given for a preference turned out to be.
enum class PreferenceTextOutcome
{
    Set,
    UnknownPreference,
    NotABool,
    NotANumber,
};

/// The back end's user preferences. Every known preference has a value from the start (its default); a value
/// keeps the type of its default. Any thread may read and set them.
struct IPreferences : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IPreferences, ZEP::ZEPUnknown, "{B6F0AE49-72AC-48FF-B82E-58A53952D987}")

    /// The value of a known preference; empty for an unknown name.
    virtual std::optional<PreferenceValue> GetValue(std::string_view inName) const = 0;

    /// Replaces the value of a known preference. A value of another type than the default's throws
    /// exSerializeableTypeMismatch; an unknown name returns false and changes nothing.
    virtual bool SetValue(std::string_view inName, const PreferenceValue& inValue) = 0;

    /// Sets a known preference from text: "true" or "false" for a flag, a decimal number for a whole number, the
    /// text itself (UTF-8) for text.
    virtual PreferenceTextOutcome SetValueFromText(std::string_view inName, std::string_view inText) = 0;
};

/// Reads a preference into outValue. False, and outValue unchanged, for an unknown name; a preference of another
/// type throws exSerializeableTypeMismatch.
template <class T>
bool ReadPreference(const IPreferences& inPreferences, std::string_view inName, SerializeableValue<T>& outValue)
{
    const std::optional<PreferenceValue> value = inPreferences.GetValue(inName);
    if (!value)
        return false;
    outValue.Assign(*value);
    return true;
}
} // namespace BE
