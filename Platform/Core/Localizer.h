#pragma once
// Localized texts. A text is named by a literal "$$$/Area/Path/Key=Default text": the part before "=" is the key,
// the part after it is the text shown when the current language has no translation. Placeholders ^0, ^1, ^2 mark
// where values go.
//
//     const UTF16String text =
//     noxcore::config::Localizer::Get().Lookup("$$$/Stratum/MediaLayer/Importer/AnlyFilePath=File Path: ^0");
//     noxcore::config::FillPlaceholder(text, 0, path);
//
// Any thread may look texts up; translations are set by the application at start-up (and by tests).
#include "Core/Export.h"
#include "Core/Text.h"

#include <initializer_list>
#include <map>
#include <mutex>
#include <string_view>

namespace noxcore::config
{
class NOX_PLATFORM_API Localizer
{
public:
    /// The process-wide localizer.
    static Localizer& Get();

    /// The translation of the literal's key, else its default text. A literal without "=" gives an empty text;
    /// one that does not start with "$$$/" is returned as it is (it is already a text, not a key).
    UTF16String Lookup(std::string_view inLiteral) const;
    UTF16String Lookup(std::u16string_view inLiteral) const;

    /// Sets the text of the current language for a key ("$$$/Area/Key"), replacing an earlier one.
    void SetTranslation(std::string_view inKey, const UTF16String& inText);
    void ClearTranslations();

    /// The key of a literal: everything before the first "=".
    static std::string_view KeyOf(std::string_view inLiteral);
    /// The default text of a literal: everything after the first "=", as UTF-16.
    static UTF16String DefaultTextOf(std::string_view inLiteral);

private:
    mutable std::mutex mMutex;
    std::map<std::string, UTF16String, std::less<>> mTranslations; // guarded by mMutex
};

/// Puts inValue in place of the first "^<index>" in ioText; when the text has no such placeholder (a translation
/// that lost it), the value is appended at the end.
NOX_PLATFORM_API void FillPlaceholder(UTF16String& ioText, unsigned inIndex, std::u16string_view inValue);

/// Looks the literal up and fills ^0, ^1, ... with the values in order.
NOX_PLATFORM_API UTF16String Localize(std::string_view inLiteral,
                                      std::initializer_list<std::u16string_view> inValues = {});
} // namespace noxcore::config
