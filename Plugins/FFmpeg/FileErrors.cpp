#include "FileErrors.h"

extern "C" {
#include <libavutil/error.h>
}

#include <cerrno>

namespace FFmpegImporter
{
std::int32_t ErrorOfSystemError(int inError)
{
    switch (inError)
    {
    case EACCES:
    case EPERM:
        return kImpErrFileAccessDenied;
    case ENOMEM:
        return kImpErrOutOfMemory;
    default:
        // Missing, a folder on the way that is not one, an input error: the file cannot be read.
        return kImpErrFileReadFailed;
    }
}

std::int32_t ErrorOfOpenFailure(int inFFmpegError)
{
    switch (inFFmpegError)
    {
    case AVERROR(ENOENT):
    case AVERROR(ENOTDIR):
    case AVERROR(EISDIR):
    case AVERROR(EIO):
    case AVERROR(EACCES):
    case AVERROR(EPERM):
    case AVERROR(ENOMEM):
        return ErrorOfSystemError(AVUNERROR(inFFmpegError));
    default:
        // Invalid data, an unknown or refused container, an end of file inside the header.
        return kImpErrBadHeader;
    }
}
} // namespace FFmpegImporter
