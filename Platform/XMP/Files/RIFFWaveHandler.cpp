// XMP in RIFF wave files: a "_PMX" chunk. The broadcast extension chunk's time reference shows in the XMP as
// bext:timeReference; the chunk itself is never written.
//
// A write never moves the audio: the new chunk goes into a JUNK chunk that is large enough, or after the last
// chunk, outside the RIFF size until one small write of that size takes it in. Then the old packet chunks become
// JUNK, the last first. The first packet chunk is the current one, so at every point the old packet or the new one
// is current.
#include "XMP/Files/XMPFilesError.h"
#include "XMP/Files/XMPFormatHandler.h"
#include "XMP/XMPNamespaces.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace XMPFileHandlers
{
namespace
{
constexpr std::uint32_t kChunkRIFF = XMPFourCC("RIFF");
constexpr std::uint32_t kFormWave = XMPFourCC("WAVE");
constexpr std::uint32_t kChunkXMP = XMPFourCC("_PMX");
constexpr std::uint32_t kChunkJunk = XMPFourCC("JUNK");
constexpr std::uint32_t kChunkJunkLower = XMPFourCC("junk");
constexpr std::uint32_t kChunkPad = XMPFourCC("PAD ");
constexpr std::uint32_t kChunkBroadcast = XMPFourCC("bext");

struct RIFFHeaderRecord
{
    FieldBytes<4> mID;
    FieldBytes<4> mSize; // of everything after this field
    FieldBytes<4> mForm;
};
struct ChunkHeaderRecord
{
    FieldBytes<4> mID;
    FieldBytes<4> mSize; // of the body, without its pad byte
};
/// The start of a broadcast extension chunk, up to its time reference: a count of samples since midnight.
struct BroadcastExtensionRecord
{
    FieldBytes<256> mDescription;
    FieldBytes<32> mOriginator;
    FieldBytes<32> mOriginatorReference;
    FieldBytes<10> mOriginationDate;
    FieldBytes<8> mOriginationTime;
    FieldBytes<4> mTimeReferenceLow;
    FieldBytes<4> mTimeReferenceHigh;
};
static_assert(sizeof(RIFFHeaderRecord) == 12 && sizeof(ChunkHeaderRecord) == 8 &&
              sizeof(BroadcastExtensionRecord) == 346);

constexpr std::uint64_t kChunkHeader = sizeof(ChunkHeaderRecord);
constexpr std::uint64_t kRIFFHeader = sizeof(RIFFHeaderRecord);
constexpr std::uint64_t kMaxRIFFSize = 0xFFFFFFFFu;
constexpr std::size_t kMaxChunks = 1'000'000;
constexpr char kTimeReferenceProperty[] = "timeReference";

struct Chunk
{
    std::uint64_t mOffset = 0;
    std::uint32_t mType = 0;
    std::uint32_t mSize = 0; // of the body, without the pad byte

    std::uint64_t BodyOffset() const { return mOffset + kChunkHeader; }
    /// The whole chunk with its header and its pad byte.
    std::uint64_t Total() const { return kChunkHeader + mSize + (mSize & 1u); }
    bool IsJunk() const { return mType == kChunkJunk || mType == kChunkJunkLower || mType == kChunkPad; }
};

struct Layout
{
    std::uint64_t mFileSize = 0;
    std::uint64_t mRIFFEnd = 0;
    /// Where a reader looks for the chunk after the last one: the RIFF end, or before it by the few bytes of
    /// padding that are too short for a chunk header.
    std::uint64_t mChunksEnd = 0;
    std::vector<Chunk> mChunks;
};

std::uint64_t ChunkTotalFor(std::uint64_t inBodySize)
{
    return kChunkHeader + inBodySize + (inBodySize & 1u);
}

ChunkHeaderRecord ChunkHeader(std::uint32_t inType, std::uint32_t inSize)
{
    return ChunkHeaderRecord{.mID = BE32Field(inType), .mSize = LE32Field(inSize)};
}

Layout ReadLayout(XMPFileIO::File& inFile)
{
    Layout layout;
    layout.mFileSize = inFile.Size();
    const auto header = ReadRecord<RIFFHeaderRecord>(inFile, 0);
    if (BE32(header.mID) != kChunkRIFF || BE32(header.mForm) != kFormWave)
        RaiseDamaged("not a RIFF wave file");
    layout.mRIFFEnd = offsetof(RIFFHeaderRecord, mForm) + std::uint64_t{LE32(header.mSize)};
    if (layout.mRIFFEnd > layout.mFileSize)
        RaiseDamaged("the RIFF file is cut off");
    if (layout.mRIFFEnd < kRIFFHeader)
        RaiseDamaged("the RIFF size is smaller than its header");

    std::uint64_t offset = kRIFFHeader;
    // A few bytes too short for a chunk header at the end are padding, not a chunk.
    while (layout.mRIFFEnd - offset >= kChunkHeader)
    {
        if (layout.mChunks.size() >= kMaxChunks)
            RaiseDamaged("too many chunks");
        const auto chunkHeader = ReadRecord<ChunkHeaderRecord>(inFile, offset);
        const Chunk chunk{.mOffset = offset, .mType = BE32(chunkHeader.mID), .mSize = LE32(chunkHeader.mSize)};
        const std::uint64_t left = layout.mRIFFEnd - offset;
        if (kChunkHeader + chunk.mSize > left)
            RaiseDamaged("a chunk runs past the end of the RIFF file");
        layout.mChunks.push_back(chunk);
        // The last chunk's pad byte may be missing.
        offset += std::min(chunk.Total(), left);
    }
    layout.mChunksEnd = offset;
    return layout;
}

const Chunk* FirstOfType(const Layout& inLayout, std::uint32_t inType)
{
    const auto found = std::find_if(inLayout.mChunks.begin(), inLayout.mChunks.end(),
                                    [&](const Chunk& chunk) { return chunk.mType == inType; });
    return found == inLayout.mChunks.end() ? nullptr : &*found;
}

class RIFFWaveHandler final : public FormatHandler
{
public:
    explicit RIFFWaveHandler(XMPFileIO::File& inFile) : mFile(inFile) { ReadLayout(mFile); }

    std::optional<std::string> ReadPacket() override
    {
        const Layout layout = ReadLayout(mFile);
        const Chunk* chunk = FirstOfType(layout, kChunkXMP);
        if (!chunk)
            return std::nullopt;
        return ReadString(mFile, chunk->BodyOffset(), chunk->mSize);
    }

    std::vector<NativeProperty> NativeProperties() override
    {
        const Layout layout = ReadLayout(mFile);
        const Chunk* broadcast = FirstOfType(layout, kChunkBroadcast);
        if (!broadcast || broadcast->mSize < sizeof(BroadcastExtensionRecord))
            return {};
        const auto extension = ReadRecord<BroadcastExtensionRecord>(mFile, broadcast->BodyOffset());
        const std::uint64_t reference =
            (std::uint64_t{LE32(extension.mTimeReferenceHigh)} << 32) | LE32(extension.mTimeReferenceLow);
        return {{kXMP_NS_BWF, kTimeReferenceProperty, std::to_string(reference)}};
    }

    void WritePacket(std::string_view inPacket) override
    {
        const Layout layout = ReadLayout(mFile);
        if (inPacket.size() > kMaxRIFFSize - kChunkHeader)
            throw XMP_Error(kXMPErr_NoRoomForPacket, "the packet does not fit a RIFF chunk");
        const std::uint64_t total = ChunkTotalFor(inPacket.size());
        std::string chunk;
        AppendRecord(chunk, ChunkHeader(kChunkXMP, static_cast<std::uint32_t>(inPacket.size())));
        chunk.append(inPacket);
        if (inPacket.size() & 1u)
            chunk.push_back('\0');

        if (const Chunk* slot = SmallestJunkFor(layout, total))
            WriteIntoJunk(*slot, total, chunk);
        else
            Append(layout, total, chunk);

        RetireOldPacketChunks(layout);
        CutUnusedTail();
    }

private:
    static const Chunk* SmallestJunkFor(const Layout& inLayout, std::uint64_t inTotal)
    {
        const Chunk* best = nullptr;
        for (const Chunk& chunk : inLayout.mChunks)
        {
            const bool usable = chunk.IsJunk() && chunk.BodyOffset() + chunk.mSize <= inLayout.mRIFFEnd &&
                                (chunk.Total() == inTotal || chunk.Total() >= inTotal + kChunkHeader) &&
                                chunk.mOffset + chunk.Total() <= inLayout.mRIFFEnd;
            if (usable && (!best || chunk.mSize < best->mSize))
                best = &chunk;
        }
        return best;
    }

    void WriteIntoJunk(const Chunk& inSlot, std::uint64_t inTotal, const std::string& inChunk)
    {
        mFile.WriteAt(inSlot.BodyOffset(), AsBytes(std::string_view(inChunk).substr(kChunkHeader)));
        if (inSlot.Total() > inTotal)
            mFile.WriteAt(inSlot.mOffset + inTotal,
                          RecordBytes(ChunkHeader(
                              kChunkJunk, static_cast<std::uint32_t>(inSlot.Total() - inTotal - kChunkHeader))));
        mFile.Sync();
        mFile.WriteAt(inSlot.mOffset, AsBytes(std::string_view(inChunk).substr(0, kChunkHeader)));
        mFile.Sync();
    }

    void Append(const Layout& inLayout, std::uint64_t inTotal, const std::string& inChunk)
    {
        // The new chunk goes where a reader looks for the next one, over the padding that ends the RIFF file, so
        // that taking it into the RIFF size makes it a chunk and not the tail of a misread one.
        const std::uint64_t at = inLayout.mChunksEnd + (inLayout.mChunksEnd & 1u);
        const std::uint64_t newRIFFSize = at + inTotal - offsetof(RIFFHeaderRecord, mForm);
        if (newRIFFSize > kMaxRIFFSize)
            throw XMP_Error(kXMPErr_NoRoomForPacket, "a RIFF file holds at most 4 GiB");
        ClearTrailerAt(inLayout, inLayout.mRIFFEnd + (inLayout.mRIFFEnd & 1u));
        // Outside the RIFF size the new chunk is trailing data that readers pass over.
        mFile.WriteAt(at, AsBytes(inChunk));
        mFile.Sync();
        WriteRIFFSize(newRIFFSize);
    }

    /// Bytes after the RIFF file are not ours to overwrite: a tag of another program, or audio of a recorder that
    /// never updated the RIFF size. Only what a stopped write of ours leaves there may go: a packet chunk not yet
    /// taken into the RIFF size, or JUNK chunks already put out of it (the last one possibly cut off).
    void ClearTrailerAt(const Layout& inLayout, std::uint64_t inAt)
    {
        for (std::uint64_t offset = inAt; offset + kChunkHeader <= inLayout.mFileSize;)
        {
            const auto header = ReadRecord<ChunkHeaderRecord>(mFile, offset);
            const Chunk chunk{.mOffset = offset, .mType = BE32(header.mID), .mSize = LE32(header.mSize)};
            if (chunk.mType != kChunkXMP && !chunk.IsJunk())
                throw XMP_Error(kXMPErr_NoRoomForPacket,
                                "data of another program follows the RIFF file and no JUNK chunk can take the packet");
            offset += chunk.Total();
        }
        if (inAt >= inLayout.mFileSize)
            return;
        mFile.Truncate(inAt);
        mFile.Sync();
    }

    void WriteRIFFSize(std::uint64_t inSize)
    {
        mFile.WriteAt(offsetof(RIFFHeaderRecord, mSize), RecordBytes(LE32Field(static_cast<std::uint32_t>(inSize))));
        mFile.Sync();
    }

    void RetireOldPacketChunks(const Layout& inOld)
    {
        std::vector<const Chunk*> retired;
        for (const Chunk& chunk : inOld.mChunks)
            if (chunk.mType == kChunkXMP)
                retired.push_back(&chunk);
        if (retired.empty())
            return;
        std::sort(retired.begin(), retired.end(),
                  [](const Chunk* a, const Chunk* b) { return a->mOffset > b->mOffset; });
        const FieldBytes<4> junk = BE32Field(kChunkJunk);
        for (const Chunk* chunk : retired)
            mFile.WriteAt(chunk->mOffset + offsetof(ChunkHeaderRecord, mID), RecordBytes(junk));
        mFile.Sync();
    }

    /// JUNK chunks at the very end of the file go: first out of the RIFF size, then off the file.
    void CutUnusedTail()
    {
        const Layout layout = ReadLayout(mFile);
        if (layout.mRIFFEnd != layout.mFileSize)
            return; // data of someone else's follows the RIFF file
        std::uint64_t keep = layout.mRIFFEnd;
        for (auto chunk = layout.mChunks.rbegin(); chunk != layout.mChunks.rend() && chunk->mType == kChunkJunk;
             ++chunk)
            keep = chunk->mOffset;
        if (keep == layout.mRIFFEnd || keep <= kRIFFHeader)
            return;
        WriteRIFFSize(keep - offsetof(RIFFHeaderRecord, mForm));
        mFile.Truncate(keep);
        mFile.Sync();
    }

    XMPFileIO::File& mFile;
};
} // namespace

std::unique_ptr<FormatHandler> MakeRIFFWaveHandler(XMPFileIO::File& inFile)
{
    return std::make_unique<RIFFWaveHandler>(inFile);
}
} // namespace XMPFileHandlers
