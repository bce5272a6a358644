// Byte counts as a user reads them: the unit changes where two decimals would show a whole step of 1024.
#include "Foundation/DiskUtils.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
TEST(DiskUtilsTest, ABytesCountTakesTheLargestUnitThatKeepsItAtOneOrMore)
{
    struct Case
    {
        std::uint64_t mBytes;
        const char16_t* mText;
    };
    constexpr std::uint64_t kKB = 1024;
    for (const Case& entry : {Case{0, u"0 bytes"}, Case{1023, u"1023 bytes"}, Case{kKB, u"1 KB"}, Case{1536, u"1.5 KB"},
                              Case{kKB * kKB - 1, u"1 MB"}, Case{5 * kKB * kKB * kKB / 4, u"1.25 GB"},
                              Case{3 * kKB * kKB * kKB * kKB * kKB, u"3072 TB"}})
    {
        SCOPED_TRACE(entry.mBytes);
        EXPECT_EQ(ZEP::DiskUtils::MakeDiskSpaceString(entry.mBytes), entry.mText);
    }
}
} // namespace
