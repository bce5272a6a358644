// XMP in PNG files: an uncompressed iTXt chunk with the keyword "XML:com.adobe.xmp", before the image data. A write
// makes the whole file anew beside the old one and renames it over; the other chunks are copied as they are.
#include "XMP/Files/XMPFilesError.h"
#include "XMP/Files/XMPFormatHandler.h"

#include <array>

namespace XMPFileHandlers
{
namespace
{
// Reads and replaces the XMP packet of a PNG file. ReadLayout lists the chunks through IEND and
// marks the iTXt chunks with the XMP keyword. ReadPacket hands these to PacketOf, which verifies
// the checksum and strips the text fields, until one yields a packet. WritePacket sets one new
// chunk between copied source ranges for ReplaceFile. Both parse the file afresh, so no layout
// outlives a call.
constexpr std::string_view kSignature{"\x89PNG\r\n\x1a\n", 8};
constexpr std::string_view kXMPKeyword{"XML:com.adobe.xmp\0", 18};
constexpr std::uint32_t kChunkHeaderType = XMPFourCC("IHDR");
constexpr std::uint32_t kChunkEnd = XMPFourCC("IEND");
constexpr std::uint32_t kChunkText = XMPFourCC("iTXt");
struct ChunkHeaderRecord
{
    FieldBytes<4> mLength; // of the data
    FieldBytes<4> mType;
};
struct ChunkCRCRecord
{
    FieldBytes<4> mCRC; // of the type and the data
};
static_assert(sizeof(ChunkHeaderRecord) == 8 && sizeof(ChunkCRCRecord) == 4);

constexpr std::uint64_t kChunkHeader = sizeof(ChunkHeaderRecord);
constexpr std::uint64_t kChunkCRC = sizeof(ChunkCRCRecord);
constexpr std::uint64_t kMaxChunkLength = 0x7FFFFFFF;
constexpr std::size_t kMaxChunks = 1'000'000;
/// After the keyword: compression flag, compression method, an empty language and an empty translated keyword.
constexpr std::string_view kUncompressedEmptyFields{"\0\0\0\0", 4};
constexpr char kCompressed = 1;

struct Chunk
{
    std::uint64_t mOffset = 0;
    std::uint32_t mLength = 0;
    std::uint32_t mType = 0;
    bool mIsXMP = false;

