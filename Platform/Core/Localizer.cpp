#include "Core/Localizer.h"

namespace noxcore::config
{
namespace
{
constexpr std::string_view kKeyPrefix = "$$$/";
} // namespace

Localizer& Localizer::Get()
{
    static Localizer sLocalizer;
    return sLocalizer;
}

std::string_view Localizer::KeyOf(std::string_view inLiteral)
{
    return inLiteral.substr(0, inLiteral.find('='));
}

UTF16String Localizer::DefaultTextOf(std::string_view inLiteral)
{
    const std::size_t equals = inLiteral.find('=');
    if (equals == std::string_view::npos)
        return {};
    return utility::UTF8to16(inLiteral.substr(equals + 1));
}

UTF16String Localizer::Lookup(std::string_view inLiteral) const
{
    if (!inLiteral.starts_with(kKeyPrefix))
        return utility::UTF8to16(inLiteral);
    {
        std::lock_guard lock(mMutex);
        const auto found = mTranslations.find(KeyOf(inLiteral));
        if (found != mTranslations.end())
            return found->second;
    }
    return DefaultTextOf(inLiteral);
}

UTF16String Localizer::Lookup(std::u16string_view inLiteral) const
{
    return Lookup(utility::UTF16to8(inLiteral));
}

void Localizer::SetTranslation(std::string_view inKey, const UTF16String& inText)
{
    std::lock_guard lock(mMutex);
    mTranslations.insert_or_assign(std::string(KeyOf(inKey)), inText);
}

void Localizer::ClearTranslations()
{
    std::lock_guard lock(mMutex);
    mTranslations.clear();
}

void FillPlaceholder(UTF16String& ioText, unsigned inIndex, std::u16string_view inValue)
{
    const UTF16String placeholder = u"^" + utility::FormatUnsigned(inIndex);
    const std::size_t at = ioText.find(placeholder);
    if (at == UTF16String::npos)
        ioText.append(inValue);
    else
        ioText.replace(at, placeholder.size(), inValue);
}

UTF16String Localize(std::string_view inLiteral, std::initializer_list<std::u16string_view> inValues)
{
    UTF16String text = Localizer::Get().Lookup(inLiteral);
    unsigned index = 0;
    for (const std::u16string_view value : inValues)
        FillPlaceholder(text, index++, value);
    return text;
}
} // namespace noxcore::config
