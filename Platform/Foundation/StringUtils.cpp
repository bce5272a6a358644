#include "Foundation/StringUtils.h"

namespace ZEP
{
UTF16String MakeString(const char* inText)
{
    return inText ? noxcore::utility::UTF8to16(inText) : UTF16String();
}

UTF16String MakeString(std::string_view inText)
{
    return noxcore::utility::UTF8to16(inText);
}

namespace StringUtils
{
std::string ToMultiByte(std::u16string_view inText)
{
    return noxcore::utility::UTF16to8(inText);
}

UTF16String CodePageMultiByteToUnicode16(std::string_view inText)
{
    return noxcore::utility::UTF8to16(inText);
}

std::string Unicode16ToCodePageMultiByte(std::u16string_view inText)
{
    return noxcore::utility::UTF16to8(inText);
}
} // namespace StringUtils
} // namespace ZEP
