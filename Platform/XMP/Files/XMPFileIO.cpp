/*
 * Wraps POSIX file calls so that a failure comes out as an XMP_Error whose number callers can act
 * on, and so that a chosen call can be made to fail. The functions that open, query or change
 * files first ask CallMustFail, then make the system call, and hand errno to RaiseErrno when it
 * fails. A File owns one descriptor and nothing else. Reads and writes pass their own offset, so
 * no file position is kept between calls. The fault counters are shared by the whole process,
 * whichever File or path a call works on.
 */
#include "XMP/Files/XMPFileIO.h"

#include "XMP/Files/XMPFilesError.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace XMPFileIO
{
namespace
{
// The fault hook. Relaxed atomics: the hook is armed by a test before the operation it watches.
std::atomic<std::uint32_t> sCallsMade{0};
std::atomic<std::uint32_t> sFailAt{0}; // 0: disarmed
std::atomic<bool> sFailFromThenOn{false};
std::atomic<bool> sFired{false};

/// Counts one file-system call; true when the hook says that this call fails.
bool CallMustFail()
{
    // fetch_add answers the old value, so the first call after Arm has number 1. Calls are counted
    // while the hook is disarmed too; Arm starts the count again.
    const std::uint32_t number = sCallsMade.fetch_add(1, std::memory_order_relaxed) + 1;
    const std::uint32_t failAt = sFailAt.load(std::memory_order_relaxed);
    if (failAt == 0)
        return false;
    // Armed with 3, calls 1 and 2 pass and call 3 fails. Call 4 passes again with FailOnce and
    // fails with FailFromThenOn.
    const bool fails = number == failAt || (number > failAt && sFailFromThenOn.load(std::memory_order_relaxed));
    if (fails)
        sFired.store(true, std::memory_order_relaxed);
    return fails;
}

/// Error numbers that pass by themselves are the only ones reported as external failures.
XMP_Int32 ErrorNumberOf(int inErrno)
{
    switch (inErrno)
    {
    // flock answers EWOULDBLOCK while another holder has the lock, and this case turns that into
    // the passing failure of LockExclusive. On systems where the two names share one value, a
    // second label would not compile, hence the #if.
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EBUSY:
    case ETXTBSY:
        return kXMPErr_ExternalFailure;
    // EISDIR also comes from File::Open for anything but a regular file, so a folder or a device
    // is reported like a missing file.
    case ENOENT:
    case ENOTDIR:
    case EISDIR:
        return kXMPErr_NoFile;
    case EACCES:
    case EPERM:
    case EROFS:
        return kXMPErr_FilePermission;
    default:
        return kXMPErr_FileIOFailure;
    }
}

[[noreturn]] void RaiseErrno(const char* inWhat, int inErrno)
{
    throw XMP_Error(ErrorNumberOf(inErrno), std::string(inWhat) + ": " + std::generic_category().message(inErrno));
}

[[noreturn]] void RaiseInjected(const char* inWhat)
{
    // EIO falls to the default case of ErrorNumberOf, so an injected failure is
    // kXMPErr_FileIOFailure and never looks like a busy file.
    RaiseErrno(inWhat, EIO);
}

/// Runs a system call again when a signal interrupted it.
template <typename Call>
auto RetryInterrupted(Call inCall)
{
    for (;;)
    {
        const auto result = inCall();
        // errno means something only after a negative result, so the result is tested first.
        if (result >= 0 || errno != EINTR)
            return result;
    }
}
} // namespace

File::~File()
{
    if (mDescriptor >= 0)
        ::close(mDescriptor);
}

File::File(File&& inOther) noexcept : mDescriptor(inOther.mDescriptor)
{
    // The source must give up its descriptor, or both destructors would close the same number,
    // which by then may belong to another file.
    inOther.mDescriptor = -1;
}

File& File::operator=(File&& inOther) noexcept
{
    // Without this test a self-move would close the descriptor that the object goes on using.
    if (this != &inOther)
    {
        if (mDescriptor >= 0)
            ::close(mDescriptor);
        mDescriptor = inOther.mDescriptor;
        inOther.mDescriptor = -1;
    }
    return *this;
}

File File::Open(const std::string& inPath, Access inAccess)
{
    if (CallMustFail())
        RaiseInjected("open");
    // O_CLOEXEC keeps the descriptor, and with it any flock, from leaking into programs that the
    // process starts.
    const int flags = (inAccess == Access::Update ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    const int descriptor = RetryInterrupted([&] { return ::open(inPath.c_str(), flags); });
    if (descriptor < 0)
        RaiseErrno("open", errno);
    // The descriptor gets its owner before the checks, so the errors raised below close it.
    File file(descriptor);
    struct stat status
    {
    };
    if (::fstat(descriptor, &status) != 0)
        RaiseErrno("fstat", errno);
    if (!S_ISREG(status.st_mode))
        RaiseErrno("open", EISDIR);
    return file;
}

File File::CreateNew(const std::string& inPath, mode_t inMode)
{
    if (CallMustFail())
        RaiseInjected("create");
    // O_EXCL makes the test for an existing file and the creation one step, so a file that is
    // already there is neither opened nor truncated.
    const int descriptor =
        RetryInterrupted([&] { return ::open(inPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, inMode); });
    if (descriptor < 0 && errno == EEXIST)
        return File();
    if (descriptor < 0)
        RaiseErrno("create", errno);
    return File(descriptor);
}

void File::LockExclusive()
{
    if (CallMustFail())
        RaiseInjected("lock");
    // The lock belongs to the open file and not to its path. It ends when the descriptor is
    // closed, and a file renamed over the path later is not covered by it.
    if (RetryInterrupted([&] { return ::flock(mDescriptor, LOCK_EX | LOCK_NB); }) != 0)
        RaiseErrno("lock", errno);
}

std::uint64_t File::Size()
{
    if (CallMustFail())
        RaiseInjected("fstat");
    struct stat status
    {
    };
    if (::fstat(mDescriptor, &status) != 0)
        RaiseErrno("fstat", errno);
    return static_cast<std::uint64_t>(status.st_size);
}

std::size_t File::ReadAt(std::uint64_t inOffset, std::span<std::byte> outBuffer)
{
    if (CallMustFail())
        RaiseInjected("read");
    std::size_t done = 0;
    // pread may answer fewer bytes than asked, so it is repeated until the buffer is full or a
    // count of 0 marks the end. With a file of 10 bytes, offset 6 and a buffer of 8, the first
    // read gives 4, the second 0, and the answer is 4.
    while (done < outBuffer.size())
    {
        const ssize_t count = RetryInterrupted([&] {
            return ::pread(mDescriptor, outBuffer.data() + done, outBuffer.size() - done,
                           static_cast<off_t>(inOffset + done));
        });
        if (count < 0)
            RaiseErrno("read", errno);
        if (count == 0)
            break;
        done += static_cast<std::size_t>(count);
    }
    return done;
}

void File::ReadExactly(std::uint64_t inOffset, std::span<std::byte> outBuffer)
{
    // In the example of ReadAt, 4 of 8 bytes is an error here. An empty buffer passes at any
    // offset.
    if (ReadAt(inOffset, outBuffer) != outBuffer.size())
        throw XMP_Error(kXMPErr_BadFileFormat, "the file ends inside a structure");
}

void File::WriteAt(std::uint64_t inOffset, std::span<const std::byte> inBytes)
{
    // The hook counts the whole write once and fails it before the first byte, however many pwrite
    // calls the loop needs.
    if (CallMustFail())
        RaiseInjected("write");
    std::size_t done = 0;
    while (done < inBytes.size())
    {
        const ssize_t count = RetryInterrupted([&] {
            return ::pwrite(mDescriptor, inBytes.data() + done, inBytes.size() - done,
                            static_cast<off_t>(inOffset + done));
        });
        if (count < 0)
            RaiseErrno("write", errno);
        done += static_cast<std::size_t>(count);
    }
}

void File::Truncate(std::uint64_t inSize)
{
    if (CallMustFail())
        RaiseInjected("truncate");
    if (RetryInterrupted([&] { return ::ftruncate(mDescriptor, static_cast<off_t>(inSize)); }) != 0)
        RaiseErrno("truncate", errno);
}

void File::Sync()
{
    if (CallMustFail())
        RaiseInjected("fsync");
    if (RetryInterrupted([&] { return ::fsync(mDescriptor); }) != 0)
        RaiseErrno("fsync", errno);
}

void File::CopyPermissions(const PathStatus& inFrom)
{
    if (CallMustFail())
        RaiseInjected("fchmod");
    // Ownership can only be given by a privileged process; an ordinary one keeps its own, which is no failure.
    [[maybe_unused]] const int ignored = ::fchown(mDescriptor, inFrom.mOwner, inFrom.mGroup);
    // The mode comes after the owner because a change of owner can clear the set-user-ID and
    // set-group-ID bits. The mask drops the file type: 0100644 becomes 0644.
    if (::fchmod(mDescriptor, inFrom.mMode & 07777) != 0)
        RaiseErrno("fchmod", errno);
}

std::optional<PathStatus> StatPath(const std::string& inPath)
{
    if (CallMustFail())
        RaiseInjected("stat");
    struct stat status
    {
    };
    if (::stat(inPath.c_str(), &status) != 0)
    {
        // Only a path with nothing there is an empty answer. Other errors, such as a folder that
        // may not be searched, are raised, so callers don't take them for absence.
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        RaiseErrno("stat", errno);
    }
    return PathStatus{.mIsRegular = S_ISREG(status.st_mode),
                      .mIsDirectory = S_ISDIR(status.st_mode),
                      .mSize = static_cast<std::uint64_t>(status.st_size),
                      .mMode = status.st_mode,
                      .mOwner = status.st_uid,
                      .mGroup = status.st_gid,
                      .mModified = status.st_mtim};
}

bool IsWritable(const std::string& inPath)
{
    if (CallMustFail())
        RaiseInjected("access");
    struct stat status
    {
    };
    if (::stat(inPath.c_str(), &status) != 0)
        return false;
    // access() lets root write whatever the mode says. A file of mode 0444 has none of the three
    // write bits and is refused here for root as well.
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return false;
    return ::access(inPath.c_str(), W_OK) == 0;
}

std::string ResolveLinks(const std::string& inPath)
{
    if (CallMustFail())
        RaiseInjected("realpath");
    char* resolved = ::realpath(inPath.c_str(), nullptr);
    if (!resolved)
    {
        // A link whose target is missing ends here too, and its own path is answered.
        if (errno == ENOENT)
            return inPath;
        RaiseErrno("realpath", errno);
    }
    std::string result(resolved);
    // With a null buffer realpath allocates the result, which must go back through free.
    std::free(resolved);
    return result;
}

void Rename(const std::string& inFrom, const std::string& inTo)
{
    if (CallMustFail())
        RaiseInjected("rename");
    if (::rename(inFrom.c_str(), inTo.c_str()) != 0)
        RaiseErrno("rename", errno);
}

void Remove(const std::string& inPath)
{
    if (CallMustFail())
        RaiseInjected("unlink");
    // A file that is already gone counts as removed, so cleaning up twice raises nothing.
    if (::unlink(inPath.c_str()) != 0 && errno != ENOENT)
        RaiseErrno("unlink", errno);
}

void SyncFolder(const std::string& inFolder)
{
    if (CallMustFail())
        RaiseInjected("fsync");
    const int descriptor =
        RetryInterrupted([&] { return ::open(inFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (descriptor < 0)
        RaiseErrno("open folder", errno);
    const int result = RetryInterrupted([&] { return ::fsync(descriptor); });
    // close may overwrite errno, so the number from fsync is kept first.
    const int savedErrno = errno;
    ::close(descriptor);
    // Some file systems cannot flush a folder; the rename itself has happened.
    if (result != 0 && savedErrno != EINVAL && savedErrno != ENOTSUP)
        RaiseErrno("fsync folder", savedErrno);
}

std::string FolderOf(std::string_view inPath)
{
    // "/media/a.mov" gives "/media", "/a.mov" gives "/" and "a.mov" gives ".", each a path that
    // SyncFolder can open.
    const std::size_t slash = inPath.rfind('/');
    if (slash == std::string_view::npos)
        return ".";
    if (slash == 0)
        return "/";
    return std::string(inPath.substr(0, slash));
}

namespace Faults
{
void Arm(std::uint32_t inCallNumber, Mode inMode)
{
    sFailFromThenOn.store(inMode == Mode::FailFromThenOn, std::memory_order_relaxed);
    sFired.store(false, std::memory_order_relaxed);
    sCallsMade.store(0, std::memory_order_relaxed);
    // Restarts the numbering, so the next counted call is number 1. Arming with 0 is the same as
    // being disarmed.
    sFailAt.store(inCallNumber, std::memory_order_relaxed);
}

void Disarm()
{
    // The mode need not be reset, since a zero here makes CallMustFail return before it looks at
    // it. The record of a failure is cleared as well, so HasFired must be asked before Disarm.
    sFailAt.store(0, std::memory_order_relaxed);
    sFired.store(false, std::memory_order_relaxed);
    sCallsMade.store(0, std::memory_order_relaxed);
}

bool HasFired()
{
    return sFired.load(std::memory_order_relaxed);
}
} // namespace Faults
} // namespace XMPFileIO
