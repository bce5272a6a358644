/*
 * Provides the process's one back end, which holds the user preferences, the file cache and the
 * media cache settings. Preferences live in a map filled with defaults, under a mutex, and each
 * keeps its name and type for good. Text input is parsed to the type of the current value and then
 * takes the same path as a typed one, through SetValue. A real change is announced on the
 * preferences station through the UI thread.
 */
#include "BackEnd/Backend.h"

#include "BackEnd/PreferencesChanged.h"
#include "Core/Text.h"
#include "Messaging/StationUtils.h"

#include <charconv>
#include <map>
#include <mutex>

namespace BE
{
namespace
{
/// The known preferences and their defaults. A preference keeps the type of its default.
std::map<std::string, PreferenceValue, std::less<>> DefaultPreferences()
{
    // The type written here picks the alternative that SetValue later insists on, hence the
    // explicit std::int32_t for the interval.
    return {
        {std::string(kPrefsEnableGrowingFiles), true},
        {std::string(kPrefsEnableGrowingFilesHeadless), false},
        {std::string(kPrefsGrowingFilesInterval), std::int32_t{60}},
        {std::string(kPrefsCaptioningEnableScanningOnImport), false},
        {std::string(kPrefsWriteIDsOnRead), false},
        {std::string(kPrefsAutoPeakGeneration), true},
        {std::string(kPrefsMediaCacheFilesSideBySide), false},
    };
}

// Entries are neither added nor removed after construction, so a name without a default stays
// unknown to every method.
class Preferences final : public ZEP::Object<Preferences, IPreferences>
{
public:
    std::optional<PreferenceValue> GetValue(std::string_view inName) const override
    {
        std::lock_guard lock(mMutex);
        const auto found = mValues.find(inName);
        if (found == mValues.end())
            return std::nullopt;
        return found->second;
    }

    Preferences() { ZEP::StationRegistry::RegisterStation(ZEP::StationID(kPreferencesChangedStationName)); }

    // True means that the name is known, not that anything changed: setting an interval of 60 to
    // 60 returns true and posts nothing.
    bool SetValue(std::string_view inName, const PreferenceValue& inValue) override
    {
        bool changed = false;
        {
            std::lock_guard lock(mMutex);
            const auto found = mValues.find(inName);
            if (found == mValues.end())
                return false;
            // Thrown before the assignment, so the stored value survives a type mismatch.
            if (found->second.index() != inValue.index())
                throw exSerializeableTypeMismatch();
            changed = found->second != inValue;
            found->second = inValue;
        }
        // Posted after the lock is released, since mMutex is not recursive and a listener that
        // reads a preference while it is held would block.
        if (changed)
            ZEP::StationUtils::PostMessageToUIThread(ZEP::StationID(kPreferencesChangedStationName),
                                                     PreferencesGeneralChangedMessage(), true);
        return true;
    }

    // The lock is released between GetValue and SetValue. Another thread may change the value
    // meanwhile but not its type, so the parsed value still fits.
    PreferenceTextOutcome SetValueFromText(std::string_view inName, std::string_view inText) override
    {
        const std::optional<PreferenceValue> current = GetValue(inName);
        if (!current)
            return PreferenceTextOutcome::UnknownPreference;
        std::optional<PreferenceValue> parsed = ParseLike(*current, inText);
        // Both string types accept whatever text they get, so a failure that is not about a bool
        // concerns a number.
        if (!parsed)
            return std::holds_alternative<bool>(*current) ? PreferenceTextOutcome::NotABool
                                                          : PreferenceTextOutcome::NotANumber;
        SetValue(inName, *parsed);
        return PreferenceTextOutcome::Set;
    }

private:
    /// inText read as a value of the same type as inLike; empty when it does not read as one.
    static std::optional<PreferenceValue> ParseLike(const PreferenceValue& inLike, std::string_view inText)
    {
        if (std::holds_alternative<bool>(inLike))
        {
            // The match is exact: "True" and "1" are refused.
            if (inText == "true")
                return PreferenceValue(true);
            if (inText == "false")
                return PreferenceValue(false);
            return std::nullopt;
        }
        if (std::holds_alternative<std::int32_t>(inLike))
        {
            std::int32_t number = 0;
            // The whole text must be one decimal number in range: "60" passes, while "60s", "+60",
            // " 60" and "3000000000" fail.
            const auto [end, error] = std::from_chars(inText.data(), inText.data() + inText.size(), number);
            if (error != std::errc() || end != inText.data() + inText.size() || inText.empty())
                return std::nullopt;
            return PreferenceValue(number);
        }
        if (std::holds_alternative<std::string>(inLike))
            return PreferenceValue(std::string(inText));
        return PreferenceValue(noxcore::utility::UTF8to16(inText));
    }

    mutable std::mutex mMutex;
    std::map<std::string, PreferenceValue, std::less<>> mValues = DefaultPreferences(); // guarded by mMutex
};

// The members are const and set at construction, so the getters need no lock.
class Backend final : public ZEP::Object<Backend, IBackend>
{
public:
    ZEP::InterfaceRef<IPreferences> GetPreferences() override { return mPreferences; }
    ZEP::InterfaceRef<IFileCache> GetFileCache() override { return mFileCache; }
    ZEP::InterfaceRef<IMediaCacheSettings> GetMediaCacheSettings() override { return mMediaCacheSettings; }

private:
    const ZEP::InterfaceRef<IPreferences> mPreferences = ZEP::MakeObject<Preferences>();
    const ZEP::InterfaceRef<IFileCache> mFileCache = MakeFileCache();
    const ZEP::InterfaceRef<IMediaCacheSettings> mMediaCacheSettings = MakeMediaCacheSettings();
};
} // namespace

// Initialisation of a local static is thread-safe: callers that arrive during the first call wait
// for it, and each gets a reference to the same object.
ZEP::InterfaceRef<IBackend> GetBackend()
{
    // Built once and kept for the process: preferences set before the media layer starts must survive it.
    static const ZEP::InterfaceRef<IBackend> sBackend = ZEP::MakeObject<Backend>();
    return sBackend;
}
} // namespace BE
