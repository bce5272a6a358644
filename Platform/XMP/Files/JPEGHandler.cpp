// XMP in JPEG files: an APP1 segment that begins with the XMP signature, before the scan data. A write makes the
// whole file anew beside the old one and renames it over (JPEG files are small); the segments other than the packet
// are copied as they are.
#include "XMP/Files/XMPFilesError.h"
#include "XMP/Files/XMPFormatHandler.h"

#include <array>
#include <cstring>

namespace XMPFileHandlers
{
namespace
{
// Reads and replaces the XMP packet of a JPEG file. ReadLayout walks the marker segments up to the
// scan and marks the APP1 segments that carry the XMP signature; reading and writing both work
// from the Layout it returns. WritePacket builds one new segment and a list of pieces, source
// ranges around the new bytes, from which ReplaceFile makes the file. No layout is kept between
// calls, so each call parses the file again.
constexpr std::string_view kXMPSignature{"http://ns.adobe.com/xap/1.0/\0", 29};
constexpr std::uint8_t kMarkerPrefix = 0xFF;
constexpr std::uint8_t kStartOfImage = 0xD8;
constexpr std::uint8_t kEndOfImage = 0xD9;
constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kAPP0 = 0xE0;
constexpr std::uint8_t kAPP1 = 0xE1;
constexpr std::uint8_t kTemporary = 0x01;
constexpr std::uint8_t kRestartFirst = 0xD0;
constexpr std::uint8_t kRestartLast = 0xD7;
/// A segment's length field counts itself: 65,535 at most, so 65,533 bytes of body.
constexpr std::uint64_t kMaxSegmentLength = 0xFFFF;
constexpr std::uint64_t kLengthFieldSize = 2;
// 65,535 - 2 - 29 = 65,504 bytes, what is left for the packet once the length field and the
// signature are counted.
constexpr std::uint64_t kMaxPacket = kMaxSegmentLength - kLengthFieldSize - kXMPSignature.size();
constexpr std::size_t kMaxSegments = 100'000;

struct MarkerRecord
{
    std::byte mPrefix;
    std::byte mMarker;
};
struct SegmentHeaderRecord
{
    std::byte mPrefix;
    std::byte mMarker;
    FieldBytes<2> mLength; // counts itself and the body
};
static_assert(sizeof(MarkerRecord) == 2 && sizeof(SegmentHeaderRecord) == 4);

struct Segment
{
    std::uint64_t mOffset = 0; // of the marker
    std::uint8_t mMarker = 0;
    std::uint64_t mBodySize = 0;
    bool mIsXMP = false;

    std::uint64_t BodyOffset() const { return mOffset + sizeof(SegmentHeaderRecord); }
    // One past the last byte of the body. With a length field of 16 at offset 20, the body is 14
    // bytes from 24 and the end is 38.
    std::uint64_t End() const { return BodyOffset() + mBodySize; }
};

struct Layout
{
    std::uint64_t mFileSize = 0;
    std::vector<Segment> mSegments; // the marker segments before the scan
    std::uint64_t mScanOffset = 0;  // where the scan (or the end of the image) begins; copied as it is
};

bool IsStandalone(std::uint8_t inMarker)
{
    return inMarker == kTemporary || (inMarker >= kRestartFirst && inMarker <= kRestartLast);
}

Layout ReadLayout(XMPFileIO::File& inFile)
{
    Layout layout;
    layout.mFileSize = inFile.Size();
    const auto start = ReadRecord<MarkerRecord>(inFile, 0);
    if (std::to_integer<std::uint8_t>(start.mPrefix) != kMarkerPrefix ||
        std::to_integer<std::uint8_t>(start.mMarker) != kStartOfImage)
        RaiseDamaged("not a JPEG file");

    std::uint64_t offset = sizeof(MarkerRecord);
    // Counts passes, not segments: fill bytes and standalone markers use up the limit too, which
    // bounds the work on a long run of them.
    for (std::size_t count = 0;; ++count)
    {
        if (count >= kMaxSegments)
            RaiseDamaged("too many JPEG segments");
        if (offset + sizeof(MarkerRecord) > layout.mFileSize)
            RaiseDamaged("the JPEG file ends before its image data");
        const auto at = ReadRecord<MarkerRecord>(inFile, offset);
        if (std::to_integer<std::uint8_t>(at.mPrefix) != kMarkerPrefix)
            RaiseDamaged("a JPEG segment does not begin with a marker");
        const std::uint8_t marker = std::to_integer<std::uint8_t>(at.mMarker);
        // Moving on by one byte makes the second 0xFF the prefix of the next try: in FF FF E1 the
        // marker is E1 and its segment starts at the second FF.
        if (marker == kMarkerPrefix)
        {
            ++offset; // a fill byte
            continue;
        }
        if (marker == kStartOfScan || marker == kEndOfImage)
        {
            layout.mScanOffset = offset;
            return layout;
        }
        if (IsStandalone(marker))
        {
            offset += sizeof(MarkerRecord);
            continue;
        }
        if (offset + sizeof(SegmentHeaderRecord) > layout.mFileSize)
            RaiseDamaged("a JPEG segment header is cut off");
        const std::uint16_t length = BE16(ReadRecord<SegmentHeaderRecord>(inFile, offset).mLength);
        // Subtracting 2 from a smaller length would wrap the unsigned body size below to a huge
        // value.
        if (length < kLengthFieldSize)
            RaiseDamaged("a JPEG segment is shorter than its length field");
        Segment segment{.mOffset = offset, .mMarker = marker, .mBodySize = length - kLengthFieldSize};
        if (segment.End() > layout.mFileSize)
            RaiseDamaged("a JPEG segment runs past the end of the file");
        // Other data, such as Exif, also uses APP1, so the marker alone does not decide. The size
        // test comes first and keeps the signature read within the body.
        if (marker == kAPP1 && segment.mBodySize >= kXMPSignature.size())
            segment.mIsXMP = ReadString(inFile, segment.BodyOffset(), kXMPSignature.size()) == kXMPSignature;
        layout.mSegments.push_back(segment);
        offset = segment.End();
    }
}

class JPEGHandler final : public FormatHandler
{
public:
    // The layout is dropped; the call is made for its checks, so a damaged file fails here and not
    // at the first read. inFile is held by reference and must outlive the handler.
    JPEGHandler(XMPFileIO::File& inFile, std::string inPath) : mFile(inFile), mPath(std::move(inPath))
    {
        ReadLayout(mFile);
    }

