// Damaged and hostile files: every one gives kXMPErr_BadFileFormat, never a crash, a hang or a huge allocation,
// and a refused write leaves the file as it was. Packets that a format cannot hold are refused the same way.
#include "XMPFilesTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace XMPFilesTest;

namespace
{
// Builds MP4, RIFF, JPEG and PNG files out of byte strings, writes them to a scratch folder and
// opens them through SXMPFiles. The small builders compute the sizes of well-formed parts, while
// damaged parts are spelled out by hand with a false size. The table of damaged files runs through
// ReadError, first for reading and then for update, and the bytes are compared afterwards. The
// remaining tests set limits instead: nesting, packet size, missing room and media past 4 GiB,
// where sparse files stand for large ones.
std::string BE32(std::uint32_t inValue)
{
    return {static_cast<char>(inValue >> 24), static_cast<char>(inValue >> 16), static_cast<char>(inValue >> 8),
            static_cast<char>(inValue)};
}

// The high half goes first, which keeps all eight bytes in big-endian order.
std::string BE64(std::uint64_t inValue)
{
    return BE32(static_cast<std::uint32_t>(inValue >> 32)) + BE32(static_cast<std::uint32_t>(inValue));
}

// RIFF stores its sizes with the lowest byte first, unlike the boxes, JPEG segments and PNG chunks
// here.
std::string LE32(std::uint32_t inValue)
{
    return {static_cast<char>(inValue), static_cast<char>(inValue >> 8), static_cast<char>(inValue >> 16),
            static_cast<char>(inValue >> 24)};
}

// The size counts its own eight bytes of header as well, so an empty box says 8. inType has to be
// four characters, or the size is wrong.
std::string Box(const std::string& inType, const std::string& inBody)
{
    return BE32(static_cast<std::uint32_t>(8 + inBody.size())) + inType + inBody;
}

const std::string kXMPUUID("\xBE\x7A\xCF\xCB\x97\xA9\x42\xE8\x9C\x71\x99\x94\x91\xE3\xAF\xAC", 16);
// The number goes through BE32 because a zero byte inside a plain literal would end the string
// there.
const std::string kFileType = Box("ftyp", "isom" + BE32(0x200) + "isomiso2mp41");

// The size covers the body alone, neither the header nor the padding. A body of 3 bytes says 3 and
// takes 12 in the file: 8 of header, 3 of body and a zero that keeps the next chunk on an even
// offset.
std::string Chunk(const std::string& inType, const std::string& inBody)
{
    std::string chunk = inType + LE32(static_cast<std::uint32_t>(inBody.size())) + inBody;
    return inBody.size() % 2 ? chunk + '\0' : chunk;
}

// The size leaves out the first eight bytes but includes the four of "WAVE", so the whole file is
// eight bytes longer than it says.
std::string Wave(const std::string& inChunks)
{
    return "RIFF" + LE32(static_cast<std::uint32_t>(4 + inChunks.size())) + "WAVE" + inChunks;
}

// The length is given because the bytes contain zeros, at which the constructor would otherwise
// stop; the JPEG and PNG constants below do the same.
const std::string kFormat =
    Chunk("fmt ", std::string("\x01\x00\x01\x00\x80\xBB\x00\x00\x00\x77\x01\x00\x02\x00\x10\x00", 16));

const std::string kJPEGStart("\xFF\xD8", 2);
// A JPEG segment's length includes its own two bytes but not the marker: 0x10 is 16, and the
// string has 18.
const std::string kJFIF = std::string("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);
const std::string kScan = std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10) + "scan data" + "\xFF\xD9";

// The length counts the data only. inCRC is written as given and not computed from the type and
// data.
std::string PNGChunk(const std::string& inType, const std::string& inData, std::uint32_t inCRC = 0)
{
    return BE32(static_cast<std::uint32_t>(inData.size())) + inType + inData + BE32(inCRC);
}

const std::string kPNGSignature("\x89PNG\r\n\x1a\n", 8);
const std::string kHeader = PNGChunk("IHDR", std::string("\0\0\0\x40\0\0\0\x30\x08\x02\0\0\0", 13));
const std::string kEnd = PNGChunk("IEND", "");

// mName becomes part of the test's name, so it must be unique and made of letters and digits.
struct DamagedCase
{
    const char* mName;
    const char* mFileName;
    std::string mContent;
};

// An entry puts the damage after, or inside, parts that are otherwise well formed, so that the
// reader gets as far as the broken size or the missing part.
std::vector<DamagedCase> DamagedCases()
{
    const std::string xmpBody = kXMPUUID + "<x:xmpmeta/>";
    // Some sizes are wrong by their own rule. A box size of 1 announces a 64-bit size and so a
    // header of 16 bytes, which 8 cannot cover; a RIFF size of 2 does not reach over "WAVE"; a
    // JPEG length of 1 is less than its own two bytes. Others overrun what holds them: the udta
    // box claims 400 bytes inside a moov box of 32.
    return {
        {"BoxRunsPastTheEnd", "a.mp4", kFileType + BE32(0x7FFFFFFF) + "moov" + std::string(32, '\0')},
        {"BoxSmallerThanItsHeader", "a.mp4", kFileType + BE32(4) + "moov" + std::string(32, '\0')},
        {"AbsurdLargeSize", "a.mp4", kFileType + BE32(1) + "mdat" + BE64(0x8000000000000000ull) + "data"},
        {"LargeSizeSmallerThanHeader", "a.mp4", kFileType + BE32(1) + "mdat" + BE64(8)},
        {"BoxHeaderCutOff", "a.mp4", kFileType + std::string(3, '\0')},
        {"ChildRunsPastItsParent", "a.mov", Box("moov", BE32(400) + "udta" + std::string(16, '\0'))},
        {"UUIDBoxCutOff", "a.mp4", kFileType + BE32(12) + "uuid" + "\xBE\x7A\xCF\xCB"},
        {"TruncatedPacketBox", "a.mp4", kFileType + BE32(5000) + "uuid" + xmpBody},
        {"RIFFSizeBeyondTheFile", "a.wav", "RIFF" + LE32(100000) + "WAVE" + kFormat},
        {"ChunkBeyondTheRIFF", "a.wav", Wave(kFormat + "data" + LE32(0x7FFFFFF0) + "abcd")},
        {"RIFFSizeInsideItsHeader", "a.wav", "RIFF" + LE32(2) + "WAVE" + kFormat},
        {"JPEGSegmentBeyondTheFile", "a.jpg", kJPEGStart + kJFIF + "\xFF\xE1\xFF\xF0" + "short"},
        {"JPEGWithoutImageData", "a.jpg", kJPEGStart + kJFIF},
        {"JPEGLengthShorterThanItself", "a.jpg", kJPEGStart + std::string("\xFF\xE1\x00\x01", 4) + kScan},
        {"JPEGGarbageForAMarker", "a.jpg", kJPEGStart + kJFIF + "garbage" + kScan},
        {"PNGChunkTooLong", "a.png", kPNGSignature + kHeader + BE32(0x80000000) + "iTXt" + "text"},
        {"PNGChunkCutOff", "a.png", kPNGSignature + kHeader + BE32(100) + "IDAT" + "short"},
        {"PNGWithoutHeader", "a.png", kPNGSignature + kEnd},
        {"PNGWithoutEnd", "a.png", kPNGSignature + kHeader},
        {"PNGPacketWithABadChecksum", "a.png",
         kPNGSignature + kHeader + PNGChunk("iTXt", std::string("XML:com.adobe.xmp\0\0\0\0\0<x:xmpmeta/>", 30), 1234) +
             kEnd},
    };
}

class XMPFilesDamagedTest : public testing::TestWithParam<DamagedCase>
{
protected:
    // Fresh for each case, so files that share a name such as a.mp4 never meet.
    ScratchFolder mFolder;
};

/// The error of reading the file's XMP, or 0 when it reads.
XMP_Int32 ReadError(const std::string& inPath, XMP_OptionBits inFlags = kXMPFiles_OpenForRead)
{
    try
    {
        // Declared inside the try so that it is destroyed before this function returns, on an
        // error too; the caller then compares a file that is no longer open here.
        SXMPFiles file;
        if (!file.OpenFile(inPath, kXMP_UnknownFile, inFlags))
            return -1;
        std::string packet;
        file.GetXMP(nullptr, &packet);
        // Opened for update, the file must also withstand an attempt to write, in case opening and
        // reading let the damage through.
        if ((inFlags & kXMPFiles_OpenForUpdate) != 0)
            file.PutXMP(MakePacket("new"));
        return 0;
    }
    catch (const XMP_Error& error)
    {
        return error.GetID();
    }
}

TEST_P(XMPFilesDamagedTest, GivesTheBadFileFormatErrorAndStaysUnchanged)
{
    const std::string path = mFolder.File(GetParam().mFileName);
    WriteWholeFile(path, GetParam().mContent);
    // Reading comes first, while the file is certain to hold the damaged content; the update after
    // it is the one that could change it.
    EXPECT_EQ(ReadError(path), kXMPErr_BadFileFormat);
    EXPECT_EQ(ReadError(path, kXMPFiles_OpenForUpdate), kXMPErr_BadFileFormat);
    EXPECT_EQ(ReadWholeFile(path), GetParam().mContent);
}

INSTANTIATE_TEST_SUITE_P(Files, XMPFilesDamagedTest, testing::ValuesIn(DamagedCases()),
                         [](const testing::TestParamInfo<DamagedCase>& inInfo) { return inInfo.param.mName; });

TEST(XMPFilesHostileTest, DeeplyNestedBoxesAreNotFollowed)
{
    // Only moov/udta matters to the handler; ten thousand levels below it cost nothing.
    constexpr int kDepth = 10000;
    // Built from the inside out: each turn wraps the string in eight more bytes, giving 80,004
    // bytes before the moov box. The result must read as a file without a packet, not as a damaged
    // one.
    std::string nested = "leaf";
    for (int level = 0; level < kDepth; ++level)
        nested = Box("udta", nested);
    ScratchFolder folder;
    const std::string path = folder.File("nested.mov");
    WriteWholeFile(path, Box("moov", nested));
    EXPECT_EQ(ReadPacket(path), std::nullopt);
}

TEST(XMPFilesHostileTest, APacketBoxLargerThanAnyPacketIsRefusedWithoutReadingIt)
{
    ScratchFolder folder;
    const std::string path = folder.File("huge.mp4");
    constexpr std::uint32_t kClaimed = 0x7FFFFFF0; // about 2 GiB, held by a sparse file
    WriteWholeFile(path, kFileType + BE32(kClaimed) + "uuid" + kXMPUUID);
    // The file is stretched to exactly where the box claims to end. Otherwise the box would run
    // past the end and be refused for that, and the limit on packet size would go untested.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kFileType.size() + kClaimed)), 0);
    EXPECT_EQ(ReadError(path), kXMPErr_BadFileFormat);
}

/// A valid packet padded with blanks to exactly inSize bytes.
std::string PacketOfSize(std::size_t inSize)
{
    std::string packet = MakePacket("sized");
    // The trailer is cut off here and put back at the end, so that the blanks land in front of it,
    // where a packet's padding belongs.
    const std::size_t end = packet.rfind("<?xpacket end");
    const std::size_t trailerSize = packet.size() - end;
    std::string body = packet.substr(0, end);
    // Padding already there is dropped first, which lets the packet come out as small as its
    // content allows.
    while (!body.empty() && (body.back() == ' ' || body.back() == '\n'))
        body.pop_back();
    body += '\n';
    // The sizes are unsigned, so without this check the subtraction below would wrap to a huge
    // count of blanks.
    if (body.size() + trailerSize > inSize)
        throw std::runtime_error("packet too small to pad");
    body.append(inSize - body.size() - trailerSize, ' ');
    return body + packet.substr(end);
}

/// A write of a packet that the file has no room for is refused with kXMPErr_NoRoomForPacket and changes nothing.
void ExpectNoRoomFor(const std::string& inPath, const std::string& inPacket)
{
    const std::string before = ReadWholeFile(inPath);
    {
        // The inner block destroys the file object before the comparison, so anything written on
        // closing is seen as well.
        SXMPFiles file;
        // A failure here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(file.OpenFile(inPath, kXMP_UnknownFile, kXMPFiles_OpenForUpdate));
        try
        {
            file.PutXMP(std::string_view(inPacket));
            // Reached only when PutXMP returns normally; without it a write that was accepted
            // would raise no complaint of its own.
            ADD_FAILURE() << "a packet that the file has no room for was written";
        }
        catch (const XMP_Error& error)
        {
            EXPECT_EQ(error.GetID(), kXMPErr_NoRoomForPacket);
        }
    }
    EXPECT_EQ(ReadWholeFile(inPath), before);
}

TEST(XMPFilesLimitTest, AJPEGSegmentHoldsAtMost65533Bytes)
{
    constexpr std::size_t kSignatureSize = 29; // "http://ns.adobe.com/xap/1.0/" and its terminator
    // The 16-bit length reaches 65535 and counts its own two bytes, which leaves 65533; less the
    // 29 of the signature, a packet may have 65504.
    constexpr std::size_t kLargestPacket = 65533 - kSignatureSize;
    ScratchFolder folder;
    const std::string path = folder.File("still.jpg");
    WriteWholeFile(path, kJPEGStart + kJFIF + kScan);

    WritePacket(path, PacketOfSize(kLargestPacket));
    EXPECT_EQ(ReadPacket(path), PacketOfSize(kLargestPacket));

    // One byte more has to be refused while the largest packet is in the file, and that packet
    // must survive.
    ExpectNoRoomFor(path, PacketOfSize(kLargestPacket + 1));
}

TEST(XMPFilesLimitTest, NothingFollowsAMediaBoxThatRunsToTheEnd)
{
    ScratchFolder folder;
    const std::string path = folder.File("stream.mp4");
    // A box size of 0 means that the box runs to the end of the file, so a packet box appended
    // after it would become part of the media.
    const std::string content = kFileType + Box("moov", "") + BE32(0) + "mdat" + "media runs to the end";
    WriteWholeFile(path, content);
    ExpectNoRoomFor(path, MakePacket("no room"));
}

TEST(XMPFilesLimitTest, BytesAfterTheRIFFFileAreOverwrittenOnlyWhenTheyAreALeftPacket)
{
    // Audio of a recorder that never updated the RIFF size, or a tag of another program, follows the RIFF file.
    ScratchFolder folder;
    const std::string riff = Wave(kFormat + Chunk("data", std::string(64, '\x11')));
    const std::string path = folder.File("recording.wav");
    WriteWholeFile(path, riff + std::string(4000, '\x22'));
    ExpectNoRoomFor(path, MakePacket("over the audio"));
    // Here a well-formed chunk comes first and foreign bytes only after it, so looking at the
    // first chunk alone would not show that there is something to keep.
    WriteWholeFile(path, riff + Chunk("JUNK", std::string(16, '\0')) + "ID3 tag of another program");
    ExpectNoRoomFor(path, MakePacket("over the tag"));

    // A packet chunk that a stopped write left outside the RIFF size is ours: it makes room for the next one.
    WriteWholeFile(path, riff + Chunk("_PMX", MakePacket(std::string(3000, 'o'))));
    const std::string packet = MakePacket("after a stopped write");
    WritePacket(path, packet);
    EXPECT_EQ(ReadPacket(path), packet);
    const std::string written = ReadWholeFile(path);
    // The new packet is shorter than the one left behind, so this also shows that the file was cut
    // and no remainder of the old chunk follows.
    EXPECT_EQ(written.substr(riff.size()), Chunk("_PMX", packet));
    // Bytes 4 to 7 hold the RIFF size, which may change to take in the packet, so the comparison
    // starts at 8.
    EXPECT_EQ(written.substr(8, riff.size() - 8), riff.substr(8)) << "the audio moved";
}

TEST(XMPFilesLargeFileTest, WritesAfterMediaPastFourGibibytes)
{
    // A movie whose media box has a 64-bit size and ends past 4 GiB; the file is sparse, so it costs no disk.
    constexpr std::uint64_t kMediaSize = 5ull * 1024 * 1024 * 1024;
    ScratchFolder folder;
    const std::string path = folder.File("large.mp4");
    const std::string head =
        kFileType + Box("moov", Box("mvhd", std::string(100, '\0'))) + BE32(1) + "mdat" + BE64(kMediaSize);
    WriteWholeFile(path, head);
    // The moov box takes 116 bytes: 8 for its header, 8 for that of mvhd and 100 of content.
    // kMediaSize already includes the 16-byte header of the media box.
    const std::uint64_t mediaEnd = kFileType.size() + 116 + kMediaSize;
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(mediaEnd)), 0);

    // A first packet, a much larger one that outgrows its place, then a tiny one, all written to
    // the same file.
    for (const std::size_t size : {1000u, 30000u, 10u})
    {
        SCOPED_TRACE(size);
        const std::string packet = MakePacket(std::string(size, 'q'));
        WritePacket(path, packet);
        EXPECT_EQ(ReadPacket(path), packet);
        struct stat status
        {
        };
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        EXPECT_GT(static_cast<std::uint64_t>(status.st_size), mediaEnd) << "the packet follows the media";
        // Allows for two packet boxes, each with 8 bytes of header, 16 of identifier and 40000 of
        // content, so repeated writes may not keep adding to the file.
        EXPECT_LE(static_cast<std::uint64_t>(status.st_size), mediaEnd + std::uint64_t{2} * (24 + 40000));
    }
    std::ifstream stream(path, std::ios::binary);
    // Only the head is read back, since the file spans more than 5 GiB. It holds the moov box and
    // the media box's size, which must not change.
    std::string start(head.size(), '\0');
    stream.read(start.data(), static_cast<std::streamsize>(start.size()));
    EXPECT_EQ(start, head) << "the media box is where it was";
}
} // namespace
