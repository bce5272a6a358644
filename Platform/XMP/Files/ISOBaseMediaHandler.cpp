// XMP in files of the ISO base media family (MPEG-4, QuickTime movies, MPEG-4 audio).
//
// The packet lives in a top-level "uuid" box with the XMP UUID, which both kinds of movie readers know; a packet
// that another program left in moov/udta/XMP_ is read when there is no such box. A write never moves or resizes a
// box that holds media: the new box goes into a top-level free box that is large enough, or after the last box.
//
// Order of a write, so that a stop at any point leaves the old packet or the new one current:
//   1. the new box's body is written where nothing is (a free box's inside, or past the end), and flushed;
//   2. one small header write makes it a box, and is flushed;
//   3. the old packet boxes become free boxes, the last in the file first, and are flushed;
//   4. free boxes at the end of the file are cut off.
// The first XMP box in the file is the current one: before step 3 ends that is the old one or the new one.
#include "XMP/Files/XMPFilesError.h"
#include "XMP/Files/XMPFormatHandler.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace XMPFileHandlers
{
namespace
{
constexpr std::array<unsigned char, 16> kXMPUUID = {0xBE, 0x7A, 0xCF, 0xCB, 0x97, 0xA9, 0x42, 0xE8,
                                                    0x9C, 0x71, 0x99, 0x94, 0x91, 0xE3, 0xAF, 0xAC};
constexpr std::uint32_t kBoxUUID = XMPFourCC("uuid");
constexpr std::uint32_t kBoxFree = XMPFourCC("free");
constexpr std::uint32_t kBoxSkip = XMPFourCC("skip");
constexpr std::uint32_t kBoxMovie = XMPFourCC("moov");
constexpr std::uint32_t kBoxUserData = XMPFourCC("udta");
constexpr std::uint32_t kBoxMovieXMP = XMPFourCC("XMP_");
/// The type of the zero header that an interrupted append leaves before its body.
constexpr std::uint32_t kBoxNone = 0;

struct BoxHeaderRecord
{
    FieldBytes<4> mSize;
    FieldBytes<4> mType;
};
struct LargeSizeRecord
{
    FieldBytes<8> mLargeSize;
};
struct UserTypeRecord
{
    FieldBytes<16> mUserType;
};
static_assert(sizeof(BoxHeaderRecord) == 8 && sizeof(LargeSizeRecord) == 8 && sizeof(UserTypeRecord) == 16);

constexpr std::uint64_t kSmallHeader = sizeof(BoxHeaderRecord);
constexpr std::uint64_t kLargeHeader = kSmallHeader + sizeof(LargeSizeRecord);
constexpr std::uint64_t kUUIDBoxHeader = kSmallHeader + sizeof(UserTypeRecord);
/// A 32-bit size of 1 says that a 64-bit size follows; 0 says that the box runs to the end of its container.
constexpr std::uint32_t kSizeIsLarge = 1;
constexpr std::uint32_t kSizeRunsToEnd = 0;
/// Far more boxes on one level than any real file has: a bound on the work that a hostile file can cause.
constexpr std::size_t kMaxBoxesPerLevel = 1'000'000;

struct Box
{
    std::uint64_t mOffset = 0;
    std::uint64_t mSize = 0;
    std::uint64_t mHeaderSize = 0;
    std::uint32_t mType = 0;
    bool mRunsToEnd = false;
    bool mIsXMP = false; // a uuid box with the XMP UUID, or an XMP_ box

    std::uint64_t End() const { return mOffset + mSize; }
    std::uint64_t BodyOffset() const { return mOffset + mHeaderSize; }
    bool IsUnused() const { return mType == kBoxFree || mType == kBoxSkip || mType == kBoxNone; }
};

struct Layout
{
    std::uint64_t mFileSize = 0;
    std::vector<Box> mTop;
    std::optional<Box> mMovieXMP; // moov/udta/XMP_
};

/// The boxes between inBegin and inEnd. Inside a container a few bytes too short for a header end the list (old
/// movies close user data with a zero word); at the top level they mean that the file was cut off.
std::vector<Box> ReadBoxes(XMPFileIO::File& inFile, std::uint64_t inBegin, std::uint64_t inEnd, bool inTopLevel)
{
    std::vector<Box> boxes;
    std::uint64_t offset = inBegin;
    while (offset < inEnd)
    {
        if (boxes.size() >= kMaxBoxesPerLevel)
            RaiseDamaged("too many boxes");
        const std::uint64_t left = inEnd - offset;
        if (left < kSmallHeader)
        {
            if (inTopLevel)
                RaiseDamaged("a box header is cut off");
            break;
        }
        const auto header = ReadRecord<BoxHeaderRecord>(inFile, offset);
        Box box{.mOffset = offset, .mHeaderSize = kSmallHeader, .mType = BE32(header.mType)};
        const std::uint32_t size32 = BE32(header.mSize);
        if (size32 == kSizeIsLarge)
        {
            if (left < kLargeHeader)
                RaiseDamaged("a 64-bit box size is cut off");
            box.mSize = BE64(ReadRecord<LargeSizeRecord>(inFile, offset + kSmallHeader).mLargeSize);
            box.mHeaderSize = kLargeHeader;
        }
        else if (size32 == kSizeRunsToEnd)
        {
            box.mSize = left;
            box.mRunsToEnd = true;
        }
        else
            box.mSize = size32;
        if (box.mSize < box.mHeaderSize)
            RaiseDamaged("a box is smaller than its header");
        if (box.mSize > left)
            RaiseDamaged("a box runs past the end of its container");
        if (box.mType == kBoxUUID)
        {
            if (box.mSize < box.mHeaderSize + sizeof(UserTypeRecord))
                RaiseDamaged("a uuid box is cut off");
            const auto userType = ReadRecord<UserTypeRecord>(inFile, offset + box.mHeaderSize);
            box.mIsXMP =
                std::equal(kXMPUUID.begin(), kXMPUUID.end(), userType.mUserType.begin(),
                           [](unsigned char a, std::byte b) { return a == std::to_integer<unsigned char>(b); });
            if (box.mIsXMP)
                box.mHeaderSize += sizeof(UserTypeRecord);
        }
        boxes.push_back(box);
        offset += box.mSize;
    }
    return boxes;
}

const Box* FirstOfType(const std::vector<Box>& inBoxes, std::uint32_t inType)
{
    const auto found =
        std::find_if(inBoxes.begin(), inBoxes.end(), [&](const Box& box) { return box.mType == inType; });
    return found == inBoxes.end() ? nullptr : &*found;
}

Layout ReadLayout(XMPFileIO::File& inFile)
{
    Layout layout;
    layout.mFileSize = inFile.Size();
    layout.mTop = ReadBoxes(inFile, 0, layout.mFileSize, true);
    if (layout.mTop.empty())
        RaiseDamaged("the file holds no boxes");
    // Only the first movie box counts, and its first user data: the same as players take.
    if (const Box* movie = FirstOfType(layout.mTop, kBoxMovie))
    {
        const std::vector<Box> movieChildren = ReadBoxes(inFile, movie->BodyOffset(), movie->End(), false);
        if (const Box* userData = FirstOfType(movieChildren, kBoxUserData))
        {
            const std::vector<Box> userChildren = ReadBoxes(inFile, userData->BodyOffset(), userData->End(), false);
            if (const Box* xmp = FirstOfType(userChildren, kBoxMovieXMP))
            {
                layout.mMovieXMP = *xmp;
                layout.mMovieXMP->mIsXMP = true;
            }
        }
    }
    return layout;
}

const Box* CurrentPacketBox(const Layout& inLayout)
{
    const auto found =
        std::find_if(inLayout.mTop.begin(), inLayout.mTop.end(), [](const Box& box) { return box.mIsXMP; });
    if (found != inLayout.mTop.end())
        return &*found;
    return inLayout.mMovieXMP ? &*inLayout.mMovieXMP : nullptr;
}

BoxHeaderRecord BoxHeader(std::uint64_t inSize, std::uint32_t inType)
{
    return BoxHeaderRecord{.mSize = BE32Field(static_cast<std::uint32_t>(inSize)), .mType = BE32Field(inType)};
}

class ISOBaseMediaHandler final : public FormatHandler
{
public:
    explicit ISOBaseMediaHandler(XMPFileIO::File& inFile) : mFile(inFile) { ReadLayout(mFile); }

    std::optional<std::string> ReadPacket() override
    {
        const Layout layout = ReadLayout(mFile);
        const Box* box = CurrentPacketBox(layout);
        if (!box)
            return std::nullopt;
        return ReadString(mFile, box->BodyOffset(), box->End() - box->BodyOffset());
    }

    void WritePacket(std::string_view inPacket) override
    {
        Layout layout = ReadLayout(mFile);
        const std::uint64_t newSize = kUUIDBoxHeader + inPacket.size();
        if (newSize > 0xFFFFFFFFu)
            throw XMP_Error(kXMPErr_NoRoomForPacket, "the packet does not fit a box");

        std::string body(reinterpret_cast<const char*>(kXMPUUID.data()), kXMPUUID.size());
        body.append(inPacket);

        if (const Box* slot = SmallestFreeBoxFor(layout, newSize))
            WriteIntoFreeBox(*slot, newSize, body);
        else
            Append(layout, newSize, body);

        RetireOldPacketBoxes(layout);
        CutUnusedTail();
    }

private:
    static const Box* SmallestFreeBoxFor(const Layout& inLayout, std::uint64_t inSize)
    {
        const Box* best = nullptr;
        for (const Box& box : inLayout.mTop)
        {
            const bool usable = (box.mType == kBoxFree || box.mType == kBoxSkip) && !box.mRunsToEnd &&
                                box.mHeaderSize == kSmallHeader &&
                                (box.mSize == inSize || box.mSize >= inSize + kSmallHeader);
            if (usable && (!best || box.mSize < best->mSize))
                best = &box;
        }
        return best;
    }

    void WriteIntoFreeBox(const Box& inSlot, std::uint64_t inSize, const std::string& inBody)
    {
        mFile.WriteAt(inSlot.mOffset + kSmallHeader, AsBytes(inBody));
        if (inSlot.mSize > inSize)
            mFile.WriteAt(inSlot.mOffset + inSize, RecordBytes(BoxHeader(inSlot.mSize - inSize, kBoxFree)));
        mFile.Sync();
        mFile.WriteAt(inSlot.mOffset, RecordBytes(BoxHeader(inSize, kBoxUUID)));
        mFile.Sync();
    }

    void Append(Layout& ioLayout, std::uint64_t inSize, const std::string& inBody)
    {
        std::uint64_t end = ioLayout.mFileSize;
        const Box& last = ioLayout.mTop.back();
        if (last.mRunsToEnd)
        {
            // Nothing can follow a box that runs to the end, unless that box is unused and can go.
            if (!last.IsUnused())
                throw XMP_Error(kXMPErr_NoRoomForPacket, "a box runs to the end of the file");
            mFile.Truncate(last.mOffset);
            mFile.Sync();
            end = last.mOffset;
            ioLayout.mTop.pop_back();
        }
        // Until the header is written, the zero bytes before the body read as an unused box to the end.
        mFile.WriteAt(end + kSmallHeader, AsBytes(inBody));
        mFile.Sync();
        mFile.WriteAt(end, RecordBytes(BoxHeader(inSize, kBoxUUID)));
        mFile.Sync();
    }

    void RetireOldPacketBoxes(const Layout& inOld)
    {
        std::vector<const Box*> retired;
        for (const Box& box : inOld.mTop)
            if (box.mIsXMP)
                retired.push_back(&box);
        std::sort(retired.begin(), retired.end(), [](const Box* a, const Box* b) { return a->mOffset > b->mOffset; });
        if (inOld.mMovieXMP)
            retired.push_back(&*inOld.mMovieXMP);
        if (retired.empty())
            return;
        const FieldBytes<4> freeType = BE32Field(kBoxFree);
        for (const Box* box : retired)
            mFile.WriteAt(box->mOffset + offsetof(BoxHeaderRecord, mType), RecordBytes(freeType));
        mFile.Sync();
    }

    /// Free boxes at the very end hold nothing and may go, so that repeated writes do not grow the file.
    void CutUnusedTail()
    {
        const Layout layout = ReadLayout(mFile);
        std::uint64_t keep = layout.mFileSize;
        for (auto box = layout.mTop.rbegin(); box != layout.mTop.rend() && box->mType == kBoxFree; ++box)
            keep = box->mOffset;
        if (keep == layout.mFileSize || keep == 0)
            return;
        mFile.Truncate(keep);
        mFile.Sync();
    }

    XMPFileIO::File& mFile;
};
} // namespace

std::unique_ptr<FormatHandler> MakeISOBaseMediaHandler(XMPFileIO::File& inFile)
{
    return std::make_unique<ISOBaseMediaHandler>(inFile);
}
} // namespace XMPFileHandlers
