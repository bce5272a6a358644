#include "Foundation/MixHash.h"

#include <gtest/gtest.h>

using noxcore::utility::Guid;

namespace
{
// Expected values were computed apart from this code: the one-shot XXH3-128 of the documented input
// (16-byte value with its count, then the bytes), placed into a Guid by the documented byte order.
TEST(MixHashTest, GivesTheSameDigestOnEveryRun)
{
    ZEP::MixHash hash;
    hash.MixInText("ImporterUsageFilePath");
    EXPECT_EQ(hash.GetRunningLength(), 21u);
    EXPECT_EQ(ZEP::MixHashToGuid(hash), Guid::FromString("{046E6AFF-68A1-05A4-47AE-9E1B00000015}"));

    hash.MixInUTF16(u"/media/clip.mov");
    EXPECT_EQ(hash.GetRunningLength(), 21u + 2 * 15);
    EXPECT_EQ(ZEP::MixHashToGuid(hash), Guid::FromString("{71F1445C-EEFE-CCE3-2904-666B00000033}"));
}

TEST(MixHashTest, AnEmptyInputStillMixes)
{
    ZEP::MixHash hash;
    hash.MixInData(nullptr, 0);
    EXPECT_EQ(ZEP::MixHashToGuid(hash), Guid::FromString("{959A18E5-62F8-E399-EF23-EA0500000000}"));
    EXPECT_NE(hash, ZEP::MixHash());
}

TEST(MixHashTest, TheGuidTakesTheDigestBytesInTheirDocumentedPlaces)
{
    ZEP::MixHash::Digest digest{};
    for (std::size_t i = 0; i < digest.size(); ++i)
        digest[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(ZEP::MixHashToGuid(digest), Guid::FromString("{03020100-0706-0504-0B0A-09080F0E0D0C}"));
}

TEST(MixHashTest, SplittingAnInputChangesTheHash)
{
    // Each input is counted on its own, so "ab" + "c" is not "abc": fields cannot run into each other.
    ZEP::MixHash whole;
    whole.MixInText("abc");
    ZEP::MixHash split;
    split.MixInText("ab");
    split.MixInText("c");
    EXPECT_EQ(whole.GetRunningLength(), split.GetRunningLength());
    EXPECT_NE(ZEP::MixHashToGuid(whole), ZEP::MixHashToGuid(split));
}

TEST(MixHashTest, TypedInputsMixTheirLittleEndianBytes)
{
    ZEP::MixHash typed;
    typed.MixInValue<std::int32_t>(0x12345678);
    typed.MixInGuid(Guid::FromString("{9986FB57-E57D-4444-9ACF-1E2BDD7FB278}"));
    ZEP::MixHash raw;
    const std::uint8_t number[] = {0x78, 0x56, 0x34, 0x12};
    raw.MixInData(number, sizeof number);
    const auto guidBytes = Guid::FromString("{9986FB57-E57D-4444-9ACF-1E2BDD7FB278}").GuidToBytes();
    raw.MixInData(guidBytes.data(), guidBytes.size());
    EXPECT_EQ(typed, raw);
}
} // namespace
