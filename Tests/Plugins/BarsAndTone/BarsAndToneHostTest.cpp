// The example host's `frames` on bars and tone: synthetic media named by its instance string, which is no file.
#include "Examples/Host/HostRunner.h"

#include <array>
#include <cstdint>
#include <string>

namespace
{
using HostTests::HostTest;

TEST_F(HostTest, FramesTakesTheInstanceStringOfSyntheticMedia)
{
    const HostTests::Outcome bars = Run("HOST frames 1111577171 --list 249,0 -o -");
    ASSERT_EQ(bars.mStatus, 0) << bars.mErrors;
    constexpr std::size_t kFrameBytes = std::size_t{1920} * 1080 * 4;
    ASSERT_EQ(bars.mOutput.size(), 2 * kFrameBytes);
    // The middle row of the second frame: 75% white in the first bar, blue in the last, as B, G, R.
    const std::size_t row = kFrameBytes + std::size_t{540} * 1920 * 4;
    const auto pixel = [&](std::size_t inColumn) {
        const std::size_t at = row + inColumn * 4;
        return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(bars.mOutput[at]),
                                           static_cast<std::uint8_t>(bars.mOutput[at + 1]),
                                           static_cast<std::uint8_t>(bars.mOutput[at + 2])};
    };
    EXPECT_EQ(pixel(137), (std::array<std::uint8_t, 3>{191, 191, 191}));
    EXPECT_EQ(pixel(1782), (std::array<std::uint8_t, 3>{191, 0, 0}));

    // A number that names no synthetic media is still taken for a file.
    const HostTests::Outcome missing = Run("HOST frames 1111577172 -o -");
    EXPECT_EQ(missing.mStatus, 1);
    EXPECT_NE(missing.mErrors.find("1111577172: there is no such file"), std::string::npos) << missing.mErrors;
}
} // namespace
