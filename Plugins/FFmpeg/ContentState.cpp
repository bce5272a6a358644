/*
 * Takes one stat of a path, packs the result into a fixed record, hashes that record with MD5 and
 * prints the digest as Guid text. The output is written last, after the checks that can fail.
 */
#include "ContentState.h"

#include "FileErrors.h"

extern "C" {
#include <libavutil/md5.h>
}

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace FFmpegImporter
{
namespace
{
/// What the state is made of, laid out once so that the same file gives the same bytes on every run.
struct FileIdentity
{
    // Exactly filled by the 15 letters of the tag and its terminator; with five 8-byte fields
    // after it the record has no padding, so every hashed byte is set.
    char mKind[16];
    std::uint64_t mDevice;
    std::uint64_t mInode;
    std::int64_t mSize;
    std::int64_t mModifiedSeconds;
    std::int64_t mModifiedNanoseconds;
};

/// Formats 16 bytes as XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX.
void FormatGuidText(const std::array<std::uint8_t, 16>& inBytes, CfPluginID& outText)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::size_t out = 0;
    for (std::size_t index = 0; index < inBytes.size(); ++index)
    {
        // Dashes go before bytes 4, 6, 8 and 10; with 32 digits and the terminator the text takes
        // 37 characters.
        if (index == 4 || index == 6 || index == 8 || index == 10)
            outText[out++] = '-';
        outText[out++] = kDigits[inBytes[index] >> 4];
        outText[out++] = kDigits[inBytes[index] & 0x0F];
    }
    outText[out] = '\0';
}
} // namespace

std::int32_t QueryContentState(const std::string& inPath, CfPluginID& outContentState)
{
    struct stat status = {};
    if (stat(inPath.c_str(), &status) != 0)
        return ErrorOfSystemError(errno);
    // stat follows symbolic links, so a link to a regular file passes while a directory is
    // refused.
    if (!S_ISREG(status.st_mode))
        return kImpErrFileReadFailed;

    FileIdentity identity = {};
    std::memcpy(identity.mKind, "FFmpegFileState", sizeof "FFmpegFileState");
    identity.mDevice = status.st_dev;
    identity.mInode = status.st_ino;
    identity.mSize = status.st_size;
    identity.mModifiedSeconds = status.st_mtim.tv_sec;
    identity.mModifiedNanoseconds = status.st_mtim.tv_nsec;

    std::array<std::uint8_t, 16> digest{};
    av_md5_sum(digest.data(), reinterpret_cast<const std::uint8_t*>(&identity), sizeof identity);
    FormatGuidText(digest, outContentState);
    return kImpErrNone;
}
} // namespace FFmpegImporter
