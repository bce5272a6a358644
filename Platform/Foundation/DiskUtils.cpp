#include "Foundation/DiskUtils.h"

#include <array>
#include <cstdio>
#include <string>

namespace ZEP::DiskUtils
{
UTF16String MakeDiskSpaceString(std::uint64_t inBytes)
{
    constexpr std::uint64_t kStep = 1024;
    constexpr std::array<const char*, 4> kUnits{"KB", "MB", "GB", "TB"};
    if (inBytes < kStep)
        return noxcore::utility::FormatUnsigned(inBytes) + u" bytes";

    double value = static_cast<double>(inBytes) / kStep;
    std::size_t unit = 0;
    // A value that two decimals round up to a whole step is shown in the next unit ("1 MB", not "1024 KB").
    constexpr double kLeastRoundedToAStep = kStep - 0.005;
    while (value >= kLeastRoundedToAStep && unit + 1 < kUnits.size())
    {
        value /= kStep;
        ++unit;
    }
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.2f", value);
    std::string text(digits);
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    return noxcore::utility::AsciiToUTF16(text + " " + kUnits[unit]);
}
} // namespace ZEP::DiskUtils
