// The cached file-type text: its exact layout (a later start reads what an earlier one wrote, so the format must
// not drift), its chunking, and what a reader refuses.
#include "Importer/Host/FileTypeCacheText.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using ML::FileDesc;
using ML::FileTypeCacheText::Bytes;
namespace CacheText = ML::FileTypeCacheText;

// Writes each code unit low byte first on any machine, so u"7" becomes 37 00. No byte order mark
// and no terminator are added, which lets the tests below hand Parse an exact byte sequence.
Bytes BytesOf(const std::u16string& inText)
{
    Bytes bytes;
    for (const char16_t unit : inText)
    {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
}

// Uses every field, with two subtypes. The ID 0xFFFFFFFF does not fit a signed 32-bit number, so
// it shows whether subtype IDs keep their full unsigned range.
FileDesc Movie()
{
    return FileDesc{.mFileType = 0x4D4F4F56,
                    .mDisplayName = u"Movie (*.mov,*.qt)",
                    .mExtensionFilter = u"*.MOV;*.QT",
                    .mFlags = 0x408,
                    .mSubtypes = {{1, u"Photo"}, {0xFFFFFFFF, u"Raw"}}};
}

TEST(FileTypeCacheTextTest, WritesOneFieldALineInTheStoredLayout)
{
    // File type and flags are written as signed numbers, subtype IDs as unsigned ones: 0x80000001
    // becomes -2147483647, while 0xFFFFFFFF in Movie() stays 4294967295. The filter left empty
    // here still takes a line, because a reader finds fields by their position alone.
    FileDesc negative{.mFileType = 0x80000001, .mDisplayName = u"Odd", .mFlags = 0x80000000};
    EXPECT_EQ(CacheText::Format({Movie(), negative}),
              u"1297043286\nMovie (*.mov,*.qt)\n*.MOV;*.QT\n1297043286\n1032\n2\n1\nPhoto\n4294967295\nRaw\n"
              u"-2147483647\nOdd\n\n-2147483647\n-2147483648\n0\n");
}

TEST(FileTypeCacheTextTest, ReadsBackWhatItWrote)
{
    FileDesc plain{.mFileType = 42, .mDisplayName = u"Plain"};
    // Parse takes one run of bytes, so the chunks are joined again in order before reading.
    const auto chunks = CacheText::ToChunks(CacheText::Format({Movie(), plain}));
    Bytes joined;
    for (const Bytes& chunk : chunks)
        joined.insert(joined.end(), chunk.begin(), chunk.end());

    const auto parsed = CacheText::Parse(joined);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->size(), 2u);
    EXPECT_EQ((*parsed)[0].mFileDesc, Movie());
    EXPECT_EQ((*parsed)[0].mExtensionFileType, 0x4D4F4F56);
    EXPECT_EQ((*parsed)[0].mCrossReferenceFileType, 0x4D4F4F56);
    EXPECT_EQ((*parsed)[1].mFileDesc, plain);
}

TEST(FileTypeCacheTextTest, TheSecondCopyOfTheFileTypeGoesWithTheCrossReference)
{
    // Format writes the same number on the first and the fourth line. Only a text written by hand,
    // here with 7 and 9, can show which line fills which member.
    const auto parsed = CacheText::Parse(BytesOf(u"7\nA\n*.A\n9\n0\n0\n"));
    ASSERT_TRUE(parsed);
    EXPECT_EQ((*parsed)[0].mExtensionFileType, 7);
    EXPECT_EQ((*parsed)[0].mCrossReferenceFileType, 9);
}

TEST(FileTypeCacheTextTest, CutsTheBytesIntoChunksOfAtMost1024)
{
    struct Case
    {
        std::size_t mUnits;
        std::vector<std::size_t> mChunkSizes;
    };
    // Lengths count code units of two bytes each: 513 units are 1026 bytes, hence 1024 and 2. An
    // empty text gives no chunk at all, and an exact multiple leaves no empty chunk behind it.
    const Case cases[] = {
        {0, {}}, {1, {2}}, {512, {1024}}, {513, {1024, 2}}, {1024, {1024, 1024}}, {1025, {1024, 1024, 2}}};
    for (const Case& test : cases)
    {
        const auto chunks = CacheText::ToChunks(std::u16string(test.mUnits, u'x'));
        std::vector<std::size_t> sizes;
        sizes.reserve(chunks.size());
        for (const Bytes& chunk : chunks)
            sizes.push_back(chunk.size());
        EXPECT_EQ(sizes, test.mChunkSizes) << test.mUnits << " code units";
    }
}

TEST(FileTypeCacheTextTest, AnUnreadableNumberCountsAsZero)
{
    // Leading digits count and the rest of the line is dropped, so "12x" reads as 12. A line with
    // no leading digit, such as "abc" or "nope", reads as 0 and the file type is still accepted.
    const auto parsed = CacheText::Parse(BytesOf(u"abc\nA\n\n12x\nflags\n1\nnope\nSub\n"));
    ASSERT_TRUE(parsed);
    EXPECT_EQ((*parsed)[0].mExtensionFileType, 0);
    EXPECT_EQ((*parsed)[0].mCrossReferenceFileType, 12);
    EXPECT_EQ((*parsed)[0].mFileDesc.mFlags, 0u);
    EXPECT_EQ((*parsed)[0].mFileDesc.mSubtypes, (std::vector<ML::FileSubtype>{{0, u"Sub"}}));
}

TEST(FileTypeCacheTextTest, RefusesATextThatWasDamaged)
{
    // One file type with one subtype. Taking off the last 5 units removes "\nSub\n", so the text
    // ends in the middle of the subtype, right after its ID.
    const std::u16string whole = u"7\nA\n*.A\n7\n0\n1\n5\nSub\n";
    const struct
    {
        const char* mWhat;
        Bytes mBytes;
    } cases[] = {
        {"cut inside a file type", BytesOf(whole.substr(0, whole.size() - 5))},
        {"without its last line end", BytesOf(whole.substr(0, whole.size() - 1))},
        {"an odd number of bytes",
         [&] {
             // Leaves half a code unit at the end.
             Bytes bytes = BytesOf(whole);
             bytes.pop_back();
             return bytes;
         }()},
        {"a line longer than a reader takes", BytesOf(u"7\n" + std::u16string(512, u'n') + u"\n\n7\n0\n0\n")},
        {"more subtypes than lines", BytesOf(u"7\nA\n\n7\n0\n1000000\n")},
        {"a negative subtype count", BytesOf(u"7\nA\n\n7\n0\n-1\n")},
    };
    for (const auto& test : cases)
        EXPECT_FALSE(CacheText::Parse(test.mBytes)) << test.mWhat;

    // The accepted side of the line limit: 511 units pass where the 512 above are refused. An
    // empty text is not damage either, so Parse must answer with a value for it.
    EXPECT_TRUE(CacheText::Parse(BytesOf(u"7\n" + std::u16string(511, u'n') + u"\n\n7\n0\n0\n")));
    EXPECT_TRUE(CacheText::Parse({}));
}
} // namespace
