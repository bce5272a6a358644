#include "Foundation/File.h"

#include "Foundation/PathUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <utility>

namespace ZEP
{
using namespace noxcore;

namespace
{
struct ThreadFaults
{
    std::uint64_t count = 0;
    std::uint64_t failAt = 0; // 0: none
    bool everyLater = false;
};
thread_local ThreadFaults tFaults;

/// Counts one file operation of this thread; true when the test asked for it to fail.
bool InjectedFault()
{
    ThreadFaults& faults = tFaults;
    const std::uint64_t number = ++faults.count;
    return faults.failAt != 0 && (number == faults.failAt || (faults.everyLater && number > faults.failAt));
}

std::string NativePath(const UTF16String& inPath)
{
    return utility::UTF16to8(inPath);
}

Result OpenErrorResult(int inError)
{
    switch (inError)
    {
    case ENOENT:
    case ENOTDIR:
        return kResultFileNotFound;
    case EEXIST:
        return kResultFileAlreadyExists;
    case EACCES:
    case EPERM:
    case EROFS:
        return kResultFileAccessDenied;
    default:
        return kResultFileOpenFailed;
    }
}

/// Writes all bytes, going on after short writes and interruptions.
bool WriteAll(int inHandle, const std::uint8_t* inData, std::size_t inSize)
{
    while (inSize > 0)
    {
        const ssize_t written = ::write(inHandle, inData, inSize);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        inData += written;
        inSize -= static_cast<std::size_t>(written);
    }
    return true;
}

/// Closes a descriptor at the end of a scope.
class HandleCloser
{
public:
    explicit HandleCloser(int inHandle) : mHandle(inHandle) {}
    ~HandleCloser()
    {
        if (mHandle >= 0)
            ::close(mHandle);
    }
    HandleCloser(const HandleCloser&) = delete;
    HandleCloser& operator=(const HandleCloser&) = delete;
    int Get() const { return mHandle; }
    /// Closes now and tells whether the close reported the data as written.
    bool Close() { return ::close(std::exchange(mHandle, -1)) == 0; }

private:
    int mHandle;
};

/// Removes a temporary file at the end of a scope unless it was kept.
class TemporaryFile
{
public:
    explicit TemporaryFile(std::string inPath) : mPath(std::move(inPath)) {}
    ~TemporaryFile()
    {
        if (!mKept)
            ::unlink(mPath.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const std::string& Path() const { return mPath; }
    void Keep() { mKept = true; }

private:
    std::string mPath;
    bool mKept = false;
};

/// Bytes a copy moves between two progress reports and between two starts of the destination's write-back; also
/// the buffer of a copy that the kernel cannot make between the two files itself.
constexpr std::size_t kCopyChunkBytes = std::size_t{1} << 20;
/// CopyChunk's answers for a failure of the writing and of the reading side.
constexpr ssize_t kChunkWriteFailed = -1;
constexpr ssize_t kChunkReadFailed = -2;

/// Moves up to inSize bytes from the source's position to the destination's: in the kernel when it can
/// (ioCanCopyInKernel is cleared when it cannot, for good), else through ioBuffer. The bytes moved; 0 at the end of
/// the source; kChunkWriteFailed or kChunkReadFailed.
ssize_t CopyChunk(int inSource, int inDestination, std::size_t inSize, bool& ioCanCopyInKernel,
                  std::vector<std::uint8_t>& ioBuffer)
{
    while (ioCanCopyInKernel)
    {
        const ssize_t moved = ::copy_file_range(inSource, nullptr, inDestination, nullptr, inSize, 0);
        if (moved >= 0)
            return moved;
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL && errno != EBADF)
            return errno == EIO ? kChunkReadFailed : kChunkWriteFailed;
        ioCanCopyInKernel = false;
    }
    if (ioBuffer.empty())
        ioBuffer.resize(kCopyChunkBytes);
    for (;;)
    {
        const ssize_t got = ::read(inSource, ioBuffer.data(), std::min(inSize, ioBuffer.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return kChunkReadFailed;
        if (got > 0 && !WriteAll(inDestination, ioBuffer.data(), static_cast<std::size_t>(got)))
            return kChunkWriteFailed;
        return got;
    }
}

Result CopyFile(const UTF16String& inFrom, const UTF16String& inTo, File::CopyProgressCallback inProgress,
                void* inContext)
{
    if (InjectedFault())
        return kResultFileWriteFailed;
    const std::string from = NativePath(inFrom);
    const std::string to = NativePath(inTo);
    // Not blocking: a pipe at the source's path would otherwise wait for a writer for ever.
    HandleCloser source(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (source.Get() < 0)
        return OpenErrorResult(errno);
    struct stat sourceInfo
    {
    };
    if (::fstat(source.Get(), &sourceInfo) != 0 || !S_ISREG(sourceInfo.st_mode))
        return kResultFileReadFailed;
    // Also through a link: the rename below would replace the link, but a copy onto itself is never meant.
    struct stat destinationInfo
    {
    };
    if (::stat(to.c_str(), &destinationInfo) == 0 && destinationInfo.st_dev == sourceInfo.st_dev &&
        destinationInfo.st_ino == sourceInfo.st_ino)
        return kResultFileCopyOntoItself;
    // The rename below would put a regular file in place of a device such as /dev/null, or of a pipe.
    if (!File::IsReplaceable(inTo))
        return kResultFileNotReplaceable;
    ::posix_fadvise(source.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    // Written beside the destination and renamed once complete and on the disk: a copy that fails, is stopped or
    // is cut short by a crash never leaves a half file under the destination's name.
    TemporaryFile temporary(NativePath(File::MakeUniqueTempPath(inTo)));
    HandleCloser destination(
        ::open(temporary.Path().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, sourceInfo.st_mode & 07777));
    if (destination.Get() < 0)
        return OpenErrorResult(errno);

    const auto total = static_cast<std::uint64_t>(sourceInfo.st_size);
    std::uint64_t done = 0;
    bool canCopyInKernel = true;
    std::vector<std::uint8_t> buffer; // only when the kernel cannot copy: memory stays the same for any size
    for (;;)
    {
        const ssize_t moved = CopyChunk(source.Get(), destination.Get(), kCopyChunkBytes, canCopyInKernel, buffer);
        if (moved < 0)
            return moved == kChunkReadFailed ? kResultFileReadFailed : kResultFileWriteFailed;
        if (moved == 0)
            break;
        // The disk starts on this chunk now, while the next one is copied, so that the flush at the end has
        // little left to do.
        ::sync_file_range(destination.Get(), static_cast<off_t>(done), moved, SYNC_FILE_RANGE_WRITE);
        done += static_cast<std::uint64_t>(moved);
        if (inProgress && !inProgress(total ? static_cast<float>(done) / static_cast<float>(total) : 1.0f, inContext))
            return kResultCancelled;
    }
    if (inProgress && total == 0 && !inProgress(1.0f, inContext))
        return kResultCancelled;
    if (::fsync(destination.Get()) != 0 || !destination.Close())
        return kResultFileWriteFailed;
    if (::rename(temporary.Path().c_str(), to.c_str()) != 0)
        return OpenErrorResult(errno);
    temporary.Keep();
    return kResultSuccess;
}
} // namespace

File::~File()
{
    Close();
}

File::File(File&& inOther) noexcept : mHandle(std::exchange(inOther.mHandle, -1)), mPath(std::move(inOther.mPath)) {}

File& File::operator=(File&& inOther) noexcept
{
    if (this != &inOther)
    {
        Close();
        mHandle = std::exchange(inOther.mHandle, -1);
        mPath = std::move(inOther.mPath);
    }
    return *this;
}

Result File::Create(const UTF16String& inPath, FileAccessFlags::Type inAccess, FileShareModeFlags::Type,
                    FileCreateDispositionFlags::Type inDisposition, FileAttributesFlags::Type inAttributes,
                    bool inNoBuffering)
{
    if (InjectedFault())
        return kResultFileOpenFailed;
    Close();
    int flags = O_CLOEXEC;
    switch (inAccess & FileAccessFlags::kReadWrite)
    {
    case FileAccessFlags::kRead:
        flags |= O_RDONLY;
        break;
    case FileAccessFlags::kWrite:
        flags |= O_WRONLY;
        break;
    case FileAccessFlags::kReadWrite:
        flags |= O_RDWR;
        break;
    default:
        return kResultInvalidArgument;
    }
    switch (inDisposition)
    {
    case FileCreateDispositionFlags::kCreateNew:
        flags |= O_CREAT | O_EXCL;
        break;
    case FileCreateDispositionFlags::kCreateAlways:
        flags |= O_CREAT | O_TRUNC;
        break;
    case FileCreateDispositionFlags::kOpenAlways:
        flags |= O_CREAT;
        break;
    case FileCreateDispositionFlags::kOpenExisting:
        break;
    case FileCreateDispositionFlags::kTruncateExisting:
        flags |= O_TRUNC;
        break;
    default:
        return kResultInvalidArgument;
    }
    // Emptying a file needs write access; refuse it on a read-only open rather than ask the system for it.
    if ((flags & O_TRUNC) && (inAccess & FileAccessFlags::kWrite) == 0)
        return kResultInvalidArgument;
    if (inNoBuffering)
        flags |= O_DSYNC;

    const std::string path = NativePath(inPath);
    int handle = -1;
    do
        handle = ::open(path.c_str(), flags, 0666);
    while (handle < 0 && errno == EINTR);
    if (handle < 0)
        return OpenErrorResult(errno);
    struct stat info
    {
    };
    if (::fstat(handle, &info) == 0 && S_ISDIR(info.st_mode))
    {
        ::close(handle);
        return kResultFileAccessDenied;
    }
    if (inAttributes & FileAttributesFlags::kSequentialScan)
        ::posix_fadvise(handle, 0, 0, POSIX_FADV_SEQUENTIAL);
    mHandle = handle;
    mPath = inPath;
    return kResultSuccess;
}

Result File::Open(const UTF16String& inPath)
{
    return Create(inPath, FileAccessFlags::kRead, FileShareModeFlags::kShareRead,
                  FileCreateDispositionFlags::kOpenExisting, FileAttributesFlags::kNormal);
}

Result File::Close()
{
    if (mHandle < 0)
        return kResultSuccess;
    const int result = ::close(std::exchange(mHandle, -1));
    return result == 0 ? kResultSuccess : kResultFileWriteFailed;
}

Result File::Read(void* outData, std::uint64_t inSize, std::uint64_t& outRead)
{
    outRead = 0;
    if (InjectedFault())
        return kResultFileReadFailed;
    if (mHandle < 0)
        return kResultFileNotOpen;
    auto* bytes = static_cast<std::uint8_t*>(outData);
    while (outRead < inSize)
    {
        const ssize_t got = ::read(mHandle, bytes + outRead, static_cast<std::size_t>(inSize - outRead));
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return kResultFileReadFailed;
        }
        if (got == 0)
            break;
        outRead += static_cast<std::uint64_t>(got);
    }
    return kResultSuccess;
}

Result File::Write(const void* inData, std::uint64_t inSize, std::uint64_t& outWritten)
{
    outWritten = 0;
    if (InjectedFault())
        return kResultFileWriteFailed;
    if (mHandle < 0)
        return kResultFileNotOpen;
    if (!WriteAll(mHandle, static_cast<const std::uint8_t*>(inData), static_cast<std::size_t>(inSize)))
        return kResultFileWriteFailed;
    outWritten = inSize;
    return kResultSuccess;
}

Result File::Flush()
{
    if (InjectedFault())
        return kResultFileWriteFailed;
    if (mHandle < 0)
        return kResultFileNotOpen;
    return ::fdatasync(mHandle) == 0 ? kResultSuccess : kResultFileWriteFailed;
}

Result File::SetFilePointer(std::int64_t inOffset, FileSeekMethod::Type inMethod, std::int64_t* outPosition)
{
    if (InjectedFault())
        return kResultFileWriteFailed;
    if (mHandle < 0)
        return kResultFileNotOpen;
    int whence = SEEK_SET;
    switch (inMethod)
    {
    case FileSeekMethod::kFromBeginning:
        whence = SEEK_SET;
        break;
    case FileSeekMethod::kFromCurrent:
        whence = SEEK_CUR;
        break;
    case FileSeekMethod::kFromEnd:
        whence = SEEK_END;
        break;
    default:
        return kResultInvalidArgument;
    }
    const off_t position = ::lseek(mHandle, static_cast<off_t>(inOffset), whence);
    if (position < 0)
        return kResultInvalidArgument;
    if (outPosition)
        *outPosition = position;
    return kResultSuccess;
}

Result File::GetFilePointer(std::int64_t& outPosition) const
{
    if (mHandle < 0)
        return kResultFileNotOpen;
    const off_t position = ::lseek(mHandle, 0, SEEK_CUR);
    if (position < 0)
        return kResultFileReadFailed;
    outPosition = position;
    return kResultSuccess;
}

Result File::SetEndOfFile()
{
    if (InjectedFault())
        return kResultFileWriteFailed;
    std::int64_t position = 0;
    const Result result = GetFilePointer(position);
    if (Failed(result))
        return result;
    return ::ftruncate(mHandle, static_cast<off_t>(position)) == 0 ? kResultSuccess : kResultFileWriteFailed;
}

Result File::SizeOnDisk(std::uint64_t& outSize) const
{
    if (mHandle < 0)
        return kResultFileNotOpen;
    struct stat info
    {
    };
    if (::fstat(mHandle, &info) != 0)
        return kResultFileReadFailed;
    outSize = static_cast<std::uint64_t>(info.st_size);
    return kResultSuccess;
}

Result File::SizeOnDisk(const UTF16String& inPath, std::uint64_t& outSize)
{
    struct stat info
    {
    };
    if (::stat(NativePath(inPath).c_str(), &info) != 0)
        return OpenErrorResult(errno);
    if (S_ISDIR(info.st_mode))
        return kResultFileAccessDenied;
    outSize = static_cast<std::uint64_t>(info.st_size);
    return kResultSuccess;
}

Result File::Delete(const UTF16String& inPath)
{
    if (InjectedFault())
        return kResultFileDeleteFailed;
    if (::unlink(NativePath(inPath).c_str()) == 0)
        return kResultSuccess;
    return errno == ENOENT || errno == ENOTDIR ? kResultFileNotFound : kResultFileDeleteFailed;
}

Result File::Move(const UTF16String& inFrom, const UTF16String& inTo)
{
    if (InjectedFault())
        return kResultMoveFailed;
    const std::string from = NativePath(inFrom);
    if (::rename(from.c_str(), NativePath(inTo).c_str()) == 0)
        return kResultSuccess;
    if (errno != EXDEV)
        return errno == ENOENT && !PathUtils::ExistsOnDisk(inFrom) ? kResultFileNotFound : kResultMoveFailed;
    // Another file system: copy (itself written beside and renamed), then remove the source.
    if (Failed(Copy(inFrom, inTo)))
        return kResultMoveFailed;
    ::unlink(from.c_str());
    return kResultSuccess;
}

Result File::Copy(const UTF16String& inFrom, const UTF16String& inTo)
{
    return CopyFile(inFrom, inTo, nullptr, nullptr);
}

Result File::CopyWithProgress(const UTF16String& inFrom, const UTF16String& inTo, CopyProgressCallback inProgress,
                              void* inContext)
{
    return CopyFile(inFrom, inTo, inProgress, inContext);
}

void FileFaults::FailOnThisThread(std::uint64_t inNth, bool inEveryLater)
{
    tFaults = ThreadFaults{0, inNth, inEveryLater};
}

std::uint64_t FileFaults::CountOnThisThread()
{
    return tFaults.count;
}

bool File::IsReplaceable(const UTF16String& inPath)
{
    struct stat info
    {
    };
    if (::stat(NativePath(inPath).c_str(), &info) != 0)
        return errno == ENOENT; // a dangling link is replaced by the file, as a missing file is made
    return S_ISREG(info.st_mode);
}

UTF16String File::MakeUniqueTempPath(const UTF16String& inPath)
{
    static std::atomic<std::uint64_t> sCounter{0};
    const std::uint64_t stamp = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    // Kept short: the name must stay within the file system's name limit even for a long original name. The
    // limit counts bytes on disk, so a name of many-byte characters is cut by its bytes, at a character's end.
    constexpr std::size_t kLongestKeptNameBytes = 180;
    UTF16String name = PathUtils::GetFullFilePart(inPath);
    while (NativePath(name).size() > kLongestKeptNameBytes)
    {
        name.pop_back();
        if (!name.empty() && name.back() >= 0xD800 && name.back() <= 0xDBFF)
            name.pop_back(); // the lead unit of the pair just cut
    }
    for (;;)
    {
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, ".tmp-%d-%llx-%llx", static_cast<int>(::getpid()),
                      static_cast<unsigned long long>(stamp & 0xFFFFFFFF),
                      static_cast<unsigned long long>(sCounter.fetch_add(1)));
        UTF16String candidate = PathUtils::GetFullDirectoryPart(inPath) + u"." + name + utility::AsciiToUTF16(suffix);
        if (!PathUtils::ExistsOnDisk(candidate))
            return candidate;
    }
}

Result File::WriteFileReplacing(const UTF16String& inPath, const void* inData, std::size_t inSize)
{
    if (InjectedFault())
        return kResultFileWriteFailed;
    TemporaryFile temporary(NativePath(MakeUniqueTempPath(inPath)));
    HandleCloser handle(::open(temporary.Path().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (handle.Get() < 0)
        return OpenErrorResult(errno);
    if (!WriteAll(handle.Get(), static_cast<const std::uint8_t*>(inData), inSize) || ::fsync(handle.Get()) != 0 ||
        !handle.Close())
        return kResultFileWriteFailed;
    if (::rename(temporary.Path().c_str(), NativePath(inPath).c_str()) != 0)
        return kResultMoveFailed;
    temporary.Keep();
    return kResultSuccess;
}

Result File::ReadWholeFile(const UTF16String& inPath, std::vector<std::uint8_t>& outBytes)
{
    File file;
    Result result = file.Open(inPath);
    if (Failed(result))
        return result;
    std::uint64_t size = 0;
    result = file.SizeOnDisk(size);
    if (Failed(result))
        return result;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::uint64_t got = 0;
    result = file.Read(bytes.data(), size, got);
    if (Failed(result))
        return result;
    bytes.resize(static_cast<std::size_t>(got));
    outBytes = std::move(bytes);
    return kResultSuccess;
}

std::uint32_t File::GetOSFileType(const UTF16String&)
{
    return 0;
}
} // namespace ZEP