    std::optional<std::string> ReadPacket() override
    {
        const Layout layout = ReadLayout(mFile);
        for (const Segment& segment : layout.mSegments)
            if (segment.mIsXMP)
                return ReadString(mFile, segment.BodyOffset() + kXMPSignature.size(),
                                  segment.mBodySize - kXMPSignature.size());
        return std::nullopt;
    }

    void WritePacket(std::string_view inPacket) override
    {
        // Checked before the length is narrowed to 16 bits: at the limit 2 + 29 + 65,504 is
        // 65,535, and one byte more would wrap to 0.
        if (inPacket.size() > kMaxPacket)
            throw XMP_Error(kXMPErr_NoRoomForPacket, "a JPEG segment holds at most 65,533 bytes");
        const Layout layout = ReadLayout(mFile);

        std::string segment;
        AppendRecord(segment, SegmentHeaderRecord{.mPrefix = std::byte{kMarkerPrefix},
                                                  .mMarker = std::byte{kAPP1},
                                                  .mLength = BE16Field(static_cast<std::uint16_t>(
                                                      kLengthFieldSize + kXMPSignature.size() + inPacket.size()))});
        segment.append(kXMPSignature);
        segment.append(inPacket);

        // The new segment takes the place of the old one, or follows the leading JFIF and Exif segments.
        std::size_t insertAt = 0;
        while (insertAt < layout.mSegments.size() && !layout.mSegments[insertAt].mIsXMP &&
               (layout.mSegments[insertAt].mMarker == kAPP0 || layout.mSegments[insertAt].mMarker == kAPP1))
            ++insertAt;
        // An old XMP segment may sit behind one that stopped the loop above, so the whole list is
        // searched and the first match overrides the position.
        for (std::size_t index = 0; index < layout.mSegments.size(); ++index)
            if (layout.mSegments[index].mIsXMP)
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
        // Runs one pass beyond the last segment, because insertAt equals the segment count when
        // the list is empty or holds just APP0 and APP1 without XMP; the new segment then goes
        // right before the scan.
        for (std::size_t index = 0; index <= layout.mSegments.size(); ++index)
        {
            const std::uint64_t here =
                index < layout.mSegments.size() ? layout.mSegments[index].mOffset : layout.mScanOffset;
            if (index == insertAt)
            {
                copyUpTo(here);
                pieces.push_back(Piece::Bytes(segment));
            }
            // Every marked segment is left out, not just the one replaced. With a single old
            // segment from 20 to 124, the pieces are bytes 0 to 20, the new segment, and the rest
            // from 124.
            if (index < layout.mSegments.size() && layout.mSegments[index].mIsXMP)
            {
                copyUpTo(here);
                cursor = layout.mSegments[index].End();
            }
        }
        copyUpTo(layout.mFileSize);
        ReplaceFile(mPath, &mFile, pieces);
    }

private:
    XMPFileIO::File& mFile;
    std::string mPath;
};
} // namespace

std::unique_ptr<FormatHandler> MakeJPEGHandler(XMPFileIO::File& inFile, const std::string& inPath)
{
    return std::make_unique<JPEGHandler>(inFile, inPath);
}
} // namespace XMPFileHandlers
