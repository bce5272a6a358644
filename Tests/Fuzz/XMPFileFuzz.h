#pragma once
// The harness of a file handler: the input is a media file of one format. Reading its packet either works or raises
// XMP_Error. A small packet is then written into it; afterwards the file reads back the new packet when the write
// went through, and its old packet, unchanged, when the write raised.
#include "FuzzSupport.h"
#include "XMP/Files/XMPFiles.h"
#include "XMP/XMPNamespaces.h"

#include <optional>
#include <string>

namespace FuzzSupport
{
/// What a file holds: its packet as stored, or nothing when it has none; empty when the file could not be read.
inline std::optional<std::optional<std::string>> ReadStoredPacket(const std::string& inPath, XMP_FileFormat inFormat)
{
    try
    {
        SXMPFiles file;
        if (!file.OpenFile(inPath, inFormat, kXMPFiles_OpenForRead | kXMPFiles_OpenOnlyXMP))
            return std::nullopt;
        std::string packet;
        if (!file.GetXMP(nullptr, &packet))
            return std::optional<std::string>();
        return std::optional<std::string>(packet);
    }
    catch (const XMP_Error&)
    {
        return std::nullopt;
    }
}

/// The packet with what the format keeps beside it, as an application reads a file.
inline void ReadXMP(const std::string& inPath, XMP_FileFormat inFormat)
{
    try
    {
        SXMPFiles file;
        SXMPMeta meta;
        if (file.OpenFile(inPath, inFormat, kXMPFiles_OpenForRead))
            file.GetXMP(&meta);
    }
    catch (const XMP_Error&)
    {
    }
}

/// False when the write raised.
inline bool WriteSmallPacket(const std::string& inPath, XMP_FileFormat inFormat, std::string_view inTool)
{
    try
    {
        SXMPMeta meta;
        meta.SetProperty(kXMP_NS_XMP, "CreatorTool", inTool);
        SXMPFiles file;
        if (!file.OpenFile(inPath, inFormat, kXMPFiles_OpenForUpdate))
            return false;
        file.PutXMP(meta);
        return true;
    }
    catch (const XMP_Error&)
    {
        return false;
    }
}

/// Runs one media file of the format through its handler; inMediaPath already holds the input's bytes.
inline void FuzzXMPFile(const std::string& inMediaPath, XMP_FileFormat inFormat)
{
    ReadXMP(inMediaPath, inFormat);
    const std::optional<std::optional<std::string>> before = ReadStoredPacket(inMediaPath, inFormat);

    constexpr std::string_view kTool = "fuzzed writer";
    const bool written = WriteSmallPacket(inMediaPath, inFormat, kTool);
    const std::optional<std::optional<std::string>> after = ReadStoredPacket(inMediaPath, inFormat);
    if (written)
    {
        FUZZ_CHECK(after && *after);
        SXMPMeta meta;
        std::string tool;
        meta.ParseFromBuffer((*after)->data(), (*after)->size());
        FUZZ_CHECK(meta.GetProperty(kXMP_NS_XMP, "CreatorTool", &tool, nullptr) && tool == kTool);
    }
    else if (before && after != before)
    {
        const auto describe = [](const std::optional<std::optional<std::string>>& inRead) {
            return !inRead ? std::string("(unreadable)") : !*inRead ? std::string("(no packet)") : **inRead;
        };
        std::fprintf(stderr, "a failed write changed the packet from\n%s\nto\n%s\n", describe(before).c_str(),
                     describe(after).c_str());
        FUZZ_CHECK(after == before);
    }
}

/// The input as a media file with the extension, run through the format's handler.
inline int FuzzMediaFile(const std::uint8_t* inData, std::size_t inSize, const char* inExtension,
                         XMP_FileFormat inFormat)
{
    const std::string path = (ScratchFolder() / (std::string("media") + inExtension)).string();
    WriteFile(path, {inData, inSize});
    FuzzXMPFile(path, inFormat);
    return 0;
}
} // namespace FuzzSupport
