/*
 * Turns a module's list of file types into line-based text and byte chunks, and turns the joined
 * bytes back into file types. Format and Parse must agree on the order and number of lines,
 * because a line carries no label that says which field it is. Parse reads through a LineReader,
 * which remembers the first damage, so that a whole record can be read before the damage is tested
 * once.
 */
#include "Importer/Host/FileTypeCacheText.h"

#include "Core/Text.h"

#include <algorithm>
#include <string_view>

namespace ML::FileTypeCacheText
{
namespace
{
constexpr char16_t kLineEnd = u'\n';

void AppendLine(UTF16String& ioText, std::u16string_view inLine)
{
    ioText.append(inLine);
    ioText.push_back(kLineEnd);
}

/// Hands out the lines of a cached text one at a time; remembers when the text was not well formed.
class LineReader
{
public:
    // Keeps only a view, so the text must outlive the reader.
    explicit LineReader(std::u16string_view inText) : mText(inText) {}

    bool AtEnd() const { return mPosition >= mText.size(); }
    bool IsDamaged() const { return mDamaged; }

    // An empty result is either an empty field or damage; IsDamaged tells them apart. Damage is
    // final, and later calls return empty lines without moving on.
    std::u16string_view NextLine()
    {
        // Parse asks for the end only between records, so running out of text here means that a
        // record was cut short.
        if (mDamaged || AtEnd())
        {
            mDamaged = true;
            return {};
        }
        const std::size_t end = mText.find(kLineEnd, mPosition);
        // A last line without its line feed is damage too. A line of 511 units is taken, one of
        // 512 is not.
        if (end == std::u16string_view::npos || end - mPosition > kMaximumLineLength)
        {
            mDamaged = true;
            return {};
        }
        const std::u16string_view line = mText.substr(mPosition, end - mPosition);
        mPosition = end + 1;
        return line;
    }

    std::int64_t NextNumber() { return noxcore::utility::ParseDecimal(NextLine()); }

private:
    std::u16string_view mText;
    std::size_t mPosition = 0;
    bool mDamaged = false;
};
} // namespace

// A file type takes six lines and two more for each subtype, so one with 2 subtypes takes 10.
// Names and filters are written unescaped: to be read back they must hold no line feed and stay
// within kMaximumLineLength.
UTF16String Format(const FileDescList& inFileTypes)
{
    using noxcore::utility::FormatInteger;
    using noxcore::utility::FormatUnsigned;

    UTF16String text;
    for (const FileDesc& fileDesc : inFileTypes)
    {
        // Written as a signed number, so a value with its top bit set appears as a negative one;
        // the casts in Parse bring the same 32 bits back.
        const auto fileType = static_cast<std::int32_t>(fileDesc.mFileType);
        AppendLine(text, FormatInteger(fileType));
        AppendLine(text, fileDesc.mDisplayName);
        AppendLine(text, fileDesc.mExtensionFilter);
        AppendLine(text, FormatInteger(fileType));
        AppendLine(text, FormatInteger(static_cast<std::int32_t>(fileDesc.mFlags)));
        AppendLine(text, FormatUnsigned(fileDesc.mSubtypes.size()));
        for (const FileSubtype& subtype : fileDesc.mSubtypes)
        {
            AppendLine(text, FormatUnsigned(subtype.mCode));
            AppendLine(text, subtype.mName);
        }
    }
    return text;
}

std::vector<Bytes> ToChunks(const UTF16String& inText)
{
    Bytes bytes;
    bytes.reserve(inText.size() * 2);
    for (const char16_t unit : inText)
    {
        // Low byte first, whatever the machine's own order: 0x0041 becomes 41 00.
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }

    std::vector<Bytes> chunks;
    // 600 units make 1200 bytes and so chunks of 1024 and 176. As kChunkSize is even, no unit is
    // split between two chunks.
    for (std::size_t start = 0; start < bytes.size(); start += kChunkSize)
    {
        const std::size_t end = std::min(bytes.size(), start + kChunkSize);
        chunks.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                            bytes.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return chunks;
}

std::optional<std::vector<CachedFileType>> Parse(const Bytes& inBytes)
{
    if (inBytes.size() % 2 != 0)
        return std::nullopt;
    UTF16String text(inBytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(inBytes[2 * i] | (inBytes[2 * i + 1] << 8));

    std::vector<CachedFileType> fileTypes;
    LineReader reader(text);
    // Empty input skips the loop and gives an empty list, which differs from the missing result
    // for damaged text.
    while (!reader.AtEnd())
    {
        CachedFileType cached;
        cached.mExtensionFileType = static_cast<std::int32_t>(reader.NextNumber());
        cached.mFileDesc.mFileType = static_cast<std::uint32_t>(cached.mExtensionFileType);
        cached.mFileDesc.mDisplayName = reader.NextLine();
        cached.mFileDesc.mExtensionFilter = reader.NextLine();
        cached.mCrossReferenceFileType = static_cast<std::int32_t>(reader.NextNumber());
        cached.mFileDesc.mFlags = static_cast<std::uint32_t>(reader.NextNumber());
        const std::int64_t subtypeCount = reader.NextNumber();
        // Every subtype takes two lines, so a count beyond what is left cannot be real.
        if (subtypeCount < 0 || static_cast<std::uint64_t>(subtypeCount) > text.size())
            return std::nullopt;
        // Stops at the first damage, so that a large false count does not fill the list with empty
        // subtypes.
        for (std::int64_t i = 0; i < subtypeCount && !reader.IsDamaged(); ++i)
        {
            FileSubtype subtype;
            subtype.mCode = static_cast<std::uint32_t>(reader.NextNumber());
            subtype.mName = reader.NextLine();
            cached.mFileDesc.mSubtypes.push_back(std::move(subtype));
        }
        if (reader.IsDamaged())
            return std::nullopt;
        fileTypes.push_back(std::move(cached));
    }
    return fileTypes;
}
} // namespace ML::FileTypeCacheText
