#pragma once
// Format codes of the file handlers. A code is four characters read as a big-endian number; the codes are stored
// (in caches and registries) and never change.
#include <cstdint>

using XMP_FileFormat = std::uint32_t;

constexpr XMP_FileFormat XMPFourCC(const char (&inCode)[5])
{
    return (static_cast<XMP_FileFormat>(static_cast<unsigned char>(inCode[0])) << 24) |
           (static_cast<XMP_FileFormat>(static_cast<unsigned char>(inCode[1])) << 16) |
           (static_cast<XMP_FileFormat>(static_cast<unsigned char>(inCode[2])) << 8) |
           static_cast<XMP_FileFormat>(static_cast<unsigned char>(inCode[3]));
}

/// Four blanks: a file whose format the handlers do not know.
inline constexpr XMP_FileFormat kXMP_UnknownFile = XMPFourCC("    ");

// Formats that hold their XMP inside the file.
inline constexpr XMP_FileFormat kXMP_MPEG4File = XMPFourCC("MP4 ");
inline constexpr XMP_FileFormat kXMP_MOVFile = XMPFourCC("MOV ");
inline constexpr XMP_FileFormat kXMP_M4AFile = XMPFourCC("M4A ");
inline constexpr XMP_FileFormat kXMP_WAVFile = XMPFourCC("WAV ");
inline constexpr XMP_FileFormat kXMP_JPEGFile = XMPFourCC("JPEG");
inline constexpr XMP_FileFormat kXMP_PNGFile = XMPFourCC("PNG ");

// Formats whose XMP lives in a sidecar file beside them.
inline constexpr XMP_FileFormat kXMP_MXFFile = XMPFourCC("MXF ");
inline constexpr XMP_FileFormat kXMP_MKVFile = XMPFourCC("MKV ");
inline constexpr XMP_FileFormat kXMP_AVIFile = XMPFourCC("AVI ");
inline constexpr XMP_FileFormat kXMP_MPEGFile = XMPFourCC("MPEG");
inline constexpr XMP_FileFormat kXMP_MPEGTSFile = XMPFourCC("MPTS");
inline constexpr XMP_FileFormat kXMP_AIFFFile = XMPFourCC("AIFF");
inline constexpr XMP_FileFormat kXMP_MP3File = XMPFourCC("MP3 ");
inline constexpr XMP_FileFormat kXMP_FLACFile = XMPFourCC("FLAC");
inline constexpr XMP_FileFormat kXMP_OggFile = XMPFourCC("OGG ");
inline constexpr XMP_FileFormat kXMP_TIFFFile = XMPFourCC("TIFF");
