#pragma once
// A UTF-16 text that never changes once made, cheap to copy and safe to share between threads. Names of stations
// and other keys that are handed around a lot are kept in it.
#include "Core/Text.h"

#include <compare>
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

namespace noxcore::utility
{
class ImmutableString
{
public:
    /// The null string: empty, and equal to every other empty string.
    ImmutableString() = default;
    ImmutableString(const UTF16String& inText) : ImmutableString(std::u16string_view(inText)) {}
    ImmutableString(const char16_t* inText) : ImmutableString(std::u16string_view(inText ? inText : u"")) {}
    ImmutableString(std::u16string_view inText)
        : mText(inText.empty() ? nullptr : std::make_shared<const UTF16String>(inText))
    {
    }
    /// From ASCII text, as names are written in code ("ML.Station.ConformedAudio").
    static ImmutableString FromASCII(std::string_view inText)
    {
        return ImmutableString(UTF16String(inText.begin(), inText.end()));
    }

    bool IsEmpty() const { return !mText; }
    std::u16string_view View() const { return mText ? std::u16string_view(*mText) : std::u16string_view(); }
    UTF16String AsUTF16String() const { return UTF16String(View()); }

    bool operator==(const ImmutableString& inOther) const { return View() == inOther.View(); }
    std::strong_ordering operator<=>(const ImmutableString& inOther) const { return View() <=> inOther.View(); }

private:
    std::shared_ptr<const UTF16String> mText;
};
} // namespace noxcore::utility

template <>
struct std::hash<noxcore::utility::ImmutableString>
{
    std::size_t operator()(const noxcore::utility::ImmutableString& inText) const noexcept
    {
        return std::hash<std::u16string_view>()(inText.View());
    }
};
