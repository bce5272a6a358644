/*
 * Makes the media, runs the external tools and does the plain reads and writes that the
 * file-handler tests share. Each media kind is encoded by ffmpeg once and kept in a folder that
 * lives as long as the program; tests get copies, so they may change them freely. Decoded
 * checksums are remembered by file content. Both caches are guarded by one mutex. Packets are
 * made, read and written through the library's own classes, and a file that no handler takes
 * raises an exception.
 */
#include "XMPFilesTestSupport.h"

#include "XMP/XMPMeta.h"
#include "XMP/XMPNamespaces.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace XMPFilesTest
{
namespace fs = std::filesystem;

ScratchFolder::ScratchFolder()
{
    // mkdtemp replaces the X characters in place, so it needs this writable string and not a
    // constant; the name it chose is then read back from the same buffer.
    std::string pattern = (fs::temp_directory_path() / "xmpfiles-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("no scratch folder");
    mPath = pattern;
}

// Tests may take write permission from the folder, which would stop an ordinary user from emptying
// it, so the owner's rights are added first. The error_code forms keep a failed cleanup from
// throwing out of a destructor.
ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    fs::permissions(mPath, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(mPath, ignored);
}

// Collects the output until its end and then the exit code. mStatus stays -1 if the shell could
// not be started, and becomes -1 if it was ended by a signal, so comparing with 0 covers those
// cases too.
CommandResult RunCommand(const std::string& inCommand)
{
    CommandResult result;
    FILE* pipe = ::popen((inCommand + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 4096> buffer{};
    std::size_t count = 0;
    // Appends by count and not as a C string, so binary output with zero bytes arrives whole.
    while ((count = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.mOutput.append(buffer.data(), count);
    // pclose waits for the command, so it comes after the pipe is drained; closing early could
    // break a command that is still writing.
    const int status = ::pclose(pipe);
    result.mStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Asks the shell itself through its command -v, so the answer follows the same PATH that
// RunCommand will use.
bool HasTool(const std::string& inTool)
{
    return RunCommand("command -v " + inTool).mStatus == 0;
}

// Inside single quotes the shell treats only the closing quote specially. Each quote is therefore
// written as close, escaped quote, reopen: it's becomes 'it'\''s'.
std::string Quote(const std::string& inPath)
{
    std::string quoted = "'";
    for (const char c : inPath)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

const char* ExtensionOf(Media inMedia)
{
    switch (inMedia)
    {
    case Media::MP4:
        return "mp4";
    case Media::MOV:
        return "mov";
    case Media::M4A:
        return "m4a";
    case Media::WAV:
    case Media::BroadcastWAV:
        return "wav";
    case Media::JPEG:
        return "jpg";
    case Media::PNG:
        return "png";
    case Media::MKV:
        return "mkv";
    }
    return "";
}

namespace
{
// Answers null for the kinds that need picture and sound together; FixtureCommand then supplies
// the shared arguments for those three.
const char* FFmpegArgumentsOf(Media inMedia)
{
    switch (inMedia)
    {
    case Media::MP4:
    case Media::MOV:
    case Media::MKV:
        return nullptr; // built from kVideo and kAudio below
    case Media::M4A:
        return "-f lavfi -i sine=d=0.3:sample_rate=48000 -c:a aac";
    case Media::WAV:
        return "-f lavfi -i sine=d=0.3:sample_rate=48000 -c:a pcm_s16le";
    case Media::BroadcastWAV:
        return "-f lavfi -i sine=d=0.3:sample_rate=48000 -c:a pcm_s16le -write_bext 1 -metadata time_reference=48000";
    case Media::JPEG:
    case Media::PNG:
        return "-f lavfi -i testsrc=s=64x48 -frames:v 1";
    }
    return nullptr;
}

// ffmpeg picks the container from the extension of inPath, which is why MP4, MOV and MKV can share
// one set of arguments. -nostdin keeps it from reading the terminal and -y from asking before it
// overwrites.
std::string FixtureCommand(Media inMedia, const std::string& inPath)
{
    std::string arguments;
    if (const char* fixed = FFmpegArgumentsOf(inMedia))
        arguments = fixed;
    else
        arguments = "-f lavfi -i testsrc=d=0.3:s=64x48:r=10 -f lavfi -i sine=d=0.3:sample_rate=48000 -c:v mpeg4 "
                    "-c:a aac -shortest";
    return "ffmpeg -v error -nostdin -y " + arguments + " " + Quote(inPath);
}

std::mutex sFixturesMutex;
std::map<Media, std::string> sFixtures;        // guarded by sFixturesMutex
std::map<std::size_t, std::string> sChecksums; // file content hash -> checksum; guarded by sFixturesMutex

ScratchFolder& FixtureFolder()
{
    // Built at the first call and destroyed at program exit, which removes the fixtures with it.
    static ScratchFolder sFolder;
    return sFolder;
}
} // namespace

std::string MakeMedia(Media inMedia, const ScratchFolder& inFolder, const std::string& inName)
{
    if (!HasTool("ffmpeg"))
        return {};
    std::string fixture;
    {
        // Held while ffmpeg runs, so two threads cannot encode the same fixture at once. The copy
        // below happens outside the lock, since a finished fixture is not written again.
        const std::lock_guard lock(sFixturesMutex);
        auto found = sFixtures.find(inMedia);
        if (found == sFixtures.end())
        {
            // The number keeps WAV and BroadcastWAV apart, fixture3.wav and fixture4.wav, as both
            // have the extension wav.
            const std::string path = FixtureFolder().File("fixture" + std::to_string(static_cast<int>(inMedia)) + "." +
                                                          ExtensionOf(inMedia));
            // A failure is not stored, so the next call tries again.
            if (RunCommand(FixtureCommand(inMedia, path)).mStatus != 0)
                return {};
            found = sFixtures.emplace(inMedia, path).first;
        }
        fixture = found->second;
    }
    std::string target = inFolder.File(inName + "." + ExtensionOf(inMedia));
    fs::copy_file(fixture, target, fs::copy_options::overwrite_existing);
    return target;
}

std::string DecodedChecksum(const std::string& inPath)
{
    // Keyed by content because tests rewrite the same path again and again; a changed file gets a
    // new key and is decoded anew.
    const std::size_t key = std::hash<std::string>{}(ReadWholeFile(inPath));
    {
        const std::lock_guard lock(sFixturesMutex);
        if (const auto found = sChecksums.find(key); found != sChecksums.end())
            return found->second;
    }
    // Runs without the lock, so two threads may decode the same content at once; emplace then
    // keeps the first entry. -map 0 takes in all streams, where ffmpeg would by default pick one
    // of each type.
    const CommandResult result = RunCommand("ffmpeg -v error -nostdin -i " + Quote(inPath) + " -map 0 -f md5 -");
    std::string checksum = result.mStatus == 0 ? result.mOutput : "undecodable";
    const std::lock_guard lock(sFixturesMutex);
    sChecksums.emplace(key, checksum);
    return checksum;
}

// Tests call this again with the same text and expect an equal packet, so nothing that varies
// between calls, such as a date or an ID, may be added.
std::string MakePacket(const std::string& inText)
{
    SXMPMeta xmp;
    xmp.SetProperty(kXMP_NS_DC, "source", inText);
    std::string packet;
    xmp.SerializeToBuffer(&packet);
    return packet;
}

// Separates two outcomes: no handler for the file throws, while a file that opens but has no XMP
// answers nullopt.
std::optional<std::string> ReadPacket(const std::string& inPath)
{
    SXMPFiles file;
    if (!file.OpenFile(inPath, kXMP_UnknownFile, kXMPFiles_OpenForRead))
        throw std::runtime_error("no handler for " + inPath);
    std::string packet;
    if (!file.GetXMP(nullptr, &packet))
        return std::nullopt;
    return packet;
}

// XMP_Error from the open, such as the busy error, passes through to the caller. The file is
// closed on return, so it can be read back at once.
void WritePacket(const std::string& inPath, const std::string& inPacket)
{
    SXMPFiles file;
    if (!file.OpenFile(inPath, kXMP_UnknownFile, kXMPFiles_OpenForUpdate))
        throw std::runtime_error("no handler for " + inPath);
    file.PutXMP(std::string_view(inPacket));
    file.CloseFile();
}

// A file that cannot be opened reads as an empty string, so comparisons against expected content
// fail instead of throwing.
std::string ReadWholeFile(const std::string& inPath)
{
    std::ifstream stream(inPath, std::ios::binary);
    std::ostringstream content;
    content << stream.rdbuf();
    return content.str();
}

// Replaces any earlier content and writes by size, so zero bytes inside the content are kept.
void WriteWholeFile(const std::string& inPath, const std::string& inContent)
{
    std::ofstream stream(inPath, std::ios::binary | std::ios::trunc);
    stream.write(inContent.data(), static_cast<std::streamsize>(inContent.size()));
}
} // namespace XMPFilesTest