    std::uint64_t DataOffset() const { return mOffset + kChunkHeader; }
    // The length covers the data alone, so 8 header bytes and 4 checksum bytes are added: a chunk
    // at 33 with 10 bytes of data ends at 55.
    std::uint64_t End() const { return DataOffset() + mLength + kChunkCRC; }
};

struct Layout
{
    std::uint64_t mFileSize = 0;
    std::vector<Chunk> mChunks; // up to and with IEND
};

// The reflected CRC-32 that PNG uses, one table lookup per byte; the table is filled on the first
// call. Empty input gives 0, and the text 123456789 gives 0xCBF43926.
std::uint32_t CRC32(std::string_view inBytes)
{
    static const std::array<std::uint32_t, 256> sTable = [] {
        std::array<std::uint32_t, 256> table{};
        for (std::uint32_t n = 0; n < table.size(); ++n)
        {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        return table;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : inBytes)
        crc = sTable[(crc ^ static_cast<unsigned char>(byte)) & 0xFFu] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// The list that comes back starts with IHDR, ends with IEND and has no gaps, so it holds at least
// two chunks. WritePacket relies on this for its default position of 1.
Layout ReadLayout(XMPFileIO::File& inFile)
{
    Layout layout;
    layout.mFileSize = inFile.Size();
    if (ReadString(inFile, 0, kSignature.size()) != kSignature)
        RaiseDamaged("not a PNG file");
    std::uint64_t offset = kSignature.size();
    for (;;)
    {
        if (layout.mChunks.size() >= kMaxChunks)
            RaiseDamaged("too many PNG chunks");
        const auto header = ReadRecord<ChunkHeaderRecord>(inFile, offset);
        Chunk chunk{.mOffset = offset, .mLength = BE32(header.mLength), .mType = BE32(header.mType)};
        if (chunk.mLength > kMaxChunkLength)
            RaiseDamaged("a PNG chunk is longer than the format allows");
        if (chunk.End() > layout.mFileSize)
            RaiseDamaged("a PNG chunk runs past the end of the file");
        if (layout.mChunks.empty() && chunk.mType != kChunkHeaderType)
            RaiseDamaged("a PNG file does not begin with its header chunk");
        // Testing the length first keeps the read inside the chunk's data. The closing NUL is part
        // of the comparison, so a longer keyword with the same beginning does not match.
        if (chunk.mType == kChunkText && chunk.mLength >= kXMPKeyword.size())
            chunk.mIsXMP = ReadString(inFile, chunk.DataOffset(), kXMPKeyword.size()) == kXMPKeyword;
        layout.mChunks.push_back(chunk);
        if (chunk.mType == kChunkEnd)
            return layout;
        offset = chunk.End();
    }
}

/// The text of an XMP chunk; empty when it is compressed, which the handlers do not read.
std::optional<std::string> PacketOf(XMPFileIO::File& inFile, const Chunk& inChunk)
{
    const std::string data = ReadString(inFile, inChunk.DataOffset(), inChunk.mLength);
    const auto crc = ReadRecord<ChunkCRCRecord>(inFile, inChunk.DataOffset() + inChunk.mLength);
    std::string typeAndData;
    // The checksum covers the type and the data but not the length, so the type is turned back
    // into its four file bytes and put in front.
    AppendRecord(typeAndData, BE32Field(inChunk.mType));
    typeAndData.append(data);
    if (CRC32(typeAndData) != BE32(crc.mCRC))
        RaiseDamaged("the PNG XMP chunk does not match its checksum");

    std::size_t at = kXMPKeyword.size();
    // The size test has to come first: it guarantees that the flag and method bytes exist before
    // the flag is read.
    if (data.size() < at + 2 || data[at] == kCompressed)
        return std::nullopt;
    at += 2;
    // Both fields end in a NUL and may be empty. In a chunk from WritePacket they are bytes 20 and
    // 21, so the packet starts at 22 and runs to the end of the data.
    for (int field = 0; field < 2; ++field) // language, translated keyword
    {
        const std::size_t end = data.find('\0', at);
        if (end == std::string::npos)
            RaiseDamaged("the PNG XMP chunk is cut off");
        at = end + 1;
    }
    return data.substr(at);
}

class PNGHandler final : public FormatHandler
{
public:
    PNGHandler(XMPFileIO::File& inFile, std::string inPath) : mFile(inFile), mPath(std::move(inPath))
    {
        ReadLayout(mFile);
    }

    std::optional<std::string> ReadPacket() override
    {
        const Layout layout = ReadLayout(mFile);
        // A compressed chunk gives nullopt and the search moves on to the next one; a checksum
        // mismatch raises an error instead.
        for (const Chunk& chunk : layout.mChunks)
            if (chunk.mIsXMP)
                if (std::optional<std::string> packet = PacketOf(mFile, chunk))
                    return packet;
        return std::nullopt;
    }

    void WritePacket(std::string_view inPacket) override
    {
        const std::uint64_t dataLength = kXMPKeyword.size() + kUncompressedEmptyFields.size() + inPacket.size();
        // The fixed part is 18 + 4 = 22 bytes, so the largest packet is 2,147,483,625 bytes. The
        // limit also keeps the cast to 32 bits below exact.
        if (dataLength > kMaxChunkLength)
            throw XMP_Error(kXMPErr_NoRoomForPacket, "the packet does not fit a PNG chunk");
        const Layout layout = ReadLayout(mFile);

        std::string typeAndData;
        AppendRecord(typeAndData, BE32Field(kChunkText));
        typeAndData.append(kXMPKeyword);
        typeAndData.append(kUncompressedEmptyFields);
        typeAndData.append(inPacket);
        std::string chunk;
        AppendRecord(chunk, BE32Field(static_cast<std::uint32_t>(dataLength)));
        chunk.append(typeAndData);
        AppendRecord(chunk, ChunkCRCRecord{.mCRC = BE32Field(CRC32(typeAndData))});

        // The new chunk takes the place of the first old one, or follows the header chunk.
        std::size_t insertAt = 1;
        for (std::size_t index = 0; index < layout.mChunks.size(); ++index)
            if (layout.mChunks[index].mIsXMP)
            {
                insertAt = index;
                break;
            }

        std::vector<Piece> pieces;
        std::uint64_t cursor = 0;
        const auto copyUpTo = [&](std::uint64_t inEnd) {
            if (inEnd > cursor)
                pieces.push_back(Piece::FromSource(cursor, inEnd - cursor));
            cursor = inEnd;
        };
        for (std::size_t index = 0; index < layout.mChunks.size(); ++index)
        {
            const Chunk& current = layout.mChunks[index];
            if (index == insertAt)
            {
                copyUpTo(current.mOffset);
                pieces.push_back(Piece::Bytes(chunk));
            }
            // Marked chunks are all dropped, compressed ones too, so one XMP chunk remains. This
            // must follow the insertion: in the other order copyUpTo would set the cursor back to
            // the old chunk's start and the old chunk would be copied after all.
            if (current.mIsXMP)
            {
                copyUpTo(current.mOffset);
                cursor = current.End();
            }
        }
        // Also carries over bytes that follow IEND, which ReadLayout does not look at.
        copyUpTo(layout.mFileSize);
        ReplaceFile(mPath, &mFile, pieces);
    }

private:
    XMPFileIO::File& mFile;
    std::string mPath;
};
} // namespace

std::unique_ptr<FormatHandler> MakePNGHandler(XMPFileIO::File& inFile, const std::string& inPath)
{
    return std::make_unique<PNGHandler>(inFile, inPath);
}
} // namespace XMPFileHandlers
