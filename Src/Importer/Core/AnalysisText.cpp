// The text helpers of the clip report.
#include "Core/Localizer.h"
#include "ML/Inc/Importer/MediaAnalysis.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <locale>
#include <sstream>

namespace ML
{
namespace
{
constexpr const char* kMonoText = "$$$/Stratum/MediaLayer/Importer/AnlyAudioMono=Mono";
constexpr const char* kStereoText = "$$$/Stratum/MediaLayer/Importer/AnlyAudioStereo=Stereo";
constexpr const char* kChannelsText = "$$$/Stratum/MediaLayer/Importer/AnlyAudioNChannel= channels";

/// The width that NumberToString may use: enough for any double in fixed notation with few decimals.
constexpr std::size_t kNumberTextLimit = 31;
} // namespace

std::uint32_t AudioChannelTypeToChannelCount(std::int32_t inChannelType)
{
    // Indexed by kAudioChannelType_Mono to kAudioChannelType_Multichannel8.
    constexpr std::array<std::uint32_t, 6> kCounts{1, 2, 6, 32, 4, 8};
    // The sign is tested before the cast, which would turn a negative type into a huge index. Type
    // 2 gives 6 channels and type 3 gives 32; type 6 lies past the table and gives 0.
    if (inChannelType < 0 || static_cast<std::size_t>(inChannelType) >= kCounts.size())
        return 0;
    return kCounts[static_cast<std::size_t>(inChannelType)];
}

UTF16String GetAudioChannelTypeString(std::uint32_t inChannelCount)
{
    const auto& localizer = noxcore::config::Localizer::Get();
    if (inChannelCount == 1)
        return localizer.Lookup(kMonoText);
    if (inChannelCount == 2)
        return localizer.Lookup(kStereoText);
    // No space is added here, since kChannelsText carries its own after the equals sign. A count
    // of 0 also takes this path.
    return UnsignedToUTF16(inChannelCount) + localizer.Lookup(kChannelsText);
}

UTF16String FormatNumberText(double inValue, bool inFixed, std::uint8_t inPrecision)
{
    // Fixed notation without decimals goes through the stream below instead. When inFixed is
    // false, inPrecision is ignored and the stream's default of six significant digits applies, so
    // 1234567 comes out in exponent form.
    if (inFixed && inPrecision != 0)
        return noxcore::utility::NumberToString(inValue, 1, inPrecision, noxcore::utility::kNumberFormatNoFlags,
                                                kNumberTextLimit);
    // The application's locale is the process's native one.
    std::ostringstream text;
    // The decimal point and any digit grouping follow the global C++ locale.
    text.imbue(std::locale());
    if (inFixed)
        text << std::fixed << std::setprecision(inPrecision);
    text << inValue;
    return noxcore::utility::UTF8to16(text.str());
}

UTF16String IntToUTF16(std::int32_t inValue)
{
    char digits[16];
    // The longest value, -2147483648, needs 11 characters and the terminator, so 16 bytes are
    // enough.
    std::snprintf(digits, sizeof digits, "%i", inValue);
    return noxcore::utility::AsciiToUTF16(digits);
}

UTF16String UnsignedToUTF16(std::uint32_t inValue)
{
    return noxcore::utility::FormatUnsigned(inValue);
}

UTF16String AsciiCStringToUTF16(const char* inText)
{
    // std::strlen must not be given a null pointer, so null becomes an empty text first.
    if (inText == nullptr)
        return {};
    return noxcore::utility::AsciiToUTF16(std::string_view(inText, std::strlen(inText)));
}
} // namespace ML
