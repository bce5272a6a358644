#pragma once
// Fixtures and judges of the file-handler tests: small media made by ffmpeg at test time, exiftool as an
// independent reader and writer, and decoded-media checksums.
#include "XMP/Files/XMPFiles.h"

#include <filesystem>
#include <optional>
#include <string>

namespace XMPFilesTest
{
/// A fresh folder that is removed with the object.
class ScratchFolder
{
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return mPath; }
    std::string File(const std::string& inName) const { return (mPath / inName).string(); }

private:
    std::filesystem::path mPath;
};

struct CommandResult
{
    int mStatus = -1;
    std::string mOutput; // standard output
};

/// Runs a shell command line; standard error is dropped.
CommandResult RunCommand(const std::string& inCommand);
bool HasTool(const std::string& inTool);
std::string Quote(const std::string& inPath);

/// The media kinds that the tests make. Each has one fixture file, built once per test program.
enum class Media
{
    MP4,
    MOV,
    M4A,
    WAV,
    BroadcastWAV, // with a bext chunk whose time reference is 48000
    JPEG,
    PNG,
    MKV, // a sidecar format
};

const char* ExtensionOf(Media inMedia);
/// Copies the fixture into inFolder as name.ext and answers its path; empty when ffmpeg is missing.
std::string MakeMedia(Media inMedia, const ScratchFolder& inFolder, const std::string& inName = "clip");

/// The checksum of the decoded media of all streams, by ffmpeg; the same file content is decoded once.
std::string DecodedChecksum(const std::string& inPath);

/// A packet whose dc:source is inText (its size follows the text's).
std::string MakePacket(const std::string& inText);
/// The packet the file holds by our own reader; empty when none.
std::optional<std::string> ReadPacket(const std::string& inPath);
/// Opens for update and puts the packet.
void WritePacket(const std::string& inPath, const std::string& inPacket);

std::string ReadWholeFile(const std::string& inPath);
void WriteWholeFile(const std::string& inPath, const std::string& inContent);
} // namespace XMPFilesTest
